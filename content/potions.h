// Potions: card-like records with `ctype` "potion", listed in `potions` and
// found by tag through `potions_indexes` (Catalogue::fillPotionIndex,
// Catalogue::findPotion).
#pragma once

#include "catalogue.h"
#include "framework/rng.h"

namespace vm {

// A uniform random element of `potions` (every record weighs the same, so a
// tag listed twice weighs double); nothing when the list is empty.
ConstTableRef randomPotion(const Catalogue& cat, Rng& gen);
// Its tag, as the potion belt keeps it ("" when the list is empty).
std::string randomPotionTag(const Catalogue& cat, Rng& gen);

// The picture of a potion and its stand-in.
std::string potionImage(std::string_view tag);
inline constexpr std::string_view POTION_IMAGE_MISSING = "image/potions/_unknow.png";

}  // namespace vm
