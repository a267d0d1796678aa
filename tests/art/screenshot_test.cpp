// A row of units from the set table drawn headless: each column one unit,
// each row one moment of an animation (standing, walking, striking,
// falling). The picture is written to "art_units_row.png" in the working
// folder for a look; the test checks that every unit drew something.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "art/artDisplay.h"
#include "art/ostrelArt.h"
#include "platform/app.h"
#include "support/testkit.h"

using vm::art::OstrelArt;

namespace {

TEST(ArtScreenshot, RowOfUnitsPlayingTheirAnimations) {
  vmtest::Kit kit(1280, 720);
  auto bg = vm::platform::newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.18f, 0.2f, 0.16f);
  OstrelArt art;
  const std::vector<std::string> units = {"giant_rat", "skelet", "spider", "goblin_archer", "warrior", "mag_blue",
                                          "dwarrior",  "minotaur", "ent", "dragon", "tornado", "sheep"};
  // One row per animation, every unit playing it.
  const std::vector<std::string> rows = {"idle_sw", "go_s", "attack_sw", "death_se"};
  std::vector<vm::platform::SpriteRef> sprites;
  double x = 50;
  for (const auto& name : units) {
    vm::art::SetObj* s = art.set(name);
    ASSERT_TRUE(s) << name;
    art.loadDataByObj(s);
    ASSERT_TRUE(s->image) << name;
    double w = s->image->data->frames.front().sourceWidth;
    double colX = x + w / 2;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      auto spr = vm::art::newUnitSprite(kit.stage(), *s, rows[row]);
      ASSERT_TRUE(spr) << name;
      EXPECT_EQ(spr->sequence(), rows[row]) << name;
      spr->x = colX;
      spr->y = 100 + row * 170.0;
      spr->play();
      sprites.push_back(spr);
    }
    x += std::max(70.0, w * 0.7) + 12;
  }
  kit.advance(280);
  // Every sprite moved on from its first frame.
  for (const auto& spr : sprites) EXPECT_GT(spr->frame(), 1) << spr->sequence();
  kit.frame();
  EXPECT_TRUE(vm::platform::saveScreenshot("art_units_row.png"));
}

}  // namespace

namespace {

// Every set of the table loads from the shipped art and has the animations
// the battle plays in every direction it asks for; all of them side by side
// go to "art_units_all.png".
TEST(ArtScreenshot, EverySetHasItsBattleAnimations) {
  vmtest::Kit kit(1280, 720);
  auto bg = vm::platform::newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.2f, 0.22f, 0.18f);
  OstrelArt art;
  int i = 0;
  for (const auto& sp : art.list) {
    vm::art::SetObj& s = *sp;
    art.loadDataByObj(&s);
    ASSERT_TRUE(s.image) << s.id;
    for (const char* act : {"idle", "go", "attack", "death"})
      for (const char* dir : {"nw", "w", "sw", "s", "se"}) {
        const auto* q = s.sequence(std::string(act) + "_" + dir);
        ASSERT_TRUE(q) << s.id << " " << act << "_" << dir;
        EXPECT_GE(q->count, 3) << s.id << " " << act << "_" << dir;
      }
    auto spr = vm::art::newUnitSprite(kit.stage(), s, "idle_sw");
    ASSERT_TRUE(spr) << s.id;
    spr->x = 40 + (i % 14) * 88;
    spr->y = 50 + (i / 14) * 86;
    spr->setScale(s.h >= 76 ? 0.45 : 0.9);
    ++i;
  }
  kit.frame();
  EXPECT_TRUE(vm::platform::saveScreenshot("art_units_all.png"));
}

}  // namespace

namespace {

// The effects of the shipped sheets, each caught a third into its run, go to
// "art_effects.png"; every animation id gives a sprite.
TEST(ArtScreenshot, EffectsPlayFromTheShippedSheets) {
  vmtest::Kit kit(1280, 720);
  auto bg = vm::platform::newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.16f, 0.16f, 0.2f);
  OstrelArt art;
  art.add_decor("stuff2", 1);
  art.add_decor("stuff3", 1);
  kit.frames(6);
  ASSERT_TRUE(art.loaderDone());
  std::vector<std::string> ids;
  for (const auto& d : art.decors) ids.push_back(d->id);
  std::sort(ids.begin(), ids.end());
  int i = 0;
  std::vector<vm::platform::SpriteRef> sprites;
  for (const auto& id : ids) {
    auto spr = art.addGfxByID(kit.stage(), 50.0 + (i % 12) * 105, 60.0 + (i / 12) * 90, id, 0.8);
    ASSERT_TRUE(spr) << id;
    sprites.push_back(spr);
    ++i;
  }
  for (auto& spr : sprites) spr->setFrame(std::max(1, spr->numFrames() / 3 + 1));
  kit.frame();
  EXPECT_TRUE(vm::platform::saveScreenshot("art_effects.png"));
}

}  // namespace
