// The run's loot pools and their draws, all from the run's generator
// (runRng()).
//
//   cloot  card tags, each eligible card entered (4 - r) x (5 - r) times
//          for its rarity r (12, 6, 2): the pool weights a common card six
//          times a rare one. Draws leave the pool as it is.
//   rloot  relic tags, shuffled; a draw takes its tag out. Filling appends
//          the eligible relics to what the pool holds and shuffles it
//          twice; the pool lives for the whole run.
//
//   fillCardLoot();
//   TableRef cards = getCardLoot(3);          // three run copies, or null
//   getCardLoot(5, std::nullopt, "none", false); // colourless, never upgraded
//   std::optional<std::string> r = getRelicLoot(2, false);  // tier 2 or lower
//
// A card is eligible when its rarity is above 0 and its class is the run's,
// or, in a colour-blind run, any visible class but "negative" and "none"
// (a class is hidden when the first hero of it is `state` "hidden").
// A relic is eligible for the pool when its tier is 1 to 4, the run does
// not own it, its label (`lbl`) is one of the run's labels and the relic
// it replaces (`relicupgrade`) is owned.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/value.h"

namespace vm {

// Whether the cards of a hero class may enter a colour-blind run's pool.
bool classVisible(std::string_view heroClass);

// Builds `cloot` anew from the catalogue's cards, in catalogue order.
void fillCardLoot();

// A card reward of `cardsreward` run copies, in draw order. Each tag is
// drawn from the pool (at most 2000 draws) until one is new to the reward,
// names a catalogue card and fits the asked rarity and class (a class is
// ignored in a colour-blind run); when none fits, the 2000th draw is taken.
// From the second act on, each copy but one may come upgraded (a coin flip
// each) unless `upgradeable` is false. An empty pool after a refill toasts
// twice, enters the map and gives nothing (null).
TableRef getCardLoot(int cardsreward, std::optional<int> rarity = std::nullopt,
                     std::optional<std::string> heroClass = std::nullopt, bool upgradeable = true);

// Appends the eligible relic tags to `rloot`, then shuffles it twice.
void fillRelicLoot();

// Takes one relic tag out of the pool. With a tier: the last tag of that
// tier the run does not own (with strict false, of that tier or lower);
// without, or when none fits, the first tag of the pool that the run does
// not own and the catalogue holds. Refills (appending) when the pool ran
// empty or no tag fitted the tier. Nothing when no relic is left.
std::optional<std::string> getRelicLoot(std::optional<int> rarity = std::nullopt, bool strict = true);

}  // namespace vm
