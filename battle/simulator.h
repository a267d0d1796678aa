// Whole battles headless, from a map point to the verdict, under a policy
// that plays for the player: the way tests, benchmarks and the balance
// table (tools/sim, `vellmoor-sim`) see a battle.
//
//   TableRef run = runForHero(cat, *hero);
//   SimResult r = simulate(cat, *run, *point, seed, Policy::Greedy);
//
// The run and the map point are copied: the caller's records stay as they
// are. The same seed and policy give the same result and the same log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "battle/battle.h"

namespace vm::battle {

enum class Policy : std::uint8_t {
  Random,  // any card the player may play now, on any of its targets; the turn ends when none is left
  Greedy,  // the card with the most damage and block per energy, on the weakest target
  Planner, // the hand's best set for the energy left (battle/sim_planner.h): powers and costly cards too
};
// The policy of a name ("random", "greedy", "planner"), nothing for another.
std::optional<Policy> policyNamed(std::string_view name);
const char* policyName(Policy p);

struct SimLimits {
  std::int64_t frames = 2'000'000;  // battle frames (fast mode jumps count)
  int turns = 100;                  // turn numbers; past them the battle is given up
  int playsPerTurn = 60;            // cards a turn; then the turn is ended
};

struct SimResult {
  Verdict verdict = Verdict::None;  // None: stopped by a limit or with nothing left to run
  bool stalled = false;             // nothing was left to run without a verdict
  int turns = 0;
  std::int64_t frames = 0;     // battle frames (ticks), jumped ones included
  std::int64_t framesRun = 0;  // the frames fast mode ran
  double hpLeft = 0, hpMax = 0;     // the hero's at the end
  int cardsPlayed = 0;
  // How many events of each kind the battle logged (BattleEvent's order).
  std::array<std::int64_t, std::variant_size_v<BattleEvent>> events{};
  template <class T>
  std::int64_t count() const {
    return events[EventIndex<T, BattleEvent>::value];
  }
};

// keepLog: the battle keeps its whole event log (tests compare it; `log`
// gets it); otherwise events are only counted.
SimResult simulate(const Catalogue& cat, const Table& run, const Table& mapPoint, std::uint64_t seed, Policy policy,
                   const SimLimits& limits = {}, ConstTableRef heroRecord = nullptr,
                   std::vector<BattleEvent>* log = nullptr);

// A run record for a hero record (`hero_obj`): hit points, gold, identity,
// labels, a deck of catalogue copies of its cards, its starting relics with
// their run bonuses, and the run defaults the battle reads.
TableRef runForHero(const Catalogue& cat, const Table& hero);

// A relic's `login` on a run: numbers add to the run's (a change of the
// maximum hit points heals as much), anything else replaces the field.
void applyRunLogin(Table& run, const Table& login);

// A map point of a kind ("battle", "elite", "boss", "treasure") holding a
// copy of a squad.
TableRef pointForSquad(const std::string& ptype, const Table& squad);

// What a policy plays next: a live hand card and its target, or nothing
// (the turn ends). `gen` draws the policy's own choices.
struct Move {
  CardId card = 0;
  UnitId target = kNoUnit;
};
std::optional<Move> choosePlay(Battle& b, Policy policy, Rng& gen);

}  // namespace vm::battle
