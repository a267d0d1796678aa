// Unit art: one atlas per creature drawn from a game-icons silhouette,
// coloured, given its weapon or prop, outlined and animated by transforms
// (idle bob, walk sway, attack lunge, pause sag, death fall and fade) in the
// five drawn directions nw, w, sw, s, se; the recolour textures; the
// shadows; the four offset files and "data/units.xml" (made from
// tools/art/units.tsv and, when present, tools/art/relics.tsv).
//
// Direction looks (the unit object mirrors n, ne, e from w, sw, s): sw is
// the side view facing left, w and s the three-quarter views (narrower,
// darker from behind, lighter from the front), nw the back (darkest,
// narrowest) and se the front (lightest).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "art/ostrelArt.h"
#include "kit.h"
#include "sheetpack.h"
#include "unitart.h"

namespace resgen {

namespace {

// These suffixes end both the frame folder names built in drawAtlas and the offset keys built in
// makeUnits, so a direction changed here changes both together.
const char* const kDirs[] = {"nw", "w", "sw", "s", "se"};

// Compares whole comma-separated tokens, so "low" is not found inside "slow". Nothing is trimmed:
// "flip, low" yields " low", which does not match. An empty list gives false.
bool hasFlag(const std::string& flags, const std::string& f) {
  std::stringstream ss(flags);
  std::string x;
  while (std::getline(ss, x, ','))
    if (x == f) return true;
  return false;
}

// Parses base 16 and throws std::invalid_argument when the text does not start with a hex number,
// so a malformed colour cell stops the run.
unsigned hexOf(const std::string& s) { return static_cast<unsigned>(std::stoul(s, nullptr, 16)); }

// ---- the figure -----------------------------------------------------------

Canvas cropAlpha(const Canvas& c) {
  // The four corners hold values only after alphaBox succeeds; an image with nothing to crop to is
  // returned as it is.
  int x0, y0, x1, y1;
  if (!c.alphaBox(8, x0, y0, x1, y1)) return c;
  // Both corners belong to the box, hence the + 1: columns 3 to 10 are 8 pixels wide.
  return c.cropped(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Props are drawn in figure coordinates: fw x fh box, facing left (front = small x).
void drawProp(Canvas& c, const std::string& prop, int ox, int oy, int fw, int fh, Rgba accent, Rgba body,
              bool behind) {
  // Stroke widths scale with the figure, one unit per 40 pixels of height and never below 1: at fh
  // 60, u is 1.5 and the staff's shaft 3.3 wide.
  double u = std::max(1.0, fh / 40.0);
  Rgba wood = rgb(0x6a4a2a), steel = rgb(0xc8ccd8), dark = shade(body, 0.35);
  double fx = ox + fw * 0.12, mid = oy + fh * 0.55;
  // makeFigure calls this twice for each prop, before and after the body is drawn. Only wings draw
  // in the first pass, and the second has no branch for them, so no prop appears in both. An
  // unknown name draws nothing.
  if (behind) {
    if (prop == "wings") {
      for (int side = -1; side <= 1; side += 2) {
        double cx = ox + fw * 0.5 + side * fw * 0.28, cy = oy + fh * 0.35;
        c.fillPolygon({{ox + fw * 0.5, cy + fh * 0.1}, {cx + side * fw * 0.3, cy - fh * 0.3},
                       {cx + side * fw * 0.35, cy + fh * 0.15}, {cx, cy + fh * 0.3}},
                      shade(accent, 0.9));
      }
    }
    return;
  }
  if (prop == "staff") {
    // The top lies above the figure's box, as do the spear, hat, horns and crown tips. They are
    // kept only because the caller leaves padding around the box.
    double top = oy - fh * 0.08, bot = oy + fh * 0.98;
    c.line(fx, top, fx + fw * 0.04, bot, 2.2 * u, wood);
    c.fillCircle(fx, top, 3.6 * u, shade(accent, 0.6));
    c.fillCircle(fx, top, 2.6 * u, accent);
    c.fillCircle(fx - u, top - u, 1.0 * u, rgb(0xffffff, 220));
  } else if (prop == "sword") {
    c.line(fx + fw * 0.05, mid, fx - fw * 0.12, mid - fh * 0.38, 2.4 * u, steel);
    c.line(fx - fw * 0.02, mid - fh * 0.02, fx + fw * 0.14, mid + fh * 0.02, 2.0 * u, wood);
  } else if (prop == "axe") {
    c.line(fx + fw * 0.05, mid + fh * 0.1, fx - fw * 0.05, mid - fh * 0.35, 2.2 * u, wood);
    c.fillPolygon({{fx - fw * 0.05, mid - fh * 0.33}, {fx - fw * 0.28, mid - fh * 0.42},
                   {fx - fw * 0.26, mid - fh * 0.18}, {fx - fw * 0.04, mid - fh * 0.24}},
                  steel);
  } else if (prop == "bow") {
    double bx = fx - fw * 0.04;
    // Twelve chords of 0.2 radians run from -1.2 to 1.2 and bulge towards the front. The tips
    // reach sin(1.2) * 0.3, about 0.28 of fh, from the middle, which is why the string below spans
    // 0.28 each way.
    for (int i = 0; i < 12; ++i) {
      double a0 = -1.2 + i * 0.2, a1 = a0 + 0.2;
      c.line(bx - std::cos(a0) * fw * 0.12, mid + std::sin(a0) * fh * 0.3, bx - std::cos(a1) * fw * 0.12,
             mid + std::sin(a1) * fh * 0.3, 2.0 * u, wood);
    }
    c.line(bx, mid - fh * 0.28, bx, mid + fh * 0.28, 0.8 * u, rgb(0xe0e0d0));
  } else if (prop == "spear") {
    c.line(fx + fw * 0.1, oy + fh * 0.95, fx - fw * 0.1, oy - fh * 0.12, 2.0 * u, wood);
    c.fillPolygon({{fx - fw * 0.12, oy - fh * 0.24}, {fx - fw * 0.15, oy - fh * 0.1}, {fx - fw * 0.06, oy - fh * 0.1}},
                  steel);
  } else if (prop == "mace") {
    c.line(fx + fw * 0.05, mid, fx - fw * 0.08, mid - fh * 0.3, 2.2 * u, wood);
    c.fillCircle(fx - fw * 0.09, mid - fh * 0.33, 4.2 * u, steel);
    c.fillCircle(fx - fw * 0.09, mid - fh * 0.33, 2.0 * u, shade(steel, 0.7));
  } else if (prop == "hammer") {
    c.line(fx + fw * 0.08, mid, fx - fw * 0.02, mid - fh * 0.42, 2.4 * u, wood);
    c.fillRect(int(fx - fw * 0.14), int(mid - fh * 0.52), int(fw * 0.26), int(fh * 0.13), steel);
  } else if (prop == "rifle") {
    c.line(fx - fw * 0.2, mid - fh * 0.05, fx + fw * 0.3, mid + fh * 0.02, 2.6 * u, rgb(0x505058));
    c.line(fx + fw * 0.15, mid, fx + fw * 0.32, mid + fh * 0.08, 3.2 * u, wood);
  } else if (prop == "bag") {
    // The figure faces small x, so 0.75 of the width hangs the bag at its back.
    double bx = ox + fw * 0.75, by = mid + fh * 0.12;
    c.fillCircle(bx, by, fw * 0.16, rgb(0x8a6a3a));
    c.fillCircle(bx, by - fw * 0.02, fw * 0.07, accent);
  } else if (prop == "shield") {
    c.fillCircle(fx + fw * 0.08, mid, fw * 0.2, shade(accent, 0.8));
    c.fillCircle(fx + fw * 0.08, mid, fw * 0.13, rgb(0x3050a0));
    c.fillCircle(fx + fw * 0.08, mid, fw * 0.04, accent);
  } else if (prop == "horns") {
    double hy = oy + fh * 0.06;
    for (int side = -1; side <= 1; side += 2) {
      // The two roots average 0.45 of the width, the same head centre that the hat and the crown
      // use.
      double hx = ox + fw * (side < 0 ? 0.28 : 0.62);
      c.line(hx, hy + fh * 0.05, hx + side * fw * 0.12, hy - fh * 0.06, 2.8 * u, rgb(0xe8e0c8));
      c.line(hx + side * fw * 0.12, hy - fh * 0.06, hx + side * fw * 0.1, hy - fh * 0.14, 1.8 * u, rgb(0xe8e0c8));
    }
  } else if (prop == "hat") {
    double hx = ox + fw * 0.45, hy = oy + fh * 0.04;
    c.fillPolygon({{hx - fw * 0.3, hy + fh * 0.04}, {hx + fw * 0.3, hy + fh * 0.04}, {hx + fw * 0.05, hy - fh * 0.3}},
                  accent);
    // The brim keeps at least 2 pixels: at fh 30 the 4% share would be 1.2 and truncate to 1.
    c.fillRect(int(hx - fw * 0.32), int(hy + fh * 0.02), int(fw * 0.64), int(std::max(2.0, fh * 0.04)), dark);
  } else if (prop == "crown") {
    double hx = ox + fw * 0.45, hy = oy + fh * 0.02;
    c.fillPolygon({{hx - fw * 0.14, hy + fh * 0.04}, {hx - fw * 0.14, hy - fh * 0.06}, {hx - fw * 0.07, hy},
                   {hx, hy - fh * 0.08}, {hx + fw * 0.07, hy}, {hx + fw * 0.14, hy - fh * 0.06},
                   {hx + fw * 0.14, hy + fh * 0.04}},
                  rgb(0xf0c830));
  }
}

struct Figure {
  Canvas img{1, 1};
  double footX = 0, footY = 0;  // the feet in img
};

// Builds the still picture that every pose transforms: rasterise the icon large, crop, scale,
// tint, add props, reduce the colours, outline and crop again. Props are added before the
// reduction and the outline, so they share the body's pixel look and its dark contour.
Figure makeFigure(const UnitRow& row, double h) {
  // The minimum of 18 applies before the flag factors, so a small and low figure can still end
  // below it. Height 40 gives 46, small makes it 36.8, and low on top of that about 29.4.
  double figH = std::max(18.0, h * 1.15) * (row.small ? 0.8 : 1.0);
  if (row.low) figH *= 0.8;
  // The icon is rasterised at about twice the final height, so the scaling below shrinks it rather
  // than enlarging it: 46 gives 101.
  int raster = std::max(48, int(figH * 2.2));
  // Cropping first makes figH measure the visible silhouette and not the icon's empty margin.
  // White is a placeholder, since the tinting below keeps only the alpha.
  Canvas ic = cropAlpha(icon(row.icon, raster, rgb(0xffffff)));
  if (row.flip) ic = ic.flippedX();
  double sy = figH / ic.h();
  // Width follows the height's scale and then the flags multiply: low and wide together give 1.15
  // * 1.15, about 1.32 times the natural width.
  double sx = sy * (row.low ? 1.15 : 1.0) * (row.wide ? 1.15 : 1.0) * (row.slim ? 0.88 : 1.0);
  int fw = std::max(4, int(std::lround(ic.w() * sx))), fh = std::max(4, int(std::lround(ic.h() * sy)));
  Canvas fig(fw, fh);
  fig.drawScaled(ic, 0, 0, fw, fh);
  // Colour: the body colour with light from above.
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      Rgba p = fig.get(x, y);
      if (!p.a) continue;
      double t = y / double(std::max(1, fh - 1));
      // Three flat bands, not a gradient: the top 30% is lighter, the middle slightly dark, and
      // the part from 70% down darkest.
      Rgba c = shade(row.body, t < 0.3 ? 1.15 : t < 0.7 ? 0.95 : 0.78);
      c.a = p.a;
      fig.set(x, y, c);
    }
  // Room for props that leave the box; the hat's tip, for one, stands 0.26 of fh above it. A prop
  // that reaches further needs a larger pad or it is cut off.
  int pad = int(std::ceil(figH * 0.45)) + 4;
  Canvas full(fw + 2 * pad, fh + 2 * pad);
  for (const auto& p : row.props) drawProp(full, p, pad, pad, fw, fh, row.accent, row.body, true);
  full.draw(fig, pad, pad);
  for (const auto& p : row.props) drawProp(full, p, pad, pad, fw, fh, row.accent, row.body, false);
  // Pixel art: hard edges and few colours (crisp under nearest sampling,
  // small files).
  for (int y = 0; y < full.h(); ++y)
    for (int x = 0; x < full.w(); ++x) {
      Rgba p = full.get(x, y);
      // Alpha becomes all or nothing: below 110 a pixel is dropped, otherwise it turns fully
      // opaque.
      if (p.a < 110) {
        full.set(x, y, {0, 0, 0, 0});
        continue;
      }
      // Rounds each channel to the nearest multiple of 16: 100 becomes 96. From 248 up the result
      // is 256, which would wrap to 0 in a byte without the cap at 255.
      auto q = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, (v + 8) / 16 * 16)); };
      full.set(x, y, {q(p.r), q(p.g), q(p.b), 255});
    }
  // The outline thickens by a pixel per 45 of height, with at least one: figH 100 gives 2.
  Canvas out = cropAlpha(full.outlined(std::max(1, int(figH / 45)), shade(row.body, 0.22)));
  for (auto it = out.pixels().begin() + 3; it < out.pixels().end(); it += 4) *it = *it < 128 ? 0 : 255;
  Figure f;
  f.img = out;
  // Feet: the bottom of the body, centred on its width.
  f.footX = out.w() / 2.0;
  // The image has just been cropped, so its last row is the bottom of the figure: a height of 50
  // puts the feet at row 49.
  f.footY = out.h() - 1;
  return f;
}

// ---- animation ----------------------------------------------------------------

struct Pose {
  // dx is measured along the facing, positive forwards, and drawAtlas turns it into screen
  // movement; dy is in screen pixels, negative upwards. The scales, alpha and bright are factors,
  // so the defaults leave the figure at rest.
  double dx = 0, dy = 0, angle = 0, sx = 1, sy = 1, shear = 0, alpha = 1, bright = 1;
};

// One pose becomes one frame, so the length of the lists here sets the length of each animation. L
// is the lunge distance and amp the size of a bob step. An unknown action returns no poses, and so
// no frames.
std::vector<Pose> posesFor(const std::string& action, double L, double amp, bool floating) {
  std::vector<Pose> p;
  if (action == "idle") {
    // Up and back down without repeating the first pose, so the loop closes smoothly. Rounding
    // keeps whole pixels: amp 1.5 lifts by 0, 2, 3, 2.
    for (double k : {0.0, 1.0, 2.0, 1.0}) p.push_back({0, -std::round(k * amp), 0, 1, 1, 0, 1, 1});
  } else if (action == "go") {
    // The body tilts on the even frames and rises, slightly squashed, on the odd ones. A floating
    // figure sways less and stays at least one amp up: a bob of 3 becomes 2.8 and a tilt of 5
    // becomes 2.
    const double bob[] = {0, 3, 0, 3}, tilt[] = {-5, 0, 5, 0};
    for (int i = 0; i < 4; ++i)
      p.push_back({0, -(floating ? bob[i] * 0.6 + 1 : bob[i]) * amp, floating ? tilt[i] * 0.4 : tilt[i], 1,
                   1 - 0.02 * (bob[i] > 0), 0, 1, 1});
  } else if (action == "attack") {
    // Recoil, lunge, then partial return: with L 20 the offsets are 0, -4, 10, 20 and 7.
    // Comparisons used as 0 or 1 stretch the two furthest frames by 4% and brighten only the
    // fourth, the strike.
    const double t[] = {0, -0.2, 0.5, 1.0, 0.35}, a[] = {0, 6, -8, -12, -4};
    for (int i = 0; i < 5; ++i) p.push_back({t[i] * L, 0, a[i], 1 + 0.04 * (t[i] > 0.4), 1, 0, 1, 1 + 0.08 * (i == 3)});
  } else if (action == "super_attack") {
    // A longer wind-up with a further strike, to 1.4 L. The tilt follows the travel with the
    // opposite sign: +4 at the deepest recoil, -14 at full reach.
    const double t[] = {0, -0.3, -0.4, 0.8, 1.4, 0.5}, b[] = {1, 1.15, 1.35, 1.4, 1.2, 1};
    for (int i = 0; i < 6; ++i) p.push_back({t[i] * L, 0, -t[i] * 10, 1 + 0.06 * i / 5.0, 1 + 0.06 * (i == 2), 0, 1, b[i]});
  } else if (action == "pause") {
    // Here dy is positive, so the figure sinks by one step and stays there, slightly dimmed.
    for (double k : {0.0, 1.0, 1.0}) p.push_back({0, std::round(k * amp), 0, 1, 1, 0, 1, 0.92});
  } else if (action == "death") {
    // Angle, alpha and height are given per frame, while the backward slide grows by 0.08 L: with
    // L 20 the last frame lies 6.4 behind the start.
    const double a[] = {6, 16, 34, 56, 72}, al[] = {1, 0.95, 0.8, 0.55, 0.3}, s[] = {1, 0.96, 0.86, 0.7, 0.55};
    for (int i = 0; i < 5; ++i) p.push_back({-i * L * 0.08, 0, a[i], 1, s[i], 0, al[i], 1 - 0.08 * i});
  }
  return p;
}

// vx and vy are the facing on screen, y downwards; sx and bright multiply the pose's own values,
// and lean is the share of its tilt that this view shows.
struct DirLook {
  double vx, vy, sx, bright, lean;
};
// The diagonal 0.7 pairs keep a lunge about as long as along one axis. Views from the back and the
// front take only 0.3 of the tilt. Any other name falls through to se.
DirLook lookOf(const std::string& d) {
  if (d == "nw") return {0, -1, 0.8, 0.68, 0.3};
  if (d == "w") return {-0.7, -0.7, 0.92, 0.84, 0.8};
  if (d == "sw") return {-1, 0, 1, 1, 1};
  if (d == "s") return {-0.7, 0.7, 0.92, 1.08, 0.8};
  return {0, 1, 0.8, 1.14, 0.3};  // se
}

// Measured in pixels of one frame box. footY and groundY differ by the hover height and are equal
// for a figure that stands.
struct AtlasLayout {
  int boxW, boxH, footY, groundY;  // groundY: where the shadow lies (below a floating figure)
};

}  // namespace

// Columns are set, icon, body colour, accent, prop, flags and name. A recolour row has "=" and its
// source set in place of the icon, then hue and saturation, but still needs all seven columns. Row
// order is kept, and makeUnits relies on it to spread the offsets over files.
std::vector<UnitRow> unitRows() {
  std::vector<UnitRow> out;
  for (const auto& c : readTabRows(sourcePath("tools/art/units.tsv"))) {
    if (c.size() < 7) throw std::runtime_error("tools/art/units.tsv: short row " + (c.empty() ? "" : c[0]));
    UnitRow r;
    r.set = c[0];
    r.name = c[6];
    // True only when "=" is the very first character; substr then strips it, so "=dragon" points
    // to the row whose set is dragon.
    if (c[1].rfind("=", 0) == 0) {
      r.recolourOf = c[1].substr(1);
      r.hue = std::stod(c[2]);
      r.saturation = std::stod(c[3]);
    } else {
      r.icon = c[1];
      r.body = rgb(hexOf(c[2]));
      r.accent = rgb(hexOf(c[3]));
      if (c[4] != "none" && c[4] != "-") r.props.push_back(c[4]);
      const std::string& f = c[5];
      r.flip = hasFlag(f, "flip");
      r.low = hasFlag(f, "low");
      r.wide = hasFlag(f, "wide");
      r.slim = hasFlag(f, "slim");
      r.small = hasFlag(f, "small");
      r.super = hasFlag(f, "super");
      r.bare = hasFlag(f, "bare");
      // These flags add to the prop column, so one unit can carry a sword and also wear a crown.
      // They come later in the list and are drawn over the main prop, except wings.
      for (const char* extra : {"hat", "horns", "crown", "wings", "shield"})
        if (hasFlag(f, extra)) r.props.push_back(extra);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Draws one atlas; gives the layout for the offsets.
// Big figures are drawn at half resolution (chunkier pixels, a quarter of
// the texture) so that loading one never costs a frame.
static AtlasLayout drawAtlas(const UnitRow& row, const vm::art::SetObj& set, bool floating, Canvas* texture) {
  // A set height of 80 gives k 2 and a figure made for 40. Every measure below is then in these
  // smaller pixels until the layout is multiplied back at the end.
  const int k = set.h >= 76 ? 2 : 1;
  Figure fig = makeFigure(row, set.h / k);
  double fw = fig.img.w(), fh = fig.img.h();
  int hover = floating ? int(std::lround(fh * 0.22)) : 0;
  AtlasLayout lay;
  // The spare room takes lunges, tilts and the fall. A 40 x 50 figure gets a box 84 wide and 73
  // high; floating adds a hover of 11, so the height is 84, with the feet at 69 and the ground at
  // 80.
  lay.boxW = int(std::ceil(std::max(fw * 1.9, fh * 1.25))) + 8;
  lay.boxH = int(std::ceil(fh * 1.3)) + hover + 8;
  lay.footY = lay.boxH - 4 - hover;
  lay.groundY = lay.boxH - 4;
  double L = fw * 0.25 + 4, amp = std::max(1.0, fh / 40.0);
  std::vector<SheetFrame> frames;
  // Folder and direction are separate arguments, so that bare units can store one view under
  // several names. Each pose gets its own box of the same size, which keeps all the frames
  // aligned.
  auto emit = [&](const std::string& folder, const std::string& action, const std::string& dir) {
    DirLook look = lookOf(dir);
    auto poses = posesFor(action, L, amp, floating);
    for (std::size_t i = 0; i < poses.size(); ++i) {
      const Pose& p = poses[i];
      Canvas box(lay.boxW, lay.boxH);
      Xform t;
      t.ax = fig.footX;
      t.ay = fig.footY;
      bool backOrFront = dir == "nw" || dir == "se";
      double along = p.dx;
      // Lunges go along the facing; recoils against it.
      t.dx = lay.boxW / 2.0 + look.vx * along;
      // Vertical travel is flattened to 45%: a lunge of 20 moves sw 20 to the left but nw only 9
      // up.
      t.dy = lay.footY + p.dy + look.vy * along * 0.45;
      // A dying floater sinks by an equal share of the hover per frame and touches the ground in
      // the last one. The term i + 1 makes the sinking start with the first frame.
      if (action == "death" && floating) t.dy += hover * (i + 1) / double(poses.size());
      t.angle = p.angle * look.lean;
      t.sx = p.sx * look.sx;
      // The strike frame is 3% taller in nw and se, where the lunge has no sideways part.
      t.sy = p.sy * (backOrFront && action == "attack" ? 1 + 0.03 * (i == 3) : 1);
      t.alpha = p.alpha;
      t.bright = p.bright * look.bright;
      t.nearest = true;
      // Whole-pixel positions, so that nearest sampling does not shift the pixel pattern from
      // frame to frame.
      t.dx = std::round(t.dx);
      t.dy = std::round(t.dy);
      drawXform(box, fig.img, t);
      // Frame numbers start at 1 and are padded to four digits, as in "0001", so they also sort
      // correctly as text.
      char num[8];
      std::snprintf(num, sizeof num, "%04zu", i + 1);
      frames.push_back({folder + "/" + num, std::move(box)});
    }
  };
  const std::string a = row.set + "_";
  // Bare units have a single view, s. Attack, death and go get one folder without a direction,
  // while idle is stored under all five suffixes with the same picture.
  if (row.bare) {
    for (const char* act : {"attack", "death", "go"}) emit(a + act, act, "s");
    for (const char* d : kDirs) emit(a + "idle_" + d, "idle", "s");
  } else {
    std::vector<std::string> actions = {"attack", "death", "go", "idle", "pause"};
    if (row.super) actions.push_back("super_attack");
    for (const auto& act : actions)
      for (const char* d : kDirs) emit(a + act + "_" + d, act, d);
  }
  *texture = writeSheet(std::move(frames), "image/units/" + row.set, 2, k);
  // Back to the set's own scale, because the offsets in makeUnits are computed from these values
  // without knowing k.
  lay.boxW *= k;
  lay.boxH *= k;
  lay.footY *= k;
  lay.groundY *= k;
  return lay;
}

// Works on one character at a time, so the ampersand of an inserted entity is not escaped again.
// The apostrophe matters most here, as the attributes are written in single quotes.
static std::string xmlAttr(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '\'') o += "&apos;";
    else if (c == '"') o += "&quot;";
    else o += c;
  }
  return o;
}

// The unit and relic art table "data/units.xml": the units of
// tools/art/units.tsv and the relic arts of tools/art/relics.tsv.
void makeUnitsXml() {
  // Recolour rows are listed as well, since each is a unit with its own id. Relic rows with fewer
  // than two columns are left out.
  vm::art::OstrelArt art;
  auto rows = unitRows();
  std::string xml = "<data>\n<units>\n";
  for (const auto& row : rows) {
    const vm::art::SetObj* set = art.set(row.set);
    xml += "<unit id='" + xmlAttr(row.set) + "' sprite_id='" + xmlAttr(set->sprite_id) + "' atlas_id='" +
           xmlAttr(set->atlas_id) + "' name='" + xmlAttr(row.name) + "' />\n";
  }
  xml += "</units>\n<arts>\n";
  for (const auto& c : readTabRows(sourcePath("tools/art/relics.tsv")))
    if (c.size() >= 2) xml += "<art type='" + xmlAttr(c[0]) + "' tag='" + xmlAttr(c[1]) + "' />\n";
  xml += "</arts>\n</data>\n";
  saveText(xml, "data/units.xml");
}

// Written again after the families that make tools/art/relics.tsv, so that a
// full run of the generator ends with an up-to-date table.
RESGEN_FAMILY("units_xml", makeUnitsXml);

// Draws base atlases first, then the recolours made from their textures, then the offsets, shadows
// and table. A non-empty only limits drawing to that set and its recolours and ends before the
// shared files, yet the manifest still receives every unit image.
void makeUnits(std::vector<std::string>& manifest, const std::string& only) {
  vm::art::OstrelArt art;
  auto rows = unitRows();
  std::map<std::string, Canvas> textures;
  std::map<std::string, AtlasLayout> layouts;
  static const std::vector<std::string> floatingSheets = {"airgolem", "airbow", "airbow_blue", "airsword",
                                                          "dragon",   "sandpriest", "sandspear"};
  for (const auto& row : rows) {
    if (!row.recolourOf.empty()) continue;
    // The set supplies the height that drawAtlas works from, so a row without one stops the run.
    const vm::art::SetObj* set = art.set(row.set);
    if (!set) throw std::runtime_error("units.tsv names no set " + row.set);
    bool floating = std::find(floatingSheets.begin(), floatingSheets.end(), row.set) != floatingSheets.end();
    manifest.push_back("image/units/" + row.set + ".png");
    manifest.push_back("image/units/" + row.set + ".json");
    if (!only.empty() && only != row.set) continue;
    Canvas tex(1, 1);
    layouts[row.set] = drawAtlas(row, *set, floating, &tex);
    textures.emplace(row.set, std::move(tex));
  }
  for (const auto& row : rows) {
    if (row.recolourOf.empty()) continue;
    manifest.push_back("image/units/" + row.set + ".png");
    // Holds only base sets drawn in this run, so with only given, recolours of other sets are
    // passed over.
    auto it = textures.find(row.recolourOf);
    if (it == textures.end()) continue;
    Canvas c = it->second;
    hueRotate(c, row.hue);
    saturate(c, row.saturation);
    savePng(c, "image/units/" + row.set + ".png");
  }
  // The offsets need the layout of every base row, which a partial run does not have; layouts.at
  // would throw.
  if (!only.empty()) return;

  // Offsets: the sprite is centred on its frame box; the offset puts the
  // ground under the figure (its feet, or the air below a floating one) on
  // the unit's position (the unit object raises every placement by 12).
  std::string files[4];
  // Counts only base units that are not bare, dealing them in turn to the first three files: 0, 1,
  // 2, then 0 again. Inserting a row therefore moves later units to other files.
  int index = 0;
  for (const auto& row : rows) {
    if (!row.recolourOf.empty()) continue;
    const AtlasLayout& lay = layouts.at(row.set);
    // Distance from the box's centre to the ground, less the raise of 12. A box 73 high with its
    // ground at 69 gives 12 - 32.5 = -20.5, written as ":0,41;".
    double y = 12 - (lay.groundY - lay.boxH / 2.0);
    char val[48];
    std::snprintf(val, sizeof val, ":0,%g;", -2 * y);
    if (row.bare) {
      // Bare units go to the fourth file, with keys that have no "units/" path and no line break
      // between them.
      for (const char* act : {"attack", "death", "go", "idle"})
        for (const char* d : kDirs) files[3] += row.set + "_" + act + "_" + d + val;
    } else {
      std::string& f = files[index % 3];
      // This list must match the one in drawAtlas, super_attack included, or an animation is left
      // without an offset.
      std::vector<std::string> actions = {"attack", "death", "go", "idle", "pause"};
      if (row.super) actions.push_back("super_attack");
      for (const auto& act : actions)
        for (const char* d : kDirs) f += "\nunits/" + row.set + "/" + row.set + "_" + act + "_" + d + val;
      ++index;
    }
  }
  const char* names[4] = {"data/ostrel_export.txt", "data/ostrel_export_2.txt", "data/ostrel_export_3.txt",
                          "data/vell_deltas_4.txt"};
  for (int i = 0; i < 4; ++i) {
    saveText(files[i] + "\n", names[i]);
    manifest.push_back(names[i]);
  }

  // Shadows: soft dark ellipses.
  struct Sh {
    const char* name;
    int w, h;
  };
  for (const Sh& s : {Sh{"shadow_small", 28, 10}, Sh{"shadow_mid", 40, 14}, Sh{"shadow_big", 64, 22},
                      Sh{"shadow_huge", 110, 36}, Sh{"shadow_chi", 34, 12}}) {
    Canvas c(s.w + 4, s.h + 4);
    // Five ellipses shrink from full size to 52%, so they overlap most in the middle and the rim
    // stays faint.
    for (int k = 0; k < 5; ++k)
      c.fillEllipse((s.w + 4) / 2.0, (s.h + 4) / 2.0, s.w / 2.0 * (1 - k * 0.12), s.h / 2.0 * (1 - k * 0.12),
                    rgb(0x000000, 40));
    std::string p = std::string("image/unitsShadow/") + s.name + ".png";
    savePng(c, p);
    manifest.push_back(p);
  }

  // Called directly too, so that the table is up to date even when only the units are made.
  makeUnitsXml();
  manifest.push_back("data/units.xml");
}

}  // namespace resgen
