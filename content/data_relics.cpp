/*
 * Holds the relic rules a run asks for and the check pass that tests relic records against them.
 * Records live in the list `relics`; buildRelicIndex derives from it the index by tag that
 * findRelic reads, so it has to run again after the list changes. The shop shelf comes from
 * drawShopShelf, which draws from the list and lets shelfRefusal judge a candidate against the run
 * and the shelf so far. checkRelics reuses the same tables, with relicRunFields as the permitted
 * `login` keys and relicLabels as the permitted labels, and asks weakShopRelic about shop relics.
 */
#include "content/data_relics.h"

#include <algorithm>

#include "content/catalogue_check.h"
#include "content/run_content.h"
#include "content/triggers.h"
#include "framework/value_json.h"
#include "content/keys.h"

namespace vm {

ConstTableRef relics() { return catalogue().member("relics"); }
ConstTableRef relics_indexes() { return catalogue().member("relics_indexes"); }

// Empties the index before filling it, so the tag of a relic that has left the list does not
// linger.
void buildRelicIndex(Catalogue& c) {
  TableRef index = c.member("relics_indexes");
  index->clear();
  index->readAsArray = false;
  for (const Value& v : c.member("relics")->items())
    if (const Table* r = v.tablePtr()) {
      // A record without a tag stays in the list, where the shelf can still draw it, but gets no
      // index entry.
      std::string tag = r->str(k::tag);
      if (!tag.empty()) index->set(Key(tag), v);
    }
}

// Reads the index and not the list: a relic added since the last buildRelicIndex is not found.
// Callers test the result, which is empty for an unknown tag.
ConstTableRef findRelic(const Catalogue& c, std::string_view tag) {
  return catalogueList(c, "relics_indexes")->tbl(Key(tag));
}

// chestTakesTier and shelfRefusal do not read these flags; they spell out the same tier rules in
// their own conditions. A change to a tier's flags has to be made there as well.
const std::vector<RelicTier>& relicTiers() {
  static const std::vector<RelicTier> tiers = {
      {0, "starting", false, false, false}, {1, "common", true, true, false}, {2, "uncommon", true, true, false},
      {3, "rare", true, true, false},       {4, "boss", true, false, true},   {5, "special", false, false, false},
      {6, "shop", false, true, false},
  };
  return tiers;
}

// A chest of level 2 takes tiers 1 and 2, one of level 3 takes 1 to 3. From level 4 on the lower
// tiers drop out and tier 4 alone is left. Level 0 takes nothing.
bool chestTakesTier(int chestLevel, int tier) {
  if (chestLevel >= 4) return tier == 4;
  return tier >= 1 && tier <= chestLevel;
}

// Doubles as the list of keys checkRelics accepts in a `login`: a new run field that a relic
// changes has to be entered here, or the check reports it as unknown.
const std::vector<RunField>& relicRunFields() {
  static const std::vector<RunField> fields = {
      {"energymax", 3},          {"hpmax", Value()},         {"hp", Value()},
      {"money", Value()},        {"cardsreward", 3},         {"cardonbattle", 1},
      {"cardontreasure", 0},     {"treasureextrarelic", 0},  {"elitelootitems", 1},
      {"emptychest", 0},         {"curses_negated", 0},      {"autoupgradeattacks", false},
      {"autoupgradeskills", false}, {"autoupgradepowers", false}, {"restheal", 0},
      {"resthealper5cards", 0},  {"removeatrest", false},    {"norest", false},
      {"nosmith", false},        {"forgerest", false},       {"shop_remove_card", Value()},
      {"hiddentreasure", 0},     {"hiddennoenemies", 0},     {"easyenemies", 0},
      {"lives", 0},              {"money_bonus", 0},         {"money_heals", 0},
      {"exhaust_fail", 0},       {"potionless", false},      {"colorblind", false},
      {"relicstoheal", false},   {"poisonadd", 0},           {"extraenergy", 0},
      {"str", 0},                {"voodoo", 0},
  };
  return fields;
}

bool relicLabelFits(const Table& relic, const Table& run) {
  const Value* lbl = relic.find(k::lbl);
  // A label that is not text counts as no label, so the relic fits any run.
  if (!lbl || !lbl->isString()) return true;
  ConstTableRef tags = run.tbl(k::tags);
  // A run without a label set refuses a labelled relic.
  if (!tags) return false;
  // The run's label set: tag -> true (a list of labels is read too).
  return tags->flag(Key(lbl->asString())) || tags->containsItem(*lbl);
}

// The presence of the key decides, whatever its value. Gold changed by a trigger, in
// `condition.login`, does not count here.
bool relicChangesMoney(const Table& relic) {
  ConstTableRef login = relic.tbl(k::login);
  return login && login->has(k::money);
}

// Returns the first reason that applies, in the order held, tier, shelved, label, money; a relic
// with several reasons shows just the earliest. drawShopShelf looks only at whether the answer is
// empty.
std::string shelfRefusal(const Table& relic, const Table& run, const std::vector<std::string>& shelf) {
  std::string tag = relic.str(k::tag);
  ConstTableRef held = run.tbl(k::relics);
  if (held && held->flag(Key(tag))) return "held";
  // A relic without a rarity counts as tier 0 and is therefore refused.
  int tier = static_cast<int>(relic.integer(k::rarity, 0));
  if (tier == 0 || tier == 4 || tier == 5) return "tier";
  if (std::find(shelf.begin(), shelf.end(), tag) != shelf.end()) return "shelved";
  if (!relicLabelFits(relic, run)) return "label";
  if (relicChangesMoney(relic)) return "money";
  return "";
}

// The shelf built so far is handed to shelfRefusal at each try, which is what keeps a tag from
// standing there twice. How many numbers are taken from `r` depends on the refusals, so a
// different run or catalogue also shifts later draws from the same generator.
std::vector<std::string> drawShopShelf(const Catalogue& c, const Table& run, int count, Rng& r) {
  std::vector<std::string> shelf;
  ConstTableRef relicList = catalogueList(c, "relics");
  // Without this return the draw below would ask for a number from 1 to 0.
  if (relicList->size() == 0) return shelf;
  const Table& list = *relicList;
  for (int place = 0; place < count; ++place) {
    for (int tries = 0; tries < 2000; ++tries) {
      // List positions start at 1, hence the range from 1 to the size.
      const Value& v = list.at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(list.size()))));
      const Table* relic = v.tablePtr();
      if (relic && shelfRefusal(*relic, run, shelf).empty()) {
        shelf.push_back(relic->str(k::tag));
        break;
      }
    }
  }
  return shelf;
}

// A tier-1 relic costs 100 to 150 and a tier-3 relic 200 to 250. Tier 6 leaves the formula, which
// would make it 350 to 400. Both branches take one number from `r`.
int shelfPrice(const Table& relic, Rng& r) {
  int tier = static_cast<int>(relic.integer(k::rarity, 0));
  if (tier == 6) return static_cast<int>(r.range(100, 200));
  return static_cast<int>(r.range(50, 100)) + 50 * tier;
}

// ---- check pass -------------------------------------------------------------

const std::vector<std::string_view>& relicLabels() {
  static const std::vector<std::string_view> labels = {"poison", "scry",   "shiv", "discard", "stances",
                                                       "battlefervor", "voodoo", "exhaust", "str", "charm"};
  return labels;
}

namespace {
// Keys of which more is better for the holder, where a relic gives them.
const std::vector<Key>& moreIsBetter() {
  // compareNumbers ranks two differing numbers only under these keys. A difference under a key not
  // listed here makes the relics incomparable, so an omission hides a weak shop relic but never
  // reports a wrong one.
  static const std::vector<Key> keys = {
      k::str,        k::dex,         k::armor,         k::draw,          k::energyAdd,      k::heal,
      k::healTarget, k::dmg,         k::poison,        k::weak,          k::vulnerable,     k::frail,
      k::scry,       k::spike,       k::artifact,      k::voodoo,        k::charmdouble,    k::hpmax,
      k::money,      k::money_bonus, k::money_heals,   k::restheal,      k::cardontreasure, k::elitelootitems,
      k::cardsreward, k::lives,      k::extraenergy,   k::energymax,     k::treasureextrarelic, k::easyenemies,
      k::curses_negated, k::resthealper5cards, k::hiddentreasure, k::hiddennoenemies, k::cardonbattle};
  return keys;
}

bool better(const Key& key) {
  for (const Key& b : moreIsBetter())
    if (b == key) return true;
  return false;
}

// How a relic's numbers compare with another's of the same form: -1 when
// it has no key the other lacks and none of its values above the other's
// (worse or the same), +1 otherwise; 0 when they are not of one form.
int compareNumbers(const Table& mine, const Table& theirs) {
  // Stays true until one of our numbers lies above the other's. Against {str 3, dex 1}, {str 2}
  // gives -1 and {str 4} gives 1; the missing `dex` does not matter, since having less is no
  // advantage.
  bool anyBelowOrEqual = true;
  for (const auto& [key, v] : mine.fields()) {
    // `range` is compared once after the loop, and `tag` has no say in the strength.
    if (key == k::range || key == k::tag) continue;
    const Value* o = theirs.find(key);
    if (!o) return 1;  // it does something the other does not
    if (v == *o) continue;
    if (!v.isNumber() || !o->isNumber() || !better(key)) return 0;
    if (v.asNumber() > o->asNumber()) anyBelowOrEqual = false;
  }
  if (mine.str(k::range) != theirs.str(k::range)) return 0;
  return anyBelowOrEqual ? -1 : 1;
}

// Whether relic `shop` does no more than relic `lower`: identical, or of the
// same form with no key the other lacks and no number above it.
bool noBetterThan(const Table& shop, const Table& lower) {
  // Relics with these keys are not ranked by number: the listed parts must be equal, and the JSON
  // text decides where `==` finds a difference.
  if (shop.has(k::quest) || shop.has(k::cards) || shop.has(k::rest) || shop.has(k::relicupgrade)) {
    for (const Key* part : {&k::quest, &k::cards, &k::rest, &k::login, &k::condition})
      if (!(shop.get(*part) == lower.get(*part)) && dumpJson(shop.get(*part)) != dumpJson(lower.get(*part))) return false;
    return true;
  }
  ConstTableRef sc = shop.tbl(k::condition), lc = lower.tbl(k::condition);
  ConstTableRef sl = shop.tbl(k::login), ll = lower.tbl(k::login);
  // Both relics need the same parts, and at least one of the two. The tests below rely on this
  // when they dereference `ll` and `lc` after testing only `sl` and `sc`.
  if (bool(sc) != bool(lc) || bool(sl) != bool(ll) || (!sc && !sl)) return false;
  if (lower.has(k::quest) || lower.has(k::cards)) return false;
  if (sl && compareNumbers(*sl, *ll) != -1) return false;
  if (sc) {
    // Numbers can be ranked only under the same trigger, so these keys must agree exactly.
    for (const Key* same : {&k::event, &k::once, &k::transfer, &k::range})
      if (!(sc->get(*same) == lc->get(*same))) return false;
    ConstTableRef sp = sc->tbl(k::play), lp = lc->tbl(k::play);
    if (bool(sp) != bool(lp)) return false;
    if (sp && compareNumbers(*sp, *lp) != -1) return false;
    // Tested only when the shop relic has one of these keys; extras on the lower relic's side do
    // not make the shop relic any better.
    if (sc->has(k::login) || sc->has(k::quest))
      if (dumpJson(sc->get(k::login)) != dumpJson(lc->get(k::login)) ||
          dumpJson(sc->get(k::quest)) != dumpJson(lc->get(k::quest)))
        return false;
  }
  return true;
}
}  // namespace

std::string weakShopRelic(const Catalogue& c, const Table& relic) {
  // The default -1 keeps a relic without a rarity from passing as a shop relic. In the loop the
  // default is 6 for the same purpose: an unranked relic is not taken for a lower tier.
  if (relic.integer(k::rarity, -1) != 6) return "";
  for (const Value& v : catalogueList(c, "relics")->items()) {
    const Table* other = v.tablePtr();
    if (!other || other == &relic || other->integer(k::rarity, 6) >= 6) continue;
    // The first match in catalogue order is returned, even if further relics match.
    if (noBetterThan(relic, *other)) return other->str(k::tag);
  }
  return "";
}

void checkRelics(CheckContext& cx) {
  Catalogue& c = cx.cat;
  using K = CheckIssue::Kind;
  std::vector<std::string> fieldNames;
  for (const auto& f : relicRunFields()) fieldNames.emplace_back(f.name);
  // Serves both the relic's own `login` and the one in its `condition`; `path` tells the two apart
  // in the report. A relic without the record passes.
  auto checkLogin = [&](const TableRef& login, const std::string& file, const std::string& tag, const char* path) {
    if (!login) return;
    for (const auto& [k, v] : login->fields())
      if (std::find(fieldNames.begin(), fieldNames.end(), k.str()) == fieldNames.end())
        cx.issue(K::UnknownValue, file, tag, std::string(path) + "." + k.str(), "no run field of that name");
  };
  // Covers the top-level keys. What `condition` and `login` hold is examined separately below.
  static const std::vector<KeySpec> relicKeys = {
      {"tag", KeyForm::Text, {}},        {"rarity", KeyForm::Number, {}},   {"scin", KeyForm::Number, {}},
      {"lbl", KeyForm::Choice, relicLabels()}, {"relicupgrade", KeyForm::Text, {}},
      {"condition", KeyForm::Record, {}}, {"login", KeyForm::Record, {}},   {"quest", KeyForm::Record, {}},
      {"cards", KeyForm::TextList, {}},  {"rest", KeyForm::Text, {}},       {"max", KeyForm::Number, {}},
      {"indicator", KeyForm::Text, {}},  {"indicatorHero", KeyForm::Text, {}}, {"hint", KeyForm::Text, {}},
      {"skull", KeyForm::Bool, {}},      {"hidden", KeyForm::Bool, {}},     {"group", KeyForm::Text, {}},
      {"ctype", KeyForm::Choice, {"relic"}},
  };
  std::vector<std::int64_t> arts;
  for (const Value& v : c.member("relics")->items()) {
    Table* r = inPass(v);
    if (!r || !cx.inScope(r)) continue;
    std::string file = c.originOf(r), tag = r->str(k::tag);
    cx.checkRecord(*r, relicKeys, file, tag, "", true);
    const Value* rarity = r->find(k::rarity);
    if (!rarity || !rarity->isNumber() || rarity->asNumber() < 0 || rarity->asNumber() > 6)
      cx.issue(K::UnknownValue, file, tag, "rarity", "a relic's tier is 0 to 6");
    if (const Value* art = r->find(k::scin); art && art->isNumber()) {
      cx.checkRange(*r, "scin", 1, 999, file, tag, "");
      // The second holder of a number is reported, not the first. Relics outside the pass's scope
      // were skipped above, so their numbers do not take part.
      if (std::find(arts.begin(), arts.end(), art->asInt()) != arts.end())
        cx.issue(K::OutOfRange, file, tag, "scin", "art number " + std::to_string(art->asInt()) + " is taken");
      arts.push_back(art->asInt());
    }
    cx.checkRange(*r, "max", 1, 99, file, tag, "");
    checkLogin(r->tbl(k::login), file, tag, "login");
    if (TableRef cond = r->tbl(k::condition)) {
      const Value ev = cond->get(k::event);
      if (!ev.isString()) {
        cx.issue(K::WrongType, file, tag, "condition.event", "a trigger needs an event name");
      } else {
        cx.checkTrigger(ev, file, tag, "condition.event", true);
        // A battle event plays `play` or moves stacks by `transfer`; a run
        // event changes run fields by `login` and runs `quest`.
        bool run = trig::isRunEvent(ev.asString()) || cx.knowsTrigger(ev.asString(), true);
        // An event known as a battle trigger counts as one even if it is known as a run event too,
        // so `run` and `battle` are never both true. When neither holds, no key is reported as
        // belonging to the wrong kind.
        run = run && !cx.knowsTrigger(ev.asString());
        bool battle = cx.knowsTrigger(ev.asString());
        static const char* battleOnly[] = {"play", "transfer", "once", "range"};
        static const char* runOnly[] = {"login", "quest"};
        for (const auto& [k, x] : cond->fields()) {
          const std::string& n = k.str();
          bool known = n == "event";
          for (const char* b : battleOnly) known = known || n == b;
          for (const char* b : runOnly) known = known || n == b;
          if (!known) {
            // Reported once as unknown; the battle and run tests below would have nothing to add.
            cx.issue(K::InertKey, file, tag, "condition." + n, "a key no trigger reads");
            continue;
          }
          bool isBattleKey = std::find_if(std::begin(battleOnly), std::end(battleOnly),
                                          [&](const char* b) { return n == b; }) != std::end(battleOnly);
          bool isRunKey = n == "login" || n == "quest";
          if (run && isBattleKey)
            cx.issue(K::InertKey, file, tag, "condition." + n, "a run event never reads it");
          else if (battle && isRunKey)
            cx.issue(K::InertKey, file, tag, "condition." + n, "a battle event never reads it");
        }
        if (battle && cond->has(k::range) && !cond->has(k::transfer))
          cx.issue(K::InertKey, file, tag, "condition.range", "only a transfer reads it");
        if (cond->has(k::range) && cond->has(k::transfer)) {
          std::string range = cond->str(k::range);
          if (range != "rnd" && range != "enemies")
            cx.issue(K::UnknownValue, file, tag, "condition.range", "a transfer goes to \"rnd\" or \"enemies\"");
        }
      }
      // `play`, `login` and `transfer` are checked even when the event name is missing or of the
      // wrong kind, so one pass shows those issues as well.
      if (TableRef play = cond->tbl(k::play)) cx.checkEffect(*play, file, tag, "condition.play", RecordForm::Played);
      checkLogin(cond->tbl(k::login), file, tag, "condition.login");
      if (cond->has(k::transfer) && !c.conditions->has(Key(cond->str(k::transfer))))
        cx.issue(K::MissingTag, file, tag, "condition.transfer", "no condition \"" + cond->str(k::transfer) + "\"");
    }
    if (TableRef cards = r->tbl(k::cards))
      for (const Value& t : cards->items()) cx.requireCard(t.asString(), file, tag, "cards");
    // `lower` is a tag from the list, and the message looks its tier up through the index. The
    // index must therefore match the list before this pass runs.
    std::string lower = weakShopRelic(c, *r);
    if (!lower.empty())
      cx.issue(K::WeakShopRelic, file, tag, "", "a shop relic that does no more than \"" + lower + "\" of tier " +
                                                    std::to_string(findRelic(c, lower)->integer(k::rarity, 0)));
    if (r->has(k::relicupgrade) && !findRelic(c, r->str(k::relicupgrade)))
      cx.issue(K::MissingTag, file, tag, "relicupgrade", "no relic \"" + r->str(k::relicupgrade) + "\"");
  }
}

}  // namespace vm
