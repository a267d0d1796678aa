// Modal windows over a scene: input trapped below, drawn above, the top
// window alone acting; and scene changes asked for inside a frame taking
// place at the end of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/director.h"
#include "framework/modal.h"
#include "framework/tavikHints.h"
#include "platform/timer.h"
#include "src/injectScrGUI.h"
#include "support/testkit.h"

namespace {

using vm::platform::newRect;

std::vector<std::string> calls;

vm::BtnRef button(const vm::platform::GroupRef& parent, const vm::BtnList& list, const std::string& name, double x,
                  double y) {
  auto r = newRect(parent, x, y, 100, 60);
  r->setFillColor(0.8f, 0.2f, 0.2f);
  auto b = vm::newBtn(r);
  b->w = 100;
  b->h = 60;
  b->onAct([name] { calls.push_back("act " + name); });
  list->push_back(b);
  return b;
}

// A window with one button at (x, y) and every hook logged under its name.
vm::ModalRef window(const std::string& name, double x, double y, double dim = 0) {
  auto w = vm::openModal(dim);
  button(w->group, w->buttons, name, x, y);
  w->actEscape = [name] { calls.push_back("escape " + name); };
  w->actSpace = [name] { calls.push_back("space " + name); };
  w->actRight = [name] { calls.push_back("right " + name); };
  w->onScroll = [name](double) { calls.push_back("scroll " + name); };
  w->onClose = [name] { calls.push_back("closed " + name); };
  return w;
}

class Modal : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    vm::setupHints();
    vm::director().reset();
    vm::director().registerScreen("tests/modalScene", [](const vm::Value& prs) {
      auto g = std::make_shared<vm::LocalGroup>();
      g->name = prs.isString() ? prs.asString() : "scene";
      newRect(g, 640, 360, 1280, 720)->setFillColor(0.1f, 0.1f, 0.1f);
      button(g, g->buttons, "scene", 200, 200);
      g->actEscape = [] { calls.push_back("escape scene"); };
      g->actSpace = [] { calls.push_back("space scene"); };
      g->actRight = [] { calls.push_back("right scene"); };
      g->onScroll = [](double) { calls.push_back("scroll scene"); };
      vm::inject(g, g->buttons);
      return g;
    });
    vm::director().changeScene("tests/modalScene");
  }
  void TearDown() override {
    vm::closeAllModals();
    vm::director().reset();
  }
  // Every kind of input once: a tap on the scene's button and on the
  // window buttons' places, the keys, the secondary button and the wheel.
  std::vector<std::string> everyInput() {
    calls.clear();
    kit.tap(200, 200);
    kit.tap(640, 360);
    kit.tap(900, 500);
    kit.key("escape");
    kit.key("space");
    kit.rightClick(1000, 100);
    kit.wheel(1000, 100, 40);
    return calls;
  }
  vmtest::Kit kit;
};

TEST_F(Modal, OnlyTheTopWindowGetsInputAndTheSceneGetsItBackWhenAllAreClosed) {
  const std::vector<std::string> scene = {"act scene", "escape scene", "space scene", "right scene", "scroll scene"};
  EXPECT_EQ(everyInput(), scene);
  auto a = window("a", 640, 360);
  EXPECT_EQ(everyInput(), (std::vector<std::string>{"act a", "escape a", "space a", "right a", "scroll a"}));
  auto b = window("b", 900, 500);
  EXPECT_TRUE(b->isTop());
  EXPECT_FALSE(a->isTop());
  EXPECT_EQ(everyInput(), (std::vector<std::string>{"act b", "escape b", "space b", "right b", "scroll b"}));
  calls.clear();
  b->close();
  b->close();  // once only
  EXPECT_EQ(calls, (std::vector<std::string>{"closed b"}));
  EXPECT_EQ(vm::modalCount(), 1u);
  EXPECT_EQ(everyInput(), (std::vector<std::string>{"act a", "escape a", "space a", "right a", "scroll a"}));
  a->close();
  EXPECT_FALSE(vm::inputTrapped());
  EXPECT_EQ(everyInput(), scene);
}

TEST_F(Modal, AWindowLeavesTheHoverOfTheSceneAndIsDrawnAboveItBelowTheOverlays) {
  auto sceneBtn = vm::director().getCurrHandler()->buttons->at(0);
  kit.hover(200, 200);
  EXPECT_TRUE(sceneBtn->selected);
  auto w = window("w", 640, 360, 0.5);
  kit.hover(210, 200);  // the scene's button no longer hovers
  EXPECT_FALSE(sceneBtn->selected);
  kit.hover(640, 360);
  EXPECT_TRUE(w->buttons->at(0)->selected);
  kit.frame();
  // The cover darkens the scene (0.1 grey to half of it); the window's
  // button is drawn in full on top.
  auto dimmed = kit.pixel(50, 50);
  EXPECT_NEAR(dimmed.r, 13, 2);
  auto btn = kit.pixel(640, 360);
  EXPECT_GT(btn.r, 150);
  // Above the scene, below the overlay root.
  auto stage = kit.stage();
  auto root = w->group->parent();
  ASSERT_TRUE(root && root->parent());
  int layerAt = stage->indexOf(root->parent());
  EXPECT_GT(layerAt, stage->indexOf(vm::director().getCurrHandler().get()));
  EXPECT_LT(layerAt, stage->indexOf(vm::mainGroup().get()));
}

TEST_F(Modal, ASceneChangeClosesItsWindows) {
  window("a", 640, 360);
  window("b", 900, 500);
  calls.clear();
  vm::director().changeScene("tests/modalScene");
  EXPECT_EQ(calls, (std::vector<std::string>{"closed b", "closed a"}));
  EXPECT_EQ(vm::modalCount(), 0u);
  EXPECT_EQ(everyInput(), (std::vector<std::string>{"act scene", "escape scene", "space scene", "right scene",
                                                    "scroll scene"}));
}

TEST_F(Modal, ASceneChangeAskedForInsideAFrameTakesPlaceAtItsEnd) {
  auto& d = vm::director();
  auto first = d.getCurrHandler();
  // From every kind of callback of a frame: a tap's action, a timer, a
  // frame listener. Inside the callback the old scene is still the
  // current one; once the frame is over the new one is.
  std::vector<std::string> seen;
  auto ask = [&](const std::string& from) {
    auto before = d.getCurrHandler();
    d.changeScene(vm::Value(from), "tests/modalScene", [&seen, from](const vm::LocalGroupRef& g) {
      seen.push_back("shown " + from + " " + g->name.value_or(""));
    });
    seen.push_back(from + (d.getCurrHandler() == before && !before->dead ? " same scene" : " changed"));
  };
  first->buttons->at(0)->onAct([&] { ask("tap"); });
  kit.tap(200, 200);
  EXPECT_TRUE(first->dead);
  EXPECT_EQ(d.getCurrHandler()->name, "tap");
  vm::platform::timer::performWithDelay(10, [&] { ask("timer"); });
  kit.frames(2);
  EXPECT_EQ(d.getCurrHandler()->name, "timer");
  // Two asked for in one frame: both, in order; the last one stays.
  vm::platform::ListenerId id = 0;
  id = vm::platform::events::add("enterFrame", [&](vm::platform::Event&) {
    vm::platform::events::remove(id);
    ask("one");
    ask("two");
    return false;
  });
  kit.frame();
  EXPECT_EQ(d.getCurrHandler()->name, "two");
  EXPECT_EQ(*d.getOldSceneName(), "one");
  EXPECT_EQ(seen, (std::vector<std::string>{"tap same scene", "shown tap tap", "timer same scene", "shown timer timer",
                                            "one same scene", "two same scene", "shown one one", "shown two two"}));
  // Outside a frame the change is immediate.
  d.changeScene(vm::Value("now"), "tests/modalScene");
  EXPECT_EQ(d.getCurrHandler()->name, "now");
}

}  // namespace
