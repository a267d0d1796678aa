// The run's side of the map hub: which points of the act map the player
// may enter next, what a move onto a point changes in the run, what every
// arrival on the map writes before the run is saved, the store-review
// counter and the choice of a map event. No display: the map and event
// screens call these and draw the result.
//
//   auto open = vm::playablePoints(*map);        // list positions, 1 first
//   std::string type = vm::resolvePointType(run, *point, vm::runRng());
//   vm::enterPoint(*map, *point);                // ring, dead, floors
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

class Catalogue;

// The list positions (1 first) of the points that may be entered: with no
// current point every point nothing links to (the act's start points),
// else the points named by the current point's nxt1 and nxt2. Links and a
// current point that name no point of the map are ignored.
std::vector<std::size_t> playablePoints(const Table& map);
// The list position of the point with that id, or 0.
std::size_t pointIndexById(const Table& map, const Value& id);

// The hidden point's fate, drawn when it is entered: writes the run's
// hiddentreasure and hiddennoenemies as 0 when absent; a hidden point
// becomes a treasure with hiddentreasure percent, and a hidden battle
// (still a battle) becomes one of quest, quest, quest, shop, treasure with
// hiddennoenemies percent. Returns the point's type afterwards.
std::string resolvePointType(Table& run, Table& point, Rng& gen);

// The move itself: the map's current point, the point dead and no longer
// hidden, one more floor in the run statistics.
void enterPoint(Table& map, Table& point);

// The screen module a point of that type opens ("src/screenBattle" ...);
// forge points open the tavern when the run says `forgerest`.
std::string pointModule(const std::string& ptype, const Table& run);

// ---- the work of an arrival, before the save -----------------------------------

// The green skull for a run of acts 1 to 3 whose map has no skull point
// and which lacks it: set directly in the run's relics (no relic effect, no
// statistic). True when it was given.
bool giftGreenSkull(Table& run);
// The undecided loot made ready: the list created when absent, entries
// marked dead dropped, cardsreward 3 when absent.
void tidyUndecidedLoot(Table& run);
// The profile's marks ("card_<id>", "item_<id>" = 2) for every card of the
// deck and every relic held, in every kind of run.
void markRunUnlocks(const Table& run);
// The relic tags of the run that the catalogue does not know.
std::vector<std::string> unknownRelics(const Table& run, const Catalogue& cat);

// The three skull relics, in the order of the skull bar.
const std::vector<std::string>& skullRelics();

// ---- the store-review request ---------------------------------------------------

inline constexpr double kReviewFirst = 50, kReviewLater = 100, kReviewNever = 1000;
// One visit without new cards: the counter starts at 50, counts down by
// one while above 0; true when the question is due (counter at 0 or
// below). The caller saves the settings.
bool reviewDue(Table& settings);

// ---- the map event ----------------------------------------------------------------

// The event of an event point: a random event that fits the act (at most
// 101 draws, then the last one drawn stands), or, when the point names an
// event tag, the last event of that tag (when there is one).
ConstTableRef chooseMapEvent(const Catalogue& cat, int act, const std::optional<std::string>& tag, Rng& gen);

}  // namespace vm
