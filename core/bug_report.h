// Bug reports with a run save: the player describes a problem and uploads
// the run file of the hero picked on the start screen to "saves" of the
// shared-cards database (the client `database("forge")`); the uploads are
// listed, and in the development simulator one can be loaded as a modded
// run or deleted. No screen here: the bug-report screen calls these.
//
//   UploadPlan plan = planSaveUpload(field->text(), chosenHero());
//   if (plan.check == UploadCheck::Ready) uploadSave(*db, plan.record, done);
//   fetchSaves(*db, [](const std::optional<Value>& answer) {
//     for (const ListedSave& s : listedSaves(*answer, simulatorEnvironment(), scorePlayerName())) ...
//   });
//
// The uploaded record is the run file's record with an empty `rloot`, no
// `cloot` and no `game` (no loot pools, no battle state), plus `build`,
// `version`, `problem` and `player` (absent without a name); a second
// request stores the database's time in its `timestamp`.
//
// The list asks for the newest uploads only (by key: the database's keys
// of added children grow with time). Outside the simulator it shows only
// the player's own: the records whose `player` is the player's name, so a
// player without a name sees none.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/firebase.h"
#include "framework/value.h"

namespace vm {

// The text the problem field shows when there is nothing to send yet.
inline constexpr const char* kProblemPrompt = "Write your problem here plz";
inline constexpr std::size_t kProblemMinBytes = 10;
inline constexpr std::size_t kProblemMaxBytes = 500;
inline constexpr int kListedSaves = 50;

// What the problem field deletes while the player types.
const std::vector<std::string>& problemBannedTexts();
// The problem as it is sent: the banned texts deleted, cut to
// kProblemMaxBytes (never inside a character).
std::string cleanProblemText(std::string text);

enum class UploadCheck {
  Ready,    // record holds what to send
  Prompt,   // too short, or the prompt itself: the field shows the prompt
  NoHero,   // "choose hero in start menu"
  NoSave,   // the class has no run file (or an empty one): "no save"
  Damaged,  // the run file does not read as a record: nothing is sent
};
struct UploadPlan {
  UploadCheck check = UploadCheck::Prompt;
  TableRef record;     // with Ready
  std::string toast;   // the toast of NoHero, NoSave and Damaged
};
// The checks before an upload, in order, and the record to send. Reads
// "save_<class>.json" of the hero's class from the documents folder.
UploadPlan planSaveUpload(const std::string& problem, const ConstTableRef& hero);
// The uploaded record made of a run file's record (which is not changed).
TableRef uploadRecord(const Table& runFile, const std::string& problem);

enum class UploadOutcome {
  Uploaded,  // the key came: "save uploaded:<key>", then the time was stored
  NoKey,     // an answer without a usable key: no time, the list stays
  Network,   // no answer or a refusal: "Network error!" on the console
};
// POST the record to "saves"; with the answer's key, PUT the server time
// at "saves/<key>/timestamp". Toasts "save uploaded:<key>" (or, for an
// answer without a key, "save not uploaded: no key in the answer"); done
// (optional) runs once: after the time's answer, or at once otherwise.
void uploadSave(Firebase& db, const TableRef& record, std::function<void(UploadOutcome)> done);

// The list's query: the newest kListedSaves uploads.
DbQuery savesQuery();
// GET "saves" with the query. done gets the answer's data, or nothing on a
// network error ("Network error!") or an empty answer ("response:" and the
// text on the console).
// failed, when given, runs first when the request got no usable answer.
void fetchSaves(Firebase& db, std::function<void(const std::optional<Value>&)> done,
                std::function<void()> failed = nullptr);

struct ListedSave {
  std::string key;
  TableRef record;  // an own copy, marked `cheat` so that a loaded one is modded
};
// The records of a listing answer, newest first. With everyone (the
// simulator) every upload; otherwise only those whose `player` is the
// non-empty name.
std::vector<ListedSave> listedSaves(const Value& answer, bool everyone, const std::optional<std::string>& name);
// The lines under a listed save: the player's name, "hp: ", "hpmax: ",
// "deck: " (its number of cards), "dead: ", the build, the version; a field
// that is missing or false leaves its line empty.
std::array<std::string, 7> savedLines(const Table& record);
// The hint of a listed save: its problem, or the text of "save".
std::string savedHint(const Table& record);

// Why a record cannot be played as a run ("" when it can): a hero class,
// hit points, a deck of cards, relics and a map of points in their forms.
std::string runRecordProblem(const Table& record);
// A tap on a listed save. In the simulator a record that reads as a run
// becomes the current run (a modded one, open for saving) with the toast
// "you loaded modded save - no global scores on this one" and the answer
// true (open the map); one that does not is refused with a toast. Outside
// the simulator three toasts say why nothing happens.
bool openListedSave(const Table& record, bool simulator);

// DELETE "saves/<key>" (developer tool); prints "Network error!" or
// "deleted:" with the answer; done (optional) runs once after.
void deleteUploadedSave(Firebase& db, const std::string& key, std::function<void()> done);

}  // namespace vm
