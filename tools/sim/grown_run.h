// A hero's run as the loot of the acts before a battle has grown it, for
// the balance table: the deck, the relics and the run fields a player
// would hold when meeting a squad of an act.
//
//   TableRef run = growRun(cat, *bt::runForHero(cat, *hero), 2, "elite", seed);
//
// Each act before the squad's gives what a path through its map brings:
// six card rewards of won battles, two elites (a card reward and a relic
// chest of level 3 each), a treasure room (a relic chest of level 3), a
// shop removal of a basic card, a tavern upgrade and the boss (a card
// reward of rare cards, one of three boss relics). An elite of the act
// itself meets the deck after the first half of that act's loot, a boss
// after all of it but the boss's own; a normal squad only the acts
// before. The hero starts each battle at full hit points.
//
// The draws follow the run's loot rules: card rewards of `cardsreward`
// cards drawn from the class's cards weighted (4 - r) x (5 - r) by rarity
// r, from the second act on each card but one upgraded on a coin flip; a
// chest of level L takes a relic of tier L or lower the run may gain (its
// label fits, the relic it replaces is held); the boss chest three of tier
// 4. The player takes the rarest card of a reward (ties: the first) and a
// random one of the boss relics. Relics change the run fields of their
// `login` and add their `cards`; their gain's action tables (`quest`) are
// not run here, and fields a run spends before the next act's battles
// (`easyenemies`, `extraenergy`) are spent.
#pragma once

#include <cstdint>
#include <string>

#include "content/catalogue.h"
#include "framework/value.h"

namespace vm::sim {

TableRef growRun(const Catalogue& cat, const Table& startRun, int act, const std::string& kind, std::uint64_t seed);

}  // namespace vm::sim
