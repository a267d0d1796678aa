/*
 * Measures frame rate, memory and object counts and shows them on a small panel. An enterFrame
 * listener feeds onFrame, which counts frames and, once more than a second has built up, rewrites
 * the lines and the peaks kept in highest.
 */
#include "framework/tavikProfiling.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/texture.h"

namespace vm {

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100 MB.
// Returns 0 when the file cannot be read.
double residentMegabytes() {
  std::ifstream in("/proc/self/statm");
  double size = 0, resident = 0;
  if (!(in >> size >> resident)) return 0;
  return std::floor(resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576);
}

// Counts a group as one object plus its descendants; the stage itself is left out.
double stageObjectCount() {
  std::function<double(const platform::Group&)> count = [&](const platform::Group& g) {
    double n = 0;
    for (auto& c : g.children()) {
      ++n;
      if (auto sub = std::dynamic_pointer_cast<platform::Group>(c)) n += count(*sub);
    }
    return n;
  };
  return count(*platform::stage());
}

void ProfilingPanel::onFrame(double dt) {
  acc += dt;
  ++frames;
  if (acc <= 1000) return;
  // The remainder is carried over, so a refresh at 1010 ms leaves 10 for the next second.
  acc -= 1000;
  lines[0]->setText("fps: " + std::to_string(frames));
  frames = 0;
  double now[4] = {residentMegabytes(), std::floor(static_cast<double>(platform::textureMemory()) / 1048576),
                   stageObjectCount(), static_cast<double>(platform::events::count())};
  const char* label[4] = {"core: ", "tex: ", "G: ", "L: "};
  for (int i = 0; i < 4; ++i) {
    highest[i] = std::max(highest[i], now[i]);
    std::string t = label[i] + formatNumber(now[i]) + "/" + formatNumber(highest[i]);
    if (lines[i + 1]->text() != t) lines[i + 1]->setText(t);
  }
}

ProfilingRef newProfilingPanel() {
  auto p = std::make_shared<ProfilingPanel>();
  platform::stage()->insert(p);
  p->x = contentW - 140;
  p->y = 75;
  auto bg = platform::newRect(p, 0, 0, 130, 150);
  bg->setFillColor(0, 0, 0, 1);
  bg->alpha = 0.8;
  const char* start[5] = {"", "", "", "---", "---"};
  for (int i = 0; i < 5; ++i) {
    p->lines[i] = platform::newText(p, start[i], 0, -60 + 30 * i, "main", 20, 0, platform::TextAlign::Center);
    p->lines[i]->setFillColor(1, 1, 1);
  }
  // A weak reference lets the panel be freed while its listener is registered.
  std::weak_ptr<ProfilingPanel> weak = p;
  p->listener = platform::events::add("enterFrame", [weak](platform::Event& e) {
    if (auto panel = weak.lock()) panel->onFrame(e.dt);
    return false;
  });
  return p;
}

}  // namespace vm
