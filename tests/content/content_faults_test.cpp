// Sweeps over the shipped catalogue for faults a designer would not ship:
// an upgrade that changes nothing a card does, two relics of different
// tiers that play alike.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "catalogue_fixture.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/run_content.h"
#include "framework/value_json.h"

namespace {

using vm::ConstTableRef;
using vm::Table;
using vm::TableRef;
using vm::Value;

const vm::Catalogue& game() { return vmtest::shippedCatalogue(); }

// A condition that is only on or off: more stacks of it change nothing.
bool onOff(const std::string& key) {
  ConstTableRef con = game().findCondition(key);
  return con && con->has("number") && !con->flag("number");
}

// The keys an upgrade changes, leaving out what changes nothing: a value
// written again, an on/off condition raised while on, the level of a card
// whose damage does not grow with it (`dmgPerUpgrade`).
std::vector<std::string> realChanges(const Table& before, const Table& after) {
  std::vector<std::string> out;
  std::map<std::string, const Value*> keys;
  for (const auto& [k, v] : before.fields()) keys[k.str()] = &v;
  for (const auto& [k, v] : after.fields()) keys[k.str()] = &v;
  for (const auto& [name, unused] : keys) {
    if (name == "onUpgrade" || (name == "lvl" && !after.has("dmgPerUpgrade"))) continue;
    const Value b = before.get(name), a = after.get(name);
    if (vm::dumpJson(b) == vm::dumpJson(a)) continue;
    if (onOff(name) && b.isNumber() && a.isNumber() && b.asNumber() >= 1 && a.asNumber() >= 1) continue;
    out.push_back(name);
  }
  return out;
}

TEST(ContentFaults, EveryUpgradeChangesWhatTheCardDoes) {
  // The sweep itself: a stance raised from 1 to 2 is no change, a new
  // number is.
  TableRef stance = vmtest::parseRecord(R"({"tag":"T","wrath":1,"energy":0})");
  TableRef more = vmtest::parseRecord(R"({"tag":"T","wrath":2,"energy":0,"lvl":2})");
  TableRef cheaper = vmtest::parseRecord(R"({"tag":"T","wrath":1,"energy":-1})");
  ASSERT_TRUE(onOff("wrath"));
  EXPECT_TRUE(realChanges(*stance, *more).empty());
  EXPECT_EQ(realChanges(*stance, *cheaper), std::vector<std::string>{"energy"});

  int upgraded = 0;
  for (const Value& v : game().cards->items()) {
    const Table* card = v.tablePtr();
    if (!card || !card->has("onUpgrade") || !vm::canUpgrade(*card)) continue;
    TableRef copy = vm::copyCardForRun(*card);
    TableRef before = vm::copyCardForRun(*card);
    ASSERT_TRUE(vm::upgradeCard(*copy)) << card->str("tag");
    ++upgraded;
    EXPECT_FALSE(realChanges(*before, *copy).empty())
        << card->str("tag") << ": its upgrade " << vm::dumpJson(card->get("onUpgrade")) << " changes nothing";
  }
  EXPECT_GT(upgraded, 300);
}

// What a relic does: its trigger, run fields, action table and cards.
std::string effectOf(const Table& relic) {
  std::string out;
  for (const char* key : {"condition", "login", "quest", "cards", "rest", "hint", "skull"})
    out += std::string(key) + "=" + vm::dumpJson(relic.get(key)) + ";";
  return out;
}

TEST(ContentFaults, NoTwoRelicsOfDifferentTiersPlayAlike) {
  std::map<std::string, const Table*> seen;
  int relics = 0;
  for (const Value& v : vm::catalogueList(game(), "relics")->items()) {
    const Table* relic = v.tablePtr();
    if (!relic) continue;
    ++relics;
    auto [it, fresh] = seen.emplace(effectOf(*relic), relic);
    if (!fresh)
      EXPECT_EQ(it->second->integer("rarity"), relic->integer("rarity"))
          << relic->str("tag") << " does what " << it->second->str("tag") << " does, at another tier";
  }
  EXPECT_GT(relics, 100);
}

}  // namespace
