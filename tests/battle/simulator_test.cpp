// Whole battles headless under a policy: the same seed gives the same
// battle, and every squad of the shipped catalogue is fought to a verdict
// by every shipped hero.
#include <gtest/gtest.h>

#include "arena.h"
#include "battle/simulator.h"
#include "content/keys.h"
#include "shipped.h"
#include "support/records.h"

namespace {

using namespace vmtest;

const char* kLists[][2] = {{"parties", "battle"}, {"elites", "elite"}, {"bosses", "boss"}};

TEST(Simulator, TheSameSeedAndPolicyGiveTheSameBattle) {
  const vm::Catalogue& cat = shippedCatalogue();
  ASSERT_FALSE(shippedHeroes().empty());
  vm::TableRef hero = shippedHeroes().front();
  vm::TableRef run = bt::runForHero(cat, *hero);
  const vm::TableRef before = run->deepCopy();
  for (const auto& [list, ptype] : kLists) {
    vm::ConstTableRef squad = const_cast<vm::Catalogue&>(cat).member(list)->at(1).asTable();
    vm::TableRef point = bt::pointForSquad(ptype, *squad);
    for (bt::Policy policy : {bt::Policy::Random, bt::Policy::Greedy, bt::Policy::Planner}) {
      SCOPED_TRACE(std::string(ptype) + " " + bt::policyName(policy));
      std::vector<bt::BattleEvent> first, second, other;
      bt::SimResult a = bt::simulate(cat, *run, *point, 42, policy, {}, hero, &first);
      bt::SimResult b = bt::simulate(cat, *run, *point, 42, policy, {}, hero, &second);
      bt::simulate(cat, *run, *point, 43, policy, {}, hero, &other);
      EXPECT_NE(a.verdict, bt::Verdict::None);
      EXPECT_EQ(a.verdict, b.verdict);
      EXPECT_EQ(a.turns, b.turns);
      EXPECT_EQ(a.frames, b.frames);
      EXPECT_EQ(a.hpLeft, b.hpLeft);
      EXPECT_EQ(a.cardsPlayed, b.cardsPlayed);
      EXPECT_EQ(a.events, b.events);
      ASSERT_EQ(first.size(), second.size());
      for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(bt::describe(first[i]), bt::describe(second[i])) << i;
      EXPECT_GT(a.cardsPlayed, 0);
      EXPECT_EQ(a.count<bt::EvEnd>(), 1);
      // Another seed is another battle.
      bool same = first.size() == other.size();
      for (std::size_t i = 0; same && i < first.size(); ++i) same = bt::describe(first[i]) == bt::describe(other[i]);
      EXPECT_FALSE(same);
    }
  }
  EXPECT_THAT(run, DeepEquals(before));  // the caller's run is left as it was
}

// The planner plays what greedy leaves in the hand (powers, costly cards)
// and wins more: every hero against the first act's elites.
TEST(Simulator, ThePlannerWinsMoreThanGreedy) {
  const vm::Catalogue& cat = shippedCatalogue();
  int greedy = 0, planner = 0, battles = 0;
  for (const vm::TableRef& hero : shippedHeroes()) {
    vm::TableRef run = bt::runForHero(cat, *hero);
    for (const vm::Value& v : const_cast<vm::Catalogue&>(cat).member("elites")->items()) {
      if (v.tablePtr()->num("lvl") != 1) continue;
      vm::TableRef point = bt::pointForSquad("elite", *v.tablePtr());
      for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        ++battles;
        greedy += bt::simulate(cat, *run, *point, seed, bt::Policy::Greedy, {}, hero).verdict == bt::Verdict::Victory;
        planner += bt::simulate(cat, *run, *point, seed, bt::Policy::Planner, {}, hero).verdict == bt::Verdict::Victory;
      }
    }
  }
  EXPECT_GT(battles, 50);
  EXPECT_GT(planner, greedy + battles / 10) << "planner " << planner << ", greedy " << greedy << " of " << battles;
}

TEST(Simulator, EverySquadIsFoughtToAVerdictByEveryHero) {
  const vm::Catalogue& cat = shippedCatalogue();
  ASSERT_FALSE(shippedHeroes().empty());
  bt::SimLimits limits;
  limits.frames = 200'000;  // about an hour of play
  int battles = 0;
  // Twenty seeds a squad, shared out among the heroes in turn (eight
  // heroes times twenty would take too long for one test).
  std::vector<vm::TableRef> runs;
  for (const vm::TableRef& hero : shippedHeroes()) runs.push_back(bt::runForHero(cat, *hero));
  {
    for (const auto& [list, ptype] : kLists)
      for (const vm::Value& v : const_cast<vm::Catalogue&>(cat).member(list)->items()) {
        const vm::Table& squad = *v.tablePtr();
        vm::TableRef point = bt::pointForSquad(ptype, squad);
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
          const std::size_t h = static_cast<std::size_t>(seed - 1) % runs.size();
          const vm::TableRef& hero = shippedHeroes()[h];
          const vm::TableRef& run = runs[h];
          bt::SimResult r = bt::simulate(cat, *run, *point, seed, bt::Policy::Greedy, limits, hero);
          ++battles;
          ASSERT_NE(r.verdict, bt::Verdict::None)
              << hero->str("tag") << " vs " << squad.str("tag") << " (" << ptype << " " << squad.num("lvl")
              << ") seed " << seed << ": " << r.turns << " turns, " << r.frames << " frames"
              << (r.stalled ? ", stalled" : "");
          EXPECT_LT(r.frames, limits.frames);
          EXPECT_EQ(r.count<bt::EvLimit>(), 0) << squad.str("tag") << " seed " << seed;
        }
      }
  }
  EXPECT_GT(battles, 1000);
}

}  // namespace
