// The skin window of the start screen: the hero panel's customization
// icon opens it for an unlocked hero. The player picks one of the class's
// three custom sets, one of the hero's two figures (the arrows, or a tap
// on the figure), and steps hue, saturation and brightness of each sprite
// part of the figure and of the class's card row; every step is stored in
// the profile at once (core/skin_sets.h) and shows on the previews. Reset
// forgets the set in use; ok keeps it, and for a locked figure first pays
// two diamonds (too few: the toast and nothing changes).
//
//   vm::installSkinWindow();   // fills startSlots().icons["customization"]
//
// The window fills the start screen's slot (windowSlot(facemc)): the
// screen's buttons wait while it is open; its Escape still clears the
// panel and leaves the window. The window writes no file: the profile
// goes with the next save.
#pragma once

#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/modal.h"
#include "platform/display.h"
#include "src/screenStart.h"
#include "units/objUnit.h"

namespace vm {

void installSkinWindow();
void openSkinWindow(StartScreen& st, const ConstTableRef& hero);

// The open window's parts, for the tests.
struct SkinWindow {
  ModalRef modal;
  platform::GroupRef wnd, rows;
  std::string heroClass, heroSkin;
  platform::ImageRef cardFace;
  std::vector<UnitViewRef> figures;  // two
  std::vector<std::string> skins;    // each figure's skin
  int shown = 0;                     // the shown figure, 0 or 1
  platform::ImageRef marker;
  BtnRef close, back, next, reset, ok;
  std::vector<BtnRef> setButtons;  // sets 1..3
  // One row per coloured part: the card row first, then the figure's parts.
  struct Control {
    BtnRef minus, plus;
    platform::TextRef label;
    platform::GroupRef fill;  // the fill bar's place
    platform::GroupRef fillBar;
  };
  struct Row {
    std::string part;
    platform::ObjRef image;  // the sprite part or the card face
    platform::TextRef title;   // "<part>:" left of the first column
    std::vector<Control> controls;  // hue, saturation, brightness (the card row: two)
  };
  std::vector<Row> rowList;

  void closeMe();
  void select(int figure);
  void showOptions();
  void refresh();
  void step(std::size_t row, std::size_t effect, int dir);
  void save();
  void pressReset();
  void pressOk();
  void chooseSet(int set);

  StartScreen* screen = nullptr;
  std::weak_ptr<LocalGroup> scene;
};
// The window while it is open on that screen, else null.
SkinWindow* skinWindowOf(const StartScreen& st);

}  // namespace vm
