// The start-up, frame by frame, as the game runs it headless: the title
// plate, the start-up chunk, then frames until every start-up step has run
// and the curtain has gone (at most 120). Each frame's time is a counter
// (f01, f02 ...), with frame_max_ms, frames_over_budget (16.7 ms) and
// chunk_ms (the work before the first frame); the same as time the game's
// thread itself spent (c01, c02 ..., cpu_frame_max_ms, cpu_frames_over_budget),
// which a busy machine does not inflate. HeadlessExit: opening the
// headless frame with sound and closing it again, the close timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/main.h"
#include "framework/director.h"
#include "framework/tavikLoading.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/text.h"

using namespace vm::platform;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
// CPU time of this thread in ms.
double threadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

Config headless(bool audio) {
  Config cfg;
  cfg.headless = true;
  cfg.audio = audio;
  return cfg;
}

void HeadlessExit(benchmark::State& st) {
  double total = 0;
  for (auto _ : st) {
    st.PauseTiming();
    init(headless(true));
    frame();
    st.ResumeTiming();
    auto t0 = Clock::now();
    shutdown();
    total += msSince(t0);
  }
  st.counters["close_ms"] = total / static_cast<double>(st.iterations());
}
BENCHMARK(HeadlessExit)->Unit(benchmark::kMillisecond)->Iterations(5);

void StartupFrames(benchmark::State& st) {
  for (auto _ : st) {
    auto docs = std::filesystem::temp_directory_path() / "vellmoor-bench-startup";
    std::filesystem::remove_all(docs);
    std::filesystem::create_directories(docs);
    init(headless(true));
    // As the executable does: the title on its plate, then the chunk.
    double cx = contentWidth() / 2.0, cy = contentHeight() / 2.0;
    auto title = newGroup(stage());
    auto plate = newRoundedRect(title, cx, cy, 520, 160, 18);
    plate->setFillColor(0.12f, 0.10f, 0.16f);
    plate->strokeWidth = 4;
    plate->setStrokeColor(0.75f, 0.6f, 0.25f);
    newText(title, "Vellmoor", cx, cy, "bold", 72)->setFillColor(0.95f, 0.85f, 0.55f);
    vm::allowStartUpAgain();
    auto t0 = Clock::now();
    vm::StartOptions o;
    o.documents = docs.string();
    vm::startUp(o);
    st.counters["chunk_ms"] = msSince(t0);
    // The start-up runs its own steps, one per frame.
    HookId titleHook = 0;
    titleHook = addFrameHook([&titleHook, title] {
      if (title->isRemoved() || !vm::director().getCurrHandler()) return;
      title->removeSelf();
      removeFrameHook(titleHook);
    });
    double worst = 0, cpuWorst = 0;
    int over = 0, cpuOver = 0;
    for (int f = 1; f <= 120; ++f) {
      auto t1 = Clock::now();
      double c1 = threadMs();
      frame();
      double ms = msSince(t1), cpu = threadMs() - c1;
      char name[8];
      std::snprintf(name, sizeof name, "f%02d", f);
      st.counters[name] = ms;
      std::snprintf(name, sizeof name, "c%02d", f);
      st.counters[name] = cpu;
      worst = std::max(worst, ms);
      cpuWorst = std::max(cpuWorst, cpu);
      over += ms > 1000.0 / 60 ? 1 : 0;
      cpuOver += cpu > 1000.0 / 60 ? 1 : 0;
      if (vm::startupSteps().finished() && !vm::loading_wnd()) break;
    }
    st.counters["frame_max_ms"] = worst;
    st.counters["frames_over_budget"] = over;
    st.counters["cpu_frame_max_ms"] = cpuWorst;
    st.counters["cpu_frames_over_budget"] = cpuOver;
    shutdown();
    std::filesystem::remove_all(docs);
  }
}
BENCHMARK(StartupFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
