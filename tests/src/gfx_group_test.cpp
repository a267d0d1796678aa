// The effect layer: rising texts, floating pictures and sprite effects, each
// aged one step a frame and removed when it is done.
#include "src/gfxGroup.h"

#include <gtest/gtest.h>

#include "art/ostrelArt.h"
#include "support/testkit.h"

using namespace vm;

TEST(EffectLayer, ARisingTextStaysOpaqueFor48StepsAndGoesInIts184th) {
  vmtest::Kit kit;
  auto fx = newGfxGroup(kit.stage());
  auto t = fx->addMiniTxt(100, 600, "-6");
  for (int step = 1; step <= 183; ++step) {
    fx->turn(16);
    ASSERT_EQ(fx->numChildren(), 1) << "step " << step;
    if (step <= 48) {
      EXPECT_DOUBLE_EQ(t->alpha, 1) << "step " << step;
    }
  }
  EXPECT_LT(t->alpha, 0.001 / 0.95);
  EXPECT_DOUBLE_EQ(t->y, 600 - 3 * 183);
  fx->turn(16);
  EXPECT_EQ(fx->numChildren(), 0);
  EXPECT_TRUE(t->isRemoved());
  EXPECT_DOUBLE_EQ(t->y, 600 - 552);
}

TEST(EffectLayer, APictureTurnsShrinksAndWithoutLifeLeftFadesAtOnce) {
  vmtest::Kit kit;
  auto fx = newGfxGroup(kit.stage());
  auto g = fx->addGfxImage("image/map/diamond.png", 50, 50, 0, -2, 10, 0.1);
  ASSERT_EQ(g->numChildren(), 1);  // the picture
  double scale = g->xScale;
  fx->turn();
  EXPECT_DOUBLE_EQ(g->alpha, 0.95);  // ttl 0: fading from the first step
  EXPECT_DOUBLE_EQ(g->rotation, 10);
  EXPECT_DOUBLE_EQ(g->xScale, scale * 0.9);
  EXPECT_DOUBLE_EQ(g->y, 48);
  // A rising diamond of a level-up: 60 steps at full opacity.
  auto d = fx->addGfxImage("image/map/diamond.png", 0, 0, 60, -2);
  for (int i = 0; i < 60; ++i) fx->turn();
  EXPECT_DOUBLE_EQ(d->alpha, 1);
  fx->turn();
  EXPECT_DOUBLE_EQ(d->alpha, 0.95);
}

TEST(EffectLayer, SpriteEffectsGoWhenTheyHavePlayedAndLoopingOnesStay) {
  vmtest::Kit kit;
  art::game_art() = std::make_unique<art::OstrelArt>();
  kit.frames(7);
  auto fx = newGfxGroup(kit.stage());
  fx->turn();  // an empty layer: nothing happens
  EXPECT_EQ(fx->numChildren(), 0);
  auto once = fx->addGfx(10, 10, "blast");
  auto loop = fx->addGfx(20, 20, "torch");
  ASSERT_TRUE(once);
  ASSERT_TRUE(loop);
  EXPECT_FALSE(fx->addGfx(0, 0, "no_such_effect"));
  for (int i = 0; i < 300 && !once->isRemoved(); ++i) {
    kit.frame();
    fx->turn();
  }
  EXPECT_TRUE(once->isRemoved());
  EXPECT_FALSE(loop->isRemoved());
  EXPECT_EQ(fx->numChildren(), 1);
  art::game_art().reset();
}
