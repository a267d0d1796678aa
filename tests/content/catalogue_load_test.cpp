// The catalogue loader: load order, the later-wins index, the merge of map
// members, shared useObj names, pets, upgrade patches and the game's own data.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/conditions.h"
#include "content/lang_bridge.h"
#include "content/catalogue_fixture.h"
#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/value_json.h"

using vm::Catalogue;
using vm::CheckIssue;
using vm::Key;
using vmtest::CatalogueDir;

namespace {
// Lists the tags in the order of the card list, doubled tags included, which the index could not
// show.
std::vector<std::string> cardTags(const Catalogue& c) {
  std::vector<std::string> out;
  for (const auto& v : c.cards->items()) out.push_back(v.tablePtr()->str("tag"));
  return out;
}
}  // namespace

// Files are written in a jumbled order, so neither the time of writing nor the alphabet can
// produce the expected sequence; only the loader's own list of modules can.
TEST(CatalogueLoad, ModulesLoadInTheFixedOrderWhicheverExist) {
  CatalogueDir d;
  // Written out of order on purpose; data_cards_blue is absent.
  d.file("data_cards_voodoo", R"({"cards":[{"tag":"V1","class":"voodoo"}]})")
      .file("data_cards", R"({"cards":[{"tag":"A1","class":"red"},{"tag":"A2","class":"green"}]})")
      .file("data_cards_fire", R"({"cards":[{"tag":"F1","class":"fire"}]})")
      .file("data_cards_none", R"({"cards":[{"tag":"N1","class":"none"}]})")
      .file("data_cards_mech", R"({"cards":[{"tag":"M1","class":"mech"}]})")
      .file("data_cards_violet", R"({"cards":[{"tag":"VI1","class":"violet"}]})")
      .file("data_cards_blood", R"({"cards":[{"tag":"B1","class":"blood"}]})")
      .file("not_a_module", R"({"cards":[{"tag":"X"}]})");
  Catalogue c = d.load();
  // Within one file the records keep their written order, as A1 and A2 show. The tag X is missing
  // because its file name is not one the loader knows.
  EXPECT_EQ(cardTags(c), (std::vector<std::string>{"A1", "A2", "N1", "VI1", "B1", "F1", "M1", "V1"}));
  // Only files that were found are listed; the absent blue module leaves neither an entry here nor
  // a finding below.
  EXPECT_EQ(c.loadedFiles,
            (std::vector<std::string>{"data_cards.json", "data_cards_none.json", "data_cards_violet.json",
                                      "data_cards_blood.json", "data_cards_fire.json", "data_cards_mech.json",
                                      "data_cards_voodoo.json"}));
  // The message is built only when the check fails, and then the list has at least one element, so
  // front() is never called on an empty list.
  EXPECT_TRUE(c.issues.empty()) << c.issues.front().text();
  EXPECT_EQ(c.originOf(c.findCard("F1").get()), "data_cards_fire.json");
}

// Covers a tag doubled within one file and a tag shared by two files. The same rule holds for
// both: the record loaded last answers lookups.
TEST(CatalogueLoad, TheLaterRecordOfATagWinsTheIndexAndBothStayInCards) {
  CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Twin","ctype":2,"armor":5},{"tag":"Twin","ctype":2,"armor":6}]})")
      .file("data_cards_fire", R"({"cards":[{"tag":"Shared","ctype":2,"class":"fire"}]})")
      .file("data_cards_voodoo", R"({"cards":[{"tag":"Shared","ctype":1,"class":"voodoo","dmg":4}]})");
  Catalogue c = d.load();
  // Four records but two tags: the list keeps each record, while the index has one field per tag.
  EXPECT_EQ(c.cards->size(), 4u);
  EXPECT_EQ(c.cards_indexes->fieldCount(), 2u);
  EXPECT_EQ(c.findCard("Twin")->num("armor"), 6);
  EXPECT_EQ(c.findCard("Shared")->str("class"), "voodoo");
  // The index holds the record of the list itself, not a copy.
  EXPECT_EQ(c.findCard("Shared").get(), c.cards->at(4).tablePtr());
  // The English name of a card is its tag.
  EXPECT_EQ(vm::registeredEnglishName("shared"), "Shared");
  // Shows the whole rule for name ids: letters become lower case, spaces and hyphens become
  // underscores, and the apostrophe, the hash and the slash drop out without leaving a gap, so
  // "#2/x-ray" ends as "2x_ray".
  EXPECT_EQ(vm::catalogueNameId("Mind's Eye #2/x-ray"), "minds_eye_2x_ray");
}

TEST(CatalogueLoad, MapMembersReplaceWholeEntriesLaterModuleWins) {
  CatalogueDir d;
  // Both files define bleed, and data_conditions loads after the blood cards, so its entry wins.
  // Only bleed may change, as rage has no later entry.
  d.file("data_cards_blood", R"({"conditions":{"bleed":{"expire":1,"debuff":true,"hinted":true},"rage":{}}})")
      .file("data_conditions", R"({"conditions":{"bleed":{"expire":2}}})");
  Catalogue c = d.load();
  vm::ConstTableRef bleed = c.findCondition("bleed");
  ASSERT_TRUE(bleed);
  // The value 2 comes from the later entry. Were the entries merged key by key, debuff and hinted
  // would still be present next to it.
  EXPECT_EQ(bleed->num("expire"), 2);
  EXPECT_FALSE(bleed->has("debuff"));  // the old entry is gone whole
  EXPECT_FALSE(bleed->has("hinted"));
  EXPECT_TRUE(c.findCondition("rage"));
}

TEST(CatalogueLoad, ContentPackConditionsMergeEntryByEntry) {
  CatalogueDir d;
  d.file("data_conditions", R"({"conditions":{"weak":{"expire":1,"debuff":true},"spike":{"event":"dmg"}}})");
  Catalogue c = d.load();
  // Keeps the old entry alive past the merge, so that the end of the test can see whether it was
  // changed in place.
  vm::ConstTableRef oldWeak = c.findCondition("weak");
  auto pack = vm::parseJson(R"({"weak":{"expire":3},"glow":{"hidden":true}})");
  // Works entry by entry: weak is replaced whole, glow is added, and spike stays because the pack
  // does not name it.
  c.mergeConditions(*pack->tablePtr());
  EXPECT_EQ(c.findCondition("weak")->num("expire"), 3);
  EXPECT_FALSE(c.findCondition("weak")->has("debuff"));
  EXPECT_TRUE(c.findCondition("glow"));
  EXPECT_EQ(c.findCondition("spike")->str("event"), "dmg");  // untouched
  EXPECT_TRUE(oldWeak->has("debuff"));                      // replaced, not rewritten
}

TEST(CatalogueLoad, SharedUseObjNamesBecomeTheSharedRecord) {
  CatalogueDir d;
  // Card A names the shared object directly, B names it one level down inside onKill, and C names
  // one that does not exist.
  d.file("data_cards", R"({
    "useObjs": {"onUseDiscardOne": {"action":"discard","target":"hand","amount":1,"filter":["ctype","all",false]}},
    "cards": [
      {"tag":"A","ctype":2,"armor":4,"onUse":"onUseDiscardOne"},
      {"tag":"B","ctype":1,"dmg":4,"onKill":{"onUse":"onUseDiscardOne"}},
      {"tag":"C","ctype":2,"onUse":"onUseNoSuchThing"}
    ]})");
  Catalogue c = d.load();
  vm::TableRef shared = c.useObjs->tbl("onUseDiscardOne");
  // Compares the tables by identity and not by content. Cards that use the name hold the very same
  // table, so writing through one card would change it for the others and for the catalogue.
  EXPECT_EQ(c.findCard("A")->tbl("onUse"), shared);
  EXPECT_EQ(c.findCard("B")->tbl("onKill")->tbl("onUse"), shared);
  // An unresolved name is removed, so code that reads onUse finds either a table or nothing, but
  // no leftover text.
  EXPECT_FALSE(c.findCard("C")->has("onUse"));
  ASSERT_EQ(c.issues.size(), 1u);
  EXPECT_EQ(c.issues[0].kind, CheckIssue::Kind::MissingTag);
  EXPECT_EQ(c.issues[0].tag, "C");
  EXPECT_EQ(c.issues[0].key, "onUse");
}

TEST(CatalogueLoad, PetsGetTheirTagAndAHiddenCounter) {
  CatalogueDir d;
  // The pet record has no tag of its own; its key in the map supplies it. The word "random" is
  // accepted in a card's pets list although no pet has that name, while "gryphon" is reported.
  d.file("data_cards_mech", R"({"pets":{"frost":{"event":"turnEnd","scin":"sheep","passive":{"range":"owner","armorToTarget":2}}},
                               "cards":[{"tag":"Call","ctype":2,"pets":["frost","random"]},{"tag":"Bad","ctype":2,"pets":["gryphon"]}]})");
  Catalogue c = d.load();
  ASSERT_TRUE(c.pets->tbl("frost"));
  EXPECT_EQ(c.pets->tbl("frost")->str("tag"), "frost");
  // The data defines no such condition. The loader makes it from the pet's key with "summoned_" in
  // front, and marks it hidden.
  ASSERT_TRUE(c.findCondition("summoned_frost"));
  EXPECT_TRUE(c.findCondition("summoned_frost")->boolean("hidden"));
  ASSERT_EQ(c.issues.size(), 1u);
  EXPECT_EQ(c.issues[0].tag, "Bad");
  EXPECT_EQ(c.issues[0].key, "pets");
}

TEST(CatalogueLoad, UnknownPetAndPotionTagsGiveNothingAndADataError) {
  std::vector<std::string> bugs;
  // Joins both parts of a report into one text, so the searches below find the tag in whichever
  // part it stands.
  vm::setBugSink([&](std::string_view t, std::string_view d) { bugs.push_back(std::string(t) + "|" + std::string(d)); });
  CatalogueDir d;
  d.file("data_cards", R"({"potions":[{"tag":"P","ctype":"potion","rarity":1,"range":"self","armor":3}]})");
  Catalogue c = d.load();
  EXPECT_FALSE(c.findPotion("P"));  // the index is filled by the start-up, after the packs
  c.fillPotionIndex();
  EXPECT_TRUE(c.findPotion("P"));
  // Drops whatever the lookup before the index was filled may have reported, so that the count
  // below covers the three failed lookups alone.
  bugs.clear();
  EXPECT_FALSE(c.findPotion("Nope"));
  EXPECT_FALSE(c.findPet("nope"));
  EXPECT_FALSE(c.cardFromTag("Nope"));
  // Taken out before the fatal check that follows. If that check ends the test early, no sink is
  // left writing into a vector that no longer exists.
  vm::setBugSink(nullptr);
  // One report for each of the three lookups, in the order of the calls.
  ASSERT_EQ(bugs.size(), 3u);
  EXPECT_NE(bugs[0].find("Nope"), std::string::npos);
  EXPECT_NE(bugs[1].find("nope"), std::string::npos);
}

TEST(CatalogueLoad, UpgradePatchesLandOnTheIndexedRecordOnlyWithTheirGuard) {
  // Each group names a guard card, and its patches apply only when a card with that tag is loaded.
  // Cleave stands for the Boomerang group in the checks below and Flash for the Shiv group.
  const char* patches = R"({"upgradePatches":[
      {"guard":"Boomerang","cards":[{"tag":"Boomerang","onUpgrade":{"times":4}},{"tag":"Cleave","onUpgrade":{"dmg":7}}]},
      {"guard":"Shiv","cards":[{"tag":"Flash","onUpgrade":{"dmg":8}}]}]})";
  struct Case {
    const char* name;
    const char* cards;
    bool redPatched;
    bool greyPatched;
  };
  // Cleave appears twice in the first case, with dmg 4 and then 5, so that the count below can
  // tell whether only the later record is patched.
  const Case cases[] = {
      {"both guards", R"({"cards":[{"tag":"Boomerang","ctype":1,"dmg":3,"times":3},{"tag":"Cleave","ctype":1,"dmg":4},
                                   {"tag":"Cleave","ctype":1,"dmg":5},{"tag":"Shiv","ctype":1},{"tag":"Flash","ctype":1,"dmg":5}]})",
       true, true},
      {"no Boomerang", R"({"cards":[{"tag":"Cleave","ctype":1,"dmg":4},{"tag":"Shiv","ctype":1},{"tag":"Flash","ctype":1,"dmg":5}]})",
       false, true},
      {"no Shiv", R"({"cards":[{"tag":"Boomerang","ctype":1,"dmg":3,"times":3},{"tag":"Cleave","ctype":1,"dmg":4},{"tag":"Flash","ctype":1,"dmg":5}]})",
       true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CatalogueDir d;
    // The patches sit in a different module from the cards they change, so they can take effect
    // only once both files have been read.
    d.file("data_cards", k.cards).file("data_conditions", patches);
    Catalogue c = d.load();
    // A group whose guard is missing is skipped silently. Without Boomerang its patch for the card
    // Boomerang has no target either, and still no finding may appear.
    EXPECT_TRUE(c.issues.empty()) << c.issues.front().text();
    EXPECT_EQ(c.findCard("Cleave")->has("onUpgrade"), k.redPatched);
    EXPECT_EQ(c.findCard("Flash")->has("onUpgrade"), k.greyPatched);
    if (k.redPatched) {
      EXPECT_EQ(c.findCard("Boomerang")->tbl("onUpgrade")->num("times"), 4);
      // Only the indexed (last) record of a doubled tag is patched.
      int patched = 0;
      for (const auto& v : c.cards->items())
        if (v.tablePtr()->str("tag") == "Cleave" && v.tablePtr()->has("onUpgrade")) ++patched;
      // Of the two Cleaves in the first case the one with dmg 5 is in the index and gets the
      // patch; the one with dmg 4 stays as written. The case without Shiv has a single Cleave and
      // gives the same count.
      EXPECT_EQ(patched, 1);
      EXPECT_TRUE(vm::canUpgrade(*c.findCard("Cleave")));
    }
  }
}

TEST(CatalogueLoad, APatchNamingAMissingCardIsReported) {
  CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Boomerang","ctype":1,"dmg":3}]})")
      .file("data_conditions", R"({"upgradePatches":[{"guard":"Boomerang","cards":[{"tag":"Gone","onUpgrade":{"dmg":1}}]}]})");
  Catalogue c = d.load();
  // Here the guard is present, so its group does apply and a tag it cannot find is a fault in the
  // data. This is the opposite of a missing guard, which is silent.
  ASSERT_EQ(c.issues.size(), 1u);
  EXPECT_EQ(c.issues[0].kind, CheckIssue::Kind::MissingTag);
  EXPECT_EQ(c.issues[0].tag, "Gone");
}

TEST(CatalogueLoad, LoadingLeavesSharedRecordsAsTheyWere) {
  CatalogueDir d;
  d.file("data_cards", R"({"useObjs":{"onUseRedeck":{"action":"redeck","target":"draw","filter":["ctype","all",false]}},
                         "cards":[{"tag":"R","ctype":2,"onUse":"onUseRedeck"}]})")
      .file("data_conditions", R"({"conditions":{"burn":{"event":"turn","play":{"range":"self","dmg":2}},
                                                  "guard":{"event":"turn","play":{"range":"self","armor":2}}}})");
  Catalogue c = d.load();
  // Readers give the defaults without writing them.
  vm::TableRef shared = c.useObjs->tbl("onUseRedeck");
  // The text dump is a snapshot of the shared record; comparing it later reveals any key written
  // or changed in between.
  std::string before = vm::dumpJson(vm::Value(shared));
  // Normalisation replaces the entry and its play by copies.
  vm::ConstTableRef oldBurn = c.findCondition("burn");
  vm::ConstTableRef oldPlay = oldBurn->tbl("play");
  // Must run after the old entry and its play have been fetched, because afterwards the catalogue
  // gives out the new copies and the originals could no longer be inspected.
  c.normaliseConditionPlays();
  vm::ConstTableRef burn = c.findCondition("burn");
  // The fallback of 1 makes this a real test: if strX had not been written, the read would give 1
  // and fail. The same trick serves for dexX on the armor play.
  EXPECT_EQ(burn->tbl("play")->num("strX", 1), 0);
  EXPECT_EQ(burn->tbl("play")->num("dtype"), vm::DTYPE_DIRECT);
  EXPECT_EQ(c.findCondition("guard")->tbl("play")->num("dexX", 1), 0);
  EXPECT_FALSE(oldPlay->has("strX"));
  EXPECT_FALSE(oldPlay->has("dtype"));
  EXPECT_EQ(vm::dumpJson(vm::Value(shared)), before);
  // A run copy shares nothing with the catalogue record.
  vm::TableRef run = vm::copyCardForRun(c.findCard("R"));
  // Writes into the nested use object of the run copy. If the copy were shallow, the amount would
  // turn up in the shared record, which the next check rules out.
  run->tbl("onUse")->set("amount", vm::Value(3));
  EXPECT_FALSE(shared->has("amount"));
}

TEST(CatalogueLoad, TheGamesOwnCatalogueLoadsClean) {
  Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  // Turns each finding into a failure of its own, so one run lists all faults in the data and not
  // just the first.
  for (const auto& i : c.issues) ADD_FAILURE() << i.text();
  // The two counts are tied to the shipped data and have to be changed together with it.
  EXPECT_EQ(c.potions->size(), 16u);
  EXPECT_EQ(c.useObjs->fieldCount(), 6u);
  // Code refers to these conditions by tag, so each one needs a record in the data; a removed or
  // renamed entry fails here by name.
  for (std::string_view tag : vm::generalConditionTags()) EXPECT_TRUE(c.findCondition(tag)) << tag;
  for (std::string_view tag : vm::engineBoundConditionTags()) EXPECT_TRUE(c.findCondition(tag)) << tag;
}

TEST(CatalogueLoad, ThePatchTablesLandOnTheAuthoredCards) {
  Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  // Skips only when both guards are absent. With one of them present, the rows of the other are
  // passed over in the loop.
  if (!c.findCard("Boomerang") && !c.findCard("Shiv")) GTEST_SKIP() << "the red and colourless sets are not authored yet";
  // Every card a present guard names is patched (the load reports none missing).
  for (const auto& i : c.issues) EXPECT_NE(i.key, "upgradePatches") << i.text();
  struct Case {
    const char* guard;
    const char* tag;
    const char* key;
    double after;  // the key's value after one upgrade
  };
  const Case cases[] = {
      {"Boomerang", "Boomerang", "times", 4},
      {"Boomerang", "Heedless Charge", "dmg", 18},     // 14 damage, needs a hand of attacks
      {"Boomerang", "Unbreached Wall", "energy", 2},   // barricade, cost 3
      {"Boomerang", "Fiend Within", "demon", 3},
      {"Shiv", "Knuckle Pop", "dmg", 8},
      {"Shiv", "Rattle the Brute", "strNext", 15},
  };
  for (const Case& k : cases) {
    // Patches of an absent guard are not applied, so there would be nothing to test in this row.
    if (!c.findCard(k.guard)) continue;
    SCOPED_TRACE(k.tag);
    // Upgrading writes to the card it is given, so the test works on the one handed out for the
    // tag and then checks that the catalogue's record has gained no level.
    vm::TableRef card = c.cardFromTag(k.tag);
    ASSERT_TRUE(card);
    ASSERT_TRUE(vm::canUpgrade(*card));
    ASSERT_TRUE(vm::upgradeCard(*card));
    EXPECT_EQ(card->num(k.key), k.after);
    EXPECT_FALSE(c.findCard(k.tag)->has("lvl"));  // the catalogue record is untouched
  }
}

TEST(CatalogueLoad, TheWholeCardListHoldsItsRecordsAndTags) {
  Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  int cardModules = 0;
  // Counts the loaded files whose name begins with "data_cards"; the conditions, relics and other
  // modules do not count.
  for (const auto& f : c.loadedFiles)
    if (f.rfind("data_cards", 0) == 0) ++cardModules;
  if (cardModules < 8) GTEST_SKIP() << "not every card module is authored yet";
  // The list has two records more than the index has tags. Those two are shadowed by a later
  // record of the same tag, and a change in either number means cards were added, removed or
  // doubled.
  EXPECT_EQ(c.cards->size(), 517u);
  EXPECT_EQ(c.cards_indexes->fieldCount(), 515u);
}

TEST(CatalogueLoad, EnglishNamesOnlyOutsideDebugBuilds) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    vm::build().options_debug = debug;
    // Each pass uses its own tag. Registered names live outside the catalogue, so a name left by
    // the first load could otherwise answer in the debug pass, where none is expected.
    std::string tag = debug ? "Debug Only Blade" : "Release Blade";
    CatalogueDir d;
    d.file("data_cards", std::string(R"({"cards":[{"tag":")") + tag + R"(","ctype":1}]})");
    Catalogue c = d.load();
    EXPECT_EQ(vm::registeredEnglishName(vm::catalogueNameId(tag)), debug ? "" : tag);
  }
  // The option belongs to the whole process and would otherwise stay on for later tests.
  vm::build().options_debug = false;
}

TEST(CatalogueLoad, PackCardsReplaceEveryRecordOfTheirTags) {
  CatalogueDir d;
  // The tag "Old" stands on both sides of "Keep", so a replacement that removed only the indexed
  // record would leave the first one behind.
  d.file("data_cards", R"({"cards":[{"tag":"Old","ctype":1,"dmg":1},{"tag":"Keep","ctype":1},{"tag":"Old","ctype":1,"dmg":2}]})");
  Catalogue c = d.load();
  auto pack = vm::parseJson(R"([{"tag":"Old","ctype":1,"dmg":9},{"tag":"Pack Fresh","ctype":2}])");
  c.addPackCards(*pack->tablePtr());
  // Both old records are gone and the pack's cards are appended at the end in their own order, so
  // "Old" now comes after "Keep".
  EXPECT_EQ(cardTags(c), (std::vector<std::string>{"Keep", "Old", "Pack Fresh"}));
  EXPECT_EQ(c.findCard("Old")->num("dmg"), 9);
  EXPECT_TRUE(c.findCard("Pack Fresh"));
  EXPECT_EQ(vm::registeredEnglishName("pack_fresh"), "Pack Fresh");
}

TEST(CatalogueLoad, TheGamesCatalogueIsReadyAfterLoading) {
  // Fills the catalogue that the free functions below read from, and also does the steps that a
  // plain load leaves out: the potion index and the normalised condition plays.
  vm::loadGameCatalogue();
  EXPECT_EQ(vm::potions()->size(), 16u);
  EXPECT_EQ(vm::potions_indexes()->fieldCount(), 16u);
  EXPECT_TRUE(vm::catalogue().findPotion("Owl Eye Flask"));
  // spike's own damage ignores strength and is direct; a second pass changes nothing.
  vm::ConstTableRef spike = vm::conditions()->tbl("spike")->tbl("play");
  EXPECT_EQ(spike->num("dtype"), vm::DTYPE_DIRECT);
  EXPECT_EQ(spike->num("strX", 1), 0);
  // Holds the entry as it stands after the first normalisation. Comparing it by identity shows
  // that the second run made no new copy, so references taken earlier still point at the current
  // entry.
  vm::ConstTableRef entry = vm::conditions()->tbl("spike");
  vm::catalogue().normaliseConditionPlays();
  EXPECT_EQ(vm::conditions()->tbl("spike"), entry);
}
