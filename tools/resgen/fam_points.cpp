// Family "points": the pictures of the map's point screens. The rooms the
// screens stand in (the wizard's guild of the shop and the skull gate, the
// blacksmith's forge), the tavern's option medallions, the hammer, the
// forge's fixed switch mark, the forge's own card pictures and potion type
// mark, and the skulls' spark particle. Other families make what these
// screens share with other screens: the run screens' the skulls and the
// face-down card, the lobby's the tavern (of the rest point and the
// mini-games) and the switch marks ready0 and ready1. Writes
// tests/manifest/points.txt.
#include <cmath>
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kParchment = rgb(0xf1e3c2);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kBronze = rgb(0x5c4326);

Manifest manifest;

// An icon in colour c with a dark outline, drawn centred at (x, y).
void iconAt(Canvas& c, const std::string& name, int size, Rgba col, double x, double y, double alpha = 1,
            int outline = 3) {
  Canvas pic = icon(name, size, col).outlined(outline, kInk);
  c.draw(pic, static_cast<int>(x - pic.w() / 2.0), static_cast<int>(y - pic.h() / 2.0), alpha);
}

// ---- the rooms ---------------------------------------------------------------------
// 960 x 540: a wall in the room's colours with lit windows or a hearth, a
// floor band, and the room's furniture as silhouettes in front.
constexpr int kRoomW = 960, kRoomH = 540;

Canvas room(Rgba top, Rgba bottom, Rgba floorCol, std::uint32_t seed) {
  Canvas c(kRoomW, kRoomH, kInk);
  c.verticalGradient(0, 0, kRoomW, kRoomH, top, bottom);
  // Stone courses on the wall.
  for (int y = 40; y < 400; y += 46)
    for (int x = (y / 46 % 2) * 40; x < kRoomW; x += 80) c.strokeRoundRect(x, y, 78, 44, 4, 2, shade(bottom, 0.8));
  c.noise(seed, 0.06);
  c.fillRect(0, 400, kRoomW, 140, floorCol);
  c.verticalGradient(0, 400, kRoomW, 140, shade(floorCol, 1.15), shade(floorCol, 0.6));
  for (int x = 0; x < kRoomW; x += 120) c.line(x, 400, x - 60, 540, 2, shade(floorCol, 0.7));
  c.line(0, 400, kRoomW, 400, 3, shade(floorCol, 0.5));
  return c;
}

void archWindow(Canvas& c, int x, int y, int w, int h, Rgba glow) {
  c.fillRoundRect(x - 6, y - 6, w + 12, h + 12, w / 2 + 6, kInk);
  c.fillRoundRect(x, y, w, h, w / 2, glow);
  c.verticalGradient(x + 4, y + h / 2, w - 8, h / 2 - 4, shade(glow, 1.1), shade(glow, 0.7));
  c.line(x + w / 2.0, y + 6, x + w / 2.0, y + h, 4, kInk);
  c.line(x, y + h * 0.55, x + w, y + h * 0.55, 4, kInk);
}

void shelf(Canvas& c, int x, int y, int w, int rows, std::uint32_t seed) {
  c.fillRect(x - 8, y - 8, w + 16, rows * 60 + 16, shade(kBronze, 0.6));
  static const unsigned spines[] = {0x7a2e38, 0x2e4f7a, 0x3f6a3a, 0x7a6a2e, 0x5a3a7a, 0x8a5a2e};
  for (int r = 0; r < rows; ++r) {
    int bx = x;
    std::uint32_t h = seed + static_cast<std::uint32_t>(r) * 7919u;
    while (bx < x + w - 12) {
      h = h * 1103515245u + 12345u;
      int bw = 10 + static_cast<int>(h % 12), bh = 38 + static_cast<int>((h >> 8) % 16);
      c.fillRect(bx, y + r * 60 + 56 - bh, bw, bh, rgb(spines[(h >> 16) % 6]));
      c.fillRect(bx + 2, y + r * 60 + 60 - bh, bw - 4, 3, shade(kGold, 0.8));
      bx += bw + 2;
    }
    c.fillRect(x - 8, y + r * 60 + 56, w + 16, 6, shade(kBronze, 0.9));
  }
}

void makeRooms() {
  {  // The wizard's guild: the shop and the skull gate.
    Canvas c = room(rgb(0x2b2148), rgb(0x15102a), rgb(0x2a2236), 11);
    archWindow(c, 120, 70, 120, 230, rgb(0x6a7fd0));
    archWindow(c, 720, 70, 120, 230, rgb(0x6a7fd0));
    shelf(c, 300, 110, 360, 4, 5);
    c.fillEllipse(480, 470, 210, 40, shade(rgb(0x2a2236), 0.5));
    iconAt(c, "crystal-ball", 150, rgb(0x9fb4ff), 480, 380, 0.95);
    iconAt(c, "spell-book", 110, kParchment, 200, 430, 0.9);
    iconAt(c, "wizard-staff", 200, kGold, 800, 380, 0.9);
    iconAt(c, "candles", 90, rgb(0xf3d27a), 90, 360, 0.9);
    manifest.jpg(c, "image/background/wizardguild.jpg", 85);
  }
  {  // The blacksmith.
    Canvas c = room(rgb(0x3a1a14), rgb(0x1a0c0a), rgb(0x2a1c18), 37);
    c.fillEllipse(700, 300, 220, 160, rgb(0xd0501a, 90));
    c.fillRoundRect(600, 180, 200, 220, 16, shade(rgb(0x5a5a5a), 0.6));
    c.fillRoundRect(630, 250, 140, 150, 50, kInk);
    iconAt(c, "fire", 130, rgb(0xff8a2a), 700, 330, 0.95);
    iconAt(c, "anvil", 230, rgb(0x8a8f99), 330, 400, 0.95);
    iconAt(c, "claw-hammer", 110, kGold, 330, 250, 0.9);
    iconAt(c, "bellows", 110, rgb(0x9a6a3a), 860, 420, 0.9);
    iconAt(c, "horseshoe", 70, rgb(0x8a8f99), 120, 160, 0.9);
    iconAt(c, "crossed-swords", 110, rgb(0xb0b4bc), 130, 300, 0.9);
    manifest.jpg(c, "image/background/blacksmith.jpg", 85);
  }
}

// ---- the tavern's options -------------------------------------------------------------
// A medallion 160 x 160 (shown at a quarter size times the GUI scale).
Canvas medallion(const std::string& name, Rgba tint, int size = 160) {
  Canvas c(size, size);
  double m = size / 2.0;
  c.fillCircle(m, m, m - 1, kInk);
  c.fillCircle(m, m, m - 5, kGold);
  c.fillCircle(m, m, m - 10, shade(tint, 0.55));
  c.fillCircle(m, m - 3, m - 14, tint);
  c.fillCircle(m, m - 6, m - 24, shade(tint, 1.15));
  Canvas pic = icon(name, size * 60 / 100, kParchment).outlined(4, kInk);
  c.draw(pic, (size - pic.w()) / 2, (size - pic.h()) / 2);
  return c;
}

void makeRestOptions() {
  struct Option {
    const char* id;
    const char* picture;
    unsigned colour;
  };
  const Option options[] = {{"sleep", "night-sleep", 0x2f4f8a}, {"smith", "anvil-impact", 0x6b6b6b},
                            {"brew", "bubbling-flask", 0x2f7f78}, {"remove", "card-burn", 0x8a2b2b},
                            {"forge", "anvil", 0x8a5a2e},        {"skull", "crowned-skull", 0xe05819},
                            {"_noico", "uncertainty", 0x505050}};
  for (const Option& o : options) manifest.png(medallion(o.picture, rgb(o.colour)), std::string("image/rest/") + o.id + ".png");
}

// ---- the hammer, the fixed switch mark --------------------------------------------------

void makeHammer() {
  Canvas c(40, 40);
  Canvas pic = icon("claw-hammer", 34, kGold).outlined(2, kInk);
  c.draw(pic, (40 - pic.w()) / 2, (40 - pic.h()) / 2);
  manifest.png(c, "image/hammers.png");
}

void makeSwitches() {
  // The fixed mark of the forge's switches: chosen and not to be dropped.
  // Its open and chosen siblings (ready0, ready1) are the lobby's ready
  // marks, and it is drawn as they are, with a dimmed ring and a grey tick.
  Canvas c(40, 40);
  c.fillCircle(20, 20, 18, kInk);
  c.fillCircle(20, 20, 15, shade(kGold, 0.6));
  c.fillCircle(20, 20, 12, rgb(0x3d4a42));
  c.line(12, 21, 18, 27, 5, rgb(0xb8b0a0));
  c.line(18, 27, 29, 14, 5, rgb(0xb8b0a0));
  manifest.png(c, "image/gui/ready2.png");
}

// ---- the forge's card pictures and the potion mark -----------------------------------------

// A picture of w x h pixels: a card's fills the window of the card frame
// (168 x 124, as every card picture); the boiled potion's own card is
// larger.
Canvas cardPicture(const std::string& name, Rgba base, int w, int h) {
  Canvas c(w, h, base);
  c.verticalGradient(0, 0, w, h, shade(base, 1.25), shade(base, 0.55));
  double k = h / 190.0;
  for (int i = 6; i >= 1; --i) {
    Rgba g = shade(base, 1.0 + 0.09 * (7 - i));
    g.a = 70;
    c.fillEllipse(w / 2.0, h / 2.0, (20.0 + i * 14) * k, (16.0 + i * 11) * k, g);
  }
  c.noise(0x5eed, 0.05);
  Canvas pic = icon(name, static_cast<int>(136 * k), rgb(0xF4EEDD)).outlined(3, rgb(0x1A1410, 220));
  int ox = (w - pic.w()) / 2, oy = (h - pic.h()) / 2;
  c.draw(pic, ox + 3, oy + 4, 0.45);
  c.draw(pic, ox, oy);
  c.strokeRoundRect(0, 0, w, h, 10, 4, shade(base, 0.4));
  return c;
}

void makeForgeCards() {
  manifest.jpg(cardPicture("anvil-impact", rgb(0x6e7682), 168, 124), "image/cards/_extra5.jpg", 82);
  manifest.jpg(cardPicture("round-bottom-flask", rgb(0x9A7F52), 250, 190), "image/cards/none/panacea.jpg", 82);
  const int s = 48;
  Canvas m(s, s);
  Rgba col = rgb(0x2f7f78);
  m.fillCircle(s / 2.0, s / 2.0, s / 2.0 - 0.5, rgb(0x1A1410));
  m.fillCircle(s / 2.0, s / 2.0, s / 2.0 - 3, col);
  m.fillCircle(s / 2.0, s / 2.0 - 4, s / 2.0 - 10, shade(col, 1.25));
  Canvas pic = icon("round-bottom-flask", 30, rgb(0xF7F2E6)).outlined(1, rgb(0x1A1410, 200));
  m.draw(pic, (s - pic.w()) / 2, (s - pic.h()) / 2);
  manifest.png(m, "image/cards_ctype6.png");
}

void makeSpark() {
  Canvas c(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double d = std::hypot(x + 0.5 - 4, y + 0.5 - 4) / 4;
      if (d < 1) c.set(x, y, {255, 255, 255, static_cast<std::uint8_t>(std::lround(255 * (1 - d * d)))});
    }
  manifest.png(c, "image/particles/pixel.png");
}

void makePoints() {
  manifest.clear();
  makeRooms();
  makeRestOptions();
  makeHammer();
  makeSwitches();
  makeForgeCards();
  makeSpark();
  std::string list = manifest.text("# Pictures of the map's point screens (made by resgen points).\n", false);
  list += "# Their texts.\ntools/texts/en/points.tsv\n";
  saveText(list, "tests/manifest/points.txt");
}

}  // namespace

RESGEN_FAMILY("points", makePoints);

}  // namespace resgen
