// The map hub (scene "map", module "src/screenMap"): the act's map on its
// parchment, the points the player may enter next pulsing, a tap moving
// the run onto a point and opening its screen; the act caption, the skull
// bar and the undecided loot in the top bar's row; new cards flying into
// the deck; the store-review question and the undecided-loot tutorial.
//
//   vm::show_map();   // from every point screen, the start screen, a won battle
//
// Every arrival saves the run and the profile (after the unlock marks of
// the deck and the relics), uploads the profile when automatic cloud saving
// is on and counts the deck size; a rebuild for a new screen size does
// none of that. The screen keeps nothing between visits.
//
// A point whose screen is not built into the game yet answers with the
// toast of "point_closed" and stays as it was. Taps on points are
// ignored once a move started or while any scene change runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "framework/tavikWidgets.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

inline constexpr const char* kMapModule = "src/screenMap";

class CardMc;
class MsgMc;
class QuestFace;
class TopBar;
struct SandboxTools;

// One point of the map as this visit shows it.
struct MapPointView {
  TableRef point;
  platform::GroupRef mc;
  platform::ImageRef icon;
  BtnRef btn;  // null for a dead point
  bool playable = false;
  bool warning = false;  // the loot warning was shown for it
  bool linked = false;   // some point leads to it
};

// One icon of the undecided-loot bar.
struct LootIcon {
  TableRef entry;
  platform::GroupRef mc;
  platform::ImageRef picture;
  BtnRef btn;
  bool used = false;  // tapped this visit: off until "cancel" or the next visit
};

// What the scene keeps (its `data`), for the tests.
struct MapScreen {
  platform::GroupRef gamemc, facemc, mapmc, lines, pointsmc, newcardsmc;
  platform::RectRef ring;
  BtnRef mapBtn;
  std::vector<MapPointView> points;
  double width = 0, height = 0;  // the map's extent in map units

  // The bar row right of the top bar, right to left.
  double nextBarX = 0;
  std::vector<BarRef> bars;
  OutlinedTextRef caption;
  BarRef skullBar;
  BtnRef skullBtn;
  std::vector<platform::ImageRef> skulls;
  BarRef lootBar;
  std::vector<std::shared_ptr<LootIcon>> loot;
  OutlinedTextRef lootCount;
  bool lootHighlighted = false;

  std::vector<std::shared_ptr<CardMc>> flying;  // new cards on their way to the deck
  std::shared_ptr<MsgMc> review;                 // the review question while asked
  // The sandbox tools (a sandbox run, or any run of a cheat build) and the
  // face their card choices open on; null when the run shows none.
  std::shared_ptr<QuestFace> sandboxFace;
  std::shared_ptr<SandboxTools> sandbox;
  bool moving = false;                           // a move started this visit
  std::uint64_t scrollHook = 0;                  // the auto-scroll while it runs

  // A bar of width w (content pixels) next in the row.
  BarRef addBar(double w);
  // Paints every loot icon red (the loot warning).
  void highlightLoot();
  // The top bar of the control layer.
  TopBar* bar() const;
  // A point's position on the map layer, from its map position.
  double pointX(double x) const;
  double pointY(double y) const;
};

LocalGroupRef newScreenMap(const Value& prms);
// The scene's state, or null for another scene.
MapScreen* mapScreenOf(const LocalGroup& scene);

// The game's ids in the stores whose pages the review request opens: set by
// the store builds (empty: the build has no review address and the request
// is skipped).
struct StoreIds {
  std::string steam;  // the desktop store (options_steam)
  std::string apple;  // the iOS and macOS app stores ("ios", "mac" builds)
};
StoreIds& storeIds();
// The review address of this build, if it has one.
std::optional<std::string> reviewAddress();

}  // namespace vm
