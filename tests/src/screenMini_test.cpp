// The mini-games through the scene switcher: the wheel stops on the sector
// under the pointer for a table of seeds (and at any display rate), claims
// it once; the memory game's flips and pairs. Screenshots: mini_wheel.png,
// mini_wheel_stopped.png, mini_memory.png.
#include "src/screenMini.h"

#include <cmath>

#include "content/card_obj.h"
#include "point_screens.h"

using namespace vm;

namespace {

class MiniScreen : public vmtest::PointScreens {
 protected:
  MiniScene& open(const std::string& gtype) {
    scene = enter([gtype] { show_mini(gtype); });
    EXPECT_EQ(sceneName(), "mini");
    return *miniScene(*scene);
  }
  // The label drawn nearest to the pointer, by screen distance.
  static int nearestOnScreen(MiniScene& s) {
    int best = -1;
    double bestD = 1e18;
    for (std::size_t i = 0; i < s.labels.size(); ++i) {
      double x = 0, y = 0;
      s.labels[i]->localToContent(0, 0, x, y);
      double d = std::pow(x - s.pointerX, 2) + std::pow(y - s.pointerY, 2);
      if (d < bestD) bestD = d, best = static_cast<int>(i);
    }
    return best;
  }
  LocalGroupRef scene;
};

}  // namespace

TEST_F(MiniScreen, TheWheelStopsOnTheSectorUnderThePointerForSeeds) {
  struct Case {
    std::uint64_t seed;
    int brakeAfter;  // frames after the start
  };
  const Case cases[] = {{1, 30}, {2, 45}, {3, 90}, {4, 123}, {5, 21}};
  std::set<std::string> won;
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    startRun(c.seed);
    MiniScene& s = open("wheel");
    ASSERT_TRUE(s.wheelGame);
    EXPECT_FALSE(s.exit->isVisible()) << "hidden while the wheel turns";
    tap(s.wheelButton);
    kit.frames(c.brakeAfter);
    EXPECT_TRUE(s.wheel->turning());
    if (c.seed == 1) shot("mini_wheel.png");
    tap(s.wheelButton);
    EXPECT_TRUE(s.wheel->braking());
    for (int i = 0; i < 400 && !s.wheel->stopped(); ++i) kit.frame();
    ASSERT_TRUE(s.wheel->stopped());
    int under = s.wheel->sectorUnderPointer();
    EXPECT_EQ(nearestOnScreen(s), under) << "the label drawn nearest the pointer";
    EXPECT_EQ(s.lit, under) << "and that label is the lit one";
    EXPECT_TRUE(s.exit->isVisible());
    ConstTableRef sector = s.sectors->at(static_cast<std::size_t>(under + 1)).asTable();
    won.insert(sector->str(k::txt));
    if (c.seed == 1) shot("mini_wheel_stopped.png");
    // The claim applies that sector.
    double money = run->num(k::money), hp = run->num(k::hp);
    std::size_t cards = deck()->size();
    tap(s.exit);
    std::string t = sector->str(k::txt);
    if (t == "money") {
      EXPECT_EQ(run->num(k::money), money + 100);
    } else if (t == "dmg") {
      EXPECT_EQ(run->num(k::hp), hp - 10);
    } else if (t == "curse") {
      EXPECT_EQ(deck()->size(), cards + 1);
    }
    if (t == "removecard") {
      ASSERT_TRUE(topModal()) << "the removal window";
      pickInWindow(0);
      EXPECT_EQ(deck()->size(), cards - 1);
    }
    EXPECT_TRUE(s.claimed);
    tap(s.exit);  // nothing more
    EXPECT_TRUE(waitFor("map"));
  }
  EXPECT_GE(won.size(), 3u) << "the seeds land on several sectors";
}

TEST_F(MiniScreen, TheWheelKeepsSixtyStepsASecondAtAnotherDisplayRate) {
  platform::clock::setFixedStep(1000.0 / 30);
  MiniScene& s = open("wheel");
  tap(s.wheelButton);
  kit.frames(30);  // one second at 30 frames a second
  EXPECT_NEAR(s.wheel->steps(), 60, 2);
  platform::clock::setFixedStep(1000.0 / 60);
}

TEST_F(MiniScreen, ASlowWheelIsNotBrakedAndNeverStops) {
  MiniScene& s = open("wheel");
  tap(s.wheelButton);
  kit.frames(3);
  tap(s.wheelButton);  // below speed 5
  EXPECT_FALSE(s.wheel->braking());
  kit.frames(600);
  EXPECT_FALSE(s.wheel->stopped());
  EXPECT_FALSE(s.exit->isVisible());
}

TEST_F(MiniScreen, MemoryFlipsPairsAndMismatches) {
  MiniScene& s = open("match");
  ASSERT_FALSE(s.wheelGame);
  std::size_t n = s.cards->size();
  ASSERT_GE(n, 8u);
  ASSERT_EQ(s.cardButtons.size(), n);
  EXPECT_TRUE(s.exit->isVisible()) << "the memory game can be left at any time";
  shot("mini_memory.png");
  // Find a pair and two different cards.
  auto tagAt = [&](std::size_t i) { return s.cards->at(i + 1).asTable()->str(k::tag); };
  std::size_t a = 0, b = 1;
  while (tagAt(b) != tagAt(a)) ++b;
  std::size_t c = 0;
  while (tagAt(c) == tagAt(a)) ++c;
  // A mismatch: both turn down again and can be flipped once more.
  tap(s.cardButtons[a]);
  EXPECT_EQ(s.board->flipsLeft(), 5);
  tap(s.cardButtons[c]);
  EXPECT_EQ(s.board->flipsLeft(), 5) << "no flip while the first card turns";
  kit.advance(700);
  tap(s.cardButtons[c]);
  EXPECT_EQ(s.board->flipsLeft(), 4);
  kit.advance(700);
  EXPECT_GT(s.animations, 0) << "the mismatched pair is shown";
  kit.advance(1400);
  EXPECT_EQ(s.animations, 0);
  EXPECT_FALSE(s.board->faceUp(a));
  EXPECT_FALSE(s.board->faceUp(c));
  // A pair: one card joins the deck.
  std::size_t before = deck()->size();
  tap(s.cardButtons[a]);
  kit.advance(700);
  tap(s.cardButtons[b]);
  kit.advance(2000);
  EXPECT_TRUE(s.board->gone(a) && s.board->gone(b));
  EXPECT_EQ(deck()->size(), before + 1);
  EXPECT_EQ(deck()->at(deck()->size()).asTable()->str(k::tag), tagAt(a));
  EXPECT_EQ(s.board->flipsLeft(), 2);
  // Two flips left; then none.
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < n; ++i)
    if (!s.board->gone(i)) rest.push_back(i);
  for (int f = 0; f < 3; ++f) {
    tap(s.cardButtons[rest[static_cast<std::size_t>(f)]]);
    kit.advance(2500);
  }
  EXPECT_EQ(s.board->flipsLeft(), 0);
  tap(s.exit);
  EXPECT_TRUE(waitFor("map"));
}
