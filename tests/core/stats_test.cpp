// Profile and run statistics, the leaderboard ids per build and the
// achievements' ids.
#include "core/stats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/tavikAchievements.h"
#include "support/fake_gameservices.h"

using namespace vm;

namespace {

// Runs the statistics code against a fake game service that records its calls, so a test can read
// back which scores were submitted. The service, the build flags and the achievements object are
// shared through globals: SetUp connects the service, startAs picks a build and fills its ids, and
// TearDown puts the globals back for the next test.
class Stats : public ::testing::Test {
 protected:
  void SetUp() override {
    setRecordDefaults();
    platform::setGameServices(service);
    installStatSubmitter();
  }
  void TearDown() override {
    build() = BuildFlags();
    build().derive();
    itemAchievement().reset();
    platform::setGameServices(nullptr);
  }
  // The achievements object of a build, as the start-up makes it.
  void startAs(const std::string& optionsBuild) {
    build().optionsBuild = optionsBuild;
    build().derive();
    itemAchievement() = std::make_shared<Achievements>("image/achs/", "image/achs/__noico.png", 46);
    registerAchievements(*itemAchievement());
    fillLeaderboardIds(*itemAchievement(), build());
    // Emptied last, so scores() sees only what the test itself submits after the set-up.
    service->calls.clear();
  }
  std::vector<std::string> scores() const {
    std::vector<std::string> s;
    for (auto& c : service->calls)
      if (c.starts_with("score:")) s.push_back(c.substr(6));
    return s;
  }
  std::shared_ptr<vmtest::FakeGameServices> service = std::make_shared<vmtest::FakeGameServices>();
};

}  // namespace

TEST_F(Stats, ProfileStatisticsGoToTheBuildsLeaderboards) {
  struct Case {
    const char* build;
    std::vector<std::string> submitted;  // for kills +1, scores 0, red_exp +40, winsfire +1
  } cases[] = {
      {"ios", {"vlm.kills=1", "vlm.scores=0", "vlm.winsfire=1"}},
      {"android", {"vellmoor_board_kills=1", "vellmoor_board_scores=0", "vellmoor_board_winsfire=1"}},
      {"win32", {"Scores=0"}},
      {"mac", {}},
      {"linux", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.build);
    // Each case starts from fresh records; otherwise kills would carry over and the second build
    // would get 2 instead of 1.
    setRecordDefaults();
    startAs(c.build);
    EXPECT_EQ(addLoginStat("kills"), 1);
    setLoginStat("scores", 0);
    EXPECT_EQ(addLoginStat("red_exp", 40), 40);  // kept, never submitted
    addLoginStat("winsfire");
    EXPECT_EQ(scores(), c.submitted);
    // Every statistic changes in the profile whatever the build.
    EXPECT_EQ(getLoginStat("kills"), 1);
    EXPECT_EQ(getLoginStat("red_exp"), 40);
    EXPECT_TRUE(save_obj()->tbl("stats")->has("scores"));
  }
  // The loop ends on linux: sixteen statistics are still listed, but that build has no leaderboard
  // ids, so its table has no fields.
  EXPECT_EQ(leaderboardStats().size(), 16u);
  EXPECT_EQ(leaderboardIdsFor(build())->fieldCount(), 0u);
}

TEST_F(Stats, ReadsAndRunStatistics) {
  startAs("ios");
  save_obj()->remove("stats");  // an old profile without statistics
  EXPECT_EQ(getLoginStat("act"), 0);
  EXPECT_FALSE(save_obj()->has("stats"));  // a read stores nothing
  // The missing table counts as 0: adding 2 gives 2, then the default step of 1 gives 3. Each
  // submission carries the new total, not the step.
  EXPECT_EQ(addLoginStat("rests", 2), 2);
  EXPECT_EQ(addLoginStat("rests"), 3);
  EXPECT_EQ(scores(), (std::vector<std::string>{"vlm.rests=2", "vlm.rests=3"}));

  TableRef run = login_obj();
  EXPECT_EQ(getRunStat("exp"), 0);
  // The run's keys carry the prefix run_, and unlike getLoginStat a first read writes the 0 into
  // the run.
  EXPECT_EQ(run->tbl("stats")->get("run_exp"), Value(0));  // stored by the read
  addRunStat("floors");
  addRunStat("floors", 2);
  setRunStat("collector", 5);
  EXPECT_EQ(run->tbl("stats")->num("run_floors"), 3);
  EXPECT_EQ(getRunStat("collector"), 5);
  EXPECT_EQ(scores().size(), 2u);  // run statistics are never submitted
}

TEST_F(Stats, TheSixteenAchievementsKeepTheRunningPlatformsIds) {
  // The number in a service id need not match the achievement's own: on linux 10 maps to 1_9 and
  // 11 to 1_11. An html5 build still has the sixteen achievements but no service id for them.
  struct Case {
    const char* build;
    int n;
    std::optional<std::string> id;
  } cases[] = {
      {"ios", 1, "vlm.boss11"},       {"ios", 16, "vlm.hero6"},
      {"linux", 10, "NEW_ACHIEVEMENT_1_9"},  {"linux", 11, "NEW_ACHIEVEMENT_1_11"},
      {"win32", 16, "NEW_ACHIEVEMENT_1_16"}, {"android", 5, "vellmoor_ach_boss22"},
      {"html5", 1, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + std::to_string(c.n));
    startAs(c.build);
    EXPECT_EQ(itemAchievement()->getAchievments()->size(), 16u);
    EXPECT_EQ(itemAchievement()->serviceId(c.n), c.id);
  }
}
