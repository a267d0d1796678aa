// The shipped catalogue as the game prepares it (potion index, condition
// plays), read without the files library.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "content/catalogue.h"

namespace vmtest {

inline vm::Catalogue loadShippedCatalogue() {
  vm::CatalogueSource src;
  src.read = [](const std::string& file) -> std::optional<std::string> {
    std::ifstream in(std::string(VM_SOURCE_DIR) + "/content/json/" + file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  vm::Catalogue c = vm::loadCatalogueFrom(src, false);
  c.fillPotionIndex();
  c.normaliseConditionPlays();
  return c;
}

inline const vm::Catalogue& shippedCatalogue() {
  static const vm::Catalogue c = loadShippedCatalogue();
  return c;
}

}  // namespace vmtest
