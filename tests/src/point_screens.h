// Headless scenes of the map's points over the shipped catalogue: a run of
// a shipped hero, the point screens registered under their module names,
// stand-ins for the screens they lead to (map, end, forge when not tested),
// toasts caught, and helpers that tap buttons and windows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/card_pick.h"
#include "core/loot.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/scene_kit.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/modal.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "platform/clock.h"
#include "src/pointScreens.h"
#include "support/testdirs.h"
#include "support/testkit.h"

namespace vmtest {

class PointScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vm::resetLanguage();
    vm::language().add_lang_xml("en");
    vm::language().setLanguage("en");
    vm::loadGameCatalogue();
    vm::prepareCatalogue(vm::catalogue(), vm::resourcePackReader());
  }
  static void TearDownTestSuite() {
    vm::installCatalogue(vm::Catalogue());
    vm::login_obj()->clear();
    vm::resetLanguage();
  }

  void SetUp() override {
    vm::setDocumentsDir(docs);
    vm::setRecordDefaults();
    vm::director().reset();
    vm::forgetSceneChange();
    vm::closeAllModals();
    vm::scaleGraphics = 2;
    vm::contentW = 1280;
    vm::contentH = 720;
    vm::setupHints();
    sounds = recordSounds();
    vm::setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    vm::registerPointScreens();
    for (auto [m, n] : std::vector<std::pair<std::string, std::string>>{
             {"src/screenMap", "map"}, {"src/screenEnd", "end"}, {"src/screenBattle", "battle"}})
      standIns.add(m, n);
    startRun();
  }
  void TearDown() override {
    vm::closeAllModals();
    vm::director().reset();
    vm::forgetSceneChange();
    vm::setToastSink(nullptr);
    restoreSounds();
    vm::setDocumentsDir("");
  }

  // A fresh run of the first shipped hero, seeded.
  void startRun(std::uint64_t seed = 77) {
    vm::ConstTableRef hero;
    for (const auto& h : vm::heroes()->items())
      if (!hero && h.tablePtr()) hero = h.asTable();
    ASSERT_TRUE(hero) << "no shipped hero";
    vm::login_ini(*hero);
    vm::runRng().seed(seed);
    run = vm::login_obj();
    run->set(vm::k::money, 300);
    vm::TableRef map = vm::Table::make();
    map->set(vm::k::lvl, 1);
    run->set(vm::k::map, map);
    vm::fillCardLoot();
    vm::fillRelicLoot();
  }

  // Enters a scene through its entry operation and the fade; the scene.
  vm::LocalGroupRef enter(const std::function<void()>& show, int frames = 60) {
    show();
    kit.frames(frames);
    return vm::director().getCurrHandler();
  }
  std::string sceneName() const {
    auto s = vm::director().getCurrHandler();
    return s ? s->name.value_or("") : "";
  }
  // Frames until the scene of that name is shown (at most limit).
  bool waitFor(const std::string& name, int limit = 90) {
    for (int i = 0; i < limit && sceneName() != name; ++i) kit.frame();
    return sceneName() == name;
  }

  // The content position of a button's object.
  static std::pair<double, double> where(const vm::BtnRef& b) {
    double x = 0, y = 0;
    b->obj->localToContent(0, 0, x, y);
    return {x, y};
  }
  void tap(const vm::BtnRef& b) {
    ASSERT_TRUE(b);
    auto [x, y] = where(b);
    kit.tap(x, y);
  }
  void hover(const vm::BtnRef& b) {
    auto [x, y] = where(b);
    kit.hover(x, y);
  }
  // The question window of the layer (the top window), or null.
  vm::MsgMcRef question() const {
    vm::ModalRef top = vm::topModal();
    if (!top) return nullptr;
    for (const auto& c : top->group->children())
      if (auto m = std::dynamic_pointer_cast<vm::MsgMc>(c)) return m;
    return nullptr;
  }
  void answer(bool ok) {
    auto q = question();
    ASSERT_TRUE(q) << "no question window";
    tap(ok ? q->ok : q->cancel);
  }
  // The open pick window (the top window), or null.
  static std::shared_ptr<vm::PickMc> pickWindow() {
    vm::ModalRef top = vm::topModal();
    if (!top) return nullptr;
    for (const auto& c : top->group->children())
      if (auto p = std::dynamic_pointer_cast<vm::PickMc>(c)) return p;
    return nullptr;
  }
  // Taps the i-th choice (0-based) of the open pick window: its cards in
  // grid order, then its options. An upgrade's question is answered OK.
  void pickInWindow(std::size_t i) {
    auto pick = pickWindow();
    ASSERT_TRUE(pick) << "no pick window";
    kit.frames(40);  // the cards fly in
    std::size_t cards = pick->cardButtons.size();
    ASSERT_LT(i, cards + pick->options.size());
    if (i >= cards) {
      tap(pick->options[i - cards]);
      return;
    }
    tap(pick->cardButtons[i]);
    vm::ModalRef top = vm::topModal();
    if (!top || pick->closed) return;
    for (const auto& c : top->group->children())
      if (auto conf = std::dynamic_pointer_cast<vm::FaceWindow>(c); conf && conf != pick) {
        ASSERT_FALSE(top->buttons->empty());
        tap(top->buttons->at(0));
        return;
      }
  }
  std::size_t pickChoices() const {
    auto pick = pickWindow();
    return pick ? pick->cardButtons.size() + pick->options.size() : 0;
  }
  bool toasted(const std::string& text) const {
    for (const auto& t : toasts)
      if (t == text) return true;
    return false;
  }
  vm::TableRef deck() const { return run->tbl(vm::k::deck); }
  void shot(const std::string& name) {
    kit.frame();
    kit.screenshot(name);
  }

  Kit kit;
  std::string docs = freshDir("points");
  StandIns standIns;
  std::shared_ptr<SoundRecorder::Log> sounds;
  std::vector<std::string> toasts;
  vm::TableRef run;
};

}  // namespace vmtest
