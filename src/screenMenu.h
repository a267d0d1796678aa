// The main menu (scene "menu", module "src/screenMenu"): the game's first
// scene. Play leads to the start screen; the more-games button to the
// more-games screen; the exit button, Escape, Back and the right mouse
// button ask whether to quit; the full-screen switch changes the window
// mode; the gear opens the column of options above it.
//
//   vm::show_menu();       // closed column
//   vm::show_menu(true);   // the column open from the start
//
// One window at a time lives in the face layer's slot (windowSlot(facemc)):
// the quit question for now, and the changelog, credits and cloud-save
// windows of the column once they exist (their icons stay greyed until
// then, and so does the more-games button while no more-games screen is
// registered). While a window is open the menu's buttons neither
// highlight nor act; the gear, the full-screen switch and the column's
// icons keep working, and Escape or the right button closes the window
// with a 300 ms fade. Quitting fades a black cover in over 400 ms over
// everything, then ends the program.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "framework/modal.h"
#include "framework/tavikWidgets.h"
#include "platform/display.h"

namespace vm {

inline constexpr const char* kMenuModule = "src/screenMenu";

// The menu's state (the scene's `data`), for the screens and the tests.
struct MenuScreen {
  std::weak_ptr<LocalGroup> scene;
  platform::GroupRef background, gamemc, facemc, extra_options_mc;
  platform::GroupRef optionsmc;  // the open column, or null
  BtnRef play, pve, more, exit, gpgs, gear;
  SwitcherRef fullscreen;
  BtnRef fullscreenBtn;
  std::vector<BtnRef> column;  // the column's icons, bottom to top (music first)
  platform::ImageRef moreBadge;
  platform::RectRef quitCover;  // the black cover of a confirmed quit

  // Fades the slot's window out over 300 ms; the slot is free at once.
  void closeWnd();
  // The quit question in the slot.
  void show_exit();
  // Window mode "fullscreen" <-> "normal", kept in the settings file.
  void switchFullscreen();
  // Opens or closes the column of options above the gear.
  void toggleColumn();
  bool windowOpen() const;
  // The controls that work while a window is open: the gear, the
  // full-screen switch and the column's icons.
  std::vector<BtnRef> alwaysUsable() const;
  void letThrough(const ModalRef& modal) const;
};

LocalGroupRef newScreenMenu(const Value& prms);
MenuScreen* menuScreenOf(const LocalGroup& scene);

// How long the quit cover fades in before the program ends.
inline constexpr double kQuitFadeMs = 400;

}  // namespace vm
