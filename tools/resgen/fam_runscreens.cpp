// Pictures of the run screens: the map's point tokens, its parchment and
// skulls, the backgrounds of the map and the end screen, the card back of
// undecided loot, the leaderboard's header pictures, build badges and hero
// heads, the event screen's refresh button and the stand-in achievement
// picture. Same palette as the interface kit: ink, plum, bronze and gold.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kit.h"

namespace fs = std::filesystem;

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kPlum = rgb(0x2a2230);
const Rgba kBronze = rgb(0x5c4326);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kParchment = rgb(0xf1e3c2);
const Rgba kPaper = rgb(0xe4cf9e);

Manifest manifest;

// A round token: ink ring, gold rim, a coloured face and the picture in
// parchment.
Canvas token(const std::string& iconName, Rgba face, int size = 64) {
  Canvas c(size, size);
  double m = size / 2.0;
  c.fillCircle(m, m, m - 1, kInk);
  c.fillCircle(m, m, m - 3, kGold);
  c.fillCircle(m, m, m - 6, shade(face, 0.7));
  c.fillCircle(m, m - 1.5, m - 8, face);
  Canvas pic = icon(iconName, size * 58 / 100, kParchment).outlined(2, kInk);
  c.draw(pic, (size - pic.w()) / 2, (size - pic.h()) / 2);
  return c;
}

void mapTokens() {
  struct T {
    const char* type;
    const char* icon;
    unsigned face;
  };
  const T tokens[] = {
      {"battle", "crossed-swords", 0x7a2f2f},     {"elite", "horned-skull", 0x9c2f38},
      {"boss", "spiked-dragon-head", 0x6d1f2a},    {"quest", "scroll-unfurled", 0x2f5f7a},
      {"rest", "campfire", 0x8a6a2a},             {"treasure", "open-treasure-chest", 0xb8902f},
      {"shop", "coins", 0x2f7a4a},                {"forge", "anvil", 0x5f5f6f},
      {"hidden", "uncertainty", 0x3a3340},
  };
  for (const T& t : tokens) {
    Canvas c = std::string(t.type) == "boss" ? token(t.icon, rgb(t.face), 88) : token(t.icon, rgb(t.face));
    manifest.png(c, std::string("image/map/") + t.type + ".png");
  }
}

// The parchment band the map lies on: a middle slice that stretches across
// and two rolled ends.
void parchment() {
  const int h = 480;
  Canvas mid(32, h);
  for (int y = 0; y < h; ++y) {
    double t = y / double(h - 1);
    // Darker towards both long edges, fibres along the band.
    double edge = std::min(t, 1 - t);
    Rgba c = mix(shade(kPaper, 0.72), kParchment, std::min(1.0, edge * 6));
    if ((y * 7919) % 23 == 0) c = shade(c, 0.93);
    for (int x = 0; x < 32; ++x) mid.set(x, y, c);
  }
  for (int x = 0; x < 32; ++x) {
    mid.set(x, 0, kInk);
    mid.set(x, 1, shade(kBronze, 0.8));
    mid.set(x, h - 1, kInk);
    mid.set(x, h - 2, shade(kBronze, 0.8));
  }
  manifest.png(mid, "image/map/papirus_m.png");

  const int w = 56, eh = 520;
  Canvas end(w, eh);
  // A rolled end: a cylinder taller than the band, shaded across.
  for (int x = 0; x < w; ++x) {
    double t = x / double(w - 1);
    double light = 0.55 + 0.5 * std::sin(t * 3.14159);
    Rgba c = shade(kPaper, light);
    for (int y = 6; y < eh - 6; ++y) end.set(x, y, c);
  }
  end.fillEllipse(w / 2.0, 6, w / 2.0, 6, shade(kPaper, 0.6));
  end.fillEllipse(w / 2.0, eh - 6, w / 2.0, 6, shade(kPaper, 0.5));
  end.fillEllipse(w / 2.0, eh - 6, w / 5.0, 3, shade(kBronze, 0.6));
  for (int y = 0; y < eh; ++y) {
    end.blend(0, y, kInk);
    end.blend(w - 1, y, kInk);
  }
  manifest.png(end, "image/map/papirus_l.png");
  manifest.png(end.flippedX(), "image/map/papirus_r.png");
}

void skulls() {
  const unsigned colours[] = {0x3f6fb8, 0xb83f3f, 0x3fb85a};  // blue, red, green
  for (int i = 0; i < 3; ++i) {
    Canvas c(36, 36);
    Canvas pic = icon("skull-crossed-bones", 30, rgb(colours[i])).outlined(2, kInk);
    c.draw(pic, (36 - pic.w()) / 2, (36 - pic.h()) / 2);
    manifest.png(c, "image/map/skull" + std::to_string(i + 1) + ".png");
  }
}

// A dim background of 1280 x 720 with a large faint picture.
Canvas backdrop(const std::string& iconName, Rgba top, Rgba bottom, Rgba picture) {
  const int w = 1280, h = 720;
  Canvas c(w, h, kInk);
  c.verticalGradient(0, 0, w, h, top, bottom);
  c.noise(17, 0.05);
  Canvas pic = icon(iconName, 560, picture);
  c.draw(pic, (w - pic.w()) / 2, (h - pic.h()) / 2, 0.35);
  return c;
}

void backgrounds() {
  manifest.jpg(backdrop("open-book", rgb(0x4a3524), rgb(0x1e150f), rgb(0xc9a56a)), "image/background/book.jpg");
  manifest.jpg(backdrop("laurels", rgb(0x2e2440), rgb(0x120e18), kGold), "image/background/rallyScreen.jpg");
}

// The card back of an undecided reward (shown very small).
void cardBack() {
  const int w = 252, h = 352;
  Canvas c(w, h);
  c.fillRoundRect(0, 0, w, h, 22, kInk);
  c.fillRoundRect(8, 8, w - 16, h - 16, 18, kGold);
  c.fillRoundRect(18, 18, w - 36, h - 36, 14, kPlum);
  c.strokeRoundRect(30, 30, w - 60, h - 60, 10, 4, shade(kGold, 0.7));
  Canvas pic = icon("card-random", 150, kGold).outlined(4, kInk);
  c.draw(pic, (w - pic.w()) / 2, (h - pic.h()) / 2);
  manifest.png(c, "image/card_hide.png");
}

Canvas badge(const std::string& iconName, Rgba face, int size) {
  Canvas c(size, size);
  c.fillRoundRect(0, 0, size, size, size / 5, kInk);
  c.fillRoundRect(2, 2, size - 4, size - 4, size / 5 - 1, face);
  Canvas pic = icon(iconName, size * 7 / 10, kParchment).outlined(1, kInk);
  c.draw(pic, (size - pic.w()) / 2, (size - pic.h()) / 2);
  return c;
}

void leaderboard() {
  manifest.png(badge("book-cover", kBronze, 28), "image/cards_book.png");
  manifest.png(badge("gem-pendant", rgb(0x6d3f93), 28), "image/relics0.png");
  struct B {
    const char* build;
    const char* icon;
    unsigned face;
  };
  const B builds[] = {
      {"android", "robot-antennas", 0x3f8a47}, {"ios", "smartphone", 0x5f6f86}, {"win32", "window", 0x2f5f9a},
      {"mac", "laptop", 0x6f6f7a},              {"linux", "penguin", 0x8a6a2a},  {"html5", "globe", 0xb85a2f},
      {"amazon", "shopping-cart", 0xb8902f},    {"ouya", "gamepad", 0x9c2f38},   {"gamestick", "joystick", 0x2f7f78},
      {"xiaomi", "game-console", 0xb86a2f},
  };
  for (const B& b : builds) manifest.png(badge(b.icon, rgb(b.face), 42), std::string("gfx/builds/") + b.build + ".png");

  // A head for the art set of every hero the shipped content packs bring:
  // the class's picture on the class's colour, so that the start screen's
  // row tells the heroes apart (a second skin's head is a shade darker).
  std::map<std::string, std::pair<std::string, bool>> scins;  // skin -> class, second skin
  for (const auto& entry : fs::directory_iterator(sourcePath("stuff"))) {
    std::string name = entry.path().filename().string();
    if (name.rfind("hero_", 0) != 0 || entry.path().extension() != ".json") continue;
    auto hero = nlohmann::json::parse(readWhole(entry.path().string()));
    for (const char* k : {"scin", "scin2"})
      if (hero.contains(k) && hero[k].is_string())
        scins.emplace(hero[k].get<std::string>(), std::make_pair(hero.value("class", ""), k[4] == '2'));
  }
  for (const auto& [scin, cls] : scins) {
    HeroLook look = heroLook(cls.first);
    manifest.png(badge(look.icon, shade(look.colour, cls.second ? 0.45 : 0.7), 28), "image/heads/" + scin + ".png");
  }
}

void runScreens() {
  manifest.clear();
  mapTokens();
  parchment();
  skulls();
  backgrounds();
  cardBack();
  leaderboard();
  // The event screen's developer refresh and the stand-in achievement.
  manifest.png(token("anticlockwise-rotation", rgb(0x2f5f7a)), "image/button/refresh.png");
  {
    Canvas c(56, 56);
    Canvas pic = icon("crown", 46, shade(rgb(0xefe6d2), 0.6)).outlined(2, kInk);
    c.draw(pic, (56 - pic.w()) / 2, (56 - pic.h()) / 2);
    manifest.png(c, "image/achs/_noico.png");
  }
  std::string list = manifest.text("# Pictures of the map, the event and end screens and the leaderboard (made by resgen runscreens).\n");
  saveText(list, "tests/manifest/run_screens.txt");
}

}  // namespace

RESGEN_FAMILY("runscreens", runScreens);

}  // namespace resgen
