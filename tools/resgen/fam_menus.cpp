// Pictures of the main menu, the start screen and the map's sandbox tools:
// the logo, the menu's round buttons and its play plate, the barrack
// backdrop, the padlock in one piece and in its two moving parts,
// the badges of the hero panel, the panel's icon buttons, a hero
// avatar for every hero of the shipped content packs, the sandbox's
// shortcut tokens and the bug-report screen's wooden frame. Same palette as the interface kit: ink, plum, bronze
// and gold; pictures drawn at twice their design size.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit.h"

namespace fs = std::filesystem;

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kPlum = rgb(0x2a2230);
const Rgba kPlumDeep = rgb(0x1b1621);
const Rgba kBronze = rgb(0x5c4326);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kGoldLight = rgb(0xf2d79a);
const Rgba kParchment = rgb(0xf1e3c2);

Manifest manifest;

// Text in a Debian font, white on clear, as a canvas.
Canvas textCanvas(const std::string& text, const std::string& fontFile, int size) {
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error("no SDL_ttf");
  TTF_Font* font = TTF_OpenFont(fontFile.c_str(), size);
  if (!font) throw std::runtime_error("missing font " + fontFile);
  SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  TTF_CloseFont(font);
  if (!raw) throw std::runtime_error("text not drawn");
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  Canvas c(s->w, s->h);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) c.set(x, y, {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
  }
  SDL_FreeSurface(s);
  return c;
}

// The text's opaque part filled with a vertical gold gradient.
Canvas goldText(const std::string& text, const std::string& fontFile, int size) {
  Canvas t = textCanvas(text, fontFile, size);
  for (int y = 0; y < t.h(); ++y) {
    Rgba col = mix(kGoldLight, shade(kGold, 0.8), y / double(std::max(1, t.h() - 1)));
    for (int x = 0; x < t.w(); ++x) {
      Rgba p = t.get(x, y);
      t.set(x, y, {col.r, col.g, col.b, p.a});
    }
  }
  return t;
}

// A gold-rimmed disc with an icon: the menu's round buttons.
Canvas disc(const std::string& iconName, Rgba plate, int size = 80) {
  Canvas c(size, size);
  double m = size / 2.0;
  c.fillCircle(m, m, m - 0.5, kInk);
  c.fillCircle(m, m, m - 2.5, kGold);
  c.fillCircle(m, m, m - 6, kInk);
  c.fillCircle(m, m, m - 7.5, plate);
  c.fillEllipse(m, m * 0.7, m * 0.6, m * 0.36, shade(plate, 1.25));
  Canvas ic = icon(iconName, size * 55 / 100, kParchment);
  c.draw(ic.outlined(2, kInk), (size - ic.w()) / 2 - 2, (size - ic.h()) / 2 - 2);
  return c;
}

// A square badge with an icon (the panel's figures and icon buttons).
Canvas badge(const std::string& iconName, Rgba face, int size) {
  Canvas c(size, size);
  c.fillRoundRect(0, 0, size, size, size / 5, kInk);
  c.fillRoundRect(2, 2, size - 4, size - 4, size / 5 - 1, face);
  Canvas pic = icon(iconName, size * 7 / 10, kParchment).outlined(1, kInk);
  c.draw(pic, (size - pic.w()) / 2, (size - pic.h()) / 2);
  return c;
}

// A round token of the map's kind (the sandbox's shortcuts stand beside
// the map's points).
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

const char* const kSerifBold = "/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf";

void logo() {
  const int w = 560, h = 200;
  Canvas bg(w, h);
  // A banner of plum cloth with swallow-tail ends and a gold rim.
  std::vector<std::pair<double, double>> band = {{40, 40}, {w - 40.0, 40}, {w - 4.0, 40}, {w - 30.0, 100},
                                                 {w - 4.0, 160}, {40, 160}, {4, 160}, {30, 100}, {4, 40}};
  bg.fillPolygon(band, kInk);
  std::vector<std::pair<double, double>> inner = {{12, 46}, {w - 12.0, 46}, {w - 38.0, 100}, {w - 12.0, 154},
                                                  {12, 154}, {38, 100}};
  bg.fillPolygon(inner, kGold);
  std::vector<std::pair<double, double>> cloth = {{22, 52}, {w - 22.0, 52}, {w - 46.0, 100}, {w - 22.0, 148},
                                                  {22, 148}, {46, 100}};
  bg.fillPolygon(cloth, kPlum);
  bg.verticalGradient(60, 56, w - 120, 40, shade(kPlum, 1.5), kPlum);
  // The crest above the banner: crossed swords behind a round shield.
  bg.fillCircle(w / 2.0, 34, 32, kInk);
  bg.fillCircle(w / 2.0, 34, 29, kGold);
  bg.fillCircle(w / 2.0, 34, 25, kPlumDeep);
  Canvas swords = icon("crossed-swords", 40, kGoldLight);
  bg.draw(swords, w / 2 - 20, 14);
  manifest.png(bg, "image/gui/logo_bg.png");

  Canvas title = goldText("VELLMOOR", kSerifBold, 70);
  Canvas fg(w, h);
  Canvas outlined = title.outlined(3, kInk);
  fg.draw(outlined, (w - outlined.w()) / 2, 100 - outlined.h() / 2 + 4);
  manifest.png(fg, "image/gui/logo1.png");
}

void menuButtons() {
  // The play plate: a wide gold-rimmed plate with the play mark.
  {
    const int w = 220, h = 92;
    Canvas c(w, h);
    c.fillRoundRect(0, 0, w, h, 40, kInk);
    c.fillRoundRect(3, 3, w - 6, h - 6, 38, kGold);
    c.fillRoundRect(9, 9, w - 18, h - 18, 32, kInk);
    c.fillRoundRect(11, 11, w - 22, h - 22, 30, rgb(0x7a2f2f));
    c.fillRoundRect(11, 11, w - 22, 30, 22, rgb(0x9c4a3c));
    Canvas ic = icon("play-button", 62, kParchment).outlined(2, kInk);
    c.draw(ic, (w - ic.w()) / 2, (h - ic.h()) / 2);
    manifest.png(c, "image/gui/btn_play.png");
  }
  struct D {
    const char* path;
    const char* icon;
    unsigned plate;
  };
  const D discs[] = {
      {"image/gui/btn_credits.png", "scroll-quill", 0x2f4f8a}, {"image/gui/btn_dice.png", "rolling-dices", 0x2f7a4a},
      {"image/gui/btn_gpgs.png", "gamepad", 0x3f8a47},         {"image/gui/btn_gear.png", "cog", 0x5f5f6f},
      {"image/gui/btn_save.png", "cloud-upload", 0x2f5f7a},    {"image/gui/btn_version.png", "notebook", 0x6d3f93},
      {"image/gui/discord.png", "conversation", 0x4a55a8},
  };
  for (const D& d : discs) manifest.png(disc(d.icon, rgb(d.plate)), d.path);
  // The full-screen switch sits in the top corner beside the exit button.
  manifest.png(disc("expand", kBronze, 56), "image/button/fullscreen1.png");
  manifest.png(disc("contract", kBronze, 56), "image/button/fullscreen2.png");
}

Canvas backdrop(const std::string& iconName, Rgba top, Rgba bottom, Rgba picture) {
  const int w = 1280, h = 720;
  Canvas c(w, h, kInk);
  c.verticalGradient(0, 0, w, h, top, bottom);
  c.noise(23, 0.05);
  Canvas pic = icon(iconName, 560, picture);
  c.draw(pic, (w - pic.w()) / 2, (h - pic.h()) / 2, 0.35);
  return c;
}

// The padlock: a shackle and a body in one 56 x 82 box, so that both parts
// turn about the same hinge (17, 27) when it opens.
void padlock() {
  const int w = 56, h = 82;
  Canvas top(w, h), body(w, h);
  // The shackle: a thick arch whose left leg stands on the hinge.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double cx = 28, cy = 30;
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double r = std::sqrt(dx * dx + dy * dy);
      bool arch = dy <= 0 && r >= 11 && r <= 19;
      bool legs = dy > 0 && dy < 14 && ((x >= 9 && x <= 17) || (x >= 39 && x <= 47));
      if (arch || legs) top.set(x, y, (r > 17.5 || x == 9 || x == 47) ? kInk : shade(kGold, 0.85));
    }
  for (int y = 4; y < 28; ++y) top.blend(13, y, {255, 255, 255, 70});
  // The body: a rounded block with a keyhole.
  body.fillRoundRect(2, 36, 52, 44, 8, kInk);
  body.fillRoundRect(4, 38, 48, 40, 7, kGold);
  body.fillRoundRect(4, 38, 48, 14, 7, kGoldLight);
  body.fillRoundRect(8, 44, 40, 30, 5, shade(kGold, 0.8));
  body.fillCircle(28, 54, 5, kInk);
  body.fillPolygon({{25, 56}, {31, 56}, {33, 68}, {23, 68}}, kInk);
  manifest.png(top, "image/map/lock_top.png");
  manifest.png(body, "image/map/lock_body.png");
  Canvas whole(w, h);
  whole.draw(top, 0, 0);
  whole.draw(body, 0, 0);
  manifest.png(whole, "image/map/lock.png");
}

// An avatar for every hero the shipped content packs bring: the hero's
// figure standing on the bottom edge.
void avatars() {
  for (const auto& entry : fs::directory_iterator(sourcePath("stuff"))) {
    std::string name = entry.path().filename().string();
    if (name.rfind("hero_", 0) != 0 || entry.path().extension() != ".json") continue;
    auto hero = nlohmann::json::parse(readWhole(entry.path().string()));
    if (!hero.contains("scin") || !hero["scin"].is_string()) continue;
    HeroLook look = heroLook(hero.value("class", ""));
    const int w = 240, h = 360;
    Canvas c(w, h);
    // A soft light behind the figure, then the figure and its shadow.
    c.fillEllipse(w / 2.0, h - 14, 96, 14, {0, 0, 0, 110});
    for (int r = 110; r > 0; r -= 2)
      c.fillCircle(w / 2.0, h * 0.45, r, {kGold.r, kGold.g, kGold.b, static_cast<std::uint8_t>(3)});
    Canvas fig = icon(look.icon, 230, look.colour);
    Canvas shadeFig = icon(look.icon, 230, shade(look.colour, 0.6));
    Canvas out = fig.outlined(4, kInk);
    c.draw(out, (w - out.w()) / 2, h - out.h() - 14);
    c.draw(shadeFig, (w - shadeFig.w()) / 2 + 3, h - shadeFig.h() - 18, 0.35);
    manifest.png(c, "image/avatars/" + hero["scin"].get<std::string>() + ".png");
  }
}

void startScreen() {
  manifest.jpg(backdrop("barracks", rgb(0x3d2a22), rgb(0x150f0c), rgb(0xb08a5a)), "image/background/barrack.jpg");
  padlock();
  {
    Canvas c(36, 36);
    c.fillCircle(18, 18, 17.5, kInk);
    c.fillCircle(18, 18, 15.5, rgb(0xd4803a));
    Canvas ic = icon("spanner", 22, kParchment).outlined(1, kInk);
    c.draw(ic, (36 - ic.w()) / 2, (36 - ic.h()) / 2);
    manifest.png(c, "image/indevelopment.png");
  }
  // The diamond (image/map/diamond.png) is the battle's level-up picture.
  manifest.png(badge("upgrade", rgb(0x3a6a9a), 28), "image/level.png");
  manifest.png(badge("card-pickup", rgb(0x6d3f93), 28), "image/cards.png");
  manifest.png(badge("laurels-trophy", rgb(0x8a6a2a), 28), "image/wins1.png");
  struct B {
    const char* name;
    const char* icon;
    unsigned face;
  };
  const B buildings[] = {{"customization", "paint-brush", 0x7a3f5c},
                         {"library", "spell-book", 0x2f5f7a},
                         {"items", "swap-bag", 0x5c4326},
                         {"scores", "podium", 0x8a6a2a}};
  for (const B& b : buildings) manifest.png(badge(b.icon, rgb(b.face), 80), std::string("image/buildings/") + b.name + ".png");
  avatars();
}

void sandbox() {
  manifest.png(token("crystal-ball", rgb(0x6d3f93)), "image/map/destiny.png");
  manifest.png(token("portal", rgb(0x2f7f78)), "image/map/warp.png");
  manifest.png(token("tombstone", rgb(0x4a4450)), "image/map/end.png");
}

// A small wooden frame in crisp pixels, shown at the GUI scale with a
// hero's head (28 x 28) inside: the bug-report screen's upload button and
// its listed saves.
void woodFrame() {
  const int n = 36;
  const Rgba wood = rgb(0x8a5a32), woodDark = rgb(0x5e3b1f), woodLight = rgb(0xb47b45);
  Canvas c(n, n);
  c.fillRect(0, 0, n, n, kInk);
  c.fillRect(1, 1, n - 2, n - 2, wood);
  // Grain along each side, the corners pegged.
  for (int i = 3; i < n - 3; i += 5) {
    c.set(i, 2, woodDark);
    c.set(i + 1, n - 3, woodDark);
    c.set(2, i + 2, woodDark);
    c.set(n - 3, i, woodDark);
  }
  c.fillRect(1, 1, n - 2, 1, woodLight);
  c.fillRect(1, 1, 1, n - 2, woodLight);
  for (auto [x, y] : {std::pair{2, 2}, {n - 4, 2}, {2, n - 4}, {n - 4, n - 4}}) c.fillRect(x, y, 2, 2, kGold);
  // The inner bevel and the dark ground the head stands on.
  c.fillRect(3, 3, n - 6, n - 6, woodDark);
  c.fillRect(4, 4, n - 8, n - 8, kPlumDeep);
  manifest.png(c, "image/gui/frame_wood_2.png");
}

void menus() {
  manifest.clear();
  logo();
  menuButtons();
  startScreen();
  sandbox();
  woodFrame();
  std::string list = manifest.text("# Pictures of the main menu, the start screen and the sandbox tools (made by resgen menus).\n");
  saveText(list, "tests/manifest/menus.txt");
  if (TTF_WasInit()) TTF_Quit();
}

}  // namespace

RESGEN_FAMILY("menus", menus);

}  // namespace resgen
