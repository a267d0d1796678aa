// The overlays: the hint bar's owners and rebuilds, the toast list's
// timing arithmetic, and the loading curtain's states.
#include <gtest/gtest.h>

#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLoading.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "platform/events.h"
#include "support/testkit.h"

namespace {

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override {
    vm::scaleGraphics = 2;
    vm::contentW = 1280;
    vm::contentH = 720;
    vm::setupHints();
    vm::setupLoading(vm::mainGroup());
    if (!vm::language().findLang("en")) vm::language().add_lang_xml("en");
    vm::language().setLanguage("en");
  }
  void TearDown() override {
    vm::setToastSink(nullptr);
    if (vm::loading_wnd()) {
      vm::hide_loading();
      kit.frames(30);
    }
  }
  vmtest::Kit kit;
};

TEST_F(Overlays, HintOwnersDecideWhoMayHideIt) {
  auto& h = vm::hintGroup();
  vm::addHint(std::nullopt, std::string("map"));  // no text: nothing at all
  EXPECT_FALSE(h.tfHint);
  EXPECT_FALSE(h.utype);

  vm::addHint(std::string("Plain"));
  ASSERT_TRUE(h.tfHint);
  vm::removeHint(std::string("map"));  // shown without owner: stays
  EXPECT_TRUE(h.tfHint->isVisible);
  vm::removeHint();  // no owner: hides any
  EXPECT_FALSE(h.tfHint->isVisible);
  EXPECT_FALSE(h.dark_mc->isVisible);

  vm::addHint(std::string("Hover"), std::string("map"));
  EXPECT_TRUE(h.tfHint->isVisible);
  EXPECT_EQ(*h.utype, "map");
  vm::addHint(std::nullopt);  // changes nothing, not even the owner
  EXPECT_EQ(*h.utype, "map");
  vm::removeHint(std::string("map"));
  EXPECT_FALSE(h.tfHint->isVisible);
  // The text sits along the bottom edge above a strip 20 x scale high.
  vm::addHint(std::string("Again"));
  EXPECT_NEAR(h.tfHint->y + h.tfHint->height() / 2, 720, 0.5);
  EXPECT_DOUBLE_EQ(h.dark_mc->height(), 40);
}

TEST_F(Overlays, HintStripIsRebuiltForANewBorderOrScale) {
  auto& h = vm::hintGroup();
  vm::addHint(std::string("One"));
  auto firstText = h.tfHint;
  vm::addHint(std::string("Two"));
  EXPECT_EQ(h.tfHint, firstText);  // same objects, new text
  EXPECT_EQ(h.tfHint->text(), "Two");
  h.tfHint->width();
  int renders = h.tfHint->renders();
  vm::addHint(std::string("Two"));
  h.tfHint->width();
  EXPECT_EQ(h.tfHint->renders(), renders);  // the same text makes no new texture

  h.group->y = -30;  // the player raised the bottom border
  vm::addHint(std::string("Three"));
  EXPECT_NE(h.tfHint, firstText);
  EXPECT_TRUE(firstText->isRemoved());
  EXPECT_DOUBLE_EQ(h.dark_mc->height(), 40 + 30);
  auto second = h.tfHint;
  vm::language().setLanguage("en");  // a language change drops it too
  EXPECT_FALSE(h.tfHint);
  EXPECT_TRUE(second->isRemoved());
  vm::addHint(std::string("Three"));
  second = h.tfHint;
  vm::scaleGraphics = 3;
  vm::addHint(std::string("Four"));
  EXPECT_NE(h.tfHint, second);
  EXPECT_DOUBLE_EQ(h.tfHint->size(), 48);
}

TEST_F(Overlays, ToastsStayBySeniorityAndFadeInASecondAndAHalf) {
  auto& list = vm::setupToasts();
  vm::show_msg("first");
  vm::show_msg("second");
  vm::show_msg("third");
  ASSERT_EQ(list.toasts().size(), 3u);
  EXPECT_DOUBLE_EQ(list.toasts()[0]->ttl, 7000);
  EXPECT_DOUBLE_EQ(list.toasts()[1]->ttl, 7100);
  EXPECT_DOUBLE_EQ(list.toasts()[2]->ttl, 7200);
  EXPECT_DOUBLE_EQ(list.toasts()[1]->mc->y, 32);
  EXPECT_DOUBLE_EQ(list.msgs_mc->y, 12);
  EXPECT_EQ(list.msgs_mc, vm::platform::stage()->children().back());  // raised to the top

  auto first = list.toasts()[0], second = list.toasts()[1];
  kit.frame();
  int renders = second->dtxt->renders();
  kit.advance(6950);
  EXPECT_DOUBLE_EQ(first->mc->alpha, 1);
  kit.advance(100);
  EXPECT_LT(first->mc->alpha, 1);
  EXPECT_DOUBLE_EQ(second->mc->alpha, 1);
  kit.advance(1500);  // the first is gone; the others moved up at once
  ASSERT_EQ(list.toasts().size(), 2u);
  EXPECT_EQ(list.toasts()[0], second);
  EXPECT_TRUE(first->mc->isRemoved());
  EXPECT_DOUBLE_EQ(second->mc->y, 0);
  EXPECT_EQ(second->dtxt->renders(), renders);  // fading and moving make no new texture
  kit.advance(1800);
  EXPECT_TRUE(list.toasts().empty());
  EXPECT_FALSE(list.listening());  // the frame listener ends with the list
}

TEST_F(Overlays, TheSameTextAgainFadesTheOldCopyFaster) {
  auto& list = vm::setupToasts();
  vm::show_msg("again");
  auto a = list.toasts()[0];
  vm::show_msg("again");
  auto b = list.toasts()[1];
  EXPECT_DOUBLE_EQ(a->ttl, -1);
  EXPECT_DOUBLE_EQ(a->aspeed, 2);
  vm::show_msg("again");
  EXPECT_DOUBLE_EQ(a->aspeed, 4);
  EXPECT_DOUBLE_EQ(b->aspeed, 2);
  EXPECT_DOUBLE_EQ(b->ttl, -1);
  EXPECT_DOUBLE_EQ(list.toasts()[2]->aspeed, 1);
  kit.advance(1500 / 4.0 + 20);
  EXPECT_TRUE(a->mc->isRemoved());
  EXPECT_FALSE(b->mc->isRemoved());
  // Removal by a part of the text starts the fade at the present speed.
  vm::show_msg("screen resized");
  list.remove_msg_by_string("resized");
  EXPECT_DOUBLE_EQ(list.toasts().back()->ttl, -1);
  EXPECT_DOUBLE_EQ(list.toasts().back()->aspeed, 1);
}

TEST_F(Overlays, ATapOnAToastDismissesAllAndReachesTheControlBeneath) {
  int beneath = 0;
  auto under = vm::platform::newRect(kit.stage(), 640, 28, 600, 60);
  under->addTouchListener([&](vm::platform::Event& e) {
    beneath += e.phase == "ended";
    return true;
  });
  auto& list = vm::setupToasts();
  vm::show_msg("tap me");
  vm::show_msg("and me");
  kit.frame();
  kit.tap(640, 12);
  EXPECT_EQ(beneath, 1);
  for (auto& t : list.toasts()) EXPECT_LT(t->ttl, 0);
  kit.advance(1600);
  EXPECT_TRUE(list.toasts().empty());
}

TEST_F(Overlays, CurtainTimesOutIntoANoticeThatAKeyCloses) {
  vm::show_loading(1000, 200);
  auto c = vm::loading_wnd();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->dtxt->text(), "Loading...");
  EXPECT_DOUBLE_EQ(c->group->alpha, 0);
  vm::show_loading();  // one at a time
  EXPECT_EQ(vm::loading_wnd(), c);
  kit.advance(250);
  EXPECT_DOUBLE_EQ(c->group->alpha, 1);
  vm::loading_set_text("Step 3");
  EXPECT_EQ(c->dtxt->text(), "Step 3");
  kit.advance(800);
  EXPECT_TRUE(c->errorNotice);
  EXPECT_EQ(c->dtxt->text(), "Something went wrong");
  ASSERT_TRUE(c->subtxt);
  EXPECT_EQ(c->subtxt->text(), "Tap to close");
  kit.key("a");
  EXPECT_TRUE(c->dead);
  kit.advance(400);
  EXPECT_FALSE(vm::loading_wnd());
  EXPECT_TRUE(c->group->isRemoved());

  // A key pressed later, under another curtain, does not close that one.
  vm::show_loading(0);
  auto d = vm::loading_wnd();
  kit.key("a");
  kit.advance(20000);
  EXPECT_FALSE(d->dead);
  EXPECT_FALSE(d->errorNotice);  // 0: no time-out
}

TEST_F(Overlays, CurtainHidingAndItsAction) {
  int acts = 0;
  vm::hide_loading([&] { ++acts; });  // no curtain: the action does not run
  kit.frames(30);
  EXPECT_EQ(acts, 0);

  vm::show_loading(500);
  auto c = vm::loading_wnd();
  vm::hide_loading([&] { ++acts; });
  EXPECT_TRUE(c->dead);
  vm::show_loading();  // still hiding: nothing
  EXPECT_EQ(vm::loading_wnd(), c);
  kit.advance(1000);  // its time-out would have passed
  EXPECT_FALSE(c->errorNotice);
  EXPECT_EQ(acts, 1);
  EXPECT_FALSE(vm::loading_wnd());

  // The notice also closes with a tap; the tap still reaches the scene.
  int beneath = 0;
  auto under = vm::platform::newRect(kit.stage(), 640, 360, 1280, 720);
  under->toBack();
  under->addTouchListener([&](vm::platform::Event& e) {
    beneath += e.phase == "ended";
    return false;
  });
  vm::show_loading(100, 10);
  kit.advance(150);
  ASSERT_TRUE(vm::loading_wnd()->errorNotice);
  kit.tap(640, 360);
  EXPECT_TRUE(vm::loading_wnd()->dead);
  EXPECT_EQ(beneath, 1);
}

TEST_F(Overlays, CjkLanguagesTakeTheCjkFontForTheirTexts) {
  vm::resetLanguage();
  vm::setupLanguages("en");
  EXPECT_EQ(vm::mainFont(), "main");
  vm::language().setLanguage("jp");
  EXPECT_EQ(vm::mainFont(), "cjk");
  vm::addHint(std::string("hint"));
  EXPECT_EQ(vm::hintGroup().tfHint->font(), "cjk");
  vm::language().setLanguage("ru");
  EXPECT_EQ(vm::mainFont(), "main");
  vm::addHint(std::string("hint"));
  EXPECT_EQ(vm::hintGroup().tfHint->font(), "main");
  vm::language().setLanguage("en");
}

}  // namespace
