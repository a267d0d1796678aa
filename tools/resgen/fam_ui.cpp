// The framework's own interface pieces in one look: dark plum panels with a
// bronze-and-gold rim. Frames (nine-slice edge and corner), three-slice
// bars, the title plate, plus and minus switches, the chain link, the
// notification badge, the question window's round buttons, the bite masks,
// the flame's particle and its emitter definition.
//
// Sizes: most pieces are drawn at twice their design size (the game shows
// them at scaleGraphics / 2); frame pieces are shown at their natural size.
#include <cmath>
#include <string>

#include "kit.h"

namespace resgen {
namespace {

// The kit's palette.
const Rgba kInk = rgb(0x15121a);
const Rgba kPanel = rgb(0x2a2230);
const Rgba kPanelDeep = rgb(0x1b1621);
const Rgba kBronze = rgb(0x5c4326);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kGoldLight = rgb(0xf2d79a);

// A horizontal band of the rim, outer side up: dark line, gold body with a
// light highlight, dark inner line. Used by every frame and bar rim.
void rimBand(Canvas& c, int x, int y, int w, int thick) {
  for (int j = 0; j < thick; ++j) {
    double t = thick > 1 ? j / double(thick - 1) : 0;
    Rgba col;
    if (j == 0 || j == thick - 1)
      col = kInk;
    else if (t < 0.35)
      col = mix(kGoldLight, kGold, t / 0.35);
    else
      col = mix(kGold, kBronze, (t - 0.35) / 0.65);
    for (int i = 0; i < w; ++i) c.blend(x + i, y + j, col);
  }
}

// Frame pieces of border thickness b: "<type>_m" (edge strip, outer side at
// the top) and "<type>_c" (top-left corner).
void frame(const std::string& type, int b, Rgba gem) {
  Canvas edge(32, b);
  rimBand(edge, 0, 0, 32, b);
  // Rivets every 16 pixels keep the edge from looking flat.
  for (int x = 8; x < 32; x += 16) edge.fillCircle(x, b * 0.45, b * 0.14, shade(kBronze, 0.7));
  savePng(edge, "image/gui/" + type + "_m.png");

  Canvas corner(b, b);
  // The corner joins a horizontal band (top) and a vertical band (left): for
  // each pixel the band depth is its distance from the outer edge.
  for (int y = 0; y < b; ++y)
    for (int x = 0; x < b; ++x) {
      int d = std::min(x, y);
      Canvas one(1, b);
      rimBand(one, 0, 0, 1, b);
      corner.set(x, y, one.get(0, d));
    }
  corner.fillCircle(b / 2.0, b / 2.0, b * 0.32, kInk);
  corner.fillCircle(b / 2.0, b / 2.0, b * 0.24, gem);
  corner.fillCircle(b / 2.0 - b * 0.07, b / 2.0 - b * 0.07, b * 0.08, shade(gem, 1.6));
  savePng(corner, "image/gui/" + type + "_c.png");
}

// Three-slice bar "<name>_l", "_m", "_r" of height h with ends e wide.
// solid: the inside is filled (a plate); otherwise the inside stays clear
// so that a progress fill drawn behind shows through (a rim).
void bar(const std::string& name, int h, int e, Rgba inside, bool solid, Rgba rim = kGold) {
  int r = h / 2;
  auto body = [&](Canvas& c, int x0, int w) {
    // Draw a long rounded bar and cut the wanted piece out of it.
    Canvas full(w + 2 * e + 8, h);
    full.fillRoundRect(0, 0, full.w(), h, r, kInk);
    full.fillRoundRect(1, 1, full.w() - 2, h - 2, r - 1, rim);
    full.fillRoundRect(1, 1, full.w() - 2, h / 3, r - 1, shade(rim, 1.25));
    int t = std::max(2, h / 7);
    Canvas hole(full.w(), h);
    hole.fillRoundRect(t, t, full.w() - 2 * t, h - 2 * t, std::max(1, r - t), {255, 255, 255, 255});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < full.w(); ++x) {
        Rgba m = hole.get(x, y);
        if (!m.a) continue;
        if (solid) {
          Rgba in = mix(shade(inside, 1.2), shade(inside, 0.75), y / double(h));
          Rgba cur = full.get(x, y);
          full.set(x, y, mix(cur, in, m.a / 255.0));
        } else {
          Rgba cur = full.get(x, y);
          cur.a = static_cast<std::uint8_t>(cur.a * (255 - m.a) / 255);
          full.set(x, y, cur);
        }
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.w(); ++x) c.set(x, y, full.get(x0 + x, y));
  };
  Canvas left(e, h), mid(4, h), right(e, h);
  body(left, 0, 40);
  body(mid, e + 8, 40);
  savePng(left, "image/" + name + "_l.png");
  savePng(mid, "image/" + name + "_m.png");
  savePng(left.flippedX(), "image/" + name + "_r.png");
  (void)right;
}

void titlePlate() {
  const int h = 44;
  Canvas mid(32, h);
  mid.verticalGradient(0, 4, 32, h - 8, shade(kPanel, 1.4), kPanelDeep);
  Canvas band(32, 5);
  rimBand(band, 0, 0, 32, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 32; ++x) {
      mid.set(x, 4 + y, band.get(x, y));
      mid.set(x, h - 5 - y, band.get(x, y));  // the bottom band, mirrored
    }
  savePng(mid, "image/gui/bar_title_m.png");

  // Left end: a swallow-tail ribbon end pointing left, joining the middle.
  Canvas end(22, h);
  std::vector<std::pair<double, double>> tail = {{22, 4}, {0, 4}, {8, h / 2.0}, {0, h - 4.0}, {22, h - 4.0}};
  end.fillPolygon(tail, kInk);
  std::vector<std::pair<double, double>> inner = {{22, 7}, {5, 7}, {11.5, h / 2.0}, {5, h - 7.0}, {22, h - 7.0}};
  end.fillPolygon(inner, kGold);
  std::vector<std::pair<double, double>> core = {{22, 10}, {10, 10}, {15, h / 2.0}, {10, h - 10.0}, {22, h - 10.0}};
  end.fillPolygon(core, shade(kPanel, 1.2));
  savePng(end, "image/gui/bar_title_l.png");
}

// A square switch plate 40 x 40 with a plus or a minus.
void switchButton(const std::string& path, bool plus) {
  Canvas c(40, 40);
  Rgba plate = plus ? rgb(0x2f7a3a) : rgb(0x7a2f2f);
  c.fillRoundRect(0, 0, 40, 40, 8, kInk);
  c.fillRoundRect(2, 2, 36, 36, 7, kGold);
  c.fillRoundRect(5, 5, 30, 30, 5, plate);
  c.fillRoundRect(5, 5, 30, 12, 5, shade(plate, 1.3));
  c.fillRoundRect(10, 17, 20, 6, 2, rgb(0xf6efe0));
  if (plus) c.fillRoundRect(17, 10, 6, 20, 2, rgb(0xf6efe0));
  savePng(c, path);
}

void chainLink() {
  // One link 14 x 24; the links stack edge to edge, so each shows a ring and
  // the side of the next ring passing through it.
  Canvas c(14, 24);
  c.fillEllipse(7, 12, 6.5, 11.5, kInk);
  c.fillEllipse(7, 12, 5.5, 10.5, shade(kGold, 0.85));
  c.fillEllipse(7, 12, 3, 7.5, {0, 0, 0, 0});
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 14; ++x) {
      double dx = (x + 0.5 - 7) / 3.0, dy = (y + 0.5 - 12) / 7.5;
      if (dx * dx + dy * dy <= 1) c.set(x, y, {0, 0, 0, 0});
    }
  c.fillRoundRect(5, 0, 4, 5, 2, kBronze);
  c.fillRoundRect(5, 19, 4, 5, 2, kBronze);
  c.fillEllipse(4.5, 8, 1.2, 3, kGoldLight);
  savePng(c, "image/gui/chain4.png");
}

void badge() {
  Canvas c(36, 36);
  c.fillCircle(18, 18, 17.5, kInk);
  c.fillCircle(18, 18, 16, kGoldLight);
  c.fillCircle(18, 18, 13.5, rgb(0xc0392b));
  c.fillEllipse(18, 12, 9, 5, rgb(0xe0604f));
  savePng(c, "gfx/notification.png");
}

// Round buttons of the question window: a gold-rimmed disc with an icon.
void roundButton(const std::string& path, const std::string& iconName, Rgba plate) {
  Canvas c(88, 88);
  c.fillCircle(44, 44, 43.5, kInk);
  c.fillCircle(44, 44, 41, kGold);
  c.fillCircle(44, 44, 36, kInk);
  c.fillCircle(44, 44, 34, plate);
  c.fillEllipse(44, 30, 26, 16, shade(plate, 1.25));
  Canvas ic = icon(iconName, 48, rgb(0xf6efe0));
  c.draw(ic.outlined(2, kInk), 44 - 26, 44 - 26);
  savePng(c, path);
}

// A gold coin, shown at its own size: the coins that fly from an event's
// option into the gold counter.
void coin() {
  Canvas c(24, 24);
  c.fillCircle(12, 12, 11.5, kInk);
  c.fillCircle(12, 12, 10.5, kGold);
  c.fillCircle(12, 12, 7.5, shade(kGold, 0.8));
  c.fillCircle(12, 12, 6.5, kGold);
  c.fillRoundRect(11, 8, 2, 8, 1, shade(kBronze, 0.9));
  c.fillEllipse(9, 7, 4, 2.2, kGoldLight);
  savePng(c, "image/money_.png");
}

// Ten masks of a card being eaten: white keeps, black hides. Each frame
// takes larger bites from the edges; frame 10 is nearly gone. The border
// stays black so that nothing outside the mask shows.
void biteMasks() {
  const int w = 200, h = 280;
  struct Bite {
    double x, y, r;
  };
  const Bite bites[] = {{0, 40, 1}, {200, 120, 1}, {60, 280, 1}, {150, 0, 1},  {0, 200, 1},
                        {200, 250, 1}, {120, 280, 1}, {40, 0, 1},  {200, 30, 1}, {0, 280, 1}};
  for (int f = 1; f <= 10; ++f) {
    Canvas c(w, h, {0, 0, 0, 255});
    c.fillRect(4, 4, w - 8, h - 8, {255, 255, 255, 255});
    for (int i = 0; i < 10; ++i) {
      // Bite i appears at frame i/2 + 1 and grows with every frame after.
      int start = i / 2 + 1;
      if (f < start) continue;
      double r = 10 + (f - start + 1) * 9;
      c.fillCircle(bites[i].x, bites[i].y, r, {0, 0, 0, 255});
      // The bite's ragged edge: three small teeth.
      for (int k = 0; k < 3; ++k) {
        double a = (i * 1.3 + k * 0.9);
        c.fillCircle(bites[i].x + std::cos(a) * r, bites[i].y + std::sin(a) * r, r * 0.22, {0, 0, 0, 255});
      }
    }
    savePng(c, "image/masks/bite_" + std::to_string(f) + ".png");
  }
}

// The flame's particle: a soft white blob (the emitter colours it).
void particle() {
  const int n = 64;
  Canvas c(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = (x + 0.5 - n / 2.0) / (n / 2.0), dy = (y + 0.5 - n / 2.0) / (n / 2.0);
      double d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1) continue;
      double a = std::pow(1 - d, 1.8);
      c.set(x, y, {255, 255, 255, static_cast<std::uint8_t>(std::lround(a * 255))});
    }
  savePng(c, "image/particles/flame.png");
}

void flameDefinition() {
  // The emitter definition in the platform's format. The flame helper sets
  // lifespan, size, spread, angle, speed, gravity and colours itself; the
  // rest (count, shrinking, fading, blending, the particle) comes from here.
  const char* json = R"({
  "maxParticles": 40,
  "duration": -1,
  "lifespan": 0.55,
  "lifespanVariance": 0.05,
  "startSize": 50,
  "startSizeVariance": 6,
  "finishSize": 12,
  "finishSizeVariance": 4,
  "angle": 360,
  "angleVariance": 360,
  "speed": 30,
  "speedVariance": 6,
  "gravityX": 0,
  "gravityY": -150,
  "sourceVarianceX": 100,
  "sourceVarianceY": 10,
  "startColor": [1, 0.6, 0.1, 0.5],
  "startColorVariance": [0, 0, 0, 0],
  "finishColor": [0.8, 0.2, 0.05, 0],
  "finishColorVariance": [0.1, 0.1, 0.1, 0],
  "blend": "add",
  "texture": "image/particles/flame.png"
}
)";
  saveText(json, "big_orange_flame.json");
}

void makeUi() {
  frame("bg_3", 12, rgb(0x9b2d3f));
  frame("bg_in", 8, rgb(0x3c6fd1));

  // Rims with a clear inside (a fill is drawn behind them).
  bar("gui/rm_bar2", 24, 12, {}, false);
  bar("bar_hp1", 20, 10, {}, false);
  bar("bar_xp2", 20, 10, {}, false);
  bar("bar_money2", 32, 14, {}, false);
  // Plates.
  bar("bar_xp1", 20, 10, rgb(0x3a2a52), true);
  bar("bar_money1", 32, 14, rgb(0x4a3a1c), true);
  bar("black_bar", 40, 16, kPanelDeep, true);
  bar("black_bar3", 40, 16, rgb(0x0e0b12), true, kBronze);
  bar("price_bar", 32, 14, rgb(0x221a10), true);

  titlePlate();
  switchButton("image/gui/btnPlus.png", true);
  switchButton("image/gui/btnMinus.png", false);
  chainLink();
  badge();
  coin();
  roundButton("image/button/ok.png", "check-mark", rgb(0x2f7a3a));
  roundButton("image/button/cancel.png", "cancel", rgb(0x8a2b2b));
  roundButton("image/button/restart.png", "anticlockwise-rotation", rgb(0x2f4f8a));
  biteMasks();
  particle();
  flameDefinition();
}

}  // namespace

RESGEN_FAMILY("ui", makeUi);

}  // namespace resgen
