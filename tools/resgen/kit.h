// The resource generator's drawing kit: an RGBA canvas with the few
// primitives our look is made of, game-icons pictures rasterised from their
// SVG paths, and writers for PNG, JPEG, text and WAV files. Everything is
// deterministic: the same calls give the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace resgen {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
Rgba rgb(unsigned hex, std::uint8_t a = 255);  // 0xRRGGBB
Rgba mix(Rgba a, Rgba b, double t);            // t 0 -> a, 1 -> b
Rgba shade(Rgba c, double f);                  // f < 1 darker, > 1 lighter

class Canvas {
 public:
  Canvas(int w, int h, Rgba fill = {0, 0, 0, 0});
  int w() const { return w_; }
  int h() const { return h_; }
  Rgba get(int x, int y) const;
  void set(int x, int y, Rgba c);   // replaces
  void blend(int x, int y, Rgba c); // source-over
  std::vector<std::uint8_t>& pixels() { return px_; }
  const std::vector<std::uint8_t>& pixels() const { return px_; }

  void fillRect(int x, int y, int w, int h, Rgba c);
  void fillRoundRect(int x, int y, int w, int h, int radius, Rgba c);
  void strokeRoundRect(int x, int y, int w, int h, int radius, int width, Rgba c);
  void fillCircle(double cx, double cy, double r, Rgba c);
  void fillEllipse(double cx, double cy, double rx, double ry, Rgba c);
  void line(double x0, double y0, double x1, double y1, double width, Rgba c);
  void fillPolygon(const std::vector<std::pair<double, double>>& pts, Rgba c);
  void verticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom);
  // Draws src with its top-left at (x, y), blended, optionally tinted.
  void draw(const Canvas& src, int x, int y, double alpha = 1.0);
  void drawScaled(const Canvas& src, int x, int y, int w, int h, double alpha = 1.0);
  // A dark outline of the given width around every opaque pixel.
  Canvas outlined(int width, Rgba c) const;
  Canvas flippedX() const;
  // The w x h pixels from (x, y).
  Canvas cropped(int x, int y, int w, int h) const;
  // The smallest box (inclusive corners) around the pixels whose alpha is
  // above minAlpha; false when there is none.
  bool alphaBox(int minAlpha, int& x0, int& y0, int& x1, int& y1) const;
  // Multiplies every pixel's colour by c (alpha kept).
  void tint(Rgba c);
  // Deterministic speckle noise over opaque pixels (seeded).
  void noise(std::uint32_t seed, double amount);

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// The game-icons set (CC BY 3.0), read from the npm package installed in
// tools/icons (tools/fetch_icons.sh). Throws when the package is missing.
bool iconsAvailable();
bool hasIcon(const std::string& name);
// The icon drawn in colour c, size x size pixels, transparent elsewhere.
Canvas icon(const std::string& name, int size, Rgba c);

// The figure of a hero class in the pictures of heroes (the avatars, the
// showcase figures): a game-icons name (one that exists in the set) and
// the class's colour.
struct HeroLook {
  std::string icon;
  Rgba colour;
};
HeroLook heroLook(const std::string& heroClass);

// Writers. Paths are relative to the output root; folders are created.
void savePng(const Canvas& c, const std::string& path);
void saveJpg(const Canvas& c, const std::string& path, int quality = 88);
void saveText(const std::string& text, const std::string& path);
void saveWav(const std::vector<float>& mono, int rate, const std::string& path);

// The pictures one family lists for the manifest test: those it writes
// through png()/jpg() and the paths it names itself (made by another family).
//   manifest.png(canvas, "image/gui/x.png");
//   saveText(manifest.text("# Pictures of ...\n"), "tests/manifest/x.txt");
class Manifest {
 public:
  void png(const Canvas& c, const std::string& path) {
    savePng(c, path);
    add(path);
  }
  void jpg(const Canvas& c, const std::string& path, int quality = 88) {
    saveJpg(c, path, quality);
    add(path);
  }
  void add(const std::string& path) { paths_.push_back(path); }
  void clear() { paths_.clear(); }
  // The heading, then the paths one a line (sorted unless asked not to).
  std::string text(const std::string& heading, bool sorted = true) const;

 private:
  std::vector<std::string> paths_;
};

// Readers of the generator's inputs (full paths; sourcePath names a file
// below the repository root, "content/json/data_cards.json").
std::string sourcePath(const std::string& rel);
// The whole file; throws "missing <path>" when it cannot be read.
std::string readWhole(const std::string& path);
// Tab-separated rows: empty lines and lines starting with "#" skipped,
// trailing CRs and spaces dropped. Nothing when the file is missing.
std::vector<std::vector<std::string>> readTabRows(const std::string& path);
// "key<TAB>value" lines read the same way (the value is all after the
// first tab; lines without a tab skipped).
std::map<std::string, std::string> readTabMap(const std::string& path);

// The root folder every path is written under (set by main).
void setRoot(const std::string& root);
const std::string& root();

// A family makes one group of resources. Families register themselves with
// RESGEN_FAMILY and are run by name (or all, in name order).
using FamilyFn = std::function<void()>;
std::map<std::string, FamilyFn>& families();
struct Register {
  Register(const char* name, FamilyFn fn) { families()[name] = std::move(fn); }
};
#define RESGEN_FAMILY(name, fn) static ::resgen::Register resgen_reg_##fn(name, fn)

// Files written so far in this run (for the summary and the manifests).
std::vector<std::string>& written();

}  // namespace resgen
