#include "content/run_content.h"

#include "content/catalogue_check.h"
#include "content/data_enemies.h"
#include "content/data_events.h"
#include "content/data_relics.h"

namespace vm {

void prepareRunContent(Catalogue& c) {
  nameEnemyMoves(c);
  buildRelicIndex(c);
  registerCatalogueCheck("enemies", checkEnemies);
  registerCatalogueCheck("relics", checkRelics);
  registerCatalogueCheck("run options", checkRunOptions);
}

}  // namespace vm
