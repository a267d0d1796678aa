// Pictures of the co-op lobby: the tavern backdrop, the create button, the
// leave button and the two ready marks (the squad bars show the unit heads
// of the battle family). Same palette as the interface kit: ink, bronze and
// gold.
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

// A round button: ink ring, gold rim, a coloured face and the mark drawn on it.
Canvas roundButton(int size, Rgba face) {
  Canvas c(size, size);
  double m = size / 2.0;
  c.fillCircle(m, m, m - 1, kInk);
  c.fillCircle(m, m, m - 3, kGold);
  c.fillCircle(m, m, m - 6, shade(face, 0.7));
  c.fillCircle(m, m - 1.5, m - 8, face);
  return c;
}

// The tavern: plank walls, two beams, a hearth's glow low on the left and
// warm lamp light on the right, darker towards the edges.
void tavern() {
  const int w = 960, h = 540;
  Canvas c(w, h);
  c.verticalGradient(0, 0, w, h, rgb(0x2b1d14), rgb(0x4a3322));
  for (int x = 0; x < w; x += 48) {
    c.fillRect(x, 0, 2, h * 7 / 10, rgb(0x1a120c));
    c.fillRect(x + 2, 0, 1, h * 7 / 10, rgb(0x5a4230));
  }
  // Floor boards.
  c.verticalGradient(0, h * 7 / 10, w, h - h * 7 / 10, rgb(0x3a2718), rgb(0x22170f));
  for (int y = h * 7 / 10; y < h; y += 18) c.fillRect(0, y, w, 2, rgb(0x1a120c));
  // Beams.
  for (int y : {60, 250}) {
    c.fillRect(0, y, w, 26, rgb(0x24180f));
    c.fillRect(0, y + 2, w, 3, rgb(0x6a4d33));
  }
  // Light.
  auto glow = [&](double cx, double cy, double r, Rgba col, double strength) {
    for (int y = std::max(0, int(cy - r)); y < std::min(h, int(cy + r)); ++y)
      for (int x = std::max(0, int(cx - r)); x < std::min(w, int(cx + r)); ++x) {
        double d = std::hypot(x - cx, y - cy) / r;
        if (d >= 1) continue;
        Rgba k = col;
        k.a = static_cast<std::uint8_t>(255 * strength * (1 - d) * (1 - d));
        c.blend(x, y, k);
      }
  };
  // The hearth.
  c.fillRoundRect(90, 300, 200, 150, 12, rgb(0x3b3430));
  c.fillRoundRect(120, 340, 140, 110, 8, rgb(0x120c0a));
  c.fillEllipse(190, 430, 50, 16, rgb(0xe07a2a));
  c.fillEllipse(190, 420, 30, 22, rgb(0xf2b548));
  glow(190, 410, 300, rgb(0xf29a3a), 0.45);
  // Lamps.
  for (double x : {560.0, 820.0}) {
    c.line(x, 86, x, 150, 2, kInk);
    c.fillCircle(x, 158, 10, rgb(0xf6d27a));
    glow(x, 158, 170, rgb(0xf6c06a), 0.35);
  }
  // A long table.
  c.fillRoundRect(420, 400, 460, 26, 6, rgb(0x5a3b22));
  c.fillRect(440, 426, 14, 80, rgb(0x3a2616));
  c.fillRect(846, 426, 14, 80, rgb(0x3a2616));
  // Vignette.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      double v = std::min(1.0, std::max(0.0, (dx * dx + dy * dy - 0.45) * 0.6));
      c.blend(x, y, Rgba{0, 0, 0, static_cast<std::uint8_t>(255 * v)});
    }
  c.noise(34, 0.03);
  saveJpg(c, "image/background/tavern.jpg");
  manifest.add("image/background/tavern.jpg");
}

void buttons() {
  // Create: a plus on a green face, the size of the other top buttons. The
  // mobile GUI-scale buttons pair it with a minus of the same make on a red
  // face (the options panel's steppers are coloured so too).
  for (bool plus : {true, false}) {
    Canvas c = roundButton(64, rgb(plus ? 0x2f7a4a : 0x9c2f38));
    c.fillRoundRect(18, 28, 28, 8, 3, kInk);
    if (plus) c.fillRoundRect(28, 18, 8, 28, 3, kInk);
    c.fillRoundRect(19, 29, 26, 6, 2, kParchment);
    if (plus) c.fillRoundRect(29, 19, 6, 26, 2, kParchment);
    manifest.png(c, plus ? "image/button/plus.png" : "image/button/minus.png");
  }
  // Leave: a cross on a red face, the size of the restore and next buttons.
  {
    Canvas c = roundButton(80, rgb(0x9c2f38));
    c.line(27, 27, 53, 53, 10, kInk);
    c.line(53, 27, 27, 53, 10, kInk);
    c.line(27, 27, 53, 53, 6, kParchment);
    c.line(53, 27, 27, 53, 6, kParchment);
    manifest.png(c, "image/gui/btn_close.png");
  }
  // Ready marks: an empty grey ring, and a gold ring with a green tick.
  {
    Canvas c(40, 40);
    c.fillCircle(20, 20, 18, kInk);
    c.fillCircle(20, 20, 15, rgb(0x6a6470));
    c.fillCircle(20, 20, 11, rgb(0x2a2230));
    manifest.png(c, "image/gui/ready0.png");
  }
  {
    Canvas c(40, 40);
    c.fillCircle(20, 20, 18, kInk);
    c.fillCircle(20, 20, 15, kGold);
    c.fillCircle(20, 20, 12, rgb(0x2f7a4a));
    c.line(12, 21, 18, 27, 5, kParchment);
    c.line(18, 27, 29, 14, 5, kParchment);
    manifest.png(c, "image/gui/ready1.png");
  }
}

void lobby() {
  manifest.clear();
  tavern();
  buttons();
  std::string list = manifest.text("# Pictures of the co-op lobby (made by resgen lobby).\n");
  saveText(list, "tests/manifest/lobby.txt");
}

}  // namespace

RESGEN_FAMILY("lobby", lobby);

}  // namespace resgen
