// The game core: the start-up to the first scene with all content loaded
// (catalogue, packs, art, sounds), in frames and in milliseconds of CPU;
// and a save of the run and the profile with a 40-card deck.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "core/main.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "platform/app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

std::string freshDocs(const char* what) {
  auto d = fs::temp_directory_path() / (std::string("vellmoor-bench-") + what);
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// Frames from the end of the start-up chunk until the first scene (a
// stand-in for the menu) is built; steps_frames: until the last step ran.
void StartupToFirstScene(benchmark::State& st) {
  auto quiet = vm::setLogSink([](std::string_view) {});
  for (auto _ : st) {
    std::string docs = freshDocs("core-startup");
    vm::platform::Config cfg;
    cfg.headless = true;
    vm::platform::init(cfg);
    vm::director().reset();
    bool built = false;
    vm::director().registerScreen("src/screenMenu", [&built](const vm::Value&) {
      built = true;
      auto g = std::make_shared<vm::LocalGroup>();
      g->name = "menu";
      return g;
    });
    double cpu0 = cpuMs();
    auto t0 = Clock::now();
    vm::allowStartUpAgain();
    vm::startUp({docs});
    double chunkCpu = cpuMs() - cpu0;
    int frames = 0, stepFrames = 0;
    double worst = 0;
    while (!built && frames < 200) {
      auto f0 = Clock::now();
      vm::platform::frame();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
      ++frames;
      if (!stepFrames && vm::startupSteps().finished()) stepFrames = frames;
    }
    st.counters["chunk_cpu_ms"] = chunkCpu;
    st.counters["cpu_ms"] = cpuMs() - cpu0;
    st.counters["wall_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    st.counters["steps_frames"] = stepFrames;
    st.counters["scene_frames"] = frames;
    st.counters["frame_max_ms"] = worst;
    vm::director().reset();
    vm::platform::shutdown();
    fs::remove_all(docs);
  }
  vm::setLogSink(quiet);
}
BENCHMARK(StartupToFirstScene)->Unit(benchmark::kMillisecond)->Iterations(3);

// saveGame with a run of 40 catalogue cards: the run file, then the
// profile, each kept as its backup first.
void SaveRunAndProfile(benchmark::State& st) {
  auto quiet = vm::setLogSink([](std::string_view) {});
  std::string docs = freshDocs("core-save");
  vm::setDocumentsDir(docs);
  vm::loadGameCatalogue();
  vm::setRecordDefaults();
  vm::TableRef hero = vm::Table::make();
  hero->set("tag", "Bench");
  hero->set("class", "red");
  hero->set("hp", 80);
  hero->set("deck", vm::Table::make());
  vm::login_ini(*hero);
  vm::TableRef deck = vm::login_obj()->tbl("deck");
  const auto& cards = vm::catalogue().cards->items();
  for (std::size_t i = 0; deck->size() < 40; ++i) deck->push(vm::copyCardForRun(*cards[(i * 37) % cards.size()].asTable()));
  for (int i = 0; i < 50; ++i) vm::save_obj()->tbl("unlocks")->set("card_" + std::to_string(i), 2);
  std::size_t bytes = 0;
  for (auto _ : st) {
    bool ok = vm::saveGame();
    benchmark::DoNotOptimize(ok);
  }
  for (const char* f : {"save_red.json", "save04.json"}) bytes += fs::file_size(fs::path(docs) / f);
  st.counters["bytes"] = static_cast<double>(bytes);
  vm::setDocumentsDir("");
  fs::remove_all(docs);
  vm::setLogSink(quiet);
}
BENCHMARK(SaveRunAndProfile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
