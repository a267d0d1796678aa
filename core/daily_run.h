// The daily run: every player of a day plays the same three custom
// modifiers, one of each group 3, 4 and 5, chained into the Welcome
// event's Daily Climb.
//
//   vm::installDailyRun();   // the start-up: fills the run start's daily hooks
//
// The day is named by the key `ordinalDate` of the time service's answer
// (GET <setting "timeServer">/api/json/utc/now), used as an opaque text:
// in the cache, in the database path and as the run's `_ordinaldate`.
// The day's modifiers lie in the leaderboard database at
// "daily/<day>/mods" (a JSON array of modifier records); the first client
// of a day that finds none draws them, writes them and reads them back, so
// that it plays what the database holds after its write, another client's
// list when that one wrote later. Each client keeps the day's list in
// "daily_mods.json" ({date, mods}) until a run start on another day.
//
// The Daily Climb list is [previews of the day's modifiers, last first],
// [Proceed], [Back]. Proceed waits dimmed with the hint `loading` until the
// modifiers are in; then it leads to the first chained modifier, each to
// the next, and the last one opens the map. A picked chained modifier sets
// the run's `daily`, `_ordinaldate` and `mods` (the action interpreter).
//
// What a database (or a cache) gives is data, never rules: an entry is
// accepted only when its `tag` names one of the game's own custom
// modifiers, and the game's own record is what is chained and applied. A
// list with an entry that names none (or that is no list) is refused: the
// day is not played, and Proceed's hint says why (text `daily_refused`).
// An answer that is an error (no answer, a refusal, a text that is not
// JSON) is neither taken for an empty day (which would write new
// modifiers over the day's) nor cached. Proceed then stays dimmed and its
// hint says that the online services are needed (no address is set) or do
// not answer, with how to start them; the next run start asks again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/firebase.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

inline constexpr const char* kDailyModsFile = "daily_mods.json";
inline constexpr const char* kTimeServerSetting = "timeServer";
inline constexpr const char* kTimeServicePath = "/api/json/utc/now";
// A day holds one modifier of each group at most.
inline constexpr std::size_t kDailyModCount = 3;

// The time service's address from the settings (an http or https base,
// the path appended), or nothing while none (or a malformed one) is set.
std::optional<std::string> timeServiceUrl();
// The day key of a time service answer: the text of `ordinalDate` (a
// number as it is shown); nothing when the text is not a JSON record with
// a non-empty `ordinalDate`.
std::optional<std::string> dayKeyOf(const std::string& answer);

// The game's own records that a stored list names, in its order; empty,
// with the reason, when the list is refused (not a list, empty, longer
// than kDailyModCount, or an entry that names no custom modifier).
struct AcceptedMods {
  std::vector<ConstTableRef> mods;
  std::string refused;  // for the console; "" when accepted
};
AcceptedMods acceptDailyMods(const Value& stored, const ConstTableRef& customs);

// The day's draw: one record of each group 3, 4 and 5 (a group without
// records is left out), copied, as the database stores them.
TableRef drawDailyMods(const ConstTableRef& customs, Rng& gen);

// Puts the day's modifiers into the Daily Climb list and its Proceed: a
// chained copy of each (`daily` true, `_ordinaldate` the day, every copy
// but the last leading to the next through `actions`) at Proceed's
// `actions`, and a dimmed preview of each (`txt` "[<tag>]") at the head of
// the list, the last modifier first. Proceed is enabled when any came.
void chainDailyMods(Table& dailyList, Table& proceed, const std::vector<ConstTableRef>& mods,
                    const std::string& day);

// One run start's daily request and the records it fills in place.
class DailyRun : public std::enable_shared_from_this<DailyRun> {
 public:
  enum class State {
    NotAsked,     // the list is built, nothing asked
    AskingTime,   // waiting for the time service
    AskingDb,     // waiting for the day's list
    Writing,      // the day was empty: our draw is being written
    ReadingBack,  // reading the day's list again after the write
    Loaded,       // chained; Proceed enabled
    Refused,      // the day's list named what the game does not have
    Failed,       // an error; Proceed waits for the next run start
  };

  // The Daily Climb list over the Welcome event's top list: [Proceed, Back].
  static std::shared_ptr<DailyRun> make(const TableRef& top);

  TableRef list;     // the Daily Climb option's `actions`
  TableRef proceed;  // its [Proceed]
  State state = State::NotAsked;
  std::string day;   // once the time service named it

  // The time request, then the steps below.
  void request();
  // The day's list from the cache, else from the database.
  void checkDailyMods(const std::string& d);
  void getDailyMods(const std::string& d);

 private:
  // Ends the request; Proceed's hint becomes the text `hint` (by default:
  // the online services do not answer).
  void fail(const std::string& why, const char* hint = kOnlineSilent);
  void refuse(const std::string& why);
  void chain(const Value& stored);
  void readBack(const std::string& d);
  // Reads the day's list in the given state; a missing database or a
  // failed read ends the request, else `onData` gets the answer.
  void askMods(const std::string& d, State asking, std::function<void(DailyRun&, const Value&)> onData);
  // The day's list as the database holds it: cached and played.
  void take(const std::string& d, const Value& stored);
};

// The daily request of the last run start (null before one).
std::shared_ptr<DailyRun>& currentDailyRun();

// The generator of the day's draw (its own, not the run's: a draw that
// comes a few frames late must not change how a seeded run replays).
Rng& dailyRng();

// Fills the run start's daily hooks (core/run_start.h).
void installDailyRun();

}  // namespace vm
