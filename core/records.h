// The profile, the run and the settings: their defaults, their files in the
// documents folder and the operations that write and read them.
//
//   "save04.json"        the profile save_obj       saveGlobalObj
//   "save_<class>.json"  the run login_obj          saveGame (then the profile)
//   "settings.json"      the settings               saveSettings
//   "system.b64"         unsent scores (Base64 JSON list), read by loadGame
//
// A file that is missing, empty or does not decode to a JSON object leaves
// the record at its defaults (with a console line), and play goes on.
// The cloud PIN `playerPIN` is never written into "settings.json": it is kept
// in the owner-only file "cloud.pin" beside it.
#pragma once

#include <functional>
#include <string>

#include "framework/globals.h"
#include "framework/value.h"

namespace vm {

inline constexpr const char* options_save_fname = "save04";

TableRef defaultSaveObj();
// The run as the start-up has it: no run open (`dead` true).
TableRef defaultLoginObj();
TableRef defaultSettings();
// Puts the three global records at their defaults and empties the unsent
// scores.
void setRecordDefaults();

// The scores whose online submission failed (filled by loadGame).
TableRef& scores_unsubmitted();

// Reads "settings.json", "save04.json" and "system.b64" into the records.
void loadGame();
bool saveGlobalObj();
bool saveGame();  // "save_<class>.json", then the profile
bool saveSettings();
// A run file of a class: the record, or null when there is none to continue
// (missing, empty or not a JSON object).
TableRef loadRunFile(const std::string& heroClass);

// Profiles older than 0.946 turn their hero unlocks into diamonds.
void migrateProfile(const TableRef& heroes);

// What the records hand to modules that are not built yet: the achievement
// list (read at every profile write, given back at load) and the window's
// full-screen mode.
struct RecordHooks {
  std::function<TableRef()> getAchievements;
  std::function<void(const TableRef&)> setAchievements;
  std::function<void(bool)> setFullscreen;
};
RecordHooks& recordHooks();

}  // namespace vm
