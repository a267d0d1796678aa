// The card record: JSON round trips, value-type variants, the upgrade rule,
// the counting rule and run copies.
#include <gtest/gtest.h>

#include <set>

#include "content/card_obj.h"
#include "content/keys.h"
#include "content/catalogue_fixture.h"
#include "framework/rng.h"
#include "framework/value_json.h"

using vm::Table;
using vm::TableRef;
using vm::Value;

namespace {
TableRef parse(const char* json) { return vmtest::parseRecord(json); }
// The expected text goes through the same parser and printer as the result, so spaces and line
// breaks in the literals do not matter. The result is dereferenced at once, so the literal must be
// valid JSON.
std::string canon(const char* json) { return vm::dumpJson(*vm::parseJson(json)); }
}  // namespace

// Loading may report keys it does not know, but must neither drop nor change them. The lists in
// the catalogue are compared as text with the JSON they came from.
TEST(CardRecord, LoadedRecordsSurviveAJsonRoundTripWithUnknownKeysAndVariants) {
  // Unknown keys (top level and nested), energy as number or "x", ctype as
  // number or "potion", nested records, lists and the delete marker.
  const char* cardsJson = R"({"cards":[
    {"tag":"Odd","class":"red","rarity":1,"ctype":1,"energy":2,"range":"enemy","dmg":6,"weirdKey":{"a":[1,2,{"b":"c"}]},
     "onUpgrade":{"dmg":9,"exhaust":"null","fancy":"yes"},"once":{"range":"self","armor":2,"glitter":"gold"},
     "rnd":[50,{"range":"self","draw":1}],"addDmgByCard":["strike",2],"_forge":{"note":"kept"}},
    {"tag":"Xcard","class":"green","rarity":2,"ctype":2,"energy":"x","range":"self","armor":3,"extraX":1,"tint":[]}
  ],"potions":[
    {"tag":"Pot","class":"none","rarity":1,"ctype":"potion","range":"self","armor":12,"bubbles":[7]}
  ]})";
  vmtest::CatalogueDir d;
  d.file("data_cards", cardsJson);
  vm::Catalogue c = d.load();
  // Keys no rule reads are reported and carried along as they are.
  std::set<std::string> inert;
  // Any other kind of issue is a failure here. Inert keys are gathered by the card's tag and the
  // dotted path inside the card.
  for (const auto& i : c.issues) {
    EXPECT_EQ(i.kind, vm::CheckIssue::Kind::InertKey) << i.text();
    inert.insert(i.tag + ":" + i.key);
  }
  // An unknown key is reported once, at its own level: weirdKey is listed, but not the keys inside
  // its record.
  EXPECT_EQ(inert, (std::set<std::string>{"Odd:weirdKey", "Odd:onUpgrade.fancy", "Odd:once.glitter", "Odd:_forge",
                                          "Xcard:tint", "Pot:bubbles"}));
  auto original = vm::parseJson(cardsJson);
  const Table& o = *original->tablePtr();
  EXPECT_EQ(vm::dumpJson(Value(c.cards)), vm::dumpJson(o.get("cards")));
  EXPECT_EQ(vm::dumpJson(Value(c.potions)), vm::dumpJson(o.get("potions")));
  // And back again through JSON.
  std::string once = vm::dumpJson(Value(c.cards));
  // Printing what was parsed from a print gives the same text, so saving a loaded card repeatedly
  // does not alter it.
  EXPECT_EQ(vm::dumpJson(*vm::parseJson(once)), once);

  const Table& x = *c.findCard("Xcard");
  EXPECT_TRUE(vm::isX(x.get("energy")));
  EXPECT_TRUE(vm::isX(vm::cardEnergy(x)));
  EXPECT_EQ(vm::cardEnergy(*c.findCard("Odd")).asNumber(), 2);
  EXPECT_TRUE(vm::isPotion(*c.potions->at(1).tablePtr()));
  // A potion's ctype is text, so as a number its type reads as 0. isPotion is the test that
  // recognises it.
  EXPECT_EQ(vm::cardType(*c.potions->at(1).tablePtr()), 0);
  EXPECT_EQ(vm::cardType(*c.findCard("Odd")), vm::CTYPE_ATTACK);
}

// Readers fill in missing keys with values that leave the effect as it is, such as level 1, one
// repeat and a factor of 1.
TEST(CardRecord, ReadersGiveDefaults) {
  TableRef r = parse(R"({"dmg":5})");
  EXPECT_EQ(vm::cardLevel(*r), 1);
  EXPECT_EQ(vm::cardTimes(*r), 1);
  EXPECT_EQ(vm::cardStrX(*r), 1);
  EXPECT_EQ(vm::cardDexX(*r), 1);
  EXPECT_EQ(vm::damageType(*r), vm::DTYPE_NORMAL);
  EXPECT_EQ(vm::cardType(*r), 0);
  // The same record read as an enemy's move has other defaults: a missing ctype means an attack
  // and a missing range means "enemy". As a card they are 0 and empty.
  EXPECT_EQ(vm::cardType(*r, /*asMove=*/true), vm::CTYPE_ATTACK);
  EXPECT_EQ(vm::cardRange(*r, true), "enemy");
  EXPECT_EQ(vm::cardRange(*r), "");
  // The record still has its one field, dmg. A reader that stored its default would change what a
  // later dump prints.
  EXPECT_EQ(r->fieldCount(), 1u);  // nothing was written
  EXPECT_EQ(vm::cardEnergy(*parse(R"({"energy":12})")).asNumber(), 9);
  // The narrower price wins: energyTillUse replaces the cost of 3 with 1. energyTemp goes before
  // both, and its 0 counts as a price, not as missing.
  EXPECT_EQ(vm::costToPay(*parse(R"({"energy":3,"energyTillUse":1})")).asNumber(), 1);
  EXPECT_EQ(vm::costToPay(*parse(R"({"energy":3,"energyTillUse":1,"energyTemp":0})")).asNumber(), 0);
}

// The cap of 9 is applied to the stored record, not merely when a cost is read, so later changes
// to the cost start from 9.
TEST(CardRecord, CostsAboveNineAreStoredAsNine) {
  vmtest::CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Big","ctype":1,"energy":14}]})");
  vm::Catalogue c = d.load();
  EXPECT_EQ(c.findCard("Big")->num("energy"), 9);
  // A content pack's cards enter the catalogue the same way: the record a
  // discount later starts from already holds 9.
  auto pack = vm::parseJson(R"([{"tag":"Pack Giant","ctype":1,"energy":12},{"tag":"Pack X","ctype":1,"energy":"x"},
                                {"tag":"Pack Nine","ctype":2,"energy":9}])");
  // The pack's cards are appended to the same list and index. The cap leaves 9 as it is and does
  // not touch the text "x".
  c.addPackCards(*pack->tablePtr());
  EXPECT_EQ(c.findCard("Pack Giant")->num("energy"), 9);
  EXPECT_EQ(c.findCard("Pack X")->str("energy"), "x");
  EXPECT_EQ(c.findCard("Pack Nine")->num("energy"), 9);
  // Lists count from 1. With four cards in all, size() - 2 is 2, the Pack Giant, so the list holds
  // the capped record as the index does.
  EXPECT_EQ(c.cards->at(c.cards->size() - 2).get("energy").asNumber(), 9);  // the listed record itself
}

// An upgrade lays the fields of onUpgrade over the card and raises lvl. The card keeps its
// onUpgrade, so it is the level that stops a second upgrade.
TEST(CardRecord, UpgradeRule) {
  struct Case {
    const char* name;
    const char* card;
    bool ok;
    const char* after;  // the whole card after the upgrade
  };
  // Energy has a rule of its own. From a cost of 2, an upgrade to 3 is ignored, one to 1 is taken
  // and "x" is taken; once a card costs "x", a number does not replace it. For the unlimited card
  // only lvl moves, from 2 to 3, and dmg stays 12.
  const Case cases[] = {
      {"higher energy keeps the cost", R"({"energy":2,"dmg":5,"onUpgrade":{"energy":3,"dmg":8}})", true,
       R"({"energy":2,"dmg":8,"onUpgrade":{"energy":3,"dmg":8},"lvl":2})"},
      {"lower energy counts", R"({"energy":2,"onUpgrade":{"energy":1}})", true,
       R"({"energy":1,"onUpgrade":{"energy":1},"lvl":2})"},
      {"null removes the key", R"({"energy":1,"exhaust":true,"onUpgrade":{"exhaust":"null"}})", true,
       R"({"energy":1,"onUpgrade":{"exhaust":"null"},"lvl":2})"},
      {"x makes an X card", R"({"energy":2,"onUpgrade":{"energy":"x"}})", true,
       R"({"energy":"x","onUpgrade":{"energy":"x"},"lvl":2})"},
      {"an X card stays X", R"({"energy":"x","onUpgrade":{"energy":0,"extraX":1}})", true,
       R"({"energy":"x","onUpgrade":{"energy":0,"extraX":1},"lvl":2,"extraX":1})"},
      {"second upgrade fails", R"({"lvl":2,"dmg":8,"onUpgrade":{"dmg":10}})", false,
       R"({"lvl":2,"dmg":8,"onUpgrade":{"dmg":10}})"},
      {"unlimited grows its level", R"({"lvl":2,"unlimited":true,"dmg":12,"dmgPerUpgrade":4,"onUpgrade":{}})", true,
       R"({"lvl":3,"unlimited":true,"dmg":12,"dmgPerUpgrade":4,"onUpgrade":{}})"},
      {"no onUpgrade still levels", R"({"dmg":3})", true, R"({"dmg":3,"lvl":2})"},
      {"nested record replaced whole", R"({"hand":{"action":"exhaust","ctype":1,"value":false,"onCount":{"armor":5}},
         "onUpgrade":{"hand":{"action":"exhaust","ctype":1,"value":false,"onCount":{"armor":7}}}})", true,
       R"({"hand":{"action":"exhaust","ctype":1,"value":false,"onCount":{"armor":7}},
         "onUpgrade":{"hand":{"action":"exhaust","ctype":1,"value":false,"onCount":{"armor":7}}},"lvl":2})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TableRef card = parse(k.card);
    EXPECT_EQ(vm::upgradeCard(*card), k.ok);
    // The whole card is compared, also where the upgrade is refused, so a failed upgrade must
    // leave the record untouched.
    EXPECT_EQ(vm::dumpJson(Value(card)), canon(k.after));
  }
}

// The nested record is copied out of onUpgrade, not shared with it. With a shared record the 99
// written below would appear in onUpgrade in place of its 8.
TEST(CardRecord, AnUpgradedNestedRecordIsTheCardsOwn) {
  TableRef card = parse(R"({"onUse":{"action":"plus","target":"dmg","val":4},"onUpgrade":{"onUse":{"action":"plus","target":"dmg","val":8}}})");
  ASSERT_TRUE(vm::upgradeCard(*card));
  card->tbl("onUse")->set("val", Value(99));
  EXPECT_EQ(card->tbl("onUpgrade")->tbl("onUse")->num("val"), 8);
}

// This is stricter than upgradeCard: a card without onUpgrade cannot be chosen here, though
// upgradeCard would still raise its level. Negative cards are left out even with an upgrade.
TEST(CardRecord, WhichCardsCanBeUpgraded) {
  EXPECT_TRUE(vm::canUpgrade(*parse(R"({"onUpgrade":{"dmg":1}})")));
  EXPECT_FALSE(vm::canUpgrade(*parse(R"({"dmg":1})")));
  EXPECT_FALSE(vm::canUpgrade(*parse(R"({"lvl":2,"onUpgrade":{"dmg":1}})")));
  EXPECT_TRUE(vm::canUpgrade(*parse(R"({"lvl":5,"unlimited":true,"onUpgrade":{}})")));
  EXPECT_FALSE(vm::canUpgrade(*parse(R"({"class":"negative","onUpgrade":{"dmg":1}})")));
}

// A key with a companion ending in Rnd gives its base plus a whole number from 0 to the companion,
// both ends included. Draw 2 with drawRnd 2 gives 2, 3 or 4.
TEST(CardRecord, CountingRuleDrawsZeroToRndInclusive) {
  TableRef r = parse(R"({"draw":2,"drawRnd":2,"weak":1,"weakRnd":2,"armor":5,"harm":"null"})");
  vm::Rng gen(1234);
  std::set<double> draws, weak;
  // With three possible values, 400 draws from a fixed seed show them all, and the result is the
  // same on each run.
  for (int i = 0; i < 400; ++i) {
    draws.insert(vm::getStatCountingRnd(*r, "draw", gen));
    weak.insert(vm::getStatCountingRnd(*r, "weak", gen));
  }
  EXPECT_EQ(draws, (std::set<double>{2, 3, 4}));
  EXPECT_EQ(weak, (std::set<double>{1, 2, 3}));
  // Without a companion the value is the key's, and no number is drawn.
  vm::Rng a(99), b(99);
  EXPECT_EQ(vm::getStatCountingRnd(*r, "armor", a), 5);
  // The delete marker and a missing key both count as 0.
  EXPECT_EQ(vm::getStatCountingRnd(*r, "harm", a), 0);
  EXPECT_EQ(vm::getStatCountingRnd(*r, "dmg", a), 0);
  // Both generators began with the same seed. Their next numbers agree only if the three reads
  // above drew nothing from a, which keeps the random sequence of a run unchanged by fixed values.
  EXPECT_EQ(a.next(), b.next());
  // The same seed gives the same sequence.
  vm::Rng s1(7), s2(7);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(vm::getStatCountingRnd(*r, "draw", s1), vm::getStatCountingRnd(*r, "draw", s2));
  // The range is worked out without a generator: 2 + 0 up to 2 + 2.
  EXPECT_EQ(vm::countingRange(*r, "draw"), (std::pair<double, double>{2, 4}));
}

// A run changes its cards for good, so a copy must be deep. A shared nested record would carry one
// run's upgrades into the catalogue and so into the next run.
TEST(CardRecord, RunCopiesShareNothingWithTheCatalogue) {
  TableRef tmpl = parse(R"({"tag":"T","dmg":3,"onUse":{"action":"plus","target":"dmg","val":4},
                           "onUpgrade":{"onUse":{"action":"plus","target":"dmg","val":8}}})");
  std::string before = vm::dumpJson(Value(tmpl));
  TableRef run = vm::copyCardForRun(tmpl);
  ASSERT_TRUE(vm::upgradeCard(*run));
  // Edits are made at the top level, in onUse and inside onUpgrade, because a copy that is too
  // shallow would show only at the deeper ones.
  run->tbl("onUse")->set("val", Value(1));
  run->tbl("onUpgrade")->tbl("onUse")->set("val", Value(2));
  run->set("dmg", Value(30));
  EXPECT_EQ(vm::dumpJson(Value(tmpl)), before);
}

// Repeats are the energy spent plus the extra from outside plus the card's own extraX: 2 + 2 + 1 =
// 5. Negative energy counts as 0, so -2 with 1 extra gives 1.
TEST(CardRecord, XCostRepeatsAndText) {
  struct Case {
    double energy, extrax;
    const char* card;
    std::int64_t repeats;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, R"({"energy":"x"})", 0, "X"},
      {3, 0, R"({"energy":"x","extraX":1})", 4, "X+1"},
      {-2, 1, R"({"energy":"x"})", 1, "X"},
      {2, 2, R"({"energy":"x","extraX":1})", 5, "X+1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.card);
    TableRef c = parse(k.card);
    EXPECT_EQ(vm::xRepeats(k.energy, k.extrax, *c), k.repeats);
    // The text knows only the card's own extraX. The third case repeats once through the outside
    // extra and still reads plain "X".
    EXPECT_EQ(vm::xCountText(*c), k.text);
  }
}

// The pair names a text and the damage for each card in the list whose name holds it. "strike" is
// found in Strike, Twin STRIKE and Striker, so 3 x 2 = 6.
TEST(CardObj, ExtraDamageCountsTheCardsOfAList) {
  vm::TableRef deck = vm::Table::list({parse(R"({"tag":"Strike","ctype":1})"), parse(R"({"tag":"Twin STRIKE","ctype":1})"),
                                       parse(R"({"tag":"Defend","ctype":2})"), parse(R"({"tag":"Striker","ctype":2})")});
  struct Case {
    const char* card;
    double extra;
  } cases[] = {
      {R"({"tag":"Perfected Strike","addDmgByCard":["strike",2]})", 6},  // every name holding "strike", any case
      {R"({"tag":"Shield Bash","addDmgByCard":["Defend",3]})", 3},
      {R"({"tag":"Nothing","addDmgByCard":["Zap",3]})", 0},
      {R"({"tag":"Plain","dmg":6})", 0},
      {R"({"tag":"Broken","addDmgByCard":[2,"strike"]})", 0},
  };
  // A card without the pair, or with its two parts swapped, gets 0 instead of an error.
  for (const auto& c : cases) EXPECT_EQ(vm::getAddDmg(*deck, *parse(c.card)), c.extra) << c.card;
  // Here cards are counted by the value of one field, at 1 each: two cards of the list have ctype
  // 1.
  EXPECT_EQ(vm::getAddDmgByAttr(*deck, vm::k::ctype, 1), 2);
  EXPECT_EQ(vm::getAddDmgByAttr(*deck, vm::k::ctype, 3), 0);
  EXPECT_EQ(vm::getAddDmgByAttr(*deck, vm::k::tag, "Defend"), 1);
}
