// A frame of each map point screen at 1280x720 in the headless renderer,
// over the shipped catalogue and a run of the shipped hero: the shop with
// its stock, the tavern's panel, the wheel turning at full speed, the
// memory game, the skull gate on its circle with sparks on two skulls, and
// the forge's merge view with two cards and its preview. Reported as CPU
// time per frame (the whole frame: input, animators, drawing).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/loot.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/modal.h"
#include "platform/app.h"
#include "src/pointScreens.h"
#include "src/screenForge.h"
#include "src/screenMini.h"

namespace p = vm::platform;
using namespace vm;

namespace {

void ensureInit() {
  static bool done = false;
  if (done) return;
  done = true;
  p::Config cfg;
  cfg.headless = true;
  cfg.audio = false;
  p::init(cfg);
  std::string docs = (std::filesystem::temp_directory_path() / "vellmoor_bench_points").string();
  std::filesystem::create_directories(docs);
  setDocumentsDir(docs);
  resetLanguage();
  language().add_lang_xml("en");
  language().setLanguage("en");
  loadGameCatalogue();
  prepareCatalogue(catalogue(), resourcePackReader());
}

// A fresh run and the scene of the module, shown at once (no fade).
LocalGroupRef show(const std::string& module, Value prms = {}, const std::function<void()>& before = {}) {
  ensureInit();
  p::resetForTest();
  scaleGraphics = 2;
  contentW = 1280;
  contentH = 720;
  setupHints();
  setRecordDefaults();
  director().reset();
  registerPointScreens();
  ConstTableRef hero = heroes()->at(1).asTable();
  login_ini(*hero);
  runRng().seed(5);
  TableRef map = Table::make();
  map->set(k::lvl, 1);
  login_obj()->set(k::map, map);
  login_obj()->set(k::money, 300);
  save_obj()->set(k::hammers, 30);
  fillCardLoot();
  fillRelicLoot();
  if (before) before();
  director().changeScene(prms, module);
  for (int i = 0; i < 3; ++i) p::frame();
  return director().getCurrHandler();
}

void frames(benchmark::State& state) {
  for (auto _ : state) p::frame();
  state.SetLabel("ms per frame: see time");
}

void Shop(benchmark::State& state) {
  show("src/screenShop");
  frames(state);
}

void Tavern(benchmark::State& state) {
  show("src/screenRest");
  frames(state);
}

void WheelTurning(benchmark::State& state) {
  TableRef prms = Table::make();
  prms->set(k::gtype, "wheel");
  auto scene = show("src/screenMini", Value(prms));
  MiniScene* m = miniScene(*scene);
  m->wheel->tap();
  for (int i = 0; i < 200; ++i) p::frame();  // at full speed
  frames(state);
}

void Memory(benchmark::State& state) {
  TableRef prms = Table::make();
  prms->set(k::gtype, "match");
  show("src/screenMini", Value(prms));
  frames(state);
}

void SkullGate(benchmark::State& state) {
  TableRef prms = Table::make();
  prms->set(k::winsByClass, 3);
  // Act 4 open and two skulls held: four emitters spark.
  show("src/screenSkulls", Value(prms), [] {
    save_obj()->set(k::act4, true);
    for (const char* s : {"Skull Blue", "Skull Green"}) login_obj()->tbl(k::relics)->set(Key(s), true);
  });
  frames(state);
}

void ForgeMerge(benchmark::State& state) {
  auto scene = show("src/screenForge");
  ForgeScene* f = forgeScene(*scene);
  f->merge->act(std::nullopt);
  // Each slot takes the first card its pick window offers.
  for (auto& slot : f->slots) {
    slot->act(std::nullopt);
    if (ModalRef w = topModal()) w->buttons->at(0)->act(std::nullopt);
    for (int i = 0; i < 3; ++i) p::frame();
  }
  frames(state);
}

}  // namespace

BENCHMARK(Shop)->Unit(benchmark::kMillisecond);
BENCHMARK(Tavern)->Unit(benchmark::kMillisecond);
BENCHMARK(WheelTurning)->Unit(benchmark::kMillisecond);
BENCHMARK(Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(SkullGate)->Unit(benchmark::kMillisecond);
BENCHMARK(ForgeMerge)->Unit(benchmark::kMillisecond);
