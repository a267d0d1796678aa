// The rules of the hand that the hand row used to carry: the hero's hand
// counters, the cost discounts, the hero's powers that rewrite hand cards,
// and the move of exhausted cards out of the discard pile.
//
//   counters   card_type_<c>_hand and card_type_all_hand on the hero: the
//              live hand cards of each type, recounted at every hand change
//   discounts  a card's `discount` ("attacked", "harmed", "discard",
//              "played_ctype3") lowers its battle cost at its moment, in
//              every pile (draw pile, discard pile, hand, exhaust pile, each
//              from its end); never below 0
//   powers     while the hero holds `corruption` a hand skill costs 0 and
//              exhausts; `candleblue` makes a curse playable, harm 1 and
//              exhaust; `candlered` makes a status playable and exhaust
//              (the rewrite stays after the power is gone)
//   fix-up     on the frame after a hand change, every `exhausted` card of
//              the discard pile goes to the exhaust pile
#pragma once

#include "battle/battle.h"

namespace vm::battle {

// After a change of the hand: the counters, the powers, the fix-up asked.
void refreshHand(Battle& b);
void countHand(Battle& b);
void applyHandPowers(Battle& b);
void moveExhaustedDiscards(Battle& b);
void applyDiscount(Battle& b, Discount d, int ctype);

// Installs the discount hook (the battle does this).
void installHandRules(Battle& b);

}  // namespace vm::battle
