/*
 * Draws pictures in memory as RGBA bytes with straight (not premultiplied) alpha, and writes them,
 * along with text and sound, below one output root. The shape calls pass an inside test to
 * fillShape, which turns it into edge coverage and hands each pixel to blend; gradients and
 * picture copies end in blend too. Icons come from a JSON set parsed on first use and are returned
 * as canvases, ready to draw or outline. The save functions go through prepare, which reads the
 * root at that moment and logs the path, so setRoot has to run before the first save.
 */
#include "kit.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace resgen {

// The casts keep the low eight bits of each shift, so 0xd4af6a gives 212, 175, 106 and anything
// above bit 23 is dropped.
Rgba rgb(unsigned hex, std::uint8_t a) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex), a};
}

// Rounds first, then clamps, so results slightly or far outside 0..255 saturate instead of
// wrapping round in the byte cast.
static std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Alpha is interpolated like the colours. t is not limited to 0..1: values beyond it extrapolate
// and each channel saturates.
Rgba mix(Rgba a, Rgba b, double t) {
  return {clamp8(a.r + (b.r - a.r) * t), clamp8(a.g + (b.g - a.g) * t), clamp8(a.b + (b.b - a.b) * t),
          clamp8(a.a + (b.a - a.a) * t)};
}

// Up to 1 the factor darkens by multiplying; above 1 the excess is the share of white mixed in. A
// channel of 168 at 1.2 becomes 168 + 87 * 0.2 = 185, and a factor of 2 or more gives plain white.
// Alpha stays as it was in both cases.
Rgba shade(Rgba c, double f) {
  if (f <= 1) return {clamp8(c.r * f), clamp8(c.g * f), clamp8(c.b * f), c.a};
  double t = std::min(1.0, f - 1);
  return mix(c, Rgba{255, 255, 255, c.a}, t);
}

// Widening w before the multiplication keeps the byte count of a large canvas from overflowing
// int.
Canvas::Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4) {
  for (std::size_t i = 0; i < px_.size(); i += 4) {
    px_[i] = fill.r;
    px_[i + 1] = fill.g;
    px_[i + 2] = fill.b;
    px_[i + 3] = fill.a;
  }
}

// Reads outside the canvas give clear pixels; outlined and cropped rely on this to reach past the
// edges.
Rgba Canvas::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
  const std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Replaces the pixel, alpha included. This is the way to cut a clear hole, since blend ignores a
// colour with alpha 0.
void Canvas::set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Source-over for straight alpha: the colours are weighted by their alphas and divided by the
// resulting alpha. Over a clear pixel the source colour therefore comes through unchanged, with no
// dark fringe from the hidden black. White at alpha 128 over opaque black gives 128.
void Canvas::blend(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || c.a == 0) return;
  std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
  double sa = c.a / 255.0, da = p[3] / 255.0;
  double oa = sa + da * (1 - sa);
  if (oa <= 0) return;
  auto ch = [&](std::uint8_t s, std::uint8_t d) { return clamp8((s * sa + d * da * (1 - sa)) / oa); };
  p[0] = ch(c.r, p[0]);
  p[1] = ch(c.g, p[1]);
  p[2] = ch(c.b, p[2]);
  p[3] = clamp8(oa * 255);
}

// Coverage of a shape by 4x4 subsamples per pixel, for smooth edges.
template <class Inside>
static void fillShape(Canvas& cv, int x0, int y0, int x1, int y1, Rgba c, Inside inside) {
  // The box is inclusive and may be larger than the shape, because samples outside fail the test;
  // a box that is too small would cut the shape off. Clipping here keeps the loops short for
  // shapes that hang over the canvas.
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(cv.w() - 1, x1);
  y1 = std::min(cv.h() - 1, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++n;
      if (n) {
        Rgba k = c;
        // Coverage scales the colour's own alpha: 8 of 16 samples inside turns alpha 255 into 128.
        k.a = clamp8(c.a * n / 16.0);
        cv.blend(x, y, k);
      }
    }
}

// Whole pixels without edge smoothing. The colour is blended, so a translucent one tints what lies
// below, and a zero or negative size draws nothing.
void Canvas::fillRect(int x, int y, int w, int h, Rgba c) {
  for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) blend(i, j, c);
}

static bool inRoundRect(double px, double py, double x, double y, double w, double h, double r) {
  if (px < x || py < y || px > x + w || py > y + h) return false;
  // Clamping finds the nearest point of the rectangle shrunk by r, so the distance test only
  // matters in the corners. std::clamp needs its low bound not above its high one, hence r must be
  // at most half the shorter side; the callers cap it.
  double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
  return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
}

void Canvas::fillRoundRect(int x, int y, int w, int h, int radius, Rgba c) {
  double r = std::min<double>(radius, std::min(w, h) / 2.0);
  fillShape(*this, x, y, x + w, y + h, c, [&](double px, double py) { return inRoundRect(px, py, x, y, w, h, r); });
}

void Canvas::strokeRoundRect(int x, int y, int w, int h, int radius, int width, Rgba c) {
  double r = std::min<double>(radius, std::min(w, h) / 2.0);
  // Taking the width off the radius keeps both corner arcs on the same centre: radius 6 and width
  // 2 leave an inner radius of 4. The band lies wholly inside the given rectangle. If it is wider
  // than half the shorter side, the inner test accepts no point and the shape is filled solid.
  double ri = std::max(0.0, r - width);
  fillShape(*this, x, y, x + w, y + h, c, [&](double px, double py) {
    return inRoundRect(px, py, x, y, w, h, r) &&
           !inRoundRect(px, py, x + width, y + width, w - 2 * width, h - 2 * width, ri);
  });
}

void Canvas::fillCircle(double cx, double cy, double r, Rgba c) { fillEllipse(cx, cy, r, r, c); }

void Canvas::fillEllipse(double cx, double cy, double rx, double ry, Rgba c) {
  if (rx <= 0 || ry <= 0) return;
  // The int casts cut towards zero, which for negative coordinates would move the box inwards; the
  // extra pixel on each side makes up for it.
  fillShape(*this, static_cast<int>(cx - rx) - 1, static_cast<int>(cy - ry) - 1, static_cast<int>(cx + rx) + 1,
            static_cast<int>(cy + ry) + 1, c, [&](double px, double py) {
              double dx = (px - cx) / rx, dy = (py - cy) / ry;
              return dx * dx + dy * dy <= 1;
            });
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Rgba c) {
  double hw = width / 2, dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  fillShape(*this, static_cast<int>(std::min(x0, x1) - hw) - 1, static_cast<int>(std::min(y0, y1) - hw) - 1,
            static_cast<int>(std::max(x0, x1) + hw) + 1, static_cast<int>(std::max(y0, y1) + hw) + 1, c,
            [&](double px, double py) {
              // t is the sample's projection onto the segment, held between its ends, which gives
              // round caps. For (20, 60) to (60, 20) the sample (50, 50) has t = 0.5, so its
              // distance is measured from (40, 40). Equal end points give a dot instead of a
              // division by zero.
              double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
              double qx = x0 + t * dx - px, qy = y0 + t * dy - py;
              return qx * qx + qy * qy <= hw * hw;
            });
}

void Canvas::fillPolygon(const std::vector<std::pair<double, double>>& pts, Rgba c) {
  if (pts.size() < 3) return;
  double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
  for (auto& p : pts) {
    minx = std::min(minx, p.first);
    maxx = std::max(maxx, p.first);
    miny = std::min(miny, p.second);
    maxy = std::max(maxy, p.second);
  }
  fillShape(*this, static_cast<int>(minx) - 1, static_cast<int>(miny) - 1, static_cast<int>(maxx) + 1,
            static_cast<int>(maxy) + 1, c, [&](double px, double py) {
              bool in = false;
              // Even-odd rule: each edge crossed to the right of the sample flips the result, so
              // areas where the outline overlaps itself twice become holes. Starting j at the last
              // point closes the polygon without repeating the first.
              for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                auto [xi, yi] = pts[i];
                auto [xj, yj] = pts[j];
                // The two sides of the y test differ only for edges that cross the sample's
                // height, so a horizontal edge never reaches the division.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
              }
              return in;
            });
}

void Canvas::verticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom) {
  for (int j = 0; j < h; ++j) {
    // Dividing by h - 1 makes the last row exactly the bottom colour; a single row takes the top
    // one.
    Rgba c = mix(top, bottom, h > 1 ? j / double(h - 1) : 0);
    for (int i = 0; i < w; ++i) blend(x + i, y + j, c);
  }
}

void Canvas::draw(const Canvas& src, int x, int y, double alpha) {
  for (int j = 0; j < src.h(); ++j)
    for (int i = 0; i < src.w(); ++i) {
      Rgba c = src.get(i, j);
      c.a = clamp8(c.a * alpha);
      blend(x + i, y + j, c);
    }
}

void Canvas::drawScaled(const Canvas& src, int x, int y, int w, int h, double alpha) {
  if (w <= 0 || h <= 0) return;
  // Box filter over the source area each target pixel covers.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      double sx0 = i * double(src.w()) / w, sx1 = (i + 1) * double(src.w()) / w;
      double sy0 = j * double(src.h()) / h, sy1 = (j + 1) * double(src.h()) / h;
      double r = 0, g = 0, b = 0, a = 0, n = 0;
      // Each source pixel touched counts in full, even when only partly covered: shrinking 3
      // pixels to 2 uses the middle one in both results. When enlarging, the + 1 guarantees at
      // least one pixel.
      for (int sy = int(sy0); sy < std::max(int(sy0) + 1, int(std::ceil(sy1))); ++sy)
        for (int sx = int(sx0); sx < std::max(int(sx0) + 1, int(std::ceil(sx1))); ++sx) {
          Rgba c = src.get(sx, sy);
          // Weighting by alpha keeps the colour of clear pixels out of the average, while n still
          // counts them so that edges fade.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
          n += 1;
        }
      if (a <= 0) continue;
      Rgba o{clamp8(r / a), clamp8(g / a), clamp8(b / a), clamp8(a / n * alpha)};
      blend(x + i, y + j, o);
    }
}

// The result is larger by width on every side, with the picture shifted by the same amount.
// Callers must allow for it when centring: a 56 pixel icon with width 2 becomes 60 and is placed
// 30 left of the centre.
Canvas Canvas::outlined(int width, Rgba c) const {
  Canvas out(w_ + 2 * width, h_ + 2 * width);
  for (int y = -width; y < h_ + width; ++y)
    for (int x = -width; x < w_ + width; ++x) {
      int best = 0;
      for (int dy = -width; dy <= width && best < 255; ++dy)
        for (int dx = -width; dx <= width; ++dx)
          if (dx * dx + dy * dy <= width * width) best = std::max<int>(best, get(x + dx, y + dy).a);
      if (best) {
        Rgba k = c;
        k.a = clamp8(c.a * best / 255.0);
        out.set(x + width, y + width, k);
      }
    }
  out.draw(*this, width, width);
  return out;
}

Canvas Canvas::flippedX() const {
  Canvas out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(w_ - 1 - x, y, get(x, y));
  return out;
}

Canvas Canvas::cropped(int x0, int y0, int w, int h) const {
  Canvas out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.set(x, y, get(x0 + x, y0 + y));
  return out;
}

// The corners are inclusive, so the width is x1 - x0 + 1, and only alpha strictly above minAlpha
// counts. When nothing qualifies it returns false and the outputs do not describe a usable box.
bool Canvas::alphaBox(int minAlpha, int& x0, int& y0, int& x1, int& y1) const {
  x0 = w_, y0 = h_, x1 = -1, y1 = -1;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (get(x, y).a > minAlpha) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return x1 >= 0;
}

// White leaves the picture unchanged; alpha is kept and the alpha of c is ignored.
void Canvas::tint(Rgba c) {
  for (std::size_t i = 0; i < px_.size(); i += 4) {
    px_[i] = static_cast<std::uint8_t>(px_[i] * c.r / 255);
    px_[i + 1] = static_cast<std::uint8_t>(px_[i + 1] * c.g / 255);
    px_[i + 2] = static_cast<std::uint8_t>(px_[i + 2] * c.b / 255);
  }
}

void Canvas::noise(std::uint32_t seed, double amount) {
  // Xorshift stays at zero once it is zero, so seed 0 is replaced. The same seed gives the same
  // grain on each run.
  std::uint32_t s = seed ? seed : 1;
  for (std::size_t i = 0; i < px_.size(); i += 4) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The skip comes after the generator step, so the grain at a position does not depend on which
    // other pixels are clear.
    if (!px_[i + 3]) continue;
    // One factor for all three channels changes brightness, not hue. An amount of 0.04 gives
    // factors from 0.96 to just under 1.04.
    double f = 1 + ((s % 1000) / 1000.0 - 0.5) * 2 * amount;
    for (int k = 0; k < 3; ++k) px_[i + k] = clamp8(px_[i + k] * f);
  }
}

// ---- icons ----------------------------------------------------------------

static const std::string& iconsPath() {
  static std::string p = std::string(VM_SOURCE_DIR) + "/tools/icons/node_modules/@iconify-json/game-icons/icons.json";
  return p;
}

static const nlohmann::json& iconSet() {
  // If the lambda throws, the static stays uninitialised and the next call tries again.
  static nlohmann::json set = [] {
    std::ifstream in(iconsPath());
    if (!in) throw std::runtime_error("game-icons package missing: run tools/fetch_icons.sh");
    return nlohmann::json::parse(in);
  }();
  return set;
}

// Only looks for the file, so it can be asked before hasIcon or icon, which throw when the package
// is missing.
bool iconsAvailable() { return fs::exists(iconsPath()); }

bool hasIcon(const std::string& name) { return iconSet()["icons"].contains(name); }

HeroLook heroLook(const std::string& heroClass) {
  struct ByClass {
    const char* cls;
    const char* icon;
    unsigned colour;
  };
  static const ByClass looks[] = {
      {"mech", "battle-mech", 0x8fa3b8}, {"red", "barbarian", 0xb85a4a},   {"blue", "wizard-face", 0x5a7ab8},
      {"green", "hooded-assassin", 0x5ab86a}, {"blood", "female-vampire", 0xa83a5a}, {"fire", "ninja-heroic-stance", 0xd4803a},
      {"violet", "witch-face", 0x8a5ab8},   {"voodoo", "voodoo-doll", 0x3aa89a},
  };
  // An unknown class keeps the first entry. A known class whose icon is not in the set gets the
  // fallback figure but keeps its own colour.
  const ByClass* look = &looks[0];
  for (const ByClass& l : looks)
    if (heroClass == l.cls) look = &l;
  return {hasIcon(look->icon) ? look->icon : "hooded-figure", rgb(look->colour)};
}

Canvas icon(const std::string& name, int size, Rgba c) {
  const auto& icons = iconSet()["icons"];
  // Needed before the lookup below: operator[] on a const JSON object must not be given a missing
  // key.
  if (!icons.contains(name)) throw std::runtime_error("no game-icon named " + name);
  std::string body = icons[name]["body"].get<std::string>();
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.r, c.g, c.b);
  // Ends because the inserted hex colour never contains the 12-letter word being replaced. Alpha
  // has no place in that colour and is applied after rasterising.
  for (std::size_t p; (p = body.find("currentColor")) != std::string::npos;) body.replace(p, 12, hex);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\" width=\"" +
                    std::to_string(size) + "\" height=\"" + std::to_string(size) + "\">" + body + "</svg>";
  // The stream reads straight from svg's memory, so the string has to outlive the load.
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, size, size);
  SDL_RWclose(rw);
  if (!s) throw std::runtime_error("cannot rasterise icon " + name + ": " + IMG_GetError());
  // On a little-endian machine this format lies in memory as R, G, B, A, the canvas's own order,
  // so rows can be copied as bytes. They go one at a time because pitch may include padding.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(s);
  Canvas out(size, size);
  for (int y = 0; y < std::min(size, rgba->h); ++y)
    std::copy_n(static_cast<std::uint8_t*>(rgba->pixels) + y * rgba->pitch, std::min(size, rgba->w) * 4,
                out.pixels().begin() + static_cast<std::ptrdiff_t>(y) * size * 4);
  SDL_FreeSurface(rgba);
  if (c.a != 255)
    for (std::size_t i = 3; i < out.pixels().size(); i += 4) out.pixels()[i] = out.pixels()[i] * c.a / 255;
  return out;
}

// ---- writers --------------------------------------------------------------

static std::string& rootRef() {
  static std::string r = ".";
  return r;
}
std::string sourcePath(const std::string& rel) { return std::string(VM_SOURCE_DIR) + "/" + rel; }

// Binary mode keeps the bytes as they are, line endings included. A missing file throws, unlike in
// the tab readers below.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
// Calls fn with each line that carries data (see readTabRows).
template <class Fn>
void eachDataLine(const std::string& path, Fn fn) {
  // A file that cannot be opened simply yields no lines. Trailing spaces and carriage returns are
  // cut but tabs stay, and '#' marks a comment only as the first character.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    fn(line);
  }
}
}  // namespace

// Rows can differ in length: an empty column in the middle is kept, but one after a final tab is
// not, so "a", tab, tab gives two columns.
std::vector<std::vector<std::string>> readTabRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  eachDataLine(path, [&](const std::string& line) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    rows.push_back(std::move(cols));
  });
  return rows;
}

// Splits at the first tab only, so later tabs belong to the value. A line without a tab is
// skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> readTabMap(const std::string& path) {
  std::map<std::string, std::string> m;
  eachDataLine(path, [&](const std::string& line) {
    auto tab = line.find('\t');
    if (tab != std::string::npos) m[line.substr(0, tab)] = line.substr(tab + 1);
  });
  return m;
}

void setRoot(const std::string& r) { rootRef() = r; }
const std::string& root() { return rootRef(); }

std::vector<std::string>& written() {
  static std::vector<std::string> w;
  return w;
}

static std::string prepare(const std::string& path) {
  fs::path full = fs::path(root()) / path;
  fs::create_directories(full.parent_path());
  // Logs the path relative to the root, before the file is written; saving one path twice lists it
  // twice.
  written().push_back(path);
  return full.string();
}

// The caller owns the surface and must free it.
static SDL_Surface* toSurface(const Canvas& c) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w(), c.h(), 32, SDL_PIXELFORMAT_ABGR8888);
  for (int y = 0; y < c.h(); ++y)
    std::copy_n(c.pixels().begin() + static_cast<std::ptrdiff_t>(y) * c.w() * 4, c.w() * 4,
                static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
  return s;
}

void savePng(const Canvas& c, const std::string& path) {
  SDL_Surface* s = toSurface(c);
  std::string full = prepare(path);
  if (IMG_SavePNG(s, full.c_str()) != 0) throw std::runtime_error("cannot write " + full);
  SDL_FreeSurface(s);
}

void saveJpg(const Canvas& c, const std::string& path, int quality) {
  // JPEG has no alpha: flatten over black first.
  Canvas flat(c.w(), c.h(), {0, 0, 0, 255});
  flat.draw(c, 0, 0);
  SDL_Surface* s = toSurface(flat);
  std::string full = prepare(path);
  if (IMG_SaveJPG(s, full.c_str(), quality) != 0) throw std::runtime_error("cannot write " + full);
  SDL_FreeSurface(s);
}

void saveText(const std::string& text, const std::string& path) {
  // Binary mode keeps "\n" from being translated on Windows.
  std::ofstream out(prepare(path), std::ios::binary);
  out << text;
}

std::string Manifest::text(const std::string& heading, bool sorted) const {
  // Sorting works on a copy, so the stored order survives. The heading is used as given and must
  // bring its own line break.
  std::vector<std::string> paths = paths_;
  if (sorted) std::sort(paths.begin(), paths.end());
  std::string list = heading;
  for (const auto& p : paths) list += p + "\n";
  return list;
}

void saveWav(const std::vector<float>& mono, int rate, const std::string& path) {
  std::ofstream out(prepare(path), std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // Two bytes per sample: one second at 22050 Hz is 44100 data bytes, and the RIFF size field
  // becomes 44136. Numbers are written in the machine's byte order, which WAV requires to be
  // little-endian.
  std::uint32_t bytes = static_cast<std::uint32_t>(mono.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  // Clamping first keeps loud samples from wrapping to the opposite sign; 1 becomes 32767 and -1
  // becomes -32767.
  for (float f : mono) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(f, -1.0f, 1.0f) * 32767)));
}

// A function-local static is built on first use, so entries can be added during static
// initialisation in whatever order the sources are linked. The map iterates in name order.
std::map<std::string, FamilyFn>& families() {
  static std::map<std::string, FamilyFn> f;
  return f;
}

}  // namespace resgen
