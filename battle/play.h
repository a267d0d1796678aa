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

#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/interpreter.h"

namespace vm::battle {

void playCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
              int times = 1);
// The units a range picks, and the range used.
struct Targets {
  std::vector<UnitId> units;
  Key range;
};
Targets targetsFor(Battle& b, UnitId source, const Table& rec);
// Applies a record to the units of its own range (orbs): after the first
// unit for "rnd"; for "rndmiss" each further one on a coin.
void useCardViaOwnTargets(Battle& b, const ConstTableRef& rec, UnitId source, bool eventable);
// Whether a card with the play rule `rule` may be played now.
bool ruleOut(const Battle& b, const std::string& rule, UnitId unit, const Table& card);

}  // namespace vm::battle
