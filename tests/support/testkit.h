// The headless test kit: a fresh stage in the 1280x720 headless frame, and
// input injected at screen coordinates through the same SDL event path as
// real input (it is read and routed at the next frame).
//
//   #include "support/testkit.h"
//   TEST(MyScreen, TapCallsAct) {
//     vmtest::Kit kit;                      // empty stage, clock at 0
//     auto r = vm::platform::newRect(kit.stage(), 100, 100, 50, 50);
//     int taps = 0;
//     r->addTouchListener([&](vm::platform::Event& e) { taps += e.phase == "ended"; return true; });
//     kit.tap(100, 100);                    // press, frame, release, frame
//     EXPECT_EQ(taps, 1);
//     kit.frames(30);                       // half a second at the fixed step
//     auto p = kit.pixel(100, 100);         // the drawn frame
//     EXPECT_EQ(p.r, 255);
//   }
//
// Also: drag(x0, y0, x1, y1, steps), press/move/release, hover(x, y),
// wheel(x, y, dy) (content units, 40 a notch), rightClick(x, y), key("escape"), pad("buttonA"), type("text"),
// screenshot(path), now() (getTimer). Every Kit starts from an empty stage
// with no listeners, timers or tweens, the clock at 0 and the frame at its
// full size, so tests do not see each other. The size given to the first
// Kit of a test program is the frame's size for the whole program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/events.h"

namespace vmtest {

class Kit {
 public:
  explicit Kit(int w = 1280, int h = 720) {
    vm::platform::Config cfg;
    cfg.headless = true;
    cfg.width = w;
    cfg.height = h;
    if (!vm::platform::initialized()) {
      bool ok = vm::platform::init(cfg);
      EXPECT_TRUE(ok) << "headless start failed";
    }
    vm::platform::resetForTest();
  }
  ~Kit() { vm::platform::resetForTest(); }
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  vm::platform::GroupRef stage() const { return vm::platform::stage(); }
  void frame() { vm::platform::frame(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) vm::platform::frame();
  }
  double now() const { return vm::platform::getTimer(); }
  // Runs frames until at least ms of the clock have passed.
  void advance(double ms) {
    double end = now() + ms;
    while (now() < end) frame();
  }

  void press(double x, double y) {
    vm::platform::injectMouseMove(x, y);
    vm::platform::injectMouseButton(x, y, 1, true);
    frame();
  }
  void move(double x, double y) {
    vm::platform::injectMouseMove(x, y);
    frame();
  }
  void release(double x, double y) {
    vm::platform::injectMouseMove(x, y);
    vm::platform::injectMouseButton(x, y, 1, false);
    frame();
  }
  void tap(double x, double y) {
    press(x, y);
    release(x, y);
  }
  // Press at the start, steps moves (one per frame) along the line, release
  // at the end.
  void drag(double x0, double y0, double x1, double y1, int steps = 5) {
    press(x0, y0);
    for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    release(x1, y1);
  }
  void hover(double x, double y) { move(x, y); }
  void wheel(double x, double y, double dy) {
    vm::platform::injectWheel(x, y, dy);
    frame();
  }
  void rightClick(double x, double y) {
    vm::platform::injectMouseMove(x, y);
    vm::platform::injectMouseButton(x, y, 3, true);
    frame();
    vm::platform::injectMouseButton(x, y, 3, false);
    frame();
  }
  void key(const std::string& name) {
    vm::platform::injectKey(name, true);
    vm::platform::injectKey(name, false);
    frame();
  }
  // A pad button pressed and released ("buttonA", "leftShoulderButton1" ...).
  void pad(const std::string& name) {
    vm::platform::injectPadButton(name, true);
    vm::platform::injectPadButton(name, false);
    frame();
  }
  void type(const std::string& utf8) {
    vm::platform::injectText(utf8);
    frame();
  }

  // A pixel of the frame drawn last (run a frame after changing the stage).
  vm::platform::Pixel pixel(int x, int y) const { return vm::platform::readPixel(x, y); }
  bool screenshot(const std::string& path) const { return vm::platform::saveScreenshot(path); }
};

}  // namespace vmtest
