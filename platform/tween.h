// Tweens: animate an object's properties to target values over a time.
//
//   using namespace vm::platform;
//   tween::Params p(300, tween::Easing::OutQuad, [](DisplayObject& o) { o.removeSelf(); });
//   p.delay = 50;
//   tween::to(obj, {{tween::Prop::Alpha, 0}, {tween::Prop::Y, 100}}, p);
//   tween::to(img, {{tween::Prop::Effect, 0.5, "intensity"}}, {100});
//
// Start values are read when the tween starts (after its delay). Tweens run
// from the frame loop before the "enterFrame" event; onComplete runs inside
// the error boundary. A tween of an object that has been removed still runs
// to its end (the handle stays valid) and calls onComplete; callers check
// isRemoved() there when it matters. cancel() drops a tween without calling
// onComplete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vm::platform {
class DisplayObject;
}

namespace vm::platform::tween {

enum class Prop { X, Y, XScale, YScale, Rotation, Alpha, Width, Height, Effect };

struct Target {
  Target(Prop p, double v, std::string effectParam = {}) : prop(p), to(v), param(std::move(effectParam)) {}
  Prop prop;
  double to;
  std::string param;  // Prop::Effect: the effect parameter ("intensity", "hue.angle")
};

// The easing curves: Linear and the In, Out, InOut and OutIn forms of
// Sine, Quad, Cubic, Quart and Back.
enum class Easing {
  Linear,
  InSine, OutSine, InOutSine, OutInSine,
  InQuad, OutQuad, InOutQuad, OutInQuad,
  InCubic, OutCubic, InOutCubic, OutInCubic,
  InQuart, OutQuart, InOutQuart, OutInQuart,
  InBack, OutBack, InOutBack, OutInBack,
};
// The curve at t in [0, 1] (0 -> 0, 1 -> 1).
double ease(Easing e, double t);
// By name ("linear", "inSine", "outInBack" ...); Linear for unknown names.
Easing easingByName(const std::string& name);
const char* easingName(Easing e);
// The twenty non-linear curves in order: sine in, out, in-out, out-in, then
// quad, cubic, quart and back the same way.
const std::vector<Easing>& standardEasings();

struct Params {
  Params(double timeMs = 500, Easing e = Easing::Linear, std::function<void(DisplayObject&)> done = {},
         double delayMs = 0)
      : time(timeMs), delay(delayMs), easing(e), onComplete(std::move(done)) {}
  double time = 500;  // ms
  double delay = 0;   // ms
  Easing easing = Easing::Linear;
  std::function<void(DisplayObject&)> onComplete;
  std::string tag;  // for cancelTag
};

using TweenId = std::uint64_t;
TweenId to(const std::shared_ptr<DisplayObject>& obj, std::vector<Target> targets, Params p = {});
// From the given values to the object's present ones.
TweenId from(const std::shared_ptr<DisplayObject>& obj, std::vector<Target> targets, Params p = {});
bool cancel(TweenId id);
// Cancels every tween of the object; returns how many.
int cancelAll(const DisplayObject* obj);
int cancelTag(const std::string& tag);
void cancelEverything();
bool running(TweenId id);
std::size_t count();
// Advances every tween to the frame's time (called by the frame loop).
void update(double now);

}  // namespace vm::platform::tween
