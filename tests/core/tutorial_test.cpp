// The tutorial queue: numbering, completion marks, skipped steps, the
// window and the glow that follows a control, by injected taps.
#include "core/scrTutorial.h"

#include <gtest/gtest.h>

#include "view_fixture.h"

using namespace vm;

namespace {

TutorialStep stepOf(const std::string& title, std::optional<std::string> high = std::nullopt, bool glow = false,
                    std::function<void(TutorialStep&)> callback = {}) {
  TutorialStep s;
  s.title = title;
  s.high = std::move(high);
  s.glow = glow;
  s.callback = std::move(callback);
  return s;
}

class Tutorial : public vmtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    tutorials().clear();
    links().clear();
  }
  void TearDown() override {
    tutorials().clear();
    links().clear();
    save_obj()->clear();
    ViewFixture::TearDown();
  }
  void queue(std::vector<TutorialStep> steps) {
    for (auto& s : steps) tutorials().push(std::move(s));
    tutorials().restep();
    tutorials().setScene(scene);
    tutorials().step();
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& s : tutorials().list) out.push_back(s->step);
    return out;
  }
  // A control of the screen at (x, y).
  BtnRef control(double x, double y) {
    auto r = platform::newRect(scene, x, y, 60, 60);
    auto b = newBtn(r);
    b->w = 60;
    b->h = 60;
    scene->buttons->push_back(b);
    return b;
  }
};

TEST_F(Tutorial, StepsAreNumberedByRunsOfTitles) {
  struct Case {
    std::vector<std::string> titles;
    std::vector<std::string> ids;
  } cases[] = {
      {{"fitallcards", "fitallcards", "welcome", "fitallcards"},
       {"fitallcards_1", "fitallcards_2", "welcome_1", "fitallcards_1"}},
      {{"a", "a", "a"}, {"a_1", "a_2", "a_3"}},
      {{"a", "b", "b", "a", "a"}, {"a_1", "b_1", "b_2", "a_1", "a_2"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    tutorials().clear();
    for (const auto& t : c.titles) tutorials().push(stepOf(t));
    tutorials().restep();
    EXPECT_EQ(ids(), c.ids);
  }
}

TEST_F(Tutorial, ATapOnTheWindowCompletesAndMarksAStepAndSharedMarksSkip) {
  std::vector<std::string> called;
  auto cb = [&](TutorialStep& s) { called.push_back(s.step); };
  queue({stepOf("fitallcards", {}, false, cb), stepOf("fitallcards"), stepOf("welcome"),
         stepOf("fitallcards", {}, false, cb)});
  ASSERT_TRUE(tutorials().current());
  EXPECT_EQ(tutorials().current()->step, "fitallcards_1");
  ASSERT_TRUE(tutorials().window());
  EXPECT_DOUBLE_EQ(tutorials().window()->x, contentW / 2);
  EXPECT_EQ(tutorials().window()->parent(), scene.get());
  // Done with another title changes nothing.
  tutorials().done(std::string("welcome"));
  EXPECT_EQ(tutorials().current()->step, "fitallcards_1");
  // Taps on the window.
  tap(tutorials().window());
  EXPECT_TRUE(tutorialMarked("fitallcards_1"));
  EXPECT_EQ(called, std::vector<std::string>{"fitallcards_1"});
  EXPECT_EQ(tutorials().current()->step, "fitallcards_2");
  tap(tutorials().window());
  tap(tutorials().window());
  EXPECT_TRUE(tutorialMarked("welcome_1"));
  // The fourth shares the first one's mark: skipped, its callback runs.
  EXPECT_FALSE(tutorials().current());
  EXPECT_FALSE(tutorials().window());
  EXPECT_EQ(called, (std::vector<std::string>{"fitallcards_1", "fitallcards_1"}));
  EXPECT_TRUE(tutorials().list.empty());
  auto unlocks = save_obj()->tbl(k::unlocks);
  EXPECT_EQ(unlocks->num(Key(std::string("tutorial_fitallcards_2"))), 1);
  // With no current step, done only shows the next.
  tutorials().done();
  EXPECT_FALSE(tutorials().current());
}

TEST_F(Tutorial, AGlowFollowsTheControlAndItsTapCompletesTheStep) {
  int acts = 0;
  queue({stepOf("undecidedloot"), stepOf("undecidedloot", "eloot")});
  tap(tutorials().window());
  ASSERT_TRUE(tutorials().current());
  EXPECT_EQ(tutorials().current()->step, "undecidedloot_2");
  // Not registered yet: the glow waits off the screen, the window takes no tap.
  ASSERT_TRUE(tutorials().glowGroup());
  kit.frames(2);
  EXPECT_DOUBLE_EQ(tutorials().glowGroup()->x, -1000);
  EXPECT_FALSE(tutorials().windowButton());
  // The control appears: the glow jumps to it on the next frame.
  BtnRef loot = control(900, 500);
  loot->onAct([&] { ++acts; });
  links()["eloot"] = loot;
  kit.frame();
  EXPECT_DOUBLE_EQ(tutorials().glowGroup()->x, 900);
  EXPECT_DOUBLE_EQ(tutorials().glowGroup()->y, 500);
  EXPECT_TRUE(loot->actTut);
  // The screen rebuilds its control elsewhere: the glow follows.
  loot->obj->removeSelf();
  BtnRef again = control(300, 400);
  again->onAct([&] { ++acts; });
  links()["eloot"] = again;
  kit.frame();
  EXPECT_DOUBLE_EQ(tutorials().glowGroup()->x, 300);
  kit.frames(2);
  kit.screenshot(shotPath("tutorial_glow.png"));
  // Its own action runs, then the step is done and the glow goes.
  kit.tap(300, 400);
  EXPECT_EQ(acts, 1);
  EXPECT_TRUE(tutorialMarked("undecidedloot_2"));
  EXPECT_FALSE(tutorials().current());
  EXPECT_FALSE(tutorials().glowGroup());
  EXPECT_FALSE(again->actTut);
}

TEST_F(Tutorial, AControlWhoseActionCompletesTheStepAndAGlowWindowTap) {
  // The start screen: a tap on the head calls done("welcome") itself.
  BtnRef head = control(200, 300);
  head->onAct([] { tutorials().done(std::string("welcome")); });
  links()["start_hero_1"] = head;
  std::vector<std::string> opened;
  queue({stepOf("welcome", {}, false, [&](TutorialStep&) { opened.push_back("locks"); }),
         stepOf("welcome", "start_hero_1", true)});
  tap(tutorials().window());
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_TRUE(tutorials().current());
  EXPECT_TRUE(tutorials().windowButton());  // glow set: the window is tappable too
  kit.frame();
  kit.tap(200, 300);
  EXPECT_TRUE(tutorialMarked("welcome_2"));
  EXPECT_FALSE(tutorials().current());

  // A later launch: the first step is marked already: its callback runs at
  // once and the second is shown.
  save_obj()->tbl(k::unlocks)->remove(Key(std::string("tutorial_welcome_2")));
  opened.clear();
  queue({stepOf("welcome", {}, false, [&](TutorialStep&) { opened.push_back("locks"); }),
         stepOf("welcome", "start_hero_1")});
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_TRUE(tutorials().current());
  EXPECT_EQ(tutorials().current()->step, "welcome_2");
}

}  // namespace
