// A run screen opened through the scene switcher: the game's screens
// registered over stand-ins for the ones not built yet, the records at their
// defaults in a fresh documents folder, English texts, toasts caught, and
// taps on buttons at their content position.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/modal.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "core/scene_kit.h"
#include "platform/http.h"
#include "src/screens.h"
#include "support/testdirs.h"
#include "support/testkit.h"

namespace vmtest {

class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    vm::setDocumentsDir(docs);
    vm::setRecordDefaults();
    vm::scaleGraphics = 2;
    vm::director().reset();
    vm::forgetSceneChange();
    standIns.addAll();
    vm::registerScreens();
    vm::setupLanguages("en");
    vm::setupHints();
    vm::setupToasts();
    vm::setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    oldLog = vm::setLogSink([this](std::string_view t) { lines.emplace_back(t); });
  }
  void TearDown() override {
    vm::closeAllModals();
    vm::director().reset();
    vm::forgetSceneChange();
    vm::setToastSink(nullptr);
    vm::setLogSink(oldLog);
    vm::settings()->remove("db_db");
    vm::setDocumentsDir("");
  }
  // Runs frames until the current scene has that name and its fade is over.
  vm::LocalGroupRef waitFor(const std::string& name, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      kit.frame();
      auto s = vm::director().getCurrHandler();
      if (s && s->name == name && !vm::changingscene()) {
        kit.frames(40);  // the fade back
        return s;
      }
    }
    return nullptr;
  }
  vm::LocalGroupRef scene() const { return vm::director().getCurrHandler(); }
  void tap(const vm::BtnRef& b) {
    ASSERT_TRUE(b && b->obj);
    double x = 0, y = 0;
    b->obj->localToContent(0, 0, x, y);
    kit.tap(x, y);
  }
  void tap(const vm::platform::ObjRef& o) {
    double x = 0, y = 0;
    o->localToContent(0, 0, x, y);
    kit.tap(x, y);
  }
  bool toasted(const std::string& text) const {
    for (const auto& t : toasts)
      if (t == text) return true;
    return false;
  }
  // Lets the network answer and the frames that deliver it run.
  void network() {
    vm::http::pollUntilIdle(10000);
    kit.frames(2);
  }

  Kit kit;
  std::string docs = freshDir("screen");
  StandIns standIns;
  std::vector<std::string> toasts, lines;
  vm::LogSink oldLog;
};

}  // namespace vmtest
