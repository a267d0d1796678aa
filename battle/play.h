// Playing an effect record from a source on a target: the play (its
// repeats, range and the played-card events of an eventable play) and one
// application to one unit. The application here carries out draws, block,
// damage, dexterity, the "unblocked_dmg" event, the status stacks (on the
// next frame, held by the battle's `conditions` gate, then `eventAll`) and
// healing; the other effect keys are added to it in the same order.
// The play never writes into the record it plays.
#pragma once

#include <string>
#include <vector>

#include "battle/battle.h"

namespace vm::battle {

void playCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
              int times = 1);
// One application; returns the HP the target lost to its damage.
double useCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool eventable);
// The units a range picks, and the range used.
struct Targets {
  std::vector<UnitId> units;
  Key range;
};
Targets targetsFor(Battle& b, UnitId source, const Table& rec);

}  // namespace vm::battle
