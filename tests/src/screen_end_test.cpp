// The end screen through the scene switcher: the score lines of a seeded
// run, one submission of a finished run (not again after a rebuild or a
// restart), the name field and the submit button, the leaderboard buttons
// against our loopback database server, and where closing leads.
#include "src/screenEnd.h"

#include <gtest/gtest.h>

#include "core/scores.h"
#include "core/stats.h"
#include "framework/firebase.h"
#include "framework/tavikAchievements.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

class EndScreenTest : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    standIns.add("src/screenMap", "map");  // the visits of the map are counted
    itemAchievement() = std::make_shared<Achievements>("image/achs/", "image/achs/__noico.png", 46);
    registerAchievements(*itemAchievement());
    itemAchievement()->createAchievement(3);
    playerName.reset();
    // A seeded run: floors 3, kills 4, a rare card and two copies of a
    // non-basic card: 23 points.
    TableRef run = login_obj();
    run->set("class", "red");
    run->set("tag", "Ada");
    run->set("hpmax", 70);
    run->set("dead", false);
    resetRun(*run, false);
    TableRef deck = Table::make();
    deck->readAsArray = true;
    for (auto [tag, rarity] : std::vector<std::pair<const char*, int>>{{"Crown", 3}, {"Slash", 1}, {"Slash", 1},
                                                                      {"Strike", 0}})
      deck->push(Value(Table::record({{"tag", tag}, {"rarity", rarity}, {"ctype", 1}})));
    run->set("deck", deck);
    setRunStat("floors", 3);
    setRunStat("kills", 4);
    openRun();
    settings()->set("db_db", server().base());
    server().takeLog();
  }
  void TearDown() override {
    itemAchievement().reset();
    playerName.reset();
    ScreenFixture::TearDown();
  }
  EndScreen& end() {
    EndScreen* e = endScreenOf(*scene());
    EXPECT_TRUE(e);
    return *e;
  }
  std::vector<std::string> texts(const std::vector<platform::TextRef>& list) {
    std::vector<std::string> out;
    for (auto& t : list) out.push_back(t->text());
    return out;
  }
  int posts() {
    int n = 0;
    TableRef log = server().takeLog();
    for (const Value& v : log->items()) n += v.get("method").asString() == "POST";
    return n;
  }
  TableRef localScores() {
    auto text = loadFile(kLocalScoresFile);
    auto v = text ? parseJson(*text) : std::nullopt;
    return v ? v->asTable() : nullptr;
  }
  void finish() { login_obj()->set("dead", true); }
};

TEST_F(EndScreenTest, AFinishedRunIsScoredLineByLineAndSubmittedOnce) {
  finish();
  save_obj()->set("customName", "Ada");
  show_end();
  ASSERT_TRUE(waitFor("end"));
  network();
  EXPECT_EQ(texts(end().leftTexts), (std::vector<std::string>{"Floors (3)", "Kills (4)", get_txt("stat_bosses") + " (0)",
                                                              "----------------------", "Total"}));
  EXPECT_EQ(texts(end().rightTexts), (std::vector<std::string>{"15", "8", "0", "----------------------", "23"}));
  EXPECT_EQ(getLoginStat("scores"), 23);
  // The achievement strip: sixteen pictures, one of them unlocked.
  EXPECT_EQ(end().achievementIcons.size(), 16u);
  EXPECT_EQ(end().achievementsUnlocked, 1);
  EXPECT_EQ(end().achievementIcons[2]->alpha, 1);
  EXPECT_EQ(end().achievementIcons[0]->alpha, 0.25);
  ASSERT_TRUE(kit.screenshot("screen_end.png"));

  EXPECT_EQ(posts(), 1);
  EXPECT_TRUE(toasted("Submitted: Scores"));
  ASSERT_TRUE(localScores());
  EXPECT_EQ(localScores()->size(), 1u);
  EXPECT_EQ(localScores()->at(1).get("score").asNumber(), 23);
  EXPECT_EQ(localScores()->at(1).get("nick").asString(), "Ada");
  EXPECT_EQ(localScores()->at(1).get("achievements").asNumber(), 1);
  TableRef saved = loadRunFile("red");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->boolean("submitted"));
  EXPECT_FALSE(end().submit);

  // A rebuild for a new size and a second visit send nothing more, and
  // neither does the run read back after a restart.
  ASSERT_TRUE(reenterScene("end"));
  ASSERT_TRUE(waitFor("end"));
  show_end();
  ASSERT_TRUE(waitFor("end"));
  ASSERT_TRUE(loadRun("red"));
  show_end();
  ASSERT_TRUE(waitFor("end"));
  network();
  EXPECT_EQ(posts(), 0);
  EXPECT_EQ(localScores()->size(), 1u);

  // Close leads to the start screen after a finished run.
  tap(end().close);
  EXPECT_TRUE(waitFor("start"));
}

TEST_F(EndScreenTest, ARunningRunSubmitsNothingAndClosesToTheMap) {
  save_obj()->set("customName", "Ada");
  show_end();
  ASSERT_TRUE(waitFor("end"));
  network();
  EXPECT_EQ(posts(), 0);
  EXPECT_FALSE(localScores());
  EXPECT_FALSE(end().submit);
  EXPECT_FALSE(runScoreSubmitted());
  kit.key("escape");
  kit.frames(30);
  EXPECT_EQ(standIns.count("src/screenMap"), 1u);
  // The right button closes too, and a fresh visit shows "close" once more.
  show_end();
  ASSERT_TRUE(waitFor("end"));
  kit.rightClick(100, 100);
  kit.frames(30);
  EXPECT_EQ(standIns.count("src/screenMap"), 2u);
}

TEST_F(EndScreenTest, WithoutANameTheSubmitButtonWaitsForOne) {
  finish();
  show_end();
  ASSERT_TRUE(waitFor("end"));
  EXPECT_TRUE(toasted("global: player not defined"));
  ASSERT_TRUE(end().submit);
  ASSERT_TRUE(end().nameField);
  tap(end().submit);  // no name yet: nothing happens
  network();
  EXPECT_EQ(posts(), 0);
  EXPECT_FALSE(runScoreSubmitted());

  // The name as typed loses dots, slashes, backslashes and blanks and is
  // cut to 12 bytes, never inside a character.
  auto field = end().nameField->get();
  ASSERT_TRUE(field);
  tap(field);
  kit.type("A.d/a\\ ");
  kit.type("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");  // five two-byte letters: 14 bytes
  EXPECT_EQ(field->text(), "Ada\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  kit.key("enter");
  EXPECT_EQ(save_obj()->str("customName"), "Ada\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");

  tap(end().submit);
  network();
  EXPECT_EQ(posts(), 1);
  EXPECT_FALSE(end().submit);
  EXPECT_TRUE(runScoreSubmitted());
  TableRef saved = loadRunFile("red");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->boolean("submitted"));
  EXPECT_EQ(localScores()->at(1).get("nick").asString(), "Ada\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
}

TEST_F(EndScreenTest, AFailedUploadIsQueuedAndTheScreenStaysUsable) {
  finish();
  save_obj()->set("customName", "Ada");
  settings()->set("db_db", server().base("__drop"));
  show_end();
  ASSERT_TRUE(waitFor("end"));
  network();
  EXPECT_EQ(scores_unsubmitted()->size(), 1u);
  EXPECT_TRUE(toasted(get_txt("score_queued")));
  // The own runs: the database fails, so the device's list shows.
  tap(end().myOwn);
  network();
  ASSERT_EQ(end().board->shown.size(), 1u);
  EXPECT_EQ(end().board->shown[0].name, "Ada");
  EXPECT_TRUE(end().board->shown[0].own);
  EXPECT_FALSE(end().lines->isVisible);
  EXPECT_TRUE(end().board->scorestxts->isVisible);
}

TEST_F(EndScreenTest, TheBestScoresComeFromTheDailyListOfADailyRun) {
  login_obj()->set("daily", true);
  login_obj()->set("_ordinaldate", "2026-300");
  save_obj()->set("customName", "Ada");
  auto db = database("db");
  for (auto [nick, score] : std::vector<std::pair<const char*, int>>{{"Bo", 40}, {"Cy", 90}, {"Di", 65}}) {
    db->post(DbPath{"daily", "2026-300", "scores"},
             Value(Table::record({{"nick", nick}, {"score", score}, {"build", "linux"}})), {}, [](const DbResult&) {});
  }
  http::pollUntilIdle(10000);
  server().takeLog();
  show_end();
  ASSERT_TRUE(waitFor("end"));
  tap(end().top100);
  network();
  std::vector<std::string> names;
  for (auto& r : end().board->shown) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Cy", "Di", "Bo"}));
  TableRef log = server().takeLog();
  ASSERT_GE(log->size(), 1u);
  EXPECT_NE(log->at(1).get("url").asString().find("/daily/2026-300/scores.json?orderBy=%22score%22&limitToLast=100"),
            std::string::npos)
      << log->at(1).get("url").asString();
  ASSERT_TRUE(kit.screenshot("screen_end_board.png"));
}

}  // namespace
