// Pictures and texts of the menu's options: the fills of the panel's value
// bars, the round scale buttons of mobile builds, and the changelog
// "_version.txt" the menu's changelog window shows. Same palette as the
// interface kit; pictures drawn at twice their design size.
#include <algorithm>
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kParchment = rgb(0xf6efe0);

std::vector<std::string> manifest;

void png(const Canvas& c, const std::string& path) {
  savePng(c, path);
  manifest.push_back(path);
}

// The middle piece of a value bar's fill: 20 x 12, lit along the top.
Canvas fill(Rgba c) {
  Canvas out(20, 12);
  out.verticalGradient(0, 0, 20, 12, shade(c, 1.35), shade(c, 0.7));
  out.fillRect(0, 2, 20, 2, shade(c, 1.6));
  return out;
}

// A round gold-rimmed button with a plus or a minus.
Canvas scaleButton(bool plus) {
  Canvas c(60, 60);
  c.fillCircle(30, 30, 29.5, kInk);
  c.fillCircle(30, 30, 27.5, kGold);
  c.fillCircle(30, 30, 23, kInk);
  c.fillCircle(30, 30, 21.5, rgb(0x2a2230));
  c.fillEllipse(30, 22, 14, 8, rgb(0x3a3042));
  c.fillRoundRect(17, 27, 26, 6, 2, kParchment);
  if (plus) c.fillRoundRect(27, 17, 6, 26, 2, kParchment);
  return c;
}

void options() {
  manifest.clear();
  png(fill(rgb(0xb03a2e)), "image/gui/red1s_m.png");
  png(fill(rgb(0x2f5f9a)), "image/gui/blue1s_m.png");
  // The plus is the lobby's create button (image/button/plus.png).
  png(scaleButton(false), "image/button/minus.png");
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
  manifest.push_back("_version.txt");
  std::sort(manifest.begin(), manifest.end());
  std::string list = "# The menu options' pictures and changelog (made by resgen options).\n";
  for (const auto& p : manifest) list += p + "\n";
  saveText(list, "tests/manifest/options.txt");
}

}  // namespace

RESGEN_FAMILY("options", options);

}  // namespace resgen
