// The hero showcase: the fan's layout as a table of cases, the start
// screen's avatar tap in cheat builds only, the logo, Space and Escape,
// with and without card pictures in "temp/". Screenshots: hero_promo.png,
// hero_promo_space.png, hero_promo_empty.png.
#include "src/screenHeroPromo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/packs.h"
#include "framework/buildflags.h"
#include "platform/files.h"
#include "screen_fixture.h"
#include "src/screenStart.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// A spot's angle from straight up, read back from its place on the
// squashed ellipse around (cx, cy).
double fromUp(const FanSpot& f, double cx, double cy) {
  double a = std::atan2((f.y - cy) / 0.8, f.x - cx) + std::numbers::pi / 2;
  return a > std::numbers::pi ? a - 2 * std::numbers::pi : a;
}

TEST(HeroPromoFan, CardsStandPointFifthsApartAroundStraightUp) {
  struct Case {
    std::size_t pictures;
    std::vector<double> angles;  // from straight up, left to right
  };
  const Case cases[] = {
      {3, {-0.4, 0, 0.4}},
      {2, {-0.2, 0.2}},
      {12, {-1.8, -1.4, -1.0, -0.6, -0.2, 0.2, 0.6, 1.0, 1.4, 1.8}},  // ten shown
      {1, {0}},
      {0, {}},
  };
  const double cx = 640, cy = 620, r = 360;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pictures);
    std::vector<FanSpot> fan = fanLayout(c.pictures, 0, r, cx, cy);
    ASSERT_EQ(fan.size(), c.angles.size());
    for (std::size_t i = 0; i < fan.size(); ++i) {
      EXPECT_NEAR(fromUp(fan[i], cx, cy), c.angles[i], 1e-9);
      // On the ellipse: r across, 0.8 r up and down.
      double a = c.angles[i] - std::numbers::pi / 2;
      EXPECT_NEAR(fan[i].x, cx + r * std::cos(a), 1e-9);
      EXPECT_NEAR(fan[i].y, cy + 0.8 * r * std::sin(a), 1e-9);
      // Turned away from the centre: the line's angle in degrees plus 90.
      double line = std::atan2(fan[i].y - cy, fan[i].x - cx) * 180 / std::numbers::pi;
      EXPECT_NEAR(fan[i].rotation, line + 90, 1e-9);
      if (std::abs(c.angles[i]) < 1e-12) EXPECT_NEAR(fan[i].rotation, 0, 1e-9) << "the middle card upright";
    }
  }
  // An offset turns the whole fan.
  std::vector<FanSpot> turned = fanLayout(3, 0.5, r, cx, cy);
  EXPECT_NEAR(fromUp(turned[1], cx, cy), 0.5, 1e-9);
}

class HeroPromo : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    save_obj()->tbl(k::unlocks)->set(Key("hero_mech"), true);
    resources = platform::dirPath(platform::Resource);
  }
  void TearDown() override {
    build().options_cheats = false;
    platform::setDirPath(platform::Resource, resources);
    startSlots() = StartSlots();
    ScreenFixture::TearDown();
  }
  // The start screen with Shiva's panel shown.
  StartScreen* startWithShiva() {
    show_start();
    auto s = waitFor("start");
    if (!s) return nullptr;
    StartScreen* st = startScreenOf(*s);
    for (std::size_t i = 0; i < st->heads.size(); ++i)
      if (st->heads[i].hero->str(k::tag) == "Shiva") tap(st->heads[i].btn);
    kit.frames(5);
    return st;
  }
  // A resource folder that is the game's own plus a "temp/" folder of
  // pictures (copies of one of ours) under these names.
  void picturesIn(const std::vector<std::string>& names) {
    std::string root = vmtest::freshDir("promo_res");
    for (const auto& e : fs::directory_iterator(resources)) {
      std::string n = e.path().filename().string();
      if (n == "temp" || n.rfind("build", 0) == 0 || n == ".git") continue;
      fs::create_symlink(e.path(), fs::path(root) / n);
    }
    fs::create_directory(fs::path(root) / "temp");
    for (const auto& n : names)
      fs::copy_file(fs::path(resources) / "image/card_hide.png", fs::path(root) / "temp" / n);
    platform::setDirPath(platform::Resource, root);
  }
  PromoScreen* openPromo() {
    StartScreen* st = startWithShiva();
    if (!st || !st->avatar) return nullptr;
    double x = 0, y = 0;
    st->avatar->localToContent(0, -st->avatar->height() / 2, x, y);
    kit.tap(x, y);
    kit.frame();
    auto s = scene();
    return s && s->name == "promo" ? promoScreenOf(*s) : nullptr;
  }
  std::string resources;
};

}  // namespace

TEST_F(HeroPromo, OnlyCheatBuildsOpenItFromTheAvatarAtOnce) {
  StartScreen* st = startWithShiva();
  ASSERT_TRUE(st && st->avatar);
  double x = 0, y = 0;
  st->avatar->localToContent(0, -st->avatar->height() / 2, x, y);
  kit.tap(x, y);
  kit.frames(30);
  EXPECT_EQ(scene()->name, "start") << "no showcase without the cheat tools";

  build().options_cheats = true;
  PromoScreen* p = openPromo();
  ASSERT_TRUE(p) << "one frame: no fade";
  EXPECT_FALSE(changingscene());
  EXPECT_EQ(p->scin, "shiva");
  EXPECT_EQ(p->heroClass, "mech");
}

TEST_F(HeroPromo, WithoutPicturesOnlyTheHeroAndTheLogoShow) {
  build().options_cheats = true;
  PromoScreen* p = openPromo();
  ASSERT_TRUE(p);
  kit.frames(20);
  EXPECT_TRUE(p->pictures.empty());
  EXPECT_EQ(p->cards->numChildren(), 0);
  ASSERT_TRUE(p->avatar) << "image/chibis/shiva.png";
  EXPECT_DOUBLE_EQ(p->avatar->y, contentH + 10 * scaleGraphics) << "below the bottom edge";
  EXPECT_DOUBLE_EQ(p->avatar->xScale, scaleGraphics / 4);
  ASSERT_TRUE(p->logo);
  kit.frame();
  kit.screenshot("hero_promo_empty.png");
  // A tap on the logo takes it away for good.
  double x = 0, y = 0;
  p->logo->localToContent(0, 0, x, y);
  kit.tap(x, y);
  kit.frames(5);
  EXPECT_FALSE(p->logo);
  kit.key("space");
  kit.frames(5);
  EXPECT_FALSE(p->logo);
  EXPECT_DOUBLE_EQ(p->avatar->y, contentH) << "the large avatar stands on the edge";
  EXPECT_DOUBLE_EQ(p->avatar->xScale, scaleGraphics / 2);
  kit.key("escape");
  EXPECT_TRUE(waitFor("start"));
}

TEST_F(HeroPromo, TheFanShowsTenPicturesOfTheClass) {
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) names.push_back("mech_" + std::to_string(i) + ".png");
  for (const char* other : {"red_1.png", "mech.png", "mech_2.jpg", "png_mech_"}) names.emplace_back(other);
  picturesIn(names);
  build().options_cheats = true;
  PromoScreen* p = openPromo();
  ASSERT_TRUE(p);
  // "png_mech_" has no "png" after a first character; "mech.png" no "mech_".
  EXPECT_EQ(p->pictures.size(), 12u);
  for (const auto& n : p->pictures) EXPECT_EQ(n.rfind("mech_", 0), 0u) << n;
  EXPECT_EQ(p->cards->numChildren(), 10);
  std::vector<FanSpot> fan = fanLayout(12, 0, 180 * scaleGraphics, contentW / 2, contentH - 100 * scaleGraphics);
  for (int i = 0; i < 10; ++i) {
    auto pic = p->cards->child(i);
    EXPECT_DOUBLE_EQ(pic->x, fan[static_cast<std::size_t>(i)].x);
    EXPECT_DOUBLE_EQ(pic->rotation, fan[static_cast<std::size_t>(i)].rotation);
  }
  kit.frames(20);
  kit.screenshot("hero_promo.png");
  // Space: the large avatar, the fan laid out again with the same pictures.
  std::vector<std::string> before = p->pictures;
  kit.key("space");
  kit.frames(20);
  EXPECT_EQ(p->pictures, before) << "shuffled once, at the build";
  EXPECT_EQ(p->cards->numChildren(), 10);
  kit.screenshot("hero_promo_space.png");
}
