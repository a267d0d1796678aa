// Enemy moves in the battle: the intent's flags and numbers, the act by the
// move's range, moves that grow, the shifted list and the next-turn queue.
#include <gtest/gtest.h>

#include "arena.h"
#include "battle/enemy_moves.h"

namespace {

using namespace vmtest;

// An enemy whose only move is `move`, with its prepared move chosen.
bt::UnitId withMove(Arena& a, const std::string& move, double hp = 100, const std::string& extra = "") {
  // The move and any extra fields are joined into the inside of one JSON object. With a single
  // card in the list the choice of the next move is forced, so the tests know what is prepared.
  bt::UnitId u = a.enemy(hp, "\"cards\": [" + move + "]" + (extra.empty() ? "" : ", " + extra));
  bt::prepareMove(a.b(), u);
  return u;
}

TEST(EnemyMoves, TheIntentShowsTheDamageTheRealHitDealsBeforeTheTargetsOwnModifiers) {
  struct Case {
    const char* name;
    const char* move;
    const char* mover;  // the mover's stacks
    const char* hero;   // the hero's stacks
    const char* text;
    const char* icon;
  };
  // The rounding cases work out as (12 + 2) * 0.75 = 10.5, shown as 10, and with wrath (12 * 2 +
  // 2) * 0.75 = 19.5, shown as 19. The icon follows a single hit and not the sum: 19x2 makes 38
  // and is still dmg1.
  const Case cases[] = {
      {"plain", R"({"dmg": 12, "times": 2})", "{}", "{}", "12x2", "dmg1"},
      {"strength, then weakness rounded down", R"({"dmg": 12, "times": 2})", R"({"str": 2, "weak": 1})", "{}", "10x2",
       "dmg1"},
      // The hit doubles the move's damage before the strength is added.
      {"wrath on the hero", R"({"dmg": 12, "times": 2})", R"({"str": 2, "weak": 1})", R"({"wrath": 1})", "19x2", "dmg1"},
      {"20 is dmg2", R"({"dmg": 20})", "{}", "{}", "20", "dmg2"},
      {"29 is still dmg2", R"({"dmg": 29})", "{}", "{}", "29", "dmg2"},
      {"30 is dmg3", R"({"dmg": 30})", "{}", "{}", "30", "dmg3"},
      {"the mover's multiplier", R"({"dmg": 5})", R"({"dmgmultiply": 2})", "{}", "10", "dmg1"},
      {"the target's own modifiers are left out", R"({"dmg": 10})", "{}", R"({"vulnerable": 2, "armor": 5})", "10",
       "dmg1"},
      {"true damage takes no strength", R"({"dmg": 7, "dtype": 2})", R"({"str": 5})", "{}", "7", "dmg1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.start();
    bt::installEnemyMoves(a.b());
    bt::UnitId u = withMove(a, c.move);
    // The stacks come after the move was prepared, so the intent has to be worked out from the
    // present stacks when it is asked for, not stored with the move.
    a.stacks(u, c.mover);
    a.stacks(a.hero(), c.hero);
    bt::Intent in = bt::intentOf(a.b(), u);
    ASSERT_TRUE(in.shown);
    EXPECT_EQ(in.damageText(), c.text);
    EXPECT_EQ(in.icons, (std::vector<vm::Key>{vm::Key(c.icon)}));
    // The real hit, against a hero without modifiers of its own, is the number shown.
    if (std::string(c.hero) == "{}" || std::string(c.hero).find("wrath") != std::string::npos) {
      // The HP difference covers the whole play, so it is compared with the damage times the
      // repeats: 12x2 has to cost the hero 24.
      double before = a.hp(a.hero());
      a.play(c.move, a.hero(), u);
      EXPECT_EQ(before - a.hp(a.hero()), in.damage * in.times);
    }
  }
}

TEST(EnemyMoves, IntentFlagsAndTheUnknownIcon) {
  struct Case {
    const char* move;
    std::vector<const char*> flags;
  };
  const Case cases[] = {
      {R"({"dmg": 6, "weak": 1})", {"curse", "dmg"}},
      {R"({"str": -1})", {"curse"}},
      {R"({"addCards": {"draw": ["Wound"]}})", {"statuses"}},
      {R"({"range": "self", "armor": 5, "str": 2})", {"armor", "buff"}},
      {R"({"range": "self", "escaping": true})", {"exit"}},
      {R"({"range": "self", "weak": 1})", {}},  // a debuff on itself is no curse
      {R"({"range": "self", "tag": "Idle"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    Arena a;
    a.start();
    bt::installEnemyMoves(a.b());
    bt::UnitId u = withMove(a, c.move);
    std::vector<vm::Key> want;
    for (const char* f : c.flags) want.push_back(vm::Key(f));
    EXPECT_EQ(a.b().unit(u).intends, want);
    // An empty flag list is what makes an intent unknown. Both the idle move and the debuff on
    // itself end up there.
    bt::Intent in = bt::intentOf(a.b(), u);
    EXPECT_EQ(in.unknown, want.empty());
  }
  // Asleep, waking, or a blinded hero: the row shows "unknow"; the flags stay.
  for (const char* state : {"sleep", "waking", "blinded"}) {
    SCOPED_TRACE(state);
    Arena a;
    a.start();
    bt::installEnemyMoves(a.b());
    bt::UnitId u = withMove(a, R"({"dmg": 6, "weak": 1})");
    // Each state is set after the move was prepared. Sleep and waking belong to the enemy, while
    // blinded is a stack of the hero and hides the enemy's intent from that side.
    if (std::string(state) == "sleep") a.set(u, "sleep", 1);
    if (std::string(state) == "waking") a.b().unit(u).wakingUp = true;
    if (std::string(state) == "blinded") a.set(a.hero(), "blinded", 1);
    bt::Intent in = bt::intentOf(a.b(), u);
    EXPECT_EQ(in.icons, (std::vector<vm::Key>{vm::Key("unknow")}));
    // The flags are kept on the unit and only what is shown changes, so hiding an intent must not
    // clear them.
    EXPECT_EQ(a.b().unit(u).intends, (std::vector<vm::Key>{vm::Key("curse"), vm::Key("dmg")}));
  }
}

TEST(EnemyMoves, TheActPlaysTheMoveByItsRange) {
  {
    SCOPED_TRACE("party: every enemy gains, each as its own source");
    Arena a;
    a.con("str");
    a.start();
    bt::installEnemyMoves(a.b());
    bt::UnitId u = withMove(a, R"({"range": "party", "str": 2})");
    bt::UnitId v = a.enemy(30), w = a.enemy(30);
    bt::actWithMove(a.b(), u);
    // The party's gains are checked after the battle has run until nothing is pending, so that
    // whatever the act has queued is done by then.
    a.b().runUntilQuiet();
    for (bt::UnitId x : {u, v, w}) EXPECT_EQ(a.stat(x, "str"), 2);
    EXPECT_EQ(a.stat(a.hero(), "str"), 0);
  }
  SCOPED_TRACE("a random target is never a dead combatant");
  Arena a;
  a.start();
  bt::installEnemyMoves(a.b());
  bt::UnitId ally = bt::addUnit(a.b(), rec(R"({"tag": "Ally", "hp": 10, "hpmax": 10})"), bt::kPlayerSide, 100, 300);
  // The ally is dead but not buried, so it still stands on the hero's side and could be picked by
  // a careless random choice.
  bt::harm(a.b(), ally, 99);
  ASSERT_TRUE(a.b().unit(ally).dead);
  bt::UnitId u = withMove(a, R"({"dmg": 1})");
  for (int i = 0; i < 20; ++i) bt::actWithMove(a.b(), u);
  // Twenty acts of 1 damage take the hero from 80 to exactly 60. A single act aimed at the dead
  // ally would leave the hero higher.
  EXPECT_EQ(a.hp(a.hero()), 60);
}

TEST(EnemyMoves, AMoveThatRaisesItsOwnDamageGrowsFromPlayToPlay) {
  Arena a;
  a.start();
  bt::installEnemyMoves(a.b());
  bt::UnitId u = withMove(a, R"({"dmg": 6, "onUse": {"action": "plus", "target": "dmg", "val": 3}})");
  std::vector<double> hits;
  for (int i = 0; i < 3; ++i) {
    double before = a.hp(a.hero());
    // The move grows after its hit, so the first one still deals 6 and the next two deal 9 and 12.
    // Acting does not pick another move by itself, so the same grown record is played each time.
    bt::actWithMove(a.b(), u);
    hits.push_back(before - a.hp(a.hero()));
  }
  EXPECT_EQ(hits, (std::vector<double>{6, 9, 12}));
  // The catalogue's move stays as it was: a second enemy of the record starts at 6.
  bt::UnitId v = withMove(a, R"({"dmg": 6, "onUse": {"action": "plus", "target": "dmg", "val": 3}})");
  EXPECT_EQ(a.b().unit(v).nextMove->num("dmg"), 6);
}

TEST(EnemyMoves, AShiftedChangePreparesFromTheShiftedListAtOnce) {
  Arena a;
  a.con("shifted", R"({"hidden": true, "intend": true})");
  a.start();
  bt::installEnemyMoves(a.b());
  bt::UnitId u = a.enemy(100, R"("cards": [{"tag": "Plain", "dmg": 1}],
                                 "shiftCards": [{"tag": "Spike", "range": "self", "armor": 3}, {"tag": "Slam", "dmg": 9}])");
  bt::prepareMove(a.b(), u);
  EXPECT_EQ(a.b().unit(u).nextMove->str("tag"), "Plain");
  // There is no call to prepareMove here: the change of the stack must replace the prepared move,
  // and with it the intent flags, on its own.
  a.add(u, "shifted", 3);
  EXPECT_EQ(a.b().unit(u).nextMove->str("tag"), "Spike");
  EXPECT_EQ(a.b().unit(u).intends, (std::vector<vm::Key>{vm::Key("armor")}));
  bt::actWithMove(a.b(), u);
  // Acting leaves the prepared move in place, and showNextMove is what steps on to the second
  // entry of the shifted list. Without it the next check would still find Spike.
  bt::showNextMove(a.b(), u);
  EXPECT_EQ(a.b().unit(u).nextMove->str("tag"), "Slam");
  a.add(u, "shifted", 1);  // a change starts the list again
  EXPECT_EQ(a.b().unit(u).nextMove->str("tag"), "Spike");
}

TEST(EnemyMoves, TheNextTurnQueueIsPlayedOnItsHolderAndCounted) {
  Arena a;
  a.start();
  bt::UnitId u = a.enemy(100);
  bt::addNextCard(a.b(), u, rec(R"({"range": "self", "armor": 3})"));
  bt::addNextCard(a.b(), u, rec(R"({"range": "self", "armor": 4})"));
  // The nextCards stack mirrors the length of the queue, so adding and playing have to change both
  // together: 2 entries count 2, and the empty queue counts 0.
  EXPECT_EQ(a.stat(u, "nextCards"), 2);
  bt::playNextCards(a.b(), u);
  // Both entries are played on the unit that holds the queue: 3 + 4 = 7 armor.
  EXPECT_EQ(a.stat(u, "armor"), 7);
  EXPECT_EQ(a.stat(u, "nextCards"), 0);
  EXPECT_TRUE(a.b().unit(u).nextTurn.empty());
}

}  // namespace
