// Run reset and hero start over a small catalogue.
#include "core/run_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/catalogue_fixture.h"
#include "core/packs.h"
#include "core/records.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/value_json.h"

using namespace vm;

namespace {

// Installs a tiny catalogue and the default records for each test and collects the toasts, so that
// a test can check what a reset or a hero start reports.
class RunReset : public ::testing::Test {
 protected:
  void SetUp() override {
    vmtest::CatalogueDir d;
    // Strike has a nested onUpgrade table because the copy test needs to see that inner tables are
    // copied too, not only the top level of a card.
    d.file("data_cards", R"({"cards":[{"tag":"Strike","ctype":1,"dmg":6,"onUpgrade":{"dmg":9}},
                                      {"tag":"Defend","ctype":2,"armor":5}]})");
    // Two relics have a rest option and one has none. The reset clears the counters named under
    // login of the first kind, such as pins, and leaves goldtooth alone.
    d.file("data_relics", R"({"relics":[
        {"tag":"Barbell","rarity":1,"rest":"lift","max":3,"condition":{"event":"battle_start","login":{"str":1}}},
        {"tag":"Voodoo Doll","rarity":1,"rest":"stab","condition":{"event":"battle_start","login":{"voodoo":1,"pins":1}}},
        {"tag":"Gold Tooth","rarity":1,"condition":{"event":"kill","login":{"goldtooth":1}}}]})");
    installCatalogue(d.load());
    setRecordDefaults();
    // Holds the sink that this fixture installs. It captures this, so it must not be called once
    // the fixture is gone.
    oldToasts = [this](std::string_view t) { toasts.emplace_back(t); };
    setToastSink(oldToasts);
  }
  // The sink is removed first, so that no later toast reaches the destroyed list.
  void TearDown() override {
    setToastSink(nullptr);
    installCatalogue(Catalogue());
  }
  TextSink oldToasts;
  std::vector<std::string> toasts;
};

}  // namespace

TEST_F(RunReset, RestartPutsEveryRunFieldBackAndLeavesTheRest) {
  // Each row gives a value to set before the restart and the value expected after it. Rows with
  // the same value twice check that the reset leaves a field alone, as with hp at 31.
  struct Field {
    const char* key;
    Value changed, reset;
  } fields[] = {
      {"potions_max", 5, 3}, {"energymax", 4, 3}, {"hpmaxex", 12, 0},
      {"sandbox", true, false}, {"daily", true, false}, {"ascend", true, false}, {"cheat", true, false},
      {"cardsreward", 4, 3}, {"cardonbattle", 2, 1}, {"elitelootitems", 2, 1}, {"treasureextrarelic", 1, 0},
      {"cardontreasure", 1, 0}, {"emptychest", 2, 0}, {"easyenemies", 1, 0}, {"extraenergy", 1, 0},
      {"exhaust_fail", 20, 0}, {"lives", 1, 0}, {"money_bonus", 50, 0}, {"money_heals", 3, 0},
      {"relicstoheal", true, false}, {"potionless", true, false}, {"consume", true, false},
      {"colorblind", true, false}, {"curses_negated", 2, 0}, {"autoupgradeattacks", true, false},
      {"autoupgradeskills", true, false}, {"autoupgradepowers", true, false}, {"restheal", 5, 0},
      {"resthealper5cards", 1, 0}, {"removeatrest", true, false}, {"norest", true, false},
      {"nosmith", true, false}, {"forgerest", true, false}, {"removecard_cost", 50, 75},
      {"removecard_inc", 0, 25}, {"hiddentreasure", 30, 0}, {"hiddennoenemies", 30, 0},
      {"str", 2, 0}, {"voodoo", 3, 0}, {"poisonadd", 1, 0},
      // the rest relics' own counters; a relic without a rest option keeps its
      {"pins", 4, 0}, {"goldtooth", 4, 4},
      // untouched
      {"hp", 31, 31}, {"hpmax", 90, 90}, {"money", 5, 5}, {"drawPower", 6, 6}, {"drawPowerStart", 1, 1},
  };
  TableRef run = login_obj();
  for (auto& f : fields) run->set(f.key, f.changed);
  // One table is stored under three keys. Comparing references afterwards shows that the restart
  // kept these very tables and did not swap in equal copies.
  TableRef deck = Table::list({Table::record({{"tag", "Strike"}})});
  TableRef stats = Table::record({{"run_floors", 3}});
  TableRef game = run->tbl("game");
  for (const char* k : {"deck", "cloot", "rloot"}) run->set(k, deck);
  run->set("relics", Table::record({{"Barbell", true}}));
  run->set("stats", stats);
  // This and the lists below are filled first, since an already empty list could not show that the
  // restart empties it.
  run->set("potions", Table::list({"Fire Potion"}));
  run->set("eloot", Table::list({Table::make()}));
  run->set("mods", Table::list({"mod_1"}));
  run->set("herobonus", Table::record({{"str", 1}}));
  // The point field must be gone afterwards: the expected map is a new record at level 1, not the
  // old one with its level changed.
  run->set("map", Table::record({{"lvl", 3}, {"point", 4}}));
  for (const char* k : {"_ordinaldate", "handicaps", "_cleandeck"}) run->set(k, 1);
  // This lies in the settings, outside the run record, and still has to be put back.
  settings()->set("hideRelics", true);

  login_restart();
  for (auto& f : fields) EXPECT_EQ(run->get(f.key), f.reset) << f.key;
  EXPECT_EQ(run->get("dead"), Value(false));
  for (const char* k : {"deck", "cloot", "rloot"}) EXPECT_EQ(run->tbl(k), deck) << k;
  EXPECT_EQ(run->tbl("stats"), stats);
  EXPECT_EQ(run->tbl("game"), game);
  EXPECT_TRUE(run->tbl("relics")->flag("Barbell"));
  for (const char* k : {"potions", "eloot", "mods"}) EXPECT_EQ(dumpJson(run->get(k)), "[]") << k;
  for (const char* k : {"herobonus", "enemiesbonus"}) EXPECT_EQ(dumpJson(run->get(k)), "{}") << k;
  EXPECT_EQ(dumpJson(run->get("map")), R"({"lvl":1,"width":800,"height":300,"points":[]})");
  for (const char* k : {"_ordinaldate", "handicaps", "_cleandeck"}) EXPECT_FALSE(run->has(k)) << k;
  EXPECT_EQ(settings()->get("hideRelics"), Value(false));

  // The argument decides the dead flag: without it the run is left alive, with true it is left
  // dead.
  login_restart(true);
  EXPECT_EQ(run->get("dead"), Value(true));
}

TEST_F(RunReset, AHeroStartsARunWithCopiesOfItsDeck) {
  // The hp is a string here and must become the number 70. "Nope" is in no catalogue, so it tests
  // a deck entry that cannot be found.
  TableRef hero = vmtest::parseRecord(R"({"tag":"Frontier","class":"red","hp":"70","money":120,"scin":"frontier",
      "tags":["brute","red"],"deck":["Strike","Nope","Defend","Strike"],"relics":["Barbell"]})");
  // Leftovers of an earlier run. Both the relic and the changed card reward have to be gone after
  // login_ini.
  login_obj()->set("relics", Table::record({{"Old", true}}));
  login_obj()->set("cardsreward", 5);
  EXPECT_FALSE(runOpen());
  login_ini(*hero);
  TableRef run = login_obj();
  EXPECT_EQ(run->get("hp"), Value(70));
  EXPECT_EQ(run->get("hpmax"), Value(70));
  EXPECT_EQ(run->str("tag"), "Frontier");
  EXPECT_EQ(run->str("class"), "red");
  EXPECT_EQ(run->num("money"), 120);
  EXPECT_EQ(run->str("scin"), "frontier");
  // The list of labels becomes a record with a true flag for each, so that a label can be looked
  // up by key.
  EXPECT_EQ(dumpJson(run->get("tags")), R"({"brute":true,"red":true})");
  EXPECT_EQ(dumpJson(run->get("relics")), "{}");  // the caller adds the hero's relics
  EXPECT_EQ(run->num("cardsreward"), 3);
  EXPECT_EQ(run->get("dead"), Value(false));
  EXPECT_TRUE(runOpen());
  // The unknown card costs one toast and its place in the deck, but does not stop the start: three
  // of the four entries remain, in their order.
  EXPECT_EQ(toasts, (std::vector<std::string>{"missing card:Nope"}));

  TableRef deck = run->tbl("deck");
  // An ASSERT, because the lines below index up to 3. Positions count from 1.
  ASSERT_EQ(deck->size(), 3u);
  EXPECT_EQ(deck->at(1).get("tag").asString(), "Strike");
  EXPECT_EQ(deck->at(2).get("tag").asString(), "Defend");
  // The two Strikes come from the same catalogue record but must be separate tables, or upgrading
  // one would upgrade both.
  EXPECT_NE(deck->at(1).asTable(), deck->at(3).asTable());
  // An upgrade of a deck card never reaches the catalogue.
  ConstTableRef catalogueStrike = catalogue().findCard("Strike");
  // Changes the copy at both depths, to 9 and to 12. The catalogue must still say 6 and 9 in the
  // checks that follow.
  deck->writable(deck->at(1))->set("dmg", 9);
  deck->writable(deck->at(1))->tbl("onUpgrade")->set("dmg", 12);
  EXPECT_EQ(catalogueStrike->num("dmg"), 6);
  EXPECT_EQ(catalogueStrike->tbl("onUpgrade")->num("dmg"), 9);

  // A hero without labels finds no labelled relic.
  login_ini(*vmtest::parseRecord(R"({"tag":"Plain","class":"blue","hp":60,"deck":[]})"));
  // The labels of the first hero must not survive the second start, and a missing list gives an
  // empty record rather than nothing.
  EXPECT_EQ(dumpJson(login_obj()->get("tags")), "{}");
  EXPECT_EQ(login_obj()->get("hp"), Value(60));
}

TEST_F(RunReset, WinsByClassesCountTheClassesThatHaveWon) {
  // Only classes that have a hero here can count. That is why a win for "fire" in the cases below
  // gives 0.
  for (const char* cls : {"red", "green", "blue", "violet"}) heroes()->push(Table::record({{"class", cls}}));
  struct Case {
    std::vector<const char*> won;
    int wins;
  } cases[] = {{{}, 0}, {{"red", "green"}, 2}, {{"red", "green", "blue"}, 3}, {{"fire"}, 0}};
  for (auto& c : cases) {
    // Clears the wins of the case before, so that each case starts from none.
    setRecordDefaults();
    for (const char* cls : c.won) save_obj()->tbl("stats")->set(std::string("wins") + cls, 1);
    EXPECT_EQ(get_wins_by_classes(), c.wins);
  }
  // Two wins of one class still count as one, because classes are counted and not wins.
  save_obj()->tbl("stats")->set("winsred", 2);
  heroes()->push(Table::record({{"class", "red"}}));  // a second hero of a class that has won
  EXPECT_EQ(get_wins_by_classes(), 1);                // counts its class once
  save_obj()->tbl("stats")->set("winsgreen", 1);
  EXPECT_EQ(get_wins_by_classes(), 2);
}
