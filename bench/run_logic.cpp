// The run logic over the shipped catalogue: one act map, a card reward and
// a relic draw; and the sweep of ten thousand seeded maps through every
// rule a map must hold (a fault stops the benchmark with an error).
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/core/act_map_checks.h"
#include "content/catalogue.h"
#include "content/data_enemies.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/loot.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/globals.h"
#include "framework/log.h"

namespace {

// The shipped catalogue and a fresh run of the mech hero, once.
void setUpRun() {
  static bool done = [] {
    vm::setLogSink([](std::string_view) {});
    vm::installCatalogue(vm::loadCatalogue({.dir = "", .report = false}));
    vm::setRecordDefaults();
    vm::Table& run = *vm::login_obj();
    run.set(vm::k::class_, "mech");
    vm::resetRun(run, false);
    vm::runRng().seed(42);
    vm::fillCardLoot();
    vm::fillRelicLoot();
    return true;
  }();
  (void)done;
}

void ActMap(benchmark::State& st) {
  setUpRun();
  const vm::ActMapSources src = vm::actMapSources();
  vm::Rng gen(7);
  vm::Table map;
  for (auto _ : st) {
    vm::buildActMap(map, 1, src, gen);
    benchmark::DoNotOptimize(map.tbl(vm::k::points)->size());
  }
}
BENCHMARK(ActMap)->Unit(benchmark::kMicrosecond);

void CardReward(benchmark::State& st) {
  setUpRun();
  vm::login_obj()->tbl(vm::k::map)->set(vm::k::lvl, 2);  // upgrades may come
  for (auto _ : st) benchmark::DoNotOptimize(vm::getCardLoot(3));
}
BENCHMARK(CardReward)->Unit(benchmark::kMicrosecond);

// A chest's relic from a pool as a run starts it (filled once, no relic
// owned): the tier search from the end and the take.
void RelicDraw(benchmark::State& st) {
  setUpRun();
  vm::Table& run = *vm::login_obj();
  const vm::TableRef fresh = run.tbl(vm::k::rloot)->listCopy();
  for (auto _ : st) {
    st.PauseTiming();
    run.set(vm::k::rloot, fresh->listCopy());
    st.ResumeTiming();
    benchmark::DoNotOptimize(vm::getRelicLoot(2, false));
  }
}
BENCHMARK(RelicDraw)->Unit(benchmark::kMicrosecond);

// Ten thousand seeds: acts 1-3, the short fourth act and an ascend one.
void MapSweep(benchmark::State& st) {
  setUpRun();
  vm::ActMapSources src = vm::actMapSources();
  vm::ActMapSources ascend = src;
  ascend.ascend = true;
  std::size_t faults = 0, maps = 0;
  std::string first;
  for (auto _ : st) {
    for (std::uint64_t seed = 1; seed <= 10000; ++seed) {
      const int act = static_cast<int>(seed % 5) + 1;  // 1, 2, 3, 4 short, 5 = 4 ascending
      const bool ascending = act == 5;
      vm::Rng gen(seed);
      vm::Table map;
      vm::buildActMap(map, ascending ? 4 : act, ascending ? ascend : src, gen);
      vmtest::ActMapExpect e{ascending ? 4 : act, act == 4, true, vm::parties(), vm::elites(), vm::bosses()};
      auto found = vmtest::actMapFaults(map, e);
      ++maps;
      faults += found.size();
      if (!found.empty() && first.empty()) first = "seed " + std::to_string(seed) + ": " + found.front();
    }
  }
  st.counters["maps"] = static_cast<double>(maps);
  st.counters["faults"] = static_cast<double>(faults);
  if (faults) st.SkipWithError(first.c_str());
}
BENCHMARK(MapSweep)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
