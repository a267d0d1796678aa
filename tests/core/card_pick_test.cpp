// The card-pick window: the resolution steps as a table, the grid, the
// selection with confirm and counter, scrolling by the wheel and by
// dragging, the upgrade preview and confirmation, and the keys of a
// view-only window, all through injected input.
#include "core/card_pick.h"

#include <gtest/gtest.h>

#include "content/card_obj.h"
#include "core/main_quest.h"
#include "core/top_bar.h"
#include "content/data_relics.h"
#include "framework/director.h"
#include "framework/value_json.h"
#include "platform/tween.h"
#include "view_fixture.h"

using namespace vm;

namespace {

class CardPick : public vmtest::ViewFixture {
 protected:
  // n run copies of the catalogue's first upgradeable cards.
  TableRef cards(std::size_t n) {
    TableRef list = Table::make();
    for (const Value& c : catalogue().cards->items()) {
      if (list->size() >= n) break;
      const Table* t = c.tablePtr();
      if (t->str(k::class_) == "negative" || !t->find(k::onUpgrade)) continue;
      list->push(copyCardForRun(*t));
    }
    return list;
  }
  TableRef at(const TableRef& list, std::size_t i) { return list->writableRef(list->at(i)); }
  using ViewFixture::at;
  PickCallback recorder() {
    return [this](const TableRef& card, const CardMcRef& view) {
      picked.push_back(card);
      views.push_back(view);
    };
  }
  // Until every card landed in the grid.
  void land() { kit.advance(2000); }
  void tapView(const PickMcRef& w, std::size_t i) { tap(w->views.at(i)); }

  std::vector<TableRef> picked;
  std::vector<CardMcRef> views;
};

TEST_F(CardPick, TheResolutionStepsInOrder) {
  struct Case {
    const char* what;
    std::size_t size;         // records in the list (0: an empty list)
    PickAmount amount;
    bool upgradeable;
    bool callback;
    std::optional<bool> force;
    PickPrms prms;
    const char* result;       // "false", "true" or "window"
    std::vector<int> calls;   // positions given to the callback, in order
    bool toast;
  } cases[] = {
      {"no more cards than to take: all taken", 3, 3, false, true, {}, {}, "true", {1, 2, 3}, false},
      {"the same, not forced: a window", 3, 3, false, true, false, {}, "window", {}, false},
      {"one at random never shows a window", 1, PickAmount::rnd(), false, true, {}, {}, "true", {1}, false},
      {"all of them", 3, PickAmount::all(), false, true, {}, {}, "true", {1, 2, 3}, false},
      {"an empty list", 0, 1, false, true, {}, {}, "false", {}, true},
      {"one card, one to take", 1, 1, false, true, {}, {}, "true", {1}, false},
      {"without a callback a window even for one", 1, 1, false, false, {}, {}, "window", {}, false},
      {"two cards, one to take", 2, 1, false, true, {}, {}, "window", {}, false},
      {"a limit above the length changes nothing", 3, 3, false, true, {}, {std::nullopt, 10}, "true", {1, 2, 3}, false},
      {"a limit takes the last records, last first", 5, 2, false, true, {}, {std::nullopt, 2}, "true", {5, 4}, false},
      {"all at random needs a callback", 3, PickAmount::rnd(), false, false, {}, {}, "false", {}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    picked.clear();
    toasts.clear();
    TableRef list = cards(c.size);
    ShowPickResult r = showCardPick(facemc, scene->buttons, 100, 100, list, c.amount, c.upgradeable,
                                    c.callback ? recorder() : PickCallback{}, {}, c.force, c.prms);
    std::string result = r.window ? "window" : r.resolved ? "true" : "false";
    EXPECT_EQ(result, c.result);
    std::vector<int> calls;
    for (const auto& p : picked)
      for (std::size_t i = 1; i <= list->size(); ++i)
        if (list->at(i).tablePtr() == p.get()) calls.push_back(static_cast<int>(i));
    if (c.amount.kind == PickAmount::Kind::Rnd && c.callback) {
      EXPECT_EQ(picked.size(), 1u);
    } else {
      EXPECT_EQ(calls, c.calls);
    }
    EXPECT_EQ(toasted(get_txt("nothing_to_pick_from")), c.toast);
    EXPECT_EQ(windowSlot(*facemc).open() != nullptr, r.window != nullptr);
    if (r.window) r.window->closeMe();
  }
  // No list, or a layer that is gone: false without a word.
  toasts.clear();
  EXPECT_FALSE(showCardPick(facemc, scene->buttons, 0, 0, nullptr));
  auto gone = platform::newGroup(scene);
  gone->removeSelf();
  EXPECT_FALSE(showCardPick(gone, scene->buttons, 0, 0, cards(3)));
  EXPECT_TRUE(toasts.empty());
}

TEST_F(CardPick, TheUpgradeFilterAndTheLimitOrder) {
  TableRef list = cards(4);
  at(list, 1)->set(k::lvl, 2);                        // upgraded once: out
  at(list, 2)->set(k::class_, "negative");            // a status or curse: out
  at(list, 3)->remove(k::lvl);                        // no level: gets 1, stays
  at(list, 4)->set(k::lvl, 2);
  at(list, 4)->set(k::unlimited, true);               // upgrades for ever: stays
  auto r = showCardPick(facemc, scene->buttons, 0, 0, list, 1, true, recorder());
  ASSERT_TRUE(r.window);
  EXPECT_EQ(at(list, 3)->num(k::lvl), 1);
  ASSERT_EQ(r.window->views.size(), 2u);
  EXPECT_EQ(r.window->views[0]->card_obj, at(list, 3));
  EXPECT_EQ(r.window->views[1]->card_obj, at(list, 4));
  r.window->closeMe();

  // Everything upgraded already: the toast and nothing opens.
  for (std::size_t i = 1; i <= 3; ++i) at(list, i)->set(k::lvl, 2);
  at(list, 4)->remove(k::unlimited);
  toasts.clear();
  EXPECT_FALSE(showCardPick(facemc, scene->buttons, 0, 0, list, 1, true, recorder()));
  EXPECT_TRUE(toasted(get_txt("nothing_to_pick_from")));

  // A limit of 3 on 10 records shows 10, 9 and 8 in that order.
  TableRef ten = cards(10);
  auto w = showCardPick(facemc, scene->buttons, 0, 0, ten, 1, false, {}, {}, {}, PickPrms{std::nullopt, 3}).window;
  ASSERT_TRUE(w);
  ASSERT_EQ(w->views.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(w->views[i]->card_obj, at(ten, 10 - i));
}

TEST_F(CardPick, TheGridFliesInAndAViewOnlyWindowClosesByTapEscapeOrRightButton) {
  int sceneEscapes = 0;
  scene->actEscape = [&] { ++sceneEscapes; };
  TableRef list = cards(15);
  int closes = 0;
  auto w = showCardPick(facemc, scene->buttons, 300, 40, list, 1, false, {}, [&] { ++closes; }).window;
  ASSERT_TRUE(w);
  double s = scaleGraphics;
  // 640 design units: 4 columns; 15 cards: 4 rows.
  ASSERT_EQ(w->views.size(), 15u);
  EXPECT_DOUBLE_EQ(w->views[0]->x, 300);
  EXPECT_DOUBLE_EQ(w->views[0]->body->xScale, 0.5);
  EXPECT_FALSE(w->cardButtons[0]->isEnabled());  // flying
  land();
  EXPECT_TRUE(w->cardButtons[0]->isEnabled());
  EXPECT_DOUBLE_EQ(w->views[0]->xScale, 2);
  EXPECT_DOUBLE_EQ(w->views[0]->x, contentW / 2 + 120 * s * (0 - 2 + 0.5) - 10 * s);
  EXPECT_DOUBLE_EQ(w->views[4]->y, 100 * s + 160 * s);
  EXPECT_DOUBLE_EQ(w->views[5]->x, w->views[1]->x);
  EXPECT_TRUE(w->scrollable);

  // The scene below gets no input; Escape closes the window instead.
  kit.key("escape");
  EXPECT_EQ(sceneEscapes, 0);
  EXPECT_TRUE(w->closed);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(windowSlot(*facemc).open());
  kit.key("escape");  // the screen's own Escape again
  EXPECT_EQ(sceneEscapes, 1);

  // The right button closes a view-only window, and so does a tap on a card.
  w = showCardPick(facemc, scene->buttons, 300, 40, list, 1, false).window;
  land();
  kit.rightClick(640, 600);
  EXPECT_TRUE(w->closed);
  w = showCardPick(facemc, scene->buttons, 300, 40, list, 1, false).window;
  land();
  tapView(w, 2);
  EXPECT_TRUE(w->closed);
}

TEST_F(CardPick, ALongGridScrollsByWheelAndDragWithinItsLimits) {
  TableRef list = cards(15);
  auto w = showCardPick(facemc, scene->buttons, 300, 40, list).window;
  land();
  double s = scaleGraphics;
  EXPECT_DOUBLE_EQ(w->cards->y, 0);
  kit.wheel(640, 400, 40);  // towards the player: the grid moves up
  EXPECT_DOUBLE_EQ(w->cards->y, -20 * s);
  kit.wheel(640, 400, -40);
  kit.wheel(640, 400, -40);
  EXPECT_DOUBLE_EQ(w->cards->y, 0);  // never below its top
  for (int i = 0; i < 100; ++i) kit.wheel(640, 400, 40);
  // At its lowest the last row stands just above the band of the options.
  double lastBottom = w->views.back()->contentBounds().yMax;
  EXPECT_LE(lastBottom, w->areaBottom);
  EXPECT_GT(lastBottom, w->areaBottom - 20 * s);
  EXPECT_LT(w->areaBottom, contentH - 70 * s);  // the options' bars reach 70 units up
  // Dragging on the dark background between the cards.
  w->scrollBy(1e6);
  double gapX = w->views[0]->x + 60 * s;  // between the first two columns
  kit.drag(gapX, 500, gapX, 300, 10);
  EXPECT_NEAR(w->cards->y, -200, 1);
  EXPECT_FALSE(w->closed);  // a drag is no tap

  // A grid that fits does not scroll; two rows no longer fit above the
  // band of a screen 360 units high, and scroll.
  w->closeMe();
  auto two = showCardPick(facemc, scene->buttons, 300, 40, cards(6)).window;
  EXPECT_TRUE(two->scrollable);
  two->closeMe();
  auto small = showCardPick(facemc, scene->buttons, 300, 40, cards(4)).window;
  land();
  EXPECT_FALSE(small->scrollable);
  kit.wheel(640, 400, 40);
  EXPECT_DOUBLE_EQ(small->cards->y, 0);
}

TEST_F(CardPick, SelectingSeveralCardsWithTheCounterAndConfirm) {
  TableRef list = cards(5);
  auto w = showCardPick(facemc, scene->buttons, 0, 0, list, 2, false, recorder()).window;
  ASSERT_TRUE(w && w->confirm_btn && w->amounttxt);
  land();
  EXPECT_EQ(w->amounttxt->text, "0/2");
  auto colour = [&] { return w->amounttxt->centre()->fillColor(); };
  EXPECT_FLOAT_EQ(colour().r, 1);  // red
  EXPECT_FLOAT_EQ(colour().g, 0.25f);
  tapView(w, 3);
  tapView(w, 1);
  EXPECT_EQ(w->amounttxt->text, "2/2");
  EXPECT_FLOAT_EQ(colour().g, 1);  // green
  EXPECT_EQ(w->marks->numChildren(), 2);
  tapView(w, 0);  // a third: allowed, but confirm does not act
  EXPECT_EQ(w->amounttxt->text, "3/2");
  EXPECT_TRUE(w->confirm_btn->disabled);
  tap(w->confirm_btn->obj);
  EXPECT_FALSE(w->closed);
  tapView(w, 0);  // taken back
  EXPECT_FALSE(w->confirm_btn->disabled);
  tap(w->confirm_btn->obj);
  EXPECT_TRUE(w->closed);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], at(list, 4));  // in the order selected
  EXPECT_EQ(picked[1], at(list, 2));
  EXPECT_TRUE(views[0]);

  // Not forced: white, confirm at once; nothing selected calls nothing.
  picked.clear();
  w = showCardPick(facemc, scene->buttons, 0, 0, cards(3), 3, false, recorder(), {}, false).window;
  ASSERT_TRUE(w);
  land();
  EXPECT_EQ(w->amounttxt->text, "0/3");
  EXPECT_FLOAT_EQ(colour().g, 1);
  EXPECT_FLOAT_EQ(colour().b, 1);
  EXPECT_FALSE(w->confirm_btn->disabled);
  tap(w->confirm_btn->obj);
  EXPECT_TRUE(w->closed);
  EXPECT_TRUE(picked.empty());
}

TEST_F(CardPick, AnUpgradePickPreviewsAndAsksFirst) {
  TableRef list = cards(3);
  int closes = 0;
  auto w = showCardPick(facemc, scene->buttons, 0, 0, list, 1, true, recorder(), [&] { ++closes; }).window;
  ASSERT_TRUE(w);
  land();
  // Hover: the upgraded copy lies over the card; the title turns light red.
  auto [x, y] = at(w->views[1]);
  kit.hover(x, y);
  ASSERT_TRUE(w->preview);
  EXPECT_EQ(w->preview->card_obj->num(k::lvl), 2);
  EXPECT_EQ(at(list, 2)->num(k::lvl), 1);  // the record itself is not changed
  EXPECT_DOUBLE_EQ(w->preview->x, w->views[1]->x);
  EXPECT_FLOAT_EQ(w->views[1]->ntxt->centre()->fillColor().g, 0.5f);
  kit.hover(5, 5);
  EXPECT_FALSE(w->preview);
  EXPECT_FLOAT_EQ(w->views[1]->ntxt->centre()->fillColor().g, 1);

  // A tap asks; cancel shows the grid again one frame later.
  tapView(w, 1);
  auto conf = confirmationOf(*facemc);
  ASSERT_TRUE(conf);
  EXPECT_FALSE(w->isVisible);
  auto confWindow = std::dynamic_pointer_cast<FaceWindow>(conf);
  ASSERT_TRUE(confWindow);
  ASSERT_GE(confWindow->modal->buttons->size(), 2u);
  BtnRef cancel = confWindow->modal->buttons->at(1);
  tap(cancel->obj);
  EXPECT_FALSE(confirmationOf(*facemc));
  kit.frame();
  EXPECT_TRUE(w->isVisible);
  EXPECT_TRUE(picked.empty());

  // OK hands over the listed record (the caller upgrades it), then closes.
  tapView(w, 1);
  confWindow = std::dynamic_pointer_cast<FaceWindow>(confirmationOf(*facemc));
  ASSERT_TRUE(confWindow);
  tap(confWindow->modal->buttons->at(0)->obj);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], at(list, 2));
  EXPECT_EQ(views[0], w->views[1]);
  EXPECT_TRUE(w->closed);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(windowSlot(*facemc).open());
  EXPECT_FALSE(confirmationOf(*facemc));
  EXPECT_EQ(modalCount(), 0u);
}

TEST_F(CardPick, OptionsFadeInInARowAndCloseTheWindow) {
  auto w = showCardPick(facemc, scene->buttons, 0, 0, cards(4), 1, false, recorder()).window;
  ASSERT_TRUE(w);
  int cancels = 0;
  BtnRef a = w->addOption(get_txt("cancel"), [&] { ++cancels; });
  BtnRef b = w->addOption("consume", {});
  double s = scaleGraphics;
  EXPECT_DOUBLE_EQ(a->obj->x, contentW / 2 - 50 * s);
  EXPECT_DOUBLE_EQ(b->obj->x, contentW / 2 + 50 * s);
  EXPECT_DOUBLE_EQ(a->obj->y, contentH - 60 * s);
  EXPECT_DOUBLE_EQ(a->obj->alpha, 0);
  kit.advance(300 + 40 * 4 + 450);
  EXPECT_DOUBLE_EQ(a->obj->alpha, 1);
  tap(a->obj);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(w->closed);
  EXPECT_TRUE(picked.empty());
}

TEST_F(CardPick, TheActionInterpretersPicksOpenHereAndCloseOnceHoweverTheyEnd) {
  installCardPickWindow();
  LayerQuestFace face(facemc);
  face.deckButton = [] { return std::pair<double, double>(50, 20); };
  TableRef list = cards(4);
  int closes = 0;
  std::vector<DeckCardView*> shown;
  auto ask = [&] {
    vm::CardPick p;
    p.list = list;
    p.upgradeable = true;
    p.hint = "Choose a card to upgrade";
    p.onPick = [&](const TableRef& card, DeckCardView* view) {
      picked.push_back(card);
      shown.push_back(view);
    };
    p.onClose = [&] { ++closes; };
    return face.openCardPick(p);
  };
  // Picked through the upgrade question: one pick with its view, one close.
  ASSERT_TRUE(ask());
  auto w = std::dynamic_pointer_cast<PickMc>(windowSlot(*facemc).open());
  ASSERT_TRUE(w);
  EXPECT_DOUBLE_EQ(w->views[0]->x, 50);
  EXPECT_EQ(hintGroup().tfHint ? hintGroup().tfHint->text() : "", "Choose a card to upgrade");
  land();
  tapView(w, 2);
  auto conf = std::dynamic_pointer_cast<FaceWindow>(confirmationOf(*facemc));
  ASSERT_TRUE(conf);
  tap(conf->modal->buttons->at(0)->obj);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], at(list, 3));
  EXPECT_EQ(shown[0], w->views[2].get());
  EXPECT_EQ(closes, 1);
  // Closed from outside (the pause switch): the close runs once too.
  ASSERT_TRUE(ask());
  EXPECT_TRUE(closeHeldWindow(*facemc));
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(picked.size(), 1u);
  // The screen goes: no close.
  ASSERT_TRUE(ask());
  closeAllModals();
  EXPECT_EQ(closes, 2);
  // Nothing to offer: false, nothing opens.
  for (std::size_t i = 1; i <= list->size(); ++i) at(list, i)->set(k::lvl, 2);
  EXPECT_FALSE(ask());
  EXPECT_EQ(closes, 2);
  cardPickWindow() = nullptr;
}

// A run screen opened through the scene switcher with the in-run top bar
// and a row of relics: the deck window its deck bar opens, and a pick of
// two with its options and counter. At every scroll position what shows
// of the cards stays clear of the top bar and of the band of the options.
TEST_F(CardPick, TheGridKeepsClearOfTheTopBarAndTheOptionsAtEveryScroll) {
  int owned = 0;
  for (const Value& r : relics()->items()) {
    const Table& rec = *r.tablePtr();
    if (rec.flag(k::hidden) || owned >= 8) continue;
    run->tbl(k::relics)->set(Key(rec.str(k::tag)), true);
    ++owned;
  }
  TableRef deck = cards(15);
  run->set(k::deck, deck);
  platform::GroupRef face;
  director().registerScreen("src/screenPickCheck", [&face](const Value&) {
    auto g = std::make_shared<LocalGroup>();
    g->name = "pickcheck";
    auto bg = platform::newRect(g, contentW / 2, contentH / 2, contentW, contentH);
    bg->setFillColor(0.2f, 0.17f, 0.22f);
    face = platform::newGroup(g);
    addTopBar(face, g->buttons);
    inject(g, g->buttons);
    return g;
  });
  director().changeScene("src/screenPickCheck");
  kit.frame();
  TopBar* bar = face ? topBarOf(*face) : nullptr;
  ASSERT_TRUE(bar);
  ASSERT_FALSE(bar->relicIcons.empty());
  double s = scaleGraphics;

  auto boundsOf = [](const platform::DisplayObject& o) { return o.contentBounds(); };
  auto overlap = [](const platform::Bounds& a, const platform::Bounds& b) {
    return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
  };
  // What shows of a card: its box cut to the grid's area while the grid scrolls.
  auto shown = [](const PickMc& w, const CardMc& v) {
    platform::Bounds b = v.contentBounds();
    if (w.clip->hasMaskRect()) {
      platform::Bounds m = w.clip->maskRect();
      b.yMin = std::max(b.yMin, m.yMin + w.y);
      b.yMax = std::min(b.yMax, m.yMax + w.y);
    }
    return b;
  };
  auto check = [&](const PickMc& w, const std::string& where) {
    SCOPED_TRACE(where);
    std::vector<platform::Bounds> taken;  // the strip's pieces, the options and the counter
    for (int i = 0; i < face->numChildren(); ++i) {
      const auto& o = face->child(i);
      // The relic row's name and rule lines show only while a relic is
      // hovered, which no open window lets happen.
      if ((o == bar->nameLine && bar->nameLine->text.empty()) || (o == bar->ruleLine && bar->ruleLine->text.empty()))
        continue;
      platform::Bounds b = boundsOf(*o);
      if (o->isVisible && b.width() > 0 && b.height() > 0) taken.push_back(b);
    }
    for (const auto& icon : bar->relicIcons) taken.push_back(boundsOf(*icon.mc));
    for (const auto& o : w.options) taken.push_back(boundsOf(*o->obj));
    if (w.amounttxt) taken.push_back(boundsOf(*w.amounttxt));
    int visible = 0;
    for (std::size_t i = 0; i < w.views.size(); ++i) {
      platform::Bounds b = shown(w, *w.views[i]);
      if (b.height() <= 0) continue;
      ++visible;
      for (const auto& t : taken)
        EXPECT_FALSE(overlap(b, t)) << "card " << i << " at y " << b.yMin << ".." << b.yMax << " meets " << t.yMin
                                    << ".." << t.yMax;
    }
    EXPECT_GT(visible, 0);
  };
  auto uncut = [&](const PickMc& w, std::size_t i) {
    platform::Bounds b = w.views[i]->contentBounds(), c = shown(w, *w.views[i]);
    return std::abs(b.yMin - c.yMin) < 0.5 && std::abs(b.yMax - c.yMax) < 0.5;
  };

  // The deck bar opens the deck, view-only: 15 cards, four rows.
  tap(bar->book);
  auto deckWindow = std::dynamic_pointer_cast<PickMc>(windowSlot(*face).open());
  ASSERT_TRUE(deckWindow);
  land();
  EXPECT_TRUE(deckWindow->scrollable);
  EXPECT_GE(deckWindow->areaTop, bar->bottomEdge());
  check(*deckWindow, "deck, top");
  EXPECT_TRUE(uncut(*deckWindow, 0));  // the first row whole below the bar
  kit.frames(2);
  kit.screenshot(shotPath("pick_deck_top.png"));
  for (int i = 0; i < 6; ++i) kit.wheel(640, 400, 40);
  check(*deckWindow, "deck, half way");
  for (int i = 0; i < 100; ++i) kit.wheel(640, 400, 40);
  check(*deckWindow, "deck, lowest");
  EXPECT_TRUE(uncut(*deckWindow, deckWindow->views.size() - 1));  // the last row whole above the band
  kit.frames(2);
  kit.screenshot(shotPath("pick_deck_lowest.png"));
  kit.key("escape");
  EXPECT_TRUE(deckWindow->closed);

  // A pick of two with Cancel, as a reward offers it.
  auto w = showCardPick(face, bar->buttons, bar->book->x, bar->book->y, cards(7), 2, false, recorder()).window;
  ASSERT_TRUE(w);
  w->addOption(get_txt("cancel"), {});
  land();
  kit.advance(1000);  // the options faded in
  check(*w, "pick, top");
  tapView(w, 1);
  for (int i = 0; i < 100; ++i) kit.wheel(640, 400, 40);
  check(*w, "pick, lowest");
  EXPECT_TRUE(uncut(*w, w->views.size() - 1));
  kit.frames(2);
  kit.screenshot(shotPath("pick_two_lowest.png"));
  // Scrolled half a row: a tap on the bar's height over the cut-off top of a
  // card is no tap on the card.
  for (int i = 0; i < 100; ++i) kit.wheel(640, 400, -40);
  for (int i = 0; i < 2; ++i) kit.wheel(640, 400, 40);
  const CardMcRef& first = w->views[0];
  platform::Bounds fb = first->contentBounds();
  ASSERT_LT(fb.yMin, w->areaTop + w->y);
  std::size_t before = w->selection.size();
  kit.tap(first->contentBounds().xMin + 20 * s, (fb.yMin + w->areaTop + w->y) / 2);
  EXPECT_EQ(w->selection.size(), before);
  kit.tap(first->contentBounds().xMin + 20 * s, w->areaTop + w->y + 20 * s);  // its part below the bar
  EXPECT_EQ(w->selection.size(), before + 1);
  w->closeMe();
}

TEST_F(CardPick, ThePickWindowOverABar) {
  platform::stage()->toBack();
  auto bg = platform::newRect(scene, 640, 360, 1280, 720);
  bg->setFillColor(0.2f, 0.17f, 0.22f);
  bg->toBack();
  TopBar& bar = addTopBar(facemc, scene->buttons);
  (void)bar;
  TableRef list = cards(7);
  auto w = showCardPick(facemc, scene->buttons, 100, 20, list, 2, false, recorder()).window;
  ASSERT_TRUE(w);
  w->addOption(get_txt("cancel"), {});
  land();
  tapView(w, 1);
  auto [x, y] = at(w->views[4]);
  kit.hover(x, y);
  kit.frames(2);
  kit.screenshot(shotPath("pick_window.png"));
}

}  // namespace
