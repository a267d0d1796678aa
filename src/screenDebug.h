// The bug-report screen (scene "debug", module "src/screenDebug"), opened
// from the start screen's options column once a hero is picked there: the
// player writes the problem in the field and taps the hero's head to
// upload the hero's run save with it (core/bug_report.h). Below, the row
// of uploads (newest first; outside the simulator only the player's own),
// each a head with up to seven lines; dragging moves the row sideways.
//
// A tap on an upload shows why it cannot be loaded; in the development
// simulator it loads it as a modded run and opens the map, and the minus
// beside it deletes it. The exit button and Escape go back to the start
// screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "framework/tavikWidgets.h"
#include "platform/display.h"
#include "platform/text.h"

namespace vm {

inline constexpr const char* kBugReportModule = "src/screenDebug";

// What the scene keeps (its `data`), for the tests.
struct DebugScreen {
  struct Item {
    std::string key;
    TableRef record;
    platform::GroupRef group;
    BtnRef btn, minus;  // minus: simulator only
    std::vector<platform::TextRef> lines;
  };

  std::weak_ptr<LocalGroup> scene;
  std::weak_ptr<DebugScreen> self;
  platform::TextRef instruction;
  NativeTextRef field;
  BtnRef uploadBtn, exitBtn;
  platform::GroupRef row;  // the saves row
  std::vector<Item> items;
  int listing = 0;  // the list request whose answer the row waits for

  void upload();
  void rebuildRow();
  // The screen while it is shown (null once it was replaced).
  std::shared_ptr<DebugScreen> shown() const;
  void fillRow(const Value& answer);
  // The text in the row when the database is not set or does not answer.
  void showTrouble(const char* textId);
  BtnRef minusButton(LocalGroup& scene, const Item& item);
};

LocalGroupRef newScreenDebug(const Value& prms);
// The scene's state, or null for another scene.
DebugScreen* debugScreenOf(const LocalGroup& scene);

}  // namespace vm
