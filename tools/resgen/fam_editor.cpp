// Pictures of the editor: the four frames of the picker's switches (one,
// two, three and four studs on frames of rising metal) and the disc of the
// open-folder button, in the menu buttons' style (ink ring, gold rim).
// The manifest also lists the pictures the editor shares with other
// screens.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kParchment = rgb(0xf1e3c2);

Manifest manifest;

// A square frame of one metal with n studs along its top edge.
Canvas frame(Rgba metal, int studs) {
  const int size = 36;
  Canvas c(size, size);
  c.fillRoundRect(1, 1, size - 2, size - 2, 7, kInk);
  c.fillRoundRect(3, 3, size - 6, size - 6, 6, metal);
  c.fillRoundRect(3, 3, size - 6, 8, 5, shade(metal, 1.25));
  c.fillRoundRect(8, 8, size - 16, size - 16, 3, kInk);
  c.fillRoundRect(9, 9, size - 18, size - 18, 3, rgb(0x2a2230));
  double step = (size - 16.0) / studs;
  for (int i = 0; i < studs; ++i) {
    double cx = 8 + step * (i + 0.5);
    c.fillCircle(cx, size / 2.0, 3.2, kInk);
    c.fillCircle(cx, size / 2.0, 2.2, shade(metal, 1.35));
  }
  return c;
}

// The open button: a folder with its lid raised, on a teal disc.
Canvas folderDisc() {
  const int size = 80;
  Canvas c(size, size);
  double m = size / 2.0;
  Rgba plate = rgb(0x2f6a6a);
  c.fillCircle(m, m, m - 0.5, kInk);
  c.fillCircle(m, m, m - 2.5, kGold);
  c.fillCircle(m, m, m - 6, kInk);
  c.fillCircle(m, m, m - 7.5, plate);
  c.fillEllipse(m, m * 0.7, m * 0.6, m * 0.36, shade(plate, 1.25));
  // The back of the folder with its tab.
  c.fillRoundRect(18, 24, 18, 10, 3, kInk);
  c.fillRoundRect(18, 28, 44, 30, 4, kInk);
  c.fillRoundRect(20, 26, 14, 8, 2, shade(kParchment, 0.8));
  c.fillRoundRect(20, 30, 40, 26, 3, shade(kParchment, 0.8));
  // The raised front, slanted open.
  std::vector<std::pair<double, double>> lid = {{16, 38}, {60, 38}, {66, 58}, {22, 58}};
  c.fillPolygon(lid, kInk);
  std::vector<std::pair<double, double>> lidFace = {{18.5, 40}, {58.5, 40}, {63, 56}, {23.5, 56}};
  c.fillPolygon(lidFace, kParchment);
  return c;
}

void editor() {
  manifest.clear();
  const Rgba metals[] = {rgb(0x8a5a32), rgb(0xa8a8b4), kGold, rgb(0x6fb8c8)};
  for (int i = 0; i < 4; ++i)
    manifest.png(frame(metals[i], i + 1), "image/ico_hero_lvls/Frame0" + std::to_string(i + 1) + ".png");
  manifest.png(folderDisc(), "image/gui/voice_off.png");
  std::string list = manifest.text("# Pictures of the editor (made by resgen editor).\n");
  list +=
      "# Shared with other screens (made by their families).\n"
      "image/arts/item_102.png\n"
      "image/arts/item_109.png\n"
      "image/background/book.jpg\n"
      "image/button/cancel.png\n"
      "image/button/plus.png\n"
      "image/card_hide.png\n"
      "image/cards_ctype1.png\n"
      "image/cards_ctype2.png\n"
      "image/cards_ctype3.png\n"
      "image/cards_ctype4.png\n"
      "image/cards_ctype5.png\n"
      "image/cards_front_2.png\n"
      "image/gui/btn_save.png\n"
      "image/potions/_unknow.png\n";
  saveText(list, "tests/manifest/editor.txt");
}

}  // namespace

RESGEN_FAMILY("editor", editor);

}  // namespace resgen
