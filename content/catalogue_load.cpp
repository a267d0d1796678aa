// The catalogue's loading from its module files and the English names of
// its cards: the part of the catalogue that needs file access and the
// language manager (library vm_content_load).
#include "catalogue.h"
#include "card_obj.h"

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

int Catalogue::addPackCards(const Table& packCards) {
  Table::SharedWrite write("a content pack's cards");
  int added = 0;
  for (Value v : packCards.items()) {  // the pack's records become the catalogue's own
    Table* t = v.tablePtr();
    const Value* tag = t ? t->find(k::tag) : nullptr;
    if (!tag || !tag->isString() || tag->asString().empty()) continue;  // no tag: skipped
    std::string name = tag->asString();
    Key key(name);
    if (cards_indexes->has(key)) {
      // Every record of the tag goes, the catalogue's and an earlier pack's.
      auto& items = cards->mutableItems();
      for (std::size_t i = items.size(); i-- > 0;) {
        const Table* c = items[i].tablePtr();
        if (c && c->str(k::tag) == name) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    storeCardCost(*t);
    cards->push(v);
    cards_indexes->set(key, v);
    addCardEnglishName(name);  // a pack card's name is its tag
    t->freeze();
    ++added;
  }
  return added;
}

}  // namespace vm
