// The pointer rules every input layer follows, on one list of buttons:
// the hover test and update, and a tracker of one pointer that turns touch
// phases into hover, drag and clicks (a release within kTapThreshold
// device pixels of the press calls the button's act). The scene's pointer
// input layer (src/injectScrGUI) and the modal windows (framework/modal.h)
// both use it.
#pragma once

#include <optional>
#include <vector>

#include "framework/btn.h"
#include "framework/tavikHelper.h"
#include "platform/events.h"

namespace vm {

// The tap threshold in device pixels (not scaled by the GUI scale).
constexpr double kTapThreshold = 24;

// The hover test at a content point: walks the list from the end, drops
// entries whose object was removed, and returns the enabled button whose
// area holds the point and whose position is nearest (later wins a tie).
BtnRef hoverTest(std::vector<BtnRef>& buttons, double px, double py);
// The hover update: marks the found button and calls its onOver (showing
// its hint with the owner "map"); every other marked button gets onOut; no
// button hides the hint bar when its owner is "map".
BtnRef hoverUpdate(std::vector<BtnRef>& buttons, double px, double py);
// Unmarks every hovered button (onOut) and hides a hint of the owner "map":
// the layer lost the pointer (a window opened above it).
void hoverClear(std::vector<BtnRef>& buttons);

// One layer's pointer state.
struct PointerTracker {
  BtnList buttons = newBtnList();
  BtnRef drag;
  Point lastTouch;  // 0,0
  Point press;      // 0,0
  std::optional<PointerPos> pointer;
  bool moved = false;
  bool secondaryWasDown = false;

  // A touch phase: "began" hovers and picks a draggable button, "moved"
  // drags or hovers, any other phase clicks (when close to the press) and
  // drops. Returns the click's act result (false without a click).
  bool touch(const platform::Event& e);
  // A mouse event: records the pointer; true when the secondary button
  // went down with this event (one per press).
  bool mouse(const platform::Event& e);
  // Once per frame: onMove of the dragged button or a hover update, when
  // the pointer moved since the last frame.
  void frame();
};

}  // namespace vm
