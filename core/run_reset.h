// Run reset and hero start: the per-run fields of the run record go back to
// their defaults, and a run starts for a hero.
//
//   login_ini(*hero);      // identity, hit points, gold, labels, starting deck
//                          // (run copies of the catalogue cards), no
//                          // relics, then login_restart(): `dead` false
//   ...then the caller fills the loot pools, empties `rloot` and the run
//   statistics, builds the first map and adds the hero's starting relics.
//
// login_restart never touches hit points, gold, the deck, the relics, the
// run statistics, the loot pools or the battle piles. The profile is not
// touched at all, except through get_wins_by_classes' reading.
#pragma once

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

// The run's own generator: every rules draw of the run outside battle
// (loot, maps, events, the Destiny options, enemy lookups) takes it. A new
// run (login_ini) seeds it afresh; tests seed it to replay a run.
Rng& runRng();

// An empty list as the run record keeps its lists (written [] while empty).
TableRef emptyRunList();
// The list field of a record, made as an empty list when absent.
TableRef runListField(Table& record, const Key& key);

// Resets the run modes, the bonus fields, the potion belt, energy, the
// undecided rewards and the map of `run`, and sets its `dead` flag; the
// counters of the rest relics (keys of their `condition.login`) go to 0.
void resetRun(Table& run, bool dead);

// resetRun on the global run, and the relic row of the top bar is shown
// again (settings `hideRelics` false).
void login_restart(bool dead = false);

// Starts the global run with a hero record (`hero_obj`): the run opened
// this way is the one the next saveGame writes, and the run's generator
// gets a fresh seed. A starting-deck tag with no
// catalogue card is left out with the toast "missing card:<tag>".
void login_ini(const Table& hero);

// The hero classes of `heroes` with a profile statistic "wins<class>" above
// 0; a class that several heroes share counts once.
int get_wins_by_classes();

}  // namespace vm
