// The battle screen's pictures: the status icons under the combatants (a
// round plate per stack, its colour telling a buff, a debuff, a stance or a
// plain counter, with the stack's glyph), the intent icons above the
// enemies, the creature portraits of the unit info window, the ground
// tiles of the four terrains and the diamond of a level-up; and the list
// of them for the manifest.
//
// Sizes: status icons 28 px and intent icons 32 px are shown at half size
// in the field (the field is drawn at the GUI scale); ground tiles are
// 256 x 128 px diamonds shown at a quarter of the GUI scale, drawn in
// blocks of 4 px so that they stay crisp pixel art.
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit.h"
#include "unitart.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kCream = rgb(0xf3e6c8);

Rgba plateColour(const std::string& kind) {
  if (kind == "buff") return rgb(0x2f6a4a);
  if (kind == "debuff") return rgb(0x8a2f3a);
  if (kind == "stance") return rgb(0x5a3a8a);
  return rgb(0x6a5230);
}

// A status icon: a dark ring round a coloured plate with a cream glyph.
void statusIcon(const std::string& path, const std::string& glyph, Rgba plate) {
  Canvas c(28, 28);
  c.fillCircle(14, 14, 13.5, kInk);
  c.fillCircle(14, 14, 12, plate);
  c.fillCircle(14, 11, 8, shade(plate, 1.25));
  c.fillCircle(14, 14, 9.5, plate);
  Canvas ic = icon(glyph, 17, kCream);
  c.draw(ic.outlined(1, kInk), 14 - 9, 14 - 9);
  savePng(c, path);
}

// An intent icon: the glyph in its colour, outlined in ink.
void moveIcon(const std::string& path, const std::string& glyph, Rgba col, int size = 28) {
  Canvas c(32, 32);
  Canvas ic = icon(glyph, size, col);
  Canvas out = ic.outlined(2, kInk);
  c.draw(out, (32 - out.w()) / 2, (32 - out.h()) / 2);
  savePng(c, path);
}

// One ground tile: an isometric diamond of the terrain's colours, with the
// details of its number (tile 1 is the plain one most of the ground shows).
void groundTile(const std::string& type, int number, Rgba base, Rgba light, Rgba dark, std::uint32_t seed) {
  const int W = 256, H = 128, B = 4;  // blocks of 4 px
  Canvas c(W, H);
  auto inside = [&](double x, double y) { return std::abs(x - W / 2.0) / (W / 2.0) + std::abs(y - H / 2.0) / (H / 2.0) <= 1.0; };
  std::uint32_t s = seed * 2654435761u + static_cast<std::uint32_t>(number) * 40503u + 7u;
  auto rnd = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s % 10000) / 10000.0;
  };
  // The ground: block noise between the base and its darker tone.
  for (int by = 0; by < H; by += B)
    for (int bx = 0; bx < W; bx += B) {
      if (!inside(bx + B / 2.0, by + B / 2.0)) continue;
      double n = rnd();
      Rgba col = n < 0.18 ? dark : n > 0.9 ? light : mix(base, dark, n * 0.25);
      c.fillRect(bx, by, B, B, col);
    }
  // The details of tiles 2 to 10.
  if (number > 1) {
    int spots = 2 + number % 4;
    for (int i = 0; i < spots; ++i) {
      double cx = W * (0.3 + 0.4 * rnd()), cy = H * (0.3 + 0.4 * rnd());
      if (!inside(cx, cy)) continue;
      int bx = static_cast<int>(cx) / B * B, by = static_cast<int>(cy) / B * B;
      if (type == "grass") {  // tufts
        c.fillRect(bx, by - 2 * B, B, 2 * B, light);
        c.fillRect(bx + B, by - 3 * B, B, 3 * B, shade(light, 1.1));
        c.fillRect(bx + 2 * B, by - B, B, B, light);
      } else if (type == "stones") {  // pebbles
        c.fillRect(bx, by, 3 * B, 2 * B, light);
        c.fillRect(bx, by + 2 * B, 3 * B, B, dark);
      } else if (type == "sand") {  // ripples
        c.fillRect(bx - 2 * B, by, 5 * B, B, light);
        c.fillRect(bx - B, by + B, 3 * B, B, dark);
      } else {  // clay: cracks
        c.fillRect(bx, by, B, B, dark);
        c.fillRect(bx + B, by + B, B, B, dark);
        c.fillRect(bx + 2 * B, by + B, B, B, dark);
        c.fillRect(bx + 3 * B, by + 2 * B, B, B, dark);
      }
    }
  }
  savePng(c, "image/terrain/full/" + type + std::to_string(number) + ".png");
}

void makeBattle() {
  std::vector<std::string> manifest;
  auto add = [&](const std::string& p) { manifest.push_back(p); };

  // Status icons.
  for (const auto& row : readTabRows(sourcePath("tools/resgen/status_icons.tsv"))) {
    if (row.size() < 3) throw std::runtime_error("status_icons.tsv: short row " + row[0]);
    // The top bar's own pictures draw this one.
    if (row[0] == "barricade") continue;
    std::string p = "image/mini/_" + row[0] + ".png";
    statusIcon(p, row[1], plateColour(row[2]));
    add(p);
  }
  statusIcon("image/mini/__noico.png", "help", rgb(0x4a4452));
  add("image/mini/__noico.png");

  // Intent icons.
  struct Move {
    const char* name;
    const char* glyph;
    unsigned colour;
    int size;
  };
  for (const Move& m : {Move{"dmg1", "broadsword", 0xd8d4dc, 24}, Move{"dmg2", "crossed-swords", 0xf0a060, 27},
                        Move{"dmg3", "bloody-sword", 0xff5a4a, 30}, Move{"statuses", "card-burn", 0xb0d070, 26},
                        Move{"curse", "cursed-star", 0xc070f0, 26}, Move{"armor", "checked-shield", 0x70b0f0, 26},
                        Move{"buff", "upgrade", 0xf0d060, 26}, Move{"exit", "exit-door", 0xd0b090, 26},
                        Move{"unknow", "uncertainty", 0xc8c0d8, 26}}) {
    std::string p = std::string("image/moves/") + m.name + ".png";
    moveIcon(p, m.glyph, rgb(m.colour), m.size);
    add(p);
  }

  // Portraits of the unit info window: each creature's silhouette in its
  // colours; recolours take their atlas's glyph.
  std::map<std::string, UnitRow> bySet;
  auto rows = unitRows();
  for (const auto& r : rows) bySet[r.set] = r;
  for (const auto& r : rows) {
    const UnitRow& src = r.recolourOf.empty() ? r : bySet.at(r.recolourOf);
    Canvas c(96, 96);
    Canvas pic = icon(src.icon, 88, src.body);
    Canvas shadowed = pic.outlined(2, kInk);
    c.draw(shadowed, (96 - shadowed.w()) / 2, (96 - shadowed.h()) / 2);
    std::string p = "image/unitsIco/" + r.set + ".png";
    savePng(c, p);
    add(p);
  }
  {
    Canvas c(96, 96);
    Canvas pic = icon("hooded-figure", 88, rgb(0x6a6478));
    Canvas o = pic.outlined(2, kInk);
    c.draw(o, (96 - o.w()) / 2, (96 - o.h()) / 2);
    savePng(c, "image/unitsIco/_noico.png");
    add("image/unitsIco/_noico.png");
  }

  // Ground tiles.
  struct Terrain {
    const char* type;
    unsigned base, light, dark;
  };
  std::uint32_t seed = 11;
  for (const Terrain& t : {Terrain{"stones", 0x5e5a60, 0x8a8690, 0x3c3840}, Terrain{"clay", 0x7a5440, 0x9c7058, 0x553626},
                           Terrain{"grass", 0x3f6234, 0x5e8a46, 0x2a4424}, Terrain{"sand", 0xa88f5c, 0xc8b07a, 0x7c6840}}) {
    for (int n = 1; n <= 10; ++n) {
      groundTile(t.type, n, rgb(t.base), rgb(t.light), rgb(t.dark), seed++);
      add(std::string("image/terrain/full/") + t.type + std::to_string(n) + ".png");
    }
  }

  // The diamond that rises over a hero who gained a level of a multiple of three.
  {
    Canvas c(64, 64);
    Canvas pic = icon("cut-diamond", 56, rgb(0x7fe0ff));
    Canvas o = pic.outlined(2, kInk);
    c.draw(o, (64 - o.w()) / 2, (64 - o.h()) / 2);
    savePng(c, "image/map/diamond.png");
    add("image/map/diamond.png");
  }

  std::string list = "# The battle screen's pictures (written by resgen battle).\n";
  for (const auto& p : manifest) list += p + "\n";
  saveText(list, "tests/manifest/battle.txt");
}

}  // namespace

RESGEN_FAMILY("battle", makeBattle);

}  // namespace resgen
