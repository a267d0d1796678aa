// Family "views": the pieces of the card view, the top bar, the pause
// window, the card-pick window and the tutorial window, in the look of the
// interface kit (dark plum panels, bronze and gold rims).
//
// The card (200 x 300 pixels, a card of 100 x 150 design units shown at
// scale 2): the back, the frame laid over the picture (its window at the
// card's upper middle, a dark plate for the rule text), the cost orbs
// (full-card overlays with the orb in the top-left corner: digits 0..9,
// "x" and "_" for a cost that cannot be paid), the card-type colour icons
// of the pause window and the stand-in picture. The frame and the orbs are
// drawn in bronze and gold, which the view turns to a class's colour.
//
// The top bar's icons, the pause window's round buttons, the shared-card
// badges, the tutorial's glow, avatar, side pieces and its three pages.
#include <cmath>
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kPanel = rgb(0x2a2230);
const Rgba kPanelDeep = rgb(0x1b1621);
const Rgba kBronze = rgb(0x5c4326);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kGoldLight = rgb(0xf2d79a);
const Rgba kCream = rgb(0xf6efe0);
// The frame's own colour (a warm bronze the views turn by a hue angle).
const Rgba kFrame = rgb(0xa8642e);

constexpr int kCardW = 200, kCardH = 300;
// The picture window: centre 82 pixels above the card's centre.
constexpr int kPicCX = 100, kPicCY = 150 - 82, kPicW = 164, kPicH = 120;
// The rule-text plate: 18 .. 116 pixels below the card's centre.
constexpr int kPlateY0 = 150 + 16, kPlateY1 = 150 + 116;

// Strokes of a digit, a cross or a bar in a box 0..1 x 0..1 (y down).
using Strokes = std::vector<std::vector<std::pair<double, double>>>;
Strokes glyph(char ch) {
  switch (ch) {
    case '0': return {{{0.5, 0}, {0.05, 0.25}, {0.05, 0.75}, {0.5, 1}, {0.95, 0.75}, {0.95, 0.25}, {0.5, 0}}};
    case '1': return {{{0.25, 0.25}, {0.55, 0}, {0.55, 1}}, {{0.25, 1}, {0.85, 1}}};
    case '2': return {{{0.08, 0.25}, {0.5, 0}, {0.92, 0.25}, {0.92, 0.42}, {0.08, 1}, {0.95, 1}}};
    case '3': return {{{0.08, 0.1}, {0.6, 0}, {0.92, 0.22}, {0.45, 0.48}, {0.95, 0.72}, {0.55, 1}, {0.05, 0.9}}};
    case '4': return {{{0.7, 1}, {0.7, 0}, {0.05, 0.68}, {0.98, 0.68}}};
    case '5': return {{{0.9, 0}, {0.15, 0}, {0.1, 0.45}, {0.6, 0.4}, {0.95, 0.68}, {0.6, 1}, {0.05, 0.92}}};
    case '6': return {{{0.85, 0.05}, {0.3, 0.2}, {0.07, 0.7}, {0.45, 1}, {0.92, 0.75}, {0.6, 0.45}, {0.1, 0.6}}};
    case '7': return {{{0.05, 0}, {0.95, 0}, {0.4, 1}}};
    case '8':
      return {{{0.5, 0.47}, {0.12, 0.24}, {0.5, 0}, {0.88, 0.24}, {0.5, 0.47}, {0.06, 0.74}, {0.5, 1}, {0.94, 0.74},
               {0.5, 0.47}}};
    case '9': return {{{0.9, 0.4}, {0.4, 0.55}, {0.08, 0.25}, {0.5, 0}, {0.93, 0.3}, {0.7, 0.8}, {0.15, 0.97}}};
    case 'x': return {{{0.08, 0.1}, {0.92, 0.9}}, {{0.92, 0.1}, {0.08, 0.9}}};
    default: return {{{0.05, 0.5}, {0.95, 0.5}}};
  }
}

// A glyph of height h centred on (cx, cy): an ink outline, then the fill.
void drawGlyph(Canvas& c, char ch, double cx, double cy, double h, double width, Rgba fill) {
  double w = h * 0.62;
  auto strokes = glyph(ch);
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& s : strokes)
      for (std::size_t i = 1; i < s.size(); ++i) {
        double x0 = cx - w / 2 + s[i - 1].first * w, y0 = cy - h / 2 + s[i - 1].second * h;
        double x1 = cx - w / 2 + s[i].first * w, y1 = cy - h / 2 + s[i].second * h;
        double lw = pass == 0 ? width + 4 : width;
        c.line(x0, y0, x1, y1, lw, pass == 0 ? kInk : fill);
        c.fillCircle(x0, y0, lw / 2, pass == 0 ? kInk : fill);
        c.fillCircle(x1, y1, lw / 2, pass == 0 ? kInk : fill);
      }
}

// ---- the card --------------------------------------------------------------------

void cardBack() {
  Canvas c(kCardW, kCardH);
  c.fillRoundRect(0, 0, kCardW, kCardH, 14, kInk);
  c.fillRoundRect(3, 3, kCardW - 6, kCardH - 6, 12, kGold);
  c.fillRoundRect(7, 7, kCardW - 14, kCardH - 14, 9, kPanelDeep);
  // A lattice of faint diamonds and a medallion in the middle.
  for (int y = 20; y < kCardH - 10; y += 24)
    for (int x = 16 + ((y / 24) % 2) * 12; x < kCardW - 10; x += 24)
      c.fillPolygon({{x + 0.0, y - 5.0}, {x + 5.0, y + 0.0}, {x + 0.0, y + 5.0}, {x - 5.0, y + 0.0}},
                    rgb(0x3a2c44, 140));
  c.fillCircle(100, 150, 46, kInk);
  c.fillCircle(100, 150, 43, kBronze);
  c.fillCircle(100, 150, 38, kPanel);
  Canvas ic = icon("card-random", 56, kGoldLight);
  c.draw(ic.outlined(2, kInk), 100 - 30, 150 - 30);
  c.strokeRoundRect(12, 12, kCardW - 24, kCardH - 24, 6, 2, rgb(0x5c4326, 180));
  savePng(c, "image/cards_back.png");
}

void cardFront() {
  Canvas c(kCardW, kCardH);
  // The body: ink edge, a bevelled bronze face, a lighter inner line.
  c.fillRoundRect(0, 0, kCardW, kCardH, 14, kInk);
  c.fillRoundRect(2, 2, kCardW - 4, kCardH - 4, 12, shade(kFrame, 1.2));
  c.fillRoundRect(5, 5, kCardW - 10, kCardH - 10, 10, kFrame);
  c.verticalGradient(8, 8, kCardW - 16, kCardH - 16, shade(kFrame, 1.08), shade(kFrame, 0.72));
  c.noise(7, 0.04);
  c.strokeRoundRect(8, 8, kCardW - 16, kCardH - 16, 8, 1, shade(kFrame, 1.35));
  // The picture window: a dark rim, then clear.
  int px0 = kPicCX - kPicW / 2, py0 = kPicCY - kPicH / 2;
  c.fillRoundRect(px0 - 4, py0 - 4, kPicW + 8, kPicH + 8, 8, kInk);
  c.fillRoundRect(px0 - 2, py0 - 2, kPicW + 4, kPicH + 4, 7, shade(kFrame, 0.55));
  for (int y = py0; y < py0 + kPicH; ++y)
    for (int x = px0; x < px0 + kPicW; ++x) {
      // Rounded corners of radius 5 stay frame.
      int dx = std::max({px0 + 5 - x, x - (px0 + kPicW - 6), 0});
      int dy = std::max({py0 + 5 - y, y - (py0 + kPicH - 6), 0});
      if (dx * dx + dy * dy <= 25) c.set(x, y, {0, 0, 0, 0});
    }
  // The rule-text plate.
  c.fillRoundRect(12, kPlateY0 - 3, kCardW - 24, kPlateY1 - kPlateY0 + 6, 8, kInk);
  c.fillRoundRect(14, kPlateY0 - 1, kCardW - 28, kPlateY1 - kPlateY0 + 2, 7, rgb(0x120e16, 240));
  c.strokeRoundRect(16, kPlateY0 + 1, kCardW - 32, kPlateY1 - kPlateY0 - 2, 6, 1, rgb(0x6a4c2e, 200));
  // Rivets in the corners of the body.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{16, 16}, {184, 16}, {16, 284}, {184, 284}}) {
    c.fillCircle(x, y, 4, kInk);
    c.fillCircle(x, y, 3, shade(kFrame, 1.4));
  }
  savePng(c, "image/cards_front_2.png");
}

// The cost orb in the card's top-left corner.
void costOrb(const std::string& name, char ch) {
  Canvas c(kCardW, kCardH);
  const double cx = 24, cy = 26, r = 21;
  c.fillCircle(cx, cy, r + 1.5, kInk);
  c.fillCircle(cx, cy, r, kGold);
  c.fillCircle(cx, cy, r - 3, shade(kFrame, 0.8));
  c.fillCircle(cx, cy, r - 5, kFrame);
  c.fillEllipse(cx - 2, cy - 7, r - 9, r - 13, shade(kFrame, 1.3));
  if (ch == '_') {
    // A cost that cannot be paid: a barred ring.
    c.fillCircle(cx, cy, 11, kInk);
    c.fillCircle(cx, cy, 8.5, shade(kFrame, 0.9));
    c.line(cx - 7, cy + 7, cx + 7, cy - 7, 5, kInk);
    c.line(cx - 6, cy + 6, cx + 6, cy - 6, 2.5, kCream);
  } else {
    drawGlyph(c, ch, cx, cy + 0.5, 22, 4, kCream);
  }
  savePng(c, "image/cards_energy_" + name + ".png");
}

// The rarity mark: the ribbon behind the title, in the rarity's colour.
void rarityRibbon(int r) {
  static const unsigned colours[4] = {0x6f6a60, 0x9aa3ad, 0x3f7fc4, 0xd9a52e};
  Rgba col = rgb(colours[r]);
  Canvas c(184, 34);
  std::vector<std::pair<double, double>> outer = {{0, 3}, {184, 3}, {176, 17}, {184, 31}, {0, 31}, {8, 17}};
  c.fillPolygon(outer, kInk);
  std::vector<std::pair<double, double>> inner = {{5, 6}, {179, 6}, {172, 17}, {179, 28}, {5, 28}, {12, 17}};
  c.fillPolygon(inner, col);
  c.verticalGradient(12, 7, 160, 8, shade(col, 1.3), col);
  c.line(14, 25, 170, 25, 2, shade(col, 0.6));
  savePng(c, "image/cards_rarity_" + std::to_string(r) + ".png");
}

// The pause window's card-type colour icons: a bronze disc with the type's
// picture (the window turns it by the type's hue).
void typeColourIcon(int n) {
  static const char* const icons[7] = {"", "broadsword", "round-shield", "aura", "open-wound", "cursed-star", "card-random"};
  Canvas c(48, 48);
  c.fillCircle(24, 24, 23.5, kInk);
  c.fillCircle(24, 24, 21, kGold);
  c.fillCircle(24, 24, 18, kFrame);
  c.fillEllipse(24, 16, 13, 7, shade(kFrame, 1.3));
  Canvas pic = icon(icons[n], 28, kCream);
  c.draw(pic.outlined(1, kInk), 24 - 15, 24 - 15);
  savePng(c, "image/cards_ctype" + std::to_string(n) + "_.png");
}

void standIn() {
  Canvas c(168, 124, rgb(0x4a4550));
  c.verticalGradient(0, 0, 168, 124, rgb(0x5e5866), rgb(0x2c2832));
  Canvas pic = icon("uncertainty", 84, rgb(0xd8d2c8));
  c.draw(pic.outlined(2, kInk), 84 - 44, 62 - 44);
  saveJpg(c, "image/cards/standin.jpg", 85);
}

// ---- the top bar, the pause window, the badges ---------------------------------------

// A small icon of size px with an ink outline.
void smallIcon(const std::string& path, const std::string& iconName, int px, Rgba col) {
  Canvas c(px, px);
  int inner = px - 6;
  Canvas pic = icon(iconName, inner, col);
  c.draw(pic.outlined(2, kInk), 1, 1);
  savePng(c, path);
}

void deckIcon() {
  // Shown at scaleGraphics / 18: drawn nine times larger than the others.
  const int n = 360;
  Canvas c(n, n);
  for (int i = 2; i >= 0; --i) {
    int x = 60 + i * 30, y = 40 + i * 22;
    c.fillRoundRect(x - 8, y - 8, 180 + 16, 250 + 16, 26, kInk);
    c.fillRoundRect(x, y, 180, 250, 20, kGold);
    c.fillRoundRect(x + 12, y + 12, 156, 226, 14, i == 0 ? kPanel : kPanelDeep);
  }
  Canvas pic = icon("card-random", 130, kGoldLight);
  c.draw(pic.outlined(8, kInk), 60 + 90 - 73, 40 + 125 - 73);
  savePng(c, "image/deck.png");
}

// A round button of the pause window and the top bar (80 x 80: 40 units).
void roundBtn(const std::string& path, const std::string& iconName, Rgba plate, bool struck = false) {
  Canvas c(80, 80);
  c.fillCircle(40, 40, 39.5, kInk);
  c.fillCircle(40, 40, 37, kGold);
  c.fillCircle(40, 40, 32, kInk);
  c.fillCircle(40, 40, 30, plate);
  c.fillEllipse(40, 27, 23, 14, shade(plate, 1.25));
  Canvas ic = icon(iconName, 42, kCream);
  c.draw(ic.outlined(2, kInk), 40 - 23, 40 - 23);
  if (struck) {
    c.line(20, 60, 60, 20, 9, kInk);
    c.line(21, 59, 59, 21, 5, rgb(0xd04a3a));
  }
  savePng(c, path);
}

// An empty potion slot: a faint flask outline in a dark socket.
void emptySlot() {
  Canvas c(40, 40);
  c.fillCircle(20, 20, 19, kInk);
  c.fillCircle(20, 20, 17, rgb(0x241d2a));
  Canvas ic = icon("round-bottom-flask", 26, rgb(0x5a4e66));
  c.draw(ic, 7, 7);
  savePng(c, "image/potions/_empty.png");
}

void deckColourButton() {
  // The library button: a card over a round plate; the card's face is a
  // separate overlay the window turns to the hero's card colour.
  Canvas base(80, 80);
  base.fillCircle(40, 40, 39.5, kInk);
  base.fillCircle(40, 40, 37, kGold);
  base.fillCircle(40, 40, 32, kInk);
  base.fillCircle(40, 40, 30, kPanel);
  base.fillRoundRect(22, 14, 36, 52, 6, kInk);
  savePng(base, "image/gui/deck_color.png");
  Canvas over(80, 80);
  over.fillRoundRect(24, 16, 32, 48, 5, kFrame);
  over.fillRoundRect(28, 20, 24, 18, 3, shade(kFrame, 0.6));
  over.fillRoundRect(28, 42, 24, 18, 3, rgb(0x120e16, 230));
  Canvas ic = icon("card-random", 16, kCream);
  over.draw(ic, 32, 21);
  savePng(over, "image/gui/deck_color_.png");
}

void badgeIcon(const std::string& path, const std::string& iconName, Rgba col) {
  Canvas c(28, 28);
  c.fillCircle(14, 14, 13.5, kInk);
  c.fillCircle(14, 14, 12, col);
  Canvas ic = icon(iconName, 16, kCream);
  c.draw(ic.outlined(1, kInk), 14 - 9, 14 - 9);
  savePng(c, path);
}

// ---- the tutorial ------------------------------------------------------------------------

void glow() {
  const int n = 160;
  Canvas c(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
      double d = std::sqrt(dx * dx + dy * dy) / (n / 2.0);
      if (d >= 1) continue;
      double ang = std::atan2(dy, dx);
      // Eight soft rays over a ring.
      double rays = 0.5 + 0.5 * std::cos(ang * 8);
      double ring = std::exp(-std::pow((d - 0.62) / 0.16, 2));
      double a = std::min(1.0, ring * (0.55 + 0.45 * rays) + 0.25 * rays * (1 - d));
      c.set(x, y, {255, 220, 120, static_cast<std::uint8_t>(std::lround(a * 220))});
    }
  savePng(c, "image/glow_3.png");
}

void avatar() {
  Canvas c(160, 160);
  c.fillCircle(80, 80, 79, kInk);
  c.fillCircle(80, 80, 75, kGold);
  c.fillCircle(80, 80, 70, rgb(0x3b2f52));
  c.fillEllipse(80, 60, 55, 35, rgb(0x4a3c66));
  Canvas ic = icon("owl", 104, rgb(0xe9dcc0));
  c.draw(ic.outlined(3, kInk), 80 - 55, 84 - 55);
  savePng(c, "image/face_5.png");
}

void sidePiece() {
  Canvas c(48, 240);
  c.fillRoundRect(8, 0, 32, 240, 10, kInk);
  c.fillRoundRect(11, 3, 26, 234, 8, kBronze);
  c.verticalGradient(14, 6, 20, 228, shade(kBronze, 1.3), shade(kBronze, 0.7));
  for (int y = 30; y < 240; y += 60) {
    c.fillCircle(24, y, 10, kInk);
    c.fillCircle(24, y, 8, kGold);
    c.fillCircle(22, y - 2, 3, kGoldLight);
  }
  savePng(c, "image/gui/bg_out_stat.png");
}

// A page picture of the tutorial book: a small scene of the game drawn from
// icons (the hand and its energy; enemies and their intents; relics and
// the map).
void tutorialPage(int p) {
  const int w = 330, h = 330;
  Canvas c(w, h, kPanelDeep);
  c.verticalGradient(0, 0, w, h, rgb(0x3a2c44), rgb(0x140f18));
  c.noise(11 + p, 0.04);
  c.strokeRoundRect(0, 0, w, h, 12, 5, kBronze);
  auto card = [&](int x, int y, int ww, int hh, Rgba col, const std::string& ic) {
    c.fillRoundRect(x - 3, y - 3, ww + 6, hh + 6, 9, kInk);
    c.fillRoundRect(x, y, ww, hh, 7, kFrame);
    c.fillRoundRect(x + 6, y + 6, ww - 12, hh * 45 / 100, 4, col);
    c.fillRoundRect(x + 6, y + hh * 60 / 100, ww - 12, hh * 32 / 100, 4, rgb(0x120e16));
    Canvas pic = icon(ic, ww / 2, kCream);
    c.draw(pic.outlined(1, kInk), x + ww / 4 - 1, y + 8);
  };
  if (p == 1) {
    card(30, 150, 80, 120, rgb(0xA63A2E), "broadsword");
    card(125, 140, 80, 120, rgb(0x2F5FA8), "round-shield");
    card(220, 150, 80, 120, rgb(0x6C42A3), "aura");
    c.fillCircle(60, 60, 36, kInk);
    c.fillCircle(60, 60, 32, kGold);
    c.fillCircle(60, 60, 27, kFrame);
    drawGlyph(c, '3', 60, 60, 30, 5, kCream);
    c.line(100, 70, 160, 130, 6, kGoldLight);
  } else if (p == 2) {
    Canvas hero = icon("hooded-figure", 110, rgb(0xcfd6e6));
    c.draw(hero.outlined(3, kInk), 20, 170);
    Canvas foe = icon("imp-laugh", 120, rgb(0xd98a7a));
    c.draw(foe.outlined(3, kInk), 190, 150);
    Canvas intent = icon("crossed-swords", 60, kGoldLight);
    c.draw(intent.outlined(2, kInk), 220, 60);
    c.line(150, 230, 200, 220, 6, rgb(0xd04a3a));
  } else {
    const char* const relics[3] = {"sun", "cog", "magic-swirl"};
    for (int i = 0; i < 3; ++i) {
      int x = 60 + i * 100;
      c.fillCircle(x, 70, 38, kInk);
      c.fillCircle(x, 70, 34, kGold);
      c.fillCircle(x, 70, 29, kPanel);
      Canvas ic = icon(relics[i], 40, kCream);
      c.draw(ic.outlined(1, kInk), x - 21, 70 - 21);
    }
    // A branching road of map points.
    std::vector<std::pair<int, int>> pts = {{60, 290}, {120, 230}, {200, 250}, {165, 170}, {265, 180}};
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 3}, {2, 3}, {2, 4}})
      c.line(pts[a].first, pts[a].second, pts[b].first, pts[b].second, 4, kBronze);
    for (auto [x, y] : pts) {
      c.fillCircle(x, y, 13, kInk);
      c.fillCircle(x, y, 10, kGoldLight);
    }
  }
  saveJpg(c, "tutorial/page" + std::to_string(p) + ".jpg", 88);
}

void makeViews() {
  cardBack();
  cardFront();
  for (char d = '0'; d <= '9'; ++d) costOrb(std::string(1, d), d);
  costOrb("x", 'x');
  costOrb("_", '_');
  for (int r = 0; r <= 3; ++r) rarityRibbon(r);
  for (int n = 1; n <= 6; ++n) typeColourIcon(n);
  standIn();

  smallIcon("image/money.png", "two-coins", 40, rgb(0xe8c04a));
  smallIcon("image/hp.png", "hearts", 40, rgb(0xd0413a));
  smallIcon("image/mini/energy.png", "electric", 40, rgb(0x6fb6ff));
  smallIcon("image/scores1.png", "laurels-trophy", 40, kGoldLight);
  deckIcon();
  badgeIcon("image/mini/__up.png", "thumb-up", rgb(0x2f7a3a));
  badgeIcon("image/mini/_barricade.png", "barricade", rgb(0x8a5a2b));

  roundBtn("image/gui/btn_pause.png", "pause-button", rgb(0x4a3a5c));
  roundBtn("image/gui/btn_next.png", "play-button", rgb(0x2f7a3a));
  roundBtn("image/gui/btn_high_on.png", "open-book", rgb(0x2f4f8a));
  roundBtn("image/gui/btn_music.png", "musical-notes", rgb(0x6a3f8a));
  roundBtn("image/gui/btn_music_off.png", "musical-notes", rgb(0x4a4450), true);
  roundBtn("image/gui/btn_sound.png", "speaker", rgb(0x6a3f8a));
  roundBtn("image/gui/btn_sound_off.png", "speaker-off", rgb(0x4a4450), true);
  roundBtn("image/gui/btn_restore.png", "exit-door", rgb(0x8a2b2b));
  // The start screen's options column: the bug report and the hidden heroes.
  roundBtn("image/gui/btn_high_off.png", "bug-net", rgb(0x7a5a2b));
  roundBtn("image/gui/btn_extratext.png", "hood", rgb(0x3f5a4a));
  deckColourButton();
  emptySlot();

  glow();
  avatar();
  sidePiece();
  for (int p = 1; p <= 3; ++p) tutorialPage(p);
}

}  // namespace

RESGEN_FAMILY("views", makeViews);

}  // namespace resgen
