// The debug panel: frame rate, memory, texture memory, object and listener
// counts, refreshed once a second. The start-up makes one only in builds
// with options_debug or options_cheats.
//
// The lines, and what stands in for figures that have no twin here:
//   "fps: N"          frames in the last second
//   "core: cur/max"   the process's resident memory in MB (from /proc)
//   "tex: cur/max"    texture memory held by live textures, MB
//   "G: cur/max"      display objects on the stage (our stand-in for the
//                     count of global entries)
//   "L: cur/max"      listeners registered with the global dispatcher
#pragma once

#include <array>
#include <memory>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/text.h"

namespace vm {

class ProfilingPanel : public platform::Group {
 public:
  double h = 150;
  std::array<platform::TextRef, 5> lines;
  int frames = 0;
  double acc = 0;
  std::array<double, 4> highest{0, 0, 0, 0};
  platform::ListenerId listener = 0;
  void onFrame(double dt);
};
using ProfilingRef = std::shared_ptr<ProfilingPanel>;

// Makes the panel on the stage at (contentW - 140, 75).
ProfilingRef newProfilingPanel();

// The measures (exposed for tests).
double residentMegabytes();
double stageObjectCount();

}  // namespace vm
