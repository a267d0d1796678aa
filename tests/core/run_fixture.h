// A run over a small catalogue written by the test: the records at their
// defaults, a fresh run of one class, the run's generator seeded, toasts
// and console lines caught.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/catalogue_fixture.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/value_json.h"

namespace vmtest {

class RunFixture : public ::testing::Test {
 protected:
  // The module files of the catalogue; tests override what they need.
  virtual std::string cardsJson() const { return R"({"cards":[]})"; }
  virtual std::string relicsJson() const { return R"({"relics":[]})"; }
  virtual std::string enemiesJson() const { return R"({})"; }

  void SetUp() override {
    CatalogueDir d;
    d.file("data_cards", cardsJson());
    d.file("data_relics", relicsJson());
    d.file("data_enemies", enemiesJson());
    vm::installCatalogue(d.load());
    vm::setRecordDefaults();
    run = vm::login_obj();
    run->set("class", "red");
    run->set("dead", false);
    vm::resetRun(*run, false);
    vm::vell()->remove("cards_log");
    vm::runRng().seed(1234);
    vm::setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    oldLog = vm::setLogSink([this](std::string_view t) { lines.emplace_back(t); });
  }
  void TearDown() override {
    vm::setToastSink(nullptr);
    vm::setLogSink(oldLog);
    vm::installCatalogue(vm::Catalogue());
    vm::vell()->remove("cards_log");
  }

  vm::TableRef deck() const { return run->tbl("deck"); }
  vm::ConstTableRef card(const char* tag) const { return vm::catalogue().findCard(tag); }
  bool logged(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  vm::TableRef run;
  std::vector<std::string> toasts;
  std::vector<std::string> lines;
  vm::LogSink oldLog;
};

}  // namespace vmtest
