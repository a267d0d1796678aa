// Enemy moves and intents. Every combatant of the enemy side holds one
// prepared move (`Unit::nextMove`), an effect record chosen from its enemy
// record by the catalogue's move rule (chooseEnemyMove). The prepared move
// is shown as an intent (its flags `Unit::intends`, which if-records test,
// and a row of icons with the damage it will deal) and is played when the
// combatant acts on the enemies' turn; the next move is prepared at its
// next event.
//
//   installEnemyMoves(b)   the kernel's hooks: intents redrawn after every
//                          event of an enemy, a new move on a `shifted` change
//   prepareMove(b, u)      chooses the next move now
//   showNextMove(b, u)     prepares one when none is, refreshes the flags
//   takeMove(b, u)         the prepared move, handed over (none left)
//   setNextMove(b, u, m)   makes a record the prepared move
//   actWithMove(b, u)      the act: takes the move and plays it by its range
//   intentOf(b, u)         what the intent row shows now
//   addNextCard / playNextCards   the queue of plays for the next turn
#pragma once

#include <vector>

#include "battle/battle.h"

namespace vm::battle {

void installEnemyMoves(Battle& b);

void prepareMove(Battle& b, UnitId u);
void showNextMove(Battle& b, UnitId u);
TableRef takeMove(Battle& b, UnitId u);
void setNextMove(Battle& b, UnitId u, TableRef move);
// Every combatant of the field list redraws its intent.
void refreshAllIntents(Battle& b);
// The `shifted` stack changed: the shifted list starts again at its first
// move and a new move is prepared at once, even over a prepared one.
void shiftChanged(Battle& b, UnitId u);

// The act of an enemy: its prepared move (one is prepared when none is)
// played through the play level, interruptable and eventable: range
// "party" once on every living combatant of its side, each as target and
// source; "ally" on one of them drawn at random; "self" on itself; any
// other range on one living combatant of the other side drawn at random
// (nothing when none is left).
void actWithMove(Battle& b, UnitId u);

// The queue of plays for a combatant's next turn (`nextCards` is its
// length); played in order at the start of its side's turn, each on the
// combatant as target and source, not interruptable.
void addNextCard(Battle& b, UnitId u, ConstTableRef record);
void playNextCards(Battle& b, UnitId u);

// The flags of a move's intent, in the row's order: "curse" (a debuff or a
// strength loss at range "enemy"), "statuses" (cards added, at "enemy"),
// "dmg", "armor", "buff" (strength gained), "exit" (leaving).
std::vector<Key> intentFlags(const Table& move);

// The damage a move of a source will deal to a target, by the functions of
// the real hit, up to the target's own modifiers and block: the move's
// damage with its additions and factors (the target's wrath included),
// then the source's strength, weakness and multiplier.
double intentDamage(Battle& b, const Table& move, UnitId source, UnitId target);

// The intent row: its icons in order ("curse", "statuses", "dmg1".."dmg3",
// "armor", "buff", "exit"), or the one icon "unknow" when the move shows
// nothing, the hero is blinded or the combatant sleeps or wakes; the
// damage on the dmg icon and the hits ("10x2" when times is 2). A dead
// combatant, and one without a move, shows no row.
struct Intent {
  bool shown = false;
  std::vector<Key> icons;
  double damage = 0;
  int times = 1;
  bool unknown = false;
  std::string damageText() const;  // "10", "6x3"
};
Intent intentOf(Battle& b, UnitId u);

}  // namespace vm::battle
