// The act map: points joined by one-way links from left to right, ending
// at the act's boss, generated into `login_obj.map` at the start of a run
// and after every boss.
//
//   map_rebuild(2);     // act 2: full hit points, no undecided rewards
//
// A full act is four rows (`ty` -150, -50, 50, 150) of fifteen points
// (`xi` 1..15, `tx` = 100 x column) and the boss (id 1, column 16):
// 61 points, ids in the order made. Each row starts as battles with a
// treasure in column 9 and a rest in column 15 that leads to the boss;
// about one point in three of the other columns is hidden, never four side
// by side. Then swaps turn battles into quests (all hidden), quests into
// rests, battles into elites (the first hidden), quests into shops (the
// first hidden), treasures (all hidden) and one forge (none under
// `forgerest`), never next to a point of the new type in the same row.
// A point that stops being a battle drops its squad (every treasure is a
// chest room); visible elites get an elite squad; with the fourth act open
// one visible elite carries the skull (unless the run owns "Skull Green");
// diagonal links (`nxt2`) join neighbouring rows without crossing.
//
// The fourth act of a run that is not an ascend run is a short line: shop,
// elite, boss (ids 1, 2, 3 in columns 1, 2, 3, `ty` 0).
//
// Point fields: id, ptype ("battle", "elite", "boss", "quest", "rest",
// "treasure", "shop", "forge"), lvl (the act in columns 1-9 and for the
// boss, the act + 1 in columns 10-15), xi, tx, ty, x and y (jittered by up
// to 16), nxt1, nxt2, hidden, party (a copy of a squad), skull.
#pragma once

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

inline constexpr int kMapRows = 4;
inline constexpr int kMapColumns = 15;
inline constexpr int kBossColumn = 16;
inline constexpr int kTreasureColumn = 9;
inline constexpr int kFullActPoints = 1 + kMapRows * kMapColumns;

// What a map is generated from besides the act number.
struct ActMapSources {
  ConstTableRef parties, elites, bosses;  // the squad lists
  bool ascend = false;               // acts 4 and on are full maps
  bool forgerest = false;            // no forge point
  bool skull = false;                // one visible elite carries the skull
};

// The squads of the game's catalogue and the run's and profile's switches:
// the skull needs the profile's `act4` and a run without "Skull Green".
ActMapSources actMapSources();

// Generates act `lvl` into the map record in place (its `points` list is
// emptied and refilled, `point` removed).
void buildActMap(Table& map, int lvl, const ActMapSources& sources, Rng& gen);

// The run's next map: `hp` becomes `hpmax`, `eloot` a new empty list, and
// act `lvl` is generated into `login_obj.map` from the run's generator.
void map_rebuild(int lvl);

// A squad for a point: drawn at random from the list, drawn again while its
// level differs from the wanted one, at most 500 times; the wanted level
// drops by one after the `firstDrop`-th redraw and after every further
// `nextDrop`; after 500 redraws the last one drawn stands. The point's own
// copy of it, or null for an empty list.
TableRef chooseSquad(const ConstTableRef& list, int wanted, int firstDrop, int nextDrop, Rng& gen);

}  // namespace vm
