// A content pack's relics merged into the catalogue, as the start-up and
// the balance simulator read the packs.
#pragma once

#include "catalogue.h"

namespace vm {

// The pack's relics, one after the other: each replaces every relic of its
// tag in `relics` and is indexed. Records without a tag are skipped.
// Returns the number of relics taken.
int addPackRelics(Catalogue& c, const Table& packRelics);

}  // namespace vm
