// How a combatant loses and gains hit points: the damage formula and block,
// prevention and caps, poison, harm, healing, raising the maximum, cleansing,
// theft, statuses worn down by lost HP, and death with its ways back.
#pragma once

#include "battle/battle.h"

namespace vm::battle {

// What the hit formula reads of the hitting and the hit combatant (their
// stacks by name). The rule text previews a card's damage with the same
// formula, from a combatant it may only know by its record.
struct HitSource {
  double str = 0, dmgOnce = 0, weak = 0, dmgmultiply = 0, armorpiercing = 0;
};
struct HitTarget {
  double intangible = 0, vulnerable = 0, vulnerability = 0, armor = 0, charm = 0;
};
// The hit formula: strength times strX (the sum never below 0), dmgOnce,
// weak, vulnerable, vulnerability, the damage multiplier, armour piercing,
// the target's charm added, intangible; true and direct damage take only
// the multiplier. A missing source or target adds nothing of its own.
// Rounded down.
double hitAmount(double dmg, double strX, int dtype, const HitSource* source, const HitTarget* target);
// The block a record gives its source: dexterity counts dexX times, and
// frail takes a quarter off (rounded down) unless dexX is 0.
double blockAmount(double armor, double dexX, double dex, double frail);

// The amount of a hit after the combatant modifiers, before block. With no
// target (kNoUnit) only the source's modifiers apply (what an intent shows).
double calcDmg(Battle& b, UnitId target, double dmg, double strX, int dtype, UnitId source);
// A hit: prevention, block, HP, kill and hit events. Returns the HP lost.
double takeDmg(Battle& b, UnitId target, double dmg, double strX, int dtype, UnitId source, bool eventable);
// Takes HP from the record under the caps; returns what was taken.
double handleDmg(Battle& b, UnitId u, double dmg);
// Wears down every `damageable` stack by the amount.
void handleDamage(Battle& b, UnitId u, double dmg);
double doPoison(Battle& b, UnitId u, double dmg);
// HP loss block does not absorb; nothing (-1) when dead or ignored, 0 when prevented.
double harm(Battle& b, UnitId u, double dmg);
void heal(Battle& b, UnitId u, double val);
void feed(Battle& b, UnitId u, double val);
// All debuffs (and negative `str` and `dex`), or one stat.
void cleanse(Battle& b, UnitId u);
void cleanse(Battle& b, UnitId u, const Key& stat);
double stolen(Battle& b, UnitId u, double val);
// Settles death and revival after any change.
void refreshHP(Battle& b, UnitId u);

}  // namespace vm::battle
