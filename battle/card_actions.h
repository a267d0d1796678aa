// The sub-records that act on cards and conditions, and the if-records:
//   onUseHandler   a `useObj` (a played record's `onUse`, a drawn card's
//                  `onDraw`, `scry`, the `onUse` of an attribute change):
//                  pick cards of a pile and copy, upgrade, move, exhaust,
//                  transform or change them (only when the hero is the
//                  source or the target), or change a field of the carrying
//                  battle card ("plus", "minus"), or apply a record ("play")
//   onHand         a `hand_obj`: discard or exhaust hand cards of a kind
//   onConditions   act on every condition of a kind a unit holds
//   attrChange     `onKill`, `onRetain`: raise fields of a battle card
//   tryIfStatement / ifStep: test a unit, apply `play` or `otherwise`
// Choices open a decision (Battle::openDecision); what is chosen acts when
// it is answered, on the cards as they are then.
#pragma once

#include "battle/battle.h"

namespace vm::battle {

// `carrying` is the record that holds the `useObj`: the played record, or
// the drawn card's record. `kind` is the decision's kind for a window.
void onUseHandler(Battle& b, const Table& useObj, const ConstTableRef& carrying, UnitId target, UnitId source,
                  DecisionKind kind = DecisionKind::PickFromPile);
void onHand(Battle& b, const Table& handObj, UnitId target, UnitId source);
void onConditionsHandler(Battle& b, const Table& rec, UnitId target, UnitId source, bool eventable);
// Raises fields of `card` (a battle card's record; other records are shared
// and left alone) by the deltas of `change`, or runs its `onUse`.
void handleCardsAttrsManipulations(Battle& b, const ConstTableRef& card, const Table& change, UnitId target,
                                   UnitId source);
// Whether the test of an if-record holds for a unit: each test present
// replaces the result in the order condition (with more or val), czero,
// intend (only on a unit showing intents), hpLess, hpLessEx, hpMore.
bool tryIfStatement(const Battle& b, const Table& ifRecord, UnitId unit);
// The if-step of an application: `ifSelf` tests the source, then `ifEnemy`
// the target; the branch is applied (effect level) to the source when its
// range is "self", else to the target.
void ifStep(Battle& b, const Table& rec, UnitId target, UnitId source, bool eventable);

// Installs the handlers into the battle's hooks (the battle does this).
void installCardActions(Battle& b);

}  // namespace vm::battle
