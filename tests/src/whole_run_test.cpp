// Runs played through the real screens by injected input only: the
// autoplay taps and drags at screen coordinates as a player would, from the
// main menu on. The plays stop at a named scene, so that they do not hang
// on the length of a random run; whole runs to the end screen are the
// executable's autoplay (tools/autoplay.sh).
#include "src/autoplay.h"

#include <gtest/gtest.h>

#include <fstream>

#include "battle/turn_flow.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/packs.h"
#include "core/run_start.h"
#include "core/scores.h"
#include "core/stats.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "src/screenBattle.h"
#include "src/screenEnd.h"

using namespace vm;

namespace {

class WholeRun : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
    installAutoplayPlayers();
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void TearDown() override {
    forgetWelcomeEvent();
    nextRunSeed().reset();
    ScreenFixture::TearDown();
  }
  // Plays from the menu until the autoplay stops (or the frames run out).
  // stopAt: the scene where the play ends (none: as far as it goes).
  std::vector<std::string> play(std::uint64_t seed, int frames = 20000, const std::string& stopAt = "map",
                                int stopAtVisit = 1) {
    nextRunSeed() = seed;
    show_menu();
    Autoplay ap(seed, [this](const std::string& line) { printed.push_back(line); });
    ap.stopAt = stopAt;
    ap.stopAtVisit = stopAtVisit;
    for (int i = 0; i < frames && !ap.finished(); ++i) kit.frame();
    EXPECT_TRUE(ap.finished()) << "still playing after " << frames << " frames";
    result = ap.result();
    return ap.visited();
  }
  static bool startsWith(const std::vector<std::string>& v, const std::vector<std::string>& prefix) {
    return v.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), v.begin());
  }
  std::vector<std::string> printed;
  std::string result;
};

TEST_F(WholeRun, ANewProfileGoesFromTheMenuThroughTheStartScreenToTheWelcomeEvent) {
  EXPECT_EQ(save_obj()->num(k::diamonds), 1);
  std::vector<std::string> visited = play(11);
  ASSERT_TRUE(startsWith(visited, {"menu", "start", "event"})) << testing::PrintToString(visited) << " " << result;
  // The diamond unlocked the first hero and its run began with the Welcome event.
  EXPECT_EQ(save_obj()->num(k::diamonds), 0);
  ConstTableRef first = heroes()->at(1).asTable();
  EXPECT_EQ(login_obj()->str(k::tag), first->str(k::tag));
  ASSERT_TRUE(lastWelcomeEvent());
  EXPECT_EQ(login_obj()->tbl(k::map)->num(k::lvl), 1);
  EXPECT_EQ(printed.front(), "scene: menu");
}

TEST_F(WholeRun, ALiveRunIsRestartedThroughTheQuestion) {
  TableRef unlocks = save_obj()->tbl(k::unlocks);
  ConstTableRef first = heroes()->at(1).asTable();
  unlocks->set(Key("hero_" + first->str(k::class_)), true);
  std::ofstream(docs + "/save_" + first->str(k::class_) + ".json")
      << R"({"class":")" << first->str(k::class_) << R"(","tag":")" << first->str(k::tag)
      << R"(","money":33,"dead":false,"deck":[],"map":{"lvl":3}})";
  std::vector<std::string> visited = play(12);
  ASSERT_TRUE(startsWith(visited, {"menu", "start", "event"})) << testing::PrintToString(visited) << " " << result;
  // A new run of act 1 replaced the live one of act 3.
  EXPECT_EQ(login_obj()->tbl(k::map)->num(k::lvl), 1);
  EXPECT_NE(login_obj()->num(k::money), 33);
}

TEST_F(WholeRun, ABattleIsWonByCardsDraggedFromTheHandAndTheMapComesBack) {
  // The map's second visit: back from the first battle.
  std::vector<std::string> visited = play(2, 200000, "map", 2);
  ASSERT_TRUE(startsWith(visited, {"menu", "start", "event", "map", "battle", "map"}))
      << testing::PrintToString(visited) << " " << result;
  // The enemies fell to the cards played, and the run went on from the map.
  EXPECT_GT(getRunStat("kills"), 0);
  EXPECT_FALSE(login_obj()->flag(k::dead));
  EXPECT_GE(login_obj()->tbl(k::map)->num(k::lvl), 1);
}

TEST_F(WholeRun, TheSameSeedStartsTheSameRun) {
  play(21);
  std::string first = dumpJson(Value(login_obj()->tbl(k::map)));
  forgetWelcomeEvent();
  play(21);
  EXPECT_EQ(dumpJson(Value(login_obj()->tbl(k::map))), first);
}

TEST_F(WholeRun, ABattleLostOnPurposeEndsTheRunOnTheEndScreenWhoseScoreIsStored) {
  // A known player name: the end screen submits the run's entry on arrival.
  save_obj()->set(k::customName, "Tester");
  // This player never plays a card: it only ends its turns until the hero falls.
  struct Restore {
    ~Restore() { installAutoplayPlayers(); }
  } restore;
  addScenePlayer("battle", [](LocalGroup& scene, Autoplay&) -> std::optional<AutoInput> {
    BattleScene* bs = battleSceneOf(scene);
    if (!bs || !bs->battle || bs->cover || bs->battle->ended || !battle::awaitingPlayer(*bs->battle))
      return std::nullopt;
    return tapOn(bs->turnBtn, "end turn");
  });
  std::vector<std::string> visited = play(3, 300000, "end");
  ASSERT_TRUE(startsWith(visited, {"menu", "start", "event", "map", "battle", "end"}))
      << testing::PrintToString(visited) << " " << result;
  EXPECT_EQ(getRunStat("kills"), 0);
  EXPECT_TRUE(login_obj()->flag(k::dead));
  for (int i = 0; i < 30; ++i) kit.frame();
  LocalGroupRef scene = director().getCurrHandler();
  ASSERT_TRUE(scene);
  EndScreen* end = endScreenOf(*scene);
  ASSERT_TRUE(end);
  // The entry the screen scored is the one stored in the local scores, and
  // the run file says it was submitted.
  ASSERT_TRUE(end->record);
  TableRef stored = readLocalScores();
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ(stored->at(1).asTable()->num(k::score), end->score.total);
  EXPECT_EQ(stored->at(1).asTable()->str(k::nick), "Tester");
  EXPECT_EQ(stored->at(1).asTable()->str(k::tag), login_obj()->str(k::tag));
  EXPECT_TRUE(runScoreSubmitted());
}

}  // namespace
