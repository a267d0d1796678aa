// The end of a battle: the verdict and what follows it. A defeat ends the
// run (`dead`); a victory fires "battle_won" on the hero, builds the loot
// list of the kind of battle (the chests the screen lays out), counts the
// statistics, raises the next act's map after a boss, and gives the hero's
// class experience and, at every third level, a diamond, all through the
// run services. Leaving a won battle goes where leaveRoute says.
#pragma once

#include <string>

#include "battle/battle.h"

namespace vm::battle {

// Called by the turn flow every frame and at each start of a turn: true
// when no play may go on (a verdict was given now or earlier, co-op work is
// pending, or the battle has not started), false while both sides stand.
// Dead combatants still on the field count: the verdict waits for them to
// leave it. Side 1 is tested first, so when the last of both sides leave by
// the same frame the verdict is a defeat.
bool checkGameEnd(Battle& b);

// The act the run is in: its map's level (1 without a map).
int runAct(const Battle& b);

// Where the leave button of a won battle leads.
enum class LeaveTo : std::uint8_t {
  Reward,          // the map point's `reward` action table is run (it moves on itself)
  Map,             // back to the map (a co-op battle: to the lobby)
  Skulls,          // the skull gate with `count` classes that have won, then the map
  SkullsThenEnd,   // the run is over (won): the skull gate without a count, then the end screen
  NextAct,         // the skull gate with a follow-up: one skull is lost (skullThatSticks), the
                   // act's map made again, then the Destiny event
  SkullMissing,    // the run ends for the missing skull `skull` ("missing_string" toast, end screen)
  HelpingHand,     // an ascend run before act 3 lacks the skull `skull`: the "Helping Hand" event
};
struct Leave {
  LeaveTo to = LeaveTo::Map;
  int count = 0;
  std::string skull;
};
// After a boss (the act already raised): acts above 3, or an ascend run,
// need the three skulls while act 4 is open, else end the run; acts above
// 4, or an ascend run, go on with the next act; with act 4 closed a changed
// count of classes with a win (`classesWithWins`, against the profile's
// `winsByClass`) opens the skull gate. Sets the run's `dead` where the run
// ends here.
Leave leaveRoute(Battle& b, int classesWithWins);

// The skull relic that the next act takes: "Skull Blue" one time in two,
// else "Skull Red" one time in two, else "Skull Green".
std::string skullThatSticks(Rng& gen);

}  // namespace vm::battle
