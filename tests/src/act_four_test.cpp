// Act 4 within a player's reach: with the three-class profile the boss of
// act 3 leads through the skull gate, which opens act 4; with the three
// skulls held the same boss leads to the act-4 map; and the Welcome event
// offers Ascend from class level 3. Every step is played through the real
// screens by the autoplay's injected taps and drags.
#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/packs.h"
#include "core/run_reset.h"
#include "core/run_start.h"
#include "core/stats.h"
#include "screen_fixture.h"
#include "src/autoplay.h"
#include "support/profiles.h"

using namespace vm;

namespace {

class ActFour : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
    installAutoplayPlayers();
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    vmtest::giveThreeClassWins(*save_obj());
  }
  void TearDown() override {
    forgetWelcomeEvent();
    nextRunSeed().reset();
    ScreenFixture::TearDown();
  }
  // The first hero of the start screen's row, whose class has a win.
  const Table& firstHero() { return *heroes()->at(1).tablePtr(); }
  // A run of the first hero on the last rest of act 3: its one way on is
  // the boss, whose squad starts at 1 hit point.
  void standBeforeTheBossOfActThree() {
    login_ini(firstHero());
    runRng().seed(77);
    map_rebuild(3);
    TableRef map = login_obj()->tbl(k::map);
    for (const Value& v : map->tbl(k::points)->items()) {
      const Table& p = *v.tablePtr();
      if (p.num(k::xi) == kMapColumns) {
        map->set(k::point, p.get(k::id));
        break;
      }
    }
    ASSERT_TRUE(map->has(k::point));
    login_obj()->set(k::easyenemies, 9);
  }
  // Plays from the current screen until the autoplay stops at `stopAt`.
  std::vector<std::string> play(const std::string& stopAt, int stopAtVisit = 1, int frames = 60000) {
    Autoplay ap(5);
    ap.stopAt = stopAt;
    ap.stopAtVisit = stopAtVisit;
    for (int i = 0; i < frames && !ap.finished(); ++i) kit.frame();
    EXPECT_TRUE(ap.finished()) << "still playing after " << frames << " frames";
    result = ap.result();
    return ap.visited();
  }
  static bool contains(const std::vector<std::string>& v, const std::vector<std::string>& seq) {
    std::size_t at = 0;
    for (const std::string& s : v)
      if (at < seq.size() && s == seq[at]) ++at;
    return at == seq.size();
  }
  std::string result;
};

TEST_F(ActFour, TheActThreeBossLeadsThroughTheSkullGateThatOpensActFour) {
  ASSERT_FALSE(save_obj()->flag(k::act4));
  ASSERT_EQ(get_wins_by_classes(), 3);
  standBeforeTheBossOfActThree();
  show_map();
  std::vector<std::string> visited = play("skulls");
  ASSERT_TRUE(contains(visited, {"map", "battle", "skulls"})) << testing::PrintToString(visited) << " " << result;
  EXPECT_TRUE(save_obj()->flag(k::act4));
  EXPECT_EQ(save_obj()->num(k::winsByClass), 3);
  EXPECT_TRUE(login_obj()->flag(k::dead)) << "without act 4 open the run ended with the boss";
}

TEST_F(ActFour, WithTheThreeSkullsTheActThreeBossLeadsToTheActFourMap) {
  save_obj()->set(k::act4, true);
  standBeforeTheBossOfActThree();
  TableRef relics = login_obj()->tbl(k::relics);
  for (const char* skull : {"Skull Blue", "Skull Red", "Skull Green"}) relics->set(Key(skull), true);
  show_map();
  std::vector<std::string> visited = play("map", 2);
  ASSERT_TRUE(contains(visited, {"map", "battle", "map"})) << testing::PrintToString(visited) << " " << result;
  ConstTableRef map = login_obj()->tbl(k::map);
  EXPECT_EQ(map->num(k::lvl), 4);
  // The short fourth act: shop, elite, boss.
  ConstTableRef points = map->tbl(k::points);
  ASSERT_EQ(points->size(), 3u);
  EXPECT_EQ(points->at(3).tablePtr()->str(k::ptype), "boss");
  EXPECT_FALSE(login_obj()->flag(k::dead));
}

TEST_F(ActFour, TheWelcomeEventOffersAscendFromClassLevelThree) {
  const std::string cls = firstHero().str(k::class_);
  struct Case {
    int level;
    bool offered;
  };
  for (const Case c : {Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.level);
    setLoginStat(cls + "_lvl", c.level);
    save_obj()->remove(k::act4);
    forgetWelcomeEvent();
    show_menu();
    std::vector<std::string> visited = play("event");
    ASSERT_TRUE(contains(visited, {"menu", "start", "event"})) << testing::PrintToString(visited) << " " << result;
    // The run start opened act 4 for the three classes' wins.
    EXPECT_TRUE(save_obj()->flag(k::act4));
    TableRef welcome = lastWelcomeEvent();
    ASSERT_TRUE(welcome);
    ConstTableRef ascend;
    for (const Value& v : welcome->tbl(k::actions)->items())
      if (v.tablePtr()->flag(k::ascend)) ascend = v.asTable();
    ASSERT_TRUE(ascend);
    EXPECT_EQ(ascend->flag(k::disabled), !c.offered);
    EXPECT_EQ(ascend->has(k::hint), !c.offered);
  }
}

}  // namespace
