// The run start: start_game resets the run for a hero, fills the loot
// pools, builds the first act and gives the starting relics, then shows
// the Welcome event, whose options choose how the run is played.
//
//   vm::start_game(*hero);            // the start screen's Start, Restart, Unlock
//
// The Welcome event's top list, in order: Standard (five run-start options
// drawn for this run), Daily Climb, Ascend, Custom and Sandbox. Each mode
// but Standard opens with the hero class's level (and Ascend with act 4);
// a closed mode is shown dimmed with the reason as its hint.
//
// The five standard options have the sizes 0, 0, 1, 1 and 1 or 2. Each is
// drawn at random from the run-start options of its size not drawn yet in
// this run start; an option of size s above 0 has one malus of size -s
// merged into it, never a curse card with a transform or a removal, a
// maximum hit-point loss with a maximum hit-point gain, or a gold loss with
// a gold gain, and no malus twice. Draws are redrawn until they fit, at
// most kStartDrawBound times; past that the last draw is taken as it is
// (a list a content pack left without a fit still gets its five options).
//
// Every draw is the run's generator's (runRng()), after login_ini seeded
// it: a run start is replayed by seeding it again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

inline constexpr int kStartDrawBound = 1000;

// The draw of one run start over a list of run-start options (records with
// `lvl` and one action key). The `used` marks of this run start are kept
// here, by position, not written into the (read-only) records.
class StartOptionDraw {
 public:
  StartOptionDraw(ConstTableRef startups, Rng& gen, int bound = kStartDrawBound);

  // The next standard option of the size: a copy of a drawn record with
  // `txt` "[k]" (k counting the options made) and, while its `lvl` is
  // above 0, maluses merged in. Null when the list is empty.
  TableRef addEventOption(int level);
  // Merges one malus (the options of `lvl` below 0) into the option:
  // keys it lacks are copied, numbers both have are added (`lvl` too).
  // False when there is no malus at all.
  bool curseEvent(Table& option);

  bool used(std::size_t position) const;  // 1-based position in the list
  // How many draws the last call needed (the bound when it ran out).
  int lastDraws() const { return lastDraws_; }
  std::size_t made() const { return made_; }

 private:
  ConstTableRef list_;
  std::vector<std::size_t> maluses_;
  std::vector<bool> used_;
  Rng& gen_;
  int bound_;
  int lastDraws_ = 0;
  std::size_t made_ = 0;
};

// The five standard options of a run start (sizes 0, 0, 1, 1 and 1 or 2
// with equal chance), without the closing "[Back]".
std::vector<TableRef> standardOptions(const ConstTableRef& startups, Rng& gen, int bound = kStartDrawBound);

// Whether a mode of the top list may be picked, and why not.
struct ModeGate {
  bool enabled = true;
  std::string hint;  // the reason while closed ("" when open)
};
// What the gates read: the class's level, act 4 open, and whether the day's
// run is built (the Daily Climb stays closed "under construction" until
// it is).
struct GateInputs {
  int classLevel = 0;
  bool act4 = false;
  bool dailyBuilt = false;
};
ModeGate dailyGate(const GateInputs& in);    // level 1
ModeGate ascendGate(const GateInputs& in);   // act 4 open and level 3
ModeGate sandboxGate(const GateInputs& in);  // level 2
ModeGate customGate(const GateInputs& in);   // never

// The Welcome event (`tag` "Welcome", `avatar` "maid"): the top list, each
// mode's `actions` and switches, the standard list and the custom list,
// both ending in "[Back]" to the top list. The custom list keeps each
// custom modifier with even chance (drawn from gen).
//
// "[Back]" holds the top list, which holds the standard list: the lists
// refer to each other. The event stays with the run start until the next
// one (or forgetWelcomeEvent) undoes the loop.
TableRef welcomeEvent(const std::vector<TableRef>& standard, const ConstTableRef& customs, const GateInputs& gates,
                      Rng& gen);
// The Welcome event of the last run start (null before one).
TableRef lastWelcomeEvent();
// Undoes the loop of the last Welcome event and forgets it.
void forgetWelcomeEvent();

// The daily run's part of the run start (the daily run's module fills it).
struct DailyHooks {
  // The Daily Climb's options, ending in backOption(top); set, the mode
  // is built (and opens at class level 1).
  std::function<TableRef(const TableRef& top)> dailyList;
  // Started at every run start, right after the Welcome event is asked
  // for, whatever mode the player then picks (the day's request).
  std::function<void()> dailyRequest;
};
DailyHooks& dailyHooks();

// "[Back]" to a top list: the closing option of each list of the event.
TableRef backOption(const TableRef& top);

// The class level the gates read: the profile statistic "<class>_lvl".
GateInputs gateInputsFor(const std::string& heroClass);

// Starts a new run for a hero record (`hero_obj`) in the global run and
// shows its Welcome event (the event screen, no map point). A hidden hero
// always plays a sandbox run; three classes with a win open act 4 for
// good. seed, when given, seeds the run's generator after the reset (a run
// replayed).
void start_game(const Table& hero, std::optional<std::uint64_t> seed = std::nullopt);
// The seed of the next run start without a seed of its own, used once
// (tools replay a run through the screens).
std::optional<std::uint64_t>& nextRunSeed();

}  // namespace vm
