// The end screen (scene "end", module "src/screenEnd"): the run's score line
// by line under the strip of the game's achievements, the leaderboard in
// the same panel, and, for a finished run, its entry submitted once.
//
//   vm::show_end();   // from the battle, the skull gate, the map's score bar
//
// A finished run (`dead`) whose entry was not submitted yet is submitted on
// arrival when a player name is known; without one the screen asks the game
// service for the name and shows "submit", which submits once a name is
// known (typed in the name field or from the service) and saves the run.
// The submission marks the run (core/scores.h), so neither a rebuild for a
// new screen size nor a restart submits it again. "close", Escape and the
// right button go to the start screen after a finished run, else back to
// the map.
#pragma once

#include <memory>
#include <vector>

#include "core/scores.h"
#include "framework/director.h"
#include "framework/tavikWidgets.h"
#include "src/injectScores.h"

namespace vm {

inline constexpr const char* kEndModule = "src/screenEnd";

// What the scene keeps (its `data`), for the tests.
struct EndScreen {
  RunScore score;
  TableRef record;  // the entry, once submitted
  FrameRef panel, strip;
  platform::GroupRef lines;  // the score lines
  std::vector<platform::TextRef> leftTexts, rightTexts;
  std::vector<platform::ImageRef> achievementIcons;
  int achievementsUnlocked = 0;
  ScoresWindowRef board;
  BtnRef top100, myOwn, close, submit;
  NativeTextRef nameField;
  platform::GroupRef facemc;  // the control layer windows open on
};

LocalGroupRef newScreenEnd(const Value& prms);
// The scene's state, or null for another scene.
EndScreen* endScreenOf(const LocalGroup& scene);

}  // namespace vm
