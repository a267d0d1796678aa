// Potion pictures: "image/potions/<text id>.png" for every potion of the
// catalogue and the stand-in "image/potions/_unknow.png". A flask of the
// game-icons set filled in a colour drawn from the potion's name, over a
// round plate in the potion's rarity colour.
#include <nlohmann/json.hpp>

#include "framework/tavikLang.h"
#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);

Canvas potionPicture(const std::string& flask, Rgba liquid, Rgba plate) {
  const int s = 64;
  Canvas c(s, s);
  c.fillCircle(s / 2.0, s / 2.0, s / 2.0 - 1, kInk);
  c.fillCircle(s / 2.0, s / 2.0, s / 2.0 - 4, plate);
  Canvas pic = icon(flask, 44, liquid).outlined(2, kInk);
  c.draw(pic, (s - pic.w()) / 2, (s - pic.h()) / 2);
  return c;
}

void makePotions() {
  nlohmann::json doc = nlohmann::json::parse(readWhole(sourcePath("content/json/data_cards.json")));
  static const char* flasks[] = {"round-bottom-flask", "potion-ball", "bubbling-flask", "fizzing-flask",
                                 "poison-bottle", "vial"};
  static const unsigned liquids[] = {0xd9463b, 0x3f8fd9, 0x59b84a, 0xe0b23a, 0x9b59d0, 0x3fc7b8, 0xe07a3a};
  std::string list = "# Potion pictures (made by resgen potions).\nimage/potions/_unknow.png\n";
  unsigned i = 0;
  for (const auto& p : doc.value("potions", nlohmann::json::array())) {
    std::string tag = p.value("tag", "");
    unsigned h = 0;
    for (char ch : tag) h = h * 31 + static_cast<unsigned char>(ch);
    Rgba plate = p.value("rarity", 1) >= 2 ? rgb(0x6d3f93) : rgb(0x5f6f86);
    std::string path = "image/potions/" + vm::get_name_id(tag) + ".png";
    savePng(potionPicture(flasks[h % 6], rgb(liquids[(h / 7 + i++) % 7]), plate), path);
    list += path + "\n";
  }
  savePng(potionPicture("round-bottom-flask", rgb(0x8a8a8a), rgb(0x404040)), "image/potions/_unknow.png");
  saveText(list, "tests/manifest/potions.txt");
}

}  // namespace

RESGEN_FAMILY("potions", makePotions);

}  // namespace resgen
