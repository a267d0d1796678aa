// Who a battle fights: the squad stored on the map point, or, when the
// point carries none, a squad drawn from the catalogue lists by the point's
// kind ("boss", "elite", anything else a normal battle) and level; a
// treasure point has no enemies and lays out its chests instead. Enemies
// are made by addEnemyUnit (field.h), which every summon and revival uses
// too. Also the hero's starting stacks from rest relics and its hero record.
#pragma once

#include <string_view>

#include "battle/battle.h"

namespace vm::battle {

// For every owned relic with a rest option and a `condition.login` table,
// each of its keys as a stack of the run's value of that key; then each of
// the hero record's `conditions`.
void heroStartingStacks(Battle& b);

// The encounter of the battle's map point, run once when the battle opens:
// the squad's enemies placed and made (a skull elite's each with 5 `shield`
// or 4 `protect`), then the run's `easyenemies` counted down; or, for a
// treasure point, the loot list and the battle ended.
void encounter(Battle& b);

// The squad for a point without one: drawn at random among the squads of
// the list of its kind ("boss" bosses, "elite" elites, else parties) with
// the highest level up to the wanted one, else among those of the lowest
// level there is. An empty list is a data error (reported through the run
// services) and the other lists stand in for it; nothing when all are empty.
ConstTableRef drawSquad(Battle& b, std::string_view ptype, int wanted);

}  // namespace vm::battle
