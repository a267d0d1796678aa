/*
 * Simulates and draws particles described by an EmitterDef, which comes from JSON text or from
 * code. start() resets the emission counters and registers an animator; each advance() moves the
 * living particles, removes the expired ones and spawns those due, and draw() blends size, colour
 * and rotation by the share of life used. The animator ends once emission is over and no particle
 * is left, and start() registers it again. def is read afresh at each step, so a new rate, gravity
 * or limit acts at once, while values drawn at birth stay with their particle.
 */
#include "platform/emitter.h"

#include <SDL.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "framework/datanum.h"
#include "platform/app.h"
#include "platform/draw_internal.h"
#include "platform/texture.h"

namespace vm::platform {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Every number of a definition lies within this (a huge or infinite value
// from a file cannot overflow the arithmetic that follows), and no frame
// spawns more particles than this.
constexpr double kDefLimit = 1e6;
constexpr int kMaxSpawnPerFrame = 1000;

// A soft white dot, made once.
TextureRef softDot() {
  if (auto t = findTexture("particle-dot")) return t;
  const int n = 32;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Pixel centres mapped to -1..1, so column 0 lies at -0.96875 and column 31 at 0.96875,
      // which keeps the dot symmetric.
      double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
      double d = std::sqrt(dx * dx + dy * dy);
      double a = std::clamp(1 - d, 0.0, 1.0);
      Uint8* q = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      q[0] = q[1] = q[2] = 255;
      // Squaring softens the edge: halfway out the alpha is 0.25 * 255, rounded to 64. Corners
      // beyond distance 1 were clamped to 0.
      q[3] = static_cast<Uint8>(std::lround(a * a * 255));
    }
  TextureRef t = textureFromSurface(s, Filter::Linear, "particle-dot");
  SDL_FreeSurface(s);
  keepTexture("particle-dot", t);
  return t;
}

// Missing or non-numeric entries keep the default, so [1, 0.5] changes only red and green. Values
// outside 0..1 may pass; spawn() clamps them after the variance is added.
Color colorOf(const nlohmann::json& j, Color def) {
  if (!j.is_array()) return def;
  float v[4] = {def.r, def.g, def.b, def.a};
  for (std::size_t i = 0; i < 4 && i < j.size(); ++i)
    if (j[i].is_number()) v[i] = fromData(j[i].get<double>(), -1e6f, 1e6f, v[i]);
  return {v[0], v[1], v[2], v[3]};
}
}  // namespace

// Malformed text gives a discarded value instead of an exception, and d is then untouched. Keys
// that are absent or of the wrong type leave d's value as it was.
bool parseEmitterDef(const std::string& text, EmitterDef& d) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto num = [&](const char* k, double& out) {
    auto it = j.find(k);
    if (it != j.end() && it->is_number()) out = fromData(it->get<double>(), -kDefLimit, kDefLimit, out);
  };
  // Goes through a double because num() writes doubles, then gets its own tighter range as an int.
  double mp = d.maxParticles;
  num("maxParticles", mp);
  d.maxParticles = fromData(mp, 0, 10000, 0);
  num("duration", d.duration);
  num("emissionRate", d.emissionRate);
  num("lifespan", d.lifespan);
  num("lifespanVariance", d.lifespanVariance);
  num("startSize", d.startSize);
  num("startSizeVariance", d.startSizeVariance);
  num("finishSize", d.finishSize);
  num("finishSizeVariance", d.finishSizeVariance);
  num("angle", d.angle);
  num("angleVariance", d.angleVariance);
  num("speed", d.speed);
  num("speedVariance", d.speedVariance);
  num("gravityX", d.gravityX);
  num("gravityY", d.gravityY);
  num("radialAcceleration", d.radialAcceleration);
  num("radialAccelVariance", d.radialAccelVariance);
  num("tangentialAcceleration", d.tangentialAcceleration);
  num("tangentialAccelVariance", d.tangentialAccelVariance);
  num("sourceVarianceX", d.sourceVarianceX);
  num("sourceVarianceY", d.sourceVarianceY);
  num("rotationStart", d.rotationStart);
  num("rotationStartVariance", d.rotationStartVariance);
  num("rotationEnd", d.rotationEnd);
  num("rotationEndVariance", d.rotationEndVariance);
  if (j.contains("startColor")) d.startColor = colorOf(j["startColor"], d.startColor);
  if (j.contains("startColorVariance")) d.startColorVariance = colorOf(j["startColorVariance"], d.startColorVariance);
  if (j.contains("finishColor")) d.finishColor = colorOf(j["finishColor"], d.finishColor);
  if (j.contains("finishColorVariance")) d.finishColorVariance = colorOf(j["finishColorVariance"], d.finishColorVariance);
  // Any string except "normal" selects additive blending.
  if (j.contains("blend") && j["blend"].is_string()) d.additive = j["blend"].get<std::string>() != "normal";
  if (j.contains("texture") && j["texture"].is_string()) d.texture = j["texture"].get<std::string>();
  return true;
}

// The top 53 bits of the product over 2^53 give a value from 0 up to but not including 1. The
// state must not be 0, which xorshift can never leave; seed() turns 0 into 1.
double Emitter::rand01() {
  // xorshift64*: the emitters' own numbers, apart from the game's generator.
  rnd_ ^= rnd_ >> 12;
  rnd_ ^= rnd_ << 25;
  rnd_ ^= rnd_ >> 27;
  return static_cast<double>((rnd_ * 2685821657736338717ull) >> 11) / 9007199254740992.0;
}

// 10 with variance 3 gives 7 up to just under 13. A zero variance takes no number from the
// generator.
double Emitter::spread(double v, double var) { return var == 0 ? v : v + var * (rand01() * 2 - 1); }

// The order of the draws below decides which random number each value gets, so moving lines
// changes the pattern a given seed produces.
void Emitter::spawn() {
  if (static_cast<int>(parts_.size()) >= def.maxParticles) return;
  P p;
  p.x = spread(0, def.sourceVarianceX);
  p.y = spread(0, def.sourceVarianceY);
  double a = spread(def.angle, def.angleVariance) * kPi / 180;
  double sp = spread(def.speed, def.speedVariance);
  p.vx = std::cos(a) * sp;
  p.vy = std::sin(a) * sp;
  p.age = 0;
  // A variance larger than the lifespan could give zero or less; the floor keeps the division by
  // life in draw() valid.
  p.life = std::max(0.001, spread(def.lifespan, def.lifespanVariance));
  p.s0 = std::max(0.0, spread(def.startSize, def.startSizeVariance));
  p.s1 = std::max(0.0, spread(def.finishSize, def.finishSizeVariance));
  p.r0 = spread(def.rotationStart, def.rotationStartVariance);
  p.r1 = spread(def.rotationEnd, def.rotationEndVariance);
  p.radial = spread(def.radialAcceleration, def.radialAccelVariance);
  p.tangential = spread(def.tangentialAcceleration, def.tangentialAccelVariance);
  // Each channel draws its own number, so equal variances on r, g and b still shift the hue and
  // not just the brightness.
  auto col = [&](Color c, Color v) {
    auto ch = [&](float x, float dv) { return static_cast<float>(std::clamp(spread(x, dv), 0.0, 1.0)); };
    return Color{ch(c.r, v.r), ch(c.g, v.g), ch(c.b, v.b), ch(c.a, v.a)};
  };
  p.c0 = col(def.startColor, def.startColorVariance);
  p.c1 = col(def.finishColor, def.finishColorVariance);
  parts_.push_back(p);
}

// registered_ keeps repeated start() calls from adding a second animator. It must be cleared when
// the callback returns false, or a later start() would find it set and nothing would advance.
void Emitter::ensureAnimator() {
  if (registered_) return;
  registered_ = true;
  addObjectAnimator(*this, [](Emitter& e, double now) {
    e.advance(now);
    if (!e.emitting_ && e.parts_.empty()) {
      e.registered_ = false;
      return false;
    }
    return true;
  });
}

// Also the way out of pause(), as nothing else clears paused_. Living particles stay, and last_ =
// -1 makes the next step zero long, so idle time is not simulated.
void Emitter::start() {
  emitting_ = true;
  paused_ = false;
  emitted_ = 0;
  emitAcc_ = 0;
  last_ = -1;
  ensureAnimator();
}

void Emitter::stop() { emitting_ = false; }

void Emitter::pause() { paused_ = true; }

void Emitter::advance(double now) {
  if (paused_) {
    last_ = now;
    return;
  }
  // now is in milliseconds, dt in seconds.
  double dt = last_ < 0 ? 0 : (now - last_) / 1000.0;
  last_ = now;
  if (dt <= 0) return;
  dt = std::min(dt, 0.25);  // a long stall does not burst
  for (auto& p : parts_) {
    p.age += dt;
    // Radial: along the way from the origin out; tangential: that way
    // turned a quarter clockwise on the screen. None at the origin itself.
    double d = std::hypot(p.x, p.y), rx = 0, ry = 0;
    if (d > 1e-9) {
      rx = p.x / d;
      ry = p.y / d;
    }
    // Velocity changes before position, so the new speed already counts in this step. Right of the
    // origin (rx 1, ry 0) a positive tangential value adds to vy, which is downwards.
    p.vx += (def.gravityX + rx * p.radial - ry * p.tangential) * dt;
    p.vy += (def.gravityY + ry * p.radial + rx * p.tangential) * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
  }
  // Done before spawning, so freed places can be refilled in the same step, and draw() finds every
  // age below its life.
  parts_.erase(std::remove_if(parts_.begin(), parts_.end(), [](const P& p) { return p.age >= p.life; }),
               parts_.end());
  if (emitting_) {
    // Without a set rate, 200 particles with a lifespan of 1 give 200 a second, which holds the
    // emitter about full.
    double rate = def.emissionRate > 0 ? def.emissionRate : def.maxParticles / std::max(0.001, def.lifespan);
    // Fractions carry over: 40 a second at 16 ms adds 0.64, so the first step spawns none and the
    // second reaches 1.28, spawns one and keeps 0.28.
    emitAcc_ += std::max(0.0, rate) * dt;
    // The whole particles due now, at most what fits and a frame's bound;
    // the rest of them are dropped as a full emitter drops them.
    double due = std::floor(emitAcc_);
    emitAcc_ -= due;
    int room = std::max(0, def.maxParticles - static_cast<int>(parts_.size()));
    int n = fromData(due, 0, std::min(room, kMaxSpawnPerFrame), 0);
    for (int i = 0; i < n; ++i) spawn();
    // Counts simulated time, so pauses and the cut-off part of a stall do not use up the duration.
    // A negative duration never ends.
    emitted_ += dt;
    if (def.duration >= 0 && emitted_ >= def.duration) emitting_ = false;
  }
}

// Encloses the particles' centres, not their drawn size. Starting from the first particle keeps
// the origin out unless one is there.
Bounds Emitter::localBounds() const {
  if (parts_.empty()) return {};
  Bounds b{parts_[0].x, parts_[0].y, parts_[0].x, parts_[0].y};
  for (auto& p : parts_) b.include(p.x, p.y);
  return b;
}

void Emitter::draw(SDL_Renderer* r, const Affine& m, float alpha) {
  if (parts_.empty()) return;
  TextureRef t = tex_;
  // Loaded at the first draw and kept in tex_, so a texture given by setTexture() takes precedence
  // over the one named in def.
  if (!t && !def.texture.empty()) t = tex_ = loadTexture(def.texture);
  if (!t) t = softDot();
  if (!t) return;
  BlendMode bm = def.additive ? BlendMode::Add : BlendMode::Normal;
  for (auto& p : parts_) {
    double k = p.age / p.life;
    double s = p.s0 + (p.s1 - p.s0) * k;
    if (s <= 0) continue;
    // Alpha is 1 here because the particle's fading goes into the separate opacity a.
    Color c{static_cast<float>(p.c0.r + (p.c1.r - p.c0.r) * k), static_cast<float>(p.c0.g + (p.c1.g - p.c0.g) * k),
            static_cast<float>(p.c0.b + (p.c1.b - p.c0.b) * k), 1};
    float a = alpha * static_cast<float>(p.c0.a + (p.c1.a - p.c0.a) * k);
    double rot = p.r0 + (p.r1 - p.r0) * k;
    Affine pm = m * Affine::make(p.x, p.y, 1, 1, rot);
    // Centred on the particle's own origin, so it grows and turns about its middle.
    detail::drawTexture(r, t->tex, t->w, t->h, nullptr, -s / 2, -s / 2, s, s, pm, c, a, bm);
  }
}

EmitterRef newEmitter(const GroupRef& parent, const EmitterDef& def) {
  auto e = std::make_shared<Emitter>();
  e->def = def;
  static std::uint64_t seeds = 1;
  // Each emitter gets a different seed, so two made from the same definition do not move in step.
  e->seed(0x2545F4914F6CDD1Dull * ++seeds);
  if (parent) parent->insert(e);
  e->start();
  return e;
}

EmitterRef loadEmitter(const GroupRef& parent, const std::string& path, Dir dir) {
  auto text = readFile(path, dir);
  if (!text) return nullptr;
  EmitterDef d;
  if (!parseEmitterDef(*text, d)) return nullptr;
  return newEmitter(parent, d);
}

}  // namespace vm::platform
