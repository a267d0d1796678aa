// Art loading: one unit set on demand (descriptor, texture and sequences),
// one battle's worth of unit sprites, and the staged start-up loader's
// longest frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "art/artDisplay.h"
#include "art/ostrelArt.h"
#include "art/sheetData.h"
#include "platform/app.h"
#include "platform/texture.h"

namespace {

void startDisplay() {
  if (vm::platform::initialized()) return;
  vm::platform::Config cfg;
  cfg.headless = true;
  cfg.audio = false;
  vm::platform::init(cfg);
}

// Every set loaded from nothing, in table order, one per iteration.
void BM_LoadOneSet(benchmark::State& state) {
  startDisplay();
  vm::art::OstrelArt art;
  std::size_t i = 0;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vm::art::SetObj& s = *art.list[i++ % art.list.size()];
    s.sequences.clear();
    s.data_parsed = false;
    s.image.reset();
    vm::art::clearSheetDataCache();
    vm::platform::clearTextureCache();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    art.loadDataByObj(&s);
    benchmark::DoNotOptimize(s.image);
    benchmark::DoNotOptimize(s.sequences.data());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms > worst) worst = ms;
  }
  state.counters["slowest_set_ms"] = worst;
}
BENCHMARK(BM_LoadOneSet)->Unit(benchmark::kMillisecond);

// Ten unit sprites of loaded sets (a squad, the hero and pets), made and dropped.
void BM_TenUnitSprites(benchmark::State& state) {
  startDisplay();
  vm::platform::resetForTest();
  vm::art::OstrelArt art;
  const std::vector<std::string> names = {"warrior", "giant_rat", "skelet", "goblin_archer", "mag_black",
                                          "spider",  "minotaur",  "fox",    "sheep",         "dragon"};
  std::vector<vm::art::SetObj*> sets;
  for (const auto& n : names) {
    art.loadDataByObj(art.set(n));
    sets.push_back(art.set(n));
  }
  auto group = vm::platform::newGroup(vm::platform::stage());
  for (auto _ : state) {
    for (auto* s : sets) {
      auto spr = vm::art::newUnitSprite(group, *s, "idle_s");
      if (spr) spr->play();
    }
    state.PauseTiming();
    group->removeAllChildren();
    state.ResumeTiming();
  }
  group->removeSelf();
}
BENCHMARK(BM_TenUnitSprites)->Unit(benchmark::kMicrosecond);

// The six loader frames from a cold start; reports the longest one.
void BM_StagedLoaderLongestFrame(benchmark::State& state) {
  startDisplay();
  double longest = 0, sumWorst = 0;
  long runs = 0;
  double stages[6] = {0, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    vm::art::clearSheetDataCache();
    vm::platform::clearTextureCache();
    vm::art::OstrelArt art;
    art.add_decor("stuff2", 1);
    art.add_decor("stuff3", 1);
    state.ResumeTiming();
    double worst = 0;
    for (int i = 0; i < 6; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      art.frame();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      stages[i] = std::max(stages[i], ms);
      worst = std::max(worst, ms);
    }
    longest = std::max(longest, worst);
    sumWorst += worst;
    ++runs;
  }
  state.counters["longest_frame_ms"] = longest;  // worst over all runs
  state.counters["mean_longest_frame_ms"] = runs ? sumWorst / runs : 0;
  for (int i = 0; i < 6; ++i) state.counters["stage" + std::to_string(i + 1) + "_ms"] = stages[i];
}
BENCHMARK(BM_StagedLoaderLongestFrame)->Unit(benchmark::kMillisecond);

}  // namespace
