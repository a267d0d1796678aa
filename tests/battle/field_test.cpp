// Combatants on the field: enemy creation, free places and floating texts.
#include <gtest/gtest.h>

#include "arena.h"

namespace {

using namespace vmtest;

TEST(Field, EnemyCreation) {
  Arena a;
  a.run->set("easyenemies", 2);
  a.run->set("enemiesbonus", rec(R"({"str": 3, "times": 2})"));
  a.con("str").con("artifact").start();
  std::set<double> hps;
  // The extra HP is random, so forty enemies are made to see both ends of the range. The set is
  // sorted, which makes its first element the smallest maximum and its last the largest.
  for (int i = 0; i < 40; ++i) {
    bt::UnitId e = bt::addEnemyUnit(a.b(), rec(R"({"tag": "Brute", "hp": 40, "hpadd": 4, "artifact": 2,
                                                   "armor": 5, "cards": [{"dmg": 1}]})"),
                                    0, 0);
    const vm::Table& r = *a.b().unit(e).record;
    hps.insert(r.num("hpmax"));
    // The run allows easy enemies for 2 battles, yet all forty start at 1 HP: making an enemy
    // reads the value and does not count it down. That happens once for a whole encounter.
    EXPECT_EQ(r.num("hp"), 1);  // easy enemies
    EXPECT_FALSE(r.has("hpadd"));
    EXPECT_EQ(a.stat(e, "str"), 3);
    EXPECT_EQ(a.stat(e, "artifact"), 2);
    EXPECT_EQ(a.stat(e, "armor"), 5);
    if (i == 0) {
      EXPECT_EQ(r.str("userId"), "enemy2");
    }
    if (i == 1) {
      EXPECT_EQ(r.str("userId"), "enemy3");
    }
  }
  EXPECT_EQ(*hps.begin(), 40);
  EXPECT_EQ(*hps.rbegin(), 44);
  EXPECT_FALSE(a.run->tbl("enemiesbonus")->has("times"));
}

TEST(Field, EnemyKeepsItsOwnMoveLists) {
  Arena a;
  a.start();
  vm::TableRef cards = rec(R"([{"dmg": 1}, {"armor": 2}])");
  vm::TableRef r = rec("{}");
  r->set("hp", 5);
  r->set("cards", cards);
  bt::UnitId e = bt::addEnemyUnit(a.b(), r, 0, 0);
  // The move list is shortened through the unit's record. The list passed in must keep its 2
  // entries, since an enemy that shared it would change the moves of others made from the same
  // data.
  a.b().unit(e).record->tbl("cards")->pop();
  EXPECT_EQ(cards->size(), 2u);
}

TEST(Field, HeroIsBoundToTheRunRecord) {
  Arena a;
  a.run->set("hp", 60);
  a.run->set("herobonus", rec(R"({"dex": 2})"));
  a.start();
  // The pointers are compared, not the contents: the hero has no copy of its own. That is why the
  // 5 damage at the end shows directly in the run, 60 - 5 = 55.
  EXPECT_EQ(a.b().unit(a.hero()).record.get(), a.run.get());
  // The pain stack fits the HP missing at the start: 80, which the arena's hero otherwise has,
  // less the 60 set above.
  EXPECT_EQ(a.stat(a.hero(), "pain"), 20);
  EXPECT_EQ(a.stat(a.hero(), "dex"), 2);
  EXPECT_EQ(a.b().unit(a.hero()).energymax, 0);
  EXPECT_EQ(a.run->num("lives"), 0);
  bt::takeDmg(a.b(), a.hero(), 5, 1, 0, bt::kNoUnit, false);
  EXPECT_EQ(a.run->num("hp"), 55);
}

TEST(Field, FreePlaces) {
  Arena a;
  a.start();
  // The places tried lie at steps of 80 to either side, the right one before the left at equal
  // distance: 580, 420, 660, 340, 740, 260. The checks below fill them one after the other.
  auto first = bt::nearestFreePlace(a.b(), 500.0, 300.0);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::make_pair(580.0, 300.0));
  bt::addUnit(a.b(), rec(R"({"hp": 5})"), 2, 580, 300);
  EXPECT_EQ(*bt::nearestFreePlace(a.b(), 500.0, 300.0), std::make_pair(420.0, 300.0));
  // 15 units away does not take a place; 14 does.
  bt::addUnit(a.b(), rec(R"({"hp": 5})"), 2, 420, 315);
  EXPECT_EQ(*bt::nearestFreePlace(a.b(), 500.0, 300.0), std::make_pair(420.0, 300.0));
  bt::addUnit(a.b(), rec(R"({"hp": 5})"), 2, 420, 314);
  EXPECT_EQ(*bt::nearestFreePlace(a.b(), 500.0, 300.0), std::make_pair(660.0, 300.0));
  // A walking target takes its place too.
  bt::UnitId w = bt::addUnit(a.b(), rec(R"({"hp": 5})"), 2, 0, 0);
  a.b().unit(w).walking = true;
  // The unit itself stands at 0, 0. It is the goal of its walk that takes the place at 660, so two
  // units are not sent to the same spot.
  a.b().unit(w).tx = 660;
  a.b().unit(w).ty = 300;
  EXPECT_EQ(*bt::nearestFreePlace(a.b(), 500.0, 300.0), std::make_pair(340.0, 300.0));
  for (double x : {340.0, 740.0, 260.0}) bt::addUnit(a.b(), rec(R"({"hp": 5})"), 2, x, 300);
  // With three places taken on each side the search gives up and returns nothing, so a caller must
  // check the result before using it.
  EXPECT_FALSE(bt::nearestFreePlace(a.b(), 500.0, 300.0));
}

TEST(Field, FloatingNumbersOfOnePlayMerge) {
  Arena a;
  a.start();
  bt::UnitId foe = a.enemy(50);
  bt::addText(a.b(), foe, bt::TextKind::Damage, -6);
  bt::addText(a.b(), foe, bt::TextKind::Damage, -6);
  bt::addText(a.b(), foe, bt::TextKind::Poison, -2);
  ++a.b().playNumber;
  bt::addText(a.b(), foe, bt::TextKind::Damage, -3);
  bt::addText(a.b(), foe, bt::TextKind::Miss);
  bt::addText(a.b(), foe, bt::TextKind::Miss);
  // Numbers join when both the play and the kind are the same: -6 and -6 become -12. Poison, the
  // damage of the next play and the two misses stay apart, which leaves five texts.
  EXPECT_EQ(a.b().unit(foe).texts.size(), 5u);
  a.settle();
  std::string f = std::to_string(foe);
  std::vector<std::string> expected = {"text " + f + " damage -12", "text " + f + " poison -2",
                                       "text " + f + " damage -3", "text " + f + " miss 0", "text " + f + " miss 0"};
  EXPECT_EQ(a.lines("text "), expected);
}

TEST(Field, TextsShowOneAtATimeAtTheirPace) {
  Arena a;
  a.start();
  bt::UnitId foe = a.enemy(50);
  bt::UnitId other = a.enemy(50);
  for (int i = 0; i < 3; ++i) {
    bt::addText(a.b(), foe, bt::TextKind::Miss);
    bt::addText(a.b(), other, bt::TextKind::Miss);
  }
  std::vector<std::int64_t> shown;
  for (int frame = 0; frame < 80; ++frame) {
    std::size_t before = a.b().log.count<bt::EvText>();
    a.b().tick();
    // A tick may log several texts, so the count from before the tick marks where the new ones
    // start, and each of them gets the time of that tick.
    for (std::size_t i = before; i < static_cast<std::size_t>(a.b().log.count<bt::EvText>()); ++i)
      shown.push_back(a.b().clock.nowMs());
  }
  // Two combatants side by side: two texts every 300 ms.
  ASSERT_EQ(shown.size(), 6u);
  for (std::size_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(shown[i], shown[i + 1]);
    // The pairs are due at 300, 600 and 900 ms. The upper bound leaves 17 ms for the frame in
    // which the time is passed, so the third pair has to come from 900 up to 916.
    EXPECT_GE(shown[i], 300 * static_cast<std::int64_t>(i / 2 + 1));
    EXPECT_LT(shown[i], 300 * static_cast<std::int64_t>(i / 2 + 1) + 17);
  }
}

TEST(Field, ElevenWaitingTextsAreAllDropped) {
  for (int n : {10, 11}) {
    Arena a;
    a.start();
    bt::UnitId foe = a.enemy(50);
    // The texts are spread over both units, 6 and 5 of the eleven. Neither has more than ten
    // itself, so the limit goes by the total of the battle.
    for (int i = 0; i < n; ++i) bt::addText(a.b(), i % 2 ? foe : a.hero(), bt::TextKind::Miss);
    bt::clearFloodedTexts(a.b());
    EXPECT_EQ(bt::textsWaiting(a.b()), n == 11 ? 0u : 10u);
  }
}

TEST(Field, ListsBySide) {
  Arena a;
  a.con("minion").start();
  bt::UnitId e1 = a.enemy(5), e2 = a.enemy(5, R"("minion": 1)");
  // The side passed in is the asking one, so side 1 gets the units of side 2. unitsOf and
  // minionsOf take the side of the units they list.
  EXPECT_EQ(bt::enemiesOf(a.b(), 1), (std::vector<bt::UnitId>{e1, e2}));
  EXPECT_EQ(bt::unitsOf(a.b(), 1), (std::vector<bt::UnitId>{a.hero()}));
  EXPECT_EQ(bt::minionsOf(a.b(), 2), (std::vector<bt::UnitId>{e2}));
  bt::takeDmg(a.b(), e1, 9, 1, 0, a.hero(), false);
  EXPECT_EQ(bt::enemiesOf(a.b(), 1).size(), 2u);  // the dead stay listed until buried
  bt::buryUnit(a.b(), e1);
  EXPECT_EQ(bt::enemiesOf(a.b(), 1), (std::vector<bt::UnitId>{e2}));
  EXPECT_EQ(a.b().deaths, (std::vector<bt::UnitId>{e1}));
}

}  // namespace
