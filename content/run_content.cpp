/*
 * Finishes the catalogue's run content after loading and gives lookup of its lists by name.
 */
#include "content/run_content.h"

#include "content/catalogue_check.h"
#include "content/data_enemies.h"
#include "content/data_events.h"
#include "content/data_relics.h"

namespace vm {

ConstTableRef catalogueList(const Catalogue& c, const char* name) {
  // Every missing name shares this one table, so writing to it would show up under all of them.
  static const TableRef none = Table::make();
  auto it = c.members().find(name);
  return it == c.members().end() ? none : it->second;
}

void prepareRunContent(Catalogue& c) {
  nameEnemyMoves(c);
  buildRelicIndex(c);
  registerCatalogueCheck("enemies", checkEnemies);
  registerCatalogueCheck("relics", checkRelics);
  registerCatalogueCheck("run options", checkRunOptions);
}

}  // namespace vm
