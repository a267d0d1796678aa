// A small catalogue folder for tests: module files written into a fresh
// temporary folder, loaded without reports.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "content/catalogue.h"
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

}  // namespace vmtest
