// The mini-games (scene "mini"), started by an event's option: gtype
// "wheel" is the wheel of fortune, any other the card memory game
// (rules: core/minigames.h). The wheel turns at sixty steps a second
// whatever the display's rate; once stopped, ">>>" claims the sector under
// the pointer through the action interpreter. The memory game gives one
// card per pair found in six flips; ">>>" leaves at any time.
//
// The scene's data holds a MiniScene (tests reach it through miniScene()).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/minigames.h"
#include "framework/btn.h"
#include "framework/director.h"
#include "platform/display.h"

namespace vm {

struct MiniScene {
  bool wheelGame = false;
  // The wheel.
  std::shared_ptr<Wheel> wheel;
  TableRef sectors;
  BtnRef wheelButton;
  std::vector<platform::ObjRef> labels;  // the sector labels, in sector order
  std::optional<int> lit;                // the label shown nearest to the pointer
  double pointerX = 0, pointerY = 0;     // the pointer's position on screen
  bool claimed = false;
  // The memory game.
  TableRef cards;
  std::shared_ptr<MemoryBoard> board;
  std::vector<BtnRef> cardButtons;  // the face-down pictures, in card order
  int animations = 0;
  // Both.
  BtnRef exit;
};
MiniScene* miniScene(const LocalGroup& scene);

}  // namespace vm
