// The more-games package's own pointer input: hover and taps over a button
// list, without drags, keys or the wheel, and without the game's tap
// threshold (a touch that ends anywhere acts on the button under it).
//
// The button under a point: the list is walked from last to first; entries
// no longer on display are dropped; a disabled entry (`disabled`, or a
// `disabledFn` answering true) is skipped; an entry counts when the point
// lies within its radius `r`, or else inside its `w` x `h` box centred on
// its position; the nearest centre wins, the later entry on a tie.
// Hover marks the found button (`selected`, onOver, its hint in the hint
// bar with the owner "map") and unmarks the others (onOut).
#pragma once

#include <optional>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"

namespace vm::more {

BtnRef buttonAt(std::vector<BtnRef>& buttons, double x, double y);
void hoverAt(std::vector<BtnRef>& buttons, double x, double y);

// Touches on the group hover ("began", "moved") or, when they end, hover
// and act on the button found (then unmark it). The mouse hovers once a
// frame after it moved; a press of the secondary button calls the group's
// actRight. The mouse and frame listeners end at their first call after
// the group left the display.
void inject(const LocalGroupRef& group, const BtnList& buttons);

}  // namespace vm::more
