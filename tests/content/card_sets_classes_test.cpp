// The blood, blue, fire, mech, violet and voodoo card sets and the pets, as
// the game loads them: the composition tables of each set, the condition
// entries and pets written out in full, the cards that carry each set's
// mechanics, and that every stack a card gives has an entry, every pet a card
// names exists and every card has a picture and an English name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/card_keys.h"
#include "content/card_obj.h"
#include "catalogue_fixture.h"
#include "content/catalogue.h"
#include "content/lang_bridge.h"
#include "framework/value_json.h"

using vm::Catalogue;
using vm::Key;
using vm::Table;
using vm::ConstTableRef;
using vm::TableRef;
using vm::Value;

namespace {

// These names serve as card classes and, through moduleOf, as parts of file names. The order here
// is alphabetical and not the load order, which has its own test.
const char* const kSets[] = {"blood", "blue", "fire", "mech", "violet", "voodoo"};

// The tests share one loaded catalogue and get it as const, so none of them can change what the
// next one reads.
const Catalogue& game() { return vmtest::shippedCatalogue(); }

// Text that does not parse becomes an empty value. Callers that need a record must check isTable
// before they use it.
Value J(const std::string& text) {
  std::optional<Value> v = vm::parseJson(text);
  return v ? *v : Value();
}

std::string moduleOf(const std::string& set) { return "data_cards_" + set + ".json"; }

// Cards are chosen by class, not by the module they came from. The fire module's Cinder Husk is of
// class "negative" and so is missing here. The pointers belong to the catalogue.
std::vector<const Table*> cardsOf(const std::string& set) {
  std::vector<const Table*> out;
  for (const Value& v : game().cards->items())
    if (const Table* t = v.tablePtr(); t && t->str("class") == set) out.push_back(t);
  return out;
}

std::string costText(const Table& c) {
  const Value* e = c.find("energy");
  // A card without a cost shows up as "?", which no cost table lists, so it fails the comparison
  // instead of passing as 0.
  if (!e) return "?";
  return e->isString() ? e->asString() : vm::formatNumber(e->asNumber());
}

// "a:1 b:2" -> {a:1, b:2}
std::map<std::string, int> parseCounts(const std::string& text) {
  std::map<std::string, int> out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    // The split is at the last colon of an item, so "x:1" becomes x -> 1. An item without a number
    // makes std::stoi throw.
    auto colon = item.rfind(':');
    out[item.substr(0, colon)] = std::stoi(item.substr(colon + 1));
  }
  return out;
}

// Deep equality of two values; record fields in any order.
bool same(const Value& a, const Value& b) {
  // A record and a plain value are never equal. Plain values use their own comparison, and tables
  // are compared part by part.
  if (a.isTable() != b.isTable()) return false;
  if (!a.isTable()) return a == b;
  const Table& x = *a.tablePtr();
  const Table& y = *b.tablePtr();
  // With the sizes equal, it is enough to look up the fields of one side in the other. Without
  // this check an extra field in b would go unseen.
  if (x.size() != y.size() || x.fieldCount() != y.fieldCount()) return false;
  // The list part of a table counts from 1 to size(), and its order matters, unlike that of the
  // fields.
  for (std::size_t i = 1; i <= x.size(); ++i)
    if (!same(x.at(i), y.at(i))) return false;
  for (const auto& [k, v] : x.fields())
    if (!y.has(k) || !same(v, y.get(k))) return false;
  return true;
}

// Every field of `want` is in `have` with the same value; nested records
// compare the same way, lists whole.
bool contains(const Value& have, const Value& want) {
  // If either side is a plain value, both must be plain and equal. So a row's number does not
  // match a record under the same key.
  if (!want.isTable() || !have.isTable()) return want.isTable() == have.isTable() && have == want;
  const Table& w = *want.tablePtr();
  const Table& h = *have.tablePtr();
  // As soon as one side has list items, the two must be equal in full. A row with one "frost"
  // therefore does not match a card that gives two.
  if (w.size() > 0 || h.size() > 0) return same(have, want);
  // Only the wanted fields are looked up, at each depth. A row {"onUpgrade":{"dmg":9}} also
  // matches a card whose upgrade changes something else besides, and an empty record in a row asks
  // only that a record be there.
  for (const auto& [k, v] : w.fields())
    if (!h.has(k) || !contains(h.get(k), v)) return false;
  return true;
}

// Walks an effect record and every effect record nested in it.
void walkEffects(const Table& rec, const std::function<void(const Table&, bool)>& fn, bool upgrade = false) {
  // The record itself is reported first, then its nested ones. The flag tells the callback whether
  // the record belongs to an upgrade, so a count can leave upgrades out.
  fn(rec, upgrade);
  // Records nested in an upgrade are parts of the upgrade too.
  auto sub = [&](const Value& v, bool up = false) {
    // Values that are not tables are dropped here, so the cases below may ask for optional parts
    // without testing for them. Once the flag is set it stays set for everything deeper.
    if (const Table* t = v.tablePtr()) walkEffects(*t, fn, up || upgrade);
  };
  for (const auto& [k, v] : rec.fields()) {
    const vm::KeySpec* spec = vm::findCardKey(k.str());
    // Only keys from the card key table are followed. A table under an unknown key may be any data
    // and must not be counted as an effect.
    if (!spec || !v.isTable()) continue;
    const Table& t = *v.tablePtr();
    using F = vm::KeyForm;
    // The form of a key says where its effect records lie. A new form with nested effects needs a
    // case here, or the counts and the stack check below will pass over what it holds.
    switch (spec->form) {
      case F::Effect: sub(v); break;
      case F::Upgrade: sub(v, true); break;
      case F::EffectList:
        for (const Value& item : t.items()) sub(item);
        break;
      // The branch is a pair such as [10, {...}]: the first item is a number and the second the
      // effect.
      case F::RndBranch: sub(t.at(2)); break;
      case F::IfStatement: sub(t.get("play")); sub(t.get("otherwise")); break;
      case F::OnConditions: sub(t.get("onCount")); sub(t.get("onStack")); break;
      case F::Hand:
      case F::OnPet: sub(t.get("onCount")); break;
      case F::UseObj: sub(t.get("play")); sub(t.get("onCount")); sub(t.get("onNegativeCard")); break;
      case F::OnEvent: sub(t.get("play")); break;
      default: break;
    }
  }
}

// The records of these sets whose effect keys count: every card, every
// condition entry's plays, every pet's plays.
void forEachRecord(const std::function<void(const std::string&, const Table&)>& fn) {
  // Records reach the callback with a name for the failure message: the tag for cards, and the key
  // with its part for conditions and pets, such as "storm.play".
  for (const char* set : kSets)
    for (const Table* c : cardsOf(set)) fn(c->str("tag"), *c);
  // This pass goes by module to pick up the Cinder Husk, which its class hides from the loop
  // above. The other fire cards are visited a second time, so the number of calls is higher than
  // the number of records.
  for (const Value& v : game().cards->items())
    if (game().originOf(v.tablePtr()) == "data_cards_fire.json") fn(v.tablePtr()->str("tag"), *v.tablePtr());
  for (const auto& [k, v] : game().conditions->fields()) {
    std::string origin = game().originOf(v.tablePtr());
    // Entries of the base data and of the none module are left out, as they do not belong to the
    // sets under test.
    if (origin.rfind("data_cards_", 0) != 0 || origin == "data_cards.json" || origin == "data_cards_none.json") continue;
    // These three parts hold the effects of a condition. An entry may lack any of them, and then
    // tbl gives nothing and the part is skipped.
    for (const char* part : {"play", "onAdd", "onExpire"})
      if (ConstTableRef p = v.tablePtr()->tbl(part)) fn(k.str() + "." + part, *p);
  }
  // A pet has two effects, the passive one and the active one. Its other fields describe it and
  // are not walked.
  for (const auto& [k, v] : game().pets->fields())
    for (const char* part : {"passive", "active"})
      if (ConstTableRef p = v.tablePtr()->tbl(part)) fn(k.str() + "." + part, *p);
}

// A card of the set that holds every field of the row, one card per row.
void expectRows(const std::string& set, const std::vector<std::string>& rows) {
  // Each row takes the first unused card that fits. A row with few fields can take a card that a
  // later row needs, so a new row should name enough fields to single out its card.
  std::vector<const Table*> cards = cardsOf(set);
  std::set<const Table*> used;
  for (const std::string& row : rows) {
    Value want = J(row);
    // A typing error in a row is caught here. The assertion leaves only this helper, and the
    // calling test goes on with its next set.
    ASSERT_TRUE(want.isTable()) << row;
    const Table* found = nullptr;
    for (const Table* c : cards) {
      // A card is used up by its row. Two equal rows need two cards, which is what makes the rows
      // a count and not only a search.
      if (used.count(c)) continue;
      // Value wants a shared reference, but the catalogue owns the card. The empty deleter keeps
      // this temporary reference from freeing it, and the const cast is sound only because
      // contains does not write.
      TableRef ref = std::const_pointer_cast<Table>(std::shared_ptr<const Table>(c, [](const Table*) {}));
      if (contains(Value(ref), want)) {
        found = c;
        break;
      }
    }
    // A missing card does not stop the loop, so one run names every row without a match.
    EXPECT_TRUE(found) << set << ": no card like " << row;
    if (found) used.insert(found);
  }
}

}  // namespace

// Any issue found while loading the game's data fails here with its own text, which is a good
// first place to look when the later counts are off.
TEST(ClassCardSets, LoadWithoutDataErrors) {
  for (const auto& i : game().issues) ADD_FAILURE() << i.text();
}

// The expected numbers add up to 324 cards, the total that the picture test checks again at its
// end.
TEST(ClassCardSets, EachModuleAppendsItsRecordsInLoadOrder) {
  std::map<std::string, int> want = {{"data_cards_violet.json", 72}, {"data_cards_blood.json", 63},
                                     {"data_cards_blue.json", 39},   {"data_cards_fire.json", 25},
                                     {"data_cards_mech.json", 73},   {"data_cards_voodoo.json", 52}};
  std::map<std::string, int> got;
  std::vector<std::string> order;
  for (const Value& v : game().cards->items()) {
    std::string o = game().originOf(v.tablePtr());
    // Cards from modules outside the six are skipped and do not break up the order recorded below.
    if (!want.count(o)) continue;
    ++got[o];
    // A module is noted when it differs from the one before. If the cards of two modules were
    // mixed, a name would appear twice and the comparison would fail.
    if (order.empty() || order.back() != o) order.push_back(o);
  }
  // The load order matters beyond this test: where two cards share a tag, the index ends up with
  // the one from the later module.
  EXPECT_EQ(got, want);
  EXPECT_EQ(order, (std::vector<std::string>{"data_cards_violet.json", "data_cards_blood.json", "data_cards_blue.json",
                                             "data_cards_fire.json", "data_cards_mech.json", "data_cards_voodoo.json"}));
  // The fire module's status card stands apart, of class "negative".
  ConstTableRef husk = game().findCard("Cinder Husk");
  ASSERT_TRUE(husk);
  EXPECT_EQ(game().originOf(husk.get()), "data_cards_fire.json");
  // The wrapper lets the const record be compared without a copy. Only the named fields are
  // checked, so the card may hold others.
  EXPECT_TRUE(contains(Value::readOnly(husk), J(R"({"class":"negative","rarity":0,"ctype":4,"energy":0,
                                                     "range":"self","playable":"unplayable"})")));
}

// For each set and card type the cards are counted three ways, by rarity, cost and range. Each way
// must add up to the same total.
TEST(ClassCardSets, CompositionCostsAndRangesMatchTheTables) {
  struct Row {
    const char* set;
    int ctype;
    // The index is the rarity, from 0 to 3. The first row's 1, 10, 11 and 3 make 25 cards, and so
    // do its costs, 4 + 11 + 8 + 1 + 1, and its ranges, 21 + 4. New cards must be entered in all
    // three.
    int rarity[4];
    const char* costs;
    const char* ranges;  // "" where the table gives the set's ranges only as a whole
  };
  const Row rows[] = {
      {"blood", 1, {1, 10, 11, 3}, "0:4 1:11 2:8 3:1 x:1", "enemy:21 enemies:4"},
      {"blood", 2, {0, 11, 9, 7}, "0:16 1:7 2:4", "enemy:6 enemies:1 self:20"},
      {"blood", 3, {0, 0, 6, 5}, "1:8 2:3", "self:11"},
      {"blue", 1, {0, 10, 6, 2}, "0:3 1:6 2:3 3:4 4:1 x:1", "enemy:13 rnd:3 rndmiss:2"},
      {"blue", 2, {1, 7, 6, 0}, "0:4 1:8 2:2", "enemy:2 enemies:2 rnd:1 self:9"},
      {"blue", 3, {0, 4, 3, 0}, "0:1 1:2 2:3 3:1", "self:7"},
      {"fire", 1, {0, 4, 3, 2}, "0:1 1:6 2:1 3:1", "enemy:8 enemies:1"},
      {"fire", 2, {0, 0, 9, 0}, "1:8 3:1", "enemy:2 self:7"},
      {"fire", 3, {0, 1, 2, 3}, "1:3 2:1 3:2", "self:6"},
      {"mech", 1, {0, 8, 10, 5}, "0:4 1:12 2:4 3:2 5:1", "enemy:17 enemies:4 rnd:2"},
      {"mech", 2, {0, 12, 16, 8}, "0:8 1:18 2:5 3:1 4:1 x:3", "enemies:1 self:35"},
      {"mech", 3, {0, 2, 6, 6}, "1:10 2:2 3:2", "self:14"},
      {"violet", 1, {0, 12, 12, 4}, "0:1 1:18 2:6 3:1 x:2", ""},
      {"violet", 2, {1, 8, 10, 9}, "0:7 1:14 2:5 3:1 x:1", ""},
      {"violet", 3, {0, 1, 7, 8}, "0:1 1:7 2:5 3:3", ""},
      {"voodoo", 1, {1, 9, 7, 2}, "0:2 1:11 2:3 3:1 x:2", ""},
      {"voodoo", 2, {2, 7, 6, 5}, "1:14 2:4 3:2", ""},
      {"voodoo", 3, {0, 0, 6, 7}, "1:8 2:4 3:1", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.set) + " ctype " + std::to_string(r.ctype));
    std::map<std::string, int> rarity, costs, ranges;
    for (const Table* c : cardsOf(r.set)) {
      // The type is compared as a number. A card whose ctype is none of 1, 2 and 3 is not counted
      // by any row here.
      if (c->num("ctype") != r.ctype) continue;
      ++rarity[vm::formatNumber(c->num("rarity"))];
      ++costs[costText(*c)];
      ++ranges[c->str("range")];
    }
    std::map<std::string, int> wantRarity;
    // A rarity without cards is left out, because the counted map has no entry for it either. An
    // entry with 0 would make the maps differ.
    for (int i = 0; i < 4; ++i)
      if (r.rarity[i]) wantRarity[std::to_string(i)] = r.rarity[i];
    EXPECT_EQ(rarity, wantRarity);
    EXPECT_EQ(costs, parseCounts(r.costs));
    // An empty text means that this row makes no claim about ranges. The violet and voodoo sets
    // are checked as a whole after the loop.
    if (*r.ranges) {
      EXPECT_EQ(ranges, parseCounts(r.ranges));
    }
  }
  // These sums cover all card types of a set: 33 + 31 + 7 + 1 = 72 for violet and 25 + 22 + 5 = 52
  // for voodoo, the same totals as in the module counts.
  const std::pair<const char*, const char*> wholeRanges[] = {
      {"violet", "enemy:33 self:31 enemies:7 rnd:1"},
      {"voodoo", "self:25 enemy:22 enemies:5"},
  };
  for (const auto& [set, want] : wholeRanges) {
    std::map<std::string, int> ranges;
    for (const Table* c : cardsOf(set)) ++ranges[c->str("range")];
    EXPECT_EQ(ranges, parseCounts(want)) << set;
  }
}

// The tests of a row look at the top of the card and at its onUpgrade, not at nested effects. One
// card can count in several rows.
TEST(ClassCardSets, FlagsAndUpgradeKindsMatchTheTables) {
  auto isInnateUpgrade = [](const Table& c) {
    ConstTableRef u = c.tbl("onUpgrade");
    // The upgrade must consist of innate alone. One that also changes a number is not counted
    // here.
    return u && u->fieldCount() == 1 && u->boolean("innate");
  };
  auto lowersCost = [](const Table& c) {
    ConstTableRef u = c.tbl("onUpgrade");
    const Value* e = u ? u->find("energy") : nullptr;
    // Both costs must be numbers, so cards that cost "x" and upgrades to "x" do not count. The
    // card's own cost is dereferenced, which holds only while a card whose upgrade names a number
    // for energy has a cost itself.
    return e && e->isNumber() && c.find("energy")->isNumber() && e->asNumber() < c.num("energy");
  };
  struct Row {
    const char* set;
    const char* what;
    std::function<bool(const Table&)> test;
    int want;
  };
  // The lambda keeps the pointer, not a copy of the text. That is fine for the string literals
  // used below but would not be for a temporary string.
  auto flag = [](const char* k) { return [k](const Table& c) { return c.boolean(k); }; };
  const Row rows[] = {
      {"blood", "exhaust", flag("exhaust"), 6},      {"blue", "exhaust", flag("exhaust"), 3},
      {"fire", "exhaust", flag("exhaust"), 7},       {"mech", "exhaust", flag("exhaust"), 12},
      {"blue", "retain", flag("retain"), 3},         {"blue", "ethereal", flag("ethereal"), 1},
      {"mech", "ethereal", flag("ethereal"), 1},     {"blue", "innate", flag("innate"), 1},
      {"mech", "innate", flag("innate"), 1},         {"blood", "innate upgrade", isInnateUpgrade, 2},
      {"blue", "innate upgrade", isInnateUpgrade, 3}, {"fire", "innate upgrade", isInnateUpgrade, 2},
      {"mech", "innate upgrade", isInnateUpgrade, 4}, {"violet", "innate upgrade", isInnateUpgrade, 3},
      {"voodoo", "innate upgrade", isInnateUpgrade, 4}, {"blood", "cost lowered", lowersCost, 13},
      {"blue", "cost lowered", lowersCost, 9},       {"fire", "cost lowered", lowersCost, 4},
      {"mech", "cost lowered", lowersCost, 9},       {"violet", "cost lowered", lowersCost, 18},
      {"voodoo", "cost lowered", lowersCost, 18},
      {"blue", "no upgrade", [](const Table& c) { return !c.has("onUpgrade"); }, 1},
      {"fire", "unlimited", [](const Table& c) { return c.boolean("unlimited") && c.tbl("onUpgrade")->empty(); }, 1},
      {"blue", "playable when harmed, cost 0",
       [](const Table& c) { return c.str("playable") == "harmed" && c.num("energy", -1) == 0; }, 4},
      {"fire", "burns the field", [](const Table& c) { return c.str("eventAll") == "burned"; }, 13},
  };
  // Each row walks its set afresh, and the message names the set and the property, since the
  // numbers alone would not tell which row failed.
  for (const Row& r : rows) {
    int n = 0;
    for (const Table* c : cardsOf(r.set)) n += r.test(*c) ? 1 : 0;
    EXPECT_EQ(n, r.want) << r.set << ": " << r.what;
  }
  // Of the 35 cost-lowering upgrades of the blood, blue, fire and mech sets, 28 change nothing else.
  int onlyCost = 0;
  // The 35 are the four "cost lowered" rows above, 13 + 9 + 4 + 9. A field count of 1 leaves the
  // cards whose upgrade touches nothing but the cost.
  for (const char* set : {"blood", "blue", "fire", "mech"})
    for (const Table* c : cardsOf(set)) onlyCost += lowersCost(*c) && c->tbl("onUpgrade")->fieldCount() == 1 ? 1 : 0;
  EXPECT_EQ(onlyCost, 28);
  // Every other card carries an upgrade, and no upgrade raises a cost.
  for (const char* set : kSets)
    for (const Table* c : cardsOf(set)) {
      // Fickle Blade is the one blue card that the "no upgrade" row above counts. A second card
      // without an upgrade would fail here by name.
      if (std::string(set) != "blue" || c->str("tag") != "Fickle Blade") {
        EXPECT_TRUE(c->has("onUpgrade")) << c->str("tag");
      }
      // An upgrade to a higher cost would be silently ignored by the upgrade rule, so such an
      // entry in the data would promise a change that does not happen.
      ConstTableRef u = c->tbl("onUpgrade");
      if (u && u->has("energy") && c->find("energy")->isNumber()) {
        EXPECT_LE(u->num("energy"), c->num("energy")) << c->str("tag");
      }
    }
}

TEST(ClassCardSets, MechanicCountsOfTheBlueAndBloodSets) {
  // Blue: 28 of 39 cards carry a random element.
  auto random = [](const Table& c) {
    // A card counts as random through its range, or through a key in any of its effects: rnd,
    // rndCards or a companion such as dmgRnd. Something random that comes only with the upgrade
    // does not count.
    bool any = c.str("range") == "rnd" || c.str("range") == "rndmiss";
    walkEffects(c, [&](const Table& r, bool up) {
      if (up) return;
      for (const auto& [k, v] : r.fields()) {
        const std::string& n = k.str();
        // The length test keeps compare from starting before the beginning of a short key. The
        // case matters: the ending is "Rnd", while the key "rnd" is matched by itself.
        if (n == "rnd" || n == "rndCards" || (n.size() > 3 && n.compare(n.size() - 3, 3, "Rnd") == 0)) any = true;
      }
    });
    return any;
  };
  int blueRandom = 0;
  for (const Table* c : cardsOf("blue")) blueRandom += random(*c) ? 1 : 0;
  EXPECT_EQ(blueRandom, 28);
  // Blood: harm on 17 cards, from 1 to 6.
  int harming = 0;
  for (const Table* c : cardsOf("blood")) {
    // The largest harm in any of the card's records stands for the card, so one with harm in two
    // places is counted once. A card with harm 0 is not counted.
    double most = 0;
    walkEffects(*c, [&](const Table& r, bool up) {
      if (!up && r.has("harm")) most = std::max(most, r.num("harm"));
    });
    if (most > 0) {
      ++harming;
      // Only the upper end needs a check, since cards at 0 have been sorted out already. The limit
      // of 6 belongs to the cards before their upgrade.
      EXPECT_LE(most, 6) << c->str("tag");
    }
  }
  EXPECT_EQ(harming, 17);
}

// The difference between the two ways of looking is part of the test: harm is on 4 blue cards at
// the top but on 7 anywhere, so 3 cards have it only in a nested effect.
TEST(ClassCardSets, MechanicCountsOfTheSets) {
  // A row counts the cards of a set (of one card type, when given) that hold
  // the key: at the top of the card, or anywhere in its effect records (not
  // in its upgrade); with a value, the key must hold that text.
  struct Row {
    const char* set;
    int ctype;  // 0: every type
    bool anywhere;
    const char* key;
    const char* value;  // "" : any value
    int want;
  };
  // A row with the count 0, such as harm in the fire set, states that the set must do without that
  // mechanic.
  const Row rows[] = {
      {"blood", 0, false, "battlefervor", "", 11},
      {"blood", 0, false, "onUse", "", 10},
      {"blood", 0, false, "hand", "", 3},
      {"blood", 0, true, "nulify", "battlefervor", 4},
      {"blood", 0, false, "dmgByAttrFromSource", "battlefervor", 2},
      {"blood", 0, false, "battlefervorMlt", "", 1},
      {"blood", 0, false, "ignore", "battlefervor", 1},
      {"blood", 0, false, "strNext", "", 2},
      {"blood", 0, true, "vulnerable", "", 2},
      {"blood", 0, true, "weak", "", 2},
      {"blood", 0, true, "frail", "", 1},
      {"blood", 0, true, "dmgmultiply", "", 1},
      {"blood", 0, true, "intangible", "", 1},
      {"blood", 0, true, "ignoreHarm", "", 1},
      {"blood", 0, true, "cleanse", "", 1},
      {"blood", 0, true, "brutality", "", 1},
      {"blue", 0, false, "dmgRnd", "", 14},
      {"blue", 0, false, "rnd", "", 7},
      {"blue", 0, false, "rndCards", "", 3},
      {"blue", 0, false, "harm", "", 4},
      {"blue", 0, true, "harm", "", 7},
      {"blue", 0, false, "poison", "", 2},
      {"blue", 0, true, "poison", "", 4},
      {"blue", 0, false, "vamp", "", 1},
      {"blue", 0, false, "harmToBlock", "", 1},
      {"blue", 0, false, "discount", "harmed", 1},
      {"blue", 1, false, "retain", "", 3},
      {"fire", 0, true, "burn", "", 3},
      {"fire", 0, true, "flaming", "", 1},
      {"fire", 0, true, "burningplates", "", 1},
      {"fire", 0, true, "impskin", "", 1},
      {"fire", 3, false, "phoenix", "", 1},
      {"fire", 3, false, "energetic", "", 1},
      {"fire", 3, false, "ashmaker", "", 1},
      {"fire", 3, false, "simulation", "", 1},
      {"fire", 3, false, "manashield", "", 1},
      {"fire", 3, false, "armorpiercing", "", 1},
      {"fire", 3, false, "revive", "", 1},
      {"fire", 2, false, "vulnerable", "", 1},
      {"fire", 0, true, "harm", "", 0},
      {"mech", 2, false, "armor", "", 10},
      {"mech", 0, true, "rebound", "", 1},
      {"mech", 0, true, "artifact", "", 1},
      {"mech", 0, true, "doublepower", "", 1},
      {"mech", 0, true, "preventdmg", "", 1},
      {"mech", 0, true, "retainhand", "", 1},
      {"mech", 0, true, "drawpower", "", 1},
      {"mech", 0, true, "drawonpower", "", 1},
      {"violet", 0, false, "charm", "", 7},
      {"violet", 0, true, "condition", "charm", 6},
      {"violet", 0, false, "charmMlt", "", 1},
      {"violet", 0, true, "nulify", "charm", 1},
      {"voodoo", 0, true, "poison", "", 7},
      {"voodoo", 0, false, "onConditions", "", 11},
  };
  for (const Row& r : rows) {
    int n = 0;
    for (const Table* c : cardsOf(r.set)) {
      // A ctype of 0 in the row switches the filter off. The filter looks at the card itself, also
      // when the key is searched for in nested records.
      if (r.ctype && c->num("ctype") != r.ctype) continue;
      bool hit = false;
      // The result is a yes or no for the whole card. Several matching records inside one card
      // still add 1 to the count.
      auto test = [&](const Table& rec) {
        const Value* v = rec.find(r.key);
        // The text is read only if the row asks for a value. Rows for number keys such as armor
        // leave it empty and test just that the key is there.
        if (v && (!*r.value || v->asString() == r.value)) hit = true;
      };
      if (r.anywhere) {
        // The walk still goes through the upgrade, but its records are turned away by the flag. A
        // stack that only the upgraded card gives is therefore not counted.
        walkEffects(*c, [&](const Table& rec, bool up) {
          if (up) return;
          test(rec);
          // The tests of if-records name their stat in a key of their own.
          for (const char* k : {"ifEnemy", "ifSelf"})
            if (ConstTableRef t = rec.tbl(k)) test(*t);
        });
      } else {
        test(*c);
      }
      n += hit ? 1 : 0;
    }
    EXPECT_EQ(n, r.want) << r.set << ": " << r.key << (*r.value ? " " : "") << r.value;
  }
}

// The expected entries are complete copies of the data. Any change to one of these conditions,
// even an added flag, has to be made here as well.
TEST(ClassCardSets, ConditionEntriesAreWrittenOutInFull) {
  struct Entry {
    const char* module;
    const char* tag;
    const char* json;
  };
  const Entry entries[] = {
      {"blood", "battlefervor", R"({"event":"turnEnd","event2":"battle_won","play":{"range":"self","heal":1},"expire":99,
                                  "expireAtEnd":true,"hinted":true,"target":"source"})"},
      {"blood", "battlefervor1", R"({"event":"dmg","play":{"range":"self","battlefervor":1},"hidden":true})"},
      {"blood", "battlefervor2", R"({"event":"played_1","play":{"range":"self","battlefervor":1},"hidden":true})"},
      {"blood", "ignoreHarm", R"({"expire":1,"expireAtEnd":true,"hinted":true})"},
      {"blood", "voidwind", R"({"event":"played_2","play":{"range":"enemies","dmg":1}})"},
      {"blood", "ritualist", R"({"event":"played_2","play":{"range":"self","battlefervor":1},"expire":99})"},
      {"blood", "wickedcircle", R"({"event":"harm","play":{"vulnerable":1,"range":"rnd"}})"},
      {"blood", "lacrimarium", R"({"event":"turn","play":{"harm":1,"energyAdd":1}})"},
      {"blood", "liquidlies", R"({"event":"played_1","play":{"battlefervor":1}})"},
      {"blood", "gardenofstones", R"({"event":"played_1","play":{"armor":1}})"},
      {"blood", "scardiary", R"({"event":"turn","play":{"onUse":{"action":"upgrade","target":"hand",
                                "filter":["ctype","all",false],"amount":"rnd"}}})"},
      {"blood", "thequietroom", R"({"event":"exhausted","play":{"battlefervor":1,"range":"self"}})"},
      {"blood", "thornmail", R"({"event":"harm","play":{"dmg":1,"range":"enemies"}})"},
      {"blood", "thedarkhalf", R"({"event":"turn","play":{"range":"self","ifEnemy":{"hpLess":50,
                                  "play":{"range":"self","battlefervor":1}}}})"},
      {"blood", "absorption", R"({"event":"debuff","play":{"range":"self","battlefervor":1}})"},
      {"blue", "interrupt", R"({"event":"turn","expire":1,"debuff":true,"expireAtEnd":true})"},
      {"blue", "genie", R"({"event":"turn","play":{"str":1,"strRnd":2,"harm":0,"harmRnd":2,"range":"self"}})"},
      // Mended: the discard the play names is the shared discard of two cards.
      {"blue", "shuffling", R"({"event":"turn","play":{"draw":3,"onUse":{"action":"discard","target":"hand","amount":2,
                                "filter":["ctype","all",false]}}})"},
      {"blue", "wobblyunion", R"({"event":"turn","play":{"rndCards":[{"heal":2,"healRnd":3},{"harm":1,"harmRnd":2}]}})"},
      {"blue", "thereisnoregret", R"({"event":"turn","play":{"range":"rnd","dmg":1,"dmgRnd":6}})"},
      // Mended: a random enemy, not the holder itself.
      {"blue", "cascadingrecharge", R"({"event":"turn","play":{"range":"rnd","dmg":1},"expire":-1})"},
      {"blue", "bloodgift", R"({"event":"harm","play":{"range":"rnd","poison":1}})"},
      {"mech", "petsmax", R"({"hidden":true,"hinted":true})"},
      {"mech", "focus", R"({"hinted":true})"},
      {"mech", "losingfocus", R"({"event":"turn","play":{"range":"self","focus":-1}})"},
      {"mech", "shadowcharge", R"({"hidden":true,"hinted":true})"},
      {"mech", "storm", R"({"event":"played_3","play":{"pets":["lightning"]}})"},
      {"mech", "prime", R"({"event":"add_pet","play":{"range":"self","draw":1}})"},
      {"mech", "staticdischarge", R"({"event":"udmg","play":{"range":"self","pets":["lightning"]}})"},
      {"mech", "loop", R"({"event":"turn","play":{"range":"self","evokePassive":1}})"},
      {"mech", "electrodynamics", R"({"number":false})"},
      {"mech", "repairing", R"({"event":"battle_won","play":{"range":"self","heal":1}})"},
      {"mech", "creativeai", R"({"event":"turn","play":{"range":"self","create":{"count":1,"attr":"ctype","val":3}}})"},
      {"mech", "helloworld", R"({"event":"turn","play":{"range":"self","create":{"count":1,"attr":"rarity","val":1}}})"},
      {"mech", "echoform", R"({"event":"turn","play":{"range":"self","doubleplay":1}})"},
      {"mech", "summoned_lightning", R"({"hidden":true})"},
      {"mech", "summoned_frost", R"({"hidden":true})"},
      {"mech", "summoned_shadow", R"({"hidden":true})"},
      {"mech", "summoned_plasma", R"({"hidden":true})"},
      {"violet", "masochism", R"({"event":"dmg","play":{"range":"self","draw":1}})"},
      {"voodoo", "dollofpain", R"({"voodoo":true,"expire":1,"event":"turnEnd","play":{"tag":"dollofpain","range":"rnd","dmg":1},
                                 "expireAtEnd":false,"hinted":true,"target":"source"})"},
      {"voodoo", "dollofhope", R"({"voodoo":true,"expire":1,"event":"turnEnd","play":{"range":"self","heal":1},
                                 "expireAtEnd":false,"hinted":true,"target":"source"})"},
      {"voodoo", "dollofdecay", R"({"voodoo":true,"expire":1,"event":"turnEnd","play":{"range":"rnd","str":-1,"strNext":1},
                                  "expireAtEnd":false,"hinted":true,"target":"source"})"},
      {"voodoo", "dollofacid", R"({"voodoo":true,"expire":1,"event":"turn","play":{"range":"rnd","poison":1},
                                 "expireAtEnd":false,"hinted":true,"target":"source"})"},
      {"voodoo", "dollinthesleeve", R"({"event":"turn","play":{"rndCards":[{"addCards":{"hand":["Sew a Pain Doll"]}},
                                      {"addCards":{"hand":["Sew a Decay Doll"]}},{"addCards":{"hand":["Sew a Hope Doll"]}},
                                      {"addCards":{"hand":["Sew an Acid Doll"]}}]}})"},
      {"voodoo", "voodoo", R"({"hinted":true})"},
      {"voodoo", "wavesofcreation", R"({"event":"voodoo","play":{"range":"enemies","dmg":1}})"},
      {"voodoo", "uncontrollableritual", R"({"event":"turn","play":{"range":"self","rndCards":[{"dollofpain":3},{"dollofhope":2}]}})"},
      {"voodoo", "vulnerabilityshroud", R"({"event":"turn","play":{"range":"rnd","vulnerable":1}})"},
      {"voodoo", "weaknessshroud", R"({"event":"dmg","play":{"range":"rnd","weak":1}})"},
      {"voodoo", "painconversion", R"({"event":"udmg","play":{"range":"self","energyAdd":1}})"},
      {"voodoo", "callofshadows", R"({"event":"turnEnd","play":{"range":"self","onConditions":{"range":"self","attr":"voodoo",
                                    "val":true,"onCount":{"range":"rnd","dmg":1}}}})"},
      {"voodoo", "acolytes", R"({"event":"turn","play":{"range":"self","onConditions":{"range":"self","attr":"voodoo",
                               "val":true,"onCount":{"range":"self","energyAdd":1}}}})"},
      {"voodoo", "shadowhand", R"({"event":"turn","play":{"range":"self","doubletap":1}})"},
      {"voodoo", "quickdraw", R"({"event":"turn","play":{"range":"self","freecast":1}})"},
  };
  std::map<std::string, int> perModule;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.tag);
    // A missing entry ends the test at once, since the lines after it read the record. The trace
    // names the condition that was looked up.
    ConstTableRef have = game().findCondition(e.tag);
    ASSERT_TRUE(have);
    // The pets' counters are made by the loader as it reads the pets.
    if (std::string_view(e.tag).rfind("summoned_", 0) != 0) {
      EXPECT_EQ(game().originOf(have.get()), moduleOf(e.module));
    }
    // same is used and not contains, so a field too many fails as well as one missing. The message
    // prints the entry as loaded, ready to be compared with the text above.
    EXPECT_TRUE(same(Value::readOnly(have), J(e.json))) << vm::dumpJson(Value::readOnly(have));
    ++perModule[e.module];
  }
  // This counts the table above, not the catalogue, so a row lost while editing is noticed. The 17
  // for mech include the four summoned_ counters, and no row names the fire set.
  EXPECT_EQ(perModule, (std::map<std::string, int>{{"blood", 15}, {"blue", 7}, {"mech", 17}, {"violet", 1}, {"voodoo", 15}}));
}

// As with the conditions, each pet is compared in full, both its effects and the names of its art
// and graphics.
TEST(ClassCardSets, ThePetsAreWrittenOutInFull) {
  const std::pair<const char*, const char*> pets[] = {
      {"lightning", R"({"tag":"lightning","event":"turnEnd","scin":"fox","gfx":"blast",
         "passive":{"range":"rnd","dmg":3,"empowerDmgByTargetAttr":"lockon","rangeEnemies":"electrodynamics"},
         "active":{"range":"rnd","dmg":8,"empowerDmgByTargetAttr":"lockon","rangeEnemies":"electrodynamics"}})"},
      {"frost", R"({"tag":"frost","event":"turnEnd","scin":"sheep","gfx":"exp_blue",
         "passive":{"range":"owner","armorToTarget":2},"active":{"range":"owner","armorToTarget":5}})"},
      {"shadow", R"({"tag":"shadow","event":"turnEnd","scin":"ram","gfx":"blood_drop","shadowcharge":6,
         "passive":{"range":"self","shadowcharge":6,"empowerDmgByTargetAttr":"lockon"},
         "active":{"range":"minhp","dmgByAttrFromSource":"shadowcharge","dtype":3,"empowerDmgByTargetAttr":"lockon"}})"},
      {"plasma", R"({"tag":"plasma","event":"turn","scin":"rabbit","gfx":"heal_weak",
         "passive":{"range":"owner","energyAdd":1},"active":{"range":"owner","energyAdd":2}})"},
  };
  // The exact number means that a fifth pet fails here until it gets a row of its own.
  EXPECT_EQ(game().pets->fieldCount(), 4u);
  for (const auto& [tag, json] : pets) {
    ConstTableRef have = game().findPet(tag);
    ASSERT_TRUE(have) << tag;
    // An entry must match in both directions. The passive and active records are compared to their
    // full depth.
    EXPECT_TRUE(same(Value::readOnly(have), J(json))) << tag << ": " << vm::dumpJson(Value::readOnly(have));
  }
}

// Each row must find a mech card of its own among the cards of the set. Together they cover the
// cards that summon, evoke or count pets and those that change focus or pet slots.
TEST(ClassCardSets, TheMechPetCardTable) {
  // Rows name only the fields that matter. Lists count as a whole, so the row with one "shadow"
  // and the upgrade to two of them cannot be satisfied by any other number. A range is given where
  // it is part of the point.
  expectRows("mech", {
      R"({"ctype":1,"rarity":1,"energy":1,"range":"enemy","pets":["frost"],"dmg":6,"onUpgrade":{"dmg":9}})",
      R"({"ctype":1,"rarity":1,"energy":1,"range":"enemy","pets":["lightning"],"dmg":7,"onUpgrade":{"dmg":11}})",
      R"({"ctype":1,"rarity":2,"energy":2,"range":"enemies","once":{"pets":["shadow"]},"dmg":10,"onUpgrade":{"dmg":14}})",
      R"({"ctype":1,"rarity":3,"energy":5,"pets":["plasma","plasma","plasma"],"dmg":24,"onUpgrade":{"dmg":30}})",
      R"({"ctype":2,"rarity":1,"energy":0,"range":"enemies","exhaust":true,"pets":["frost"],"onUpgrade":{"innate":true}})",
      R"({"ctype":2,"rarity":1,"energy":1,"pets":["lightning"],"onUpgrade":{"energy":0}})",
      R"({"ctype":2,"rarity":1,"energy":1,"pets":["random"],"onUpgrade":{"pets":["random","random"]}})",
      R"({"ctype":2,"rarity":1,"energy":1,"pets":["frost"],"draw":1,"onUpgrade":{"draw":2}})",
      R"({"ctype":2,"rarity":2,"energy":"x","exhaust":true,"pets":["lightning"],"onUpgrade":{"extraX":1}})",
      R"({"ctype":2,"rarity":2,"energy":2,"pets":["frost","frost"],"armor":9,"onUpgrade":{"armor":12}})",
      R"({"ctype":2,"rarity":2,"energy":1,"pets":["shadow"],"onUpgrade":{"pets":["shadow","shadow"]}})",
      R"({"ctype":2,"rarity":3,"energy":2,"pets":["plasma"],"onUpgrade":{"energy":1}})",
      R"({"ctype":2,"rarity":3,"energy":2,"exhaust":true,"pets":["lightning","frost","shadow"],"onUpgrade":{"exhaust":"null"}})",
      R"({"ctype":3,"rarity":3,"energy":2,"electrodynamics":1,"pets":["lightning","lightning"],
          "onUpgrade":{"pets":["lightning","lightning","lightning"]}})",
      R"({"ctype":2,"rarity":1,"energy":1,"evoke":2,"onUpgrade":{"energy":0}})",
      R"({"ctype":2,"rarity":3,"energy":"x","evoke":1,"onUpgrade":{"extraX":1}})",
      R"({"ctype":2,"rarity":3,"energy":1,"evoke":1,"evokeReSummon":true,"onUpgrade":{"energy":0}})",
      R"({"ctype":2,"rarity":3,"energy":3,"exhaust":true,"onPet":{"onCount":{"draw":1,"energyAdd":1,"range":"self"},"evoke":true},
          "onUpgrade":{"energy":0}})",
      R"({"ctype":1,"rarity":1,"energy":1,"onPet":{"onCount":{"range":"enemy","dmg":4,"dtype":3}},
          "onUpgrade":{"onPet":{"onCount":{"range":"enemy","dmg":6,"dtype":3}}}})",
      R"({"ctype":1,"rarity":1,"energy":1,"dmg":7,"onPet":{"onCount":{"draw":1},"unique":true},"onUpgrade":{"dmg":10}})",
      R"({"ctype":1,"rarity":2,"energy":1,"range":"enemies","dmg":0,"strX":0,"dtype":3,
          "dmgByAttrFromSource":"summoned_frost","times":2,"onUpgrade":{"times":3}})",
      R"({"ctype":1,"rarity":3,"energy":3,"range":"rnd","dmg":0,"strX":0,"dtype":3,
          "dmgByAttrFromSource":"summoned_lightning","times":7,"onUpgrade":{"times":9}})",
      R"({"ctype":1,"rarity":2,"energy":1,"lockon":2,"dmg":8,"onUpgrade":{"lockon":3,"dmg":11}})",
      R"({"ctype":3,"rarity":1,"energy":1,"focus":1,"onUpgrade":{"focus":2}})",
      R"({"ctype":2,"rarity":2,"energy":2,"focus":2,"petsmax":-1,"onUpgrade":{"focus":3}})",
      R"({"ctype":3,"rarity":3,"energy":1,"focus":4,"losingfocus":1,"onUpgrade":{"focus":5}})",
      R"({"ctype":1,"rarity":3,"energy":2,"range":"enemies","once":{"focus":-3,"range":"self"},"dmg":25,"onUpgrade":{"dmg":32}})",
      R"({"ctype":3,"rarity":2,"energy":1,"petsmax":2,"onUpgrade":{"petsmax":3}})",
      R"({"ctype":3,"rarity":2,"energy":1,"storm":1,"onUpgrade":{"innate":true}})",
      R"({"ctype":3,"rarity":2,"energy":1,"staticdischarge":1,"onUpgrade":{"staticdischarge":2}})",
      R"({"ctype":3,"rarity":2,"energy":1,"loop":1,"onUpgrade":{"loop":2}})",
  });
}

TEST(ClassCardSets, TellingCardsOfEachSet) {
  // Some rows leave out the rarity or the range, which is then not checked. In the rows with
  // strNext the later loss equals the strength gained, 3 and -3, so the strength lasts for the
  // turn, and the upgrade must change both together.
  expectRows("blood", {
      R"({"ctype":1,"rarity":0,"energy":0,"dmg":4,"battlefervor":1,"onUpgrade":{"dmg":6}})",
      R"({"ctype":2,"rarity":2,"energy":0,"range":"enemy","dmgByAttrFromSource":"battlefervor","times":2,"onUpgrade":{"times":3}})",
      R"({"ctype":2,"rarity":3,"energy":0,"range":"enemy","dmgByAttrFromSource":"battlefervor","times":3,"exhaust":true,
          "once":{"range":"self","nulify":"battlefervor"},"onUpgrade":{"times":4}})",
      R"({"ctype":1,"rarity":1,"energy":0,"dmg":12,"once":{"range":"self","nulify":"battlefervor"},"onUpgrade":{"dmg":16}})",
      R"({"ctype":2,"rarity":2,"energy":2,"battlefervorMlt":2,"exhaust":true,"onUpgrade":{"energy":1}})",
      R"({"ctype":2,"rarity":1,"energy":0,"str":3,"strNext":-3,"ignore":"battlefervor","onUpgrade":{"str":5,"strNext":-5}})",
      R"({"ctype":1,"rarity":2,"energy":1,"harm":1,"dmg":15,"onUse":{"action":"plus","target":"harm","val":1}})",
      R"({"ctype":1,"rarity":3,"energy":2,"dmg":10,"battlefervor":4,"onUse":{"action":"minus","target":"battlefervor","val":1,"min":1},
          "onUpgrade":{"energy":1,"dmg":12}})",
      R"({"ctype":1,"rarity":3,"energy":3,"harm":6,"dmg":40,"exhaust":true,"onUpgrade":{"dmg":50}})",
      R"({"ctype":1,"energy":"x","dmg":7,"harm":1,"onUpgrade":{"dmg":9}})",
      R"({"ctype":2,"rarity":3,"energy":0,"draw":1,"ifDraw":{"ctype":2,"battlefervor":2}})",
      R"({"ctype":3,"energy":2,"voidwind":2,"onUpgrade":{"voidwind":3}})",
      R"({"ctype":3,"energy":2,"thequietroom":4,"onUpgrade":{"innate":true}})",
      R"({"ctype":2,"rarity":3,"energy":1,"ritualist":1,"onUpgrade":{"ritualist":2}})",
      R"({"ctype":2,"rarity":2,"energy":1,"ignoreHarm":1,"onUpgrade":{"energy":0}})",
  });
  // A pair such as poison 2 with poisonRnd 6 stands for 2 to 8 by the counting rule, and 3 to 12
  // after the upgrade. In the draw card the upgrade removes drawRnd and harm by the "null" mark,
  // which leaves a fixed draw of 1 and adds healing.
  expectRows("blue", {
      R"({"ctype":2,"rarity":0,"energy":0,"range":"rnd","poison":2,"poisonRnd":6,"onUpgrade":{"poison":3,"poisonRnd":9}})",
      R"({"ctype":1,"rarity":2,"energy":4,"discount":"harmed","dmg":15,"dmgRnd":5,"onUpgrade":{"dmg":20,"dmgRnd":10}})",
      R"({"ctype":1,"rarity":2,"energy":1,"innate":true,"retain":true,"exhaust":true,"rnd":[10,{"range":"self","hpleft":true}]})",
      R"({"ctype":2,"playable":"harmed","energy":0,"range":"enemies","str":-1,"dex":-1,"exhaust":true,"onUpgrade":{"exhaust":"null"}})",
      R"({"ctype":1,"rarity":1,"energy":1,"rndCards":[{"dmg":1,"dmgRnd":5},{"range":"self","heal":1,"healRnd":5}]})",
      R"({"ctype":2,"rarity":1,"energy":1,"draw":1,"drawRnd":2,"harm":1,"harmRnd":2,
          "onUpgrade":{"harm":"null","drawRnd":"null","heal":1,"healRnd":2}})",
      R"({"ctype":3,"energy":3,"cascadingrecharge":1,"weak":1,"weakRnd":2,"onUpgrade":{"innate":true}})",
      R"({"ctype":3,"energy":2,"genie":3,"onUpgrade":{"genie":4}})",
  });
  // The empty onUpgrade in the first row matches any upgrade record, because nothing is wanted
  // from it. That it is really empty is checked by the "unlimited" row of the flags test.
  expectRows("fire", {
      R"({"ctype":1,"rarity":3,"energy":1,"dmg":15,"dmgPerUpgrade":5,"exhaust":true,"unlimited":true,"onUpgrade":{}})",
      R"({"ctype":1,"rarity":1,"energy":1,"dmg":9,"addCards":{"draw":["Cinder Husk"]},"onUpgrade":{"dmg":12}})",
      R"({"ctype":2,"rarity":2,"energy":3,"cleanse":true,"armor":15,"exhaust":true,
          "onUse":{"action":"transform","amount":"rnd","val":"Cinder Husk"},"onUpgrade":{"armor":20}})",
      R"({"ctype":2,"rarity":2,"energy":1,"hand":{"action":"exhaust","tag":"Strike","value":true,"onCount":{"range":"self","str":2}},
          "exhaust":true,"onUpgrade":{"energy":0}})",
      R"({"ctype":2,"rarity":2,"energy":1,"range":"enemy","vulnerable":2,"onUpgrade":{"range":"enemies"}})",
      R"({"ctype":3,"energy":3,"revive":10,"phoenix":2,"onUpgrade":{"revive":15}})",
      R"({"ctype":3,"energy":1,"armorpiercing":25,"onUpgrade":{"armorpiercing":50}})",
  });
  // Several of these rows give just a type and one mechanic. They hold as long as some unused
  // violet card has it, so changes to cost or rarity do not disturb them.
  expectRows("violet", {
      R"({"ctype":1,"ifEnemy":{"condition":"charm","val":1,"play":{"dmg":50}}})",
      R"({"ctype":1,"dmgByAttrFromTarget":"charm","strX":0,"times":2,"once":{"nulify":"charm"},"onUpgrade":{"times":3}})",
      R"({"ctype":1,"addDmgByCard":["Blow",4],"onUpgrade":{"addDmgByCard":["Blow",6]}})",
      R"({"ctype":1,"dmg":0,"drawToDmg":1})",
      R"({"ctype":1,"missingHP":{"dmg":1,"val":1},"strX":0,"harm":3,"onUpgrade":{"harm":2}})",
      R"({"ctype":2,"armor":6,"missingHP":{"attr":"armor","val":0.4}})",
      R"({"ctype":2,"charmMlt":2,"exhaust":true,"onUpgrade":{"exhaust":"null"}})",
      R"({"ctype":2,"range":"enemies","charm":3})",
      R"({"ctype":3,"masochism":1})",
      R"({"ctype":3,"revive":5,"onUpgrade":{"revive":10}})",
      R"({"ctype":2,"magicwall":4,"onUpgrade":{"magicwall":6}})",
  });
  // The three items of the rndCards row must be there in this order and with nothing added, since
  // lists are compared in full. The same goes for the nested onConditions only as far as its
  // fields are named.
  expectRows("voodoo", {
      R"({"ctype":1,"rarity":0,"energy":0,"poison":3})",
      R"({"ctype":1,"dollofpain":4,"onUpgrade":{"dollofpain":5}})",
      R"({"ctype":2,"rarity":1,"exhaust":true,"dollofpain":5,"onUpgrade":{"dollofpain":8}})",
      R"({"ctype":2,"rarity":1,"exhaust":true,"dollofacid":4,"onUpgrade":{"dollofacid":5}})",
      R"({"ctype":2,"rarity":0,"rndCards":[{"dollofpain":4},{"dollofhope":2},{"dollofdecay":3}]})",
      R"({"ctype":1,"onConditions":{"range":"self","attr":"voodoo","val":true,"action":"purge","onCount":{"dmg":10}},
          "onUpgrade":{"onConditions":{"range":"self","attr":"voodoo","val":true,"action":"purge","onCount":{"dmg":13}}}})",
      R"({"ctype":1,"dmgByAttrFromTarget":"poison","nulify":"poison","onUpgrade":{"nulify":"null"}})",
      R"({"ctype":1,"range":"enemies","ifEnemy":{"condition":"poison","play":{"dmg":9}}})",
      R"({"ctype":3,"voodoo":3})",
      R"({"ctype":3,"callofshadows":3,"onUpgrade":{"callofshadows":5}})",
  });
}

// A tag is not unique across the sets. Both cards stay in the list, but a lookup by tag gives one
// of them, the voodoo card, whose module loads after the fire module.
TEST(ClassCardSets, TheFireSkillAndTheVoodooAttackShareATagAndTheIndexHoldsTheVoodooOne) {
  // The list is walked and not the index, because the fire card cannot be reached by its tag.
  int fire = 0, voodoo = 0;
  for (const Value& v : game().cards->items()) {
    const Table& c = *v.tablePtr();
    if (c.str("tag") != "Kindled Curse") continue;
    if (c.str("class") == "fire" && c.num("ctype") == vm::CTYPE_SKILL) ++fire;
    if (c.str("class") == "voodoo" && c.num("ctype") == vm::CTYPE_ATTACK) ++voodoo;
  }
  EXPECT_EQ(fire, 1);
  EXPECT_EQ(voodoo, 1);
  // Code that needs the fire card must go by its class as well. A change of the load order would
  // turn this result around.
  EXPECT_EQ(game().findCard("Kindled Curse")->str("class"), "voodoo");
}

// Effects give stacks through plain number keys, so a misspelt condition would look like any other
// key. This test finds such names by looking each one up.
TEST(ClassCardSets, EveryStackKeyHasAnEntryAndEveryPetExists) {
  int records = 0;
  forEachRecord([&](const std::string& where, const Table& top) {
    ++records;
    walkEffects(top, [&](const Table& rec, bool upgrade) {
      for (const auto& [k, v] : rec.fields()) {
        const std::string& name = k.str();
        // A list of pets may hold "random" in place of a tag. Every other item has to be the tag
        // of a pet in the catalogue.
        if (name == "pets" && v.isTable()) {
          for (const Value& p : v.tablePtr()->items())
            EXPECT_TRUE(p.asString() == "random" || game().findPet(p.asString())) << where << ": pet " << p.asString();
        }
        // What remains after this line is a number under a key that the card key table does not
        // know, which is taken to be a stack. Known keys, texts and nested tables are not stacks.
        if (vm::findCardKey(name) || !v.isNumber() || (upgrade && vm::isNullMark(v))) continue;
        std::string base = name;
        // The companion of a stack has no entry of its own, so weakRnd is looked up as weak.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "Rnd") == 0) base = name.substr(0, name.size() - 3);
        // A companion can also belong to an ordinary card key. For dmgRnd the base is dmg, which
        // is in the key table, so no condition is expected.
        if (base != name && vm::findCardKey(base)) continue;
        EXPECT_TRUE(game().findCondition(base)) << where << ": " << name << " names no condition";
      }
    });
  });
  // The checks sit inside callbacks, and a walk over nothing would pass without a single one. The
  // lower bound makes sure that the records were really visited.
  EXPECT_GT(records, 324);
}

// The cards are chosen by module here, not by class, so the Cinder Husk is included and the total
// is the full 324.
TEST(ClassCardSets, EveryCardHasAPictureAndItsTagAsEnglishName) {
  namespace fs = std::filesystem;
  int checked = 0;
  for (const Value& v : game().cards->items()) {
    const Table& c = *v.tablePtr();
    std::string origin = game().originOf(&c);
    bool mine = false;
    for (const char* set : kSets) mine = mine || origin == moduleOf(set);
    if (!mine) continue;
    // One id made from the tag serves both as the name of the picture and as the key of the
    // English name. Renaming a card therefore needs its picture renamed too.
    std::string id = vm::catalogueNameId(c.str("tag"));
    // The folder is the card's class, not its set: the Cinder Husk's picture is looked for under
    // "negative".
    fs::path pic = fs::path(VM_SOURCE_DIR) / "image" / "cards" / c.str("class") / (id + ".jpg");
    EXPECT_TRUE(fs::exists(pic)) << pic;
    EXPECT_EQ(vm::registeredEnglishName(id), c.str("tag"));
    ++checked;
  }
  // The exact total fails if cards are added or lost, and it also shows that the loop did not skip
  // everything because of a changed module name.
  EXPECT_EQ(checked, 324);
}

// The language file is searched as plain text, without an XML parser. Hidden conditions are not
// exempt, so each entry of the six modules needs both texts.
TEST(ClassCardSets, EveryConditionOfTheseSetsHasANameAndAHint) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/data/lang_en.xml", std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty text. Stopping here gives one clear failure
  // instead of one for each id.
  ASSERT_FALSE(xml.empty());
  int checked = 0;
  for (const auto& [k, v] : game().conditions->fields()) {
    std::string origin = game().originOf(v.tablePtr());
    bool mine = false;
    for (const char* set : kSets) mine = mine || origin == moduleOf(set);
    if (!mine) continue;
    // Each id is searched with a space before it and =" after it. Without the space, focus would
    // also be found inside losingfocus, and without the ending the hint would pass for the name.
    for (const std::string& id : {k.str(), k.str() + "_hint"})
      EXPECT_NE(xml.find(" " + id + "=\""), std::string::npos) << id;
    ++checked;
  }
  // A lower bound is enough here, as its purpose is to show that entries were found at all. New
  // conditions do not need a change to this number.
  EXPECT_GT(checked, 70);
  // These ids are not keys of the conditions walked above, so they are listed by hand: the names
  // of the pets' looks and a few messages.
  for (const char* id : {"fox", "sheep", "ram", "rabbit", "summoned_VAL", "petsmax_zero_msg", "ignored", "interrupted"})
    EXPECT_NE(xml.find(std::string(" ") + id + "=\""), std::string::npos) << id;
}

TEST(ClassCardSets, TheMechHeroStartsEveryBattleWithPetSlots) {
  // No card gives pet slots before it is played, so the hero of the pet class
  // brings them from its pack; every tag of its deck is a catalogue card.
  auto read = [](const std::string& path) {
    // Paths are taken from the source folder, so the test does not depend on where it is started.
    // A missing file gives an empty text, which is no JSON record, and the isTable checks below
    // catch that.
    std::ifstream in(std::string(VM_SOURCE_DIR) + "/" + path, std::ios::binary);
    return J(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  };
  Value list = read("stuff/_mods_list.json");
  ASSERT_TRUE(list.isTable());
  bool listed = false;
  // The pack has to be in the list of packs as well as on disk. Each entry of the list is
  // dereferenced as a record, so a plain value in that file would crash the test, not fail it.
  for (const Value& e : list.tablePtr()->items()) listed = listed || e.tablePtr()->str("pack") == "mech";
  EXPECT_TRUE(listed);
  Value hero = read("stuff/hero_mech.json");
  ASSERT_TRUE(hero.isTable());
  const Table& h = *hero.tablePtr();
  EXPECT_EQ(h.str("class"), "mech");
  ASSERT_TRUE(h.tbl("conditions"));
  // At least one slot is required, not an exact number, so the hero can be balanced without a
  // change here.
  EXPECT_GE(h.tbl("conditions")->num("petsmax"), 1);
  ASSERT_TRUE(h.tbl("deck"));
  // The deck names its cards by tag, and each tag is looked up in the shipped catalogue. A renamed
  // card fails here with the old tag in the message.
  for (const Value& tag : h.tbl("deck")->items()) EXPECT_TRUE(game().findCard(tag.asString())) << tag.asString();
}

// A pet is drawn with the art set named by its scin, so each of those names must be an id in the
// units file. The file is searched as text, as the language file is.
TEST(ClassCardSets, ThePetsAndTheMechHeroHaveUnitArtSets) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/data/units.xml", std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(xml.empty());
  auto hasUnit = [&](const std::string& id) {
    // Both kinds of quotes are accepted, since XML allows either. The closing quote is part of the
    // search, so "ram" does not match a longer id that begins the same way.
    return xml.find("id='" + id + "'") != std::string::npos || xml.find("id=\"" + id + "\"") != std::string::npos;
  };
  // The ids come from the loaded pets, so a new pet is covered without a change here. The message
  // gives both the pet and the missing art set.
  for (const auto& [k, v] : game().pets->fields()) {
    std::string scin = v.tablePtr()->str("scin");
    EXPECT_TRUE(hasUnit(scin)) << k.str() << ": no unit art set " << scin;
  }
  // The hero's art set is written out here and not read from the hero's file, so giving the hero
  // another look means changing this line too.
  EXPECT_TRUE(hasUnit("shiva"));
}
