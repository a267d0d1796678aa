// Changing a combatant's stacks under the condition rules: debuffs and
// artifact, dolls, charm and poison bonuses, the "<stat>Add" companions, the
// stat's own event, activation and expiry plays, stances, the "_mod_10"
// events and the floating text. Ticks, the block drop and the per-turn
// ignore set. Direct writes (setStack) follow no rule and fire nothing.
#pragma once

#include "battle/battle.h"

namespace vm::battle {

// Returns false when an artifact stack blocked the change.
bool addStat(Battle& b, UnitId holder, StatId stat, double amount, UnitId source = kNoUnit);
bool addStat(Battle& b, UnitId holder, const Key& stat, double amount, UnitId source = kNoUnit);
// A stack above 0 loses n; below 1 it becomes 0. No event, text or play.
void tickStat(Battle& b, UnitId holder, StatId stat, double n = 1);
// Every condition with `expire` that ticks at the end (atEnd) or at the
// start of the holder side's turn, in catalogue order.
void tickConditions(Battle& b, UnitId holder, bool atEnd);
// A positive block becomes 0 (the turn flow skips it under `blur` or `barricade`).
void dropArmor(Battle& b, UnitId holder);
bool keepsArmor(const Battle& b, UnitId holder);
void addIgnore(Battle& b, UnitId holder, const Key& stat);  // "dmg": its hits miss
void turnIgnores(Battle& b, UnitId holder);
// Writes a stack directly (logged as EvStack when it changes).
void setStack(Battle& b, UnitId holder, StatId stat, double value);

// The stacks an effect record names, given now from source to target by the
// change rule, in catalogue order (a condition with `target` "source" goes to
// the source).
void giveConditionStacks(Battle& b, const Table& record, UnitId target, UnitId source);

}  // namespace vm::battle
