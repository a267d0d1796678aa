// Modal choices through the decision port, and the same battle twice.
#include <gtest/gtest.h>

#include "arena.h"

namespace {

using namespace vmtest;

// Builds a choice over the current hand without opening it. The options are card ids in hand
// order, so a pick is a position in d.cards and still names the same card if the hand changes
// later. With minPicks left at 0 an empty answer is valid.
bt::Decision handPick(bt::Battle& b, int maxPicks, int minPicks = 0) {
  bt::Decision d;
  d.kind = bt::DecisionKind::Retain;
  for (const auto& c : b.piles.hand) d.cards.push_back(c.id);
  d.maxPicks = maxPicks;
  d.minPicks = minPicks;
  return d;
}

TEST(Decisions, AnswersThatDoNotFitAreRefused) {
  Arena a;
  for (int i = 0; i < 3; ++i) a.card(R"({"tag": "c", "ctype": 2})");
  a.start();
  bt::drawCards(a.b(), 3);
  std::vector<int> got;
  bt::DecisionId id = a.b().openDecision(handPick(a.b(), 2, 1), [&](bt::Battle&, const bt::Decision&,
                                                                      const bt::Picks& p) { got = p; });
  EXPECT_TRUE(a.b().windowOpen());
  // For 1 to 2 picks out of three cards, these are too few, too many, a position past the end, a
  // negative one and a repeated one.
  for (const bt::Picks& bad : {bt::Picks{}, bt::Picks{0, 1, 2}, bt::Picks{3}, bt::Picks{-1}, bt::Picks{1, 1}})
    EXPECT_FALSE(a.b().answer(id, bad));
  EXPECT_FALSE(a.b().answer(id + 1, {0}));
  EXPECT_TRUE(a.b().windowOpen());
  // The callback gets the picks in the order given, unsorted.
  EXPECT_TRUE(a.b().answer(id, {2, 0}));
  EXPECT_EQ(got, (std::vector<int>{2, 0}));
  EXPECT_FALSE(a.b().windowOpen());
  EXPECT_FALSE(a.b().answer(id, {0}));  // answered once
}

TEST(Decisions, WindowsQueueAndScriptedAnswersComeOnTheNextFrame) {
  bt::ScriptedDecisions script({{1}, {7}});  // the second does not fit: the fewest picks instead
  Arena a;
  a.decisions = &script;
  for (int i = 0; i < 2; ++i) a.card(R"({"tag": "c", "ctype": 2})");
  a.start();
  bt::drawCards(a.b(), 2);
  std::vector<bt::Picks> answers;
  auto record = [&](bt::Battle&, const bt::Decision&, const bt::Picks& p) { answers.push_back(p); };
  a.b().openDecision(handPick(a.b(), 1), record);
  // Opened while the first window still waits, so it queues behind it and takes the second
  // scripted answer.
  a.b().openDecision(handPick(a.b(), 1, 1), record);
  EXPECT_TRUE(answers.empty());
  a.b().tick();
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(a.b().windowOpen());
  a.b().tick();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (bt::Picks{1}));
  // The script's 7 is no valid position. This window needs at least one pick, so it gets the first
  // option.
  EXPECT_EQ(answers[1], (bt::Picks{0}));
  EXPECT_FALSE(a.b().windowOpen());
  EXPECT_EQ(a.countLines("decision "), 4u);
}

// A few turns' worth of the kernel's work, driven by one seed and a script
// of choices; returns the whole log.
std::string scenario(std::uint64_t seed) {
  // Five turns open five windows and the script lists three answers. The function supplies the
  // rest from the turn number, for example position 1 on turn 5 with four options, so the choices
  // depend on the battle's state alone.
  bt::ScriptedDecisions script({{0}, {1}, {}}, [](const bt::Battle& b, const bt::Decision& d) {
    return bt::Picks{static_cast<int>(b.turn % d.options())};
  });
  Arena a;
  a.decisions = &script;
  a.con("weak", R"({"expire": 1, "debuff": true, "expireAtEnd": true})")
      .con("poison", R"({"expire": 1})")
      .con("spike", R"({"event": "dmg", "play": {"range": "enemy", "dmg": 1, "strX": 0, "dtype": 3}})")
      .con("drawpower", R"({"event": "turn", "play": {"range": "self", "draw": 1}})")
      .con("str")
      .relic("Fang", R"({"event": "battle_start", "play": {"range": "enemies", "poison": 2}})")
      .relic("Drum", R"({"event": "kill", "play": {"range": "self", "heal": 3}})");
  // Every third card from the first is a Guard, which makes four Guards and eight Strikes.
  for (int i = 0; i < 12; ++i)
    a.card(i % 3 ? R"({"tag": "Strike", "ctype": 1, "range": "rnd", "dmg": 6, "dmgRnd": 3})"
                 : R"({"tag": "Guard", "ctype": 2, "range": "self", "armor": 5, "weak": 1})");
  bt::Battle& b = a.start(seed);
  for (int i = 0; i < 3; ++i) a.enemy(18 + i * 4, R"("spike": 1)");
  a.set(a.hero(), "drawpower", 1);
  bt::shuffleDeck(b);
  bt::drawCards(b, std::nullopt, true);
  bt::fireAll(b, vm::Key("battle_start"), bt::kNoUnit);
  for (int turn = 1; turn <= 5; ++turn) {
    b.turn = turn;
    b.turnSide = bt::kPlayerSide;
    bt::fire(b, b.hero, vm::Key("turn"), b.hero);
    for (int i = 0; i < 3 && !b.piles.hand.empty(); ++i) {
      b.beginAction();
      // A copy, because the card's effects may change the hand and leave a reference into it
      // dangling. That is why played is set on both the copy and the card in the hand.
      bt::Card card = b.piles.hand.front();
      card.played = true;
      b.piles.hand.front().played = true;
      bt::playCard(b, card.rec, b.hero, b.hero, true, true);
      // The copy shares its record with the card in the hand, so this mark is what lets cleanHand
      // take out the played card.
      card.rec->set("dead", true);
      bt::cleanHand(b);
      a.settle();
    }
    b.openDecision(handPick(b, 1), [](bt::Battle& bb, const bt::Decision& d, const bt::Picks& p) {
      for (int i : p)
        if (bt::Card* c = bb.piles.find(d.cards[static_cast<std::size_t>(i)])) c->rec->set("hold", true);
    });
    a.settle();
    bt::discardHand(b);
    // Loops over a copy, since burying a unit can change the battle's own list during the loop.
    for (bt::UnitId u : std::vector<bt::UnitId>(b.units)) {
      bt::tickConditions(b, u, true);
      if (b.unit(u).side == bt::kEnemySide && b.unit(u).alive()) bt::takeDmg(b, b.hero, 4, 1, 0, u, true);
      if (double p = b.stat(u, vm::Key("poison")); p > 0) bt::doPoison(b, u, p);
      // Comes after both the attack and the poison, so a unit killed by either is buried in the
      // same pass.
      if (b.unit(u).dead) bt::buryUnit(b, u);
    }
    bt::drawCards(b);
    a.settle();
  }
  return b.log.text();
}

TEST(Determinism, SameSeedAndChoicesGiveTheSameLog) {
  std::string first = scenario(42), second = scenario(42);
  // Two nearly empty logs would be equal as well, so the scenario has to have done a fair amount
  // of work.
  EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 300);
  EXPECT_EQ(first, second);
  // A different seed must change the log, or the equality above would say nothing about the random
  // draws.
  EXPECT_NE(first, scenario(43));
}

}  // namespace

namespace {

TEST(Limits, FramesPerBattleAreBoundedAndReportedOnce) {
  vmtest::Arena a;
  a.limits.ticksPerBattle = 50;
  a.start();
  int runs = 0;
  // Reports Busy on each frame, so the battle never becomes quiet and the frame limit is what ends
  // the run.
  a.b().clock.everyFrame([&] {
    ++runs;
    return vm::battle::Clock::Step::Busy;
  });
  a.b().runUntilQuiet();
  EXPECT_EQ(runs, 50);
  EXPECT_TRUE(a.b().limitHit(vm::battle::LimitKind::TicksPerBattle));
  EXPECT_FALSE(a.b().tick());  // the battle goes on, the report is not repeated
  // The frame past the limit still ran its callback, although tick() returned false.
  EXPECT_EQ(runs, 51);
  EXPECT_EQ(a.services.count("bug battle limit reached: ticks per battle"), 1u);
}

}  // namespace
