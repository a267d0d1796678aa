// Tweens (curves, delays, completion, cancel) and timers on the fixed
// headless clock.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "framework/tavikHelper.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/timer.h"
#include "platform/tween.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// Checks easing curves as plain functions, then runs tweens and timers by advancing the kit's
// clock frame by frame. Nothing moves or fires between advances, so each test sets up its work,
// advances, and compares values and callback counts. Callbacks write into locals of the test. The
// last test ties the kit's clock to the helper library's timer.
TEST(Easing, CurveValues) {
  using tween::Easing;
  struct Case {
    Easing e;
    double t, v;
  };
  // s enters the back curves as t*t*((s+1)*t - s). At t = 0.5 that is 0.25 * (1.35079 - 1.70158),
  // about -0.0877.
  const double s = 1.70158;
  // The combined curves are two half-size curves in a row. InOutQuad at 0.25 is half of InQuad at
  // 0.5, 0.125; OutInQuad at 0.25 is half of OutQuad at 0.5, 0.375, and at 0.75 it is 0.5 plus
  // half of InQuad at 0.5, 0.625.
  const Case cases[] = {
      {Easing::Linear, 0.3, 0.3},
      {Easing::InSine, 0.5, 1 - std::cos(M_PI / 4)},
      {Easing::OutSine, 0.5, std::sin(M_PI / 4)},
      {Easing::InOutSine, 0.25, (1 - std::cos(M_PI / 4)) / 2},
      {Easing::OutInSine, 0.25, std::sin(M_PI / 4) / 2},
      {Easing::InQuad, 0.5, 0.25},
      {Easing::OutQuad, 0.5, 0.75},
      {Easing::InOutQuad, 0.25, 0.125},
      {Easing::InOutQuad, 0.75, 0.875},
      {Easing::OutInQuad, 0.25, 0.375},
      {Easing::OutInQuad, 0.75, 0.625},
      {Easing::InCubic, 0.5, 0.125},
      {Easing::OutCubic, 0.5, 0.875},
      {Easing::InOutCubic, 0.25, 0.0625},
      {Easing::InQuart, 0.5, 0.0625},
      {Easing::OutQuart, 0.5, 0.9375},
      {Easing::OutInQuart, 0.75, 0.5 + 0.0625 / 2},
      {Easing::InBack, 0.5, 0.25 * ((s + 1) * 0.5 - s)},  // dips below 0
      {Easing::OutBack, 0.5, 1 - 0.25 * ((s + 1) * 0.5 - s)},
      {Easing::InOutBack, 0.25, 0.125 * ((s + 1) * 0.5 - s)},
      {Easing::OutInBack, 0.75, 0.5 + 0.125 * ((s + 1) * 0.5 - s)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(tween::ease(c.e, c.t), c.v, 1e-12) << tween::easingName(c.e) << " at " << c.t;
  EXPECT_LT(tween::ease(Easing::InBack, 0.3), 0.0);
  EXPECT_GT(tween::ease(Easing::OutBack, 0.7), 1.0);
  // Every curve starts at 0 and ends at 1, and names round-trip.
  ASSERT_EQ(tween::standardEasings().size(), 20u);
  EXPECT_EQ(tween::standardEasings().front(), Easing::InSine);
  EXPECT_EQ(tween::standardEasings().back(), Easing::OutInBack);
  for (Easing e : tween::standardEasings()) {
    EXPECT_NEAR(tween::ease(e, 0), 0, 1e-12) << tween::easingName(e);
    EXPECT_NEAR(tween::ease(e, 1), 1, 1e-12) << tween::easingName(e);
    EXPECT_EQ(tween::easingByName(tween::easingName(e)), e);
  }
}

TEST(Tween, MovesOverTimeWithDelayAndCompletes) {
  vmtest::Kit kit;
  auto r = newRect(kit.stage(), 0, 0, 10, 10);
  int done = 0;
  tween::Params p;
  p.time = 100;
  p.delay = 50;
  p.onComplete = [&](DisplayObject& o) {
    ++done;
    // The end value is already in place when the completion runs.
    EXPECT_DOUBLE_EQ(o.x, 200);
  };
  auto id = tween::to(r, {{tween::Prop::X, 200}, {tween::Prop::Alpha, 0}}, p);
  kit.advance(50);  // the delay
  // Time moves in whole frames, so the expected value is worked out from the clock. At 100 ms it
  // would be 200 * (100 - 50) / 100 = 100.
  EXPECT_NEAR(r->x, 200 * (kit.now() - 50) / 100, 1e-9);
  kit.advance(50);
  EXPECT_NEAR(r->x, 200 * (kit.now() - 50) / 100, 1e-9);
  EXPECT_NEAR(r->alpha, 1 - (kit.now() - 50) / 100, 1e-9);
  EXPECT_TRUE(tween::running(id));
  // This takes the clock past 150 ms, the delay and the running time together.
  kit.advance(60);
  EXPECT_EQ(done, 1);
  EXPECT_DOUBLE_EQ(r->x, 200);
  EXPECT_DOUBLE_EQ(r->alpha, 0);
  EXPECT_FALSE(tween::running(id));
}

TEST(Tween, CancelPerObjectAndFromAndEffectParameter) {
  vmtest::Kit kit;
  auto a = newRect(kit.stage(), 0, 0, 10, 10);
  auto b = newRect(kit.stage(), 0, 0, 10, 10);
  int done = 0;
  tween::Params p;
  p.time = 100;
  p.onComplete = [&](DisplayObject&) { ++done; };
  tween::to(a, {{tween::Prop::Y, 100}}, p);
  tween::to(a, {{tween::Prop::Rotation, 90}}, p);
  tween::to(b, {{tween::Prop::Y, 100}}, p);
  kit.frames(2);
  // Both tweens of a are counted and stopped; b's runs on.
  EXPECT_EQ(tween::cancelAll(a.get()), 2);
  double ay = a->y;
  kit.advance(200);
  EXPECT_DOUBLE_EQ(a->y, ay);  // stopped where it was, no completion
  EXPECT_EQ(done, 1);          // only b's
  // From: starts at the given value and ends at the present one.
  b->xScale = 1;
  tween::from(b, {{tween::Prop::XScale, 3}}, {100});
  kit.frame();
  // One frame is about 16.7 ms of 100, so the scale has come down from 3 to about 2.67 at the
  // least.
  EXPECT_GT(b->xScale, 2.5);
  kit.advance(120);
  EXPECT_DOUBLE_EQ(b->xScale, 1);
  // An effect parameter.
  b->setFillEffect("brightness");
  // The third field names the effect's parameter; the effect has to be set on the object first.
  tween::to(b, {{tween::Prop::Effect, 0.5, "intensity"}}, {100, tween::Easing::InQuad});
  kit.advance(120);
  EXPECT_DOUBLE_EQ(b->fillEffect()->get("intensity"), 0.5);
}

TEST(Tween, ThrowingCompletionIsCaughtAndOthersGoOn) {
  vmtest::Kit kit;
  int errors = 0;
  setUnhandledErrorHook([&](const std::string&) { ++errors; });
  auto r = newRect(kit.stage(), 0, 0, 10, 10);
  tween::to(r, {{tween::Prop::X, 10}}, {10, tween::Easing::Linear, [](DisplayObject&) { throw std::logic_error("x"); }});
  auto t2 = tween::to(r, {{tween::Prop::Y, 10}}, {100});
  kit.advance(150);
  // The hook refers to the local counter, so it is taken off before the test ends.
  setUnhandledErrorHook(nullptr);
  EXPECT_EQ(errors, 1);
  EXPECT_DOUBLE_EQ(r->y, 10);
  EXPECT_FALSE(tween::running(t2));
}

TEST(Timer, FiresAfterItsDelayRepeatsAndCancels) {
  vmtest::Kit kit;
  std::vector<double> at;
  timer::performWithDelay(100, [&] { at.push_back(kit.now()); });
  kit.advance(80);
  EXPECT_TRUE(at.empty());
  kit.advance(20);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_GE(at[0], 100);
  // A timer fires on the first frame at or after its time, so it can be late by one frame at most;
  // the small extra covers rounding.
  EXPECT_LT(at[0], 100 + 1000.0 / 60 + 1e-6);
  // Three iterations, then gone.
  int n = 0;
  auto id = timer::performWithDelay(50, [&] { ++n; }, 3);
  kit.advance(500);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(timer::pending(id));
  // For ever until cancelled from inside.
  int m = 0;
  timer::TimerId forever = 0;
  // The callback reads its own id by reference. That works because it first runs inside advance,
  // after the id has been assigned. The final 0 means no limit on repeats.
  forever = timer::performWithDelay(20, [&] {
    if (++m == 4) timer::cancel(forever);
  }, 0);
  kit.advance(1000);
  EXPECT_EQ(m, 4);
  // The single, the three-time and the cancelled timer have all left the list.
  EXPECT_EQ(timer::count(), 0u);
}

TEST(Timer, CancelledBeforeItFiresAndErrorsAreCaught) {
  vmtest::Kit kit;
  int errors = 0;
  setUnhandledErrorHook([&](const std::string&) { ++errors; });
  bool fired = false;
  auto id = timer::performWithDelay(50, [&] { fired = true; });
  EXPECT_TRUE(timer::cancel(id));
  // A second cancel finds nothing to stop and says so.
  EXPECT_FALSE(timer::cancel(id));
  timer::performWithDelay(10, [] { throw std::runtime_error("timer"); });
  bool after = false;
  // Due at the same time as the throwing timer and added after it, so it shows that one failure
  // does not stop the rest.
  timer::performWithDelay(10, [&] { after = true; });
  kit.advance(100);
  setUnhandledErrorHook(nullptr);
  EXPECT_FALSE(fired);
  EXPECT_TRUE(after);
  EXPECT_EQ(errors, 1);
}

TEST(Clock, FixedStepPerFrameHeadless) {
  vmtest::Kit kit;
  EXPECT_DOUBLE_EQ(kit.now(), 0);
  kit.frames(60);
  EXPECT_NEAR(kit.now(), 1000, 1e-6);
  EXPECT_GT(getSeconds(), 1.7e9);
  // The helper library's clock is this one: 120 frames are 2,000 ms on both.
  double helper0 = vm::getTimer();
  kit.frames(120);
  EXPECT_NEAR(vm::getTimer() - helper0, 2000, 1e-6);
  // The two clocks agree in absolute value too, not just in the time that passed.
  EXPECT_DOUBLE_EQ(vm::getTimer(), kit.now());
}

}  // namespace
