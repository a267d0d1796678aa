// The skull gate's forms by wins and act 4, its touches and its help spot.
#include "core/skull_gate.h"

#include <gtest/gtest.h>

#include "core/relics.h"
#include "core/stats.h"
#include "points_fixture.h"

using namespace vm;

namespace {
class Gate : public vmtest::PointsFixture {};
}  // namespace

TEST_F(Gate, FormsByWinsAndActFour) {
  struct Case {
    const char* name;
    int wins;
    bool act4Before;
    bool circle, act4After, unlockedNow;
    std::array<bool, 3> lit;
  };
  // The lights follow the count and stop at three, so five wins light no more than three do. Act 4
  // follows the count only upwards: once open it stays open at one win, though a single skull is
  // lit.
  const Case cases[] = {
      {"no wins", 0, false, false, false, false, {false, false, false}},
      {"two wins", 2, false, false, false, false, {true, true, false}},
      {"the third win opens act 4", 3, false, false, true, true, {true, true, true}},
      {"five wins", 5, false, false, true, true, {true, true, true}},
      {"act 4 open already", 3, true, true, true, false, {true, true, true}},
      {"act 4 open, the count fell", 1, true, true, true, false, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening the gate can set this mark in the save, so each case has to write its own starting
    // state.
    save_obj()->set(k::act4, c.act4Before);
    SkullGate g = openSkullGate(c.wins);
    EXPECT_EQ(g.wins, c.wins);
    EXPECT_EQ(save_obj()->num(k::winsByClass), c.wins);
    EXPECT_EQ(g.circle, c.circle);
    EXPECT_EQ(g.act4, c.act4After);
    EXPECT_EQ(save_obj()->flag(k::act4), c.act4After);
    // This reports the change, not the state: it is true only when act 4 was closed before and
    // this visit opened it.
    EXPECT_EQ(g.unlockedNow, c.unlockedNow);
    EXPECT_EQ(g.lit, c.lit);
  }
}

TEST_F(Gate, WithoutANumberTheClassesWithAWinAreCounted) {
  TableRef heroes = Table::make();
  for (const char* cls : {"red", "blue", "fire"}) {
    TableRef h = Table::make();
    h->set(k::class_, cls);
    heroes->push(h);
  }
  {
    // The guard lives only in this block, so the write to the shared catalogue is over before the
    // gate reads the heroes.
    Table::SharedWrite w("test heroes");
    catalogue().member("heroes")->mutableItems() = heroes->items();
  }
  setLoginStat("winsred", 2);
  setLoginStat("winsfire", 1);
  SkullGate g = openSkullGate(std::nullopt);
  // Classes are counted, not wins: red has two and fire one, which makes 2 rather than 3, and blue
  // has none.
  EXPECT_EQ(g.wins, 2);
  EXPECT_EQ(g.lit, (std::array<bool, 3>{true, true, false}));
}

TEST_F(Gate, HeldSkullsAndTheHelpSpotOncePerRun) {
  save_obj()->set(k::act4, true);
  hold({"Skull Blue", "Skull Green"});
  SkullGate g = openSkullGate(3);
  // The middle place belongs to Skull Red, the one not held.
  EXPECT_EQ(g.held, (std::array<bool, 3>{true, false, true}));
  EXPECT_TRUE(g.helpSpot);
  EXPECT_TRUE(skullHelp());
  for (auto s : kSkulls) EXPECT_TRUE(ownsRelic(s));
  EXPECT_EQ(getRunStat("skulls_help"), 1);
  EXPECT_EQ(getRunStat("skulls"), 0) << "no relic gain steps";
  EXPECT_FALSE(skullHelp()) << "once per run";
  // A new visit with the skulls lost: helped already, no spot.
  hold({});
  EXPECT_FALSE(openSkullGate(3).helpSpot);
  // A run holding all three skulls is never offered the spot.
  setRunStat("skulls_help", 0);
  hold({"Skull Blue", "Skull Red", "Skull Green"});
  EXPECT_FALSE(openSkullGate(3).helpSpot);
  // Nor is one with act 4 closed.
  hold({});
  save_obj()->set(k::act4, false);
  // One win is passed because three would open act 4 again.
  EXPECT_FALSE(openSkullGate(1).helpSpot);
}

TEST_F(Gate, TouchesLeadToTheMapTheCallbackOrTheEnd) {
  struct Case {
    bool first, callback, over;
    GateStep want;
  };
  // A first touch leads to the map only when neither flag is set. On later touches the callback
  // goes before the end of the run, so both together give Callback.
  const Case cases[] = {
      {true, false, false, GateStep::Map},       {true, true, false, GateStep::Continue},
      {true, false, true, GateStep::Continue},   {true, true, true, GateStep::Continue},
      {false, true, false, GateStep::Callback},  {false, true, true, GateStep::Callback},
      {false, false, true, GateStep::End},       {false, false, false, GateStep::Map},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gateTouch(c.first, c.callback, c.over), c.want) << c.first << c.callback << c.over;
}
