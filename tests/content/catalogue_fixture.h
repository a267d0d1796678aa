// A small catalogue folder for tests: module files written into a fresh
// temporary folder, loaded without reports.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "content/catalogue.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

namespace vmtest {

struct CatalogueDir {
  std::string dir = freshDir("catalogue");
  CatalogueDir& file(const std::string& module, const std::string& json) {
    std::ofstream(dir + "/" + module + ".json", std::ios::binary) << json;
    return *this;
  }
  vm::Catalogue load() const {
    vm::CatalogueLoadOptions o;
    o.dir = dir;
    o.report = false;
    return vm::loadCatalogue(o);
  }
};

// A record from JSON text (an empty record, and a test failure, when the
// text is no JSON table).
inline vm::TableRef parseRecord(const char* json) {
  auto v = vm::parseJson(json);
  EXPECT_TRUE(v && v->isTable()) << json;
  return v && v->isTable() ? v->asTable() : vm::Table::make();
}

// The game's own catalogue as it ships, loaded once for every test that
// only reads it.
inline const vm::Catalogue& shippedCatalogue() {
  static const vm::Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  return c;
}

}  // namespace vmtest
