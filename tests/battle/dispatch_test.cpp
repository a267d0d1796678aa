// Events to relics, statuses, orbs and hand cards: order, repeats, once,
// transfers, lifelink revival and the nesting guard.
#include <gtest/gtest.h>

#include "arena.h"

namespace {

using namespace vmtest;

// The dex changes of a unit, as "+<delta>" in log order.
std::vector<std::string> dexSteps(Arena& a, bt::UnitId u) {
  std::vector<std::string> out;
  // The text kept starts right after " dex ", so it holds the change and the new total: a gain of
  // 2 that makes 3 is kept as "2 = 3".
  for (const auto& l : a.lines("stack " + std::to_string(u) + " dex ")) out.push_back(l.substr(l.find(" dex ") + 5));
  return out;
}

// Four sources answer the same turnEnd event, each with a different amount of dex, so the log of
// changes shows who went first. The relic whose play carries ifEnemy is expected first although it
// is registered after Late Bell, so the order does not simply follow registration.
TEST(Dispatch, OrderOfRelicsStatusesAndHandCards) {
  Arena a;
  a.con("steady", R"({"event": "turnEnd", "play": {"range": "self", "dex": 2}})")
      .relic("Late Bell", R"({"event": "turnEnd", "play": {"range": "self", "dex": 3}})")
      .relic("Early Bell", R"({"event": "turnEnd", "play": {"range": "self", "dex": 1, "ifEnemy": {"hpLess": 1}}})")
      .card(R"({"tag": "Echo", "ctype": 2, "onEvent": {"event": "turnEnd", "play": {"range": "self", "dex": 4}}})")
      .start();
  // Echo has to be in the hand before the event is fired, because it is expected to answer as a
  // hand card.
  bt::drawCards(a.b(), 1);
  a.set(a.hero(), "steady", 1);
  bt::fire(a.b(), a.hero(), vm::Key("turnEnd"), a.hero());
  // Early relic, status, other relic (run map order), hand card.
  std::vector<std::string> expected = {"1 = 1", "2 = 3", "3 = 6", "4 = 10"};
  // The totals run 0+1, 1+2, 3+3 and 6+4. Comparing the whole list checks the order as well as the
  // amounts, which the final dex of 10 alone would not show.
  EXPECT_EQ(dexSteps(a, a.hero()), expected);
}

TEST(Dispatch, StatusRepeatsForItsStackAndFoldsASmallPlay) {
  struct Case {
    double stack, attackerLoses;
  };
  // The size of the stack counts and not its sign: 3 costs the attacker 3 HP, and -2 costs it 2.
  // The play itself deals 1, so the HP lost equals the number of repeats.
  for (const Case& c : {Case{3, 3}, Case{-2, 2}, Case{1, 1}}) {
    Arena a;
    a.con("spike", R"({"event": "dmg", "play": {"range": "enemy", "dmg": 1, "strX": 0, "dtype": 3}})").start();
    bt::UnitId foe = a.enemy(30);
    a.set(foe, "spike", c.stack);
    bt::takeDmg(a.b(), foe, 2, 1, 0, a.hero(), true);
    EXPECT_EQ(a.hp(a.hero()), 80 - c.attackerLoses) << c.stack;
    // Folded into one application: one hit on the attacker.
    EXPECT_EQ(a.countLines("damage " + std::to_string(foe) + "->0"), 1u);
  }
}

TEST(Dispatch, SelfPlayDoesNotStealTheTargetOfTheNext) {
  // Whatever order the two statuses are visited in, the thorns hit the attacker.
  for (bool selfFirst : {true, false}) {
    Arena a;
    const char* self = R"({"event": "dmg", "play": {"range": "self", "armor": 1}})";
    const char* thorns = R"({"event": "dmg", "play": {"range": "enemy", "dmg": 2, "strX": 0, "dtype": 3}})";
    if (selfFirst)
      a.con("brace", self).con("thorns", thorns);
    else
      a.con("thorns", thorns).con("brace", self);
    a.start();
    bt::UnitId foe = a.enemy(30);
    a.set(foe, "brace", 1);
    a.set(foe, "thorns", 1);
    bt::takeDmg(a.b(), foe, 3, 1, 0, a.hero(), true);
    // Thorns deal 2, so the hero ends at 80 - 2 = 78. If the target of the self play were carried
    // over to the next reaction, the thorns would hit their own holder and the hero would stay at
    // 80.
    EXPECT_EQ(a.hp(a.hero()), 78) << selfFirst;
    EXPECT_EQ(a.stat(foe, "armor"), 1);
  }
}

TEST(Dispatch, ReactionsAreNotEventable) {
  // Two spiked combatants do not answer each other's spikes.
  Arena a;
  a.con("spike", R"({"event": "dmg", "play": {"range": "enemy", "dmg": 1, "strX": 0, "dtype": 3}})").start();
  bt::UnitId foe = a.enemy(30);
  a.set(foe, "spike", 1);
  a.set(a.hero(), "spike", 1);
  // The blow takes the foe from 30 to 28 and its spike takes the hero from 80 to 79. If that spike
  // raised a dmg event in turn, the hero's own spike would answer and leave the foe at 27.
  bt::takeDmg(a.b(), foe, 2, 1, 0, a.hero(), true);
  EXPECT_EQ(a.hp(a.hero()), 79);
  EXPECT_EQ(a.hp(foe), 28);
}

TEST(Dispatch, OnceStatusEmptiesItsStack) {
  Arena a;
  a.con("flinch", R"({"event": "dmg", "once": true})").start();
  bt::UnitId foe = a.enemy(30);
  // The status has no play at all, so the loss of the stack comes from "once" alone. The whole
  // stack of 4 goes at one event, not one point of it.
  a.set(foe, "flinch", 4);
  bt::takeDmg(a.b(), foe, 2, 1, 0, a.hero(), true);
  EXPECT_EQ(a.stat(foe, "flinch"), 0);
}

TEST(Dispatch, OnceRelicReactsOncePerBattle) {
  Arena a;
  a.relic("Ember", R"({"event": "turn", "once": true, "play": {"range": "self", "dex": 1}})");
  // Both battles use the same arena, and so the same relic. Three turn events give 1 dex within a
  // battle, and the second battle must give it again: the memory of having reacted may not outlive
  // the battle.
  for (int battle = 0; battle < 2; ++battle) {
    a.start();
    for (int i = 0; i < 3; ++i) bt::fire(a.b(), a.hero(), vm::Key("turn"), a.hero());
    EXPECT_EQ(a.stat(a.hero(), "dex"), 1) << "battle " << battle;
  }
}

TEST(Dispatch, RelicTransfersTheKilledEnemysPoison) {
  // The same kill is tried on both sides' turns, because the transfer takes a different path in
  // each: at once on the player's turn, through the hero's next-turn queue on the enemy's.
  for (bool playersTurn : {true, false}) {
    Arena a;
    a.con("poison").relic("Thorn", R"({"event": "kill", "transfer": "poison", "range": "rnd"})").start();
    bt::UnitId dying = a.enemy(3);
    // This is the one enemy left alive after the kill, so the "rnd" range has a single possible
    // choice and the test does not depend on the seed.
    bt::UnitId other = a.enemy(30);
    a.set(dying, "poison", 7);
    if (!playersTurn) a.b().turnSide = bt::kEnemySide;
    bt::takeDmg(a.b(), dying, 5, 1, 0, a.hero(), false);
    a.settle();
    if (playersTurn) {
      EXPECT_EQ(a.stat(other, "poison"), 7);
    } else {
      EXPECT_EQ(a.stat(other, "poison"), 0);
      // The size is asserted before the first entry is read. The queued record carries the poison
      // of 7, and the hero's nextCards stack counts the one waiting entry.
      ASSERT_EQ(a.b().unit(a.hero()).nextTurn.size(), 1u);
      EXPECT_EQ(a.b().unit(a.hero()).nextTurn[0]->num("poison"), 7);
      EXPECT_EQ(a.stat(a.hero(), "nextCards"), 1);
    }
  }
}

TEST(Dispatch, MissingTargetLeavesOnlySelfReactions) {
  Arena a;
  a.con("tremor", R"({"event": "weak", "play": {"range": "enemy", "dmg": 5}})")
      .con("calmness", R"({"event": "weak", "play": {"range": "self", "dex": 1}})")
      .con("weak")
      .start();
  a.set(a.hero(), "tremor", 1);
  a.set(a.hero(), "calmness", 1);
  // The event is fired without a target. The tremor play needs an enemy and has to be dropped
  // without touching the hero, while calmness aims at its own holder and still gives its dex.
  bt::fire(a.b(), a.hero(), vm::Key("weak"), bt::kNoUnit);
  EXPECT_EQ(a.stat(a.hero(), "dex"), 1);
  EXPECT_EQ(a.hp(a.hero()), 80);
}

TEST(Dispatch, LifelinkBringsADeadEnemyBackOnALaterTurn) {
  Arena a;
  a.con("lifelink").con("sleep").con("linker", R"({"event": "turn", "play": {"range": "revive"}})");
  // The catalogue needs a record under the same tag as the fallen enemies. The three on the field
  // are built separately by the lambda below, with their linker and lifelink stacks.
  a.enemyRecord(R"({"tag": "Wisp", "hp": 20, "cards": [{"dmg": 3}]})").start();
  auto wisp = [&] { return a.enemy(20, R"("tag": "Wisp", "linker": 1, "lifelink": 1)"); };
  bt::UnitId w1 = wisp(), w2 = wisp(), w3 = wisp();
  a.b().turn = 2;
  bt::takeDmg(a.b(), w2, 50, 1, 0, a.hero(), false);
  // Damage alone leaves a dead unit in the lists until it is buried, so the test does both steps
  // itself before any turn event is fired.
  bt::buryUnit(a.b(), w2);
  bt::fire(a.b(), w1, vm::Key("turn"), w1);  // first seen dead in turn 2
  EXPECT_EQ(a.b().unit(w2).lifeLinkAtTurn, 2);
  bt::fire(a.b(), w3, vm::Key("turn"), w3);  // same turn: nothing
  std::size_t before = a.b().units.size();
  a.b().turn = 3;
  bt::fire(a.b(), w3, vm::Key("turn"), w3);
  // This also covers the events of turn 2: a unit comes back once, so if one of them had revived
  // it already, the count would not grow now. The size is asserted because the next line takes the
  // last unit as the one that came back.
  ASSERT_EQ(a.b().units.size(), before + 1);
  bt::UnitId back = a.b().units.back();
  // The revived enemy is a new unit at half of its maximum, 20 / 2 = 10, and it starts with one
  // stack of sleep. The old unit stays behind, marked as revived.
  EXPECT_EQ(a.hp(back), 10);
  EXPECT_EQ(a.b().hpmax(back), 20);
  EXPECT_EQ(a.stat(back, "sleep"), 1);
  EXPECT_TRUE(a.b().unit(w2).revived);
  bt::fire(a.b(), w3, vm::Key("turn"), w3);  // revived once only
  EXPECT_EQ(a.b().units.size(), before + 1);
}

TEST(Dispatch, LifelinkNeedsALivingHolder) {
  Arena a;
  a.con("lifelink").con("linker", R"({"event": "turn", "play": {"range": "revive"}})");
  a.enemyRecord(R"({"tag": "Wisp", "hp": 20})").start();
  bt::UnitId w1 = a.enemy(20, R"("tag": "Wisp", "linker": 1, "lifelink": 1)");
  bt::UnitId w2 = a.enemy(20, R"("tag": "Wisp", "linker": 1, "lifelink": 1)");
  bt::takeDmg(a.b(), w2, 50, 1, 0, a.hero(), false);
  bt::buryUnit(a.b(), w2);
  // The second holder dies too, but it is not buried, so the events below are fired on a unit that
  // is dead and still listed.
  bt::takeDmg(a.b(), w1, 50, 1, 0, a.hero(), false);
  // Several turns are needed for the check to mean something: a living holder notes the death in
  // one turn and revives in a later one, so a single turn would pass even with a living holder.
  for (int turn = 1; turn <= 3; ++turn) {
    a.b().turn = turn;
    bt::fire(a.b(), w1, vm::Key("turn"), w1);  // a dead holder revives nobody
  }
  EXPECT_FALSE(a.b().unit(w2).revived);
}

TEST(Dispatch, NestingGuardStopsARecordAnsweringItsOwnEvent) {
  // A status that answers every change of block with more block.
  Arena a;
  a.con("mirrorplate", R"({"event": "armor", "play": {"range": "self", "armor": 1}})").start();
  a.set(a.hero(), "mirrorplate", 1);
  // The first point of armor raises the armor event, whose answer is more armor, which raises the
  // event again. Without a limit on the depth this would never return.
  a.add(a.hero(), "armor", 1);
  EXPECT_TRUE(a.b().limitHit(bt::LimitKind::DispatchDepth));
  EXPECT_EQ(a.services.count("bug battle limit reached: dispatch depth"), 1u);
  EXPECT_EQ(a.countLines("limit dispatch depth"), 1u);
  double armor = a.stat(a.hero(), "armor");
  // The exact total depends on the depth allowed, so only a range is checked: some answers did go
  // through, and the chain was cut long before 100.
  EXPECT_GT(armor, 1);
  EXPECT_LT(armor, 100);
  // The battle goes on, and a second runaway is not reported again.
  a.add(a.hero(), "armor", 1);
  EXPECT_EQ(a.services.count("bug "), 1u);
  bt::UnitId foe = a.enemy(30);
  bt::takeDmg(a.b(), foe, 4, 1, 0, a.hero(), false);
  EXPECT_EQ(a.hp(foe), 26);
}

TEST(Dispatch, PlaysPerActionAreBounded) {
  Arena a;
  a.limits.playsPerAction = 500;
  a.limits.repeats = 1'000'000;  // the repeats of one play are not what is bounded here
  a.start();
  // The HP is large enough for the foe to survive the whole run, so the loop is stopped by the
  // limit and not by a death.
  bt::UnitId foe = a.enemy(1e9);
  a.play(R"({"range": "enemy", "dmg": 1, "times": 100000})", foe, a.hero());
  EXPECT_TRUE(a.b().limitHit(bt::LimitKind::PlaysPerAction));
  // With a limit of 500 plays at 1 damage each, the loss has to stay below 1000 although 100000
  // repeats were asked for.
  EXPECT_GT(a.hp(foe), 1e9 - 1000);
  // The next action has its own count.
  a.b().beginAction();
  a.play(R"({"range": "enemy", "dmg": 5})", foe, a.hero());
  // The limit was hit in the action before, so the damage line shows that beginAction started a
  // new count. The space after the 5 keeps the search from matching a longer number.
  EXPECT_EQ(a.countLines("damage 0->" + std::to_string(foe) + " 5 "), 1u);
}

TEST(Dispatch, PlayedCardEvents) {
  Arena a;
  a.start();
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy(50);
  // The counters are set as if two cards, one of them of type 2, had been played this turn. The
  // next one is then the third card and the second of its type.
  a.set(a.hero(), "card_played_this_turn", 2);
  a.set(a.hero(), "card_type_2_played", 1);
  a.play(R"({"range": "self", "armor": 1, "ctype": 2})", a.hero(), a.hero(), true);
  std::vector<std::string> mine, theirs;
  for (const auto& l : a.lines("event ")) {
    // The play gives armor and so raises armor events of its own, which are left out here. The
    // rfind at position 0 is a test for the start of the line.
    if (l.rfind("event 0 ", 0) == 0 && l.find(" armor ") == std::string::npos) mine.push_back(l);
    if (l.rfind("event " + std::to_string(foe) + " ", 0) == 0) theirs.push_back(l);
  }
  // The third card raises played_cards_1 and played_cards_3 but not a played_cards_2, and the
  // second card of its type raises x1 and x2. The lists are compared whole, so an extra event or
  // another order fails too.
  std::vector<std::string> expectedMine = {
      "event 0 played_2 0",        "event 0 played_any 0",   "event 0 played_cards_1 0",
      "event 0 played_cards_3 0",  "event 0 played_ctype2_x1 0", "event 0 played_ctype2_x2 0",
      "event 0 cards_game 0",      "event 0 cards_game_2 0",  "event 0 cards_turn_2 0"};
  EXPECT_EQ(mine, expectedMine);
  std::vector<std::string> expectedTheirs = {"event " + std::to_string(foe) + " enemy_played_any 0",
                                             "event " + std::to_string(foe) + " enemy_played_2 0"};
  EXPECT_EQ(theirs, expectedTheirs);
  EXPECT_EQ(a.stat(a.hero(), "cards_game_2"), 1);
}

}  // namespace

namespace {

TEST(Dispatch, RelicGainedDuringTheBattleAnswersAtOnce) {
  vmtest::Arena a;
  // The last argument keeps the relic out of the run's relics at first, so the first event finds
  // nobody to answer it.
  a.relic("Late Bell", R"({"event": "turn", "play": {"range": "self", "dex": 1}})", false);
  a.start();
  bt::fire(a.b(), a.hero(), vm::Key("turn"), a.hero());
  EXPECT_EQ(a.stat(a.hero(), "dex"), 0);
  a.run->tbl("relics")->set("Late Bell", true);
  bt::fire(a.b(), a.hero(), vm::Key("turn"), a.hero());
  EXPECT_EQ(a.stat(a.hero(), "dex"), 1);
  // A card answering an event joins the battle: its event is heard from then on.
  bt::Card echo = bt::makeCard(a.b(), vmtest::rec(R"({"tag": "Echo", "onEvent": {"event": "scry",
                                                      "play": {"range": "self", "dex": 5}}})"));
  bt::fire(a.b(), a.hero(), vm::Key("scry"), a.hero());
  bt::addCardToHand(a.b(), echo);
  bt::fire(a.b(), a.hero(), vm::Key("scry"), a.hero());
  // The relic gave 1 and the card gives 5, which makes 6. An answer to the first scry, when the
  // card was made but not yet in the hand, would have made it 11.
  EXPECT_EQ(a.stat(a.hero(), "dex"), 6);
}

}  // namespace
