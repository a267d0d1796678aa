// The shared starter, red, green, colourless and negative card sets as the
// game loads them, held against their count tables (one fixture row per
// table cell, tests/content/fixtures/card_sets_base.tsv).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "content/catalogue.h"
#include "framework/value.h"
#include "framework/value_json.h"

namespace fs = std::filesystem;
using vm::Catalogue;
using vm::Key;
using vm::Table;
using vm::ConstTableRef;
using vm::TableRef;
using vm::Value;

namespace {

// Each name does two jobs: it is compared with what originOf reports for a card, and it is the
// file read from content/json when the unpatched catalogue is built. Both uses have to agree on
// the spelling.
const char* const kBaseFile = "data_cards.json";
const char* const kNoneFile = "data_cards_none.json";

// Reads in binary so that the bytes reach the parser unchanged. A file that cannot be opened gives
// an empty string and no error here.
std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The records of one set: cards of the set's class from its module file.
std::vector<const Table*> setCards(const Catalogue& c, const std::string& set) {
  std::vector<const Table*> out;
  for (const Value& v : c.cards->items()) {
    const Table* card = v.tablePtr();
    if (!card) continue;
    // File and class are checked together, so a card of the same class that comes from another
    // module stays out of the count.
    std::string file = c.originOf(card), cls = card->str(Key("class"));
    bool base = file == kBaseFile && (cls == "any" || cls == "red" || cls == "green");
    bool none = file == kNoneFile && (cls == "none" || cls == "negative");
    // "base" is the union of any, red and green; every other set name is itself a class name. A
    // red card therefore lands in both "base" and "red". Catalogue order is kept, and the load
    // order test below depends on that.
    if ((set == "base" && base) || ((base || none) && cls == set)) out.push_back(card);
  }
  return out;
}

std::string typeName(const Table& card) {
  static const char* names[] = {"?", "attack", "skill", "power", "status", "curse"};
  // ctype is a 1-based index into the names, so 1 gives "attack" and 5 gives "curse". Anything
  // outside 1 to 5 becomes "?", which also keeps the array access in range.
  int t = static_cast<int>(card.num(Key("ctype")));
  return t >= 1 && t <= 5 ? names[t] : "?";
}
// Gives the cost as the fixture spells it: "-" for a card with no energy key, "X" for the string
// "x", any other string as it stands, and a number as formatted text. The string test has to come
// before asNumber.
std::string costName(const Table& card) {
  const Value* e = card.find(Key("energy"));
  if (!e) return "-";
  if (e->isString()) return e->asString() == "x" ? "X" : e->asString();
  return vm::formatNumber(e->asNumber());
}

// Asks only whether the key is there and ignores what it holds; the "flag" measure is the one that
// reads the value.
bool hasKey(const Table& t, std::string_view k) { return t.has(Key(k)); }

// Whether any record under v (not counting upgrade records) satisfies pred.
bool anyNested(const Value& v, const std::function<bool(const Table&)>& pred) {
  // Depth first: the table itself is tried before its children, and the first match ends the
  // search. A value that is no table cannot match.
  const Table* t = v.tablePtr();
  if (!t) return false;
  if (pred(*t)) return true;
  // Skipping onUpgrade keeps out cards that gain the property only once upgraded. Named fields and
  // list items are stored apart, so both loops are needed to reach every nested record.
  for (const auto& [k, x] : t->fields())
    if (k.str() != "onUpgrade" && anyNested(x, pred)) return true;
  for (const Value& x : t->items())
    if (anyNested(x, pred)) return true;
  return false;
}

bool putsShivInHand(const Table& card) {
  // anyNested takes a Value, and the copy supplies one from a const card. The search only reads.
  return anyNested(Value(card.shallowCopy()), [](const Table& t) {
    ConstTableRef add = t.tbl(Key("addCards"));
    // A table without addCards.hand returns false for itself alone; anyNested then goes on to the
    // tables inside it.
    ConstTableRef hand = add ? add->tbl(Key("hand")) : nullptr;
    if (!hand) return false;
    for (const Value& tag : hand->items())
      if (tag.isString() && tag.asString() == "Shiv") return true;
    return false;
  });
}

// Looks only at the card's top level: the two wound keys, or an addCards record inside "once" or
// "after". An addCards placed directly on the card does not count.
bool statusesIntoPiles(const Table& card) {
  if (hasKey(card, "woundsToDeck") || hasKey(card, "woundsToHand")) return true;
  for (const char* k : {"once", "after"}) {
    ConstTableRef r = card.tbl(Key(k));
    if (r && r->has(Key("addCards"))) return true;
  }
  return false;
}

// The value at a dotted path ("hand.action"), as text.
std::string valueAt(const Table& card, const std::string& path) {
  const Table* t = &card;
  std::string rest = path;
  while (true) {
    // Each pass takes the part before the first dot. For "hand.action" the first pass looks up
    // "hand" and steps into it; the second finds no dot, so substr takes the whole rest, "action",
    // and the value is returned.
    auto dot = rest.find('.');
    const Value* v = t->find(Key(rest.substr(0, dot)));
    // A missing key reads as empty text, so a fixture item with nothing after its "=" would also
    // match cards that lack the path.
    if (!v) return "";
    // Strings come back without quotes and everything else as JSON text, so a boolean is compared
    // as "true" or "false".
    if (dot == std::string::npos) return v->isString() ? v->asString() : vm::dumpJson(*v);
    t = v->tablePtr();
    if (!t) return "";
    rest = rest.substr(dot + 1);
  }
}

// One table cell: the set to select, the measure to take, the item that narrows it, and the count
// expected. The line number serves only to find the row when a check fails.
struct Row {
  std::string set, measure, item;
  long expected = 0;
  int line = 0;
};

std::vector<Row> readFixture() {
  std::ifstream in(fs::path(VM_TEST_DIR) / "content" / "fixtures" / "card_sets_base.tsv");
  std::vector<Row> rows;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++n;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    Row r;
    std::string count;
    std::getline(ss, r.set, '\t');
    std::getline(ss, r.measure, '\t');
    std::getline(ss, r.item, '\t');
    std::getline(ss, count, '\t');
    // stol throws if the fourth column is missing or does not start with a number, so a malformed
    // row cannot pass as zero.
    r.expected = std::stol(count);
    r.line = n;
    rows.push_back(r);
  }
  return rows;
}

// The counts of upgrade keys written across a set's records.
struct UpgradeCounts {
  // How many cards write each key in their upgrade.
  std::map<std::string, long> keys;
  // These tallies come on top of keys: an upgrade of {"energy":0} raises both keys["energy"] and
  // energyZero.
  long energyZero = 0, exhaustFalse = 0, conditions = 0, nested = 0;
  std::map<std::string, long> otherConditions;
};
UpgradeCounts countUpgrades(const Catalogue& c, const std::vector<const Table*>& cards) {
  // These conditions still count in conditions, but are left out of otherConditions.
  static const std::set<std::string> named = {"weak", "str", "poison", "vulnerable", "strNext"};
  UpgradeCounts u;
  for (const Table* card : cards) {
    ConstTableRef up = card->tbl(Key("onUpgrade"));
    if (!up) continue;
    for (const auto& [k, v] : up->fields()) {
      const std::string key = k.str();
      ++u.keys[key];
      // The type is tested first because energy may also be the string "x".
      if (key == "energy" && v.isNumber() && v.asNumber() == 0) ++u.energyZero;
      if (key == "exhaust" && v.isBool() && !v.asBool()) ++u.exhaustFalse;
      // Whether a key is a condition is decided by the catalogue, not by a list here. With an
      // entry for vulnerable, {"dmg":10,"vulnerable":3} adds two keys and one condition, and
      // nothing to otherConditions.
      if (c.findCondition(key)) {
        ++u.conditions;
        if (!named.count(key)) ++u.otherConditions[key];
      }
      // Only tables with at least one named field count as nested; a plain list does not.
      if (const Table* t = v.tablePtr(); t && t->fieldCount() > 0) ++u.nested;
    }
  }
  return u;
}

// Turns one fixture row into a number by choosing a predicate from the measure name and counting
// the cards of the set that satisfy it. A new measure in the fixture needs a branch here.
long measure(const Catalogue& c, const Catalogue& unpatched, const Row& r) {
  const auto cards = setCards(c, r.set);
  auto countIf = [&](const std::function<bool(const Table&)>& pred) {
    long n = 0;
    for (const Table* card : cards) n += pred(*card) ? 1 : 0;
    return n;
  };
  const std::string& it = r.item;
  if (r.measure == "cards") return static_cast<long>(cards.size());
  if (r.measure == "type") return countIf([&](const Table& t) { return typeName(t) == it; });
  if (r.measure == "rarity") return countIf([&](const Table& t) { return vm::formatNumber(t.num(Key("rarity"))) == it; });
  if (r.measure == "cost") return countIf([&](const Table& t) { return costName(t) == it; });
  if (r.measure == "range") return countIf([&](const Table& t) { return t.str(Key("range")) == it; });
  if (r.measure == "type_rarity" || r.measure == "type_cost") {
    // "attack/1" splits into "attack" and "1"; the second half is then compared with the cost or
    // the rarity, depending on the measure.
    std::string type = it.substr(0, it.find('/')), second = it.substr(it.find('/') + 1);
    return countIf([&](const Table& t) {
      std::string v = r.measure == "type_cost" ? costName(t) : vm::formatNumber(t.num(Key("rarity")));
      return typeName(t) == type && v == second;
    });
  }
  if (r.measure == "key" || r.measure == "single") return countIf([&](const Table& t) { return hasKey(t, it); });
  if (r.measure == "flag") return countIf([&](const Table& t) { return t.boolean(Key(it)); });
  if (r.measure == "value") {
    // Split at the first "=", so the wanted text may itself contain one. "onUse.action=discard"
    // asks for cards whose onUse record has the action "discard".
    std::string path = it.substr(0, it.find('=')), want = it.substr(it.find('=') + 1);
    return countIf([&](const Table& t) { return valueAt(t, path) == want; });
  }
  if (r.measure == "xcost") return countIf([](const Table& t) { return costName(t) == "X"; });
  // A card with several of these keys still counts once.
  if (r.measure == "strength")
    return countIf([](const Table& t) {
      return hasKey(t, "str") || hasKey(t, "strNext") || hasKey(t, "strMlt") || hasKey(t, "strX");
    });
  if (r.measure == "statuses_into_piles") return countIf(statusesIntoPiles);
  if (r.measure == "shiv_into_hand") return countIf(putsShivInHand);
  if (r.measure == "upgradeable") return countIf([](const Table& t) { return t.has(Key("onUpgrade")); });
  if (r.measure == "own_upgrade") {
    long n = 0;
    // Selects the set again from the unpatched catalogue, since in the game's one the patches have
    // already added upgrades. "upgradeable" is the matching count after the patches.
    for (const Table* t : setCards(unpatched, r.set)) n += t->has(Key("onUpgrade")) ? 1 : 0;
    return n;
  }
  if (r.measure == "upgrade") {
    UpgradeCounts u = countUpgrades(c, cards);
    if (it == "energy=0") return u.energyZero;
    if (it == "exhaust=false") return u.exhaustFalse;
    if (it == "conditions") return u.conditions;
    if (it == "nested") return u.nested;
    if (it == "other_conditions") {
      long n = 0;
      for (const auto& [k, times] : u.otherConditions) {
        // The check does not stop the function, so the sum is still returned and compared with the
        // fixture.
        EXPECT_EQ(times, 1) << "the upgrade key " << k << " is written " << times << " times";
        n += times;
      }
      return n;
    }
    return u.keys.count(it) ? u.keys[it] : 0;
  }
  ADD_FAILURE() << "fixture line " << r.line << ": unknown measure " << r.measure;
  // No real count is negative, so the result cannot be mistaken for one.
  return -1;
}

// The game's catalogue, and the same card modules loaded without the
// condition module, so that no upgrade patch runs.
struct Loaded {
  Catalogue game = vm::loadCatalogue({.dir = "", .report = false});
  Catalogue unpatched = [] {
    // The directory object lives only until the lambda returns, so everything is loaded before it
    // goes.
    vmtest::CatalogueDir d;
    fs::path src = fs::path(VM_SOURCE_DIR) / "content" / "json";
    d.file("data_cards", fileText(src / kBaseFile)).file("data_cards_none", fileText(src / kNoneFile));
    return d.load();
  }();
};
const Loaded& loaded() {
  // Loaded on first use and then shared by all tests in this file. Tests keep raw Table pointers
  // into it and compare addresses, so they must all see the same instance.
  static const Loaded l;
  return l;
}

}  // namespace

TEST(BaseCardSets, EveryCellOfTheCountTablesHolds) {
  const auto rows = readFixture();
  // Without this, a missing or cut-off fixture would leave the loop with few or no rows and the
  // test would pass.
  ASSERT_GT(rows.size(), 200u);
  for (const Row& r : rows)
    EXPECT_EQ(measure(loaded().game, loaded().unpatched, r), r.expected)
        << "fixture line " << r.line << ": " << r.set << " " << r.measure << " " << r.item;
}

TEST(BaseCardSets, ModuleTotalsAndTags) {
  const Catalogue& c = loaded().game;
  for (const auto& i : c.issues) ADD_FAILURE() << i.text();
  std::map<std::string, long> records;
  std::map<std::string, std::set<std::string>> tags;
  for (const Value& v : c.cards->items()) {
    const Table* card = v.tablePtr();
    std::string file = c.originOf(card);
    // Counts every record of the file whatever its class, unlike setCards, so a card with an
    // unexpected class shows up in the totals.
    ++records[file];
    tags[file].insert(card->str(Key("tag")));
  }
  EXPECT_EQ(records[kBaseFile], 148);
  EXPECT_EQ(records[kNoneFile], 45);
  // One green common skill stands twice under one tag; the index keeps one.
  EXPECT_EQ(tags[kBaseFile].size(), 147u);
  EXPECT_EQ(tags[kNoneFile].size(), 45u);
  // The load order inside the module: starter attack, red attacks by rarity,
  // starter skill, red skills, red powers, then green the same way.
  std::vector<std::string> order;
  for (const Table* card : setCards(c, "base")) {
    std::string step = card->str(Key("class")) + "/" + typeName(*card);
    // Collapses runs: a step is added only when it differs from the last one. A type that came
    // back later in the module would appear a second time and break the comparison.
    if (order.empty() || order.back() != step) order.push_back(step);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"any/attack", "red/attack", "any/skill", "red/skill", "red/power",
                                             "green/attack", "green/skill", "green/power"}));
  // Within each type the rarities rise.
  const Table* prev = nullptr;
  for (const Table* card : setCards(c, "base")) {
    // Only neighbours of the same class and type are compared, since rarity starts again with each
    // new group. Equal rarities are fine.
    if (prev && prev->str(Key("class")) == card->str(Key("class")) && typeName(*prev) == typeName(*card))
      EXPECT_LE(prev->num(Key("rarity")), card->num(Key("rarity"))) << card->str(Key("tag"));
    prev = card;
  }
}

TEST(BaseCardSets, TheDoubledGreenSkillIsOfferedTwiceAndIndexedOnce) {
  const Catalogue& c = loaded().game;
  std::map<std::string, std::vector<const Table*>> byTag;
  // Each list keeps catalogue order, so twins[0] is the record loaded first and twins[1] the one
  // loaded after it.
  for (const Table* card : setCards(c, "green")) byTag[card->str(Key("tag"))].push_back(card);
  std::vector<std::string> doubled;
  for (const auto& [tag, list] : byTag)
    if (list.size() > 1) doubled.push_back(tag);
  // Has to stop the test on failure, because doubled[0] is read next.
  ASSERT_EQ(doubled.size(), 1u);
  const auto& twins = byTag[doubled[0]];
  ASSERT_EQ(twins.size(), 2u);
  for (const Table* t : twins) {
    EXPECT_EQ(t->num(Key("rarity")), 1);
    EXPECT_EQ(typeName(*t), "skill");
    EXPECT_GT(t->num(Key("armor")), 0);
    ASSERT_TRUE(t->tbl(Key("onUse")));
    EXPECT_EQ(t->tbl(Key("onUse"))->str(Key("action")), "discard");
    EXPECT_EQ(t->tbl(Key("onUse"))->num(Key("amount")), 1);
  }
  // The second record uses the shared discard-one record and is the indexed one.
  EXPECT_EQ(twins[1]->tbl(Key("onUse")).get(), c.useObjs->tbl(Key("onUseDiscardOne")).get());
  // These compare addresses, not contents: the first twin has an equal table of its own, while the
  // second points at the very record in useObjs. A loader that copied shared records would fail
  // here even with the right values.
  EXPECT_NE(twins[0]->tbl(Key("onUse")).get(), c.useObjs->tbl(Key("onUseDiscardOne")).get());
  // For a repeated tag the later record wins in the index, while both stay in the card list.
  EXPECT_EQ(c.findCard(doubled[0]).get(), twins[1]);
}
