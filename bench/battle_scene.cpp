// A frame of the battle scene: the shipped hero against five enemies, twelve
// statuses on the field, ten cards in the hand, on the player's turn with
// the figures idling, the pointer moving over the enemies and now and then
// a stack changing (a floating text rises, the icons and intents redraw),
// at 1280x720. BattleSceneFrameNoDraw is the scene's own work (the battle's
// frame, its events, the views and their animations) without the drawing;
// BattleSceneFrame is the whole frame with the headless software renderer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "battle/piles.h"
#include "battle/stacks.h"
#include "battle/turn_flow.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/loot.h"
#include "core/main.h"
#include "core/packs.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikScale.h"
#include "platform/app.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/tween.h"
#include "src/screenBattle.h"
#include "src/screens.h"

namespace p = vm::platform;

namespace {

vm::BattleScene* scene = nullptr;
vm::LocalGroupRef sceneRef;

bool setUp() {
  if (scene) return true;
  p::Config cfg;
  cfg.headless = true;
  cfg.audio = false;
  if (!p::initialized() && !p::init(cfg)) return false;
  static std::string docs = (std::filesystem::temp_directory_path() / "vellmoor-bench-battle").string();
  std::filesystem::create_directories(docs);
  p::setDirPath(p::Temporary, docs);
  vm::director().reset();
  vm::director().registerScreen("src/screenMenu", [](const vm::Value&) {
    auto g = std::make_shared<vm::LocalGroup>();
    g->name = "menu";
    return g;
  });
  vm::registerScreens();
  vm::startUp({docs});
  for (int i = 0; i < 200; ++i) p::frame();
  vm::TableRef hs = vm::heroes();
  if (!hs || hs->size() == 0) return false;
  vm::login_ini(*hs->at(1).tablePtr());
  vm::save_obj()->set(vm::k::tutorial1, true);  // no tutorial window over the fight
  vm::fillCardLoot();
  vm::map_rebuild(1);
  vm::TableRef point = vm::Table::make();
  point->set("ptype", "battle");
  vm::TableRef party = vm::Table::make();
  party->set("tag", "Five");
  party->set("lvl", 1);
  party->set("units", vm::Table::list({"Goblin Slinger", "Goblin Sneak", "Goblin Cutter", "Goblin Hacker", "Goblin Guard"}));
  point->set("party", party);
  vm::nextBattleSeed() = 9;
  vm::show_battle(point);
  for (int i = 0; i < 60 && !scene; ++i) {
    p::frame();
    if (auto s = vm::director().getCurrHandler(); s && s->name == std::string("battle")) {
      sceneRef = s;
      scene = vm::battleSceneOf(*s);
    }
  }
  if (!scene) return false;
  vm::battle::Battle& b = *scene->battle;
  for (int i = 0; i < 2000 && !vm::battle::awaitingPlayer(b); ++i) p::frame();
  // Twelve statuses: two on the hero, two on each enemy.
  const char* names[] = {"weak", "vulnerable", "poison", "str", "artifact", "thornmail"};
  int k = 0;
  vm::battle::addStat(b, b.hero, vm::Key("str"), 2);
  vm::battle::addStat(b, b.hero, vm::Key("focus"), 1);
  for (vm::battle::UnitId u : b.units)
    if (b.unit(u).side != 1)
      for (int j = 0; j < 2; ++j) vm::battle::addStat(b, u, vm::Key(names[(k++) % 6]), 3);
  // Ten cards in the hand.
  while (b.piles.hand.size() < 10 && !b.piles.deck.empty()) vm::battle::drawCard(b);
  while (b.piles.hand.size() < 10) vm::battle::drawCards(b, 1);
  for (int i = 0; i < 120; ++i) p::frame();
  return true;
}

void run(benchmark::State& state, bool draw) {
  if (!setUp()) {
    state.SkipWithError("the battle did not open");
    return;
  }
  vm::battle::Battle& b = *scene->battle;
  std::vector<vm::battle::UnitId> enemies;
  for (vm::battle::UnitId u : b.units)
    if (b.unit(u).side != 1) enemies.push_back(u);
  long step = 0;
  for (auto _ : state) {
    ++step;
    vm::battle::UnitId e = enemies[static_cast<std::size_t>(step / 30) % enemies.size()];
    auto [x, y] = scene->screenPoint(e, 0, -25);
    if (step % 45 == 0) vm::battle::addStat(b, e, vm::Key("weak"), 1);
    if (step % 45 == 22) vm::battle::addStat(b, e, vm::Key("weak"), -1);
    if (draw) {
      p::injectMouseMove(x, y);
      p::frame();
    } else {
      // The frame without its drawing: the pointer's event, the scene's
      // frame, the tweens and the sprites advancing.
      p::Event m;
      m.name = "mouse";
      m.x = x;
      m.y = y;
      p::events::dispatch(m);
      scene->frame();
      double now = p::getTimer() + step * 1000.0 / 60;
      p::tween::update(now);
      for (auto& [id, v] : scene->views)
        if (auto body = v->getBody()) body->advance(now);
    }
  }
  state.counters["textsShown"] = static_cast<double>(b.log.count<vm::battle::EvText>());
}

void BattleSceneFrameNoDraw(benchmark::State& state) { run(state, false); }
BENCHMARK(BattleSceneFrameNoDraw)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BattleSceneFrame(benchmark::State& state) { run(state, true); }
BENCHMARK(BattleSceneFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
