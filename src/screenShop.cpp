/*
 * Builds the shop scene and carries a purchase from the tap to the changed picture. build() draws
 * the stock, finds a scale at which the grid fits, and gives the stock's items a view, a price
 * label and a button at the same index. A tap passes tapTest(), then a question window, and the
 * window's OK runs a buy function. The buy functions let the core's purchase routine decide and
 * touch the screen only when it answers Bought. The Shop object lives in the scene's data; its
 * button handlers reach it through weak pointers or guarded().
 */
#include "src/screenShop.h"

#include <algorithm>
#include <memory>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/deck.h"
#include "core/question.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "framework/tavikSounds.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/pointScreens.h"

namespace vm {

namespace {

using Kind = ShopItem::Kind;
using platform::tween::Prop;

// Has to be owned by a shared_ptr before build() runs, because the button handlers are made with
// shared_from_this().
struct Shop : PointScreen<Shop> {
  platform::GroupRef gamemc, facemc;
  PointFaceRef face;
  ShopScene state;
  double s = 1;

  // What is shown for one stock item. Some fields stay empty by kind: card is filled by addCard(),
  // caption by addRemoval(). A price without a group means the label has been dropped.
  struct ItemView {
    platform::GroupRef mc;
    PriceLabel price;
    BtnRef btn;
    PointCard card;
    platform::TextRef caption;  // the removal's
  };
  // Parallel to state.stock.items. Bought items stay in both vectors, so an index captured by a
  // handler keeps naming the same item for the whole visit.
  std::vector<ItemView> views;
  OutlinedTextRef relicName, relicRule, potionName, potionRule;
  BarButton exit;
  bool exitAsked = false;

  // The index is not checked; it must come from the loop in build().
  ShopItem& item(std::size_t i) { return state.stock.items[i]; }

  // ---- layout ------------------------------------------------------------------
  double area() const { return contentH - 80 * U(); }
  // Cells count from 1, five to a row, and the result is the cell's centre. Cell 7 gives c = 1 and
  // r = 1: one column left of the middle, in the second row. Cell 10 gives c = 4 and r = 1, the
  // right end of that row.
  std::pair<double, double> cell(int i) const {
    int c = (i - 1) % 5, r = (i - 1) / 5;
    double a = area();
    return {contentW / 2 + (c - 2) * 130 * s, contentH - a + a * (2 * r + 1) / 4 - 8 * U()};
  }
  // Columns are 130 * s apart, so half of that right of the middle is the border between the third
  // and fourth columns. The relics and potions centre on it, 80 * s apart in height.
  double blockX() const { return contentW / 2 + 65 * s; }
  double relicY() const { return contentH - area() + 3 * area() / 4 - 60 * s; }
  double potionY() const { return contentH - area() + 3 * area() / 4 + 20 * s; }

  // ---- prices ------------------------------------------------------------------
  void refresh() {
    double money = login_obj()->num(k::money);
    for (std::size_t i = 0; i < views.size(); ++i) {
      ItemView& v = views[i];
      // A sold item's label is gone, so there is nothing to colour.
      if (!v.price.group || v.price.group->isRemoved()) continue;
      const ShopItem& it = item(i);
      // Too dear wins over reduced: a reduced price of 60 is red with 50 gold and green with 60,
      // since an equal sum is enough.
      if (it.price > money) v.price.colour(5.f / 6, 1.f / 6, 1.f / 6);
      else if (it.reduced) v.price.colour(1.f / 6, 5.f / 6, 1.f / 6);
    }
  }

  // Clearing the pointer as well as the picture is what makes refresh() pass over this item.
  void dropPrice(std::size_t i) {
    removeMe(views[i].price.group);
    views[i].price.group = nullptr;
  }

  // The gold test (and the belt's) a tap makes; true when the confirmation may open.
  bool tapTest(std::size_t i) {
    // Nothing is paid here: Bought means that the purchase could go through, and the buy function
    // settles it after the question. A Gone item is refused without a message.
    switch (shopCheck(*login_obj(), item(i))) {
      case ShopResult::TooPoor: show_msg(get_txt("not_enought_money")); return false;
      case ShopResult::NoRoom: show_msg(get_txt("too_much_potions")); return false;
      case ShopResult::Gone: return false;
      case ShopResult::Bought: return true;
    }
    // Reached only by a value outside the four cases above.
    return false;
  }

  // Only asks. The cancel side is empty, so refusing changes neither gold nor stock. The ok runs
  // some time later, which is why the callers pass one wrapped in guarded().
  void confirm(const std::string& title, const std::string& desc, int price, std::function<void()> ok) {
    std::vector<std::string> lines = {title, desc, "",
                                      get_txt("cost") + ": %y%" + std::to_string(price) + "%y% " + get_txt("money")};
    show_wnd_question(facemc, lines, std::move(ok), [] {});
  }


  // ---- the items -----------------------------------------------------------------
  BtnRef itemButton(std::size_t i, const platform::ObjRef& obj, double w, double h) {
    // Makes the button and files it under the item's index, but does not hand it to the scene; the
    // callers do that once their handlers are set.
    auto b = newBtn(obj);
    b->w = w;
    b->h = h;
    // The button is stored inside the Shop, so a strong pointer in its handler would make a cycle
    // and keep both alive.
    std::weak_ptr<platform::Group> face = facemc;
    std::weak_ptr<Shop> weak = shared_from_this();
    // Asked later, not now: the button is off when the screen is gone, a window is open, or the
    // item is sold. The last test also covers a bought card while it flies to the deck.
    b->disabledFn = [face, weak, i]() -> Value {
      auto f = face.lock();
      auto self = weak.lock();
      return !self || (f && windowOpen(*f)) || self->item(i).sold;
    };
    state.itemButtons[i] = b;
    views[i].btn = b;
    return b;
  }

  void addCard(std::size_t i, int cellNo) {
    ShopItem& it = item(i);
    auto [x, y] = cell(cellNo);
    ItemView& v = views[i];
    v.card = addPointCard(gamemc, it.card, it.card->str(k::class_), s);
    v.mc = v.card.view;
    v.mc->x = x;
    v.mc->y = y;
    // The label goes into facemc, not into the card's view, so dropPrice() can take it away while
    // the card itself flies off.
    v.price = addPriceLabel(facemc, it.price, x, y + 91 * s);
    auto b = itemButton(i, v.mc, 80 * s, 160 * s);
    std::weak_ptr<Shop> weak = shared_from_this();
    // The title turns greenish when the gold suffices and reddish when not. The gold is read at
    // each hover, so the tint follows what was spent since the screen was built.
    b->onOver = [weak, i] {
      auto self = weak.lock();
      if (!self) return;
      bool can = affordable(*login_obj(), self->item(i).price);
      if (self->views[i].card.tintTitle) self->views[i].card.tintTitle(can ? 0.5f : 1, can ? 1 : 0.5f, 0.5f);
    };
    b->onOut = [weak, i] {
      auto self = weak.lock();
      if (self && self->views[i].card.restoreTitle) self->views[i].card.restoreTitle();
    };
    b->onAct(guarded([i](Shop& self) { self.tapCard(i); }));
    scene.lock()->buttons->push_back(b);
  }

  void tapCard(std::size_t i) {
    if (!tapTest(i)) return;
    ShopItem& it = item(i);
    confirm(get_name(it.tag), getCardDesc(*it.card), it.price, guarded([i](Shop& self) { self.buyCard(i); }));
  }

  void buyCard(std::size_t i) {
    ShopItem& it = item(i);
    sound_play("shop_buy_card");
    // Any other answer leaves the card, its price and the gold display as they are.
    if (buyShopCard(it) != ShopResult::Bought) return;
    face->moneyRefresh();
    refresh();
    dropPrice(i);
    // The card flies to the deck button, shrinking, and goes.
    if (auto mc = views[i].mc) {
      // The place on the screen has to be read before the insert, while the card still belongs to
      // gamemc. Afterwards it is set again in the new parent, so the flight starts where the card
      // stood.
      double cx = 0, cy = 0;
      mc->localToContent(0, 0, cx, cy);
      facemc->insert(mc);
      mc->x = cx;
      mc->y = cy;
      auto [bx, by] = face->deckButtonPos();
      platform::tween::to(mc, {{Prop::X, bx - 10 * U()}, {Prop::Y, by}, {Prop::XScale, 0.2}, {Prop::YScale, 0.2}},
                          platform::tween::Params(500, platform::tween::Easing::OutQuad,
                                                  [](platform::DisplayObject& o) {
                                                    // The scene may have been torn down during the half
                                                    // second of flight.
                                                    if (!o.isRemoved()) o.removeSelf();
                                                  }));
    }
    face->bookRefresh();
  }

  void addRemoval(std::size_t i) {
    // The service has a fixed cell, the last of the grid, however many cards the stock holds.
    auto [x, y] = cell(10);
    ItemView& v = views[i];
    v.mc = platform::newGroup(facemc);
    v.mc->x = x;
    v.mc->y = y;
    auto deckPic = platform::newImage(v.mc, "image/deck.png");
    double picH = 0;
    if (deckPic) {
      // The deck picture is drawn large for every screen that shows it:
      // it stands 80 units of s high, as high as the service's hit area.
      deckPic->setScale(80 * s / std::max(1.0, deckPic->height()));
      // Read after scaling: with s = 1 a picture 200 high gets scale 0.4 and picH 80, which puts
      // the caption 40 plus 12 units above the middle. Without a picture picH stays 0 and the
      // caption moves down.
      picH = deckPic->contentHeight();
    }
    auto caption = newOutlinedText(v.mc, get_txt("remove"), 0, -picH / 2 - 12 * U(), mainFont(), 18 * U(),
                                   Colour{}, Colour::grey(0));
    v.caption = caption->centre();
    auto captionRef = caption;
    v.price = addPriceLabel(facemc, item(i).price, x, y + 91 * s);
    auto b = itemButton(i, v.mc, 40 * s, 80 * s);
    addOverOutBrightness(b, v.mc);
    // remove() reads this back by its exact type, OutlinedTextRef; another type stored here would
    // leave the caption unchanged after the sale.
    b->data = captionRef;
    b->onAct(guarded([i](Shop& self) { self.tapRemoval(i); }));
    scene.lock()->buttons->push_back(b);
  }

  void tapRemoval(std::size_t i) {
    if (!tapTest(i)) return;
    sound_play("shop_remove_card");
    auto [bx, by] = face->deckButtonPos();
    // The card is picked first and the price confirmed second, in askRemoval(). The choice comes
    // back later, so the handler checks that the screen still lives.
    PointPick pick = pickCards(*face, bx, by, login_obj()->tbl(k::deck), false,
                               [weak = weak_from_this(), i](const TableRef& card, DeckCardView*) {
                                 auto self = weak.lock();
                                 if (self && self->alive()) self->askRemoval(i, card);
                               });
    if (pick.open && pick.addOption) pick.addOption(get_txt("cancel"), {});
  }

  void askRemoval(std::size_t i, const TableRef& card) {
    // A card without a numeric level is given level 1 in its own table, and keeps it even if the
    // player then cancels.
    if (!card->get(k::lvl).isNumber()) card->set(k::lvl, 1);
    std::string name = get_name(card->str(k::tag));
    // From level 2 on the name carries a plus: "Strike" at level 2 becomes "%g%Strike+%g%".
    if (cardLevel(*card) > 1) name = "%g%" + name + "+%g%";
    std::string hint = get_txt("remove_card_hint");
    // The first NAME in the translated hint is replaced; a hint without one is shown unchanged.
    if (auto at = hint.find("NAME"); at != std::string::npos) hint.replace(at, 4, name);
    std::vector<std::string> lines = {get_txt("confirming"), hint, "",
                                      get_txt("cost") + ": %y%" + std::to_string(item(i).price) + "%y% " +
                                          get_txt("money")};
    // The captured card reference keeps its table alive until the question is answered.
    show_wnd_question(facemc, lines, guarded([i, card](Shop& self) { self.remove(i, card); }), [] {});
  }

  void remove(std::size_t i, const TableRef& card) {
    if (buyShopRemoval(item(i), card) != ShopResult::Bought) return;
    face->moneyRefresh();
    refresh();
    // Unlike a relic or potion, the service stays in view with a new caption, and only its price
    // goes.
    if (auto caption = std::any_cast<OutlinedTextRef>(&views[i].btn->data)) (*caption)->setText(get_txt("sold out"));
    dropPrice(i);
    face->bookRefresh();
  }

  void infoLines(bool relic, const std::string& name, const std::string& rule, double x) {
    OutlinedTextRef n = relic ? relicName : potionName;
    OutlinedTextRef r = relic ? relicRule : potionRule;
    for (auto [t, text] : {std::pair{n, name}, std::pair{r, rule}}) {
      t->setText(text);
      t->x = std::max(x, t->getWidth() / 2);
    }
  }

  void addSmall(std::size_t i, int slot) {
    ShopItem& it = item(i);
    bool relic = it.kind == Kind::Relic;
    // Slots count from 1 and slot 2 stands on blockX(): slot 1 is 60 * s to its left, slot 3 as
    // far to its right.
    double x = blockX() + (slot - 2) * 60 * s, y = relic ? relicY() : potionY();
    ItemView& v = views[i];
    v.mc = platform::newGroup(facemc);
    v.mc->x = x;
    v.mc->y = y;
    std::string name, rule;
    if (relic) {
      ConstTableRef robj = findRelic(catalogue(), it.tag);
      // A relic missing from the catalogue, or one without a numeric scin, takes picture 102; the
      // tag then stands in for a missing relic's name.
      std::string scin = robj && robj->get(k::scin).isNumber() ? formatNumber(robj->num(k::scin)) : "102";
      auto pic = platform::newImage(v.mc, "image/arts/item_" + scin + ".png");
      if (!pic) pic = platform::newImage(v.mc, "image/arts/item_102.png");
      if (pic) pic->setScale(s / 2);
      name = robj ? getRelicName(*robj) : it.tag;
      rule = robj ? getRelicDesc(*robj).text : "";
    } else {
      auto pic = platform::newImage(v.mc, potionImage(it.tag));
      if (!pic) pic = platform::newImage(v.mc, std::string(POTION_IMAGE_MISSING));
      if (pic) pic->setScale(s / 2);
      name = get_name(it.tag);
      ConstTableRef potion = catalogue().findPotion(it.tag);
      rule = potion ? getCardDesc(*potion) : "";
    }
    v.price = addPriceLabel(facemc, it.price, x, y + 24 * s);
    auto b = itemButton(i, v.mc, 30 * s, 30 * s);
    addOverOutBrightness(b, v.mc);
    // addOverOutBrightness() has just set its own handlers. They are kept and called first, since
    // plain assignment below would lose the brightening.
    auto over = b->onOver, out = b->onOut;
    std::weak_ptr<Shop> weak = shared_from_this();
    b->onOver = [weak, over, relic, name, rule, x] {
      if (over) over();
      if (auto self = weak.lock()) self->infoLines(relic, name, rule, x);
    };
    b->onOut = [weak, out, relic] {
      if (out) out();
      if (auto self = weak.lock()) self->infoLines(relic, "", "", 0);
    };
    b->onAct(guarded([i, name, rule](Shop& self) { self.tapSmall(i, name, rule); }));
    scene.lock()->buttons->push_back(b);
  }

  void tapSmall(std::size_t i, const std::string& name, const std::string& rule) {
    if (!tapTest(i)) return;
    bool relic = item(i).kind == Kind::Relic;
    sound_play(relic ? "shop_buy_relic" : "shop_buy_potion");
    confirm(name, rule, item(i).price, guarded([i, relic](Shop& self) { relic ? self.buyRelic(i) : self.buyPotion(i); }));
  }

  void buyRelic(std::size_t i) {
    if (buyShopRelic(item(i), face.get()) != ShopResult::Bought) return;
    face->moneyRefresh();
    // The view and price go first, then refresh() reddens the remaining prices that the reduced
    // gold no longer covers.
    removeMe(views[i].mc);
    dropPrice(i);
    refresh();
    face->refreshRelics();
  }

  void buyPotion(std::size_t i) {
    if (buyShopPotion(item(i)) != ShopResult::Bought) return;
    face->moneyRefresh();
    face->refreshPotions();
    removeMe(views[i].mc);
    dropPrice(i);
    refresh();
  }

  OutlinedTextRef infoLine(double y, double size, Colour c) {
    return newOutlinedText(facemc, "", blockX(), y, mainFont(), size * U(), c, Colour::grey(0));
  }

  void build(const LocalGroupRef& sc) {
    scene = sc;
    coverBackground(sc, "image/background/wizardguild.jpg", 0.4);
    // Groups made later are drawn above earlier ones, so prices and windows in facemc lie over the
    // cards in gamemc.
    gamemc = platform::newGroup(sc);
    facemc = platform::newGroup(sc);
    face = std::make_shared<PointFace>(facemc, sc->buttons);

    state.stock = drawShopStock(*login_obj(), catalogue(), runRng());
    s = U();
    // Shrinks in steps of 0.01 until five columns of 130 and two rows of 210 fit, but not below
    // 0.1. With U() = 1 and a window of 600 by 500, the width allows 112 a column, so s ends near
    // 0.86.
    while (s > 0.1 && !((contentW - 40 * U()) / 5 >= 130 * s && (contentH - 80 * U()) / 2 >= 210 * s))
      s = std::max(0.1, s - 0.01);
    state.scale = s;
    // Sized before the loop: the add functions hold references into views, which growth would
    // break.
    views.resize(state.stock.items.size());
    state.itemButtons.resize(state.stock.items.size());
    int cardCell = 1, relicSlot = 1, potionSlot = 1;
    for (std::size_t i = 0; i < state.stock.items.size(); ++i) {
      switch (item(i).kind) {
        case Kind::Card: addCard(i, cardCell++); break;
        case Kind::Removal: addRemoval(i); break;
        case Kind::Relic: addSmall(i, relicSlot++); break;
        case Kind::Potion: addSmall(i, potionSlot++); break;
      }
    }
    Colour gold{237.f / 255, 198.f / 255, 80.f / 255};
    relicName = infoLine(relicY() + 16 * s + 20 * U(), 12, gold);
    relicRule = infoLine(relicY() + 16 * s + 32 * U(), 10, Colour{});
    potionName = infoLine(potionY() + 14 * s + 20 * U(), 12, gold);
    potionRule = infoLine(potionY() + 14 * s + 32 * U(), 10, Colour{});

    exit = addBarButton(facemc, facemc, sc->buttons, get_txt(">>>"), contentW - 30 * U(), contentH / 2, 52, 15,
                        guarded([](Shop& self) { self.tapExit(); }));
    state.exit = exit.btn;
    // The first colouring, possible once the labels exist.
    refresh();
  }

  // The first tap turns the label into a question and the second leaves. The flag is not reset
  // during a visit.
  void tapExit() {
    if (!exitAsked) {
      exitAsked = true;
      exit.setText(get_txt("question_exit"), 48 * U());
      return;
    }
    show_map();
  }
};

LocalGroupRef buildShop() {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "shop";
  auto shop = std::make_shared<Shop>();
  shop->build(scene);
  // Keeps the Shop alive after this function returns, as the handlers' weak pointers do not.
  scene->data = shop;
  // Escape leaves at once, without the second tap that the button asks for.
  scene->actEscape = [] { show_map(); };
  scene->removeAll = [] { clearCardsLog(); };
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace

// The pointer form of any_cast answers null for another scene's data. The result points into the
// Shop and is valid no longer than the scene's data.
ShopScene* shopScene(const LocalGroup& scene) {
  auto shop = std::any_cast<std::shared_ptr<Shop>>(&scene.data);
  return shop && *shop ? &(*shop)->state : nullptr;
}

void registerShopScreen() {
  director().registerScreen("src/screenShop", [](const Value&) { return buildShop(); });
}

}  // namespace vm
