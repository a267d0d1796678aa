// The hint bar along the bottom edge and the overlay root mainGroup.
//
// setupHints() makes mainGroup on the stage (the root of the overlays that
// stay above every scene) and the hint group inside it; before that, hints
// are dropped silently. addHint shows a text with an owner ("map" for the
// pointer input layer); removeHint hides it when the owner matches or none
// is given.
#pragma once

#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/text.h"

namespace vm {

struct HintGroup {
  platform::GroupRef group;       // hintGroup; its y is minus the bottom border
  platform::TextRef tfHint;       // the text, once built
  platform::RectRef dark_mc;      // the strip, once built
  double iy = 0, displayH = 0, scaleGraphics = 0;  // what the strip was built for
  std::string font;                                // and in which font
  std::optional<std::string> utype;  // the owner of the text shown last
};

// Makes mainGroup and the hint group (once; again after a stage reset).
void setupHints();
platform::GroupRef mainGroup();  // null before setupHints
HintGroup& hintGroup();

void addHint(const std::optional<std::string>& text, const std::optional<std::string>& owner = std::nullopt);
void removeHint(const std::optional<std::string>& owner = std::nullopt);
// Removes the strip and the text so that the next hint builds them anew
// (scale change, language change).
void dropHintBar();

// The font of shown texts: the applied language's font, else "main".
std::string mainFont();

}  // namespace vm
