// The fixture of the view tests: the headless stage, the shipped catalogue
// and texts, the records at their defaults with a fresh run of a class, a
// scene with the pointer input layer and a control layer, and toasts and
// console lines caught.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/modal.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/text.h"
#include "src/injectScrGUI.h"
#include "support/testdirs.h"
#include "support/testkit.h"

namespace vmtest {

class ViewFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vm::resetLanguage();
    for (const auto& id : vm::gameLanguages()) vm::language().add_lang_xml(id);
    vm::language().setLanguage("en");
    vm::loadGameCatalogue();
    vm::prepareCatalogue(vm::catalogue(), vm::resourcePackReader());
  }
  static void TearDownTestSuite() {
    vm::installCatalogue(vm::Catalogue());
    vm::resetLanguage();
    vm::platform::setTextLanguage("en");
  }

  void SetUp() override {
    vm::setDocumentsDir(docs);
    vm::scaleGraphics = 2;
    vm::contentW = 1280;
    vm::contentH = 720;
    vm::setRecordDefaults();
    run = vm::login_obj();
    run->set(vm::k::class_, "red");
    run->set(vm::k::dead, false);
    vm::resetRun(*run, false);
    vm::setupHints();
    vm::setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    oldLog = vm::setLogSink([this](std::string_view t) { lines.emplace_back(t); });
    scene = std::make_shared<vm::LocalGroup>();
    kit.stage()->insert(0, scene);
    vm::inject(scene, scene->buttons);
    facemc = vm::platform::newGroup(scene);
  }
  void TearDown() override {
    vm::closeAllModals();
    vm::setToastSink(nullptr);
    vm::setLogSink(oldLog);
    vm::setDocumentsDir("");
    vm::language().setLanguage("en");
    vm::platform::setTextLanguage("en");
  }

  // The content position of an object's origin.
  static std::pair<double, double> at(const vm::platform::ObjRef& o) {
    double x = 0, y = 0;
    o->localToContent(0, 0, x, y);
    return {x, y};
  }
  void tap(const vm::platform::ObjRef& o) {
    auto [x, y] = at(o);
    kit.tap(x, y);
  }
  bool toasted(const std::string& t) const {
    for (const auto& s : toasts)
      if (s == t) return true;
    return false;
  }
  vm::TableRef cardCopy(const char* tag) const { return vm::catalogue().cardFromTag(tag); }
  // Screenshots go to the test folder (the working folder of the tests).
  static std::string shotPath(const std::string& name) { return name; }

  Kit kit;
  std::string docs = freshDir("views");
  vm::TableRef run;
  vm::LocalGroupRef scene;
  vm::platform::GroupRef facemc;
  std::vector<std::string> toasts;
  std::vector<std::string> lines;
  vm::LogSink oldLog;
};

}  // namespace vmtest
