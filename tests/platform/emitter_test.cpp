// The particle emitter: definition parsing, emission over time, motion under
// gravity, stop and duration, drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/emitter.h"
#include "platform/files.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

TEST(Emitter, DefinitionKeysAndDefaults) {
  EmitterDef d;
  ASSERT_TRUE(parseEmitterDef(R"({"maxParticles": 50, "lifespan": 0.55, "lifespanVariance": 0.05,
      "startSize": 50, "startSizeVariance": 6, "angle": 360, "angleVariance": 360, "speed": 30,
      "gravityY": -150, "sourceVarianceX": 100, "sourceVarianceY": 10,
      "startColor": [0.82, 0.73, 0.19], "finishColorVariance": [0.34, 0.31, 0.13, 0],
      "blend": "normal", "unknown": true})", d));
  EXPECT_EQ(d.maxParticles, 50);
  EXPECT_DOUBLE_EQ(d.lifespan, 0.55);
  EXPECT_DOUBLE_EQ(d.gravityY, -150);
  EXPECT_FLOAT_EQ(d.startColor.g, 0.73f);
  EXPECT_FLOAT_EQ(d.startColor.a, 1);  // not given: kept
  EXPECT_FLOAT_EQ(d.finishColorVariance.r, 0.34f);
  EXPECT_FALSE(d.additive);
  EXPECT_DOUBLE_EQ(d.finishSize, 32);
  EmitterDef bad;
  EXPECT_FALSE(parseEmitterDef("[1, 2]", bad));
  EXPECT_FALSE(parseEmitterDef("{", bad));
}

TEST(Emitter, EmitsAtItsRateMovesAndStops) {
  vmtest::Kit kit;
  EmitterDef d;
  d.maxParticles = 60;
  d.lifespan = 1;  // 60 a second
  d.speed = 0;
  d.gravityY = -100;
  d.startSize = d.finishSize = 20;
  d.startColor = {1, 0, 0, 1};
  d.finishColor = {1, 0, 0, 1};
  d.additive = false;
  auto e = newEmitter(kit.stage(), d);
  e->x = 640;
  e->y = 600;
  kit.advance(500);
  EXPECT_NEAR(static_cast<double>(e->particleCount()), 30, 3);
  // Gravity pulls up (negative y): the oldest have risen.
  EXPECT_LT(e->localBounds().yMin, -5);
  kit.advance(1000);
  EXPECT_LE(e->particleCount(), 60u);
  EXPECT_GT(e->particleCount(), 50u);
  // Red particles are drawn over the black backdrop near the origin.
  kit.frame();
  Pixel p = kit.pixel(640, 598);
  EXPECT_GT(p.r, 100);
  e->stop();
  kit.advance(1100);
  EXPECT_EQ(e->particleCount(), 0u);
  EXPECT_FALSE(e->isEmitting());
  // A duration ends emission by itself.
  d.duration = 0.2;
  auto once = newEmitter(kit.stage(), d);
  kit.advance(400);
  EXPECT_FALSE(once->isEmitting());
  EXPECT_NEAR(static_cast<double>(once->particleCount()), 12, 3);
  // Loading from a file; a missing file gives nothing.
  ASSERT_TRUE(writeFile("flame.json", R"({"maxParticles": 10})", Documents));
  auto f = loadEmitter(kit.stage(), "flame.json", Documents);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->def.maxParticles, 10);
  EXPECT_FALSE(loadEmitter(kit.stage(), "none.json", Documents));
  f->removeSelf();
  kit.frames(3);
}

TEST(Emitter, HugeNumbersInADefinitionAreClampedAndAFrameSpawnsABoundedNumber) {
  vmtest::Kit kit;
  // Generated definitions with numbers far out of any sensible range.
  struct Case {
    const char* json;
    int maxParticles;
  } cases[] = {
      {R"({"maxParticles": 1e300, "emissionRate": 1e308, "lifespan": 5})", 10000},
      {R"({"maxParticles": -1e300, "emissionRate": 1e308})", 0},
      {R"({"maxParticles": 3e9, "emissionRate": 1e12, "lifespan": 1e300, "speed": -1e300,
          "startColor": [1e300, -1e300, 0.5, 1e40]})", 10000},
  };
  for (const auto& c : cases) {
    EmitterDef d;
    ASSERT_TRUE(parseEmitterDef(c.json, d)) << c.json;
    EXPECT_EQ(d.maxParticles, c.maxParticles) << c.json;
    EXPECT_TRUE(std::isfinite(d.emissionRate) && std::isfinite(d.lifespan) && std::isfinite(d.speed)) << c.json;
    auto e = newEmitter(kit.stage(), d);
    std::size_t before = 0;
    for (int f = 0; f < 5; ++f) {  // each frame ends, and adds at most a frame's bound
      kit.frame();
      EXPECT_LE(e->particleCount(), before + 1000) << c.json;
      before = e->particleCount();
    }
    EXPECT_LE(e->particleCount(), static_cast<std::size_t>(c.maxParticles)) << c.json;
    e->removeSelf();
  }
}

TEST(Emitter, RadialAndTangentialAccelerationBendThePaths) {
  vmtest::Kit kit;
  // Particles leave the origin to the right at 100 units a second; after
  // 0.6 s the radial pull has sped them on or turned them back, and the
  // tangential one has bent them down (clockwise) or up.
  struct Case {
    const char* json;
    double xMaxAbove, xMaxBelow, yMinAbove, yMaxBelow;
  } cases[] = {
      {R"({})", 50, 70, -0.5, 0.5},
      {R"({"radialAcceleration": 300})", 100, 130, -0.5, 0.5},
      {R"({"radialAcceleration": -300})", 0, 25, -0.5, 0.5},
      {R"({"tangentialAcceleration": 200})", 30, 70, -0.5, 60},
      {R"({"tangentialAcceleration": -200})", 30, 70, -60, 0.5},
  };
  for (const auto& c : cases) {
    EmitterDef d;
    ASSERT_TRUE(parseEmitterDef(c.json, d)) << c.json;
    d.maxParticles = 1;
    d.emissionRate = 1000;  // born on the first frame
    d.lifespan = 5;
    d.speed = 100;
    auto e = newEmitter(kit.stage(), d);
    kit.advance(600);
    ASSERT_EQ(e->particleCount(), 1u) << c.json;
    Bounds b = e->localBounds();
    EXPECT_GT(b.xMax, c.xMaxAbove) << c.json;
    EXPECT_LT(b.xMax, c.xMaxBelow) << c.json;
    EXPECT_GT(b.yMin, c.yMinAbove) << c.json;
    EXPECT_LT(b.yMax, c.yMaxBelow) << c.json;
    if (d.tangentialAcceleration != 0) {
      EXPECT_GT(std::abs(b.yMax + b.yMin), 5) << c.json << ": bent";
    }
    e->removeSelf();
  }
  // A variance gives every particle its own pull.
  EmitterDef v;
  ASSERT_TRUE(parseEmitterDef(R"({"tangentialAccelVariance": 400, "radialAccelVariance": 1e300})", v));
  EXPECT_DOUBLE_EQ(v.tangentialAccelVariance, 400);
  EXPECT_TRUE(std::isfinite(v.radialAccelVariance));
}

}  // namespace

namespace {

TEST(Emitter, TheGamesFlameDefinitionIsInOurFormat) {
  vmtest::Kit kit;
  auto text = readFile("big_orange_flame.json", Resource);
  ASSERT_TRUE(text);
  EmitterDef d;
  ASSERT_TRUE(parseEmitterDef(*text, d));
  EXPECT_DOUBLE_EQ(d.lifespan, 0.55);
  EXPECT_DOUBLE_EQ(d.startSize, 50);
  EXPECT_DOUBLE_EQ(d.gravityY, -150);
  EXPECT_DOUBLE_EQ(d.sourceVarianceX, 100);
  EXPECT_TRUE(d.additive);
  EXPECT_TRUE(fileExists(d.texture, Resource)) << d.texture;
}

}  // namespace
