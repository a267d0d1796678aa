// The cloud-save window of the main menu (the column's "saves" icon): the
// name and PIN under which the save server keeps the profile, load and sync,
// the automatic upload of the map, and the save folder on desktop builds.
//
//   vm::installCloudWindow();     // installMenuOptions calls it
//
// Opening the window stores no name or PIN: the fields start empty (their
// placeholders show) until the player types. The PIN field masks what it
// shows; the PIN goes only to the owner-only file the records keep.
#pragma once

#include "src/screenMenu.h"

namespace vm {

void installCloudWindow();
// Opens the window, or removes the one the slot holds.
void show_saves(MenuScreen& m);

// The open window's parts, for the tests.
struct CloudWindow {
  platform::GroupRef wnd;
  NativeTextRef name, pin;
  platform::TextRef loginLabel, pinLabel;
  BtnRef close, folder, autoSave, load, sync;
  bool syncUsed = false;
  // true when the input is bad; stores both fields when it is good.
  bool check_input();
};
CloudWindow* cloudWindowOf(const MenuScreen& m);

}  // namespace vm
