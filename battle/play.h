// Playing an effect record from a source on a target: the play level. One
// play runs, in this order: the interrupt, the repeats of the record's
// `times` (each applies the record by its range: "enemies" and "rndmiss"
// to the target list, "rnd" to a unit drawn anew, any other range to the
// given target, `times` (the argument) applications each, small records
// folded into one), then `once`, `scry`, `onUse`, `money`, `choose`,
// `peek`, `harmByAttr`, `harm`, `after`, life drain (`vamparmor`, `vamp`),
// `nulify` (the stat set to 0 after the play's stacks landed), the looks,
// the played-card events and counters of an eventable typed play, theft,
// the exhaust roll, `skipTurnAct` and `endTurn`. Each application is one
// step of the interpreter (interpreter.h).
// The play writes its marks (`exhausted`) only into battle card records;
// every other record it plays stays as it is (records are shared).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/interpreter.h"

namespace vm::battle {

void playCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
              int times = 1);
// A part of a play: a co-op battle plays a player's card on the host
// without the keys that concern the player (Field), and those keys alone
// (scry, onUse, money, choose, peek, endTurn) on the player's device.
enum class PlayPart : std::uint8_t { Whole, Field, Player };
void playCardPart(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable,
                  bool eventable, int times, PlayPart part);
// The events and counters of a played card of a type (an eventable play):
// a co-op device that does not resolve a player's play still counts it.
void countPlayedCard(Battle& b, UnitId source, const Table& rec);
// The exhaust roll of a played card that exhausts (`card`: its battle record).
void exhaustRoll(Battle& b, const Table& rec, const TableRef& card, UnitId source);

// The play of the scene: the hand's play gate, potions, an enemy's act, the
// pick of a choice. A co-op battle posts it for the host to play (battle/
// coop.h); otherwise it is playCard.
void scenePlay(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
               int times = 1);
// A play that only this device sees come about: relics, the player's own
// cards answering their draw, discard, exhaust or an event. A co-op guest
// posts it like a scene play (the host would never see it); otherwise it is
// playCard.
void ownPlay(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
             int times = 1);
// The units a range picks, and the range used.
struct Targets {
  std::vector<UnitId> units;
  Key range;
};
Targets targetsFor(Battle& b, UnitId source, const Table& rec);
// Whether the target is one of the units the record's range may hit from
// the source (draws nothing).
bool mayHit(const Battle& b, UnitId source, const Table& rec, UnitId target);
// Applies a record to the units of its own range (orbs): after the first
// unit for "rnd"; for "rndmiss" each further one on a coin.
void useCardViaOwnTargets(Battle& b, const ConstTableRef& rec, UnitId source, bool eventable);
// Whether a card with the play rule `rule` may be played now.
bool ruleOut(const Battle& b, const std::string& rule, UnitId unit, const Table& card);

}  // namespace vm::battle
