// A finished run's score and its leaderboard entry (`score_obj`), the two
// files that keep entries on this device and the upload to the leaderboard
// database.
//
//   vm::RunScore s = vm::scoreRun();          // the deck counts stored, every row read
//   vm::TableRef rec = vm::makeScoreObj(s, achievementsUnlocked);
//   vm::submitScore(rec);                     // local file, upload, queue
//
// The score is the sum over the eleven rows of count x points: floors 5,
// kills 2, elites of levels 1 / 2 / 3 10 / 20 / 30, bosses 50, skulls 20
// (run statistics), and four counts made from the deck when the score is
// taken: collector 25 (one per tag of a non-starter card held four times
// or more), pauper 50 (1 when no rare card is held), highlander 2 (the deck
// size when no non-starter tag is held twice) and curses 20 (the curses
// held, from five on).
//
// Files in the documents folder:
//   "scores_local.json"  JSON array of every submitted entry, oldest first;
//                        one that does not read as a list is kept aside as
//                        "scores_local.json.damaged" (numbered when that
//                        name is taken) before a new list is started.
//   "system.b64"         Base64 of the JSON array of the unsent entries
//                        (scores_unsubmitted(), at most three, oldest
//                        first), written whole after each change.
//
// An upload counts as done only when the database answered with a success
// status and the new entry's key (`name`); anything else queues the entry
// (the oldest of three dropped) and toasts "score_queued". Daily entries are
// queued too and carry their day key `_ordinaldate` in the queue, so that a
// later resend goes to the day's list (scorePathOf); the key never goes out
// in an upload's body.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/firebase.h"
#include "framework/value.h"

namespace vm {

struct ScoreRow {
  std::string id;     // run statistic id
  Key key;            // the entry's field of the same name
  int points;         // each
  bool hiddenAtZero;  // the end screen leaves the line out while the count is 0
};
// The eleven rows in their order.
const std::vector<ScoreRow>& scorePoints();
// How many of the first rows the top bar's run score sums (the run's own
// statistics, without the deck counts).
inline constexpr std::size_t kTopBarScoreRows = 7;

struct DeckCounts {
  int collector = 0, pauper = 0, highlander = 0, curses = 0;
};
DeckCounts deckScoreCounts(const Table& deck);

struct ScoreLine {
  std::string id;
  double count = 0;
  double points = 0;  // count x the row's points
  bool shown = true;  // drawn on the end screen
};
struct RunScore {
  std::vector<ScoreLine> lines;  // all eleven, in order
  double total = 0;
};
// Stores the four deck counts of the current run as run statistics, then
// reads the eleven rows (a line is shown unless its row hides it at 0;
// with showAll every line is shown).
RunScore scoreRun(bool showAll = false);

// The player name online: the typed name `customName` of the profile when
// set (even empty), else the game service's name, else the profile's last
// game-service name; nothing when none is known.
std::optional<std::string> scorePlayerName();

// The leaderboard entry of the current run: the eleven counts, the name
// (absent when none is known), `custom`, `score`, the hero's tag and
// class, the achievements unlocked on this device, the build's platform,
// version and store flag, the deck size, the relics held, `hpmax` and
// `hpmaxex` (when the run has it).
TableRef makeScoreObj(const RunScore& score, int achievementsUnlocked);

// ---- files ------------------------------------------------------------------
inline constexpr const char* kLocalScoresFile = "scores_local.json";
inline constexpr const char* kUnsentScoresFile = "system.b64";
inline constexpr std::size_t kMaxUnsentScores = 3;

// The entries of "scores_local.json": an empty list for a missing or empty
// file; for a file that does not read as a list, an empty list too, after
// the file was kept aside (see above).
TableRef readLocalScores();
// Reads, appends a copy of the record, writes the file back.
bool appendLocalScore(const Table& record);
// Appends to scores_unsubmitted() (dropping the oldest while three or more
// wait) and writes "system.b64".
void queueUnsentScore(const TableRef& record);
bool writeUnsentScores();

// ---- the upload ---------------------------------------------------------------
inline constexpr double kUploadThreshold = 10;  // scores above it are uploaded

// The leaderboard database (`vell.db`: the setting "db_db"), or null while
// no address is set; and the answer a request gets without one.
std::shared_ptr<Firebase> leaderboardDb();
DbResult noLeaderboardDb();

// The database path of an entry: "daily/<day>/scores" for a daily one
// (its `_ordinaldate`), else "scores".
DbPath scorePathOf(const Table& record);
// True for an answer that stored the entry: no error, a 2xx status and a
// non-empty text `name` (the key the database gave it).
bool uploadStored(const DbResult& r);

enum class SubmitStep {
  Modded,     // a cheat or sandbox run: nothing stored or sent
  LocalOnly,  // stored in the local file; the score is too low to upload
  Sending,    // stored and sent; the answer comes later
};
// The end screen's submission of the current run's entry (the run's mode
// decides the path): the modded toast, the local file, then, above the
// threshold, the upload ("submitted: scores" toast when it was stored, else
// queued with the "score_queued" toast). done runs with the answer (true:
// stored online) when an upload was sent, also after the screen is gone.
SubmitStep submitScore(const TableRef& record, std::function<void(bool stored)> done = {});

// The start screen's resubmission, one entry per build of the screen: the
// oldest queued entry is taken out of scores_unsubmitted() and posted to its
// path (scorePathOf) under the name it was queued with (its `nick`; the
// current player name for an entry queued without one). While that name
// is shorter than 3 or longer than 12 bytes nothing is sent. The entry
// leaves the queue only when the database stored it (uploadStored, toast
// "submitted: scores"); any other answer puts it back at the end. After
// either answer "system.b64" is written again. False when nothing was sent;
// done runs with the answer.
bool resubmitUnsentScore(std::function<void(bool stored)> done = {});

// The run's mark that its entry was submitted (the run record's
// `submitted`; a new run starts without it): a finished run is submitted
// once, whatever rebuilds and restarts come between.
bool runScoreSubmitted();
// Sets the mark and saves the run, so that the mark outlives a restart.
void markRunScoreSubmitted();

}  // namespace vm
