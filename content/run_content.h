// The run content of the catalogue (enemies and squads, relics, run
// options): what the loader does with it once every module file is read.
#pragma once

#include "content/catalogue.h"

namespace vm {

// A list or map of the catalogue by name, read-only: a missing one reads as
// one shared empty table, so loops over the result never outlive it.
ConstTableRef catalogueList(const Catalogue& c, const char* name);

// Gives the enemies' moves their default names, builds `relics_indexes` and
// registers the check pass's checks of these record forms.
void prepareRunContent(Catalogue& c);

}  // namespace vm
