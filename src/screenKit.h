// Small pieces the menu screens share: the backdrop picture that covers
// the screen, the corner's exit button and the hint of a control whose
// screen is not there yet.
#pragma once

#include <functional>
#include <string>

#include "framework/btn.h"
#include "platform/display.h"

namespace vm {

// A picture over the whole screen, scaled to cover it, centred, at alpha.
void coverPicture(const platform::GroupRef& parent, const std::string& path, double alpha);

// The round exit picture ("image/button/cancel.png") in a group at (x, y),
// 28 units across, as a button of that size (hint: the text of "exit").
BtnRef cornerExitButton(const platform::GroupRef& parent, double x, double y, std::function<void()> act);

// "<text of id> (<text of under_construction>)".
std::string underConstruction(const std::string& id);

}  // namespace vm
