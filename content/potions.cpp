/*
 * Draws potions from the catalogue's list and builds their picture paths.
 */
#include "potions.h"

#include "framework/tavikLang.h"
#include "keys.h"

namespace vm {

ConstTableRef randomPotion(const Catalogue& cat, Rng& gen) {
  const auto& items = cat.potions->items();
  if (items.empty()) return nullptr;
  // The draw counts from 1, so with three potions 1 to 3 become indexes 0 to 2. An empty list
  // returns earlier, without drawing.
  return items[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(items.size())) - 1)].asTable();
}

std::string randomPotionTag(const Catalogue& cat, Rng& gen) {
  ConstTableRef p = randomPotion(cat, gen);
  return p ? p->str(k::tag) : std::string();
}

std::string potionImage(std::string_view tag) { return "image/potions/" + get_name_id(tag) + ".png"; }

}  // namespace vm
