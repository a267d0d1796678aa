// Events to what reacts on a combatant, in this order: on "exhausted" its
// counters rise; "turnEnd" relics whose play tests `ifEnemy`; its statuses
// (catalogue order, stack not 0, the play repeated |stack| times); its other
// relics (the run's relic map order); its orbs; for the hero the hand cards
// with `onEvent` (hand order); then an enemy redraws its intent.
// Reactions are neither interruptable nor eventable. Dispatch nests; the
// depth is bounded (Limits::dispatchDepth).
#pragma once

#include "battle/battle.h"

namespace vm::battle {

void fire(Battle& b, UnitId on, const Key& event, UnitId target);
// Every combatant of the field list whose side equals `side` (same) or
// differs from it (!same), in field order.
void callEvent(Battle& b, const Key& event, int side, bool same, UnitId target);
// Every combatant of the field list, in field order.
void fireAll(Battle& b, const Key& event, UnitId target);

}  // namespace vm::battle
