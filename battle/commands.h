// What the battle screen (or a simulator) does to a battle: the player's
// commands. Each checks that the player may act now, does the whole rule
// and leaves what there is to show in the log and the dirty flags.
//
//   tryPlay(card, target)  the play gate: target, play rules, silence and
//                          entanglement, cost (X, temporary costs, free
//                          casts and attacks), the extra plays of the
//                          double-play stacks, payment, then the card leaves
//                          the hand for its pile
//   targetsFor(card)       the units the card may be dropped on
//   costOf(card)           what the card costs now ("x", a number, or nothing)
//   usePotion(slot, target) a potion of the belt, slot 1..potions_max
//   answer(decision, picks) an open window's answer
//   endTurn()              the player ends the turn (the turn flow acts on
//                          its next frame)
// Refusals are toasts with the text ids the screen shows.
#pragma once

#include <optional>
#include <vector>

#include "battle/battle.h"

namespace vm::battle {

enum class PlayResult : std::uint8_t {
  Played,
  NotNow,        // not the player's turn, a window open, the battle over, the hero dead
  NoCard,        // no such live card in the hand
  NoTarget,      // the target is none of the card's targets
  Untargetable,  // "untargetable"
  Rule,          // "rule_<playable>_hint"
  Silenced,      // "silenceskills_hint"
  Entangled,     // "entangled_hint"
  NoEnergy,      // "not_enought_energy"
};
const char* playResultName(PlayResult r);

PlayResult tryPlay(Battle& b, CardId card, UnitId target);
std::vector<UnitId> targetsFor(Battle& b, CardId card);
std::optional<Value> costOf(const Battle& b, CardId card);
// Whether the card could be played now on some target (cost, rules, turn):
// what a simulator's policy asks.
bool playable(Battle& b, CardId card);

// false when the slot holds no potion known to the catalogue or the
// profile, the target is none of its targets, or it is not the player's
// turn.
bool usePotion(Battle& b, int slot, UnitId target);
bool answer(Battle& b, DecisionId decision, const Picks& picks);
// false when it is not the player's turn or the battle has ended.
bool endTurn(Battle& b);

// The potion record of a tag: the catalogue's, else the profile's own.
ConstTableRef potionRecord(const Battle& b, std::string_view tag);

}  // namespace vm::battle
