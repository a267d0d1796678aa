// The act maps: their shape over many seeds, the short and the ascend
// fourth act, the squads, the skull and the rebuild's healing.
#include "core/act_map.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "act_map_checks.h"
#include "content/data_enemies.h"
#include "run_fixture.h"

using namespace vm;

namespace {

// Joins the run fixture to the checker: enemiesJson() supplies made-up squads, expect() packs the
// squad lists with what a test expects of the map, and faults() turns the checker's list into one
// text, empty when the map holds.
class ActMap : public vmtest::RunFixture {
 protected:
  // Squads of every level a list may hold: normal battles 1-6, elites 1-5,
  // bosses 1-6.
  std::string enemiesJson() const override {
    std::string j = R"({"enemies":[{"tag":"Rat","hp":5}],)";
    // Writes two squads for a level, such as P1-1 and P1-2, and leaves out the comma only before
    // the first of a list. The prefixes keep the tags of the three lists apart, so a squad taken
    // from the wrong list shows up as a fault.
    auto list = [&](const char* name, const char* prefix, int top) {
      j += std::string("\"") + name + "\":[";
      for (int lvl = 1; lvl <= top; ++lvl)
        for (int i = 1; i <= 2; ++i)
          j += std::string(lvl == 1 && i == 1 ? "" : ",") + "{\"tag\":\"" + prefix + std::to_string(lvl) + "-" +
               std::to_string(i) + "\",\"lvl\":" + std::to_string(lvl) + ",\"units\":[\"Rat\"]}";
      j += "]";
    };
    list("parties", "P", 6);
    j += ",";
    list("elites", "E", 5);
    j += ",";
    list("bosses", "B", 6);
    return j + "}";
  }
  vmtest::ActMapExpect expect(int act, bool shortAct = false, bool forge = true) const {
    return {act, shortAct, forge, parties(), elites(), bosses()};
  }
  std::string faults(const Table& map, const vmtest::ActMapExpect& e) const {
    std::string out;
    for (const auto& f : vmtest::actMapFaults(map, e)) out += "\n  " + f;
    return out;
  }
};

}  // namespace

TEST_F(ActMap, EveryFullActHoldsItsShape) {
  std::map<std::string, int> types;
  int diagonals = 0, hidden = 0;
  for (int act : {1, 2, 3}) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
      // act is far below 7919, so no two pairs of act and seed share a generator seed.
      Rng gen(seed * 7919 + act);
      Table map;
      buildActMap(map, act, actMapSources(), gen);
      std::string f = faults(map, expect(act));
      // Stops at the first bad map, because the averages below mean little once a map is
      // malformed.
      ASSERT_TRUE(f.empty()) << "act " << act << ", seed " << seed << ":" << f;
      for (const Value& v : map.tbl("points")->items()) {
        ++types[v.get("ptype").asString()];
        diagonals += v.asTable()->has("nxt2");
        hidden += v.asTable()->flag("hidden");
      }
    }
  }
  // Each swap takes its share: about 20 quests less what the later swaps
  // took, 5-6 rests, 4-5 elites, 3-4 shops and treasures, one forge.
  const double maps = 450;
  // The 4 are the fixed rests of column 15, one to a row; the four treasures of column 9 enter the
  // same way below.
  EXPECT_NEAR(types["rest"] / maps, 4 + 5.5, 0.6);
  EXPECT_NEAR(types["elite"] / maps, 4.5, 0.3);
  EXPECT_NEAR(types["shop"] / maps, 3.5, 0.3);
  EXPECT_NEAR(types["treasure"] / maps, 4 + 3.5, 0.3);
  // Over 450 maps a tolerance of 0.01 lets at most 4 go without a forge: 4 / 450 is 0.0089, 5 /
  // 450 is 0.0111.
  EXPECT_NEAR(types["forge"] / maps, 1, 0.01);
  EXPECT_NEAR(types["quest"] / maps, 20 - 5.5 - 3.5 - 3.5 - 1, 0.8);
  EXPECT_NEAR(types["boss"] / maps, 1, 0);
  // Diagonals: 40 % of the points that have a row beside, fewer where
  // crossings and the edges stop them.
  EXPECT_GT(diagonals / maps, 10);
  // Columns 1 to 14 of four rows are 56 points, and 40 % of them is 22.4, so this bound sits just
  // above the share with no link stopped.
  EXPECT_LT(diagonals / maps, 24);
  EXPECT_GT(hidden / maps, 15);
}

TEST_F(ActMap, TheFourthActIsShortUnlessTheRunAscends) {
  Table map;
  Rng gen(5);
  buildActMap(map, 4, actMapSources(), gen);
  EXPECT_EQ(faults(map, expect(4, true)), "");
  EXPECT_EQ(map.tbl("points")->at(2).asTable()->tbl("party")->num("lvl"), 4);

  run->set("ascend", true);
  std::set<double> levels;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Rng g(seed);
    // The one table is refilled for each seed, the first time over the short map, so points left
    // from the build before would show as a fault.
    buildActMap(map, 4, actMapSources(), g);
    EXPECT_EQ(faults(map, expect(4)), "") << seed;
    for (const Value& v : map.tbl("points")->items())
      if (ConstTableRef party = v.asTable()->tbl("party")) levels.insert(party->num("lvl"));
  }
  // These are levels of squads, not of points: columns 1 to 9 and the boss give 4, columns 10 to
  // 15 give 5.
  EXPECT_EQ(levels, (std::set<double>{4, 5}));

  // Past the acts: the boss of act 6 and battles of level 7 fall back to
  // the highest squads there are.
  Rng g(3);
  buildActMap(map, 6, actMapSources(), g);
  // The checker looks only for a squad's tag in the lists, so a squad of a lower level passes,
  // while the points themselves must still read 6 and 7.
  EXPECT_EQ(faults(map, expect(6)), "");
}

TEST_F(ActMap, AForgeRestRunHasNoForge) {
  run->set("forgerest", true);
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Rng gen(seed);
    Table map;
    buildActMap(map, 2, actMapSources(), gen);
    EXPECT_EQ(faults(map, expect(2, false, false)), "") << seed;
  }
}

TEST_F(ActMap, TheSkullNeedsTheFourthActAndNoGreenSkull) {
  struct Case {
    bool act4, green;
    bool skull;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    // Both settings are written for each case, as the save and the run outlive one pass of the
    // loop.
    save_obj()->set("act4", c.act4);
    run->set("relics", c.green ? Table::record({{"Skull Green", true}}) : Table::make());
    int maps = 0, skulls = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      Rng gen(seed);
      Table map;
      buildActMap(map, 1, actMapSources(), gen);
      bool visibleElite = false;
      for (const Value& v : map.tbl("points")->items()) {
        skulls += v.asTable()->flag("skull");
        visibleElite |= v.get("ptype").asString() == "elite" && !v.asTable()->flag("hidden");
      }
      // Counts maps, not elites: a map has one skull at most and only a visible elite can bear it,
      // so a map without one adds nothing to either side of the comparison.
      maps += visibleElite;
    }
    EXPECT_EQ(skulls, c.skull ? maps : 0) << c.act4 << c.green;
  }
}

TEST_F(ActMap, SquadsFallBackToLowerLevels) {
  TableRef list = Table::list({Table::record({{"tag", "A"}, {"lvl", 1}}), Table::record({{"tag", "B"}, {"lvl", 3}})});
  struct Case {
    int wanted, firstDrop, nextDrop;
    std::set<std::string> got;
  } cases[] = {
      {3, 201, 201, {"B"}},
      {2, 201, 201, {"A"}},  // no level 2: after 201 redraws level 1
      {5, 201, 101, {"B"}},  // 5, then 4 after 201, 3 after 302
      {5, 201, 201, {"B"}},  // 5, 4 at 201, 3 at 402
      {0, 201, 201, {"A", "B"}},  // nothing fits: the 500th draw
  };
  for (const auto& c : cases) {
    // The tags over 60 seeds are compared as a set, so a case that expects one tag also fails if
    // the other squad turns up, and the last case needs both.
    std::set<std::string> got;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
      Rng gen(seed);
      TableRef s = chooseSquad(list, c.wanted, c.firstDrop, c.nextDrop, gen);
      got.insert(s->str("tag"));
      EXPECT_NE(s, list->at(1).asTable());  // a copy
    }
    EXPECT_EQ(got, c.got) << c.wanted << "/" << c.nextDrop;
  }
  Rng gen(1);
  EXPECT_FALSE(chooseSquad(Table::make(), 1, 201, 201, gen));
}

TEST_F(ActMap, ARebuildHealsDropsTheRewardsAndReplaysFromTheSeed) {
  run->set("hp", 12);
  run->set("hpmax", 80);
  run->set("eloot", Table::list({Table::make()}));
  TableRef map = run->tbl("map");
  // The checker reports a map that still has a point entered, so this must be gone after the
  // rebuild.
  map->set("point", 7);
  runRng().seed(99);
  map_rebuild(2);
  EXPECT_EQ(run->num("hp"), 80);
  EXPECT_EQ(dumpJson(run->get("eloot")), "[]");
  EXPECT_EQ(run->tbl("map"), map);  // the same record, refilled
  EXPECT_EQ(faults(*map, expect(2)), "");
  // Kept as text, because the second rebuild refills the same record and a handle to it would be
  // compared with itself.
  const std::string first = dumpJson(run->get("map"));
  // The rebuild draws from the run's generator, so it must be seeded again to give the same map.
  runRng().seed(99);
  map_rebuild(2);
  EXPECT_EQ(dumpJson(run->get("map")), first);
}
