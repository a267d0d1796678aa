// The turn flow: loading, the battle start, the order of the enemies' acts,
// energy and draws, the block drop, sleep, the retain choice, banners, the
// empty hand, treasure points and the end of the turn.
#include <gtest/gtest.h>

#include "arena.h"
#include "battle/enemy_moves.h"

namespace {

using namespace vmtest;

// The units that started an attack, in order.
std::vector<bt::UnitId> attackers(const bt::Battle& b) {
  // The log is read from its last clear onwards, so a test that wants one turn's order clears the
  // log first.
  std::vector<bt::UnitId> out;
  // Only actions under the key "attack" count. A self-ranged idle act or any other event is passed
  // over, and a unit that attacks twice is listed twice.
  for (const auto& e : b.log.events())
    if (const auto* a = std::get_if<bt::EvAction>(&e); a && a->action == vm::Key("attack")) out.push_back(a->unit);
  return out;
}

// A card that costs one energy and does nothing else.
const char* kPebble = R"({"tag": "Pebble", "ctype": 2, "energy": 1, "range": "self", "armor": 0})";

// Unit ids follow the order of creation: the hero is 0, A, B and C are 1 to 3, and the minion C
// summons becomes 4. Acting last made first therefore means descending ids.
TEST(TurnFlow, EnemiesActLastMadeFirstAndASummonedMinionBeforeTheSquad) {
  Arena a;
  // Sleep needs an entry that takes one stack off at the end of the holder's turn. The minion's
  // sleep has to run out for it to act in the second enemy turn.
  a.con("sleep", R"({"expire": 1, "expireAtEnd": true})");
  a.enemyRecord(R"({"tag": "A", "hp": 50, "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "B", "hp": 50, "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "C", "hp": 50, "ini": [{"range": "self", "summon": {"amount": 1, "list": ["M"]}}],
                    "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "M", "hp": 10, "cards": [{"dmg": 1}]})");
  a.squad({"A", "B", "C"}).open();
  bt::Battle& b = a.b();
  // The summon in C's ini has not happened when the battle opens. It comes during the first enemy
  // turn, which is why the count is 5 only after nextTurn.
  ASSERT_EQ(b.units.size(), 4u);  // the hero and A, B, C
  a.nextTurn();
  EXPECT_EQ(attackers(b), (std::vector<bt::UnitId>{3, 2, 1}));  // the minion sleeps through its first turn
  ASSERT_EQ(b.units.size(), 5u);
  // Without the clear, the second check would see both turns in one list: 3, 2, 1, 4, 3, 2, 1.
  b.log.clear();
  a.nextTurn();
  EXPECT_EQ(attackers(b), (std::vector<bt::UnitId>{4, 3, 2, 1}));
  EXPECT_EQ(b.turn, 3);
  EXPECT_EQ(b.turnSide, bt::kPlayerSide);
}

// Each case builds its own battle, reads energy and hand in turn 1, may play a card, then reads
// both again in turn 2. The run's maximum is 3 energy, and five cards are drawn per turn.
TEST(TurnFlow, EnergyAndDrawsOfTheFirstAndLaterTurns) {
  struct Case {
    const char* name;
    const char* run;   // run fields
    const char* hero;  // the hero's stacks
    int spend;         // cards played in turn 1
    double first, second;
    int openingHand, laterHand;
  };
  const Case cases[] = {
      {"the run's maximum", "{}", "{}", 0, 3, 3, 5, 5},
      {"extra energy on the first turn only", R"({"extraenergy": 2})", "{}", 0, 5, 3, 5, 5},
      {"the hero's own maximum from the second turn", "{}", R"({"energymax": 1})", 0, 3, 4, 5, 5},
      {"what is left is lost", "{}", "{}", 1, 3, 3, 5, 5},
      {"energysave keeps what is left", "{}", R"({"energysave": 1})", 1, 3, 5, 5, 5},
      {"a bigger opening hand", R"({"drawPowerStart": 2})", "{}", 0, 3, 3, 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    // Run fields are laid on before the battle is made by start(). The hero's stacks follow
    // between start() and openBattle(), so they are in place when the first turn begins.
    vm::TableRef fields = rec(c.run);
    for (const auto& [k, v] : fields->fields()) a.run->set(k, v);
    // Twenty cards cover the largest need, 7 in the opening hand and 5 in turn 2, so a short deck
    // cannot be the reason for a wrong hand size.
    for (int i = 0; i < 20; ++i) a.card(kPebble);
    a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
    a.squad({"Dummy"});
    a.start();
    a.stacks(a.hero(), c.hero);
    bt::openBattle(a.b());
    bt::runUntilPlayer(a.b());
    bt::Battle& b = a.b();
    // The first turn gives the run's 3 plus extraenergy, so 3 + 2 = 5. The hero's energymax stack
    // is on already but adds nothing until turn 2, where 3 + 1 = 4.
    EXPECT_EQ(b.energy, c.first);
    // Extra energy is spent by the first turn. The field reads 0 afterwards, also in the cases
    // that did not set it.
    EXPECT_EQ(b.run->num("extraenergy"), 0);
    EXPECT_EQ(static_cast<int>(b.piles.hand.size()), c.openingHand);
    for (int i = 0; i < c.spend; ++i)
      EXPECT_EQ(bt::tryPlay(b, b.piles.hand.front().id, a.hero()), bt::PlayResult::Played);
    a.nextTurn();
    EXPECT_EQ(b.turn, 2);
    // After one Pebble 2 energy are left. Without energysave turn 2 starts at 3 again; with it the
    // 2 are added, giving 5.
    EXPECT_EQ(b.energy, c.second);
    // A hand of 7 in turn 1 is still followed by 5, so unplayed cards do not stay and the bigger
    // draw belongs to the opening alone.
    EXPECT_EQ(static_cast<int>(b.piles.hand.size()), c.laterHand);
  }
}

TEST(TurnFlow, BlockDropsAtTheStartOfItsSideUnlessBlurOrBarricade) {
  struct Case {
    const char* stacks;
    double kept;
  };
  // Half a stack of blur holds nothing: the block is kept from one whole stack on, so the last
  // case ends at 0 like the one without stacks.
  const Case cases[] = {{"{}", 0}, {R"({"blur": 1})", 10}, {R"({"barricade": 1})", 10}, {R"({"blur": 0.5})", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stacks);
    Arena a;
    a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
    a.squad({"Dummy"}).open();
    bt::Battle& b = a.b();
    const bt::UnitId foe = b.units[1];
    // Hero and enemy get the same block and stacks, so one expected value serves both, each read
    // once that unit's own side has begun.
    for (bt::UnitId u : {a.hero(), foe}) {
      a.set(u, "armor", 10);
      a.stacks(u, c.stacks);
    }
    // endTurn only sets the end in motion. The battle has to be ticked before the side changes.
    bt::endTurn(b);
    // Run into the enemies' turn: the enemy's block drops there, the hero's not yet.
    while (b.turnSide != bt::kEnemySide) b.tick();
    EXPECT_EQ(a.stat(foe, "armor"), c.kept);
    // The hero's block must outlast the enemies' turn, since that is when it is needed. It stands
    // at 10 in each case here, whatever the stacks.
    EXPECT_EQ(a.stat(a.hero(), "armor"), 10);
    bt::runUntilPlayer(b);
    // Now the hero's side has started, and the hero's block follows the same rule as the enemy's
    // did.
    EXPECT_EQ(a.stat(a.hero(), "armor"), c.kept);
  }
}

// Opening the battle fires battle_start and then the turn event on each unit by id, but does none
// of the upkeep of a turn start: poison, the block drop and the card counter wait for turn 2.
TEST(TurnFlow, TheFirstTurnHasNoTurnStartAndTheBattleStartFiresOnEveryone) {
  Arena a;
  a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
  a.squad({"Dummy", "Dummy"});
  a.start();
  // Tracing is switched on between start() and openBattle(), because the events under test are
  // fired while the battle opens.
  a.b().log.traceTriggers = true;
  // Each of the three stacks would show a turn start: poison would cost health, armor would drop
  // and the counter would go back to 0.
  a.stacks(a.hero(), R"({"poison": 3, "armor": 5, "card_played_this_turn": 2})");
  bt::openBattle(a.b());
  bt::runUntilPlayer(a.b());
  std::vector<std::string> starts;
  for (const std::string& l : a.lines("event"))
    if (l.find("battle_start") != std::string::npos || l.find(" turn ") != std::string::npos) starts.push_back(l);
  EXPECT_EQ(starts, (std::vector<std::string>{"event 0 battle_start 0", "event 0 turn 0", "event 1 battle_start 1",
                                              "event 1 turn 1", "event 2 battle_start 2", "event 2 turn 2"}));
  // The hero is still at the full 80, so the 3 poison did not act in turn 1.
  EXPECT_EQ(a.hp(a.hero()), 80);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 5);
  EXPECT_EQ(a.stat(a.hero(), "card_played_this_turn"), 2);
  EXPECT_EQ(a.countLines("banner"), 0u);
  a.nextTurn();
  EXPECT_EQ(a.hp(a.hero()), 77);  // poison at the start of the second turn
  EXPECT_EQ(a.stat(a.hero(), "armor"), 0);
  EXPECT_EQ(a.stat(a.hero(), "card_played_this_turn"), 0);
  // The opening shows no banner at all. The first full round shows one for the enemies and one for
  // the player, the latter with the turn's number.
  EXPECT_EQ(a.lines("banner"), (std::vector<std::string>{"banner turn_enemy", "banner turn_player turn 2"}));
}

// Sleep 2 costs the Sleeper two acts, so it joins in the third round. The Napper's 5 stacks would
// outlast the four rounds, so its act in round two shows that the hit woke it.
TEST(TurnFlow, ASleepingEnemyLosesItsActsAndAWokenOneItsNextAct) {
  Arena a;
  a.con("sleep", R"({"expire": 1, "expireAtEnd": true})");
  a.enemyRecord(R"({"tag": "Sleeper", "hp": 500, "sleep": 2, "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "Napper", "hp": 500, "sleep": 5, "cards": [{"dmg": 1}]})");
  a.enemyRecord(R"({"tag": "Awake", "hp": 500, "cards": [{"dmg": 1}]})");
  a.squad({"Sleeper", "Napper", "Awake"}).open();
  bt::Battle& b = a.b();
  const bt::UnitId sleeper = 1, napper = 2, awake = 3;
  std::vector<std::vector<bt::UnitId>> acts;
  for (int t = 1; t <= 4; ++t) {
    if (t == 1) bt::takeDmg(b, napper, 5, 1, 0, a.hero(), false);  // woken: it still loses its next act
    // Cleared after the hit and before the round, so each entry of acts holds the attacks of one
    // round.
    b.log.clear();
    a.nextTurn();
    acts.push_back(attackers(b));
  }
  EXPECT_EQ(acts[0], (std::vector<bt::UnitId>{awake}));
  EXPECT_EQ(acts[1], (std::vector<bt::UnitId>{awake, napper}));
  EXPECT_EQ(acts[2], (std::vector<bt::UnitId>{awake, napper, sleeper}));
  EXPECT_EQ(acts[3], (std::vector<bt::UnitId>{awake, napper, sleeper}));
}

TEST(TurnFlow, TheRetainChoiceHoldsTheEndOfTheTurnUntilItIsAnswered) {
  {
    SCOPED_TRACE("an empty hand: a toast and the turn ends at once");
    Arena a;
    a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
    a.squad({"Dummy"}).open();
    // A retain stack alone does not open a window. With no cards to choose from, the player gets
    // the toast and the turn goes on to end.
    a.set(a.hero(), "retaincards", 1);
    a.nextTurn();
    EXPECT_EQ(a.b().turn, 2);
    EXPECT_EQ(a.toasts(), (std::vector<std::string>{"nothing_to_pick_from"}));
  }
  SCOPED_TRACE("two of three cards may stay");
  Arena a;
  // With a deck of three the opening hand is the whole deck, so the hand after the choice can be
  // counted exactly.
  for (int i = 0; i < 3; ++i) a.card(kPebble);
  a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
  a.squad({"Dummy"}).open();
  bt::Battle& b = a.b();
  a.set(a.hero(), "retaincards", 2);
  bt::endTurn(b);
  // The window opens some ticks after the ask. The spare ticks also show that time alone does not
  // carry the battle past an open choice.
  for (int i = 0; i < 30; ++i) b.tick();
  const bt::Decision* w = b.openWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kind, bt::DecisionKind::Retain);
  EXPECT_EQ(w->cards.size(), 3u);
  // The stack of 2 is the upper limit of the picks. With a lower limit of 0 the player may also
  // keep nothing.
  EXPECT_EQ(w->maxPicks, 2);
  EXPECT_EQ(w->minPicks, 0);
  EXPECT_EQ(b.turnSide, bt::kPlayerSide);  // the end waits for the window
  EXPECT_TRUE(b.flow.turned);
  // The id is taken while the window is open. The answer below names a place in this list counted
  // from 0, so {1} is the second card.
  const bt::CardId kept = w->cards[1];
  EXPECT_TRUE(bt::answer(b, w->id, {1}));
  bt::runUntilPlayer(b);
  EXPECT_EQ(b.turn, 2);
  ASSERT_EQ(b.piles.hand.size(), 3u);  // the kept card and two drawn anew
  EXPECT_EQ(b.piles.hand.front().id, kept);
  // The mark that held the card through the discard is gone again. Left on, it would hold the card
  // at the next end of turn too.
  EXPECT_FALSE(b.piles.hand.front().rec->flag("hold"));
}

// A second ask is refused while the end is under way, and card plays get NotNow. A request raised
// by an effect in that time must not survive into the next turn.
TEST(TurnFlow, TheEndOfTheTurnIsAskedOncePerTurnAndHoldsTheCommands) {
  Arena a;
  for (int i = 0; i < 10; ++i) a.card(kPebble);
  a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
  a.squad({"Dummy"}).open();
  bt::Battle& b = a.b();
  EXPECT_TRUE(bt::endTurn(b));
  b.tick();
  EXPECT_FALSE(bt::endTurn(b));  // the turn is ending
  EXPECT_EQ(bt::tryPlay(b, b.piles.hand.empty() ? 0 : b.piles.hand.front().id, a.hero()), bt::PlayResult::NotNow);
  // The field is set by hand to stand for such an effect, since endTurn itself would refuse here.
  b.endTurnAsked = true;  // an effect asking again in the same turn changes nothing
  bt::runUntilPlayer(b);
  EXPECT_EQ(b.turn, 2);
  // If the late request had been carried over, this second run would end turn 2 and the count
  // would reach 3. It stays at 2, with a single player banner.
  bt::runUntilPlayer(b);
  EXPECT_EQ(b.turn, 2);
  EXPECT_EQ(a.countLines("banner turn_player"), 1u);
}

// B has the higher id and acts first. It is killed between the start of its attack and the hit,
// and the turn must still pass on to A.
TEST(TurnFlow, AnEnemyThatDiesWhileActingFreesTheTurn) {
  Arena a;
  a.enemyRecord(R"({"tag": "A", "hp": 50, "cards": [{"dmg": 4}]})");
  a.enemyRecord(R"({"tag": "B", "hp": 50, "cards": [{"dmg": 4}]})");
  a.squad({"A", "B"}).open();
  bt::Battle& b = a.b();
  bt::endTurn(b);
  while (b.flow.turning == bt::kNoUnit) b.tick();
  EXPECT_EQ(b.flow.turning, 2);
  // 999 is far above B's 50 health, so it dies with its act still in progress.
  bt::harm(b, 2, 999);
  bt::runUntilPlayer(b);
  EXPECT_EQ(attackers(b), (std::vector<bt::UnitId>{2, 1}));
  // A's 4 damage takes 80 to 76. B's attack was logged when it started, hence its place in the
  // list above, but its hit did not land.
  EXPECT_EQ(a.hp(a.hero()), 76);  // only A hit
  EXPECT_EQ(b.turn, 2);
  EXPECT_EQ(b.units.size(), 2u);  // B left the field
}

// Weak expires at the end of the holder's turn, blur at the start of its next one. Reading both in
// the enemies' turn, between the two moments, tells them apart.
TEST(TurnFlow, StatusesTickAtTheirEndOfTurnAndStrengthForNextTurnComes) {
  Arena a;
  a.con("weak", R"({"expire": 1, "expireAtEnd": true})");
  a.con("blur", R"({"expire": 1})");
  a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
  a.squad({"Dummy"}).open();
  bt::Battle& b = a.b();
  a.stacks(a.hero(), R"({"weak": 2, "blur": 2, "str": 3, "strNext": -3})");
  bt::endTurn(b);
  while (b.turnSide != bt::kEnemySide) b.tick();
  EXPECT_EQ(a.stat(a.hero(), "weak"), 1);
  EXPECT_EQ(a.stat(a.hero(), "blur"), 2);
  // strNext is added to strength as the turn ends, 3 - 3 = 0, and is used up by that.
  EXPECT_EQ(a.stat(a.hero(), "str"), 0);
  EXPECT_EQ(a.stat(a.hero(), "strNext"), 0);
  bt::runUntilPlayer(b);
  EXPECT_EQ(a.stat(a.hero(), "blur"), 1);
  EXPECT_EQ(a.stat(a.hero(), "weak"), 1);
}

// With no cards in the deck the hand stays empty, and the relic turns each empty_hand event into 1
// armor, so the armor counts the events.
TEST(TurnFlow, TheEmptyHandIsHeardOnceASecondButNotDuringBanners) {
  Arena a;
  a.relic("Owl", R"({"event": "empty_hand", "play": {"range": "self", "armor": 1}})");
  a.enemyRecord(R"({"tag": "Dummy", "hp": 500, "cards": [{"range": "self", "tag": "Idle"}]})");
  a.squad({"Dummy"}).open();
  bt::Battle& b = a.b();
  ASSERT_TRUE(b.piles.hand.empty());
  const std::int64_t start = b.clock.nowMs();
  while (b.clock.nowMs() < start + 3000) b.clock.advance();
  const double first = a.stat(a.hero(), "armor");
  // The once-a-second check does not start in step with this measurement, so three seconds may
  // hold two or three events.
  EXPECT_GE(first, 2);
  EXPECT_LE(first, 3);
  bt::endTurn(b);
  while (b.turn < 2) b.tick();
  // The player's banner runs: nothing is heard for its 1.4 seconds.
  a.set(a.hero(), "armor", 0);
  // The loop stops 50 ms short of the banner's end, so that one clock step cannot run past it into
  // the time when events are heard again.
  const std::int64_t bannerEnds = b.clock.nowMs() + 1400;
  while (b.clock.nowMs() < bannerEnds - 50) b.clock.advance();
  EXPECT_EQ(a.stat(a.hero(), "armor"), 0);
  while (b.clock.nowMs() < bannerEnds + 1100) b.clock.advance();
  // The 1.1 seconds after the banner leave room for one check, so the armor cleared above is at
  // exactly 1.
  EXPECT_EQ(a.stat(a.hero(), "armor"), 1);
}

// At a treasure point the battle ends as it opens: the start events fire on the hero, the loot is
// laid out, and no side gets a turn.
TEST(TurnFlow, ATreasurePointStartsTheBattleButNoTurn) {
  Arena a;
  a.run->set("cardontreasure", 1);
  a.run->set("treasureextrarelic", 1);
  a.point(R"({"ptype": "treasure", "lvl": 1})");
  a.start();
  a.b().log.traceTriggers = true;
  bt::openBattle(a.b());
  bt::Battle& b = a.b();
  EXPECT_TRUE(b.ended);
  EXPECT_FALSE(b.flow.endTurnShown);
  // The ticks give a turn, a banner or a second round of start events the chance to appear if the
  // ended battle still ran on.
  for (int i = 0; i < 100; ++i) b.tick();
  EXPECT_EQ(a.countLines("event 0 battle_start"), 1u);
  EXPECT_EQ(a.countLines("event 0 turn "), 1u);
  EXPECT_EQ(b.units.size(), 1u);
  EXPECT_EQ(b.turn, 1);
  EXPECT_EQ(a.countLines("banner"), 0u);
  EXPECT_EQ(b.outcome.verdict, bt::Verdict::None);
  EXPECT_EQ(b.outcome.loot, (std::vector<bt::Chest>{{"card", 0, std::nullopt}, {"relic", 3, 1}, {"standart", 2, 1},
                                                    {"relic", 3, 1}}));
  // The extra relic is granted once: the run's counter goes from 1 to 0 as the loot is made.
  EXPECT_EQ(b.run->num("treasureextrarelic"), 0);
  EXPECT_FALSE(bt::endTurn(b));
}

}  // namespace
