// The pause window: the switch by its table, the column of buttons, the
// card-size and card-colour panel, the tutorial book, the card library
// with unseen cards masked, and Escape through the screen's own handler.
#include "core/pause_window.h"

#include <gtest/gtest.h>

#include "core/card_pick.h"
#include "core/scenes.h"
#include "framework/tavikSounds.h"
#include "framework/value_json.h"
#include "scene_kit.h"
#include "view_fixture.h"

using namespace vm;

namespace {

class Pause : public vmtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    bar = &addTopBar(facemc, scene->buttons);
    bar->refreshHand = [this] { ++handRefreshes; };
    scene->actEscape = [this] { bar->pause_switch(); };
  }
  void TearDown() override {
    Table::SharedWrite w("test hero");
    for (std::size_t i = heroes()->size(); i >= 1; --i)
      if (heroes()->at(i).tablePtr()->str(k::tag) == "Test Hero") heroes()->removeAt(i);
    save_obj()->clear();
    vmtest::restoreSounds();
    ViewFixture::TearDown();
  }
  PauseWindowRef open() {
    bar->pause_switch();
    return pauseWindowOf(*bar);
  }
  void addHero(const std::string& cls, double hue) {
    Table::SharedWrite w("test hero");
    heroes()->push(Table::record({{k::tag, "Test Hero"}, {k::class_, cls}, {k::hue, hue}}));
  }
  TopBar* bar = nullptr;
  int handRefreshes = 0;
};

TEST_F(Pause, TheSwitchByItsTable) {
  // force absent, nothing held: opens, answers nothing.
  EXPECT_EQ(bar->pause_switch(), std::nullopt);
  auto p = pauseWindowOf(*bar);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->panel, PauseWindow::Panel::Resize);
  EXPECT_EQ(p->column.size(), 7u);
  // force true with a window held: nothing.
  EXPECT_EQ(bar->pause_switch(true), true);
  EXPECT_EQ(pauseWindowOf(*bar), p);
  // force absent with a window held: closes it, the hand refreshes.
  EXPECT_EQ(bar->pause_switch(), true);
  EXPECT_FALSE(pauseWindowOf(*bar));
  EXPECT_TRUE(p->isRemoved());
  EXPECT_EQ(handRefreshes, 1);
  EXPECT_EQ(modalCount(), 0u);
  // force false, nothing held: nothing.
  EXPECT_EQ(bar->pause_switch(false), std::nullopt);
  EXPECT_FALSE(pauseWindowOf(*bar));
  // force true, nothing held: opens.
  EXPECT_EQ(bar->pause_switch(true), std::nullopt);
  EXPECT_TRUE(pauseWindowOf(*bar));
  bar->pause_switch();
  // The layer gone: nothing, true.
  facemc->removeSelf();
  EXPECT_EQ(bar->pause_switch(), true);
  EXPECT_EQ(modalCount(), 0u);
}

TEST_F(Pause, EscapeClosesAPickWindowWithItsOuterHandlerOnlyThenOpensThePause) {
  TableRef list = Table::make();
  for (int i = 0; i < 3; ++i) list->push(catalogue().cardFromTag("Strike"));
  int closes = 0, ext = 0;
  auto w = showCardPick(facemc, scene->buttons, 0, 0, list, 1, false, [](const TableRef&, const CardMcRef&) {},
                        [&] { ++closes; })
               .window;
  ASSERT_TRUE(w);
  w->onCloseExt = [&] { ++ext; };
  kit.key("escape");
  EXPECT_EQ(ext, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(w->isRemoved());
  EXPECT_FALSE(windowSlot(*facemc).open());
  kit.key("escape");
  EXPECT_TRUE(pauseWindowOf(*bar));
  kit.key("escape");
  EXPECT_FALSE(pauseWindowOf(*bar));
}

TEST_F(Pause, TheColumnContinuesSwitchesSoundsAndTheTopBarCannotCloseIt) {
  auto recorded = vmtest::recordSounds();
  auto p = open();
  ASSERT_TRUE(p);
  // The pause button of the bar lies under the window: it does nothing.
  EXPECT_FALSE(bar->pauseBtn->isEnabled());
  bool music = tavikSoundsIns().getMusicBol(), sound = tavikSoundsIns().getSoundBol();
  auto image = [](const RoundBtnRef& b) {
    auto img = std::dynamic_pointer_cast<platform::Image>(b->mc->child(0));
    return img ? img->texture : nullptr;
  };
  auto musicOn = image(p->column[2]);
  tap(p->column[2]->mc);
  EXPECT_NE(tavikSoundsIns().getMusicBol(), music);
  EXPECT_NE(image(p->column[2]), musicOn);  // the other picture
  tap(p->column[3]->mc);
  EXPECT_NE(tavikSoundsIns().getSoundBol(), sound);
  tap(p->column[2]->mc);
  tap(p->column[3]->mc);
  EXPECT_EQ(tavikSoundsIns().getMusicBol(), music);
  EXPECT_EQ(*p->column[0]->btn->hint, get_txt("continue"));
  tap(p->column[0]->mc);
  EXPECT_FALSE(pauseWindowOf(*bar));
  EXPECT_TRUE(bar->pauseBtn->isEnabled());
  tap(bar->pauseBtn->obj);
  EXPECT_TRUE(pauseWindowOf(*bar));
}

TEST_F(Pause, TheExitLeavesForTheStartScreen) {
  vmtest::StandIns screens;
  director().reset();
  screens.addAll();
  auto p = open();
  tap(p->column[6]->mc);
  kit.frames(40);
  EXPECT_EQ(screens.count("src/screenStart"), 1u);
  director().reset();
}

TEST_F(Pause, CardSizesStepWithinBoundsAndAreSavedEachTime) {
  int resizes = 0;
  bar->resizeScene = [&] { ++resizes; };
  auto p = open();
  ASSERT_TRUE(p->previewMin && p->previewMax);
  EXPECT_DOUBLE_EQ(p->previewMin->body->xScale, 0.5);
  EXPECT_DOUBLE_EQ(p->previewMax->body->xScale, 1);
  EXPECT_EQ(p->valueMin->text, "50%");
  // Ten presses of minus from 0.5: the scale stops at its lowest, saved
  // every time, and never reaches 0 or below.
  CardScaleBounds b = cardScaleBounds();
  for (int i = 0; i < 11; ++i) {
    p->stepScale(false, -1);
    EXPECT_GE(settings()->num(k::cardScaleMin), b.lo);
    auto saved = parseJson(*loadFile("settings.json"));
    EXPECT_DOUBLE_EQ(saved->get(k::cardScaleMin).asNumber(), settings()->num(k::cardScaleMin));
  }
  EXPECT_DOUBLE_EQ(settings()->num(k::cardScaleMin), b.lo);
  EXPECT_DOUBLE_EQ(p->previewMin->body->xScale, b.lo);
  EXPECT_EQ(p->valueMin->text, "25%");
  EXPECT_EQ(handRefreshes, 11);
  EXPECT_EQ(resizes, 11);
  for (int i = 0; i < 60; ++i) p->stepScale(true, 1);
  EXPECT_DOUBLE_EQ(settings()->num(k::cardScaleMax), b.maxHi);
  // The buttons under the previews by injected taps.
  p->stepScale(false, 1);
  auto before = settings()->num(k::cardScaleMin);
  double s = scaleGraphics;
  kit.tap(contentW / 2 - 70 * s + 26 * s, contentH / 2 + 92 * s);  // plus under "default"
  EXPECT_NEAR(settings()->num(k::cardScaleMin), before + 0.05, 1e-9);
}

// A class of the test's own: every card class of the game has its shipped hero.
TEST_F(Pause, TypeColoursToggleBetweenARandomHueAndTheHeros) {
  run->set(k::class_, "umber");
  auto p = open();
  EXPECT_TRUE(p->colourIcons.empty());  // no hero of the class: no colours
  bar->pause_switch();
  addHero("umber", 30);
  int remakes = 0;
  bar->remakeCards = [&] { ++remakes; };
  p = open();
  ASSERT_EQ(p->colourIcons.size(), 6u);
  EXPECT_DOUBLE_EQ(typeColourHue("umber", 2), -30);
  tap(p->colourIcons[1]->obj);
  ConstTableRef entry = std::const_pointer_cast<const Table>(save_obj())->tbl(Key(std::string("custom_ccc_umber_2")));
  ASSERT_TRUE(entry);
  double hue = entry->num(k::hue);
  EXPECT_GE(hue, 1);
  EXPECT_LE(hue, 360);
  EXPECT_DOUBLE_EQ(p->colourIcons[1]->body->fillEffect()->get("angle"), hue);
  tap(p->colourIcons[1]->obj);
  EXPECT_FALSE(save_obj()->find(Key(std::string("custom_ccc_umber_2"))));
  EXPECT_DOUBLE_EQ(p->colourIcons[1]->body->fillEffect()->get("angle"), -30);
  EXPECT_EQ(remakes, 2);
  // A random hue equal to the hero's: the next tap draws another.
  save_obj()->set(Key(std::string("custom_ccc_umber_3")), Table::record({{k::hue, -30}}));
  p->tapColour(3);
  EXPECT_TRUE(save_obj()->find(Key(std::string("custom_ccc_umber_3"))));
  // The card views show the colour.
  save_obj()->set(Key(std::string("custom_ccc_umber_1")), Table::record({{k::hue, 99}}));
  auto v = createCardMC(facemc, Table::record({{k::tag, "Strike"}, {k::class_, "umber"}, {k::ctype, 1}}));
  EXPECT_DOUBLE_EQ(v->frameHue, 99);
}

TEST_F(Pause, TheTutorialBookTurnsItsPagesAndMarksThem) {
  auto p = open();
  tap(p->column[1]->mc);
  EXPECT_EQ(p->panel, PauseWindow::Panel::Tutorial);
  EXPECT_EQ(p->page, 1);
  EXPECT_TRUE(save_obj()->flag(k::tutorial1));
  EXPECT_FALSE(save_obj()->flag(k::tutorial2));
  kit.tap(contentW / 2, contentH / 2);
  EXPECT_EQ(p->page, 2);
  EXPECT_TRUE(save_obj()->flag(k::tutorial2));
  kit.tap(contentW / 2, contentH / 2);
  EXPECT_EQ(p->page, 3);
  kit.frames(2);
  kit.screenshot(shotPath("pause_tutorial.png"));
  kit.tap(contentW / 2, contentH / 2);  // back to the card sizes
  EXPECT_EQ(p->panel, PauseWindow::Panel::Resize);
  EXPECT_TRUE(save_obj()->flag(k::tutorial3));
  tap(p->column[1]->mc);  // again from page 1
  EXPECT_EQ(p->page, 1);

  // The first battle: only the book, and its last page closes the window.
  bar->pause_switch();
  save_obj()->clear();
  EXPECT_EQ(bar->pause_switch(true), std::nullopt);
  p = pauseWindowOf(*bar);
  p->showTutorial();
  p->pauseHideCtrls([this] { bar->pause_switch(false); });
  EXPECT_TRUE(p->column.empty());
  for (int i = 0; i < 3; ++i) kit.tap(contentW / 2, contentH / 2);
  EXPECT_FALSE(pauseWindowOf(*bar));
  EXPECT_EQ(modalCount(), 0u);
  // After it closed the panel operations do nothing.
  p->showResize();
  p->showCardsLib("red");
  EXPECT_FALSE(p->wndEx);
}

TEST_F(Pause, TheLibraryMasksUnseenCardsAndShowsUpgradesOfKnownOnes) {
  // The red cards seen: the first two.
  std::vector<std::string> red;
  for (const Value& c : catalogue().cards->items())
    if (c.tablePtr()->str(k::class_) == "red") red.push_back(c.tablePtr()->str(k::tag));
  ASSERT_GT(red.size(), 3u);
  TableRef unlocks = save_obj()->tbl(k::unlocks);
  if (!unlocks) {
    save_obj()->set(k::unlocks, Table::make());
    unlocks = save_obj()->tbl(k::unlocks);
  }
  for (int i = 0; i < 2; ++i) unlocks->set(Key("card_" + get_name_id(red[static_cast<std::size_t>(i)])), 2);
  auto p = open();
  tap(p->column[4]->mc);
  EXPECT_EQ(p->panel, PauseWindow::Panel::Library);
  EXPECT_EQ(p->libraryClass, "red");
  auto pick = std::dynamic_pointer_cast<PickMc>(windowSlot(*p->wndEx).open());
  ASSERT_TRUE(pick);
  EXPECT_EQ(windowSlot(*facemc).open(), p);  // the pause window stays the layer's window
  ASSERT_EQ(pick->views.size(), red.size());
  kit.advance(400 + 50.0 * static_cast<double>(red.size()) + 100);
  EXPECT_EQ(pick->views[0]->ntxt->text, get_name(red[0]));
  EXPECT_EQ(pick->views[2]->ntxt->text, get_txt("unknown"));
  EXPECT_EQ(pick->views[2]->dtxt->text(), "?????");
  // Hovering an unknown card and leaving it keeps the mask.
  auto [x, y] = at(pick->views[2]);
  kit.hover(x, y);
  kit.hover(x, 10);
  EXPECT_EQ(pick->views[2]->ntxt->text, get_txt("unknown"));
  EXPECT_EQ(pick->views[2]->dtxt->text(), "?????");
  // A known card: a tap lays its upgrade over it, the next takes it away.
  auto viewsInGrid = [&] {
    int n = 0;
    for (const auto& ch : pick->cards->children()) n += std::dynamic_pointer_cast<CardMc>(ch) != nullptr;
    return n;
  };
  int before = viewsInGrid();
  tap(pick->views[0]);
  EXPECT_EQ(viewsInGrid(), before + 1);
  tap(pick->views[0]);
  EXPECT_EQ(viewsInGrid(), before);
  kit.frames(2);
  kit.screenshot(shotPath("pause_library.png"));
  // The column works over the grid: the colourless library.
  tap(p->column[5]->mc);
  EXPECT_EQ(p->libraryClass, "none");
  EXPECT_TRUE(pick->isRemoved());
  // An unknown card's tap closes the grid; the panel stays empty.
  auto pick2 = std::dynamic_pointer_cast<PickMc>(windowSlot(*p->wndEx).open());
  ASSERT_TRUE(pick2);
  kit.advance(2000);
  tap(pick2->views[0]);
  EXPECT_TRUE(pick2->closed);
  EXPECT_TRUE(pauseWindowOf(*bar));
  // A class without cards: the toast.
  toasts.clear();
  p->showCardsLib("nobody");
  EXPECT_TRUE(toasted(get_txt("nothing_to_pick_from")));
  // Escape over a library closes the whole window.
  tap(p->column[4]->mc);
  kit.key("escape");
  EXPECT_FALSE(pauseWindowOf(*bar));
  EXPECT_EQ(modalCount(), 0u);
}

TEST_F(Pause, ThePauseWindowOverAScreen) {
  platform::stage()->toBack();
  auto bg = platform::newRect(scene, 640, 360, 1280, 720);
  bg->setFillColor(0.22f, 0.2f, 0.16f);
  bg->toBack();
  open();
  kit.frames(2);
  kit.screenshot(shotPath("pause_window.png"));
}

}  // namespace
