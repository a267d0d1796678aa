// Profiles for tests that play past the first acts: one whose heroes of
// three classes have each won a run. With it the next run start opens act
// 4 (the profile's `act4`), and so does the skull gate after the next boss
// of act 3; at class level 3 the Welcome event offers Ascend.
//
//   vm::setRecordDefaults();
//   vmtest::giveThreeClassWins(*vm::save_obj());         // in memory
//   vmtest::writeThreeClassProfile(docs);                // or as save04.json
//
// The classes are those of the first three heroes the start screen unlocks
// (stuff/_mods_list.json); their heroes are unlocked. `act4` is left unset,
// so that what opens act 4 is the game's own rule, not the fixture.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "core/hero_levels.h"
#include "framework/value.h"
#include "framework/value_json.h"

namespace vmtest {

inline const std::vector<std::string>& threeWonClasses() {
  static const std::vector<std::string> classes = {"red", "green", "mech"};
  return classes;
}

// One win for each of the three classes ("wins<class>" 1, "wins" 3), each
// class at `level` with the experience that level asks, and its hero
// unlocked. Other fields of the profile stay.
inline void giveThreeClassWins(vm::Table& profile, int level = 3) {
  vm::TableRef stats = profile.tbl(vm::Key("stats"));
  if (!stats) {
    stats = vm::Table::make();
    profile.set(vm::Key("stats"), stats);
  }
  vm::TableRef unlocks = profile.tbl(vm::Key("unlocks"));
  if (!unlocks) {
    unlocks = vm::Table::make();
    profile.set(vm::Key("unlocks"), unlocks);
  }
  for (const std::string& c : threeWonClasses()) {
    stats->set(vm::Key("wins" + c), 1);
    if (level > 0) {
      stats->set(vm::Key(c + "_lvl"), level);
      stats->set(vm::Key(c + "_exp"), static_cast<double>(vm::get_lvl_xp(level)));
    }
    unlocks->set(vm::Key("hero_" + c), true);
  }
  stats->set(vm::Key("wins"), static_cast<double>(threeWonClasses().size()));
}

// The same as a profile file "save04.json" in the documents folder `dir`
// (a profile of the current version with nothing else in it).
inline void writeThreeClassProfile(const std::string& dir, int level = 3) {
  vm::TableRef p = vm::Table::make();
  p->set(vm::Key("diamonds"), 0);
  giveThreeClassWins(*p, level);
  std::ofstream(dir + "/save04.json", std::ios::binary) << vm::dumpJson(vm::Value(p));
}

}  // namespace vmtest
