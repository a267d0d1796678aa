// Pictures and texts of the menu's options and the skin window: the fills
// of the panel's value bars, the round scale buttons of mobile builds, the
// changelog "_version.txt" the menu's changelog window shows; the skin
// window's set badges, arrows, the floor mark under the chosen figure, its
// card face and a sepia portrait for every hero of the shipped content
// packs. Same palette as the interface kit; pictures drawn at twice their
// design size.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kit.h"

namespace fs = std::filesystem;

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kParchment = rgb(0xf6efe0);

Manifest manifest;

// The middle piece of a value bar's fill: 20 x 12, lit along the top.
Canvas fill(Rgba c) {
  Canvas out(20, 12);
  out.verticalGradient(0, 0, 20, 12, shade(c, 1.35), shade(c, 0.7));
  out.fillRect(0, 2, 20, 2, shade(c, 1.6));
  return out;
}

// A square badge with a number of pips: the skin window's sets 1..3.
Canvas setBadge(int n) {
  Canvas c(40, 40);
  c.fillRoundRect(0, 0, 40, 40, 8, kInk);
  c.fillRoundRect(2, 2, 36, 36, 7, rgb(0x5c4326));
  c.fillRoundRect(5, 5, 30, 30, 5, rgb(0x3a2c22));
  const double at[3][3][2] = {{{20, 20}}, {{13, 20}, {27, 20}}, {{20, 12}, {12, 27}, {28, 27}}};
  for (int i = 0; i < n; ++i) {
    c.fillCircle(at[n - 1][i][0], at[n - 1][i][1], 5.5, kInk);
    c.fillCircle(at[n - 1][i][0], at[n - 1][i][1], 4, kGold);
  }
  return c;
}

// A round arrow button pointing left (back) or right (next).
Canvas arrowButton(bool right) {
  Canvas c(48, 48);
  c.fillCircle(24, 24, 23.5, kInk);
  c.fillCircle(24, 24, 21.5, kGold);
  c.fillCircle(24, 24, 18, rgb(0x2a2230));
  std::vector<std::pair<double, double>> tri = {{17, 12}, {33, 24}, {17, 36}};
  if (!right)
    for (auto& p : tri) p.first = 48 - p.first;
  c.fillPolygon(tri, kParchment);
  return c;
}

// The lit floor under the chosen figure: a flat ellipse of gold light.
Canvas floorMark() {
  Canvas c(96, 32);
  for (int r = 0; r < 12; ++r)
    c.fillEllipse(48, 16, 46 - r * 3, 15 - r, {kGold.r, kGold.g, kGold.b, static_cast<std::uint8_t>(14 + r * 4)});
  return c;
}

// The skin window's card face: the frame of a class card whose picture
// window and text plate are clear, drawn in one colour so that the card
// row's hue and saturation show on it.
Canvas cardFace() {
  const int w = 200, h = 300;
  const Rgba frame = rgb(0x9a6a3a);
  Canvas c(w, h);
  c.fillRoundRect(0, 0, w, h, 14, kInk);
  c.fillRoundRect(2, 2, w - 4, h - 4, 12, shade(frame, 1.2));
  c.fillRoundRect(5, 5, w - 10, h - 10, 10, frame);
  c.verticalGradient(8, 8, w - 16, h - 16, shade(frame, 1.1), shade(frame, 0.7));
  c.strokeRoundRect(8, 8, w - 16, h - 16, 8, 1, shade(frame, 1.4));
  // The picture window (clear) and the plate under it.
  for (int y = 26; y < 150; ++y)
    for (int x = 18; x < 182; ++x) c.set(x, y, {0, 0, 0, 0});
  c.fillRoundRect(14, 172, w - 28, 110, 8, rgb(0x120e16, 235));
  c.strokeRoundRect(16, 174, w - 32, 106, 6, 1, shade(frame, 1.3));
  return c;
}

// A sepia portrait of a hero's class for the card preview's picture window.
Canvas sepiaPortrait(const std::string& iconName) {
  const int w = 164, h = 124;
  Canvas c(w, h);
  c.verticalGradient(0, 0, w, h, rgb(0xcdb48a), rgb(0x7a5f3c));
  c.noise(11, 0.05);
  Canvas fig = icon(iconName, 104, rgb(0x3b2a18));
  c.draw(fig.outlined(2, rgb(0xe9d8b4)), (w - fig.w()) / 2 - 2, h - fig.h() - 6);
  return c;
}

void skinWindow() {
  for (int n = 1; n <= 3; ++n) manifest.png(setBadge(n), "image/buildings/set" + std::to_string(n) + ".png");
  manifest.png(arrowButton(false), "image/button/back.png");
  manifest.png(arrowButton(true), "image/button/next.png");
  manifest.png(floorMark(), "image/floor_test2.png");
  manifest.png(cardFace(), "image/cards_front_3.png");
  struct Look {
    const char* cls;
    const char* icon;
  };
  const Look looks[] = {{"mech", "battle-mech"}, {"red", "barbarian"}, {"blue", "wizard-face"},
                        {"green", "hooded-assassin"}, {"blood", "female-vampire"}, {"fire", "ninja-heroic-stance"},
                        {"violet", "witch-face"}, {"voodoo", "voodoo-doll"}};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sourcePath("stuff"))) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  for (const std::string& path : names) {
    std::string name = fs::path(path).filename().string();
    if (name.rfind("hero_", 0) != 0 || fs::path(path).extension() != ".json") continue;
    auto hero = nlohmann::json::parse(readWhole(path));
    if (!hero.contains("scin") || !hero["scin"].is_string()) continue;
    std::string cls = hero.value("class", ""), iconName = "hooded-figure";
    for (const Look& l : looks)
      if (cls == l.cls && hasIcon(l.icon)) iconName = l.icon;
    Canvas pic = sepiaPortrait(iconName);
    saveJpg(pic, "image/sepia/" + hero["scin"].get<std::string>() + ".jpg");
    manifest.add("image/sepia/" + hero["scin"].get<std::string>() + ".jpg");
  }
}

void options() {
  manifest.clear();
  skinWindow();
  manifest.png(fill(rgb(0xb03a2e)), "image/gui/red1s_m.png");
  manifest.png(fill(rgb(0x2f5f9a)), "image/gui/blue1s_m.png");
  // The GUI-scale buttons plus and minus are drawn as a pair with the
  // lobby's create button (image/button/plus.png, minus.png).
  saveText(
      "Vellmoor changelog\n\n"
      "1.000\n"
      "- The options panel: volume, interface size, hint bar height and the display switches.\n"
      "- The cloud save: keep your profile under a name and a PIN and bring it back on any device.\n"
      "- Custom skins: three colour sets per hero for the figure and the class's cards.\n\n"
      "0.990\n"
      "- The main menu and the start screen with every hero of the shipped packs.\n"
      "- The card-pick window, the top bar and the pause window.\n\n"
      "0.980\n"
      "- Battles with intents, orbs and pets; the map with shops, taverns and the forge.\n"
      "- The first acts, their bosses and the skull gate.\n",
      "_version.txt");
  manifest.add("_version.txt");
  std::string list = manifest.text("# The menu options' and the skin window's pictures and the changelog (made by resgen options).\n");
  saveText(list, "tests/manifest/options.txt");
}

}  // namespace

RESGEN_FAMILY("options", options);

}  // namespace resgen
