// The catalogue's loading from its module files and the English names of
// its cards: the part of the catalogue that needs file access and the
// language manager (library vm_content_load).
#include "catalogue.h"
#include "card_obj.h"

#include <unordered_set>

#include "framework/buildflags.h"
#include "framework/tavikHelper.h"
#include "lang_bridge.h"
#include "platform/files.h"
#include "keys.h"

namespace vm {

std::string catalogueJsonDir() { return resourceDir() + "/content/json"; }

Catalogue loadCatalogue(const CatalogueLoadOptions& options) {
  std::string dir = options.dir.empty() ? catalogueJsonDir() : options.dir;
  CatalogueSource source;
  source.read = [dir](const std::string& file) { return platform::readPath(dir + "/" + file); };
  source.cardName = [](std::string_view tag) { addCardEnglishName(tag); };
  return loadCatalogueFrom(source, options.report);
}

void loadGameCatalogue() {
  installCatalogue(loadCatalogue());
  // Both are walked again after the content packs; neither changes what
  // it already did.
  catalogue().fillPotionIndex();
  catalogue().normaliseConditionPlays();
}

void Catalogue::addPackCards(const Table& packCards) {
  std::unordered_set<std::string> brought;
  for (const Value& v : packCards.items())
    if (const Table* t = v.tablePtr()) brought.insert(t->str(k::tag));
  auto& items = cards->items();
  std::vector<Value> kept;
  kept.reserve(items.size());
  for (auto& v : items) {
    const Table* t = v.tablePtr();
    if (t && brought.count(t->str(k::tag))) continue;
    kept.push_back(std::move(v));
  }
  items = std::move(kept);
  for (const Value& v : packCards.items()) {
    Table* t = v.tablePtr();
    if (!t) continue;
    storeCardCost(*t);
    std::string tag = t->str(k::tag);
    cards->push(v);
    if (tag.empty()) continue;
    cards_indexes->set(Key(tag), v);
    if (!build().options_debug) addCardEnglishName(tag);
  }
}

}  // namespace vm
