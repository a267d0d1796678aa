// Family "cards": the card pictures and the card-type marks.
//
// Every content/json/data_cards*.json is read; each card gets the picture
// image/cards/<class>/<text id>.jpg: a game-icons picture over a background
// in its class's colour. The picture of a tag comes from the icon map of its
// module, tools/resgen/card_icons/<module>.tsv (`tag<TAB>game-icons name`
// lines, # starts a comment); a card the map lacks gets its card type's
// stand-in picture and a warning. Cards of class "any" are shown in the
// hero's class, so they are drawn once per hero class as well.
//
// Also made: image/cards_ctype<c>.png (c 1..5), the type mark. The rarity
// marks are the card view's (family "views"). And tools/texts/en/card_names.tsv:
// the English card names (a card's name is its tag) under their text ids, so
// that the other languages' names of the cards have an English text beside
// them; ids another English texts file gives already are left out.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit.h"

namespace fs = std::filesystem;

namespace {

using resgen::Canvas;
using resgen::Rgba;
using resgen::rgb;

// The picture fills the window of the card frame (84 x 62 design units).
constexpr int kW = 168, kH = 124;

const std::vector<std::string> kHeroClasses = {"red", "green", "blue", "violet", "blood", "fire", "voodoo", "mech"};

// The background colour of each card class: the hero classes, colourless
// and negative cards are told apart at a glance (no two of them are closer
// than about 30 in the CIELAB colour space: blood is a raspberry crimson
// beside red's brick, voodoo a teal beside mech's steel, colourless a warm
// sand).
Rgba classColour(const std::string& cls) {
  static const std::map<std::string, unsigned> colours = {
      {"red", 0xA63A2E},    {"green", 0x3C7F3A}, {"blue", 0x2F5FA8},   {"violet", 0x6C42A3},
      {"blood", 0x9B1B5A},  {"fire", 0xD06A1E},  {"voodoo", 0x167D73}, {"mech", 0x6E7682},
      {"none", 0x9A7F52},   {"negative", 0x35213F}, {"any", 0x77705F},
  };
  auto it = colours.find(cls);
  return rgb(it == colours.end() ? 0x666666u : it->second);
}

// A tag's text id: backticks, the byte 0x92, apostrophes and "#" go, blanks
// and "-" become "_", "/" goes, ASCII letters are lower-cased.
std::string nameId(const std::string& tag) {
  std::string s;
  for (char ch : tag) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '`' || c == 0x92 || c == '\'' || c == '#') continue;
    s += ch;
  }
  for (char& ch : s)
    if (ch == ' ' || ch == '-') ch = '_';
  std::string out;
  for (char ch : s) {
    if (ch == '/') continue;
    out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  return out;
}

// The stand-in picture of each card type (also the type marks).
std::string typeIcon(int ctype) {
  switch (ctype) {
    case 1: return "broadsword";
    case 2: return "round-shield";
    case 3: return "aura";
    case 4: return "open-wound";
    case 5: return "cursed-star";
    default: return "card-random";
  }
}

// Small deterministic hash of a text, to vary the backgrounds a little.
std::uint32_t hashOf(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

Canvas cardPicture(const std::string& iconName, const std::string& cls, const std::string& seed) {
  Rgba base = classColour(cls);
  Canvas c(kW, kH, base);
  c.verticalGradient(0, 0, kW, kH, resgen::shade(base, 1.3), resgen::shade(base, 0.62));
  // A soft glow behind the picture and a few faint rings.
  std::uint32_t h = hashOf(seed);
  double cx = kW / 2.0 + static_cast<int>(h % 15) - 7, cy = kH / 2.0 + static_cast<int>((h >> 8) % 9) - 4;
  for (int i = 6; i >= 1; --i) {
    Rgba g = resgen::shade(base, 1.0 + 0.09 * (7 - i));
    g.a = 70;
    c.fillEllipse(cx, cy, 8.0 + i * 7, 7.0 + i * 5.5, g);
  }
  c.noise(h, 0.05);
  int size = 80;
  Canvas pic = resgen::icon(iconName, size, rgb(0xF4EEDD));
  Canvas outline = pic.outlined(2, rgb(0x1A1410, 220));
  int ox = (kW - outline.w()) / 2, oy = (kH - outline.h()) / 2;
  c.draw(outline, ox + 2, oy + 3, 0.45);  // drop shadow
  c.draw(outline, ox, oy);
  // A darker rim so the picture sits inside the card's frame.
  c.strokeRoundRect(0, 0, kW, kH, 7, 3, resgen::shade(base, 0.4));
  return c;
}

// The card-type mark: a round badge with the type's picture.
Canvas typeMark(int ctype) {
  static const unsigned colours[6] = {0, 0xB0402E, 0x3F72B5, 0x8A52B8, 0x6B6B6B, 0x4A2A55};
  const int s = 48;
  Canvas m(s, s);
  Rgba col = rgb(colours[ctype]);
  m.fillCircle(s / 2.0, s / 2.0, s / 2.0 - 0.5, rgb(0x1A1410));
  m.fillCircle(s / 2.0, s / 2.0, s / 2.0 - 3, col);
  m.fillCircle(s / 2.0, s / 2.0 - 4, s / 2.0 - 10, resgen::shade(col, 1.25));
  Canvas pic = resgen::icon(typeIcon(ctype), 30, rgb(0xF7F2E6));
  m.draw(pic.outlined(1, rgb(0x1A1410, 200)), (s - 32) / 2, (s - 32) / 2);
  return m;
}

// The ids the English texts files other than card_names.tsv give.
std::set<std::string> givenEnglishIds(const fs::path& root) {
  std::set<std::string> given;
  for (const auto& e : fs::directory_iterator(root / "tools" / "texts" / "en")) {
    if (e.path().filename() == "card_names.tsv" || e.path().extension() != ".tsv") continue;
    std::string text = resgen::readWhole(e.path().string());
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      if (auto tab = line.find('\t'); !line.empty() && line[0] != '#' && tab != std::string::npos)
        given.insert(line.substr(0, tab));
      pos = end + 1;
    }
  }
  return given;
}

void makeCards() {
  const fs::path root = resgen::root();
  const fs::path jsonDir = root / "content" / "json";
  const fs::path mapDir = root / "tools" / "resgen" / "card_icons";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(jsonDir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("data_cards", 0) == 0 && e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::set<std::string> done;  // picture paths already drawn
  int missing = 0;
  const std::set<std::string> given = givenEnglishIds(root);
  std::set<std::string> named;
  std::string names =
      "# The English names of the cards (the tag) under their text ids, made by the resource\n"
      "# generator's cards family from content/json: regenerate, do not edit.\n";
  for (const auto& file : files) {
    const std::string module = file.stem().string();
    auto doc = nlohmann::json::parse(resgen::readWhole(file.string()));
    auto icons = resgen::readTabMap((mapDir / (module + ".tsv")).string());
    if (!doc.contains("cards") || !doc["cards"].is_array()) continue;
    for (const auto& card : doc["cards"]) {
      if (!card.is_object() || !card.contains("tag") || !card["tag"].is_string()) continue;
      const std::string tag = card["tag"];
      if (std::string id = nameId(tag); !given.count(id) && named.insert(id).second) names += id + "\t" + tag + "\n";
      const std::string cls = card.value("class", std::string("none"));
      const int ctype = card.contains("ctype") && card["ctype"].is_number() ? card["ctype"].get<int>() : 0;
      std::string iconName;
      auto it = icons.find(tag);
      if (it != icons.end() && resgen::hasIcon(it->second)) {
        iconName = it->second;
      } else {
        iconName = typeIcon(ctype);
        ++missing;
        std::fprintf(stderr, "resgen cards: %s: no picture for \"%s\" in card_icons/%s.tsv, using %s\n",
                     module.c_str(), tag.c_str(), module.c_str(), iconName.c_str());
      }
      std::vector<std::string> folders = {cls};
      if (cls == "any") folders.insert(folders.end(), kHeroClasses.begin(), kHeroClasses.end());
      for (const auto& folder : folders) {
        std::string path = "image/cards/" + folder + "/" + nameId(tag) + ".jpg";
        if (!done.insert(path).second) continue;
        resgen::saveJpg(cardPicture(iconName, folder, tag), path, 82);
      }
    }
  }
  resgen::saveText(names, "tools/texts/en/card_names.tsv");
  for (int c = 1; c <= 5; ++c) resgen::savePng(typeMark(c), "image/cards_ctype" + std::to_string(c) + ".png");
  if (missing) std::fprintf(stderr, "resgen cards: %d cards without a mapped picture\n", missing);
}

}  // namespace

RESGEN_FAMILY("cards", makeCards);
