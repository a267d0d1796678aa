// The play level: repeats and ranges, folding, the extra parts, the play
// keys (self-harm, life drain, stat clearing, money, scry, peek, choose),
// the interrupt, and that a play writes nothing into a shared record.
#include <gtest/gtest.h>

#include <set>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

TEST(Play, RandomRangesDrawAnew) {
  // times 3 on "rnd": a target drawn for each repeat; over seeds both foes get hit by one play.
  bool spread = false;
  for (std::uint64_t seed = 1; seed <= 20 && !spread; ++seed) {
    Arena a;
    a.start(seed);
    bt::UnitId f1 = a.enemy(100), f2 = a.enemy(100);
    a.play(R"({"range": "rnd", "dmg": 1, "times": 3})", f1, a.hero());
    EXPECT_EQ(200 - a.hp(f1) - a.hp(f2), 3);
    spread = a.hp(f1) < 100 && a.hp(f2) < 100;
  }
  EXPECT_TRUE(spread);
  // A condition play with 3 stacks and "rnd" hits one target 3 times.
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    Arena a;
    a.start(seed);
    bt::UnitId f1 = a.enemy(100), f2 = a.enemy(100);
    bt::playCard(
        a.b(),
        rec(R"({"range": "rnd", "dmg": 1, "armor": 1, "gfx_target": "x", "tag": "t", "strX": 0, "dtype": 3, "heal": 0})"),
        f1, a.hero(), false, false, 3);
    EXPECT_TRUE(a.hp(f1) == 97 || a.hp(f2) == 97) << seed;
  }
}

TEST(Play, RndmissAndMinhp) {
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    Arena a;
    a.start(seed);
    std::vector<bt::UnitId> foes = {a.enemy(50), a.enemy(50), a.enemy(50)};
    a.play(R"({"range": "rndmiss", "dmg": 1})", foes[0], a.hero());
    int hit = 0;
    for (bt::UnitId f : foes) hit += a.hp(f) < 50;
    EXPECT_GE(hit, 1);
  }
  Arena a;
  a.start();
  bt::UnitId f1 = a.enemy(30), f2 = a.enemy(30), f3 = a.enemy(40);
  (void)f3;
  bt::Targets t = bt::targetsFor(a.b(), a.hero(), *rec(R"({"range": "minhp"})"));
  EXPECT_EQ(t.units, std::vector<bt::UnitId>{f2});  // the later of two equal
  a.set(f2, "untargetable", 1);
  t = bt::targetsFor(a.b(), a.hero(), *rec(R"({"range": "minhp"})"));
  EXPECT_EQ(t.units, std::vector<bt::UnitId>{f1});
  a.b().unit(f1).dead = true;
  a.b().unit(f3).dead = true;
  a.play(R"({"range": "enemies", "dmg": 1})", f1, a.hero());
  EXPECT_EQ(a.countLines("damage"), 0u);
}

TEST(Play, SmallRecordsFoldTheirRepeats) {
  Arena a;
  a.con("str").con("strNext").con("poison");
  a.start();
  bt::UnitId foe = a.enemy(100);
  // A condition play fired with 4 stacks: one application, str 4 and strNext 1.
  vm::TableRef play = rec(R"({"range": "self", "str": 1, "strNext": 1})");
  bt::playCard(a.b(), play, a.hero(), a.hero(), false, false, 4);
  a.settle();
  EXPECT_EQ(a.stat(a.hero(), "str"), 4);
  EXPECT_EQ(a.stat(a.hero(), "strNext"), 1);
  // Again later: it folds the same way (earlier plays leave no marks that count).
  bt::playCard(a.b(), play, a.hero(), a.hero(), false, false, 4);
  a.settle();
  EXPECT_EQ(a.stat(a.hero(), "str"), 8);
  EXPECT_EQ(a.stat(a.hero(), "strNext"), 2);
  EXPECT_EQ(play->fieldCount(), 3u);  // nothing was written into it
  // Five keys: no folding, every key applies each time.
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 1, "poison": 1, "dtype": 3, "strX": 0, "armor": 1, "dexX": 0})"),
               foe, a.hero(), false, false, 3);
  a.settle();
  EXPECT_EQ(a.hp(foe), 97);
  EXPECT_EQ(a.stat(foe, "poison"), 3);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 3);
}

TEST(Play, ExtraPartsSelfHarmAndDrain) {
  Arena a;
  a.con("weak");
  a.run->set("hp", 50);
  a.start();
  bt::UnitId foe = a.enemy(100);
  a.b().log.traceTriggers = true;
  a.play(R"({"range": "enemy", "dmg": 6, "times": 2, "once": {"range": "self", "armor": 4},
             "after": {"weak": 1}, "harm": 2, "vamp": true, "money": 5})",
         foe, a.hero());
  a.settle();
  EXPECT_EQ(a.hp(foe), 88);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 4);
  EXPECT_EQ(a.stat(foe, "weak"), 1);
  EXPECT_EQ(a.hp(a.hero()), 50 - 2 + 12);
  EXPECT_EQ(a.run->num("money"), 104);
  EXPECT_EQ(a.countLines("effect 0 magic_drain_life_cast"), 1u);
  // A blocked hit drains nothing: the heal of 0 still happens, no effect plays.
  a.set(foe, "armor", 20);
  a.play(R"({"range": "enemy", "dmg": 6, "vamp": true, "vamparmor": true})", foe, a.hero());
  EXPECT_EQ(a.countLines("effect 0 magic_drain_life_cast"), 1u);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 4);
  // Life drain into block; harm by a stat; harmRnd.
  a.set(foe, "armor", 0);
  a.play(R"({"range": "enemy", "dmg": 5, "vamparmor": true, "harmByAttr": "armor"})", foe, a.hero());
  EXPECT_EQ(a.stat(a.hero(), "armor"), 9);
  EXPECT_EQ(a.hp(a.hero()), 60 - 4);  // the harm comes before the drain
  a.play(R"({"range": "self", "harm": 1, "harmRnd": 2})", a.hero(), a.hero());
  EXPECT_GE(a.hp(a.hero()), 56 - 3);
  EXPECT_LE(a.hp(a.hero()), 56 - 1);
}

TEST(Play, StatClearingAfterTheStacksLanded) {
  Arena a;
  a.con("charm").con("vulnerable");
  a.start();
  bt::UnitId foe = a.enemy(100);
  a.set(foe, "charm", 5);
  a.play(R"({"range": "enemy", "dmgByAttrFromTarget": "charm", "nulify": "charm", "vulnerable": 2,
             "once": {"charm": 3, "nulify": "vulnerable"}})",
         foe, a.hero());
  EXPECT_EQ(a.hp(foe), 90);  // the charm read as damage, and the charm of a charmed target added to the hit
  EXPECT_GT(a.b().gates.conditions, 0);
  a.settle();
  EXPECT_EQ(a.stat(foe, "charm"), 0);  // the 3 of `once` landed first, then it was cleared
  EXPECT_EQ(a.stat(foe, "vulnerable"), 0);
  EXPECT_EQ(a.b().gates.conditions, 0);
}

TEST(Play, InterruptCancelsAPlay) {
  Arena a;
  a.start();
  bt::UnitId foe = a.enemy(100);
  a.set(a.hero(), "interrupt", 1);
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 5, "ctype": 1})"), foe, a.hero(), true, true);
  EXPECT_EQ(a.hp(foe), 100);
  EXPECT_EQ(a.stat(a.hero(), "interrupt"), 0);
  EXPECT_EQ(a.stat(a.hero(), "card_played_this_turn"), 0);
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 5})"), foe, a.hero(), true, true);
  EXPECT_EQ(a.hp(foe), 95);
}

TEST(Play, TheftTurnKeysAndLooks) {
  Arena a;
  a.start();
  bt::UnitId foe = a.enemy(100);
  a.b().log.traceTriggers = true;
  a.set(foe, "stealmoney", 30);
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 1, "ctype": 1, "gfx_target": "slash", "gfx_source": "swing"})"),
               a.hero(), foe, true, true);
  EXPECT_EQ(a.run->num("money"), 69);
  EXPECT_EQ(a.stat(foe, "money"), 30);
  EXPECT_EQ(a.countLines("effect 0 slash"), 1u);
  EXPECT_EQ(a.countLines("effect " + std::to_string(foe) + " swing"), 1u);
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " played_1"), 1u);
  a.b().unit(foe).energy = 2;
  a.play(R"({"range": "enemy", "skipTurnAct": true})", foe, a.hero());
  EXPECT_EQ(a.b().unit(foe).energy, 0);
  a.play(R"({"range": "self", "endTurn": true})", a.hero(), a.hero());
  EXPECT_TRUE(a.b().endTurnAsked);
}

TEST(Play, ScryPeekAndChooseOpenWindows) {
  Arena a;
  a.con("weak");
  for (int i = 1; i <= 5; ++i) a.card(R"({"tag": "c)" + std::to_string(i) + R"(", "ctype": 2})");
  bt::ScriptedDecisions answers({{0, 2}, {1}, {1}});
  a.decisions = &answers;
  a.start();
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy(100);
  a.set(a.hero(), "scryAdd", 1);
  auto& deck = a.b().piles.deck;
  bt::CardId top = deck[4].id, third = deck[2].id;
  a.play(R"({"range": "self", "scry": 2})", a.hero(), a.hero());
  EXPECT_EQ(a.countLines("event 0 scry"), 1u);  // at once, before the answer
  ASSERT_TRUE(a.b().openWindow());
  EXPECT_EQ(a.b().openWindow()->kind, bt::DecisionKind::Scry);
  EXPECT_EQ(a.b().openWindow()->cards, (std::vector<bt::CardId>{top, deck[3].id, third}));  // top first
  a.settle();
  EXPECT_EQ(a.where(top), bt::Pile::Draw);
  EXPECT_EQ(a.where(third), bt::Pile::Draw);
  // Peek: the top cards, the picked one to the discard pile.
  bt::CardId next = deck.back().id, below = deck[deck.size() - 2].id;
  a.play(R"({"range": "self", "peek": 2})", a.hero(), a.hero());
  ASSERT_TRUE(a.b().openWindow());
  EXPECT_EQ(a.b().openWindow()->cards, (std::vector<bt::CardId>{next, below}));
  a.settle();
  EXPECT_EQ(a.where(below), bt::Pile::Draw);
  EXPECT_EQ(a.where(next), bt::Pile::Deck);
  // Choose: the picked entry is played as a skill on the same target.
  a.play(R"({"range": "enemy", "choose": [{"dmg": 4}, {"weak": 2}]})", foe, a.hero());
  ASSERT_TRUE(a.b().openWindow());
  EXPECT_EQ(a.b().openWindow()->records.at(1)->str("tag"), "weak");
  a.settle();
  EXPECT_EQ(a.stat(foe, "weak"), 2);
  EXPECT_EQ(a.hp(foe), 100);
  EXPECT_EQ(a.countLines("event 0 played_2"), 1u);
  // One entry: taken without a window.
  a.play(R"({"range": "enemy", "choose": [{"dmg": 4}]})", foe, a.hero());
  EXPECT_FALSE(a.b().openWindow());
  EXPECT_EQ(a.hp(foe), 96);
}

}  // namespace
