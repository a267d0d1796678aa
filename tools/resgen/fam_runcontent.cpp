// Pictures of the run content: relic icons ("image/arts/item_<art>.png"
// and the two stand-ins), event pictures ("image/events/<text id>.png"),
// the events' avatar, the tavern options of rest relics, and the relic
// rows of the art table (tools/art/relics.tsv, which the unit family
// merges into data/units.xml).
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "framework/tavikLang.h"
#include "kit.h"

namespace fs = std::filesystem;

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kParchment = rgb(0xf1e3c2);

nlohmann::json readModule(const std::string& name) {
  return nlohmann::json::parse(readWhole(sourcePath("content/json/" + name + ".json")));
}

// The tier's colour: the same hues the relic library titles its tiers in.
Rgba tierColour(int tier) {
  static const unsigned c[] = {0x5f6f86, 0x8a6a45, 0x2f7f78, 0xb8902f, 0x9c2f38, 0x6d3f93, 0x3f8a47};
  return rgb(c[tier >= 0 && tier <= 6 ? tier : 0]);
}

// A relic icon: a gem-cut medallion in the tier's colour with the picture
// in parchment over a dark outline.
Canvas medallion(const std::string& iconName, Rgba tint, int size = 80) {
  Canvas c(size, size);
  double m = size / 2.0;
  c.fillCircle(m, m, m - 1, kInk);
  c.fillCircle(m, m, m - 4, shade(tint, 0.55));
  c.fillCircle(m, m - 2, m - 7, tint);
  c.fillCircle(m, m - 4, m - 12, shade(tint, 1.15));
  int is = size * 62 / 100;
  Canvas pic = icon(iconName, is, kParchment).outlined(2, kInk);
  c.draw(pic, (size - pic.w()) / 2, (size - pic.h()) / 2);
  return c;
}

// An event picture: a dusky landscape band with the event's picture.
// 240 wide: at half size it fits left of the event screen's option bars.
Canvas scene(const std::string& iconName, unsigned seed) {
  const int w = 240, h = 180;
  Canvas c(w, h, kInk);
  static const unsigned skies[] = {0x3b2f4a, 0x2c3e4f, 0x4a3a2c, 0x2f4a3a, 0x4a2c36};
  Rgba sky = rgb(skies[seed % 5]);
  c.verticalGradient(0, 0, w, h, shade(sky, 1.3), shade(sky, 0.5));
  c.fillEllipse(w / 2.0, h + 40, w * 0.8, 90, shade(sky, 0.35));
  c.fillCircle(w * (0.2 + (seed % 7) * 0.1), 40, 16, rgb(0xf3e6b0, 160));
  Canvas pic = icon(iconName, 120, kParchment).outlined(3, kInk);
  c.draw(pic, (w - pic.w()) / 2, (h - pic.h()) / 2 + 6);
  c.strokeRoundRect(0, 0, w, h, 10, 4, rgb(0xd4af6a));
  return c;
}

std::string artName(const std::string& iconName) {
  std::string s;
  bool up = true;
  for (char ch : iconName) {
    if (ch == '-') {
      s += ' ';
      up = true;
    } else {
      s += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      up = false;
    }
  }
  return s;
}

// The English texts of the relics' second names (the screens show the
// text of the name's id while the relic-names option is on), except the
// ids another texts file gives already: tools/texts/en/relic_arts.tsv.
void artTexts(const std::string& rows) {
  std::set<std::string> given;
  for (const auto& entry : fs::directory_iterator(sourcePath("tools/texts/en"))) {
    if (entry.path().filename() == "relic_arts.tsv" || entry.path().extension() != ".tsv") continue;
    std::istringstream in(readWhole(entry.path().string()));
    for (std::string line; std::getline(in, line);)
      if (auto tab = line.find('\t'); tab != std::string::npos && !line.empty() && line[0] != '#')
        given.insert(line.substr(0, tab));
  }
  std::ostringstream out;
  out << "# The relics' second names (tools/art/relics.tsv), made by the resource generator's\n"
         "# runcontent family: regenerate, do not edit.\n";
  std::set<std::string> done;
  std::istringstream in(rows);
  for (std::string line; std::getline(in, line);) {
    auto tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    std::string name = line.substr(tab + 1), id = vm::get_name_id(name);
    if (given.count(id) || !done.insert(id).second) continue;
    out << id << '\t' << name << '\n';
  }
  saveText(out.str(), "tools/texts/en/relic_arts.tsv");
}

void runContent() {
  std::vector<std::string> manifest;
  auto relicIcons = readTabMap(sourcePath("tools/resgen/relic_icons.tsv"));
  auto eventIcons = readTabMap(sourcePath("tools/resgen/event_icons.tsv"));

  // Relic icons and the art table's relic rows.
  std::ostringstream arts;
  arts << "# Relic art: art number<TAB>the relic's second name (shown with the relic-names option).\n"
          "# Made by the resource generator's runcontent family.\n";
  // The catalogue's relics, then those the shipped content packs bring
  // (stuff/relics_<pack>.json), in file-name order.
  nlohmann::json relics = readModule("data_relics")["relics"];
  std::vector<fs::path> packRelics;
  for (const auto& entry : fs::directory_iterator(sourcePath("stuff"))) {
    std::string name = entry.path().filename().string();
    if (name.rfind("relics_", 0) == 0 && entry.path().extension() == ".json") packRelics.push_back(entry.path());
  }
  std::sort(packRelics.begin(), packRelics.end());
  for (const fs::path& p : packRelics)
    for (const auto& r : nlohmann::json::parse(readWhole(p.string()))) relics.push_back(r);
  for (const auto& r : relics) {
    // "picture" or "picture<TAB>RRGGBB": a relic of its own colour (the
    // three skulls are told apart by theirs) instead of its tier's.
    std::string tag = r["tag"], name = relicIcons.at(tag), own;
    if (auto tab = name.find('\t'); tab != std::string::npos) {
      own = name.substr(tab + 1);
      name = name.substr(0, tab);
    }
    int art = r.value("scin", 100), tier = r.value("rarity", 0);
    Rgba tint = own.empty() ? tierColour(tier) : rgb(static_cast<unsigned>(std::stoul(own, nullptr, 16)));
    std::string path = "image/arts/item_" + std::to_string(art) + ".png";
    savePng(medallion(name, tint), path);
    manifest.push_back(path);
    arts << art << '\t' << artName(name) << '\n';
    if (r.contains("rest")) {
      std::string rest = "image/rest/" + r["rest"].get<std::string>() + ".png";
      savePng(medallion(name, rgb(0x6b4a2a), 160), rest);
      manifest.push_back(rest);
    }
  }
  // The stand-ins: 100 in the top bar and chests, 102 in the shop and library.
  savePng(medallion("uncertainty", rgb(0x505050)), "image/arts/item_100.png");
  savePng(medallion("swap-bag", rgb(0x505050)), "image/arts/item_102.png");
  manifest.push_back("image/arts/item_100.png");
  manifest.push_back("image/arts/item_102.png");
  arts << "100\tUnknown Relic\n102\tRelic\n";
  saveText(arts.str(), "tools/art/relics.tsv");
  artTexts(arts.str());

  // Event pictures, the stand-in and the events' avatar.
  nlohmann::json events = readModule("data_events")["events"];
  unsigned seed = 0;
  for (const auto& e : events) {
    std::string tag = e["tag"];
    std::string path = "image/events/" + vm::get_name_id(tag) + ".png";
    savePng(scene(eventIcons.at(tag), seed++), path);
    manifest.push_back(path);
    if (e.contains("avatar")) {
      std::string av = "image/avatars/" + e["avatar"].get<std::string>() + ".png";
      Canvas a(160, 160);
      a.fillCircle(80, 80, 78, kInk);
      a.fillCircle(80, 80, 74, rgb(0x7a3f5c));
      Canvas face = icon("woman-elf-face", 120, kParchment).outlined(3, kInk);
      a.draw(face, (160 - face.w()) / 2, (160 - face.h()) / 2);
      savePng(a, av);
    }
  }
  savePng(scene("scroll-unfurled", 3), "image/events/_event.png");
  manifest.push_back("image/events/_event.png");
  manifest.push_back("image/avatars/maid.png");

  std::string list = "# Pictures of relics, events and rest options (made by resgen runcontent).\n";
  std::sort(manifest.begin(), manifest.end());
  manifest.erase(std::unique(manifest.begin(), manifest.end()), manifest.end());
  for (const auto& p : manifest) list += p + "\n";
  list += "data/lang_events_msg_en.tsv\n";
  saveText(list, "tests/manifest/run_content.txt");
}

}  // namespace

RESGEN_FAMILY("runcontent", runContent);

}  // namespace resgen
