/*
 * Applies action tables, which describe what an event option or a relic's quest does, to the
 * current run. handle_action opens a Flow, and applyTable goes through one table's fields in a
 * fixed order, calling itself for nested tables and using pick where the player has to choose a
 * card. The Flow is shared by all of these: it records an open window, a requested scene and the
 * hero's death, queues what has to wait, and lets settle enter the map once nothing holds the
 * screen. Run data is read and written through login_obj(), and game draws come from runRng(), so
 * the order of the steps also fixes the order of the draws.
 */
#include "core/main_quest.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>
#include <utility>

#include "content/catalogue.h"
#include "content/card_obj.h"
#include "content/data_enemies.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/action_text.h"
#include "core/deck.h"
#include "core/loot.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "framework/value_json.h"
#include "platform/tween.h"

namespace vm {

// ---- the faces -----------------------------------------------------------------

void QuestFace::enterMap() { show_map(); }
void QuestFace::enterBattle(const TableRef& map_point) { show_battle(map_point); }
void QuestFace::enterMiniGame(const std::string& gtype) { show_mini(gtype); }
void QuestFace::enterEnd() { show_end(); }
void QuestFace::toast(const std::string& text) { show_msg(text); }

// Stands in when an action has no screen of its own, so the steps can call the face without
// testing for null.
QuestFace& noLayerFace() {
  static QuestFace face;
  return face;
}

namespace {

// The search goes on behind the inserted text, so a replacement that contains the word itself
// cannot loop forever.
std::string replaced(std::string text, std::string_view word, const std::string& by) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, word.size(), by);
  return text;
}

// Only a real boolean false holds the screen; a missing field or a value of another type lets the
// action go on to the map.
bool proceedFalse(const Table& t) {
  const Value* p = t.find(k::proceed);
  return p && p->isBool() && !p->asBool();
}

// Creates the list on first use and stores it in the run, so what a caller pushes is kept there
// rather than lost in a temporary table.
TableRef runList(const Key& key) {
  const TableRef& run = login_obj();
  TableRef list = run->tbl(key);
  if (!list) {
    list = Table::make();
    list->readAsArray = true;
    run->set(key, list);
  }
  return list;
}

TableRef deck() { return runList(k::deck); }

// One application of a table with everything nested in it and everything
// its pick windows do later.
struct Flow {
  // Not owned: the face has to live as long as a window callback of this flow can still run.
  QuestFace* face = nullptr;
  double sx = 0, sy = 0;
  bool open = false;          // a pick window of the flow is open
  bool sceneAsked = false;    // a scene was asked for (or a callback ran)
  bool over = false;          // the run ended
  bool optionsShown = false;  // the event's options were replaced
  // A wish only. settle acts on it once no window is open, no scene was asked for and the options
  // were not replaced.
  bool mapWanted = false;
  std::deque<std::function<void()>> waiting;  // what waits for the open window

  bool holdsScreen() const { return open || sceneAsked || over; }

  // Runs what waited, then, when nothing holds the screen, enters the map
  // when a table asked for it.
  void settle() {
    // The condition is tested again after each entry, because an entry may open a window or ask
    // for a scene. The rest then stays queued until that window closes and calls settle again.
    while (!holdsScreen() && !waiting.empty()) {
      auto next = std::move(waiting.front());
      waiting.pop_front();
      next();
    }
    if (holdsScreen() || optionsShown || !mapWanted) return;
    // Both flags change before the call, so a settle reached from inside enterMap does not enter
    // the map a second time.
    mapWanted = false;
    sceneAsked = true;
    face->enterMap();
  }

  // A step that takes the screen: now, or after the open window.
  void takeScreen(std::function<void()> fn) {
    if (over) return;
    if (sceneAsked) {
      log("action: a second scene change in one action is left out");
      return;
    }
    auto run = [this, fn = std::move(fn)] {
      // Tested again because the closure may have waited behind a window in which the hero died or
      // another scene was asked for.
      if (over || sceneAsked) return;
      sceneAsked = true;
      fn();
    };
    if (open) waiting.push_back(std::move(run));
    else run();
  }
};
using FlowRef = std::shared_ptr<Flow>;

// The flow being applied now: an action table applied while it runs (a
// relic's quest, gained by one of its steps) belongs to it.
FlowRef& activeFlow() {
  static FlowRef active;
  return active;
}
// Makes a flow the active one for a scope and puts the earlier one back at its end, also on an
// early return. Window callbacks need it too: they run after handle_action has returned, and a
// relic gained in them must still join their flow.
struct Active {
  explicit Active(const FlowRef& f) : before(activeFlow()) { activeFlow() = f; }
  ~Active() { activeFlow() = before; }
  FlowRef before;
};

enum class Step { Goes, Ends };
enum class Picked { Nothing, AtOnce, Window };

Step applyTable(const FlowRef& flow, const ConstTableRef& item);

// The run ends as a defeat ends it.
void defeat(Flow& f) {
  // Set first, so that anything reached from the calls below finds the flow over; the queue is
  // emptied because its entries belong to a run that has ended.
  f.over = true;
  f.waiting.clear();
  login_obj()->set(k::dead, true);
  log("action: the hero died of an event");
  f.face->enterEnd();
  saveAt(SaveMoment::RunEnd);
}

// Every step that can lower hit points calls this and stops its table when it returns true. The
// display is refreshed before the test, so it also shows the value that killed the hero.
bool diedNow(Flow& f) {
  f.face->hpRefresh();
  if (login_obj()->num(k::hp) > 0) return false;
  defeat(f);
  return true;
}

// Lowers hit points to the maximum and never raises them.
void clampHp() {
  const TableRef& run = login_obj();
  if (run->num(k::hp) > run->num(k::hpmax)) run->set(k::hp, run->num(k::hpmax));
}

// A pick of deck cards: at once when the choice is decided (a random card,
// or no more cards than asked for), else a window of the flow.
Picked pick(const FlowRef& flow, const TableRef& list, const Value& amount, bool upgradeable, std::string hint,
            std::function<void(const TableRef&, DeckCardView*)> onPick, bool closeEntersMap) {
  // The result tells the caller what happened: Nothing when no card could be picked, AtOnce when
  // onPick has already run, Window when it runs later or waits its turn. closeEntersMap only takes
  // effect when a window closes; removalStep uses the result to tell these cases apart.
  if (!list || list->size() == 0) {
    flow->face->toast(get_txt("nothing_to_pick_from"));
    return Picked::Nothing;
  }
  auto card = [&list](std::size_t i) { return list->writableRef(list->at(i)); };
  if (amount.isString() && amount.asString() == "rnd") {
    // The drawn number is used directly as a position, since these lists count from 1.
    onPick(card(static_cast<std::size_t>(runRng().upTo(static_cast<std::int64_t>(list->size())))), nullptr);
    return Picked::AtOnce;
  }
  // An amount that is missing or below 1 still asks for one card.
  int n = std::max<int>(1, static_cast<int>(amount.asInt(1)));
  // With 2 cards and an amount of 3 there is nothing to choose, so onPick gets both. The callers
  // pass a list of their own rather than the deck, so an onPick that removes cards from the deck
  // does not disturb this loop.
  if (list->size() <= static_cast<std::size_t>(n)) {
    for (std::size_t i = 1; i <= list->size(); ++i) onPick(card(i), nullptr);
    return Picked::AtOnce;
  }
  if (flow->over || flow->sceneAsked) {
    log("action: no card window while the screen is leaving");
    return Picked::Nothing;
  }
  CardPick p;
  p.list = list;
  p.amount = n;
  p.upgradeable = upgradeable;
  p.hint = std::move(hint);
  p.sx = flow->sx;
  p.sy = flow->sy;
  // Holding the FlowRef keeps the flow alive after handle_action has returned. Once the hero has
  // died, further picks from the same window are ignored.
  p.onPick = [flow, onPick = std::move(onPick)](const TableRef& c, DeckCardView* view) {
    Active in(flow);
    if (!flow->over && c) onPick(c, view);
  };
  // Shared through a pointer because a std::function can be copied; a plain captured bool would be
  // separate in each copy, and closing through two copies would settle twice.
  auto closed = std::make_shared<bool>(false);
  p.onClose = [flow, closed, closeEntersMap] {
    if (*closed) return;  // however many ways it is closed, it ends once
    *closed = true;
    Active in(flow);
    // Must be cleared before settle, which does nothing while a window counts as open.
    flow->open = false;
    if (closeEntersMap) flow->mapWanted = true;
    flow->settle();
  };
  Flow* f = flow.get();
  auto show = [f, p = std::move(p)]() mutable {
    // Checked at the moment of showing, as this may run long after it was queued.
    if (f->over || f->sceneAsked) return;
    if (f->face->openCardPick(std::move(p))) f->open = true;
    else log("action: this screen shows no card window");
  };
  // One window at a time: a second pick waits in the queue and is shown by settle when the first
  // one closes.
  if (flow->open) {
    flow->waiting.push_back(std::move(show));
    return Picked::Window;
  }
  show();
  return flow->open ? Picked::Window : Picked::Nothing;
}

// Builds a new list that refers to the deck's own cards, so a callback can change or remove a card
// in the deck while the list stays as it was.
TableRef deckWhere(const std::function<bool(Table&)>& keep) {
  TableRef d = deck(), out = Table::make();
  for (const Value& v : d->items())
    if (Table* c = d->writable(v); c && keep(*c)) out->push(d->writableRef(v));
  return out;
}

// The deck cards a `change` filter {field, value, flag} lets through.
TableRef filtered(const ConstTableRef& filter) {
  if (!filter || filter->size() < 3) return deckWhere([](Table&) { return true; });
  Key field(filter->at(1).asString());
  const Value value = filter->at(2);
  bool want = filter->at(3).truthy();
  // The flag chooses between equal and not equal: {"rarity", 1, true} keeps cards of rarity 1,
  // {"rarity", 1, false} keeps all the others.
  return deckWhere([&](Table& c) { return (c.get(field) == value) == want; });
}

// The first reward of the table that fits the removed card is applied.
void rewardFor(const FlowRef& flow, const ConstTableRef& t, const Table& card) {
  ConstTableRef rewards = t->tbl(k::rewards);
  if (!rewards) return;
  for (const Value& r : rewards->items()) {
    const Table* e = r.tablePtr();
    if (!e) continue;
    // A reward with a ctype is judged by that alone, even if it also has a rarity. One with
    // neither field never fits.
    bool fits = e->has(k::ctype) ? card.num(k::ctype) == e->num(k::ctype)
                                 : e->has(k::rarity) && card.num(k::rarity) == e->num(k::rarity);
    if (fits) {
      applyTable(flow, r.asTable());
      return;
    }
  }
}

void gainRelic(Flow& f, const std::string& tag) {
  if (!tag.empty()) addRelic(tag, f.face);
}

// The fields under cost are taken away, while the other fields of the same price table are what
// the payment buys. They are applied as an ordinary action table, and only if something was paid.
void priceStep(const FlowRef& flow, const ConstTableRef& price) {
  Flow& f = *flow;
  const TableRef& run = login_obj();
  ConstTableRef cost = price->tbl(k::cost);
  bool paid = false;
  if (cost) {
    for (const auto& [key, v] : cost->fields()) {
      if (key == k::relic) {
        std::string tag = v.asString();
        if (ownsRelic(tag)) {
          removeRelic(tag, f.face);
          f.face->refreshRelics();
          paid = true;
        }
      } else if (key == k::hpmax) {
        double m = run->num(k::hpmax);
        // The cost is a percentage, and the remaining maximum is rounded up: 75 with a cost of 10
        // leaves 67.5, so 68.
        run->set(k::hpmax, std::ceil(m * (100 - v.asNumber()) / 100));
        clampHp();
        paid = true;
        // A death ends the purchase before anything is given.
        if (diedNow(f)) return;
      } else if (key == k::money) {
        // With options_cheats the price is taken even when the gold does not cover it.
        if (v.asNumber() <= run->num(k::money) || build().options_cheats) {
          run->set(k::money, run->num(k::money) - v.asNumber());
          f.face->moneyRefresh();
          paid = true;
        }
      } else if (key == k::card) {
        if (removeCardByTag(v.asString()) > 0) {
          f.face->deckSizeRefresh();
          paid = true;
        }
      }
    }
  }
  if (paid) applyTable(flow, price);
}

// The search state's value is the risk in percent, and a find needs a draw above it: at 25, a draw
// of 26 finds something and a draw of 25 starts a fight. Each find adds the option's own search
// number, so with 15 the next search runs at 40. An empty loot table leads to the fight as well.
void searchStep(const FlowRef& flow, const ConstTableRef& t) {
  Flow& f = *flow;
  EventSearch* s = f.face->search();
  Rng& gen = runRng();
  std::int64_t r = gen.range(0, 100);
  Value entry = s && s->loots ? table::randomByIndexEx(s->loots, gen) : Value();
  if (entry.isTable() && (s->value < r || build().options_cheats)) {
    Value key = entry.at(1), value = entry.at(2);
    // Setting the key to nil takes the entry out, so the same loot is not found twice in one
    // event.
    s->loots->setAny(key, Value());
    TableRef found = Table::make();
    found->setAny(key, value);
    // Keeps the event open after the find, so the player can search again.
    found->set(k::proceed, false);
    std::vector<std::string> phrases;
    handleOneAction(*found, phrases);
    std::string text;
    for (const std::string& p : phrases) text += (text.empty() ? "" : ", ") + p;
    if (!text.empty()) f.face->toast(text);
    applyTable(flow, found);
    // The risk rises before the option text is written, so the text shows the figure for the next
    // search.
    s->value += t->num(k::search);
    f.face->setOptionText(*t, replaced(get_txt("event_search_txt"), "VAL", formatNumber(s->value)));
    return;
  }
  if (!s) log("action: a search outside an event screen finds nothing");
  TableRef point = Table::make();
  point->set(k::ptype, "elite");
  ConstTableRef map = std::as_const(*login_obj()).tbl(k::map);
  point->set(k::lvl, map ? map->num(k::lvl, 1) : 1);
  f.takeScreen([&f, point] { f.face->enterBattle(point); });
}

// The field has three forms: "all" empties the deck, a card tag removes that card without asking,
// and "rnd" or a number goes through pick.
void removalStep(const FlowRef& flow, const ConstTableRef& t, bool& noMap) {
  Flow& f = *flow;
  const Value v = t->get(k::removecard);
  std::string word = v.isString() ? v.asString() : "";
  if (word == "all") {
    deck()->mutableItems().clear();
    f.face->deckSizeRefresh();
    return;
  }
  if (!word.empty() && word != "rnd") {
    ConstTableRef card = catalogue().findCard(word);
    if (!card) {
      log("action: removecard names no card: " + word);
      return;
    }
    removeCardByTag(word);
    // The reward is chosen from the catalogue record, so it needs no deck card at hand.
    rewardFor(flow, t, *card);
    f.face->deckSizeRefresh();
    return;
  }
  // The hint's text key carries the amount: 2 gives "event_removecard_2_txt", a random removal
  // "event_removecard_rnd_txt".
  std::string id = word.empty() ? formatNumber(v.asNumber()) : word;
  Picked got = pick(
      flow, deckWhere([](Table&) { return true; }), v, false, get_txt("event_removecard_" + id + "_txt"),
      [flow, t](const TableRef& card, DeckCardView*) {
        // Rewards follow only a removal that really happened.
        if (!removeCardObj(card)) return;
        rewardFor(flow, t, *card);
        flow->face->deckSizeRefresh();
      },
      true);
  // The window enters the map itself when it closes, so the table must not ask for it now. A
  // removal done at once leaves that to the table's normal end.
  if (got == Picked::Window) noMap = true;
}

void upgradeByType(int ctype, int wanted) {
  Rng& gen = runRng();
  int done = 0;
  // Draws from the whole deck, so a card of another type or one that cannot be upgraded costs a
  // try. The limit ends the loop when the deck holds fewer suitable cards than wanted.
  for (int tries = 0; tries < 999 && done < wanted; ++tries) {
    TableRef d = deck();
    if (d->size() == 0) break;
    TableRef card = d->writableRef(d->at(static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(d->size())))));
    if (card && card->num(k::ctype) == ctype && upgradeCard(card, nullptr, true)) ++done;
  }
}

// A random catalogue card (by an equal chance per record) that passes keep.
ConstTableRef randomCatalogueCard(const std::function<bool(const Table&)>& keep) {
  std::vector<ConstTableRef> pool;
  if (ConstTableRef list = cards())
    for (const Value& v : list->items())
      if (ConstTableRef c = v.asTable(); c && keep(*c)) pool.push_back(c);
  if (pool.empty()) return nullptr;
  // The draw counts from 1 and the vector from 0, hence the subtraction.
  return pool[static_cast<std::size_t>(runRng().upTo(static_cast<std::int64_t>(pool.size())) - 1)];
}

void mergeBonus(const Key& key, const Table& bonus) {
  TableRef target = runList(key);
  for (const auto& [k, v] : bonus.fields()) {
    const Value* had = target->find(k);
    // Numbers add up, so a bonus of 2 followed by one of 3 gives 5. For other values, or a key not
    // there yet, the new value is stored as it is.
    if (v.isNumber() && had && had->isNumber()) target->set(k, had->asNumber() + v.asNumber());
    else target->set(k, v);
  }
}

// The order below is a rule of the tables: a field takes effect at its place here, wherever it was
// written. A step that returns Ends drops all later fields, so a table with both minigame and
// money gives no gold. After a step that can kill the hero, the table stops at once.
Step applyTable(const FlowRef& flow, const ConstTableRef& item) {
  if (!item) return Step::Goes;
  Flow& f = *flow;
  if (f.over) return Step::Ends;
  const Table& t = *item;
  const TableRef& run = login_obj();
  QuestFace* face = f.face;
  bool noMap = false;  // this table keeps the screen (options replaced, a removal window)

  // 1. The Destiny option's handicap record is marked picked.
  if (const Table* tracked = t.get(k::_tracking).tablePtr()) {
    bool marked = false;
    if (TableRef list = run->tbl(k::handicaps))
      for (const Value& h : list->items())
        if (h.tablePtr() == tracked) {
          list->writable(h)->set(k::_picked, true);
          marked = true;
        }
    if (!marked) log("action: the tracked handicap is not the run's");
  }
  // 2.
  if (t.has(k::minigame)) {
    std::string g = t.str(k::minigame);
    f.takeScreen([&f, g] { f.face->enterMiniGame(g); });
    return Step::Ends;
  }
  // 3.
  if (t.has(k::msg) && !face->showMessage(t.str(k::msg))) log("action: no event message to show here");
  // 4. Once per run.
  if (t.flag(k::cleanStartingDeck) && !run->flag(k::_cleandeck)) {
    // Remembered in the run, so a later table with the same field leaves the deck alone.
    run->set(k::_cleandeck, true);
    deck()->mutableItems().clear();
    face->deckSizeRefresh();
  }
  // 5.
  if (t.flag(k::loserelics0)) {
    // The tags are collected first because removeRelic changes the table this loop walks. The
    // default of -1 keeps a relic without a rarity from counting as a starting one.
    std::vector<std::string> starting;
    if (ConstTableRef relics = std::as_const(*run).tbl(k::relics))
      for (const auto& [tag, owned] : relics->fields())
        if (owned.truthy())
          if (ConstTableRef r = findRelic(catalogue(), tag.str()); r && r->num(k::rarity, -1) == 0)
            starting.push_back(tag.str());
    for (const std::string& tag : starting) removeRelic(tag, face);
    face->refreshRelics();
  }
  // 6.
  if (ConstTableRef login = t.tbl(k::login)) handleLoginObj(*login, face);
  // 7.
  if (t.has(k::search)) {
    searchStep(flow, item);
    return Step::Ends;
  }
  // 8.
  if (ConstTableRef price = t.tbl(k::price)) {
    priceStep(flow, price);
    if (f.over) return Step::Ends;
  }
  // 9. A fraction of the maximum, halves up; 1 or more heals fully.
  if (t.has(k::heal)) {
    double m = run->num(k::hpmax), v = t.num(k::heal);
    // With a maximum of 50, 0.25 gives 12.5 and heals 13; from 45 hit points the result is held at
    // 50.
    double gain = v >= 1 ? m : std::floor(m * v + 0.5);
    run->set(k::hp, std::min(m, run->num(k::hp) + gain));
    face->hpRefresh();
  }
  // 10.
  if (t.has(k::dmg)) {
    run->set(k::hp, run->num(k::hp) - t.num(k::dmg));
    if (diedNow(f)) return Step::Ends;
  }
  // 11.
  if (t.has(k::hpmax)) {
    run->set(k::hpmax, run->num(k::hpmax) + t.num(k::hpmax));
    // The change counts for both values: 30 of 80 with 5 becomes 35 of 85. A negative amount can
    // therefore kill a weak hero.
    run->set(k::hp, run->num(k::hp) + t.num(k::hpmax));
    if (diedNow(f)) return Step::Ends;
  }
  // 12. Rounded up; hit points come down to the new maximum.
  if (t.has(k::hpmaxper)) {
    double m = run->num(k::hpmax);
    // Rounding up favours the hero in both directions: at 75, +10 percent adds 8 and -10 percent
    // takes 7. Unlike the step above, a higher maximum brings no hit points.
    run->set(k::hpmax, m + std::ceil(m * t.num(k::hpmaxper) / 100));
    clampHp();
    if (diedNow(f)) return Step::Ends;
  }
  // 13.
  if (t.has(k::potion)) {
    if (run->flag(k::potionless)) {
      face->toast(get_txt("potionless"));
    } else {
      TableRef belt = runList(k::potions);
      for (std::int64_t i = 0; i < t.integer(k::potion); ++i) {
        std::string tag = randomPotionTag(catalogue(), runRng());
        if (!tag.empty()) belt->push(tag);
      }
      face->potionsRefresh();
    }
  }
  // 14. Gold with coins.
  if (t.has(k::money)) {
    double n = t.num(k::money);
    run->set(k::money, run->num(k::money) + n);
    if (run->num(k::money_heals) > 0) {
      // While money_heals is above 0, each coin gained also heals one point, up to the maximum.
      run->set(k::hp, run->num(k::hp) + n);
      clampHp();
      face->hpRefresh();
    }
    // The cap limits the images on screen, not the gold; a loss shows no coins.
    if (n > 0) face->flyCoins(static_cast<int>(std::min(n, 1000.0)), f.sx, f.sy);
    face->moneyRefresh();
  }
  // 15.
  if (t.has(k::moneylose)) {
    run->set(k::money, std::max(0.0, run->num(k::money) - t.num(k::moneylose)));
    face->moneyRefresh();
  }
  // 16. A named relic is given as it is; a count draws as a level-3 chest.
  if (t.has(k::relic)) {
    const Value v = t.get(k::relic);
    if (v.isString() && findRelic(catalogue(), v.asString())) {
      gainRelic(f, v.asString());
    } else if (v.isNumber()) {
      getRelicLoot(3, false);  // dropped: it fills an empty pool
      ConstTableRef pool = std::as_const(*run).tbl(k::rloot);
      if (pool && pool->size() > 0)
        for (std::int64_t i = 0; i < v.asInt(); ++i)
          if (auto tag = getRelicLoot(3, false)) gainRelic(f, *tag);
    } else {
      log("action: relic names no relic: " + v.toDisplay());
    }
    face->refreshRelics();
  }
  // 17.
  if (t.has(k::cardRnd)) {
    for (std::int64_t i = 0; i < t.integer(k::cardRnd); ++i) {
      // Every round builds a fresh offer of five from the run's class and keeps one at random, so
      // the same card can come up in two rounds.
      TableRef offer = getCardLoot(5, std::nullopt, run->str(k::class_), false);
      if (!offer || offer->size() == 0) break;
      addCardObj(offer->writableRef(table::random(offer, runRng())));
    }
    face->deckSizeRefresh();
  }
  // 18, 19. Undecided card rewards for the map.
  auto reward = [](std::optional<int> rarity, Value amount) {
    TableRef loot = Table::make();
    loot->set(k::ltype, "card");
    if (rarity) loot->set(k::rarity, *rarity);
    loot->set(k::amount, std::move(amount));
    runList(k::eloot)->push(loot);
  };
  // Two cardPicks make two separate rewards of one card each, while a card2 of 3 below makes a
  // single reward of three cards of rarity 2.
  for (std::int64_t i = 0; i < t.integer(k::cardPicks); ++i) reward(std::nullopt, 1);
  const Key tiers[] = {k::card1, k::card2, k::card3};
  for (int r = 1; r <= 3; ++r) {
    const Value v = t.get(tiers[r - 1]);
    if (v.isNil()) continue;
    if (v.isString() && v.asString() == "rnd") reward(r, "rnd");
    else reward(r, std::max<std::int64_t>(1, v.asInt(1)));
  }
  // 20. Colourless cards of the catalogue.
  if (t.has(k::cardRndColorless)) {
    for (std::int64_t i = 0; i < t.integer(k::cardRndColorless); ++i) {
      ConstTableRef c = randomCatalogueCard(
          [](const Table& c) { return c.str(k::class_) == "none" && c.num(k::rarity) > 0; });
      if (!c) {
        log("action: the catalogue has no colourless card");
        break;
      }
      // The run gets its own copy, so later upgrades do not reach the catalogue record.
      addCardObj(copyCardForRun(c));
    }
    face->deckSizeRefresh();
  }
  // 21. One relic of exactly that tier; the value is no count.
  const Key relicTiers[] = {k::relic1, k::relic2, k::relic3, k::relic4};
  for (int r = 1; r <= 4; ++r)
    if (t.has(relicTiers[r - 1]))
      if (auto tag = getRelicLoot(r, true)) {
        gainRelic(f, *tag);
        face->refreshRelics();
      }
  // 22.
  if (t.has(k::randomrelic)) {
    std::string group = t.str(k::randomrelic);
    std::vector<std::string> free;
    if (ConstTableRef list = relics())
      for (const Value& v : list->items())
        if (const Table* r = v.tablePtr(); r && r->str(k::group) == group && !ownsRelic(r->str(k::tag)))
          free.push_back(r->str(k::tag));
    if (free.empty()) {
      face->toast("error:cant_find_options");
    } else {
      gainRelic(f, free[static_cast<std::size_t>(runRng().upTo(static_cast<std::int64_t>(free.size())) - 1)]);
      face->refreshRelics();
    }
  }
  // 23.
  for (std::int64_t i = 0; i < t.integer(k::curse); ++i) {
    ConstTableRef c = randomCatalogueCard([](const Table& c) { return c.num(k::ctype) == CTYPE_CURSE; });
    if (!c) break;
    addCard(c->str(k::tag));
  }
  // 24, 25.
  if (ConstTableRef list = t.tbl(k::cards)) {
    for (const Value& v : list->items()) addCard(v.asString());
    face->deckSizeRefresh();
  }
  if (t.has(k::card)) {
    // Without a times field the card is added once; an explicit 0 adds none.
    std::int64_t times = t.has(k::times) ? t.integer(k::times) : 1;
    for (std::int64_t i = 0; i < times; ++i) addCard(t.str(k::card));
    face->deckSizeRefresh();
  }
  // 26. Pick steps end the table at the pick.
  if (ConstTableRef change = t.tbl(k::change)) {
    ConstTableRef fields = change->tbl(k::changePick);
    pick(flow, filtered(change->tbl(k::filter)), change->get(k::amount), false, "",
         [fields](const TableRef& card, DeckCardView*) {
           if (fields)
             for (const auto& [key, v] : fields->fields()) card->set(key, v);
           addCardAni(card, true);
         },
         !proceedFalse(t));
    return Step::Ends;
  }
  // 27.
  if (t.has(k::dublicate)) {
    pick(flow, deckWhere([](Table&) { return true; }), t.get(k::dublicate), false, "",
         [](const TableRef& card, DeckCardView*) { addCardObj(card->shallowCopy()); }, true);
    return Step::Ends;
  }
  // 28.
  if (t.has(k::upgrade)) {
    // A list of tags upgrades every matching deck card without asking, and the table goes on. Any
    // other value is an amount for a pick among the cards that can be upgraded, and the table ends
    // there.
    if (ConstTableRef tags = t.tbl(k::upgrade)) {
      for (const Value& tag : tags->items())
        for (const Value& v : deck()->items())
          if (TableRef c = deck()->writableRef(v); c && c->str(k::tag) == tag.asString())
            upgradeCard(c, nullptr, true);
      face->deckSizeRefresh();
    } else {
      pick(flow, deckWhere([](Table& c) { return canUpgrade(c); }), t.get(k::upgrade), true, "",
           [](const TableRef& card, DeckCardView* view) { upgradeCard(card, view, true); }, true);
      return Step::Ends;
    }
  }
  // 29, 30.
  if (t.has(k::upgradeskills)) upgradeByType(CTYPE_SKILL, static_cast<int>(t.integer(k::upgradeskills)));
  if (t.has(k::upgradeattacks)) upgradeByType(CTYPE_ATTACK, static_cast<int>(t.integer(k::upgradeattacks)));
  // 31.
  if (t.has(k::transform)) {
    pick(flow, deckWhere([](Table&) { return true; }), t.get(k::transform), false, "",
         [](const TableRef& card, DeckCardView* view) { transformCard(card, view); }, true);
    return Step::Ends;
  }
  // 32. A chance; a failure with onFail ends the table.
  if (ConstTableRef chance = t.tbl(k::rnd)) {
    // A chance of 30 succeeds for draws below 0.30. After a success, or a failure without onFail,
    // the remaining fields still apply.
    if (runRng().unit() < chance->num(k::chance) / 100) {
      applyTable(flow, chance);
    } else if (ConstTableRef fail = chance->tbl(k::onFail)) {
      applyTable(flow, fail);
      return Step::Ends;
    } else {
      face->toast("not happened!");
    }
    if (f.over) return Step::Ends;
  }
  // 33. The table goes on after it in every case.
  if (t.has(k::removecard)) {
    removalStep(flow, item, noMap);
    if (f.over) return Step::Ends;
  }
  // 34.
  for (std::int64_t i = 0; i < t.integer(k::upgraderandom); ++i) {
    // Built anew each round, since the upgrade just made may leave that card with no further one.
    TableRef list = deckWhere([](Table& c) { return canUpgrade(c); });
    if (list->size() == 0) {
      face->toast(get_txt("nothing_to_pick_from"));
      break;
    }
    upgradeCard(list->writableRef(table::random(list, runRng())), nullptr, true);
  }
  // 35, 36. Run modes.
  for (const Key& mode : {k::sandbox, k::ascend, k::cheat, k::daily})
    if (t.flag(mode)) run->set(mode, true);
  if (t.flag(k::daily)) {
    runList(k::mods)->push(get_name_id(t.str(k::tag)));
    if (t.has(k::_ordinaldate)) run->set(k::_ordinaldate, t.get(k::_ordinaldate));
  }
  // 37.
  for (const Key& bonus : {k::herobonus, k::enemiesbonus})
    if (ConstTableRef b = t.tbl(bonus)) mergeBonus(bonus, *b);
  // 38.
  if (t.has(k::removecurses)) {
    const Value v = t.get(k::removecurses);
    if (v.isString() && v.asString() == "all") {
      TableRef d = deck();
      auto& items = d->mutableItems();
      items.erase(std::remove_if(items.begin(), items.end(),
                                 [](const Value& c) {
                                   const Table* card = c.tablePtr();
                                   if (!card || card->num(k::ctype) != CTYPE_CURSE) return false;
                                   const Value* esc = card->find(k::escape);
                                   // A curse stays only when its escape field is the boolean
                                   // false; without the field it goes.
                                   return !(esc && esc->isBool() && !esc->asBool());
                                 }),
                  items.end());
      face->deckSizeRefresh();
      f.mapWanted = true;
    } else {
      pick(flow, deckWhere([](Table&) { return true; }), v, false, "",
           [flow](const TableRef& card, DeckCardView*) {
             if (removeCardObj(card)) flow->face->deckSizeRefresh();
           },
           true);
    }
    return Step::Ends;
  }
  // 39.
  if (t.has(k::fight)) {
    std::string tag = t.str(k::fight);
    if (ConstTableRef squad = getEnemySquadByTag(catalogue(), tag)) {
      TableRef point = Table::make();
      point->set(k::lvl, squad->num(k::lvl, 1));
      // The battle gets a copy, so setting fields on the party leaves the catalogue's squad
      // unchanged.
      point->set(k::party, squad->shallowCopy());
      if (ConstTableRef reward = t.tbl(k::reward)) point->set(k::reward, reward->shallowCopy());
      f.takeScreen([&f, point] { f.face->enterBattle(point); });
    } else {
      face->toast("error: cant find enemy party \"" + tag + "\"");
    }
    return Step::Ends;
  }
  // 40.
  if (t.has(k::actions)) {
    ConstTableRef list = t.tbl(k::actions);
    if (!list || list->size() == 0) {
      face->toast("error: no actions where it shoud be");
    } else if (face->showOptions(list)) {
      // Keeps settle from entering the map over the new options, even if a nested table asked for
      // it.
      f.optionsShown = true;
    } else {
      log("action: no options to replace here");
    }
    noMap = true;
  }
  // 41.
  if (const Value cb = t.get(k::callback); cb.isFunction()) {
    // Counts as a scene change: it waits for an open window, and the map is not entered after it.
    f.takeScreen([cb] { cb.call(); });
    return Step::Ends;
  }
  // 42. The end.
  if (!noMap && !proceedFalse(t)) f.mapWanted = true;
  return Step::Goes;
}

}  // namespace

void handle_action(const ConstTableRef& item, double sx, double sy, QuestFace* face) {
  // A nested call uses the face and position of the running flow and leaves settling to it;
  // settling here could enter the map before the outer table had finished.
  if (FlowRef joined = activeFlow()) {  // nested in the flow that runs now
    applyTable(joined, item);
    return;
  }
  auto flow = std::make_shared<Flow>();
  flow->face = face ? face : &noLayerFace();
  flow->sx = sx;
  flow->sy = sy;
  Active in(flow);
  applyTable(flow, item);
  // Still within the Active scope, so actions started by queued steps join this flow too.
  flow->settle();
}

namespace {

// A screen whose control layer has only a top bar (it is a RunFace, not a
// QuestFace): its refreshes, and otherwise a screen without a layer.
struct TopBarOnly : QuestFace {
  explicit TopBarOnly(RunFace& f) : bar(f) {}
  RunFace& bar;
  void refreshRelics() override { bar.refreshRelics(); }
  void moneyRefresh() override { bar.moneyRefresh(); }
  void hpRefresh() override { bar.hpRefresh(); }
};

}  // namespace

void installActionInterpreter() {
  relicQuestRunner() = [](const ConstTableRef& actions, RunFace* face) {
    double cx = contentW / 2, cy = contentH / 2;  // relics act from the screen centre
    if (!face) return handle_action(actions, cx, cy, nullptr);
    // A face that can do everything is used directly. Any other is wrapped for the length of this
    // call, so relics gained there still refresh its top bar.
    if (auto* q = dynamic_cast<QuestFace*>(face)) return handle_action(actions, cx, cy, q);
    TopBarOnly bar(*face);
    handle_action(actions, cx, cy, &bar);
  };
}

// ---- the real face ---------------------------------------------------------------

CardPickWindow& cardPickWindow() {
  static CardPickWindow w;
  return w;
}

// Shows the gain only; the gold has already been added when the coins start.
void LayerQuestFace::flyCoins(int coins, double sx, double sy) {
  if (!layer_ || layer_->isRemoved()) return;
  auto [tx, ty] = goldCounter ? goldCounter() : std::pair<double, double>(0, 0);
  // The looks have their own generator, so the number of coins never shifts the run's draws.
  Rng& looks = presentationRng();
  const auto& curves = easings();
  for (int i = 0; i < coins; ++i) {
    platform::ImageRef coin = platform::newImage(layer_, kCoinImage);
    if (!coin) return;
    coin->x = sx;
    coin->y = sy;
    double ms = static_cast<double>(looks.range(1100, 1500));
    // Each axis gets its own easing over the same time, so the coins spread out on curved paths
    // and still meet at the counter.
    platform::tween::Easing ex = curves[static_cast<std::size_t>(looks.upTo(static_cast<std::int64_t>(curves.size())) - 1)];
    platform::tween::Easing ey = curves[static_cast<std::size_t>(looks.upTo(static_cast<std::int64_t>(curves.size())) - 1)];
    platform::tween::to(coin, {{platform::tween::Prop::X, tx}}, platform::tween::Params(ms, ex));
    // Only this tween has an end callback, so each coin is removed once. The callback can outlive
    // the face, so it reads the shared alive flag before it uses this.
    platform::tween::to(coin, {{platform::tween::Prop::Y, ty}},
                        platform::tween::Params(ms, ey, [this, alive = alive_](platform::DisplayObject& o) {
                          if (!o.isRemoved()) o.removeSelf();
                          if (*alive) moneyRefresh();
                        }));
  }
}

// A false result tells pick that no window opened, so the flow does not wait for a close that
// would never come.
bool LayerQuestFace::openCardPick(CardPick pick) {
  if (!layer_ || layer_->isRemoved()) return false;
  if (!cardPickWindow()) {
    log("action: the card-pick window is not there yet");
    return false;
  }
  // Where the screen has a deck button, its position replaces the one the action came from.
  if (deckButton) std::tie(pick.sx, pick.sy) = deckButton();
  return cardPickWindow()(layer_, std::move(pick));
}

}  // namespace vm
