// The run content of the catalogue (enemies and squads, relics, run
// options): what the loader does with it once every module file is read.
#pragma once

#include "content/catalogue.h"

namespace vm {

// Gives the enemies' moves their default names, builds `relics_indexes` and
// registers the check pass's checks of these record forms.
void prepareRunContent(Catalogue& c);

}  // namespace vm
