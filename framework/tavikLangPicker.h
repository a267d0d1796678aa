// The flag picker of the options windows: one flag per registered language
// in a row (or column); touching a flag shows the language's name in the
// hint bar, releasing over it applies the language and calls the hook
// language().act.
//
//   auto row = vm::showList(0, 0, 30 * s, 0, s);
//   parent->insert(row);  row->x = ...;  row->y = ...;
//   vm::language().act = [] { ... rebuild the screen ... };
#pragma once

#include <functional>
#include <string>

#include "platform/display.h"

namespace vm {

// The hit radius of a flag in content pixels (not scaled).
constexpr double kFlagRadius = 26;

// Builds the picker (closing an open one) and returns its group, not yet
// inserted anywhere.
platform::GroupRef showList(double x, double y, double stepX, double stepY, double scale,
                            std::function<void()> hook = {});
void closeList();
bool listOpen();

// The options windows' row of flags: showList(0, 0, 30 x scale, 0, scale)
// inserted into parent and centred along the bottom edge, above the
// console safe border.
platform::GroupRef showFlagRow(const platform::GroupRef& parent, std::function<void()> hook = {});

// The picker's items, for the options windows and tests: the language id
// of each item and its group (null when its flag picture is missing).
struct FlagItem {
  std::string id;
  platform::GroupRef mc;
  platform::RectRef highlight;
  bool selected = false;
};
const std::vector<FlagItem>& flagItems();

}  // namespace vm
