// Sprite sheets for the generator: frames drawn in full frame boxes are
// trimmed to their opaque pixels, identical frames are stored once, and the
// rest is packed in shelves into one texture with a descriptor
// ("<name>.json": frames in sorted name order with rectangle, trim data and
// content size; the art library reads it).
#pragma once

#include <string>
#include <vector>

#include "kit.h"

namespace resgen {

struct SheetFrame {
  std::string name;  // "<folder>/<frame>"
  Canvas box;        // the untrimmed frame
};

// Packs frames and writes "<path>.png" and "<path>.json" (path like
// "image/units/warrior"). Frames are sorted by name first. Gives the texture.
// With contentScale 2 the frames are drawn at half resolution: the
// descriptor's rectangles and content size are twice the texture's pixels,
// so the game shows them at full size from a quarter of the pixels.
Canvas writeSheet(std::vector<SheetFrame> frames, const std::string& path, int pad = 2, int contentScale = 1);

// Draws src into dst with an affine transform: the src point (ax, ay) lands
// on (dx, dy); then rotation (degrees), scale (sx, sy) and a horizontal
// shear (x += shear * (y - ay)) about it. Colour times bright, alpha times
// alpha. Bilinear sampling.
struct Xform {
  double ax = 0, ay = 0, dx = 0, dy = 0;
  double angle = 0, sx = 1, sy = 1, shear = 0, alpha = 1, bright = 1;
  bool nearest = false;  // pixel art: nearest sampling, whole-pixel placement
};
void drawXform(Canvas& dst, const Canvas& src, const Xform& t);

// The hue rotation and saturation the game bakes (the art library's own).
void hueRotate(Canvas& c, double degrees);
void saturate(Canvas& c, double factor);

}  // namespace resgen
