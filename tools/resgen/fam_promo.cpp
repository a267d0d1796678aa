// Pictures of the hero showcase: a small stocky figure ("chibi") for every
// hero of the shipped content packs, the hero's class figure squashed
// onto a round stand with a soft light behind it. Same palette as the
// interface kit; pictures drawn at four times their design size (the
// showcase shows them at a quarter).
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
const Rgba kBronze = rgb(0x5c4326);

void promo() {
  Manifest manifest;
  std::vector<fs::path> packs;
  for (const auto& entry : fs::directory_iterator(sourcePath("stuff"))) packs.push_back(entry.path());
  std::sort(packs.begin(), packs.end());
  for (const fs::path& path : packs) {
    std::string name = path.filename().string();
    if (name.rfind("hero_", 0) != 0 || path.extension() != ".json") continue;
    auto hero = nlohmann::json::parse(readWhole(path.string()));
    if (!hero.contains("scin") || !hero["scin"].is_string()) continue;
    HeroLook look = heroLook(hero.value("class", ""));
    // The showcase stands the picture 10 units below the screen's edge: the
    // lowest 40 pixels stay empty so that the stand shows whole.
    const int w = 400, h = 480, base = h - 40;
    Canvas c(w, h);
    for (int r = 170; r > 0; r -= 3)
      c.fillCircle(w / 2.0, base * 0.5, r, {kGold.r, kGold.g, kGold.b, static_cast<std::uint8_t>(3)});
    // The stand: a bronze disc with a dark rim.
    c.fillEllipse(w / 2.0, base - 40, 150, 34, kInk);
    c.fillEllipse(w / 2.0, base - 44, 144, 28, kBronze);
    c.fillEllipse(w / 2.0, base - 48, 120, 18, shade(kBronze, 1.25));
    // The figure, wide and short: the stocky look of a showcase figure.
    Canvas fig = icon(look.icon, 300, look.colour).outlined(6, kInk);
    const int fw = 340, fh = 330;
    c.drawScaled(fig, (w - fw) / 2, base - 52 - fh, fw, fh);
    std::string out = "image/chibis/" + hero["scin"].get<std::string>() + ".png";
    manifest.png(c, out);
  }
  saveText(manifest.text("# Pictures of the hero showcase (made by resgen promo).\n"), "tests/manifest/promo.txt");
}

}  // namespace

RESGEN_FAMILY("promo", promo);

}  // namespace resgen
