// Achievements: unlocks, the banner queue's timing, the sign-in status
// machine, and the local game service of our Linux build.
#include "framework/tavikAchievements.h"
#include "framework/tavikScale.h"

#include <gtest/gtest.h>

#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/localGameService.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "support/fake_gameservices.h"

namespace {

using vm::Achievements;
using vm::BannerQueue;
using vm::Value;

// The fixture swaps the process-wide service, toast sink and log sink for recording fakes, so each
// test can read what went out from calls, toasts and lines.
class AchievementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests may write to the global build flags, as the special-run test does with optionsBuild.
    // This copy is what TearDown puts back, so a changed flag can't leak into the next test.
    saved_ = vm::build();
    fake = std::make_shared<vmtest::FakeGameServices>();
    vm::platform::setGameServices(fake);
    vm::setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    oldLog_ = vm::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  void TearDown() override {
    // Both sinks capture this, so they have to be detached before the fixture is destroyed. The
    // earlier log sink is put back; the toast sink is simply cleared.
    vm::platform::setGameServices(nullptr);
    vm::setToastSink(nullptr);
    vm::setLogSink(oldLog_);
    vm::build() = saved_;
  }
  // The object as the start-up makes it: 16 achievements.
  std::unique_ptr<Achievements> make() {
    auto a = std::make_unique<Achievements>("image/achs/", "image/achs/__noico.png", 46);
    // Achievement numbers start at 1, not 0. Of the three ids registered for each, the ACH_ one is
    // what the tests expect to reach the service.
    for (int n = 1; n <= 16; ++n) {
      std::string s = std::to_string(n);
      a->addItemGCID(n, "ios_" + s, "gp_" + s, "ACH_" + s);
    }
    return a;
  }

  std::shared_ptr<vmtest::FakeGameServices> fake;
  std::vector<std::string> toasts, lines;

 private:
  vm::BuildFlags saved_;
  vm::LogSink oldLog_;
};

TEST_F(AchievementsTest, UnlockingTwiceSendsTwiceButShowsOneBanner) {
  auto a = make();
  EXPECT_TRUE(a->createAchievement(3));
  EXPECT_TRUE(a->createAchievement(3));
  // The repeated unlock still goes to the service, while the unlock count, the banner list and the
  // set of submitted ids stay at one entry.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"unlock:ACH_3", "unlock:ACH_3"}));
  EXPECT_EQ(a->getUnlocked(), 1);
  EXPECT_TRUE(a->unlocked(3));
  EXPECT_EQ(a->getAchievments()->size(), 16u);
  EXPECT_EQ(a->banners().started().size(), 1u);
  EXPECT_EQ(a->progress(3).value_or(-1), 100);
  EXPECT_EQ(a->getRewardsSubmitedSuccess(), std::set<std::string>{"ACH_3"});
}

TEST_F(AchievementsTest, BannersShowOneAfterTheOtherEvery2500ms) {
  auto a = make();
  // Unlocks carry no time of their own; the queue learns the time from update. This call and the
  // first frame of the loop both say 1000, so the first banner starts at exactly 1000.
  a->update(1000);
  a->createAchievement(1);
  a->createAchievement(2);
  a->createAchievement(5);
  // Frames of 16 ms: no two banners are ever visible together.
  for (double t = 1000; t <= 9000; t += 16) {
    a->update(t);
    int visible = 0;
    // A waiting banner rests at kHiddenAlpha rather than 0, so comparing with 0 would count the
    // whole queue as visible.
    for (int n : {1, 2, 5})
      if (a->banners().alpha(n) > BannerQueue::kHiddenAlpha) ++visible;
    ASSERT_LE(visible, 1) << "at " << t;
  }
  const auto& started = a->banners().started();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0], std::make_pair(1, 1000.0));
  // Start times follow from the previous banner's end, not from the frame that notices it: the
  // frames fall at 3496 and 3512, yet the start is 3500.
  EXPECT_EQ(started[1], std::make_pair(2, 3500.0));
  EXPECT_EQ(started[2], std::make_pair(5, 6000.0));
  // The last banner runs from 6000 to 8500, so the queue is idle by the final frame at 9000.
  EXPECT_FALSE(a->banners().busy());
}

TEST_F(AchievementsTest, BannerFadesInHoldsAndFadesOut) {
  BannerQueue q;
  q.push(7, 0);
  q.push(8, 0);
  // Expected curve: 500 ms rising linearly from 0.01 to 1, full until 2000, then 500 ms falling to
  // 0. At 250 that gives 0.01 + 0.99 * 0.5 = 0.505, and at 2250 it gives 0.5. Banner 8 starts at
  // 2500, so 2750 is its own 250.
  struct Case {
    double t;
    double alpha7;
    double alpha8;
  } cases[] = {
      {0, 0.01, 0.01},   {250, 0.505, 0.01}, {500, 1, 0.01},    {1999, 1, 0.01},
      {2250, 0.5, 0.01}, {2500, 0, 0.01},    {2750, 0, 0.505},  {7000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    // One queue is carried through the whole table, so the times must rise from row to row.
    q.update(c.t);
    EXPECT_NEAR(q.alpha(7), c.alpha7, 1e-9);
    EXPECT_NEAR(q.alpha(8), c.alpha8, 1e-9);
  }
  // A banner queued while none shows starts at once; one queued while
  // another fades out waits for the end of the fade.
  q.push(9, 8000);
  // Banner 9 began at 8000 and fades from 10000 to 10500. Time 10200 is inside that fade, so
  // banner 10 has to wait until 10500.
  q.update(10200);
  q.push(10, 10200);
  q.update(20000);
  // The list of started banners keeps finished ones too: 7 and 8 from the table come first, so 9
  // is at index 2.
  ASSERT_EQ(q.started().size(), 4u);
  EXPECT_EQ(q.started()[2], std::make_pair(9, 8000.0));
  EXPECT_EQ(q.started()[3], std::make_pair(10, 10500.0));
}

TEST_F(AchievementsTest, NothingUnlocksInSpecialRunsOrWithoutServiceIds) {
  struct Case {
    const char* name;
    const char* build;
    // A null flag leaves the run ordinary, so in that row only the build can be the reason for the
    // refusal.
    const char* runFlag;
  } cases[] = {
      {"daily run", "linux", "daily"},
      {"sandbox run", "linux", "sandbox"},
      {"cheat run", "linux", "cheat"},
      {"web build", "html5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->calls.clear();
    vm::build().optionsBuild = c.build;
    auto a = make();
    auto run = vm::Table::make();
    if (c.runFlag) run->set(c.runFlag, true);
    a->currentRun = [run] { return run; };
    EXPECT_FALSE(a->createAchievement(4));
    EXPECT_FALSE(a->unlocked(4));
    EXPECT_EQ(a->getUnlocked(), 0);
    // A refusal must leave no trace: no service call, no count and no banner.
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_TRUE(a->banners().started().empty());
  }
  // This reads the newest line after the whole loop, so the web build has to remain the last case.
  EXPECT_EQ(lines.back(), "ERROR:I DONT HAVE THIS REWARD:4");
}

TEST_F(AchievementsTest, ASavedUnlockListIsPaddedToTheRegisteredCount) {
  auto a = make();
  auto saved = vm::Table::make();
  // Ones land at i = 0, 3, 6 and 9, which are achievements 1, 4, 7 and 10. Hence the four unlocked
  // below, with number 10 among them.
  for (int i = 0; i < 10; ++i) saved->push(Value(i % 3 == 0 ? 1 : 0));
  a->setAchievments(saved);
  ASSERT_EQ(a->getAchievments()->size(), 16u);
  for (std::size_t i = 11; i <= 16; ++i) EXPECT_EQ(a->getAchievments()->at(i).asNumber(), 0);
  EXPECT_EQ(a->getUnlocked(), 4);
  EXPECT_TRUE(a->unlocked(10));

  auto longer = vm::Table::make();
  for (int i = 0; i < 20; ++i) longer->push(Value(1));
  a->setAchievments(longer);
  // A list longer than the registered count is kept whole, not cut to 16.
  EXPECT_EQ(a->getAchievments()->size(), 20u);
}

TEST_F(AchievementsTest, SignInStatusMachine) {
  struct Case {
    const char* name;
    bool googleOk;
    bool signInOk;
    bool accountOk;
    // Status values seen here: -1 before the start, 1 while the start is pending, 2 when started
    // without a sign-in, 5 when the name request failed, 9 when the name is known.
    int status;
    std::vector<std::string> calls;
    std::vector<std::string> toasts;
  } cases[] = {
      {"fresh profile: started only", false, true, true, 2, {"start"}, {}},
      {"signed in before", true, true, true, 9, {"start", "signIn", "account"}, {"Welcome Ada!"}},
      {"sign-in fails, name still asked", true, false, true, 9, {"start", "signIn", "account"},
       {"GPGS.err1#Code: 7/denied", "Welcome Ada!"}},
      {"name request fails", true, true, false, 5, {"start", "signIn", "account"}, {"error@who:3/offline"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->calls.clear();
    toasts.clear();
    // Cleared for each case, or the name from an earlier case would satisfy the check below.
    vm::playerName.reset();
    // Answers are held back until answerAll; otherwise the intermediate status 1 could not be
    // observed.
    fake->deferred = true;
    fake->signInAnswer = c.signInOk ? vm::platform::ServiceAnswer::success() : vm::platform::ServiceAnswer::failure(7, "denied");
    fake->accountAnswer = c.accountOk ? vm::platform::ServiceAnswer::accountName("player", "Ada")
                                      : vm::platform::ServiceAnswer::failure(3, "offline");
    auto a = make();
    auto profile = vm::Table::make();
    // This profile flag decides whether a successful start goes on to sign in. Without it the
    // chain stops at status 2.
    if (c.googleOk) profile->set("google_ok", true);
    a->profile = [profile] { return profile; };
    EXPECT_EQ(a->_google_status, -1);
    a->startServices();
    EXPECT_EQ(a->_google_status, 1);
    // One call runs the whole chain: the start's answer leads to signIn, whose answer, good or
    // bad, leads to the account request.
    fake->answerAll();
    EXPECT_EQ(a->_google_status, c.status);
    EXPECT_EQ(fake->calls, c.calls);
    EXPECT_EQ(toasts, c.toasts);
    if (c.status == 9) {
      EXPECT_EQ(vm::playerName.value_or(""), "Ada");
      EXPECT_EQ(profile->str("playerName"), "Ada");
      EXPECT_TRUE(profile->flag("google_ok"));
    }
  }
  // Without a service nothing starts and a sign-in ends at -1 at once.
  vm::platform::setGameServices(nullptr);
  auto a = make();
  a->startServices();
  EXPECT_EQ(a->_google_status, -1);
  a->iniGoogle();
  EXPECT_EQ(a->_google_status, -1);
}

TEST_F(AchievementsTest, ScoresAndProgressReachTheService) {
  auto a = make();
  // The score hook goes through this global object, not through a. Both reach the same fake
  // because the service is set platform-wide.
  vm::itemAchievement() = std::shared_ptr<Achievements>(make().release());
  vm::submitScoresExt()("Scores", 1234);
  vm::submitScoresExt()("", 5);  // no name: nothing
  a->showScores();
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"score:Scores=1234", "show"}));
  vm::itemAchievement().reset();

  struct Case {
    double per;
    // Progress is clamped to 0..100 and cut, not rounded, to two decimals: 99.999 becomes 99.99,
    // so an unfinished achievement never reads as 100.
    double stored;
  } cases[] = {{33.33333, 33.33}, {150, 100}, {-4, 0}, {99.999, 99.99}};
  for (const auto& c : cases) {
    a->progresAchievement(2, c.per);
    EXPECT_DOUBLE_EQ(a->progress(2).value_or(-1), c.stored) << c.per;
  }
}

TEST_F(AchievementsTest, LocalServiceKeepsUnlocksAndBestScoresAcrossARestart) {
  // Unlocks left in the file by an earlier run would otherwise make the checks pass or fail
  // wrongly.
  vm::removeFile(vm::LocalGameService::kFile);
  {
    auto local = std::make_shared<vm::LocalGameService>();
    vm::platform::setGameServices(local);
    auto a = make();
    EXPECT_TRUE(a->createAchievement(2));
    EXPECT_TRUE(a->createAchievement(16));
    a->submitScore("Scores", 900);
    a->submitScore("Scores", 400);  // a lower score keeps the best
    EXPECT_TRUE(local->isUnlocked("ACH_2"));
  }
  // A new launch: a fresh service reads the file.
  auto again = std::make_shared<vm::LocalGameService>();
  EXPECT_TRUE(again->isUnlocked("ACH_2"));
  EXPECT_TRUE(again->isUnlocked("ACH_16"));
  EXPECT_FALSE(again->isUnlocked("ACH_3"));
  EXPECT_EQ(again->bestScore("Scores").value_or(-1), 900);
  again->submitScore("Scores", 1500, {});
  // The service that took the score is still alive here, so this passes only if each change is
  // written at once rather than at destruction.
  EXPECT_EQ(vm::LocalGameService().bestScore("Scores").value_or(-1), 1500);

  // A broken file starts empty and is replaced at the next change.
  vm::saveFile(vm::LocalGameService::kFile, "{\"achievements\": [tru");
  vm::LocalGameService broken;
  EXPECT_TRUE(broken.unlockedIds().empty());
  broken.unlockAchievement("ACH_1", {});
  // Only ACH_1 is left: the unreadable file replaced the earlier one, and ACH_2 and ACH_16 went
  // with it.
  EXPECT_EQ(vm::LocalGameService().unlockedIds(), std::vector<std::string>{"ACH_1"});
}

}  // namespace

// The banners drawn on the headless stage.
#include "support/testkit.h"

namespace {

TEST_F(AchievementsTest, BannerIsDrawnAtTheBottomAndFadesAway) {
  vmtest::Kit kit;
  auto a = make();
  a->attachToStage([] { return 2.0; });
  // Sets the queue's clock to the kit's before the unlocks, so the advances below count from the
  // start of banner 6.
  a->update(kit.now());
  a->createAchievement(6);
  a->createAchievement(7);
  auto* disp = dynamic_cast<vm::StageBannerDisplay*>(a->display.get());
  ASSERT_NE(disp, nullptr);
  auto b = disp->icon(6)->contentBounds();
  // 46 units at scale 2, centred, its bottom 20 pixels above the screen's.
  EXPECT_NEAR(b.width(), 95, 3);
  // The stage is 1280 by 720, so the centre is 640 and the bottom edge 720 - 20 = 700.
  EXPECT_NEAR((b.xMin + b.xMax) / 2, 640, 1);
  EXPECT_NEAR(b.yMax, 700, 3);
  // Two pixels inside the left edge at half height, so the sample hits the border and not the
  // picture.
  int bx = static_cast<int>(b.xMin) + 2, by = static_cast<int>((b.yMin + b.yMax) / 2);

  kit.advance(1000);  // banner 6 fully shown: its green border
  auto p = kit.pixel(bx, by);
  EXPECT_GT(p.g, 200);
  EXPECT_LT(p.r, 60);
  EXPECT_EQ(disp->icon(7)->alpha, BannerQueue::kHiddenAlpha);
  kit.advance(2000);  // 6 has gone, 7 fades in
  // At 3000 ms banner 6 ended 500 ms ago and banner 7, started at 2500, has just finished its fade
  // in.
  EXPECT_EQ(disp->icon(6)->alpha, 0);
  EXPECT_GT(disp->icon(7)->alpha, 0.5);
  kit.advance(2600);  // both gone
  kit.frame();
  p = kit.pixel(bx, by);
  EXPECT_LT(p.g, 40);
  EXPECT_EQ(disp->icon(7)->alpha, 0);
}

}  // namespace
