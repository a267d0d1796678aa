/*
 * Hangs the shared-card browser on the forge's hook. A "build" tap runs openBrowser, which adds
 * the filter buttons; a filter tap loads the listing, showList puts the matching cards in the card
 * pick, and a picked card goes through askCopy to the build, the map and the likes. The visit's
 * state lives in a slot the forge owns. Callbacks carry a Browse by value and test alive() before
 * they draw, because answers can come after the player has left.
 */
#include "src/forgeBrowser.h"

#include "content/keys.h"
#include "core/card_view.h"
#include "core/main.h"
#include "core/question.h"
#include "core/scenes.h"
#include "core/scores.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "src/pointScreens.h"
#include "src/screenForge.h"

namespace vm {

namespace {

using StateRef = std::shared_ptr<ForgeBrowserState>;

// Only the first VAL in the translated text is replaced; a text without one is returned as it
// stands.
std::string shortage(const char* what) {
  std::string text = get_txt("not_enought_val");
  if (auto at = text.find("VAL"); at != std::string::npos) text.replace(at, 3, get_txt(what));
  return text;
}

// The player's name on forged cards, when one is known (an empty or a
// blank name lists nothing of its own).
std::optional<std::string> ownName() {
  std::optional<std::string> name = scorePlayerName();
  if (!name || name->empty() || *name == " ") return std::nullopt;
  return name;
}

// What one "build" tap of the visit works with: the forge's layer, work
// area and scene, each checked before an answer draws.
struct Browse {
  std::weak_ptr<ForgeBrowserState> state;  // the forge holds it; the buttons must not
  // A plain pointer that owns nothing, so late callbacks may follow it only after alive() has
  // passed.
  PointFace* face = nullptr;
  std::weak_ptr<platform::Group> work, layer;
  std::weak_ptr<LocalGroup> scene;
  // Locking alone is not enough: a scene marked dead or a removed work group can still be held by
  // someone else, so those flags are tested too.
  bool alive() const {
    auto sc = scene.lock();
    auto w = work.lock();
    return sc && !sc->dead && w && !w->isRemoved() && !layer.expired() && !state.expired();
  }
};

void askCopy(const Browse& b, const TableRef& card) {
  auto layer = b.layer.lock();
  if (!layer) return;
  int price = sharedCopyPrice(static_cast<int>(card->integer(k::rarity)));
  std::vector<std::string> lines = {get_txt("confirm"), get_txt("create") + ": " + card->str(k::tag), "",
                                    get_txt("cost") + ": %y%" + std::to_string(price) + "%y% " + get_txt("hammers")};
  show_wnd_question(layer, lines, [b, card] {
    if (!b.alive()) return;
    // Must come before buildSharedCopy, which is handed the card itself.
    TableRef listed = card->deepCopy();  // as it was listed, for the likes
    // A refusal shows its message and returns, so the player stays in the forge and no likes are
    // raised.
    switch (buildSharedCopy(card)) {
      case CopyRefusal::InDeck: show_msg(get_txt("forge_already")); return;
      case CopyRefusal::TooFewHammers: show_msg(shortage("hammers")); return;
      case CopyRefusal::None: break;
    }
    show_map();
    // The empty callback holds db, so the database object lasts as long as the request keeps its
    // callback.
    if (auto db = database("forge")) raiseSharedLikes(*db, *listed, [db] {});
  }, [] {});
}

// The developer's minus icon on a listed card (simulator only).
void addRemover(const Browse& b, const PickMcRef& pick, const CardMcRef& view) {
  double s = U();
  // The icon is a child of the card's view and so moves and vanishes with it.
  auto g = platform::newGroup(view);
  // The view ends its flight at twice its size: 20 units on the screen.
  g->x = 20 * s;
  g->y = -32 * s;
  if (auto minus = platform::newImage(g, "image/gui/btnMinus.png"))
    minus->setScale(10 * s / std::max(1.0, minus->width()));
  auto btn = newBtn(g);
  btn->w = 20 * s;
  btn->h = 20 * s;
  btn->hint = get_txt("remove");
  std::weak_ptr<CardMc> wv = view;
  // The state keeps this button in removers; a strong reference back to the state would form a
  // cycle that is never freed.
  std::weak_ptr<ForgeBrowserState> ws = b.state;
  StateRef st = b.state.lock();
  if (!st) return;
  std::string tag = view->card_obj->str(k::tag);
  btn->onAct([wv, ws, tag] {
    // The view goes at once, then the card leaves the visit's listing so that another filter does
    // not bring it back, and only then is the database asked. The answer is not waited for.
    if (auto v = wv.lock(); v && !v->isRemoved()) v->removeSelf();
    if (auto st = ws.lock()) st->list.drop(tag);
    if (auto db = database("forge")) deleteSharedCard(*db, tag, [db](bool) {});
  });
  pick->modal->buttons->push_back(btn);
  st->removers.push_back(btn);
}

void showList(const Browse& b, const TableRef& listing, const SharedFilter& filter) {
  auto layer = b.layer.lock();
  StateRef st = b.state.lock();
  if (!layer || !st || !b.face) return;
  nameSharedCards(*listing);
  // The matches go into a new array, so the visit's full listing stays whole for the next filter.
  TableRef shown = Table::make();
  shown->readAsArray = true;
  for (const TableRef& rec : filterSharedCards(*listing, filter)) shown->push(Value(rec));
  auto [bx, by] = b.face->deckButtonPos();
  PickPrms prms;
  prms.cardDY = 16 * U();  // room for the author line
  // The filter row stands where the window's options go: it steps aside
  // while the listing is open.
  auto filtersShown = [ws = b.state](bool shown) {
    if (auto st = ws.lock())
      for (const BtnRef& f : st->filters)
        if (f && f->obj) f->obj->isVisible = shown;
  };
  ShowPickResult r = showCardPick(
      layer, b.face->buttons(), bx, by, shown, 1, false,
      [b](const TableRef& card, const CardMcRef&) {
        if (b.alive()) askCopy(b, card);
      },
      [filtersShown] { filtersShown(true); }, false, prms);
  // The old icons belonged to the previous window, so they are let go even when no new window
  // opens.
  st->removers.clear();
  if (!r.window) return;
  // Hidden only once there is a window, because the callback given to showCardPick is what shows
  // them again.
  filtersShown(false);
  st->window = r.window;
  r.window->addOption(get_txt("cancel"), {});
  ConstTableRef deck = login_obj()->tbl(k::deck);
  bool developer = simulatorEnvironment();
  // Views and buttons are paired by index, so the loop ends with the shorter list.
  for (std::size_t i = 0; i < r.window->views.size() && i < r.window->cardButtons.size(); ++i) {
    const CardMcRef& view = r.window->views[i];
    view->author();
    if (deck && deckHoldsTag(*deck, view->card_obj->str(k::tag))) {
      view->alpha = 0.5;
      const BtnRef& btn = r.window->cardButtons[i];
      btn->hint = get_txt("forge_already");
      // Replaces the pick action, so a tap on a dimmed card never reaches askCopy.
      btn->act = [](std::optional<PointerPos>) { return false; };
    }
    if (developer) addRemover(b, r.window, view);
  }
}

// The filter is no part of the request: the list is loaded for the hero's class and narrowed in
// showList, which lets different filters work on the same listing.
void tapFilter(const Browse& b, SharedFilter filter) {
  auto db = database("forge");
  if (!db) {
    log("Network error!");
    log("shared cards: no database address (db_forge)");
    show_msg(get_txt(kOnlineNeeded));
    return;
  }
  StateRef st = b.state.lock();
  if (!st) return;
  std::string heroClass = login_obj()->str(k::class_);
  st->list.load(*db, heroClass, [b, filter, db](SharedCardList::Result r, const TableRef& listing) {
    // The answer may come after the forge was left. With Nothing or Network only a message appears
    // and the filter buttons stay for another try.
    if (!b.alive()) return;
    if (r == SharedCardList::Result::Nothing) show_msg(get_txt("nothing_to_pick_from"));
    if (r == SharedCardList::Result::Network) show_msg(get_txt(kOnlineSilent));
    if (r == SharedCardList::Result::Listed) showList(b, listing, filter);
  });
}

void openBrowser(ForgeBrowse& fb) {
  if (!fb.visit || !fb.face || !fb.work) return;
  // The first tap makes the state and later taps find it again, listing included. The cast below
  // throws if the slot holds another type.
  if (!fb.visit->has_value()) *fb.visit = std::make_shared<ForgeBrowserState>();
  StateRef st = std::any_cast<StateRef>(*fb.visit);
  Browse b;
  b.state = st;
  b.face = fb.face;
  b.work = fb.work;
  b.layer = fb.face->layer();
  b.scene = director().getCurrHandler();
  // The buttons are made anew on each call, and the name is read again because it may have
  // changed.
  st->filters.clear();
  st->own = ownName();

  // Buttons run leftward from the corner in steps of 80 units. With a known name it stands 60 from
  // the right edge and the rarities at 140, 220 and 300; without one, rarity 1 takes the place at
  // 60.
  double x = contentW - 60 * U(), y = contentH - 60 * U();
  auto add = [&](const std::string& label, const std::string& hint, SharedFilter filter) {
    // A throwaway list: the button is handed over through fb.addButton instead.
    BtnList none = newBtnList();
    BarButton btn = addBarButton(fb.work, fb.face->layer(), none, label, x, y, 70, 15, [b, filter] {
      if (b.alive()) tapFilter(b, filter);
    });
    fitTextFildByW(btn.text, 66 * U(), 15 * U());
    btn.btn->hint = hint;
    fb.addButton(btn.btn);
    st->filters.push_back(btn.btn);
    x -= 80 * U();
  };
  if (st->own) add(*st->own, get_txt("own_recipts"), {std::nullopt, st->own});
  for (int rarity = 1; rarity <= 3; ++rarity)
    add(get_txt("item_rarity" + std::to_string(rarity)),
        std::to_string(sharedCopyPrice(rarity)) + " " + get_txt("hammers"), {rarity, std::nullopt});
}

}  // namespace

void installForgeBrowser() { forgeBrowser() = openBrowser; }

ForgeBrowserState* forgeBrowserOf(const LocalGroup& forge) {
  ForgeScene* s = forgeScene(forge);
  if (!s) return nullptr;
  // The pointer form of the cast gives null for an empty slot or another type instead of throwing.
  auto st = std::any_cast<StateRef>(&s->browser);
  return st && *st ? st->get() : nullptr;
}

}  // namespace vm
