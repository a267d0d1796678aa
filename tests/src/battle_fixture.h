// The game started headless (the start-up's steps, a stand-in menu), a run
// of the shipped mech hero, and battles opened through the scene switcher with
// the real battle screen, with helpers to drive them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "battle/commands.h"
#include "battle/turn_flow.h"
#include "content/catalogue.h"
#include "content/run_content.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/loot.h"
#include "core/main.h"
#include "core/packs.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikScale.h"
#include "platform/files.h"
#include "platform/gameservices.h"
#include "platform/timer.h"
#include "platform/tween.h"
#include "src/screenBattle.h"
#include "src/screens.h"
#include "core/scene_kit.h"
#include "support/testdirs.h"
#include "support/testkit.h"

namespace vmtest {

class BattleScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    docs = freshDir("battle-docs");
    oldTemp = vm::platform::dirPath(vm::platform::Temporary);
    vm::platform::setDirPath(vm::platform::Temporary, freshDir("battle-temp"));
    vm::director().reset();
    vm::forgetSceneChange();
    // The game's screens, then stand-ins over the ones a battle leads to
    // (the end screen stays the game's own).
    vm::registerScreens();
    for (auto [m, n] : {std::pair{"src/screenMenu", "menu"}, {"src/screenMap", "map"},
                        {"src/screenSkulls", "skulls"}, {"src/screenEvent", "event"}})
      standIns.add(m, n);
    vm::allowStartUpAgain();
    oldServices = vm::platform::gameServices();
    oldPlayer = vm::playerName;
    vm::startUp({docs});
    for (int i = 0; i < 120 && standIns.built.empty(); ++i) kit.frame();
    ASSERT_FALSE(standIns.built.empty()) << "the start-up never reached the menu";
    kit.frames(40);
  }
  void TearDown() override {
    vm::director().reset();
    vm::forgetSceneChange();
    vm::build() = vm::BuildFlags();
    vm::build().derive();
    vm::platform::setDirPath(vm::platform::Temporary, oldTemp);
    // The start-up's game service and player name stay with this test.
    vm::platform::setGameServices(oldServices);
    vm::playerName = oldPlayer;
  }

  // A run of the mech hero, the one these battles are written for, at act
  // 1 (by default the profile has seen the first battle's tutorial).
  void startRun(bool tutorialSeen = true) {
    vm::TableRef hs = vm::heroes();
    ASSERT_TRUE(hs && hs->size() > 0);
    const vm::Table* hero = hs->at(1).tablePtr();
    for (const vm::Value& h : hs->items())
      if (h.tablePtr() && h.tablePtr()->str(vm::k::class_) == "mech") {
        hero = h.tablePtr();
        break;
      }
    ASSERT_TRUE(hero);
    vm::login_ini(*hero);
    vm::fillCardLoot();
    vm::map_rebuild(1);
    vm::runRng().seed(77);
    vm::save_obj()->set(vm::k::tutorial1, tutorialSeen);
  }
  // The first normal squad of the catalogue at a level.
  vm::TableRef pointOf(const std::string& ptype, int lvl, std::string squadTag = {}) {
    vm::TableRef p = vm::Table::make();
    p->set("ptype", ptype);
    p->set("lvl", lvl);
    vm::ConstTableRef list = vm::catalogueList(vm::catalogue(), ptype == "elite" ? "elites" : ptype == "boss" ? "bosses" : "parties");
    for (const vm::Value& s : list->items())
      if (const vm::Table* t = s.tablePtr(); t && (squadTag.empty() ? t->num("lvl") == lvl : t->str("tag") == squadTag)) {
        p->set("party", t->deepCopy());
        break;
      }
    return p;
  }
  // Opens the battle through the fade; the frames until it is the scene.
  int open(const vm::TableRef& point, std::uint64_t seed = 5) {
    vm::nextBattleSeed() = seed;
    vm::show_battle(point);
    for (int i = 1; i <= 60; ++i) {
      kit.frame();
      if (auto s = vm::director().getCurrHandler(); s && s->name == std::string("battle")) {
        scene = s;
        bs = vm::battleSceneOf(*s);
        return i;
      }
    }
    return -1;
  }
  vm::battle::Battle& b() { return *bs->battle; }
  // Frames until the player may act or the battle has a verdict.
  int untilPlayer(int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (b().ended || vm::battle::awaitingPlayer(b())) return i;
      kit.frame();
    }
    return -1;
  }
  // Plays every card it can, each on its first target (the weakest enemy
  // for an attack), through the battle's command.
  int playWhatFits() {
    int played = 0;
    for (int guard = 0; guard < 30 && !b().ended; ++guard) {
      bool any = false;
      for (const vm::battle::Card& c : std::vector<vm::battle::Card>(b().piles.hand)) {
        if (!vm::battle::playable(b(), c.id)) continue;
        auto targets = vm::battle::targetsFor(b(), c.id);
        if (targets.empty()) continue;
        vm::battle::UnitId t = targets.front();
        for (auto u : targets)
          if (b().unit(u).side != 1 && b().hp(u) < b().hp(t)) t = u;
        if (vm::battle::tryPlay(b(), c.id, t) == vm::battle::PlayResult::Played) {
          ++played;
          any = true;
          kit.frames(2);
          break;
        }
      }
      if (!any) break;
    }
    return played;
  }
  // Where the end-turn button is on screen.
  std::pair<double, double> turnButton() const {
    double x = 0, y = 0;
    bs->turnBtn->obj->localToContent(0, 0, x, y);
    return {x, y};
  }

  Kit kit;
  StandIns standIns;
  std::string docs, oldTemp;
  std::shared_ptr<vm::platform::GameServices> oldServices;
  std::optional<std::string> oldPlayer;
  vm::LocalGroupRef scene;
  vm::BattleScene* bs = nullptr;
};

}  // namespace vmtest
