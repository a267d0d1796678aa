// The particle emitter and its JSON definition format (our own).
//
// A definition file holds one object; every key is optional:
//   "maxParticles": 200          particles alive at most
//   "duration": -1               seconds of emission after start(); -1 = for ever
//   "emissionRate": 0            particles a second; 0 = maxParticles / lifespan
//   "lifespan": 1, "lifespanVariance": 0                       seconds
//   "startSize": 32, "startSizeVariance": 0,
//   "finishSize": 32, "finishSizeVariance": 0                  content units
//   "angle": 0, "angleVariance": 0     direction of travel in degrees
//                                      (0 right, 90 down: screen clockwise)
//   "speed": 0, "speedVariance": 0                             units a second
//   "gravityX": 0, "gravityY": 0                               units a second²
//   "radialAcceleration": 0, "radialAccelVariance": 0,
//   "tangentialAcceleration": 0, "tangentialAccelVariance": 0  units a second²,
//       away from the origin and across that (positive: screen clockwise);
//       each particle draws its own two at birth
//   "sourceVarianceX": 0, "sourceVarianceY": 0   spawn spread around the origin
//   "rotationStart": 0, "rotationStartVariance": 0,
//   "rotationEnd": 0, "rotationEndVariance": 0                 degrees
//   "startColor": [1,1,1,1], "startColorVariance": [0,0,0,0],
//   "finishColor": [1,1,1,0], "finishColorVariance": [0,0,0,0] r, g, b, a 0..1
//   "blend": "add" | "normal"   (default "add")
//   "texture": "image/particle.png"   in the resources; default a soft dot
// A variance v spreads a value uniformly over value - v .. value + v.
// Particles live in the emitter's own space (move, scale or turn the
// emitter and they follow).
//
//   auto em = vm::platform::loadEmitter(parent, "big_orange_flame.json");
//   em->def.speed = 40;     // parameters can be changed after loading
//   em->start();  em->stop();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"

namespace vm::platform {

struct EmitterDef {
  int maxParticles = 200;
  double duration = -1, emissionRate = 0;
  double lifespan = 1, lifespanVariance = 0;
  double startSize = 32, startSizeVariance = 0, finishSize = 32, finishSizeVariance = 0;
  double angle = 0, angleVariance = 0, speed = 0, speedVariance = 0;
  double gravityX = 0, gravityY = 0, sourceVarianceX = 0, sourceVarianceY = 0;
  double radialAcceleration = 0, radialAccelVariance = 0, tangentialAcceleration = 0, tangentialAccelVariance = 0;
  double rotationStart = 0, rotationStartVariance = 0, rotationEnd = 0, rotationEndVariance = 0;
  Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
  Color finishColor{1, 1, 1, 0}, finishColorVariance{0, 0, 0, 0};
  bool additive = true;
  std::string texture;
};
// Parses a definition (unknown keys are ignored); nothing when it is not a
// JSON object.
bool parseEmitterDef(const std::string& json, EmitterDef& out);

class Emitter : public DisplayObject {
 public:
  Emitter() : DisplayObject(Kind::Emitter) {}
  EmitterDef def;
  void start();
  void stop();   // no new particles; the living ones fade out
  void pause();  // everything freezes
  bool isEmitting() const { return emitting_; }
  std::size_t particleCount() const { return parts_.size(); }
  // Advances to the time now (called by the frame loop while on the stage).
  void advance(double now);
  void setTexture(const TextureRef& t) { tex_ = t; }
  Bounds localBounds() const override;
  bool hitTestWith(const Affine&, double, double) const override { return false; }
  void draw(SDL_Renderer* r, const Affine& m, float alpha) override;
  void seed(std::uint64_t s) { rnd_ = s ? s : 1; }

 private:
  struct P {
    double x, y, vx, vy, age, life, s0, s1, r0, r1, radial, tangential;
    Color c0, c1;
  };
  double rand01();
  double spread(double v, double var);
  void spawn();
  void ensureAnimator();
  std::vector<P> parts_;
  TextureRef tex_;
  bool emitting_ = false, paused_ = false, registered_ = false;
  double last_ = -1, emitAcc_ = 0, emitted_ = 0;
  std::uint64_t rnd_ = 0x9E3779B97F4A7C15ull;
};
using EmitterRef = std::shared_ptr<Emitter>;

// An emitter from a definition file (resources unless told), inserted on
// top of parent and started. Nothing when the file is missing or broken.
EmitterRef loadEmitter(const GroupRef& parent, const std::string& path, Dir dir = Resource);
EmitterRef newEmitter(const GroupRef& parent, const EmitterDef& def);

}  // namespace vm::platform
