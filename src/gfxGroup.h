// The effect layer: a display group of short-lived effects (playing sprite
// effects of the art library, floating pictures, rising texts) that ages
// them one step a frame. The battle keeps two: one behind the field and
// one in front of the controls. The layer has no timers: every motion and
// every fade is counted in steps.
//
//   auto fx = vm::newGfxGroup(scene);
//   fx->addGfx(x, y, "blast");                       // gone when it has played
//   auto t = fx->addMiniTxt(x, y, "-6");              // rises 3 px a step
//   t->setFillColor(1, 0, 0);
//   auto d = fx->addGfxImage("image/map/diamond.png", x, y, 60, -2);
//   fx->turn(dt);                                      // once a frame
//
// A child's life (what turn() reads): isPlaying (false: removed in this
// step; a sprite of the layer reports its own playing state), tta (moves
// and ages), ttl (steps before it starts to fade), tty (pixels a step
// along y), ttr (degrees a step), ttscale (share the scale loses a step).
// One step: rotation += ttr; scales *= 1 - ttscale; while tta: y += tty,
// then with ttl below 1 the opacity is multiplied by 0.95 until it is below
// 0.001 (then the child stops playing), else ttl counts down; a child that
// stopped playing is removed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "framework/tavikWidgets.h"
#include "platform/display.h"
#include "platform/sheet.h"

namespace vm {

struct GfxLife {
  bool isPlaying = true;
  bool tta = false;
  double ttl = 0;
  std::optional<double> tty, ttr, ttscale;
};

class GfxGroup : public platform::Group {
 public:
  // The art library's animation id at (x, y), playing; removed when it has
  // ended (one that loops for ever stays). Nothing when the id is unknown.
  platform::SpriteRef addGfx(double x, double y, const std::string& id, double scale = 1);
  // A group at (x, y) at scale scaleGraphics / 3 holding the picture
  // centred; it moves and ages with the values given.
  platform::GroupRef addGfxImage(const std::string& path, double x, double y, double ttl,
                                 std::optional<double> tty = std::nullopt, std::optional<double> ttr = std::nullopt,
                                 std::optional<double> ttscale = std::nullopt);
  // A rising outlined text (16 units, white, outlined in black one pixel
  // wide): 48 steps at full opacity, 3 pixels up a step, then it fades.
  OutlinedTextRef addMiniTxt(double x, double y, const std::string& txt);

  // The life of a child (made for it on first ask); a child never asked
  // about lives by the sprite rule only.
  GfxLife& lifeOf(const platform::DisplayObject& child);
  const GfxLife* findLife(const platform::DisplayObject& child) const;

  // One step; dtime is the frame time in ms (the step does not use it).
  void turn(double dtime = 0);

 private:
  struct Entry {
    std::weak_ptr<platform::DisplayObject> obj;  // an address taken again by a new child is not its life
    GfxLife life;
  };
  std::unordered_map<const platform::DisplayObject*, Entry> lives_;
};
using GfxGroupRef = std::shared_ptr<GfxGroup>;

// A new layer, inserted into parent when one is given.
GfxGroupRef newGfxGroup(const platform::GroupRef& parent = nullptr);

}  // namespace vm
