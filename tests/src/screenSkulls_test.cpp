// The skull gate through the scene switcher: its forms by wins and act 4,
// the touches, the save, the sparks and the hidden help spot. Screenshots:
// skulls_row.png, skulls_circle.png.
#include "src/screenSkulls.h"

#include "core/relics.h"
#include "core/stats.h"
#include "framework/value_json.h"
#include "point_screens.h"

using namespace vm;

namespace {

// Drives the skull gate by touches: the profile, the relics and the arguments of open() settle its
// form, lit skulls and sparks on entry. A background touch then leaves at once or starts the
// gather, whose progress `stage` shows, and a further touch goes on. The way leads to the callback
// if one was given, to the end for a dead run and otherwise to the map.
class SkullsScreen : public vmtest::PointScreens {
 protected:
  // An empty `wins` is a visit that reports no win, as from the map.
  SkullsScene& open(Value wins, Value callback = {}) {
    scene = enter([wins, callback] { show_skulls(wins, callback); });
    EXPECT_EQ(sceneName(), "skulls");
    return *skullsScene(*scene);
  }
  // The point has to stay clear of the help spot, which keeps its touches to itself.
  void touchBackground() { kit.tap(100, 600); }
  void holdSkulls(std::initializer_list<const char*> tags) {
    TableRef r = run->tbl(k::relics);
    for (const char* t : tags) r->set(Key(t), true);
  }
  LocalGroupRef scene;
};

}  // namespace

TEST_F(SkullsScreen, TwoWinsShowTwoLitSkullsInARowAndTheFirstTouchGoesToTheMap) {
  save_obj()->set(k::act4, false);
  SkullsScene& s = open(2);
  EXPECT_FALSE(s.gate.circle);
  EXPECT_EQ(s.gate.lit, (std::array<bool, 3>{true, true, false}));
  EXPECT_TRUE(toasted(get_txt("act4_is_locked")));
  EXPECT_EQ(save_obj()->num(k::winsByClass), 2);
  EXPECT_TRUE(s.skulls[0]->y == s.skulls[2]->y);
  shot("skulls_row.png");
  touchBackground();
  EXPECT_TRUE(waitFor("map"));
}

TEST_F(SkullsScreen, TheThirdWinOpensActFourAndSavesAnEndedRunGoesToTheEnd) {
  save_obj()->set(k::act4, false);
  run->set(k::dead, true);
  SkullsScene& s = open(3);
  EXPECT_TRUE(toasted(get_txt("act4_is_unlocked")));
  EXPECT_FALSE(toasted(get_txt("act4_is_locked")));
  EXPECT_FALSE(s.gate.circle) << "placed from the state before";
  EXPECT_TRUE(save_obj()->flag(k::act4));
  // Read back from the file, because the flag in memory would be true without a save too.
  auto saved = parseJson(*loadFile("save04.json"));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->asTable()->flag(k::act4)) << "the profile was saved";
  touchBackground();
  EXPECT_TRUE(s.done);
  kit.frames(30);
  EXPECT_EQ(sceneName(), "skulls");
  EXPECT_EQ(s.stage, 1) << "the gather runs but the row has no targets";
  // The gather cannot finish here, so going on must not wait for it.
  touchBackground();
  EXPECT_TRUE(waitFor("end"));
}

TEST_F(SkullsScreen, OnTheCircleHeldSkullsSparkAndTheCallbackGoesOn) {
  save_obj()->set(k::act4, true);
  holdSkulls({"Skull Blue", "Skull Green"});
  int called = 0;
  // Captures `called` by reference, so the function must not run after this test has ended.
  SkullsScene& s = open(Value(), Value(Function([&called](const Args&) {
                         ++called;
                         return Value();
                       })));
  EXPECT_TRUE(s.gate.circle);
  EXPECT_EQ(s.sparks.size(), 4u) << "two emitters on each held skull";
  kit.frames(30);
  for (auto& e : s.sparks) EXPECT_GT(e->particleCount(), 0u);
  touchBackground();
  EXPECT_EQ(called, 0);
  kit.frames(200);
  EXPECT_EQ(s.stage, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(s.skulls[i]->x, s.targets[i].first, 0.01);
    EXPECT_NEAR(s.skulls[i]->y, s.targets[i].second, 0.01);
  }
  kit.advance(5100);
  EXPECT_NEAR(s.group->rotation, 180, 0.01);
  shot("skulls_circle.png");
  touchBackground();
  EXPECT_EQ(called, 1);
}

TEST_F(SkullsScreen, FromTheMapWithActFourOpenTheFirstTouchLeaves) {
  save_obj()->set(k::act4, true);
  SkullsScene& s = open(Value());
  EXPECT_TRUE(s.gate.circle);
  touchBackground();
  EXPECT_TRUE(waitFor("map"));
}

TEST_F(SkullsScreen, TheHiddenSpotGivesTheSkullsOncePerRun) {
  save_obj()->set(k::act4, true);
  holdSkulls({"Skull Blue"});
  SkullsScene& s = open(Value());
  ASSERT_TRUE(s.helpSpot);
  double x = 0, y = 0;
  s.helpSpot->localToContent(0, 0, x, y);
  // A tap is two events, press and release, so ten taps make 20 and still give nothing; the
  // eleventh, with events 21 and 22, passes the limit.
  for (int i = 0; i < 10; ++i) kit.tap(x, y);  // 20 touch events
  EXPECT_EQ(s.helpTouches, 20);
  EXPECT_FALSE(ownsRelic("Skull Red"));
  EXPECT_FALSE(s.done) << "the spot's touches never reach the background";
  kit.tap(x, y);
  for (auto tag : kSkulls) EXPECT_TRUE(ownsRelic(tag));
  EXPECT_EQ(getRunStat("skulls_help"), 1);
  EXPECT_TRUE(waitFor("map"));
  // The next visit offers no spot.
  run->tbl(k::relics)->remove(Key("Skull Red"));
  EXPECT_FALSE(open(Value()).helpSpot);
}
