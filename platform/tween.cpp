/*
 * Holds the tweens in one list and, at each update, writes eased values between a start and an end
 * into the object's properties. to() and from() only queue an entry stamped with the current time;
 * start values are read in the first update once the delay is over, so changes made to the object
 * until then count. An entry shares ownership of its object, which therefore lives at least until
 * the tween completes or is cancelled.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "framework/callbacks.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/errors.h"

namespace vm::platform::tween {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kBack = 1.70158;

double inE(int kind, double t) {
  switch (kind) {
    case 0: return 1 - std::cos(t * kPi / 2);
    case 1: return t * t;
    case 2: return t * t * t;
    case 3: return t * t * t * t;
    // Back dips below 0 before it rises: t = 0.3 gives 0.09 * (0.81 - 1.70), about -0.08.
    default: return t * t * ((kBack + 1) * t - kBack);
  }
}
// The in curve run backwards and upside down: for Quad, t = 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
double outE(int kind, double t) { return 1 - inE(kind, 1 - t); }

struct Tw {
  std::shared_ptr<DisplayObject> obj;
  std::vector<Target> targets;
  std::vector<double> from;
  bool fromMode;  // targets hold the start values
  Params p;
  double start;  // time the delay began
  bool begun = false;
};
// Created at the first call and not destroyed at exit, so static destructors can still call
// cancel().
CallbackList<Tw>& list() {
  static auto* l = new CallbackList<Tw>;
  return *l;
}

double getProp(DisplayObject& o, const Target& t) {
  switch (t.prop) {
    case Prop::X: return o.x;
    case Prop::Y: return o.y;
    case Prop::XScale: return o.xScale;
    case Prop::YScale: return o.yScale;
    case Prop::Rotation: return o.rotation;
    case Prop::Alpha: return o.alpha;
    case Prop::Width: return o.width();
    case Prop::Height: return o.height();
    case Prop::Effect: return o.fillEffect() ? o.fillEffect()->get(t.param, 0) : 0;
  }
  return 0;
}
void setProp(DisplayObject& o, const Target& t, double v) {
  switch (t.prop) {
    case Prop::X: o.x = v; break;
    case Prop::Y: o.y = v; break;
    case Prop::XScale: o.xScale = v; break;
    case Prop::YScale: o.yScale = v; break;
    case Prop::Rotation: o.rotation = v; break;
    // The Back curves overshoot both ends, so alpha is held to 0..1.
    case Prop::Alpha: o.alpha = std::clamp(v, 0.0, 1.0); break;
    case Prop::Width: o.setWidth(v); break;
    case Prop::Height: o.setHeight(v); break;
    case Prop::Effect: o.setEffectParam(t.param, v); break;
  }
}

TweenId add(const std::shared_ptr<DisplayObject>& obj, std::vector<Target> targets, Params p, bool fromMode) {
  if (!obj) return 0;
  return list().add(Tw{obj, std::move(targets), {}, fromMode, std::move(p), getTimer(), false});
}
}  // namespace

double ease(Easing e, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (e == Easing::Linear) return t;
  // Relies on the enum order: Linear first, then four forms per kind. OutCubic is 10, so idx 9
  // gives kind 2 (Cubic) and form 1 (out).
  int idx = static_cast<int>(e) - 1;
  int kind = idx / 4, form = idx % 4;
  switch (form) {
    case 0: return inE(kind, t);
    case 1: return outE(kind, t);
    // Each half runs at double speed and half height: InOutQuad at 0.75 gives 0.5 + 0.75 / 2 =
    // 0.875.
    case 2: return t < 0.5 ? inE(kind, 2 * t) / 2 : 0.5 + outE(kind, 2 * t - 1) / 2;
    default: return t < 0.5 ? outE(kind, 2 * t) / 2 : 0.5 + inE(kind, 2 * t - 1) / 2;
  }
}

namespace {
// Must keep the order of Easing, since the enum value is the index in both directions.
const char* kNames[] = {"linear",    "inSine",     "outSine",    "inOutSine",  "outInSine", "inQuad",
                        "outQuad",   "inOutQuad",  "outInQuad",  "inCubic",    "outCubic",  "inOutCubic",
                        "outInCubic", "inQuart",   "outQuart",   "inOutQuart", "outInQuart", "inBack",
                        "outBack",   "inOutBack",  "outInBack"};
}

Easing easingByName(const std::string& name) {
  for (int i = 0; i < 21; ++i)
    if (name == kNames[i]) return static_cast<Easing>(i);
  return Easing::Linear;
}

const char* easingName(Easing e) { return kNames[static_cast<int>(e)]; }

const std::vector<Easing>& standardEasings() {
  static const std::vector<Easing> v = [] {
    std::vector<Easing> r;
    for (int i = 1; i <= 20; ++i) r.push_back(static_cast<Easing>(i));
    return r;
  }();
  return v;
}

TweenId to(const std::shared_ptr<DisplayObject>& obj, std::vector<Target> targets, Params p) {
  return add(obj, std::move(targets), std::move(p), false);
}

TweenId from(const std::shared_ptr<DisplayObject>& obj, std::vector<Target> targets, Params p) {
  return add(obj, std::move(targets), std::move(p), true);
}

bool cancel(TweenId id) { return list().remove(id); }

int cancelAll(const DisplayObject* obj) {
  return static_cast<int>(list().removeIf([obj](TweenId, const Tw& t) { return t.obj.get() == obj; }));
}

int cancelTag(const std::string& tag) {
  // Tweens without a tag carry an empty one, so an empty argument would otherwise cancel them all.
  if (tag.empty()) return 0;
  return static_cast<int>(list().removeIf([&](TweenId, const Tw& t) { return t.p.tag == tag; }));
}

void cancelEverything() { list().clear(); }

bool running(TweenId id) { return list().contains(id); }

std::size_t count() { return list().size(); }

void update(double now) {
  auto& l = list();
  // A walk over the tweens present now: finished ones leave the list as
  // they end (each in O(1) for the walk), tweens started meanwhile wait.
  l.forEach([&](TweenId id, Tw& t) {
    double el = now - t.start - t.p.delay;
    if (el < 0) return;
    DisplayObject& o = *t.obj;
    // Done once: a later frame would read back values the tween itself has written.
    if (!t.begun) {
      t.begun = true;
      t.from.clear();
      for (auto& tg : t.targets) t.from.push_back(getProp(o, tg));
      if (t.fromMode)  // swap: run from the given values to the present ones
        for (std::size_t i = 0; i < t.targets.size(); ++i) std::swap(t.from[i], t.targets[i].to);
    }
    // A time of 0 or less jumps to the end at once. With time 300, 150 ms past the delay gives k =
    // 0.5; a late frame is cut to 1.
    double k = t.p.time > 0 ? std::min(1.0, el / t.p.time) : 1.0;
    double e = ease(t.p.easing, k);
    for (std::size_t i = 0; i < t.targets.size(); ++i)
      setProp(o, t.targets[i], t.from[i] + (t.targets[i].to - t.from[i]) * e);
    if (k >= 1) {
      // Object and callback are taken out and the entry removed before the call, so onComplete
      // finds this tween no longer running and can start the next one on the same object.
      auto obj = t.obj;
      auto done = std::move(t.p.onComplete);
      l.remove(id);
      if (done) guard("tween onComplete", [&] { done(*obj); });
    }
  });
}

}  // namespace vm::platform::tween
