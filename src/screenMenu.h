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
#include <map>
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
  // Set by the options panel's module (menuSlots().optionsPanel).
  std::function<void()> refreshVolume, refreshGuiSize, show_saves;

  // Fades the slot's window out over 300 ms; the slot is free at once.
  void closeWnd();
  // Removes the slot's window at once (the column's toggles).
  void closeWndNow();
  // Empties the slot; the window it held, or null.
  platform::ObjRef takeWindow();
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

// What other modules put into the menu. Fill it before the menu is built
// (the start-up's installers); the menu reads it at every build.
struct MenuSlots {
  // The column's icons by id: "saves", "credits", "changelog" (windows of
  // the slot) and "discord" (the community link). An action set enables
  // its icon. The three windows are toggles over the slot: while a window
  // is open, a tap on any of their icons removes that window at once (no
  // fade) and opens nothing.
  std::map<std::string, std::function<void(MenuScreen&)>> column;
  // Fills the options panel (extra_options_mc; hidden until the column
  // opens) at every build.
  std::function<void(MenuScreen&)> optionsPanel;
  // Adds to the open column (optionsmc) after its icons: the scale
  // buttons, the language flags.
  std::function<void(MenuScreen&)> columnExtras;
  // Whether the more-games button carries the badge "1"; asked once a build.
  std::function<bool()> moreGamesBadge;
  // Runs at the end of every build, before input is handed over (the
  // admin re-upload check).
  std::vector<std::function<void(MenuScreen&)>> onBuilt;
};
MenuSlots& menuSlots();

LocalGroupRef newScreenMenu(const Value& prms);
MenuScreen* menuScreenOf(const LocalGroup& scene);

// How long the quit cover fades in before the program ends.
inline constexpr double kQuitFadeMs = 400;

}  // namespace vm
