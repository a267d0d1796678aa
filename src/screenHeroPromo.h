// The hero showcase (module "src/screenHeroPromo", scene "promo"): one hero
// large with a fan of its class's card pictures above it and the game's
// logo at the top, for promotional screen pictures. Only builds with the
// cheat tools reach it: the start screen opens it, without the fade, when
// the shown hero's avatar is tapped while no window is open.
//
//   director().changeScene(prms {scin, class}, kHeroPromoModule);
//
// The pictures are the files of the resource folder "temp/" whose names
// hold "png" after at least one character and the class followed by "_";
// at most ten show, shuffled once. Without such files only the hero and
// the logo show. A tap on the logo removes it until the next build; Space
// shows the hero's large avatar in place of the small figure; Escape goes
// back to the start screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

inline constexpr const char* kHeroPromoModule = "src/screenHeroPromo";

// One card of the fan: its position and its turn in degrees.
struct FanSpot {
  double x = 0, y = 0, rotation = 0;
};
// The fan of n pictures (at most ten are laid out) around the centre
// (cx, cy) with radius r: 0.4 radians between neighbours, the middle
// pointing straight up, turned by da; the ellipse squashed to 0.8 in
// height; each card turned to point away from the centre.
std::vector<FanSpot> fanLayout(std::size_t n, double da, double r, double cx, double cy);
inline constexpr std::size_t kFanMost = 10;

// The picture names of "temp/" for the class (not shuffled).
std::vector<std::string> promoPictures(const std::string& heroClass);

struct PromoScreen {
  std::string scin, heroClass;
  std::vector<std::string> pictures;  // shuffled once at the build
  platform::GroupRef cards, face;      // the card layer and the face layer
  platform::ImageRef avatar;
  platform::GroupRef logo;             // null once tapped away
  BtnRef logoBtn;
  void redraw(double da, double r);
  void showLargeAvatar();
};

LocalGroupRef newScreenHeroPromo(const Value& prms);
PromoScreen* promoScreenOf(const LocalGroup& scene);
// Registers the screen and, in cheat builds, the start screen's avatar tap.
void installHeroPromo();

}  // namespace vm
