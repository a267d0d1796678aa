// The card and relic pools of a run and their draws.
#include "core/loot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/packs.h"
#include "run_fixture.h"

using namespace vm;

namespace {

class Loot : public vmtest::RunFixture {
 protected:
  std::string cardsJson() const override {
    return R"({"cards":[
      {"tag":"Strike","class":"red","rarity":0,"ctype":1,"dmg":6},
      {"tag":"Jab","class":"red","rarity":1,"ctype":1,"dmg":4,"onUpgrade":{"dmg":7}},
      {"tag":"Guard","class":"red","rarity":2,"ctype":2,"armor":8,"onUpgrade":{"armor":11}},
      {"tag":"Inferno","class":"red","rarity":3,"ctype":3,"onUpgrade":{"energy":1},"energy":2},
      {"tag":"Frost","class":"blue","rarity":1,"ctype":2,"onUpgrade":{"armor":3}},
      {"tag":"Shade","class":"violet","rarity":1,"ctype":2},
      {"tag":"Bandage","class":"none","rarity":1,"ctype":2},
      {"tag":"Doubt","class":"negative","rarity":1,"ctype":5}]})";
  }
  std::string relicsJson() const override {
    return R"({"relics":[
      {"tag":"Start","rarity":0},
      {"tag":"C1","rarity":1}, {"tag":"C2","rarity":1},
      {"tag":"U1","rarity":2},
      {"tag":"R1","rarity":3},
      {"tag":"B1","rarity":4},
      {"tag":"Given","rarity":5}, {"tag":"Shop","rarity":6},
      {"tag":"Poisoner","rarity":2,"lbl":"poison"},
      {"tag":"Better C1","rarity":3,"relicupgrade":"C1"}]})";
  }
  void SetUp() override {
    RunFixture::SetUp();
    heroes()->push(Table::record({{"class", "red"}}));
    heroes()->push(Table::record({{"class", "violet"}, {"state", "hidden"}}));
    heroes()->push(Table::record({{"class", "violet"}}));  // only the first hero of a class counts
    heroes()->push(Table::record({{"class", "blue"}}));
  }
  std::map<std::string, int> poolCounts() const {
    std::map<std::string, int> n;
    for (const Value& v : run->tbl("cloot")->items()) ++n[v.asString()];
    return n;
  }
  void setPool(const char* key, std::initializer_list<Value> tags) {
    TableRef t = Table::make();
    for (const Value& v : tags) t->push(v);
    run->set(key, t);
  }
  std::string poolText(const char* key) const { return dumpJson(run->get(key)); }
};

}  // namespace

TEST_F(Loot, ThePoolWeighsEachCardByItsRarity) {
  fillCardLoot();
  EXPECT_EQ(poolCounts(), (std::map<std::string, int>{{"Jab", 12}, {"Guard", 6}, {"Inferno", 2}}));
  // In catalogue order, a card's entries one after the other.
  TableRef pool = run->tbl("cloot");
  EXPECT_EQ(pool->at(1).asString(), "Jab");
  EXPECT_EQ(pool->at(12).asString(), "Jab");
  EXPECT_EQ(pool->at(13).asString(), "Guard");
  EXPECT_EQ(pool->at(20).asString(), "Inferno");

  // Colour-blind: every visible class but the colourless and the negative.
  EXPECT_FALSE(classVisible("violet"));
  EXPECT_TRUE(classVisible("blue"));
  EXPECT_TRUE(classVisible("nobody's"));
  run->set("colorblind", true);
  fillCardLoot();
  EXPECT_EQ(poolCounts(), (std::map<std::string, int>{{"Jab", 12}, {"Guard", 6}, {"Inferno", 2}, {"Frost", 12}}));
}

TEST_F(Loot, DrawsFollowThePoolWeights) {
  // 12 : 6 : 2 entries: 60 %, 30 % and 10 % of single-card draws. With
  // 20000 draws one standard deviation is at most 0.35 %; the tolerance of
  // 1.5 % is four of them, while equal weights would be 23 % off.
  const int n = 20000;
  std::map<std::string, int> seen;
  for (int i = 0; i < n; ++i) {
    TableRef reward = getCardLoot(1);
    ASSERT_EQ(reward->size(), 1u);
    ++seen[reward->at(1).asTable()->str("tag")];
  }
  EXPECT_NEAR(seen["Jab"] / double(n), 0.6, 0.015);
  EXPECT_NEAR(seen["Guard"] / double(n), 0.3, 0.015);
  EXPECT_NEAR(seen["Inferno"] / double(n), 0.1, 0.015);

  // A reward never repeats a card it can avoid: a three-card reward is the
  // three cards, in an order led by the commons more often than not.
  std::map<std::string, int> first;
  for (int i = 0; i < 3000; ++i) {
    TableRef reward = getCardLoot(3);
    std::set<std::string> tags;
    for (const Value& c : reward->items()) tags.insert(c.asTable()->str("tag"));
    ASSERT_EQ(tags, (std::set<std::string>{"Jab", "Guard", "Inferno"}));
    ++first[reward->at(1).asTable()->str("tag")];
  }
  EXPECT_NEAR(first["Jab"] / 3000.0, 0.6, 0.04);
}

TEST_F(Loot, RarityAndClassNarrowTheDraw) {
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(getCardLoot(1, 3)->at(1).asTable()->str("tag"), "Inferno");
    EXPECT_EQ(getCardLoot(1, 2, "red")->at(1).asTable()->str("tag"), "Guard");
  }
  // A class the pool does not hold: every card is the 2000th draw, of the run's class.
  TableRef reward = getCardLoot(2, std::nullopt, "blue");
  ASSERT_EQ(reward->size(), 2u);
  for (const Value& c : reward->items()) EXPECT_EQ(c.asTable()->str("class"), "red");

  // Colour-blind, the class asked for does not narrow the draw.
  run->set("colorblind", true);
  fillCardLoot();
  std::set<std::string> classes;
  for (int i = 0; i < 200; ++i) classes.insert(getCardLoot(1, std::nullopt, "blue")->at(1).asTable()->str("class"));
  EXPECT_EQ(classes, (std::set<std::string>{"red", "blue"}));
}

TEST_F(Loot, TwoCardsForThreePlacesRepeatTheLastDraw) {
  setPool("cloot", {"Jab", "Jab", "Guard"});
  TableRef reward = getCardLoot(3);
  ASSERT_EQ(reward->size(), 3u);
  std::multiset<std::string> tags;
  for (const Value& c : reward->items()) tags.insert(c.asTable()->str("tag"));
  EXPECT_EQ(tags.count("Jab") + tags.count("Guard"), 3u);
  EXPECT_GE(tags.count("Jab"), 1u);
  EXPECT_GE(tags.count("Guard"), 1u);
  // The copies are the run's own.
  reward->writable(reward->at(1))->set("dmg", 99);
  EXPECT_NE(card("Jab")->num("dmg"), 99);
  EXPECT_NE(reward->at(1).asTable(), reward->at(2).asTable());
}

TEST_F(Loot, AGoneCardLeavesTheRewardOneShort) {
  setPool("cloot", {"Vanished"});
  TableRef reward = getCardLoot(2);
  ASSERT_TRUE(reward);
  EXPECT_EQ(reward->size(), 0u);
  setPool("cloot", {"Vanished", "Jab"});
  reward = getCardLoot(2);
  ASSERT_EQ(reward->size(), 1u);  // the second place: the 2000th draw, whichever it was
  EXPECT_EQ(reward->at(1).asTable()->str("tag"), "Jab");
}

TEST_F(Loot, NoCardAtAllToastsAndGivesNothing) {
  run->set("class", "nobody");
  EXPECT_FALSE(getCardLoot(3));
  EXPECT_EQ(toasts, (std::vector<std::string>{"Maybe she have all cards with RARITY=0? or none at all?",
                                              "This hero have no cards to pick from"}));
}

TEST_F(Loot, LaterActsUpgradeAllButOneCardOfAReward) {
  struct Case {
    int act;
    bool upgradeable;
    int most;  // upgraded cards of a three-card reward, at most
    bool someUpgraded;
  } cases[] = {{1, true, 0, false}, {2, true, 2, true}, {3, false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    run->tbl("map")->set("lvl", c.act);
    int most = 0;
    for (int i = 0; i < 400; ++i) {
      TableRef reward = getCardLoot(3, std::nullopt, std::nullopt, c.upgradeable);
      int upgraded = 0;
      for (const Value& card : reward->items()) upgraded += card.asTable()->num("lvl", 1) > 1;
      most = std::max(most, upgraded);
    }
    EXPECT_EQ(most, c.most);
    EXPECT_EQ(most > 0, c.someUpgraded);
  }
  // An upgraded reward card is upgraded by the catalogue's rule.
  run->tbl("map")->set("lvl", 2);
  for (int i = 0; i < 100; ++i) {
    TableRef reward = getCardLoot(2, 1);
    for (const Value& v : reward->items())
      if (v.asTable()->str("tag") == "Jab" && v.asTable()->num("lvl") == 2) {
        EXPECT_EQ(v.asTable()->num("dmg"), 7);
      }
  }
}

TEST_F(Loot, TheRelicPoolTakesTheTiersTheRunMayFind) {
  run->set("relics", Table::record({{"C2", true}}));
  fillRelicLoot();
  std::multiset<std::string> tags;
  for (const Value& v : run->tbl("rloot")->items()) tags.insert(v.asString());
  EXPECT_EQ(tags, (std::multiset<std::string>{"C1", "U1", "R1", "B1"}));

  // A label of the run and an owned relic to replace open two more; a
  // second fill appends what is still in the pool once more.
  run->set("tags", Table::record({{"poison", true}}));
  run->tbl("relics")->set("C1", true);
  fillRelicLoot();
  tags.clear();
  for (const Value& v : run->tbl("rloot")->items()) tags.insert(v.asString());
  EXPECT_EQ(tags, (std::multiset<std::string>{"C1", "U1", "U1", "R1", "R1", "B1", "B1", "Poisoner", "Better C1"}));
}

TEST_F(Loot, RelicDrawsSearchTheTierFromTheEnd) {
  struct Case {
    const char* name;
    std::initializer_list<Value> pool;
    std::optional<int> tier;
    bool strict;
    std::optional<std::string> got;
  } cases[] = {
      {"asked tier, from the end", {"R1", "U1", "Better C1", "C1"}, 3, true, "Better C1"},
      {"lower allowed: the last that fits", {"R1", "C1", "U1"}, 2, false, "U1"},
      {"lower allowed: a lower one last", {"U1", "C1"}, 2, false, "C1"},
      {"strict: only the tier", {"C1", "U1", "R1"}, 3, true, "R1"},
      {"no boss relic: the first entry", {"U1", "C1"}, 4, true, "U1"},
      {"no tier: the first entry", {"R1", "C1"}, std::nullopt, true, "R1"},
      {"an owned relic is passed over", {"C2", "U1"}, 1, true, "U1"},
      {"a relic the catalogue lost is passed over", {"Gone", "C1"}, std::nullopt, true, "C1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run->set("relics", Table::record({{"C2", true}}));
    setPool("rloot", c.pool);
    EXPECT_EQ(getRelicLoot(c.tier, c.strict), c.got);
  }
}

TEST_F(Loot, ATierNotFoundOrAnEmptyPoolRefills) {
  setPool("rloot", {"U1", "C1"});
  EXPECT_EQ(getRelicLoot(4, true), "U1");
  // C1 stays, and the fill appended every eligible relic behind it.
  EXPECT_EQ(run->tbl("rloot")->size(), 1u + 5u);

  setPool("rloot", {"C1", "U1"});
  EXPECT_EQ(getRelicLoot(2, true), "U1");
  EXPECT_EQ(poolText("rloot"), R"(["C1"])");  // found: no refill
  EXPECT_EQ(getRelicLoot(), "C1");
  EXPECT_EQ(run->tbl("rloot")->size(), 5u);  // ran empty: filled again

  // Everything owned: nothing left to draw, and the pool stays empty.
  TableRef owned = Table::make();
  for (const char* t : {"C1", "C2", "U1", "R1", "B1", "Better C1"}) owned->set(t, true);
  run->set("relics", owned);
  setPool("rloot", {"C1", "U1"});
  EXPECT_EQ(getRelicLoot(1, false), std::nullopt);
  EXPECT_EQ(run->tbl("rloot")->size(), 0u);
  run->remove("rloot");
  EXPECT_EQ(getRelicLoot(), std::nullopt);

  // A relic lost again becomes eligible at the next fill.
  owned->remove("R1");
  EXPECT_EQ(getRelicLoot(3), "R1");
}
