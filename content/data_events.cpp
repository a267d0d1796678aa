/*
 * Reads the catalogue's events and run options, draws from them, and judges whether their records
 * make sense. An option is a record whose keys are actions: `actionKeyOrder` fixes their order and
 * also serves as the list of known keys for the check pass. The play-time half draws an event for
 * an act or the daily modifiers, copies a handicap with raised numbers, and adds a malus to a
 * start option; it returns catalogue records or new copies and edits no catalogue record. The
 * check half starts at `checkRunOptions`, which sends tables through `OptionChecker` for keys,
 * tags and ranges, then sends event options through `checkOptionList` for balance and wording.
 * Both checks call themselves on nested tables and report through the shared `CheckContext`.
 */
#include "content/data_events.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue_check.h"
#include "content/run_content.h"
#include "content/data_enemies.h"
#include "content/data_relics.h"
#include "framework/value_json.h"
#include "content/keys.h"

namespace vm {

// These four read the global catalogue. The functions below that take a `Catalogue` use the one
// they are given.
ConstTableRef events() { return catalogue().member("events"); }
ConstTableRef handicaps() { return catalogue().member("handicaps"); }
ConstTableRef customs() { return catalogue().member("customs"); }
ConstTableRef startups() { return catalogue().member("startups"); }

namespace {

// Gives an index from 0 to n - 1. `n` must be at least 1, so callers test for an empty list first.
std::size_t pick(Rng& r, std::size_t n) { return static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(n) - 1)); }
}  // namespace

// A key's position here is its place in the order, whatever order the record was written in. A new
// action key must be added here: without it `orderedActionKeys` leaves the key out, and the check
// pass reports it as inert wherever the place does not list it as its own.
const std::vector<std::string>& actionKeyOrder() {
  static const std::vector<std::string> order = {
      "txt",        "hint",         "disabled",   "_tracking",  "minigame",   "msg",
      "cleanStartingDeck",          "loserelics0", "login",     "search",     "price",
      "heal",       "dmg",          "hpmax",      "hpmaxper",   "potion",     "money",
      "moneylose",  "relic",        "cardRnd",    "cardPicks",  "card1",      "card2",
      "card3",      "cardRndColorless",           "relic1",     "relic2",     "relic3",
      "relic4",     "randomrelic",  "curse",      "cards",      "card",       "times",
      "change",     "dublicate",    "upgrade",    "upgradeskills",            "upgradeattacks",
      "transform",  "rnd",          "removecard", "rewards",    "upgraderandom",
      "sandbox",    "ascend",       "cheat",      "daily",      "herobonus",  "enemiesbonus",
      "removecurses",               "fight",      "reward",     "actions",    "callback",
      "proceed",
  };
  return order;
}

// Walks the fixed order and not the item's fields, so a record written as `relic`, `dmg` gives
// `dmg`, `relic`. Keys that are not in the order are dropped.
std::vector<std::string> orderedActionKeys(const Table& item) {
  std::vector<std::string> keys;
  for (const std::string& k : actionKeyOrder())
    if (item.has(Key(k))) keys.push_back(k);
  return keys;
}

bool actionKeyEnds(std::string_view key, const Value& value) {
  static const char* ends[] = {"minigame", "search", "change", "dublicate", "transform", "removecurses", "fight",
                               "callback"};
  for (const char* e : ends)
    if (key == e) return true;
  // The value decides for `upgrade`: a number ends, while a text or a bool does not.
  if (key == "upgrade") return value.isNumber();
  return false;  // `rnd` ends only when it fails with an `onFail`
}

// `lvl` and `lvl2` are two separate acts and not the ends of a span: `lvl` 1 with `lvl2` 3 fits
// acts 1 and 3, but not 2. Only `lvl` may be the text "any".
bool eventInAct(const Table& event, int act) {
  Value lvl = event.get(k::lvl);
  if (lvl.isString() && lvl.asString() == "any") return true;
  if (lvl.isNumber() && lvl.asNumber() == act) return true;
  Value lvl2 = event.get(k::lvl2);
  return lvl2.isNumber() && lvl2.asNumber() == act;
}

// Draws from the whole list until an event fits the act, so the number of draws taken from `r`
// varies. If no draw fits, the last one is returned as it is, so the result can belong to another
// act. An empty list gives nothing and takes no draw.
ConstTableRef drawEventForAct(const Catalogue& c, int act, Rng& r) {
  ConstTableRef list = catalogueList(c, "events");
  if (list->size() == 0) return nullptr;
  ConstTableRef drawn;
  // The first draw and at most a hundred more.
  for (int i = 0; i <= 100; ++i) {
    // `pick` counts from 0 and `at` from 1, hence the + 1.
    drawn = list->at(pick(r, list->size()) + 1).asTable();
    if (drawn && eventInAct(*drawn, act)) break;
  }
  return drawn;
}

namespace {
// Adds `d` to the numbers of a table and of the tables nested in it, in named fields and list
// items alike. It writes in place, so it must be given a copy and never a catalogue record.
void raiseNumbers(Table& t, double d) {
  for (const auto& [k, v] : t.fields()) {
    // A repeat count keeps its value, and so does the step itself. Were the step raised too, each
    // further round would add more than the one before.
    if (k.str() == "times" || k.str() == "reAddHandicap") continue;
    if (v.isNumber()) t.set(k, v.asNumber() + d);
    else if (Table* sub = t.writable(v)) raiseNumbers(*sub, d);
  }
  for (std::size_t i = 1; i <= t.size(); ++i) {
    const Value& v = t.at(i);
    if (v.isNumber()) t.setAt(i, v.asNumber() + d);
    else if (Table* sub = t.writable(v)) raiseNumbers(*sub, d);
  }
}
}  // namespace

// Returns the handicap for its next round, with its numbers raised by its own `reAddHandicap`.
// With a step of 2, `dmg` 4 becomes 6, and passing that result in again gives 8. A handicap
// without a step comes back with its numbers unchanged.
TableRef reAddHandicap(const Table& handicap) {
  // The copy has to be deep because `raiseNumbers` also writes into nested tables.
  TableRef copy = handicap.deepCopy();
  raiseNumbers(*copy, handicap.num(k::reAddHandicap, 0));
  copy->remove(k::_picked);
  return copy;
}

// Tells whether an option and a malus must not be paired. Each pair of keys is tried both ways
// round, so it does not matter which side holds which; `hpmax` clashes when both sides have it.
bool startupsClash(const Table& option, const Table& malus) {
  auto both = [&](const char* a, const char* b) {
    return (option.has(Key(a)) && malus.has(Key(b))) || (option.has(Key(b)) && malus.has(Key(a)));
  };
  return both("transform", "card") || both("removecard", "card") || both("hpmax", "hpmax") ||
         both("money", "moneylose");
}

// Joins the two into a new record. Option {money 100, lvl 2} with malus {dmg 10, lvl -2} gives
// {money 100, dmg 10, lvl 0}. Where both have a key and either value is not a number, the option's
// value stays.
TableRef mergeStartup(const Table& option, const Table& malus) {
  TableRef out = option.shallowCopy();
  // Every key both have adds up, the size `lvl` too: a bonus and its malus
  // sum to 0.
  for (const auto& [k, v] : malus.fields()) {
    const Value* mine = out->find(k);
    if (!mine) out->set(k, v);
    else if (mine->isNumber() && v.isNumber()) out->set(k, mine->asNumber() + v.asNumber());
  }
  return out;
}

// Draws one modifier from each `ctype` group, in the order 3, 4, 5. A group without entries is
// skipped and takes no draw, so the result can hold fewer than three. An entry without `ctype`
// counts as 0 and is never drawn.
std::vector<ConstTableRef> dailyModifiers(const Catalogue& c, Rng& r) {
  std::vector<ConstTableRef> out;
  ConstTableRef list = catalogueList(c, "customs");
  for (int group : {3, 4, 5}) {
    std::vector<ConstTableRef> cands;
    for (const Value& v : list->items())
      if (const Table* m = v.tablePtr(); m && m->integer(k::ctype, 0) == group) cands.push_back(v.asTable());
    if (!cands.empty()) out.push_back(cands[pick(r, cands.size())]);
  }
  return out;
}

namespace {
// The order here is the order in which `optionValueTextIds` lists its ids.
const std::vector<std::string>& phraseKeys() {
  static const std::vector<std::string> keys = {
      "potion",  "upgrade", "dublicate", "upgraderandom", "removecard", "removecurses", "transform",
      "curse",   "randomrelic", "relic", "cardRnd",       "cardPicks",  "card1",        "card2",
      "card3",   "cardRndColorless", "relic1", "relic2",  "relic3",     "relic4",       "loserelics0"};
  return keys;
}

std::string valueWord(const Value& v) {
  if (v.isBool()) return v.asBool() ? "true" : "false";
  if (v.isNumber()) return formatNumber(v.asNumber());
  return v.asString();
}
}  // namespace

// Builds a text id from each phrase key and its value: `removecurses` set to true gives
// "event_removecurses_true_txt". Table values have no single word to put in the id and are passed
// over.
std::vector<std::string> optionValueTextIds(const Catalogue& c, const Table& item) {
  std::vector<std::string> ids;
  for (const std::string& k : phraseKeys()) {
    const Value* v = item.find(Key(k));
    if (!v || v->isTable()) continue;
    // A text that is a card's tag names one particular card, so it gets no id of its own.
    if (v->isString() && c.cards_indexes->has(Key(v->asString()))) continue;
    // `relic` gets an id only as a number; a relic named by its tag is passed over.
    if (k == "relic" && !v->isNumber()) continue;
    ids.push_back("event_" + k + "_" + valueWord(*v) + "_txt");
  }
  return ids;
}

// ---- check pass -------------------------------------------------------------

namespace {
bool listed(const std::vector<std::string_view>& keys, std::string_view k) {
  for (std::string_view x : keys)
    if (x == k) return true;
  return false;
}

// Checks one record's action tables. `file` and `tag` stay those of the record while `table`
// descends, so a nested finding is still reported under its owner. `path` must be empty or end in
// a dot, because key names are appended to it directly. The member order matters, since callers
// fill the struct with a brace list.
struct OptionChecker {
  CheckContext& cx;
  std::string file, tag;

  // The keys a table holds besides the action keys: its place's own ones.
  void table(const Value& v, const std::string& path, const std::vector<std::string_view>& own = {}) {
    const Table* t = v.tablePtr();
    if (!t) {
      cx.issue(CheckIssue::Kind::WrongType, file, tag, path, "an action table must be a record");
      return;
    }
    Catalogue& c = cx.cat;
    const auto& order = actionKeyOrder();
    for (const auto& [k, x] : t->fields()) {
      const std::string& n = k.str();
      // `tag` is allowed in each table. The keys in `own` hold for this table only; a nested call
      // passes its own list.
      if (n == "tag" || listed(own, n) || std::find(order.begin(), order.end(), n) != order.end()) continue;
      cx.issue(CheckIssue::Kind::InertKey, file, tag, path + n, "no action reads it");
    }
    for (const char* k : {"card"})
      if (const Value* x = t->find(Key(k)); x && x->isString()) cx.requireCard(x->asString(), file, tag, path + k);
    if (ConstTableRef cards = t->tbl(k::cards))
      for (const Value& x : cards->items()) cx.requireCard(x.asString(), file, tag, path + "cards");
    if (const Value* rel = t->find(k::relic); rel && rel->isString() && !findRelic(c, rel->asString()))
      cx.issue(CheckIssue::Kind::MissingTag, file, tag, path + "relic", "no relic \"" + rel->asString() + "\"");
    // `fight` is looked up whatever its type, so a value that names no squad in `parties`,
    // `elites` or `bosses` is a finding.
    if (const Value* f = t->find(k::fight); f && !getEnemySquadByTag(c, f->asString()))
      cx.issue(CheckIssue::Kind::MissingTag, file, tag, path + "fight", "no squad \"" + f->asString() + "\"");
    // The fields of `login` must be run fields that `relicRunFields` lists, the same set relics
    // use.
    if (ConstTableRef login = t->tbl(k::login)) {
      for (const auto& [k, x] : login->fields()) {
        bool known = false;
        for (const auto& rf : relicRunFields()) known = known || k.str() == rf.name;
        if (!known) cx.issue(CheckIssue::Kind::UnknownValue, file, tag, path + "login." + k.str(), "no run field of that name");
      }
    }
    // Bonus keys must be conditions, apart from `armor`, which is accepted without a lookup.
    for (const char* bonus : {"herobonus", "enemiesbonus"})
      if (ConstTableRef b = t->tbl(Key(bonus)))
        for (const auto& [k, x] : b->fields())
          if (k.str() != "armor" && !c.conditions->has(k))
            cx.issue(CheckIssue::Kind::MissingTag, file, tag, path + bonus + "." + k.str(),
                     "gives stacks of \"" + k.str() + "\", which no condition has");
    // `checkRange` is given the table's path without the closing dot: "actions.1." becomes
    // "actions.1".
    std::string at = path.empty() ? "" : path.substr(0, path.size() - 1);
    for (const char* k : {"dmg", "moneylose", "money", "potion", "cardRnd", "cardPicks", "cardRndColorless", "curse",
                          "dublicate", "transform", "upgraderandom", "upgradeskills", "upgradeattacks"})
      cx.checkRange(*t, k, 0, 99999, file, tag, at);
    cx.checkRange(*t, "heal", 0, 1, file, tag, at);
    cx.checkRange(*t, "search", 1, 100, file, tag, at);
    // A price is itself an action table with one extra key, `cost`. The cost is not one: it takes
    // just the four keys listed below, so it is checked here and not by another call of `table`.
    if (ConstTableRef p = t->tbl(k::price)) {
      table(t->get(k::price), path + "price.", {"cost"});
      if (ConstTableRef cost = p->tbl(k::cost)) {
        for (const auto& [k, x] : cost->fields())
          if (!listed({"relic", "hpmax", "money", "card"}, k.str()))
            cx.issue(CheckIssue::Kind::InertKey, file, tag, path + "price.cost." + k.str(), "no price reads it");
        cx.checkRange(*cost, "hpmax", 1, 99, file, tag, path + "price.cost");
        cx.checkRange(*cost, "money", 1, 99999, file, tag, path + "price.cost");
        if (const Value* x = cost->find(k::card); x && x->isString())
          cx.requireCard(x->asString(), file, tag, path + "price.cost.card");
        if (const Value* x = cost->find(k::relic); x && x->isString() && !findRelic(c, x->asString()))
          cx.issue(CheckIssue::Kind::MissingTag, file, tag, path + "price.cost.relic", "no relic \"" + x->asString() + "\"");
      } else {
        cx.issue(CheckIssue::Kind::WrongType, file, tag, path + "price.cost", "a price needs its cost");
      }
    }
    // The chance table holds what is won, so it is checked as an action table. `onFail` is one
    // too, and gets no extra keys.
    if (ConstTableRef rnd = t->tbl(k::rnd)) {
      table(t->get(k::rnd), path + "rnd.", {"chance", "onFail", "hidden"});
      cx.checkRange(*rnd, "chance", 0, 100, file, tag, path + "rnd");
      if (rnd->tbl(k::onFail)) table(rnd->get(k::onFail), path + "rnd.onFail.");
    }
    if (ConstTableRef change = t->tbl(k::change))
      for (const auto& [k, x] : change->fields())
        if (!listed({"filter", "amount", "changePick"}, k.str()))
          cx.issue(CheckIssue::Kind::InertKey, file, tag, path + "change." + k.str(), "a card change never reads it");
    if (t->tbl(k::reward)) table(t->get(k::reward), path + "reward.");
    // Options can open further options to any depth, and the path grows with them, as in
    // "actions.2.actions.1.".
    if (ConstTableRef l = t->tbl(k::actions))
      for (std::size_t i = 1; i <= l->size(); ++i) table(l->at(i), path + "actions." + std::to_string(i) + ".");
    if (ConstTableRef l = t->tbl(k::rewards))
      for (std::size_t i = 1; i <= l->size(); ++i)
        table(l->at(i), path + "rewards." + std::to_string(i) + ".", {"ctype", "rarity", "nothing"});
  }
};

// What an option gives and what it asks in return, as the check pass
// judges it.
bool namesNegativeCard(const Catalogue& c, const Value& v) {
  // A value that is not text, or a tag that finds no card, does not count as negative.
  auto negative = [&](const Value& tag) {
    ConstTableRef card = tag.isString() ? c.findCard(tag.asString()) : nullptr;
    if (!card) return false;
    std::int64_t t = card->integer(k::ctype, 0);
    return t == CTYPE_STATUS || t == CTYPE_CURSE || card->str(k::class_) == "negative";
  };
  // One negative card makes the whole list negative, so a list that mixes good and bad cards
  // counts as a cost and not as a gain.
  if (const Table* list = v.tablePtr()) {
    for (const Value& x : list->items())
      if (negative(x)) return true;
    return false;
  }
  return negative(v);
}

// A number counts when it is above 0 and a bool when it is true. Any other value, such as a text
// or a table, counts by being there.
bool positive(const Table& t, const Key& key) {
  const Value* v = t.find(key);
  if (!v) return false;
  if (v->isNumber()) return v->asNumber() > 0;
  if (v->isBool()) return v->asBool();
  return true;
}

// The counterpart of `positive` for signed keys: `hpmax` 5 is a gain, -5 a cost, and 0 or a
// missing key neither.
bool negativeNumber(const Table& t, const Key& key) {
  const Value* v = t.find(key);
  return v && v->isNumber() && v->asNumber() < 0;
}

// Splits `removecard` in two: "rnd" and "all" are costs to `optionAsks`, while other values are
// gains to `optionGains`.
bool randomRemoval(const Table& t) {
  const Value* v = t.find(k::removecard);
  return v && v->isString() && (v->asString() == "rnd" || v->asString() == "all");
}
}  // namespace

// Tells whether the option gives something; `optionAsks` is asked separately, and an option may do
// both. `transform` stands in both lists, so an option that has it is never a free gain.
bool optionGains(const Catalogue& c, const Table& t) {
  for (const Key* gift : {&k::money, &k::relic, &k::relic1, &k::relic2, &k::relic3, &k::relic4, &k::randomrelic,
                          &k::potion, &k::heal, &k::hpmax, &k::hpmaxper, &k::card1, &k::card2, &k::card3,
                          &k::cardPicks, &k::cardRnd, &k::cardRndColorless, &k::upgrade, &k::upgraderandom,
                          &k::upgradeskills, &k::upgradeattacks, &k::dublicate, &k::removecurses, &k::transform,
                          &k::herobonus})
    if (positive(t, *gift)) return true;
  for (const Key* cards : {&k::card, &k::cards})
    if (const Value* v = t.find(*cards); v && !namesNegativeCard(c, *v)) return true;
  // A chance gives what it wins.
  if (ConstTableRef chance = t.tbl(k::rnd); chance && optionGains(c, *chance)) return true;
  return t.has(k::removecard) && !randomRemoval(t);
}

// Tells whether the option has a price, a risk or a further step. `actions` counts here because
// the options it opens are judged as a list of their own in `checkOptionList`.
bool optionAsks(const Catalogue& c, const Table& t) {
  for (const Key* cost : {&k::dmg, &k::moneylose, &k::curse, &k::loserelics0, &k::enemiesbonus, &k::price,
                          &k::search, &k::fight, &k::minigame, &k::actions, &k::transform, &k::rewards})
    if (positive(t, *cost)) return true;
  // A chance risks something only when its failure costs.
  if (ConstTableRef chance = t.tbl(k::rnd))
    if (ConstTableRef fail = chance->tbl(k::onFail); fail && optionAsks(c, *fail)) return true;
  // An option that lowers maximum hit points uses the gain's key with a negative number, so
  // `positive` does not see it.
  if (negativeNumber(t, k::hpmax) || negativeNumber(t, k::hpmaxper) || randomRemoval(t)) return true;
  for (const Key* cards : {&k::card, &k::cards})
    if (const Value* v = t.find(*cards); v && namesNegativeCard(c, *v)) return true;
  return false;
}

// Compares the words of `txt` with the option's keys and returns the first mismatch, or "" when
// there is none or the text has no words. Letters become lower case, apostrophes stay and
// everything else becomes a blank, so "Pay 50 gold!" is read as "pay", "gold".
std::string optionTextFault(const Catalogue&, const Table& t) {
  std::string text;
  for (char ch : t.str(k::txt)) {
    if ((ch >= 'a' && ch <= 'z') || ch == '\'' || ch == ' ') text += ch;
    else if (ch >= 'A' && ch <= 'Z') text += static_cast<char>(ch - 'A' + 'a');
    else text += ' ';
  }
  std::vector<std::string> words;
  std::string w;
  // The added blank closes the last word, which would otherwise be lost.
  for (char ch : text + " ") {
    if (ch == ' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += ch;
    }
  }
  if (words.empty()) return "";
  // Compares whole words: "payment" does not match "pay".
  auto has = [&](std::initializer_list<std::string_view> set) {
    for (const std::string& x : words)
      for (std::string_view s : set)
        if (x == s) return true;
    return false;
  };
  // Gold is asked either directly by `moneylose` or as `money` in the cost of a price.
  const bool pays = t.has(k::moneylose) || (t.tbl(k::price) && t.tbl(k::price)->tbl(k::cost) &&
                                            t.tbl(k::price)->tbl(k::cost)->has(k::money));
  if (has({"buy", "buys", "pay", "pays", "purchase", "bribe", "hire"}) && !pays)
    return "it says it pays, but asks no gold";
  // Wider than `pays`: giving may also cost a relic, a card or hit points, so any price will do.
  const bool gives = t.has(k::moneylose) || t.has(k::price) || t.has(k::removecard) || t.has(k::transform) ||
                     positive(t, k::dmg) || negativeNumber(t, k::hpmax) || negativeNumber(t, k::hpmaxper) ||
                     t.has(k::rewards) || t.has(k::loserelics0);
  if (has({"sell", "sells", "trade", "offer", "give", "barter", "swap", "donate"}) && !gives)
    return "it says it gives something away, but takes nothing";
  if (has({"steal", "rob", "pilfer", "loot"}) && pays) return "it says it steals, but pays";
  // True for just "leave", just "walk away", or three or more words that end in "and leave", such
  // as "Bow and leave". "Leave the cave" does not count.
  const bool leaving = text.find_first_not_of(' ') != std::string::npos &&
                       (words == std::vector<std::string>{"leave"} ||
                        (words.size() > 2 && words[words.size() - 2] == "and" && words.back() == "leave") ||
                        words == std::vector<std::string>{"walk", "away"});
  // These five keys may go with leaving; any other key makes the text untrue.
  if (leaving)
    for (const auto& [key, v] : t.fields())
      if (key != k::txt && key != k::hint && key != k::msg && key != k::proceed && key != k::disabled)
        return "it says it leaves, but does more";
  return "";
}

namespace {
// An option list of an event (its options, or the ones an option opens):
// each option's text says what it does, and every gain has its price, its
// risk or the choice of one free gain over another of the list (a free
// gain beside priced ones is still free).
void checkOptionList(CheckContext& cx, const Table& list, const std::string& file, const std::string& tag,
                     const std::string& path) {
  const Catalogue& c = cx.cat;
  // Options that gain and ask nothing.
  std::size_t gainful = 0;
  // The count has to be complete before any option is judged, since one free gain is a finding but
  // two or more are a choice between them.
  for (const Value& v : list.items())
    if (const Table* o = v.tablePtr())
      if (optionGains(c, *o) && !optionAsks(c, *o)) ++gainful;
  for (std::size_t i = 1; i <= list.size(); ++i) {
    const Table* o = list.at(i).tablePtr();
    if (!o) continue;
    std::string at = path + std::to_string(i);
    if (optionGains(c, *o) && !optionAsks(c, *o) && gainful < 2)
      cx.issue(CheckIssue::Kind::FreeGain, file, tag, at,
               "\"" + o->str(k::txt) + "\" gains without a price, a risk or a choice");
    std::string fault = optionTextFault(c, *o);
    if (!fault.empty()) cx.issue(CheckIssue::Kind::OptionText, file, tag, at, "\"" + o->str(k::txt) + "\": " + fault);
    // Opened options form a list with a count of its own: a free gain in here is not excused by
    // one in the outer list. The options opened by a failed chance are treated the same way.
    if (ConstTableRef sub = o->tbl(k::actions)) checkOptionList(cx, *sub, file, tag, at + ".actions.");
    if (ConstTableRef rnd = o->tbl(k::rnd))
      if (ConstTableRef fail = rnd->tbl(k::onFail))
        if (ConstTableRef sub = fail->tbl(k::actions)) checkOptionList(cx, *sub, file, tag, at + ".rnd.onFail.actions.");
  }
}

// An act number, or "any" where it may stand.
void checkAct(CheckContext& cx, const Table& e, const char* key, bool any, const std::string& file,
              const std::string& tag) {
  const Value* v = e.find(Key(key));
  // A missing key is no finding here, since `lvl2` is optional and `checkRunOptions` reports a
  // missing `lvl` itself.
  if (!v) return;
  if (any && v->isString() && v->asString() == "any") return;
  // An act must be a whole number, so 1.5 is reported as a wrong type before the range from 1 to
  // `kActs` is tested.
  if (!v->isNumber() || std::floor(v->asNumber()) != v->asNumber()) {
    cx.issue(CheckIssue::Kind::WrongType, file, tag, key, any ? "an act or \"any\"" : "an act");
    return;
  }
  cx.checkRange(e, key, 1, kActs, file, tag, "");
}
}  // namespace

// Goes through the events, then the three run option lists, then the quests of relics. When only
// content packs are checked, the first two parts are skipped and `inScope` narrows the relics.
void checkRunOptions(CheckContext& cx) {
  Catalogue& c = cx.cat;
  for (const Value& v : c.member("events")->items()) {
    if (cx.packsOnly) break;  // content packs bring no events or run options
    const Table* e = v.tablePtr();
    if (!e) continue;
    OptionChecker oc{cx, c.originOf(e), e->str(k::tag)};
    for (const auto& [k, x] : e->fields())
      if (!listed({"tag", "lvl", "lvl2", "avatar", "msg", "actions", "loots"}, k.str()))
        cx.issue(CheckIssue::Kind::InertKey, oc.file, oc.tag, k.str(), "no event reads it");
    if (!e->has(k::lvl)) cx.issue(CheckIssue::Kind::WrongType, oc.file, oc.tag, "lvl", "an event needs its act");
    checkAct(cx, *e, "lvl", true, oc.file, oc.tag);
    checkAct(cx, *e, "lvl2", false, oc.file, oc.tag);
    ConstTableRef acts = e->tbl(k::actions);
    // A missing or empty option list is reported, and the event's `loots` are still checked after
    // it.
    if (!acts || acts->size() == 0)
      cx.issue(CheckIssue::Kind::WrongType, oc.file, oc.tag, "actions", "an event needs its options");
    else
      for (std::size_t i = 1; i <= acts->size(); ++i) oc.table(acts->at(i), "actions." + std::to_string(i) + ".");
    if (e->tbl(k::loots)) oc.table(e->get(k::loots), "loots.", {"nothing"});
    // The same options are gone through a second time: `table` looked at keys and values one by
    // one, while this weighs each option against the others of its list.
    if (acts) checkOptionList(cx, *acts, oc.file, oc.tag, "actions.");
  }
  // `own` names the keys the records of a list may hold besides the action keys.
  struct ListRule {
    const char* list;
    std::vector<std::string_view> own;
  };
  const ListRule lists[] = {{"handicaps", {"reAddHandicap"}}, {"customs", {"ctype"}}, {"startups", {"lvl"}}};
  for (const ListRule& rule : lists)
    for (const Value& v : c.member(rule.list)->items()) {
      if (cx.packsOnly) break;
      const Table* t = v.tablePtr();
      // An entry that is not a record has no origin or tag, so the list's name stands in for the
      // tag. `table` then reports the wrong type, and the loop goes on to the next entry.
      OptionChecker oc{cx, t ? c.originOf(t) : "", t ? t->str(k::tag, rule.list) : rule.list};
      oc.table(v, "", rule.own);
      if (!t) continue;
      // `dailyModifiers` draws from groups 3 to 5 only, so an entry outside them would never come
      // up.
      if (std::string_view(rule.list) == "customs") cx.checkRange(*t, "ctype", 3, 5, oc.file, oc.tag, "");
      if (std::string_view(rule.list) == "startups") {
        cx.checkRange(*t, "lvl", -2, 2, oc.file, oc.tag, "");
        // The two fields are `lvl` and a single action, so {money, lvl} passes, while a third
        // field, even a `tag`, is a finding.
        if (t->fieldCount() != 2)
          cx.issue(CheckIssue::Kind::WrongType, oc.file, oc.tag, "", "a run-start option is one action and its size");
      }
    }
  for (const Value& v : c.member("relics")->items()) {
    const Table* r = v.tablePtr();
    if (!r || !cx.inScope(r)) continue;
    OptionChecker oc{cx, c.originOf(r), r->str(k::tag)};
    // A relic can hold a quest directly or inside its `condition`. Both are action tables, and the
    // path tells them apart.
    if (r->has(k::quest)) oc.table(r->get(k::quest), "quest.");
    if (ConstTableRef cond = r->tbl(k::condition); cond && cond->has(k::quest))
      oc.table(cond->get(k::quest), "condition.quest.");
  }
}

}  // namespace vm
