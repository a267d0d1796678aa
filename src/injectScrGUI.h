// The pointer input layer: inject(scene, buttons) gives a scene hover
// (the nearest enabled button under the pointer, its hint in the hint bar),
// taps and clicks (a release within 24 device pixels of the press calls
// the button's act), drag and drop of draggable buttons, the mouse wheel,
// the secondary button and the keys Escape, Back and Space.
//
// It attaches a touch listener to the scene group and registers mouse,
// frame and key listeners with the global dispatcher; those three end
// themselves at their first event after the scene group was removed.
#pragma once

#include "framework/btn.h"
#include "framework/director.h"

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

void inject(const LocalGroupRef& scene, const BtnList& buttons);

}  // namespace vm
