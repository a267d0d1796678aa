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
#include "framework/pointer.h"

namespace vm {

// While a modal window is open (framework/modal.h) the layer leaves input
// alone: the window takes it. The hover rules and the tap threshold are the
// framework's (framework/pointer.h).
void inject(const LocalGroupRef& scene, const BtnList& buttons);

}  // namespace vm
