// The card and relic pictures the resource generator makes: every card of a
// class and every relic has a picture of its own, the class backgrounds are
// told apart at a glance, and so are the three skull relics. A contact
// sheet of one card per class and the three skulls is written to
// "card_classes_and_skulls.png" in the working folder for a look.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "platform/display.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = VM_SOURCE_DIR;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "key<TAB>value" rows of a generator map ("#" comments skipped).
std::map<std::string, std::string> tabMap(const fs::path& p) {
  std::map<std::string, std::string> m;
  std::istringstream in(readAll(p));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    if (tab != std::string::npos) m[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return m;
}

// The average colour of a box of a picture file, in CIELAB.
std::array<double, 3> averageLab(const fs::path& file, int x0, int y0, int w, int h) {
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  EXPECT_TRUE(raw) << file;
  if (!raw) return {0, 0, 0};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = y0; y < y0 + h && y < s->h; ++y)
    for (int x = x0; x < x0 + w && x < s->w; ++x) {
      const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
      if (p[3] < 128) continue;
      for (int c = 0; c < 3; ++c) sum[c] += p[c] / 255.0;
      ++n;
    }
  SDL_FreeSurface(s);
  EXPECT_GT(n, 0) << file;
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  double r = lin(sum[0] / n), g = lin(sum[1] / n), b = lin(sum[2] / n);
  double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, Y = 0.2126 * r + 0.7152 * g + 0.0722 * b,
         Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

const std::vector<std::string> kShownClasses = {"red",    "green",  "blue", "violet", "blood",
                                                "fire",   "voodoo", "mech", "none",   "negative"};
const std::vector<std::string> kHeroClasses = {"red", "green", "blue", "violet", "blood", "fire", "voodoo", "mech"};

// One card picture of a class: the shared starter "Strike" for the hero
// classes (the same picture on each class's background), else the first in
// name order.
fs::path someCard(const std::string& cls) {
  if (fs::exists(kRoot / "image" / "cards" / cls / "strike.jpg")) return kRoot / "image" / "cards" / cls / "strike.jpg";
  std::set<fs::path> files;
  for (const auto& e : fs::directory_iterator(kRoot / "image" / "cards" / cls)) files.insert(e.path());
  EXPECT_FALSE(files.empty()) << cls;
  return files.empty() ? fs::path() : *files.begin();
}

// The relic records of the catalogue's relic module.
std::vector<vm::ConstTableRef> relicRecords() {
  std::vector<vm::ConstTableRef> out;
  auto doc = vm::parseJson(readAll(kRoot / "content" / "json" / "data_relics.json"));
  EXPECT_TRUE(doc && doc->isTable());
  if (!doc) return out;
  for (const vm::Value& v : doc->asTable()->tbl("relics")->items()) out.push_back(v.asTable());
  return out;
}

}  // namespace

// No two cards drawn into one class folder share a game-icons picture (the
// cards of class "any" are drawn into every hero class's folder), and no
// two relics share a picture and colour.
TEST(CardPictures, EveryCardOfAClassAndEveryRelicHasItsOwnPicture) {
  std::map<std::string, std::map<std::string, std::string>> byFolder;  // folder -> picture -> first tag
  int cards = 0;
  for (const auto& e : fs::directory_iterator(kRoot / "content" / "json")) {
    std::string module = e.path().stem().string();
    if (module.rfind("data_cards", 0) != 0) continue;
    auto icons = tabMap(kRoot / "tools" / "resgen" / "card_icons" / (module + ".tsv"));
    auto doc = vm::parseJson(readAll(e.path()));
    ASSERT_TRUE(doc && doc->isTable()) << module;
    vm::TableRef list = doc->asTable()->tbl("cards");
    if (!list) continue;
    for (const vm::Value& v : list->items()) {
      const vm::Table& card = *v.tablePtr();
      std::string tag = card.str("tag"), cls = card.str("class", "none");
      ASSERT_TRUE(icons.count(tag)) << module << ": " << tag << " has no picture";
      std::vector<std::string> folders = {cls};
      if (cls == "any") folders.insert(folders.end(), kHeroClasses.begin(), kHeroClasses.end());
      for (const std::string& folder : folders) {
        auto [it, fresh] = byFolder[folder].emplace(icons[tag], tag);
        if (!fresh && it->second != tag)
          ADD_FAILURE() << folder << ": \"" << tag << "\" and \"" << it->second << "\" share " << icons[tag];
      }
      ++cards;
      EXPECT_TRUE(fs::exists(kRoot / "image" / "cards" / cls / (vm::get_name_id(tag) + ".jpg"))) << tag;
    }
  }
  EXPECT_GT(cards, 500);
  auto relicIcons = tabMap(kRoot / "tools" / "resgen" / "relic_icons.tsv");
  std::map<std::string, std::string> pictures;
  for (const vm::ConstTableRef& r : relicRecords()) {
    std::string tag = r->str("tag");
    ASSERT_TRUE(relicIcons.count(tag)) << tag;
    auto [it, fresh] = pictures.emplace(relicIcons[tag], tag);
    if (!fresh) ADD_FAILURE() << "\"" << tag << "\" and \"" << it->second << "\" share " << relicIcons[tag];
  }
  EXPECT_EQ(pictures.size(), 127u);
}

// The backgrounds of the classes a player sees, and the three skulls'
// medallions, are far apart in colour, judged on the pictures themselves.
TEST(CardPictures, ClassBackgroundsAndSkullsAreToldApartAtAGlance) {
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  // The top band of a card, left of the picture: the class's own colour.
  // (The red and blood backgrounds stood about 16 apart, mech and voodoo
  // about 15; at 20 and more two classes are told apart at a glance.)
  std::map<std::string, std::array<double, 3>> classes;
  for (const std::string& cls : kShownClasses) classes[cls] = averageLab(someCard(cls), 10, 10, 50, 30);
  for (auto a = classes.begin(); a != classes.end(); ++a)
    for (auto b = std::next(a); b != classes.end(); ++b)
      EXPECT_GT(distance(a->second, b->second), 20) << a->first << " and " << b->first;
  // The skulls: the ring of each medallion.
  std::vector<std::array<double, 3>> skulls;
  for (int art : {501, 502, 503})
    skulls.push_back(averageLab(kRoot / "image" / "arts" / ("item_" + std::to_string(art) + ".png"), 6, 36, 6, 8));
  for (std::size_t i = 0; i < skulls.size(); ++i)
    for (std::size_t j = i + 1; j < skulls.size(); ++j)
      EXPECT_GT(distance(skulls[i], skulls[j]), 30) << "skulls " << 501 + i << " and " << 501 + j;
}

// The contact sheet, drawn as the game draws pictures: one card of each
// class in a row, the three skulls below.
TEST(CardPictures, ContactSheetOfTheClassesAndTheSkulls) {
  vmtest::Kit kit(1280, 720);
  auto bg = vm::platform::newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.12f, 0.11f, 0.1f);
  int drawn = 0;
  for (std::size_t i = 0; i < kShownClasses.size(); ++i) {
    fs::path card = someCard(kShownClasses[i]);
    std::string rel = fs::relative(card, kRoot).generic_string();
    auto img = vm::platform::newImageRect(kit.stage(), rel, 125, 95);
    ASSERT_TRUE(img) << rel;
    img->x = 70 + static_cast<double>(i % 5) * 140;
    img->y = 90 + static_cast<double>(i / 5) * 120;
    ++drawn;
  }
  for (int s = 0; s < 3; ++s) {
    auto img = vm::platform::newImageRect(kit.stage(), "image/arts/item_" + std::to_string(501 + s) + ".png", 80, 80);
    ASSERT_TRUE(img);
    img->x = 170 + s * 110.0;
    img->y = 360;
    ++drawn;
  }
  kit.frames(2);
  EXPECT_EQ(drawn, 13);
  EXPECT_TRUE(kit.screenshot("card_classes_and_skulls.png"));
}
