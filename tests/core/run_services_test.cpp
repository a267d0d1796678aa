// The battle's run services served by the run logic.
#include "core/run_services.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/card_obj.h"
#include "core/relics.h"
#include "core/stats.h"
#include "run_fixture.h"

using namespace vm;

namespace {

// The tables leave few candidates for a draw: one card of rarity 1 and one of 2, one relic each of
// rarity 1, 2 and 4, and a single potion, so random loot can be checked by tag.
class Services : public vmtest::RunFixture {
 protected:
  std::string cardsJson() const override {
    return R"({"cards":[{"tag":"Jab","class":"red","rarity":1,"ctype":1,"dmg":4},
                        {"tag":"Guard","class":"red","rarity":2,"ctype":2,"armor":8}],
               "potions":[{"tag":"Red Flask","class":"none","rarity":1,"ctype":"potion","range":"self","heal":10}]})";
  }
  std::string relicsJson() const override {
    return R"({"relics":[{"tag":"C1","rarity":1},{"tag":"U1","rarity":2},{"tag":"B1","rarity":4}]})";
  }
  GameRunServices services;
};

}  // namespace

TEST_F(Services, LootComesFromTheRunsPoolsAsCopies) {
  std::set<std::string> tags;
  // Collected in a set because the order is random; two tags from two draws also show that one
  // call did not hand out the same card twice.
  for (const TableRef& c : services.drawLoot("card", 0, 2)) tags.insert(c->str("tag"));
  EXPECT_EQ(tags, (std::set<std::string>{"Jab", "Guard"}));
  // Repeated because a single random draw could give Guard by luck even if Jab were allowed.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(services.drawLoot("card", 2, 1).at(0)->str("tag"), "Guard");
  EXPECT_EQ(services.cardLoot(2).size(), 2u);

  // A level-4 chest takes only the boss tier; lower chests that tier or lower.
  auto boss = services.drawLoot("relic", 4, 1);
  ASSERT_EQ(boss.size(), 1u);
  EXPECT_EQ(boss[0]->str("tag"), "B1");
  boss[0]->set("rarity", 9);  // a copy: the catalogue keeps its own
  for (int i = 0; i < 10; ++i) {
    // Refilled on each pass so that every draw faces the same three relics. C1 stands last, so
    // taking the first entry would fail.
    run->set("rloot", Table::list({"B1", "U1", "C1"}));
    EXPECT_EQ(services.drawLoot("relic", 1, 1).at(0)->str("tag"), "C1");
  }
  // The table has one potion, so two results mean that a potion may repeat within a draw.
  EXPECT_EQ(services.drawLoot("potion", 0, 2).size(), 2u);
  EXPECT_TRUE(services.drawLoot("gem", 1, 1).empty());

  services.addRelic("U1");
  EXPECT_TRUE(ownsRelic("U1"));
  services.addCardToRunDeck(copyCardForRun(*card("Jab")));
  EXPECT_EQ(deck()->size(), 1u);
}

TEST_F(Services, ExperienceAndStatisticsReachTheProfileAndTheRun) {
  services.addExperience(30);
  // The total still reads 30 beside level 1: reaching a level takes nothing off it.
  EXPECT_EQ(getLoginStat("red_exp"), 30);
  EXPECT_EQ(getLoginStat("red_lvl"), 1);
  services.countStatistic("kills", 2);
  EXPECT_EQ(getLoginStat("kills"), 2);
  EXPECT_EQ(getRunStat("kills"), 2);
}

TEST_F(Services, TheEndOfABattleReachesTheProfileTheRunAndTheNextAct) {
  // Different names for the two stores, so that a count leaking into the other one shows up as
  // non-zero.
  services.countProfileStatistic("elites", 1);
  services.countRunStatistic("elites2", 1);
  EXPECT_EQ(getLoginStat("elites"), 1);
  EXPECT_EQ(getRunStat("elites"), 0);
  EXPECT_EQ(getRunStat("elites2"), 1);
  EXPECT_EQ(getLoginStat("elites2"), 0);
  services.setProfileStatistic("act", 3);
  services.setRunStatistic("exp", 0);
  EXPECT_EQ(services.profileStatistic("act"), 3);
  EXPECT_EQ(services.runStatistic("exp"), 0);

  const double before = save_obj()->num("diamonds");
  services.addDiamonds(1);
  EXPECT_EQ(save_obj()->num("diamonds"), before + 1);

  // Lowered first, as the healing check would prove nothing on a run already at full health.
  run->set("hp", 5);
  services.nextAct(2);
  EXPECT_EQ(run->tbl("map")->num("lvl"), 2);
  EXPECT_EQ(run->num("hp"), run->num("hpmax"));  // the new act's map heals
}
