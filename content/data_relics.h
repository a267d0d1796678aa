// Relics (`robj`): the list `relics` in catalogue order (the order the top
// bar draws them in), the index `relics_indexes`, the rarity tiers and what
// each means for chests and the shop, the run fields that relics and
// options change with their defaults, and the shop shelf's draw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/catalogue.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

ConstTableRef relics();
ConstTableRef relics_indexes();
// Builds `relics_indexes` from `relics` (a later record of a tag wins).
void buildRelicIndex(Catalogue& c);
ConstTableRef findRelic(const Catalogue& c, std::string_view tag);

// The rarity tiers 0 to 6.
struct RelicTier {
  int tier;
  const char* name;     // text id of the tier title is "item_rarity<tier>"
  bool pool;            // enters the relic pool (chests)
  bool shop;            // can stand on the shop shelf
  bool bossChestOnly;   // only a level-4 chest takes it
};
const std::vector<RelicTier>& relicTiers();

// Whether a chest of level 1 to 4 may hold a relic of this tier.
bool chestTakesTier(int chestLevel, int tier);

// The run fields relics and options change, with their run-start
// defaults; "hero" stands for a value the hero record gives (hit points,
// their maximum, gold).
struct RunField {
  const char* name;
  Value def;  // nothing for the hero's own values and for unset fields
};
const std::vector<RunField>& relicRunFields();

// The label set of a run (`tags` of the run record) contains the relic's
// `lbl`, or the relic has none.
bool relicLabelFits(const Table& relic, const Table& run);

// The hero labels a relic's `lbl` may name.
const std::vector<std::string_view>& relicLabels();

// Whether a relic's `login` changes gold.
bool relicChangesMoney(const Table& relic);

// The shop shelf: why a relic cannot stand on it for this run, given what
// the shelf already holds; empty when it can.
std::string shelfRefusal(const Table& relic, const Table& run, const std::vector<std::string>& shelf);
// Up to `count` relics for the shelf. Each draw takes a random catalogue
// relic and draws again (2000 times at most) while the shelf refuses it;
// when no relic fits, the place stays empty instead of shelving a refused
// one.
std::vector<std::string> drawShopShelf(const Catalogue& c, const Table& run, int count, Rng& r);
// The shelf price: 50 to 100 plus 50 per tier; a tier-6 relic 100 to 200.
int shelfPrice(const Table& relic, Rng& r);

// For a relic of the shop tier, the tag of a relic of a lower tier it does
// no more than (the same record, or one of the same trigger and form whose
// numbers are all at least the shop relic's); "" when there is none.
std::string weakShopRelic(const Catalogue& c, const Table& relic);

// The check pass over relics: keys and values, triggers (a battle event
// plays or transfers, a run event changes run fields or runs a quest),
// labels, art numbers, run fields, references, and shop-tier relics that
// do no more than a relic of a lower tier.
void checkRelics(class CheckContext& cx);

}  // namespace vm
