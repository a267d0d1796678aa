// The action descriptions: one phrase per effect of an action table, in
// the order the player reads best (healing and hit points, damage, gold,
// potions and card work, the price, cards and relics, run bonuses, the
// random rewards).
#include "core/action_text.h"

#include <algorithm>
#include <cmath>

#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/rule_text_internal.h"
#include "framework/globals.h"
#include "framework/tavikLang.h"

namespace vm {

namespace {

using rt::num;
using rt::txt;
using rt::valueText;
using rt::with;
using Out = std::vector<std::string>;

// True for a text that names a table in the card index. A number is no tag, so a count goes on to
// the worded texts of valuePhrase.
bool isCardTag(const Value& v) {
  if (!v.isString()) return false;
  const ConstTableRef& index = catalogue().cards_indexes;
  return index && index->tbl(Key(v.asString()));
}

bool isRelicTag(const Value& v) { return v.isString() && findRelic(catalogue(), v.asString()); }

// A count or word, a list of card tags, or one catalogue card.
std::string valuePhrase(const std::string& key, const Value& v) {
  if (const Table* list = v.tablePtr()) {
    Out names;
    for (const Value& tag : list->items()) names.push_back(rt::name(valueText(tag)));
    return with(txt("event_" + key + "_specific_txt"), "NAMES", rt::join(rt::counted(names), ", "));
  }
  // A single card uses this one text whichever key it came under; only lists and plain values put
  // the key into the text's name.
  if (isCardTag(v)) return with(txt("event_removecard_specific_txt"), "NAME", rt::name(v.asString()));
  // The value becomes part of the text's name: key "curse" with 2 looks up "event_curse_2_txt", so
  // a new count or word needs its own text.
  return txt("event_" + key + "_" + valueText(v) + "_txt");
}

std::string timesSuffix(const Table& item) {
  const Value* t = item.find(k::times);
  return t && !t->isNil() ? " x" + valueText(*t) : std::string();
}

// The phrase of one entry of a price's cost.
std::string costPhrase(const Key& key, const Value& v) {
  // Apart from these three keys, an entry is its value followed by the text of the key itself, so
  // a new kind of cost needs a text of that name.
  if (key == k::relic) return "\"" + getRelicNameByRid(valueText(v)) + "\"";
  if (key == k::hpmax) return valueText(v) + "% " + txt("hpmax");
  if (key == k::card) return rt::name(valueText(v)) + " " + txt("card");
  return valueText(v) + " " + txt(key.str());
}

// The order of the tests is the order of the phrases. It calls itself for a price, so it must
// leave what `arr` already holds in place, which may be phrases of the caller; a null run counts
// as 0 hit points and 0 gold.
void phrasesOf(const Table& item, Out& arr, const Table* run) {
  const double hpmax = run ? run->num(k::hpmax) : 0;
  // `heal` is a share of the maximum, rounded half up: 0.25 of 50 is 12.5, shown as 13.
  if (const Value* v = item.find(k::heal); v && v->isNumber())
    arr.push_back(with(txt("event_heal_txt"), "VAL", num(std::floor(hpmax * v->asNumber() + 0.5))));
  if (const Value* v = item.find(k::hpmax); v && v->isNumber()) {
    double n = v->asNumber();
    arr.push_back(with(txt("event_hpmax_txt"), "VAL", (n > 0 ? "+" : "") + num(n)));
  }
  if (const Value* v = item.find(k::hpmaxper); v && v->isNumber()) {
    // A percentage of the maximum, rounded up: with a maximum of 75, 10 gives 7.5 and shows +8,
    // while -10 gives -7.5 and shows -7.
    double n = std::ceil(v->asNumber() * hpmax / 100);
    arr.push_back(with(txt("event_hpmax_txt"), "VAL", (v->asNumber() > 0 ? "+" : "") + num(n)));
  }
  if (const Value* v = item.find(k::dmg); v && !v->isNil())
    arr.push_back(with(txt("event_dmg_txt"), "VAL", valueText(*v)));
  if (const Value* v = item.find(k::money); v && !v->isNil())
    arr.push_back(with(txt("event_money_txt"), "VAL", valueText(*v)));
  if (const Value* v = item.find(k::moneylose); v && v->isNumber()) {
    // The phrase names no more than the run holds: a loss of 50 with 30 gold reads 30.
    double gold = run ? run->num(k::money) : 0;
    arr.push_back(with(txt("event_moneylose_txt"), "VAL", num(std::min(v->asNumber(), gold))));
  }
  for (const Key* key : {&k::potion, &k::upgrade, &k::dublicate, &k::upgraderandom, &k::removecard, &k::removecurses,
                         &k::transform, &k::curse, &k::randomrelic})
    if (const Value* v = item.find(*key); v && !v->isNil()) arr.push_back(valuePhrase(key->str(), *v));
  if (ConstTableRef price = item.tbl(k::price)) {
    Out costs;
    if (ConstTableRef cost = price->tbl(k::cost))
      for (const auto& [key, v] : cost->fields()) costs.push_back(costPhrase(key, v));
    std::string lose = with(txt("lose_stuff"), "ATTR", rt::join(costs, ", ") + ": ");
    // The nested call may add phrases or none, and this index finds the first new one even after
    // the vector has grown. The cost goes in front of that phrase, or stands alone when the price
    // has no other effect.
    std::size_t before = arr.size();
    phrasesOf(*price, arr, run);
    if (arr.size() > before)
      arr[before] = lose + arr[before];
    else if (!costs.empty())
      arr.push_back(with(txt("lose_stuff"), "ATTR", rt::join(costs, ", ")));
  }
  if (const Value* v = item.find(k::card); v && !v->isNil())
    arr.push_back(with(txt("event_card_txt"), "VAL", rt::name(valueText(*v))) + timesSuffix(item));
  if (ConstTableRef cards = item.tbl(k::cards)) {
    Out names;
    for (const Value& tag : cards->items()) names.push_back(rt::name(valueText(tag)));
    for (const std::string& n : rt::counted(names))
      arr.push_back(with(txt("event_card_txt"), "VAL", n) + timesSuffix(item));
  }
  if (const Value* v = item.find(k::relic); v && !v->isNil()) {
    if (isRelicTag(*v))
      arr.push_back(with(txt("event_relic_txt"), "VAL", getRelicNameByRid(v->asString())) + timesSuffix(item));
    else
      arr.push_back(txt("event_relic_" + valueText(*v) + "_txt"));
  }
  for (const Key* key : {&k::enemiesbonus, &k::herobonus})
    if (ConstTableRef bonus = item.tbl(*key)) arr.push_back(with(txt(key->str()), "VAL", rt::describeAlone(*bonus)));
  // Described as the relic text describes a record of the table's tag (or
  // "event") and this map: phrase by phrase, or its hint when it has none.
  if (ConstTableRef login = item.tbl(k::login)) {
    std::vector<std::string> parts;
    rt::loginParts(*login, parts);
    // Removed before the test, so a record that yields only empty parts still gets the hint.
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    if (!parts.empty())
      arr.insert(arr.end(), parts.begin(), parts.end());
    else
      arr.push_back(txt(get_name_id(item.has(k::tag) ? item.str(k::tag) : std::string("event")) + "_hint"));
  }
  // Only the field's presence counts; its value is not read here.
  if (item.has(k::nothing)) arr.push_back(txt("nothing"));
  for (const Key* key : {&k::cardRnd, &k::cardPicks, &k::card1, &k::card2, &k::card3, &k::cardRndColorless, &k::relic1,
                         &k::relic2, &k::relic3, &k::relic4, &k::loserelics0})
    if (const Value* v = item.find(*key); v && !v->isNil()) arr.push_back(valuePhrase(key->str(), *v));
}

}  // namespace

void handleOneAction(const Table& item, std::vector<std::string>& arr, std::string_view prefix, const Table* run) {
  if (!run) run = login_obj().get();
  // `arr` may already hold phrases, so the prefix goes by position; actionLine relies on this to
  // put the chance in front of the chance record's first phrase alone.
  std::size_t before = arr.size();
  phrasesOf(item, arr, run);
  if (!prefix.empty() && arr.size() > before) arr[before] = std::string(prefix) + arr[before];
}

std::string actionLine(const std::string& first, const Table& item, const Value& search, const Table* run) {
  Out rest;
  handleOneAction(item, rest, {}, run);
  if (ConstTableRef chance = item.tbl(k::rnd); chance && !chance->flag(k::hidden))
    handleOneAction(*chance, rest, valueText(chance->get(k::chance)) + "%: ", run);
  // `search` only replaces the amount; without a search field of its own the item gets no search
  // phrase, whatever the caller passes.
  if (const Value* s = item.find(k::search); s && !s->isNil())
    rest.push_back(with(txt("event_search_txt"), "VAL", valueText(search.isNil() ? *s : search)));
  std::string phrases = rt::join(rest, ", ");
  if (phrases.empty()) return first;
  return first.empty() ? phrases + "." : first + " " + phrases + ".";
}

namespace rt {
// No run is passed, so amounts come from the current run.
void actionPhrases(const Table& item, std::vector<std::string>& out, std::string_view prefix) {
  handleOneAction(item, out, prefix);
}
}  // namespace rt

}  // namespace vm
