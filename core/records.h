// The profile, the run and the settings: their defaults, their files in the
// documents folder and the operations that write and read them.
//
//   "save04.json"        the profile save_obj       saveGlobalObj
//   "save_<class>.json"  the run login_obj          saveGame (then the profile)
//   "settings.json"      the settings               saveSettings
//   "system.b64"         unsent scores (Base64 JSON list), read by loadGame
//
// Every save first keeps the file it replaces as "<name>.bak" when that file
// was good; a load that finds the file missing, cut or not a JSON object
// reads the backup instead and says so on the console. With neither, the
// record keeps its defaults (with a console line for a damaged file) and
// play goes on. Each file is written atomically, so a crash between the run
// and the profile write leaves both readable: at most the newer state of
// one is lost.
//
// The three records keep their identity (framework/globals.h): loading
// replaces their contents. Readers accept the forms older files hold: `[]`
// where a map belongs, objects with numbered keys ("1", "2" ...) where a
// list belongs. Settings and run files are read over their defaults, so a
// key a file lacks keeps its default value.
//
// The run file is written only for a run started (login_ini) or loaded
// (loadRun) in this launch: saving from the menu, after a cloud load or a
// rename writes the profile alone and never puts a default run, or another
// class's, over a saved run.
//
// Secrets are never written into "settings.json", which every user may read:
// the cloud PIN `playerPIN` is kept in the owner-only file "cloud.pin" and
// the databases' access tokens `db_<which>_auth` in the owner-only
// "db_auth.json" beside it. A secret found in a settings file moves to its
// file when the settings are loaded (and leaves the settings backup too).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/globals.h"
#include "framework/value.h"

namespace vm {

inline constexpr const char* options_save_fname = "save04";

TableRef defaultSaveObj();
// The run as the start-up has it: no run open (`dead` true).
TableRef defaultLoginObj();
TableRef defaultSettings();
// Puts the three global records at their defaults (contents replaced),
// empties the unsent scores and forgets the run of this launch.
void setRecordDefaults();

// The scores whose online submission failed (filled by loadGame).
const TableRef& scores_unsubmitted();

// Reads "settings.json", "save04.json" and "system.b64" into the records.
void loadGame();
bool saveGlobalObj();
bool saveGame();  // "save_<class>.json" when a run is open, then the profile
bool saveSettings();

// The run file of a class: "save_<class>.json", the class reduced to safe
// file-name characters.
std::string runFileName(std::string_view heroClass);
// A run file of a class, read over the run defaults, or null when there is
// none to continue (missing, empty or not a JSON object, backup included).
TableRef loadRunFile(const std::string& heroClass);
// The record of a record file's text: a JSON object (an empty `[]` counts
// as an empty one); null, with the reason in why, otherwise.
TableRef decodeRecordText(const std::string& text, std::string* why = nullptr);
// A run record as a run file (or an uploaded copy of one) holds it, read
// over the run defaults in the current forms: what loadRunFile gives.
TableRef runOverDefaults(const Table& stored);
// Makes the run of that file the global run (contents replaced) and this
// launch's open run; false, with the run unchanged, when there is none.
bool loadRun(const std::string& heroClass);
// The global run is this launch's run: the next saveGame writes its file.
void openRun();
bool runOpen();
// The global run is no run of this launch: the next saveGame writes the
// profile alone (a co-op battle's run, which never replaces a run file).
void closeRun();

// The older forms of the stored records turned into the current ones.
void normaliseProfile(Table& profile);
void normaliseRun(Table& run);

// Profiles older than 0.946 turn their hero unlocks into diamonds.
void migrateProfile(const TableRef& heroes);

// ---- when the game saves ---------------------------------------------------
// Nothing is saved at suspend or exit; these are the moments that save.
enum class SaveMoment {
  MapArrival,       // every arrival on the map (after the deck and relic marks)
  RunEnd,           // the hero died, or the run ended after the last boss or at the act-4 gate
  ScoreSubmitted,   // the end screen submitted the run's score
  SkullsOpened,     // the skulls screen opened (winsByClass and act4 stored)
  Renamed,          // a hero or a relic renamed on the start screen: the profile alone
  MenuSwitch,       // the menu's full-screen switch and its hidden admin switch
  CloudLoaded,      // a confirmed cloud load
  LobbyRegistered,  // the co-op lobby received the player's co-op user id
  PauseSettings,    // the pause window changed card sizes or the relic row
  MenuSettings,     // the menu's options and its cloud window changed a setting
};
enum class SaveOp { Game, Profile, Settings };  // saveGame, saveGlobalObj, saveSettings
struct SaveMomentRow {
  SaveMoment moment;
  const char* name;
  SaveOp op;
};
const std::vector<SaveMomentRow>& saveMoments();
// Saves what the moment saves.
bool saveAt(SaveMoment moment);

// What the records hand to modules that are not built yet: the achievement
// list (read at every profile write, given back at load) and the window's
// full-screen mode.
struct RecordHooks {
  std::function<TableRef()> getAchievements;
  std::function<void(const TableRef&)> setAchievements;
  std::function<void(bool)> setFullscreen;
};
RecordHooks& recordHooks();

// The writer of the record files (tests put a failing one in to play a
// crash between two writes); the default is the atomic saveFile.
using RecordWriter = std::function<bool(const std::string& name, const std::string& text)>;
RecordWriter& recordWriter();

}  // namespace vm
