// Encounters: the stored squad with its replacement groups and missing
// enemies, squads drawn by kind and level, enemy creation, skull elites,
// treasure points and the hero's starting stacks.
#include <gtest/gtest.h>

#include <set>

#include "arena.h"
#include "battle/encounter.h"

namespace {

using namespace vmtest;

// Puts the records of a JSON array into the named catalogue list in place of what it held. Call it
// before the battle starts, as the tests here do.
void squads(Arena& a, const char* list, const std::string& json) {
  vm::TableRef l = rec(json);
  a.cat.member(list)->mutableItems() = l->items();
}

// The draw takes the highest level that does not exceed the wanted one and picks at random among
// the squads of that level. An elite wanted at 3 with levels 1 and 5 present is therefore the one
// of level 1, although 5 is as near.
TEST(Encounter, ASquadIsDrawnFromTheHighestLevelUpToTheWantedOneElseTheLowest) {
  struct Case {
    const char* ptype;
    int wanted;
    std::set<std::string> squads;  // the squads that may come
  };
  const Case cases[] = {
      {"boss", 2, {"B2a", "B2b"}},
      {"boss", 7, {"B6"}},     // nothing above 6: the highest there is below
      {"boss", 0, {"B1"}},     // nothing at or below: the lowest level
      {"elite", 3, {"E1"}},
      {"battle", 1, {"P1"}},
      {"battle", 9, {"P2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ptype) + " " + std::to_string(c.wanted));
    Arena a;
    squads(a, "bosses", R"([{"tag": "B1", "lvl": 1, "units": []}, {"tag": "B2a", "lvl": 2, "units": []},
                            {"tag": "B2b", "lvl": 2, "units": []}, {"tag": "B6", "lvl": 6, "units": []}])");
    squads(a, "elites", R"([{"tag": "E1", "lvl": 1, "units": []}, {"tag": "E5", "lvl": 5, "units": []}])");
    squads(a, "parties", R"([{"tag": "P1", "lvl": 1, "units": []}, {"tag": "P2", "lvl": 2, "units": []}])");
    a.start();
    std::set<std::string> seen;
    // Sixty draws give both squads of a tied level the chance to come up. Comparing the sets then
    // catches a squad that never comes as well as one that should not.
    for (int i = 0; i < 60; ++i) seen.insert(bt::drawSquad(a.b(), c.ptype, c.wanted)->str("tag"));
    EXPECT_EQ(seen, c.squads);
  }
  SCOPED_TRACE("an empty list is a data error and another list stands in");
  Arena a;
  squads(a, "parties", R"([{"tag": "P1", "lvl": 1, "units": []}])");
  a.start();
  // No bosses were put in, so the draw falls back on the parties and reports the empty list once.
  // When no list has a squad, the result is null, which a caller has to expect.
  EXPECT_EQ(bt::drawSquad(a.b(), "boss", 3)->str("tag"), "P1");
  EXPECT_EQ(a.services.count("bug data error: no squads in bosses"), 1u);
  Arena none;
  none.start();
  EXPECT_EQ(bt::drawSquad(none.b(), "elite", 1), nullptr);
}

TEST(Encounter, EnemiesAreMadeFromTheStoredSquadWithGroupsAndWithoutMissingOnes) {
  Arena a;
  a.run->set("easyenemies", 2);
  a.run->set("enemiesbonus", rec(R"({"str": 3, "times": 2})"));
  a.enemyRecord(R"({"tag": "Brute", "hp": 40, "hpadd": 4, "artifact": 1, "armor": 5, "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "Bot A", "hp": 10, "party": "bots", "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "Bot B", "hp": 11, "party": "bots", "cards": [{"dmg": 1}]})");
  a.con("artifact");
  // Ghost has no record and is skipped. Each Bot A belongs to the party "bots", so either bot may
  // stand in its place. That leaves one hero, one Brute and three bots.
  a.squad({"Brute", "Ghost", "Bot A", "Bot A", "Bot A"});
  a.start();
  bt::encounter(a.b());
  bt::Battle& b = a.b();
  ASSERT_EQ(b.units.size(), 5u);  // the hero, the brute and three bots
  const vm::Table& brute = *b.unit(1).record;
  EXPECT_EQ(brute.str("userId"), "enemy2");
  // The numbering of userId starts at 2 for the first enemy. The second unit is enemy3 although
  // Ghost stood between them in the squad, so a missing enemy uses up no number.
  EXPECT_EQ(b.unit(2).record->str("userId"), "enemy3");
  EXPECT_EQ(brute.num("hp"), 1);  // easy enemies
  // hpadd of 4 is a random addition to the maximum, so it lies between 40 and 44. The field itself
  // is gone from the unit's record afterwards.
  EXPECT_GE(brute.num("hpmax"), 40);
  EXPECT_LE(brute.num("hpmax"), 44);
  EXPECT_FALSE(brute.has("hpadd"));
  EXPECT_EQ(a.stat(1, "armor"), 5);
  EXPECT_EQ(a.stat(1, "artifact"), 1);
  // The bonus of 3 str reaches all four enemies; the "times" of 2 neither limits it to two of them
  // nor doubles it. That entry is removed from the run's bonus.
  for (bt::UnitId u = 1; u <= 4; ++u) EXPECT_EQ(a.stat(u, "str"), 3);
  EXPECT_FALSE(b.run->tbl("enemiesbonus")->has("times"));
  for (bt::UnitId u = 2; u <= 4; ++u) {
    std::string tag = b.unit(u).record->str("tag");
    EXPECT_TRUE(tag == "Bot A" || tag == "Bot B") << tag;
  }
  EXPECT_EQ(b.run->num("easyenemies"), 1);  // once per battle
  EXPECT_EQ(a.toasts(), (std::vector<std::string>{"error: cant find enemy: Ghost/Squad"}));
  EXPECT_EQ(a.services.count("bug cant find enemy: Ghost/Squad"), 1u);
  // The catalogue's record is left as it was.
  EXPECT_TRUE(a.cat.member("enemies")->at(1).tablePtr()->has("hpadd"));
}

TEST(Encounter, ASkullElitesEnemiesEachGetShieldOrProtect) {
  Arena a;
  a.enemyRecord(R"({"tag": "Guard", "hp": 40, "cards": [{"dmg": 1}]})");
  a.squad({"Guard", "Guard", "Guard", "Guard", "Guard"}, "elite");
  a.mapPoint->set("skull", true);
  a.start(11);
  bt::encounter(a.b());
  int shields = 0, protects = 0;
  for (bt::UnitId u = 1; u <= 5; ++u) {
    bool shield = a.stat(u, "shield") == 5, protect = a.stat(u, "protect") == 4;
    // Comparing the two flags for inequality means exactly one of them holds: an enemy has shield
    // 5 or protect 4, never both and never neither.
    EXPECT_NE(shield, protect);
    shields += shield;
    protects += protect;
  }
  EXPECT_GT(shields + protects, 0);
}

TEST(Encounter, TreasurePointsLayOutTheirChestsByTheRunsBonuses) {
  struct Case {
    double cardontreasure, extra;
    std::vector<bt::Chest> loot;
  };
  // With both bonuses set, a card and a relic chest come ahead of the usual pair. With both at 0
  // the pair alone remains, the standart chest first and the relic after it.
  const Case cases[] = {
      {1, 1, {{"card", 0, std::nullopt}, {"relic", 3, 1}, {"standart", 2, 1}, {"relic", 3, 1}}},
      {0, 0, {{"standart", 2, 1}, {"relic", 3, 1}}},
  };
  for (const Case& c : cases) {
    Arena a;
    a.run->set("cardontreasure", c.cardontreasure);
    a.run->set("treasureextrarelic", c.extra);
    a.run->set("easyenemies", 1);
    a.point(R"({"ptype": "treasure"})");
    a.start();
    bt::encounter(a.b());
    EXPECT_EQ(a.b().outcome.loot, c.loot);
    // The extra relic is used up by the visit, so the run's value is back at 0. The battle is
    // already over when encounter returns, since there is nobody to fight.
    EXPECT_EQ(a.b().run->num("treasureextrarelic"), 0);
    EXPECT_EQ(a.b().run->num("easyenemies"), 1);  // no fight, nothing counted down
    EXPECT_TRUE(a.b().ended);
  }
}

TEST(Encounter, TheHeroStartsWithItsRestRelicsValuesAndItsRecordsConditions) {
  Arena a;
  a.relic("Anvil", R"({"login": {"str": 1}})");
  // Anvil was registered first and the list counts from 1, so index 1 is its record. It has to be
  // marked before heroStartingStacks runs, because the "rest" option decides whether the relic's
  // login values count.
  vm::Table* anvil = a.cat.member("relics")->writable(a.cat.member("relics")->at(1));
  anvil->set("rest", "forge");
  a.relic("Trinket", R"({"login": {"dex": 5}})");  // no rest option: not a starting stack
  a.run->set("str", 2);
  a.run->set("dex", 4);
  a.heroRecord = rec(R"({"tag": "Red", "conditions": {"petsmax": 3, "focus": 1}})");
  a.start();
  bt::heroStartingStacks(a.b());
  // The stack takes the run's own value of 2, not the 1 named in the relic's login, which serves
  // here to name the key. The run's dex of 4 stays out because Trinket, the relic that names it,
  // has no rest option.
  EXPECT_EQ(a.stat(a.hero(), "str"), 2);
  EXPECT_EQ(a.stat(a.hero(), "dex"), 0);
  EXPECT_EQ(a.stat(a.hero(), "petsmax"), 3);
  EXPECT_EQ(a.stat(a.hero(), "focus"), 1);
}

}  // namespace
