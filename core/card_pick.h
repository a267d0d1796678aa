// The card-pick window: the one window through which the player looks at
// or chooses cards (the deck and the battle piles, rewards, upgrades,
// removals, a battle effect that picks from a pile, the card library, the
// forge and the shop). The cards fly in from a point into a grid; the
// player picks one, or several and confirms; an upgrade pick previews the
// upgrade on hover and asks before it is taken; a long grid scrolls by the
// wheel and by dragging the dark background. Each chosen record (the very
// record of the list) goes to the callback.
//
//   auto r = vm::showCardPick(facemc, buttons, book.x, book.y, deck, 1, true,
//                             [](const TableRef& card, const CardMcRef&) { ... upgrade it ... });
//   if (r.window) r.window->addOption("cancel", {});
//   vm::showCardPick(facemc, buttons, x, y, loot, PickAmount::rnd(), false, take);  // no window
//
// The window is a window of the modal stack held in the control layer's
// slot (windowSlot(facemc).wnd): the screen gets no input while it is open.
// A window without a callback is view-only: Escape and the right button
// close it. In any other window Escape goes on to the screen's own Escape,
// which on run screens is the pause switch (it closes the window from
// outside, running onCloseExt but not onClose).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/card_view.h"
#include "core/face_window.h"
#include "framework/btn.h"
#include "framework/tavikWidgets.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

// How many cards to take: a number (1 by default), one at random ("rnd",
// no window) or all of them ("all", no window).
struct PickAmount {
  enum class Kind { Count, Rnd, All };
  Kind kind = Kind::Count;
  int count = 1;
  PickAmount() = default;
  PickAmount(int n) : count(n) {}  // NOLINT: a plain number is a count
  static PickAmount rnd() {
    PickAmount a;
    a.kind = Kind::Rnd;
    return a;
  }
  static PickAmount all() {
    PickAmount a;
    a.kind = Kind::All;
    return a;
  }
};

struct PickPrms {
  std::optional<double> cardDY;        // added to the row spacing (device pixels)
  std::optional<std::size_t> limit;    // only the last `limit` records, last first
};

using PickCallback = std::function<void(const TableRef& card, const CardMcRef& view)>;

class PickMc;
using PickMcRef = std::shared_ptr<PickMc>;
struct ShowPickResult;
struct PickPrms;

class PickMc : public FaceWindow {
 public:
  platform::GroupRef cards;   // the grid: the selection marks first, then one view per card
  platform::GroupRef marks;   // the selection marks
  platform::RectRef dark;     // the dark background (the drag surface)
  // The grid's area (the window's own coordinates): below the in-run top
  // bar and above the band of the options and the counter. A grid taller
  // than the area scrolls inside it and is cut at its edges (clip).
  platform::GroupRef clip;
  double areaTop = 0, areaBottom = 0;
  std::function<void()> onClose;  // the caller's close handler
  BtnRef confirm_btn;             // multi-select only
  OutlinedTextRef amounttxt;      // the counter, multi-select only

  std::vector<CardMcRef> views;   // the shown cards in grid order
  std::vector<BtnRef> cardButtons;
  std::vector<std::pair<TableRef, CardMcRef>> selection;  // in the order selected
  std::vector<BtnRef> options;
  CardMcRef preview;              // the upgrade preview while hovering
  int amount = 1;
  bool force = true;
  bool upgradeable = false;
  bool scrollable = false;
  bool closed = false;
  std::size_t listLength = 0;     // after the limit and the upgrade filter

  void closeMe();
  void refreshSelected();
  void refreshAmount();
  void addHint(const std::string& text);
  // A text button in the bottom row: a tap runs act (when given) and
  // closes the window. The row is placed again at every call.
  BtnRef addOption(const std::string& txt, std::function<void()> act);
  // Moves the grid by dy (content pixels) within its limits.
  void scrollBy(double dy);
  bool confirmEnabled() const;

 private:
  friend struct PickBuilder;
  friend ShowPickResult showCardPick(const platform::GroupRef&, const BtnList&, double, double, const TableRef&,
                                     PickAmount, bool, PickCallback, std::function<void()>, std::optional<bool>,
                                     const PickPrms&);
  std::weak_ptr<platform::Group> face_;
  std::weak_ptr<LocalGroup> scene_;
  PickCallback callback_;
  double rowSpacing_ = 0;
  double gridBottom_ = 0;  // the last row's lower edge, the grid not scrolled
  // Whether a point of the window's own space lies in the grid's area.
  bool inArea(double y) const { return y >= areaTop && y <= areaBottom; }
  bool dragArmed_ = false;
  double dragY_ = 0;
};

struct ShowPickResult {
  bool resolved = false;  // the choice was made without a window
  PickMcRef window;       // the window shown
  explicit operator bool() const { return resolved || window; }
};

// facemc: the layer the window belongs to (a screen's face group, or a
// panel of the pause window); buttons: the screen's button list (the window
// has its own while it is open); sx, sy: where the cards fly in from, in
// the layer's coordinates; list: the records offered (not copied);
// force: nothing counts as true.
ShowPickResult showCardPick(const platform::GroupRef& facemc, const BtnList& buttons, double sx, double sy,
                            const TableRef& list, PickAmount amount = {}, bool upgradeable = false,
                            PickCallback callback = {}, std::function<void()> onClose = {},
                            std::optional<bool> force = std::nullopt, const PickPrms& prms = {});

// The upgrade confirmation panel of a layer while it is shown, or null.
platform::GroupRef confirmationOf(const platform::Group& facemc);

// Makes this window the one the action interpreter opens its picks in
// (cardPickWindow() of core/main_quest.h): the pick's onClose runs once
// however the window ends while its screen lives, a choice made without a
// window included. The start-up calls it.
void installCardPickWindow();

}  // namespace vm
