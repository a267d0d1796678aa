// What stands around the start screen's hero panel: the card library, the
// item list and the class scores (the panel's icons), the options column
// behind the gear, and the work of every build of the screen (one queued
// score sent again; in the simulator the day's database backups).
//
//   vm::installStartExtras();   // fills startSlots(); registerScreens calls it
//
// The windows follow the screen's window rule: each one is the slot's window
// (windowSlot(facemc)) and a window of the modal stack, so the screen's
// other buttons wait behind it; the gear and the column's buttons are let
// through and keep working, and Escape still clears the panel.
//
// Card library: the class's catalogue cards in the card-pick window, flying
// out of the library icon. A card the profile has not met (`unlocks`
// "card_<id>" not 2; cheat builds meet every card) shows the title
// `unknown` and the text "?????", no hints, and a tap closes the library;
// a tap on a met card lays its upgraded form over it, the next tap takes it
// away. The close button at the top right closes it too.
//
// Item list: every relic by rarity 0 to 6 on a dark backdrop that scrolls
// by dragging and by the wheel; a relic not met is a black silhouette with
// a white outline named `unknown`; hovering or tapping a relic shows its
// name and rule text under it; a tap on a met relic opens a field over the
// name, and a text that is not empty becomes its name (`item_nick_<tag>`)
// everywhere, stored with the profile alone.
//
// Class scores: the leaderboard window in a titled panel, the class's 300
// newest entries joined with the class's among the 300 best, the player's
// own local list when both are empty.
//
// Options column: music, sound, the bug-report screen (once a hero was
// tapped), hidden heroes, the editor, on mobile builds the GUI scale, and
// the language flags; a language picked or a scale changed builds the
// screen again with the column open.
#pragma once

#include <string>
#include <vector>

#include "framework/value.h"
#include "platform/display.h"
#include "src/screenStart.h"

namespace vm {

void installStartExtras();

// The item list's name of a relic: the player's own name (`item_nick_<tag>`)
// when set, else the art table's name of its skin and " / " (when the table
// has one), then its own name; then " (<rarity>)" and " (<lbl>)" when it has
// a label.
std::string itemListName(const Table& relic, const Table& profile);
// Whether the profile has met the card or the relic (unlocks "<kind>_<id>" is 2).
bool metInProfile(const Table& profile, const std::string& kind, const std::string& tag);

// The GUI scale after the mobile minus (-1) or plus (+1): a step of 0.1,
// and another when the result is above 2; kept within the bounds of the GUI
// scale for the screen (clampGuiScale).
double mobileScaleStep(double scale, int direction, double w, double h);

// The developer's check of the card pictures (debug builds, at every head
// tap): for the class and the class "none", every file of
// "image/cards/<class>/" whose name holds no card's name id ("file free:
// <file>") and every card of the class without "image/cards/<class>/<id>.jpg"
// ("missing img: <id>"), between the lines "<lost&found>" and "</lost&found>".
std::vector<std::string> cardPictureCheck(const std::string& heroClass);

// What the windows and the column keep, for the tests (the scene's data
// holds the screen; these find the parts).
struct StartExtras {
  // The options column while it is open.
  platform::GroupRef column;
  BtnRef music, sound, debug, hidden, editor, plus, minus;
  platform::GroupRef flags;
  // The item list while it is open.
  platform::GroupRef items;          // the scrolled content
  std::vector<BtnRef> relicBtns;     // in drawing order
  std::vector<ConstTableRef> relics;
  platform::TextRef itemName, itemDesc;
  BtnRef closeBtn;                   // of the window open now
  std::shared_ptr<class ScoresWindow> board;  // the class scores' board while open
  // The library's upgraded overlays by grid position (null: none).
  std::vector<platform::ObjRef> overlays;
};
StartExtras* startExtrasOf(const StartScreen& st);

// The windows, for the tests and the column.
void showCardLibrary(StartScreen& st, const ConstTableRef& hero);
void showItemList(StartScreen& st, const ConstTableRef& hero);
void showClassScores(StartScreen& st, const ConstTableRef& hero);
void toggleStartColumn(StartScreen& st);

}  // namespace vm
