/*
 * Builds the parts the point screens share and ties them to the run's top bar. PointFace puts that
 * bar into the layer when it is made and looks it up again for each refresh, so a call after the
 * layer is gone does nothing. Bar buttons ask the same layer's window slot whether they may act,
 * which holds them back while a window is open. Card picks go through showCardPick, with small
 * wrappers that turn its card view into the plain pointer the callers take.
 */
#include "src/pointScreens.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/rule_text.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/modal.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "core/card_pick.h"
#include "core/card_view.h"
#include "core/question.h"
#include "core/top_bar.h"
#include "platform/tween.h"

namespace vm {

void registerPointScreens() {
  registerShopScreen();
  registerRestScreen();
  registerMiniScreen();
  registerSkullsScreen();
  registerForgeScreen();
}

double U() { return scaleGraphics; }

Background coverBackground(const platform::GroupRef& parent, const std::string& path, double alpha) {
  Background b;
  b.area = platform::newRect(parent, contentW / 2, contentH / 2, contentW, contentH);
  b.area->setFillColor(0, 0, 0);
  b.area->alpha = 0;
  // With alpha 0 the area is invisible; this flag lets it take touches all the same.
  b.area->isHitTestable = true;
  b.picture = platform::newImage(parent, path);
  if (!b.picture) return b;
  // The larger ratio covers both directions: a 1000 x 1000 picture on a 1280 x 720 screen gets
  // 1.28 and loses 280 pixels above and below. The inner floors of 1 prevent a division by zero.
  b.scale = std::max(contentW / std::max(1.0, b.picture->width()), contentH / std::max(1.0, b.picture->height()));
  b.picture->setScale(b.scale);
  b.picture->x = contentW / 2;
  b.picture->y = contentH / 2;
  b.picture->alpha = alpha;
  return b;
}

bool windowOpen(const platform::Group& facemc) { return windowSlot(facemc).open() != nullptr; }

// ---- bar buttons and prices ------------------------------------------------------------

void BarButton::setText(const std::string& t, double width) {
  // The width is in content pixels, already scaled, unlike the w of addBarButton. It is fitted
  // again at every change, since a longer text may need a smaller size.
  if (!text) return;
  text->setText(t);
  fitTextFildByW(text, width);
}

// Scales w and size by U() itself but takes x and y as they come, so callers pass positions
// already scaled.
BarButton addBarButton(const platform::GroupRef& parent, const platform::GroupRef& facemc, const BtnList& buttons,
                       const std::string& text, double x, double y, double w, double size, std::function<void()> act,
                       std::function<bool()> disabled) {
  BarButton b;
  b.group = platform::newGroup(parent);
  b.group->x = x;
  b.group->y = y;
  b.bar = add_bar("black_bar3", w * U());
  b.group->insert(b.bar);
  b.text = platform::newText(b.group, text, 0, 0, mainFont(), size * U());
  fitTextFildByW(b.text, (w - 4) * U());
  b.btn = newBtn(b.group);
  b.btn->w = w * U();
  // A thin bar still gets a touch height of 20 units.
  b.btn->h = std::max(b.bar->h, 20 * U());
  addOverOutBrightness(b.btn, b.bar);
  // Held weakly, so a button in the list does not keep the layer alive. Once the layer is gone
  // only the caller's own test can disable the button.
  std::weak_ptr<platform::Group> face = facemc;
  b.btn->disabledFn = [face, disabled = std::move(disabled)]() -> Value {
    auto f = face.lock();
    return (f && windowOpen(*f)) || (disabled && disabled());
  };
  b.btn->onAct(std::move(act));
  buttons->push_back(b.btn);
  return b;
}

void PriceLabel::set(int price) {
  if (text) text->setText(std::to_string(price));
}

void PriceLabel::colour(float r, float g, float b) {
  if (text) text->setFillColor(r, g, b);
}

PriceLabel addPriceLabel(const platform::GroupRef& parent, int price, double x, double y) {
  PriceLabel p;
  p.group = platform::newGroup(parent);
  p.group->x = x;
  p.group->y = y;
  p.text = platform::newText(p.group, std::to_string(price), 0, 0, mainFont(), 12 * U());
  p.text->anchorX = 0;
  auto coin = platform::newImage(p.group, kCoinImage);
  if (coin) {
    coin->setScale(U() / 2);
    coin->x = -coin->contentWidth() / 2 - 2 * U();
  }
  // The coin and the number together are centred on (x, y).
  double w = p.text->width() + (coin ? coin->contentWidth() + 2 * U() : 0);
  // With a number 20 wide and a coin 10 wide at scale 1 the total is 32: the number runs from -4
  // to 16 and the coin from -16 to -6. PriceLabel::set does not repeat this, so a longer price
  // later grows to the right.
  p.text->x = w / 2 - p.text->width();
  if (coin) coin->x = p.text->x - 2 * U() - coin->contentWidth() / 2;
  return p;
}

// ---- the top bar ---------------------------------------------------------------------------

PointFace::PointFace(const platform::GroupRef& facemc, const BtnList& buttons)
    : LayerQuestFace(facemc), buttons_(buttons) {
  // The bar must exist before refreshPotions below, which finds it through the layer. The two
  // functions stored in between capture this, which holds because the face cannot be copied.
  addTopBar(facemc, buttons);
  goldCounter = [this] { return goldIconPos(); };
  deckButton = [this] { return deckButtonPos(); };
  refreshPotions();
}

PointFace::~PointFace() = default;

TopBar* PointFace::bar() const { return layer() ? topBarOf(*layer()) : nullptr; }

void PointFace::refreshRelics() {
  if (TopBar* b = bar()) b->refreshRelics();
}

void PointFace::moneyRefresh() {
  if (TopBar* b = bar()) b->moneyRefresh();
}

void PointFace::hpRefresh() {
  if (TopBar* b = bar()) b->hpRefresh();
}

void PointFace::bookRefresh() {
  if (TopBar* b = bar()) b->bookRefresh();
}

void PointFace::refreshPotions() {
  // The namespace is needed: inside the class the plain name finds this method, which takes no
  // argument.
  if (TopBar* b = bar()) vm::refreshPotions(*b);
}

bool PointFace::openCardPick(CardPick pick) {
  // While a pick window is already open the base class handles the request. Otherwise the window
  // opens from the deck button, and the result tells whether a window is open, so a pick settled
  // at once also gives false.
  if (cardPickWindow()) return LayerQuestFace::openCardPick(std::move(pick));
  auto [x, y] = deckButtonPos();
  ShowPickResult r = showCardPick(layer(), buttons_, x, y, pick.list, pick.amount, pick.upgradeable,
                                  [onPick = pick.onPick](const TableRef& card, const CardMcRef& view) {
                                    if (onPick) onPick(card, view.get());
                                  },
                                  pick.onClose);
  return r.window != nullptr;
}

std::pair<double, double> PointFace::deckButtonPos() const {
  TopBar* b = bar();
  if (b && b->book) return {b->book->x, b->book->y};
  // Without a bar or its book icon, cards still get a place near the right end of the top row to
  // fly to.
  return {contentW - 80 * U(), topY};
}

std::pair<double, double> PointFace::goldIconPos() const {
  TopBar* b = bar();
  if (b && b->moneyico) return {b->moneyico->x, b->moneyico->y};
  return {10 * U(), topY};
}

// Counted from 1: potion 1 is at 174 units and potion 2 at 198.
std::pair<double, double> PointFace::potionSlotPos(int n) const { return {(150 + 24 * n) * U(), topY}; }

platform::GroupRef PointFace::addChainedBar(double w) {
  TopBar* b = bar();
  return b ? b->addChainedBar(w) : nullptr;
}

// ---- card views ----------------------------------------------------------------------------

PointCard addPointCard(const platform::GroupRef& parent, const TableRef& card,
                       const std::optional<std::string>& cls, double s) {
  PointCard c;
  CardMcRef mc = createCardMC(parent, card, nullptr, cls, s);
  // The callers size the card themselves: 100 x 150 units of s.
  mc->body->setScale(1);
  // view and deckView are the same object under two types, so a redraw through deckView changes
  // the view on the screen.
  c.view = mc;
  // The two functions hold the card weakly, so a caller that keeps one does not keep the card
  // alive, and a call after it is gone does nothing.
  std::weak_ptr<CardMc> weak = mc;
  c.restoreTitle = [weak] {
    if (auto v = weak.lock()) v->updateTitleText();
  };
  c.tintTitle = [weak](float r, float g, float b) {
    auto v = weak.lock();
    if (v && v->ntxt) v->ntxt->setFillColor(r, g, b);
  };
  c.deckView = mc;
  return c;
}

// ---- card picks --------------------------------------------------------------------------------

bool pickUpgradeable(const Table& card) { return canUpgrade(card); }

PointPick pickCards(PointFace& face, double sx, double sy, const TableRef& list, bool upgradeable, PickTaken onPick,
                    std::function<void()> onClose) {
  PointPick out;
  ShowPickResult r = showCardPick(face.layer(), face.buttons(), sx, sy, list, 1, upgradeable,
                                  [onPick = std::move(onPick)](const TableRef& card, const CardMcRef& view) {
                                    if (onPick) onPick(card, view.get());
                                  },
                                  std::move(onClose));
  out.resolved = r.resolved;
  out.open = r.window != nullptr;
  // Without a window addOption stays empty, and calling an empty std::function throws, so callers
  // test open first. If resolved is set, onPick may have run before this function returns.
  if (r.window) {
    std::weak_ptr<PickMc> weak = r.window;
    out.addOption = [weak](const std::string& text, std::function<void()> act) {
      if (auto w = weak.lock()) w->addOption(text, std::move(act));
    };
  }
  return out;
}

}  // namespace vm
