// The wheel of fortune's sectors and motion, the memory game's pairs and
// flips.
#include "core/minigames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "content/card_obj.h"
#include "points_fixture.h"

using namespace vm;

namespace {

// Drives the wheel, its clock and the memory board by hand, frame by frame, with no display. Card
// lists come from the fixture's catalogue through miniCardList and then feed wheelSectors or
// memoryCards, with a fixed seed behind the draws. A wheel goes tap, step, tap, step until it
// stops. On the board a flip comes first, and settle then judges the card just turned.
class Mini : public vmtest::PointsFixture {};

// Keeps the list's order, so the same helper serves the test of which sectors exist and the test
// of how they are shuffled.
std::vector<std::string> txts(const TableRef& sectors) {
  std::vector<std::string> out;
  for (auto& v : sectors->items()) out.push_back(v.asTable()->str(k::txt));
  return out;
}

}  // namespace

TEST_F(Mini, SectorsByActAndCurses) {
  TableRef map = Table::make();
  for (int act : {1, 3}) {
    // The act is read from the run's map, so it has to be in place before the sectors are made.
    map->set(k::lvl, act);
    run->set(k::map, map);
    Rng gen(5);
    TableRef list = miniCardList(catalogue(), gen);
    TableRef sectors = wheelSectors(*run, list, gen);
    auto names = txts(sectors);
    // Compared as a set because the order of the sectors depends on the generator.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"money", "relic", "heal", "removecard", "dmg", "curse"}));
    for (auto& v : sectors->items()) {
      ConstTableRef s = v.asTable();
      std::string t = s->str(k::txt);
      if (t == "money") {
        // Money grows with the act: 100 in act 1, 300 in act 3. The damage and heal values below
        // stay the same in both.
        EXPECT_EQ(s->num(k::money), 100 * act);
      }
      if (t == "curse") {
        EXPECT_EQ(s->str(k::card), "Doubt");
      }
      if (t == "dmg") {
        EXPECT_EQ(s->num(k::dmg), 10);
      }
      if (t == "heal") {
        EXPECT_EQ(s->num(k::heal), 1);
      }
    }
  }
  // Without a curse in the list: five sectors of 72 degrees.
  TableRef noCurse = Table::make();
  noCurse->push(catalogue().findCard("Strike")->shallowCopy());
  Rng gen(5);
  TableRef five = wheelSectors(*run, noCurse, gen);
  EXPECT_EQ(five->size(), 5u);
  EXPECT_DOUBLE_EQ(Wheel(5).sectorAngle(), 72);
  EXPECT_DOUBLE_EQ(Wheel(6).sectorAngle(), 60);
  // The order follows the seed.
  std::set<std::vector<std::string>> orders;
  for (std::uint64_t s = 1; s <= 10; ++s) {
    Rng g(s);
    orders.insert(txts(wheelSectors(*run, noCurse, g)));
  }
  // Five sectors have 120 possible orders, so ten seeds may collide now and then; four different
  // orders are enough to show a shuffle.
  EXPECT_GT(orders.size(), 3u);
}

TEST_F(Mini, TheWheelNeverStopsUntilBrakedAndBrakesOnlyAboveSpeedFive) {
  Wheel w(6);
  // Six sectors are 60 degrees each, so the wheel starts at 30.
  EXPECT_DOUBLE_EQ(w.rotation(), 30) << "turned by half a sector";
  EXPECT_EQ(w.tap(), Wheel::Tap::Started);
  int firstBrakable = 0;
  for (int f = 1; f <= 2000; ++f) {
    EXPECT_FALSE(w.step());
    // Frames count from 1, which leaves 0 free to mean that speed 5 has not been passed yet.
    if (!firstBrakable && w.speed() > 5) firstBrakable = f;
  }
  EXPECT_EQ(firstBrakable, 21) << "v passes 5 on the 21st frame";
  EXPECT_NEAR(w.speed(), 14.7, 1e-6);
  EXPECT_FALSE(w.stopped());

  Wheel slow(6);
  slow.tap();
  // Ten frames are well short of the 21 needed to pass speed 5, so the next tap comes too early.
  for (int f = 0; f < 10; ++f) slow.step();
  EXPECT_LE(slow.speed(), 5);
  EXPECT_EQ(slow.tap(), Wheel::Tap::Ignored) << "no brake at speed 5 or less";
  for (int f = 0; f < 500; ++f) slow.step();
  EXPECT_FALSE(slow.stopped());
}

TEST_F(Mini, BrakedAtTopSpeedTheWheelStopsAfter248FramesAndAboutTwoTurns) {
  Wheel w(5);
  w.tap();
  // Long enough to reach top speed, so the braking distance measured below has a fixed starting
  // speed.
  for (int f = 0; f < 1000; ++f) w.step();
  double before = w.rotation();
  EXPECT_EQ(w.tap(), Wheel::Tap::Braked);
  EXPECT_EQ(w.tap(), Wheel::Tap::Ignored) << "one brake";
  int frames = 0;
  // The limit turns a wheel that fails to stop into a failed count instead of a test that hangs.
  while (!w.stopped() && frames < 1000) {
    w.step();
    ++frames;
  }
  EXPECT_EQ(frames, 248);
  // The rotation keeps adding up past 360: 730 degrees are two full turns and 10 more.
  EXPECT_NEAR(w.rotation() - before, 730, 15);
  EXPECT_EQ(w.tap(), Wheel::Tap::Ignored) << "a stopped wheel does nothing";
  EXPECT_FALSE(w.step());
}

TEST_F(Mini, TheSectorUnderThePointerIsTheLabelNearestToIt) {
  // For a table of rotations, the label nearest to the pointer (angle 0)
  // measured as screen distance.
  for (int n : {5, 6}) {
    for (double extra = 0; extra < 720; extra += 7.3) {
      Wheel w(n);
      w.tap();
      // Forty frames take the wheel past speed 5. With a slower wheel the next tap would be
      // ignored and the loop that waits for the stop would not end.
      for (int f = 0; f < 40; ++f) w.step();
      // brake, then stop
      w.tap();
      while (!w.stopped()) w.step();
      int best = -1;
      double bestD = 1e9;
      // Labels lie on a circle of radius 60 and the pointer outside it at x 130, so a label at
      // angle 0 is 70 away and the distance grows as it turns from there.
      const double r = 60, px = 130, py = 0;
      for (int i = 0; i < n; ++i) {
        double a = w.labelAngle(i) * M_PI / 180;
        // The squared distance ranks the labels just as the distance does, so no root is taken.
        double d = std::pow(r * std::cos(a) - px, 2) + std::pow(r * std::sin(a) - py, 2);
        if (d < bestD) bestD = d, best = i;
      }
      EXPECT_EQ(w.sectorUnderPointer(), best);
    }
  }
}

TEST_F(Mini, TheClockStepsSixtyTimesASecondWhateverTheFrameRate) {
  for (double frameMs : {1000.0 / 60, 1000.0 / 30, 1000.0 / 144, 1000.0 / 59}) {
    WheelClock clock(0);
    int steps = 0;
    double t = 0;
    for (int f = 0; f < 600; ++f) {
      // The clock is given the time since the start, not the length of the frame.
      t += frameMs;
      steps += clock.due(t);
    }
    // At 30 frames a second, 600 frames last 20000 ms and owe 1200 steps. The margin allows one
    // step not yet due at the end.
    EXPECT_NEAR(steps, t * 60 / 1000, 1.01) << frameMs;
  }
  // A stalled display does not run the wheel away.
  WheelClock stall(0);
  // Five seconds would owe 300 steps; one call hands out 8 at most here.
  EXPECT_EQ(stall.due(5000), 8);
}

TEST_F(Mini, MemoryPairsAreTwoCopiesOfEachKind) {
  run->set(k::class_, "red");
  Rng gen(11);
  TableRef list = miniCardList(catalogue(), gen);
  TableRef cards = memoryCards(*run, list, gen);
  // Rarities 0..3 of red, a curse, a colourless rarity 2.
  ASSERT_EQ(cards->size(), 12u);
  std::map<std::string, int> count;
  // Addresses, not tags, tell whether the two cards of a pair are separate tables.
  std::set<const Table*> distinct;
  for (auto& v : cards->items()) {
    count[v.asTable()->str(k::tag)]++;
    distinct.insert(v.tablePtr());
    EXPECT_NE(v.asTable(), catalogue().findCard(v.asTable()->str(k::tag)));
  }
  EXPECT_EQ(distinct.size(), 12u) << "every card its own copy";
  for (auto& [tag, n] : count) EXPECT_EQ(n, 2) << tag;
  EXPECT_TRUE(count.count("Doubt"));
  EXPECT_TRUE(count.count("Grey Two"));
  // A class with no card of some kinds gives fewer pairs.
  run->set(k::class_, "blue");
  // Three kinds are left for blue, two cards each. The same list serves both classes, as the class
  // is looked up when the pairs are made.
  EXPECT_EQ(memoryCards(*run, list, gen)->size(), 6u) << "rarity 1, the curse, the colourless card";
}

TEST_F(Mini, SixFlipsFindAtMostThreePairsAndAMismatchCanBeFlippedAgain) {
  // Cards A A B B C C D D (positions 0..7).
  TableRef cards = Table::make();
  for (const char* t : {"A", "A", "B", "B", "C", "C", "D", "D"}) {
    TableRef c = Table::make();
    c->set(k::tag, t);
    cards->push(c);
  }
  MemoryBoard b(8);
  EXPECT_EQ(b.flipsLeft(), 6);
  ASSERT_TRUE(b.flip(0));
  EXPECT_EQ(b.settle(0, *cards).kind, MemoryBoard::Outcome::Kind::Alone);
  // A refused flip costs nothing: two flips succeed before the count is read below, and 6 has
  // become 4.
  EXPECT_FALSE(b.flip(0)) << "face up already";
  ASSERT_TRUE(b.flip(2));
  auto miss = b.settle(2, *cards);
  EXPECT_EQ(miss.kind, MemoryBoard::Outcome::Kind::Mismatch);
  EXPECT_EQ(miss.other, 0u);
  // The caller turns a mismatch down, both cards of it; a card left face up would refuse the next
  // flip.
  b.turnDown(0);
  b.turnDown(2);
  EXPECT_EQ(b.flipsLeft(), 4);
  ASSERT_TRUE(b.flip(0)) << "a mismatched card can be flipped again";
  b.settle(0, *cards);
  ASSERT_TRUE(b.flip(1));
  auto pair = b.settle(1, *cards);
  EXPECT_EQ(pair.kind, MemoryBoard::Outcome::Kind::Pair);
  EXPECT_EQ(pair.other, 0u);
  EXPECT_TRUE(b.gone(0) && b.gone(1));
  // Two flips are still left here, so the refusal comes from the card being gone.
  EXPECT_FALSE(b.flip(1));
  ASSERT_TRUE(b.flip(4));
  b.settle(4, *cards);
  ASSERT_TRUE(b.flip(5));
  EXPECT_EQ(b.settle(5, *cards).kind, MemoryBoard::Outcome::Kind::Pair);
  EXPECT_EQ(b.flipsLeft(), 0);
  EXPECT_FALSE(b.flip(6)) << "no flips left";
  // The mismatch used up two of the six flips, which leaves enough for two pairs.
  EXPECT_EQ(b.pairsFound(), 2);

  // The best six flips find three pairs.
  MemoryBoard best(8);
  // Neighbouring positions match, so each two flips make a pair and the two D cards stay on the
  // board.
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u}) {
    best.flip(i);
    best.settle(i, *cards);
  }
  EXPECT_EQ(best.pairsFound(), 3);
}
