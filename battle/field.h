// Combatants on the battle field: their creation, the lists by side, the
// search for a free place and the queue of floating texts above each one.
// The field is 1280 x 720 units at scale 1; the screen scales it.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "battle/battle.h"

namespace vm::battle {

inline constexpr double kFieldWidth = 1280, kFieldHeight = 720;

// A combatant made from a record and appended to the field list (sides 1
// and 2). Sets the record's `lives` to 0 when absent and `pain` to the HP
// already missing.
UnitId addUnit(Battle& b, TableRef record, int side, double x, double y, std::string art = {});
// The hero: the run record as its record, its own `energymax` 0, the run's
// `herobonus` as stacks.
UnitId addHero(Battle& b, std::string art = {});
// An enemy from a record the caller has already copied: its HP rolled
// (`hpadd`), 1 HP while the run has `easyenemies`, its own copies of `ini`
// and `cards`, an id "enemy<n>", then as stacks its `armor`, every key that
// names a condition (catalogue order) and the run's `enemiesbonus` (without
// its `times`).
// In a co-op battle the host posts the prepared record instead and the
// enemy is made when the log brings it (makeEnemyUnit); a guest makes
// nothing here. Both then give nothing: `arrival` says what the callers of
// a co-op battle do with it meanwhile.
struct Arrival {
  std::function<void(Table&)> adjust;  // changes to the prepared record (a summon's or a revival's hit points)
  bool walks = false;                  // it walks from (x, y) to (tx, ty)
  double tx = 0, ty = 0;
  UnitId master = kNoUnit;             // its summoner
};
UnitId addEnemyUnit(Battle& b, TableRef record, double x, double y, const Arrival& arrival = {});
// The enemy made from a record addEnemyUnit prepared, with its stacks
// (`armor`, the condition keys, then `bonus`).
UnitId makeEnemyUnit(Battle& b, TableRef prepared, double x, double y, const Table& bonus);

// A dead combatant leaves the field list for `deaths` (the turn flow does
// this once its death animation and texts are done).
void buryUnit(Battle& b, UnitId u);

// The combatants of the field list whose side differs from / equals `side`,
// in field order, dead ones still listed included.
std::vector<UnitId> enemiesOf(const Battle& b, int side);
std::vector<UnitId> unitsOf(const Battle& b, int side);
std::vector<UnitId> minionsOf(const Battle& b, int side);

// A free place near (fx, fy), by default three quarters across and half
// down the field: the first of (fx+80, fy), (fx-80, fy), (fx+160, fy), ...
// (fx-240, fy) that no combatant stands on or walks to (closer than the
// square root of 200 units); nothing when all six are taken.
std::optional<std::pair<double, double>> nearestFreePlace(const Battle& b, std::optional<double> fx = {},
                                                          std::optional<double> fy = {});

// Queues a floating text. A number with `merge` joins the newest waiting
// text of the same kind and stack under the current play number. Texts are
// shown one at a time, at most one per combatant every TextPace (counted
// from its creation for the first), each as an EvText when it shows.
void addText(Battle& b, UnitId u, TextKind kind, double number = 0, StatId stat = kNoStat, bool merge = true);
std::size_t textsWaiting(const Battle& b);  // over all combatants
void clearTexts(Battle& b, UnitId u);
// More than 10 texts waiting over all combatants: every queue is emptied.
void clearFloodedTexts(Battle& b);

}  // namespace vm::battle
