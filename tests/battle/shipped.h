// The shipped catalogue as the game prepares it (potion index, condition
// plays) and the shipped heroes, read without the files library.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "framework/value_json.h"

namespace vmtest {

// A file of the source tree, nothing when it is missing.
inline std::optional<std::string> sourceFile(const std::string& path) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline vm::Catalogue loadShippedCatalogue() {
  vm::CatalogueSource src;
  src.read = [](const std::string& file) { return sourceFile("content/json/" + file); };
  vm::Catalogue c = vm::loadCatalogueFrom(src, false);
  c.fillPotionIndex();
  c.normaliseConditionPlays();
  return c;
}

inline const vm::Catalogue& shippedCatalogue() {
  static const vm::Catalogue c = loadShippedCatalogue();
  return c;
}

// The heroes of the shipped content packs ("stuff/hero_<pack>.json").
inline const std::vector<vm::TableRef>& shippedHeroes() {
  static const std::vector<vm::TableRef> heroes = [] {
    std::vector<vm::TableRef> out;
    auto list = sourceFile("stuff/_mods_list.json");
    auto packs = list ? vm::parseJson(*list) : std::nullopt;
    if (!packs || !packs->isTable()) return out;
    for (const vm::Value& p : packs->asTable()->items()) {
      const vm::Table* pack = p.tablePtr();
      if (!pack) continue;
      auto text = sourceFile("stuff/hero_" + pack->str("pack") + ".json");
      auto hero = text ? vm::parseJson(*text) : std::nullopt;
      if (hero && hero->isTable()) out.push_back(hero->asTable());
    }
    return out;
  }();
  return heroes;
}

}  // namespace vmtest
