// The planning policy of simulated battles: each play looks at the whole
// hand and the energy left and picks the set of cards worth the most this
// turn, then plays the first of that set.
//
//   std::optional<Move> m = choosePlanned(b);   // nothing: end the turn
//
// A card is worth its damage (up to what its targets can lose, more when it
// kills), the stacks it gives (debuffs on the foes, buffs on the hero),
// powers early in the battle, drawn cards and energy; block counts in full
// only up to the damage the foes' intents show, beyond that a little. The
// set is played in the order energy and draw, powers, debuffs, attacks,
// block, so that a card's draw or debuff helps the rest. It plays what the
// greedy policy leaves (powers, costly cards) and is stronger than it.
#pragma once

#include <optional>

#include "battle/simulator.h"

namespace vm::battle {

std::optional<Move> choosePlanned(Battle& b);

}  // namespace vm::battle
