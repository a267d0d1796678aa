// Achievement pictures: 1 to 10 for the boss squads, 11 to 16 for the final
// boss beaten with each of six heroes (a laurel behind the hero's sign),
// and the default picture. 56 x 56 pixels on a transparent ground; the
// banner and the list icons put them on a black rounded square.
#include <string>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kGold = rgb(0xe8c170);
const Rgba kBone = rgb(0xefe6d2);
const Rgba kInk = rgb(0x120e16);

void picture(const std::string& name, const std::string& file, Rgba c, bool laurel) {
  const int size = 56;
  Canvas out(size, size);
  if (laurel) {
    Canvas l = icon("laurel-crown", size, shade(kGold, 0.55));
    out.draw(l, 0, 0, 0.9);
  }
  int inner = laurel ? 34 : 46;
  Canvas pic = icon(name, inner, c).outlined(2, kInk);
  out.draw(pic, (size - pic.w()) / 2, (size - pic.h()) / 2);
  savePng(out, "image/achs/" + file + ".png");
}

void achs() {
  const char* bosses[] = {"crowned-skull", "dragon-head", "spider-face", "daemon-skull", "minotaur",
                          "kraken-tentacle", "troll", "golem-head", "vampire-dracula", "gargoyle"};
  for (int i = 0; i < 10; ++i) picture(bosses[i], std::to_string(i + 1), kBone, false);
  const char* heroes[] = {"sword-brandish", "bow-arrow", "gears", "fairy-wand", "bleeding-heart", "voodoo-doll"};
  for (int i = 0; i < 6; ++i) picture(heroes[i], std::to_string(i + 11), kGold, true);
  picture("crown", "__noico", shade(kBone, 0.6), false);
}

}  // namespace

RESGEN_FAMILY("achs", achs);

}  // namespace resgen
