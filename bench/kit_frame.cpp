// A frame of the framework kit: a screen of 40 bar buttons with labels
// behind the pointer input layer, the pointer moving over them (hover,
// brightening, the hint bar's text changing) and 5 toasts shown, drawn at
// 1280x720. Reported as CPU time per frame; KitFrameNoDraw leaves out the
// drawing (the kit's own work alone). The counter textRenders counts the
// text textures made per frame: only a changed hint makes one.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/director.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "platform/app.h"
#include "platform/events.h"
#include "platform/text.h"
#include "src/injectScrGUI.h"

namespace p = vm::platform;

namespace {

void ensureInit() {
  if (p::initialized()) return;
  p::Config cfg;
  cfg.headless = true;
  cfg.audio = false;
  p::init(cfg);
}

struct KitScreen {
  vm::LocalGroupRef g;
  std::vector<p::TextRef> labels;
};

KitScreen build() {
  p::resetForTest();
  vm::scaleGraphics = 2;
  vm::contentW = 1280;
  vm::contentH = 720;
  vm::setupHints();
  vm::setupToasts();
  vm::director().reset();
  KitScreen ks;
  vm::director().registerScreen("bench/kit", [&ks](const vm::Value&) {
    auto g = std::make_shared<vm::LocalGroup>();
    g->name = "bench";
    auto bg = p::newRect(g, 640, 360, 1280, 720);
    bg->setFillColor(0.15f, 0.12f, 0.2f);
    for (int i = 0; i < 40; ++i) {
      auto b = p::newGroup(g);
      b->x = 150 + (i % 5) * 245;
      b->y = 120 + (i / 5) * 62;
      auto bar = vm::add_bar("black_bar", 220);
      b->insert(bar);
      auto t = p::newText(b, "Button " + std::to_string(i + 1), 0, 0, vm::mainFont(), 28, 0, p::TextAlign::Center);
      ks.labels.push_back(t);
      auto btn = vm::newBtn(b);
      btn->w = 220;
      btn->h = 40;
      btn->hint = "The hint of button " + std::to_string(i + 1);
      btn->dtxt = t;
      vm::addOverOutBrightness(btn, bar);
      g->buttons->push_back(btn);
    }
    vm::inject(g, g->buttons);
    ks.g = g;
    return g;
  });
  vm::director().changeScene("bench/kit");
  for (int i = 0; i < 5; ++i) vm::show_msg("Toast number " + std::to_string(i + 1));
  return ks;
}

void keepToasts() {
  vm::ToastList* list = vm::toastList();
  if (!list) return;
  for (auto& t : list->toasts()) t->ttl = 7000;  // keep all five on screen
}

int hintRenders() {
  auto& h = vm::hintGroup();
  return h.tfHint ? h.tfHint->renders() : 0;
}

void runFrames(benchmark::State& state, bool draw) {
  ensureInit();
  KitScreen ks = build();
  p::frame();
  int step = 0;
  long renders0 = hintRenders();
  long frames = 0;
  for (auto _ : state) {
    // The pointer sweeps across the buttons: a new button every 4 frames.
    int i = (step / 4) % 40;
    double x = 150 + (i % 5) * 245 + (step % 4) * 3, y = 120 + (i / 5) * 62;
    ++step;
    keepToasts();
    if (draw) {
      p::injectMouseMove(x, y);
      p::frame();
    } else {
      // The kit's own work alone: the mouse event and the frame listeners
      // (hover test, hint, toast list), without the platform's drawing.
      p::Event m;
      m.name = "mouse";
      m.x = x;
      m.y = y;
      p::events::dispatch(m);
      p::Event f;
      f.name = "enterFrame";
      f.dt = 1000.0 / 60;
      p::events::dispatch(f);
    }
    ++frames;
  }
  state.counters["hintRenders/frame"] = benchmark::Counter(double(hintRenders() - renders0) / double(frames));
  vm::director().reset();
  vm::setToastSink(nullptr);
  p::resetForTest();
}

void KitFrame(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(KitFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void KitFrameNoDraw(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(KitFrameNoDraw)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
