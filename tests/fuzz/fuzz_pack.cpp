// Content packs through the check pass: the input holds the files of one
// pack "p", separated by zero bytes, in the order hero, conditions, the
// first and second card files, relics, potions. The start-up's preparation
// of the catalogue loads them (packs, potion index, normalisations, the
// packs' check pass), then the whole check pass runs. Findings are data
// errors, never a crash.
#include <cstdint>
#include <map>
#include <string>

#include "content/catalogue.h"
#include "content/catalogue_check.h"
#include "core/packs.h"
#include "framework/buildflags.h"
#include "framework/log.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    vm::setLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  static const char* const names[] = {"stuff/hero_p.json",    "stuff/conditions_p.json", "stuff/cards_p_1.json",
                                      "stuff/cards_p_2.json", "stuff/relics_p.json",     "stuff/potions_p.json"};
  std::map<std::string, std::string> files;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const char* name : names) {
    std::size_t cut = in.find('\0');
    if (!in.empty()) files[name] = std::string(in.substr(0, cut));
    in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  }
  files["stuff/_mods_list.json"] = R"([{"pack": "p", "author": "fuzz"}])";
  vm::PackReader read = [&](const std::string& name) -> std::optional<std::string> {
    auto it = files.find(name);
    if (it == files.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  vm::Catalogue c = vm::loadCatalogueFrom(vm::CatalogueSource{}, false);
  vm::prepareCatalogue(c, read);
  std::vector<vm::CheckIssue> issues = vm::checkCatalogue(c);
  for (const auto& i : issues) (void)i.text();
  vm::heroes()->clear();
  vm::log_texts().clear();
  return 0;
}
