// The map's sandbox tools. In a sandbox run (and in every run of a build
// with the cheat switch on) a row of deck tools sits at the bottom of the
// map: the event list, the relic list, cards of the run's class, colourless
// and negative cards to add, an upgrade, a removal and, for the admin of a
// cheat build, the upload of the druid's cards. A sandbox run also gets two
// shortcut items at the bottom right, the forge and the Destiny event; a
// normal run of a cheat build gets the developer's shortcuts instead
// (boss, battle, forge, shop, rest, treasure, elite, warp, end, destiny).
//
//   // the map's build, after its top bar:
//   st->sandbox = vm::addSandboxTools(facemc, scene->buttons, face);
//
// The tools live in the map's control layer and share its button list and
// its window slot (windowSlot(facemc)): the relic and event lists are
// windows of that slot (the map's other buttons wait while one is open),
// the card choices are the face's pick window. `face` must outlive the
// tools (the map keeps both for the scene's life). Null when the run shows
// no tools.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/main_quest.h"
#include "framework/btn.h"
#include "framework/modal.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

// Whether a run shows the deck tools: a sandbox run, or any run of a
// cheat build.
bool sandboxToolsShown(const Table& run);

struct SandboxTools {
  platform::GroupRef facemc;
  BtnList buttons;
  QuestFace* face = nullptr;
  std::vector<BtnRef> deckTools;  // in row order, left to right
  platform::GroupRef cheatsmc;    // the shortcut items
  std::vector<BtnRef> items;
  std::vector<std::string> itemTitles;  // the picture name of each item, same order

  // The relic or event list while it is open.
  ModalRef window;
  platform::GroupRef grid;
  std::vector<BtnRef> cells;  // the list's cells, in catalogue order

  bool windowOpen() const;
  void closeWindow();
  // The list windows.
  void openRelicList();
  void openEventList();
  // The card choices, from (sx, sy).
  void pickToAdd(const std::string& cls, double sx, double sy);
  void pickToUpgrade(double sx, double sy);
  void pickToRemove(double sx, double sy);
  void openPick(CardPick pick, double sx, double sy);
};
using SandboxToolsRef = std::shared_ptr<SandboxTools>;

SandboxToolsRef addSandboxTools(const platform::GroupRef& facemc, const BtnList& buttons, QuestFace& face);

// The text of the debug file "events.tvs": for each catalogue event its tag
// and message, then each option's text and what it does, lines ending CR LF,
// an empty line after each event.
std::string eventListExport();

}  // namespace vm
