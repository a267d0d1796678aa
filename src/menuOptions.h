// The main menu's options: the options panel beside the column (master
// volume, GUI size, the hint bar's offset and four display switches), the
// language flags, the GUI-scale buttons of mobile builds, the community
// link, the changelog window and the credits window with its hidden admin
// line (cheat builds only).
//
//   vm::installMenuOptions();   // fills menuSlots(); registerScreens calls it
//
// Every value stored here is bounded: the master volume to 0..1, the GUI
// scale by clampGuiScale, the hint bar's offset so that the bar stays on the
// screen (hintOffsetBounds). Each change writes its file at once: the scale
// file after a volume or GUI-size step, the settings file after an offset
// step or a switch.
#pragma once

#include <string>
#include <utility>

#include "src/screenMenu.h"

namespace vm {

void installMenuOptions();

// The lowest and highest hint-bar offset in screen units (positive raises
// the bar): the bar may sink by its own height at most and rise until its
// top reaches the top edge.
std::pair<double, double> hintOffsetBounds();
double clampHintOffset(double v);
// Places the hint bar at the stored offset (bounded).
void applyHintOffset();

// The address of the community chat: the setting "communityLink", else ours.
inline constexpr const char* kCommunityLink = "https://discord.gg/vellmoor";
std::string communityLink();

// The windows of the column, for the tests.
void show_versionlog(MenuScreen& m);
void show_credits(MenuScreen& m);
// The credits' lines, in order (line 9 is the admin line).
const std::vector<std::string>& creditsLines();

// The taps on the admin line in this app run, and whether the menu made its
// admin re-upload already (tests reset both).
struct AdminState {
  int counter = 0;
  bool uploadOnce = false;
};
AdminState& adminState();

// The options panel's controls, for the tests (the scene's data holds the
// panel; these find it).
struct OptionsPanel {
  platform::GroupRef panel;
  BtnRef volumeMinus, volumePlus, sizeMinus, sizePlus, offsetMinus, offsetPlus;
  BtnRef relicNames, fitAllCards, manaTop, dragAndDrop;
  platform::TextRef volumeText, sizeText, offsetText;
  platform::ImageRef volumeFill;
  BtnRef scaleMinus, scalePlus;  // mobile builds, while the column is open
  BtnRef adminLine;              // while the credits are open (cheat builds)
  platform::GroupRef changelogText;
};
OptionsPanel* optionsPanelOf(const MenuScreen& m);

}  // namespace vm
