// The skull gate (scene "skulls"): counts the hero classes with a win,
// opens the fourth act once three have one, and shows the three skulls a
// run needs for it (rules: core/skull_gate.h). The skulls stand in a row
// (one lit per class with a win) until the fourth act is open, then on a
// circle, with sparks on the skulls the run holds; the first touch shows
// "continue" and gathers them, the next goes on (the callback, the end
// screen of an ended run, or the map). A hidden spot on the picture gives
// a stuck run the three skulls, once per run.
//
// The scene's data holds a SkullsScene (tests reach it through skullsScene()).
#pragma once

#include <array>

#include "core/skull_gate.h"
#include "framework/director.h"
#include "platform/display.h"
#include "platform/emitter.h"

namespace vm {

struct SkullsScene {
  SkullGate gate;
  platform::ObjRef background;
  std::array<platform::GroupRef, 3> skulls;
  std::array<std::pair<double, double>, 3> targets{};  // gather targets (the circle)
  std::vector<platform::EmitterRef> sparks;
  platform::ObjRef helpSpot;  // null when not offered
  int helpTouches = 0;
  bool done = false;          // the first touch was taken
  int stage = 0;              // gathering: 1 moving in, 2 turning, 3 finished
  platform::ObjRef group;     // the skulls' group
};
SkullsScene* skullsScene(const LocalGroup& scene);

// The sparks of a skull of that colour (0..1): the right-hand emitter, or
// mirrored the left-hand one.
platform::EmitterDef skullSparks(float r, float g, float b, bool left);

}  // namespace vm
