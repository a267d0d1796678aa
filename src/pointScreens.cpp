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
#include "core/question.h"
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
  b.area->isHitTestable = true;
  b.picture = platform::newImage(parent, path);
  if (!b.picture) return b;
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
  if (!text) return;
  text->setText(t);
  fitTextFildByW(text, width);
}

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
  b.btn->h = std::max(b.bar->h, 20 * U());
  addOverOutBrightness(b.btn, b.bar);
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
  p.text->x = w / 2 - p.text->width();
  if (coin) coin->x = p.text->x - 2 * U() - coin->contentWidth() / 2;
  return p;
}

// ---- the top bar ---------------------------------------------------------------------------
// Until the run's shared top bar is there, a plain strip: gold, hit points,
// the deck count and the potion belt along the top edge.

struct PointFace::Bar {
  std::weak_ptr<platform::Group> face;
  platform::GroupRef strip, potions;
  platform::TextRef gold, hp, deck;
  double nextX = 0;
};

PointFace::PointFace(const platform::GroupRef& facemc, const BtnList& buttons)
    : LayerQuestFace(facemc), buttons_(buttons), bar_(std::make_unique<Bar>()) {
  topY = 22 * U();
  Bar& b = *bar_;
  b.face = facemc;
  b.strip = platform::newGroup(facemc);
  auto back = platform::newRect(b.strip, contentW / 2, topY, contentW, 28 * U());
  back->setFillColor(0.05f, 0.04f, 0.07f);
  back->alpha = 0.8;
  auto text = [&](double x) {
    auto t = platform::newText(b.strip, "", x, topY, mainFont(), 12 * U());
    t->anchorX = 0;
    return t;
  };
  b.gold = text(14 * U());
  b.hp = text(70 * U());
  b.deck = text(contentW - 90 * U());
  b.potions = platform::newGroup(b.strip);
  b.nextX = 180 * U() + 3 * 24 * U();
  goldCounter = [this] { return goldIconPos(); };
  deckButton = [this] { return deckButtonPos(); };
  moneyRefresh();
  hpRefresh();
  bookRefresh();
  refreshPotions();
}

PointFace::~PointFace() = default;

void PointFace::refreshRelics() {}

void PointFace::moneyRefresh() {
  if (bar_->gold) bar_->gold->setText(formatNumber(login_obj()->num(k::money)));
}

void PointFace::hpRefresh() {
  const TableRef& run = login_obj();
  if (run->num(k::hp) > run->num(k::hpmax)) run->set(k::hp, run->num(k::hpmax));
  if (bar_->hp) bar_->hp->setText(formatNumber(run->num(k::hp)) + "/" + formatNumber(run->num(k::hpmax)));
}

void PointFace::bookRefresh() {
  ConstTableRef deck = login_obj()->tbl(k::deck);
  if (bar_->deck) bar_->deck->setText("[" + std::to_string(deck ? deck->size() : 0) + "]");
}

void PointFace::refreshPotions() {
  cleanGroup(bar_->potions);
  const TableRef& run = login_obj();
  ConstTableRef belt = run->tbl(k::potions);
  int slots = static_cast<int>(run->num(k::potions_max, 3));
  for (int i = 1; i <= slots; ++i) {
    auto [x, y] = potionSlotPos(i);
    std::string tag = belt && belt->size() >= static_cast<std::size_t>(i) ? belt->at(i).asString() : "";
    platform::ImageRef pic;
    if (!tag.empty()) {
      pic = platform::newImage(bar_->potions, potionImage(tag));
      if (!pic) pic = platform::newImage(bar_->potions, std::string(POTION_IMAGE_MISSING));
    }
    if (pic) {
      pic->setScale(U() / 4);
      pic->x = x;
      pic->y = y;
    } else {
      auto slot = platform::newRoundedRect(bar_->potions, x, y, 18 * U(), 18 * U(), 4 * U());
      slot->setFillColor(0.2f, 0.2f, 0.25f);
    }
  }
}

bool PointFace::openCardPick(CardPick pick) {
  if (cardPickWindow()) return LayerQuestFace::openCardPick(std::move(pick));
  if (pick.amount != 1) {
    log("a pick of several cards waits for the shared pick window");
    return false;
  }
  auto [x, y] = deckButtonPos();
  PointPick p = pickCards(*this, x, y, pick.list, pick.upgradeable, pick.onPick, pick.onClose);
  return p.open;
}

std::pair<double, double> PointFace::deckButtonPos() const { return {contentW - 80 * U(), topY}; }
std::pair<double, double> PointFace::goldIconPos() const { return {10 * U(), topY}; }
std::pair<double, double> PointFace::potionSlotPos(int n) const { return {(150 + 24 * n) * U(), topY}; }

platform::GroupRef PointFace::addChainedBar(double w) {
  auto g = platform::newGroup(bar_->strip);
  g->x = bar_->nextX + w / 2;
  g->y = topY;
  auto bar = add_bar("black_bar3", w);
  g->insert(bar);
  bar_->nextX += w + 4 * U();
  return g;
}

// ---- card views ----------------------------------------------------------------------------
// Until the shared card view is there: a plate with the title, the cost
// and the rule text.

namespace {

class PlainCardView : public DeckCardView {
 public:
  std::weak_ptr<platform::Group> view;
  TableRef card;
  std::function<void()> redraw;
  bool shown() const override {
    auto v = view.lock();
    return v && !v->isRemoved();
  }
  void update() override {
    if (redraw) redraw();
  }
};

}  // namespace

PointCard addPointCard(const platform::GroupRef& parent, const TableRef& card,
                       const std::optional<std::string>& cls, double s) {
  PointCard c;
  c.view = platform::newGroup(parent);
  auto body = platform::newGroup(c.view);
  auto title = std::make_shared<platform::TextRef>();
  auto dv = std::make_shared<PlainCardView>();
  dv->view = c.view;
  dv->card = card;
  std::weak_ptr<platform::Group> weakBody = body;
  std::string own = cls.value_or(card->str(k::class_));
  dv->redraw = [weakBody, card, s, title, own] {
    auto b = weakBody.lock();
    if (!b) return;
    cleanGroup(b);
    auto plate = platform::newRoundedRect(b, 0, 0, 100 * s, 150 * s, 8 * s);
    plate->setFillColor(0.14f, 0.11f, 0.17f);
    plate->strokeWidth = 3 * s;
    plate->setStrokeColor(own == "none" ? 0.6f : 0.83f, own == "none" ? 0.6f : 0.69f, own == "none" ? 0.6f : 0.42f);
    Value e = card->get(k::energy);
    auto cost = platform::newText(b, e.isNil() ? "" : e.toDisplay(), -40 * s, -62 * s, mainFont(), 14 * s);
    cost->setFillColor(0.95f, 0.85f, 0.5f);
    std::string name = get_name(card->str(k::tag));
    if (cardLevel(*card) > 1) name += "+";
    *title = platform::newText(b, name, 0, -40 * s, mainFont(), 11 * s);
    fitTextFildByW(*title, 84 * s);
    auto rule = platform::newText(b, getCardDesc(*card), 0, 30 * s, mainFont(), 8 * s, 84 * s,
                                  platform::TextAlign::Center);
    (void)rule;
  };
  dv->redraw();
  c.restoreTitle = [title] {
    if (*title) (*title)->setFillColor(1, 1, 1);
  };
  c.tintTitle = [title](float r, float g, float b) {
    if (*title) (*title)->setFillColor(r, g, b);
  };
  c.deckView = dv;
  return c;
}

// ---- card picks --------------------------------------------------------------------------------

bool pickUpgradeable(const Table& card) { return canUpgrade(card); }

namespace {

// Until the shared pick window is there: the cards in a grid over a dark
// cover; a tap picks, the options close.
struct PlainPick {
  std::weak_ptr<ModalWindow> modal;  // the window's group holds the pick
  platform::GroupRef row;
  bool ended = false;
  std::function<void()> onClose;
  std::vector<BtnRef> options;
  void end() {
    if (ended) return;
    ended = true;
    close();
  }
  void close() {
    removeHint();
    if (auto m = modal.lock()) m->close();
  }
  void placeOptions() {
    double n = static_cast<double>(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
      options[i]->obj->x = contentW / 2 + (static_cast<double>(i) - (n - 1) / 2) * 90 * U();
      options[i]->obj->y = contentH - 30 * U();
    }
  }
};

}  // namespace

PointPick pickCards(PointFace& face, double sx, double sy, const TableRef& list, bool upgradeable, PickTaken onPick,
                    std::function<void()> onClose) {
  PointPick out;
  TableRef offer = Table::make();
  offer->readAsArray = true;
  if (list)
    for (const Value& v : list->items())
      if (v.isTable() && (!upgradeable || pickUpgradeable(*v.tablePtr()))) offer->push(v);
  if (offer->size() == 0) {
    show_msg(get_txt("nothing_to_pick_from"));
    return out;
  }
  if (offer->size() == 1) {
    out.resolved = true;
    if (onPick) onPick(offer->writableRef(offer->at(1)), nullptr);
    return out;
  }
  (void)sx, (void)sy;
  auto pick = std::make_shared<PlainPick>();
  ModalRef modal = openModal(0.75);
  pick->modal = modal;
  pick->onClose = std::move(onClose);
  auto win = modal->group;
  win->user = pick;
  windowSlot(*face.layer()).wnd = win;
  std::weak_ptr<PlainPick> weak = pick;
  std::weak_ptr<platform::Group> layer = face.layer();
  std::weak_ptr<platform::Group> winWeak = win;
  modal->onClose = [weak, layer, winWeak] {
    auto p = weak.lock();
    if (auto l = layer.lock()) {
      WindowSlot& slot = windowSlot(*l);
      if (slot.wnd.lock() == winWeak.lock()) slot.wnd.reset();
    }
    if (!p) return;
    p->ended = true;
    removeHint();
    if (p->onClose) {
      auto fn = std::move(p->onClose);
      fn();
    }
  };
  modal->actEscape = [weak] {
    if (auto p = weak.lock()) p->end();
  };
  double s = U() * 0.9;
  std::size_t n = offer->size();
  std::size_t cols = std::min<std::size_t>(n, 6);
  for (std::size_t i = 0; i < n; ++i) {
    TableRef card = offer->writableRef(offer->at(i + 1));
    PointCard view = addPointCard(win, card, std::nullopt, s);
    double col = static_cast<double>(i % cols), row = static_cast<double>(i / cols);
    view.view->x = contentW / 2 + (col - (static_cast<double>(cols) - 1) / 2) * 110 * s;
    view.view->y = 100 * s + row * 160 * s;
    auto b = newBtn(view.view);
    b->w = 100 * s;
    b->h = 150 * s;
    addOverOutBrightness(b);
    auto dv = view.deckView;
    b->onAct([weak, card, dv, onPick] {
      auto p = weak.lock();
      if (!p || p->ended) return;
      p->ended = true;
      if (onPick) onPick(card, dv.get());
      p->close();
    });
    modal->buttons->push_back(b);
  }
  out.open = true;
  out.addOption = [weak](const std::string& text, std::function<void()> act) {
    auto p = weak.lock();
    auto m = p ? p->modal.lock() : nullptr;
    if (!m || p->ended) return;
    auto g = platform::newGroup(m->group);
    auto bar = add_bar("black_bar3", 80 * U());
    g->insert(bar);
    platform::newText(g, text, 0, 0, mainFont(), 13 * U());
    auto b = newBtn(g);
    b->w = 80 * U();
    b->h = 20 * U();
    addOverOutBrightness(b, bar);
    b->onAct([weak, act = std::move(act)] {
      auto pp = weak.lock();
      if (!pp || pp->ended) return;
      pp->ended = true;
      if (act) act();
      pp->close();
    });
    m->buttons->push_back(b);
    p->options.push_back(b);
    p->placeOptions();
  };
  return out;
}

}  // namespace vm
