// The reward chests of a won battle, in pixel art: for each picture level
// (0 the wooden card chest, 2 the iron-bound gold chest, 3 the relic chest,
// 4 the boss's) the body "storage<l>_bot.png", the closed lid
// "storage<l>_top.png" and the lid thrown open "storage<l>_top_.png"
// (drawn behind the body); the buttons of the relic choice window's heal
// and consume rows. Every picture is drawn in blocks of 2 px and shown at
// half the GUI scale.
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);

struct Look {
  int level;
  Rgba wood, band, trim;
};

void block(Canvas& c, int x, int y, int w, int h, Rgba col) { c.fillRect(x * 2, y * 2, w * 2, h * 2, col); }

// The body: a box 32 x 18 blocks with its bands and the lock plate.
Canvas body(const Look& l) {
  Canvas c(72, 44);
  block(c, 2, 2, 32, 18, kInk);
  block(c, 3, 3, 30, 16, l.wood);
  for (int y = 6; y < 19; y += 4) block(c, 3, y, 30, 1, shade(l.wood, 0.8));
  block(c, 3, 3, 30, 2, shade(l.wood, 1.2));
  block(c, 7, 3, 3, 16, l.band);
  block(c, 26, 3, 3, 16, l.band);
  block(c, 15, 3, 6, 6, kInk);
  block(c, 16, 3, 4, 5, l.trim);
  block(c, 17, 5, 2, 2, kInk);
  return c;
}

// The closed lid: a rounded top over the body's width.
Canvas lid(const Look& l) {
  Canvas c(72, 28);
  block(c, 2, 3, 32, 11, kInk);
  block(c, 4, 1, 28, 3, kInk);
  block(c, 3, 4, 30, 9, l.wood);
  block(c, 5, 2, 26, 2, shade(l.wood, 1.25));
  block(c, 3, 11, 30, 2, shade(l.wood, 0.75));
  block(c, 7, 2, 3, 11, l.band);
  block(c, 26, 2, 3, 11, l.band);
  block(c, 15, 9, 6, 4, l.trim);
  return c;
}

// The open lid: tipped back, its inside showing, a glow from the chest.
Canvas openLid(const Look& l) {
  Canvas c(72, 40);
  block(c, 2, 2, 32, 16, kInk);
  block(c, 3, 3, 30, 14, shade(l.wood, 0.55));
  block(c, 3, 3, 30, 2, shade(l.wood, 0.8));
  block(c, 7, 3, 3, 14, shade(l.band, 0.7));
  block(c, 26, 3, 3, 14, shade(l.band, 0.7));
  for (int i = 0; i < 5; ++i) block(c, 6 + i * 5, 14 - i % 2, 3, 3, rgb(0xffe9a0, 200));
  return c;
}

// A round button with a glyph drawn in blocks.
Canvas roundButton(Rgba plate, const std::vector<std::pair<int, int>>& glyph, Rgba ink) {
  Canvas c(60, 60);
  c.fillCircle(30, 30, 29, kInk);
  c.fillCircle(30, 30, 26, plate);
  c.fillCircle(30, 26, 18, shade(plate, 1.2));
  c.fillCircle(30, 30, 20, plate);
  for (auto [x, y] : glyph) c.fillRect(12 + x * 4, 12 + y * 4, 4, 4, ink);
  return c;
}

void makeChests() {
  const Look looks[] = {
      {0, rgb(0x8a5a2e), rgb(0x4a3a2a), rgb(0xc9a24a)},
      {2, rgb(0x7a4a26), rgb(0x8f99a6), rgb(0xe8c14a)},
      {3, rgb(0x3f5f86), rgb(0xd4b04a), rgb(0xf2e6b0)},
      {4, rgb(0x5a2f6e), rgb(0xe0c060), rgb(0xff7a5a)},
  };
  std::string list = "# The reward chests and the relic window's buttons (written by resgen chests).\n";
  for (const Look& l : looks) {
    const std::string base = "image/chests/storage" + std::to_string(l.level);
    savePng(body(l), base + "_bot.png");
    savePng(lid(l), base + "_top.png");
    savePng(openLid(l), base + "_top_.png");
    list += base + "_bot.png\n" + base + "_top.png\n" + base + "_top_.png\n";
  }
  // A heart with a cross, and a flask.
  std::vector<std::pair<int, int>> heart, flask;
  const char* h[] = {"          ", " XX   XX  ", "XXXX XXXX ", "XXXXXXXXX ", "XXXX.XXXX ", "XXX...XXX ",
                     " XXX.XXX  ", "  XXXXX   ", "   XXX    ", "    X     "};
  const char* f[] = {"   XXX    ", "   X.X    ", "   X.X    ", "  XX.XX   ", " XX...XX  ", " X.....X  ",
                     "X.......X ", "X.......X ", "X.......X ", " XXXXXXX  "};
  std::vector<std::pair<int, int>> heartCross, flaskFill;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      if (h[y][x] == 'X') heart.push_back({x, y});
      if (h[y][x] == '.') heartCross.push_back({x, y});
      if (f[y][x] == 'X') flask.push_back({x, y});
      if (f[y][x] == '.') flaskFill.push_back({x, y});
    }
  Canvas heal = roundButton(rgb(0x2f6a4a), heart, rgb(0xd9463b));
  for (auto [x, y] : heartCross) heal.fillRect(12 + x * 4, 12 + y * 4, 4, 4, rgb(0xf3e6c8));
  savePng(heal, "image/button/heal.png");
  Canvas consume = roundButton(rgb(0x5a3a8a), flask, rgb(0xf3e6c8));
  for (auto [x, y] : flaskFill) consume.fillRect(12 + x * 4, 12 + y * 4, 4, 4, rgb(0x59b84a));
  savePng(consume, "image/button/consume.png");
  list += "image/button/heal.png\nimage/button/consume.png\n";
  saveText(list, "tests/manifest/chests.txt");
}

}  // namespace

RESGEN_FAMILY("chests", makeChests);

}  // namespace resgen
