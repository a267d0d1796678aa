/*
 * Builds the table of unit art sets, fills their images and animations on demand, and loads the
 * decor and effect sheets in stages driven by frame events. Frame names from a sheet's descriptor
 * are grouped into runs, and each run becomes a sequence; unit sets also get derived ones. The
 * list owns the sets, while the name map holds plain pointers to them. Position fixes look effects
 * up by id, so they must follow the loading of the sheets. Tinted pictures are baked into the
 * documents folder and found again by a name made from path, hue and saturation.
 */
#include "art/ostrelArt.h"

#include "platform/texture.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "art/art_files.h"
#include "art/artDisplay.h"
#include "art/recolour.h"
#include "platform/app.h"
#include "platform/events.h"
#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"

namespace vm::art {

double artTimer() { return vm::getTimer(); }

std::unique_ptr<OstrelArt>& game_art() {
  // Kept to the very end: the art object's destructor talks to the frame
  // events, which may be gone when statics are torn down.
  static auto* art = new std::unique_ptr<OstrelArt>();
  return *art;
}

// The result points into the sequences vector, so a later add or setCloneAni on this set can leave
// it dangling.
const SequenceData* SetObj::sequence(const std::string& name) const {
  for (const auto& s : sequences)
    if (s.name == name) return &s;
  return nullptr;
}

std::map<std::string, MissingShader>& missing_shaders() {
  static std::map<std::string, MissingShader> m;
  return m;
}

namespace {
// Creates the image sheet now when the display runs (so the first sprite
// does not load it mid-battle); without a display it waits for first use.
void loadTexture(const ArtImage& image) {
  if (platform::renderer()) sheetOf(image);
}
}  // namespace

// ---- names ----------------------------------------------------------------

std::string numberText(double v) { return formatNumber(v); }

// Hue 120 and saturation 0.5 for "image/a.png" give the id of "120x0.5ximage/a.png". Baking and
// lookup both build the name here, so changing the format orphans copies already baked.
std::string shaderCacheName(const std::string& path, double hue, double saturation) {
  return nameId(numberText(hue) + "x" + numberText(saturation) + "x" + path);
}

std::string shaderSheetName(const std::string& sheet, double hue, double saturation) {
  return nameId(sheet + "_" + numberText(hue) + "x" + numberText(saturation) + ".png");
}

std::string animationNameOf(const std::string& sheet, const std::string& frameName) {
  // The part before the first run of slashes or backslashes.
  std::size_t i = 0;
  while (i < frameName.size() && (frameName[i] == '/' || frameName[i] == '\\')) ++i;
  std::size_t end = frameName.find_first_of("/\\", i);
  std::string folder = frameName.substr(i, end == std::string::npos ? std::string::npos : end - i);
  // The split cuts wherever the sheet name plus "_" occurs, not just at the front: in sheet "orc"
  // the folder "go_orc_n" yields "go_".
  auto pieces = splitText(folder, sheet + "_");
  return pieces.empty() ? std::string() : pieces.front();
}

std::vector<FrameGroup> groupFrames(const SheetData& data, const std::string& sheet) {
  // Names are put in frame-number order first, because runs depend on neighbours. Numbers outside
  // the frame range are dropped, and a frame without a name groups under the empty name.
  std::vector<std::string> names(data.frames.size());
  for (const auto& [name, number] : data.frameIndex)
    if (number >= 1 && static_cast<std::size_t>(number) <= names.size()) names[number - 1] = name;
  std::vector<FrameGroup> groups;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string anim = animationNameOf(sheet, names[i]);
    // Frames named go, go, idle, go give {go,1,2}, {idle,3,1} and {go,4,1}: a name that returns
    // after a break opens a new group.
    if (groups.empty() || groups.back().name != anim)
      groups.push_back({anim, static_cast<int>(i) + 1, 1});
    else
      ++groups.back().count;
  }
  return groups;
}

// ---- the object ---------------------------------------------------------------

const std::vector<std::string>& OstrelArt::sides() {
  static const std::vector<std::string> s{"nw", "w", "sw", "s", "se", "e", "ne", "n", "nw"};
  return s;
}

bool OstrelArt::check_etxt(const std::string& text, const std::string& word) {
  auto pieces = splitText(text, "_");
  return !pieces.empty() && pieces.front() == word;
}

OstrelArt::OstrelArt() {
  startedAt_ = artTimer();
  buildTable();
  // The sheets of the stages below are decoded ahead on a worker, so each
  // stage only makes their textures.
  if (platform::renderer())
    platform::prefetchTextures({"image/decor.png", "image/decor_2.png", "image/decor_4.png", "image/gfx_all.png",
                                "image/gfx_hh.png"});
  frameListener_ = platform::events::add("enterFrame", [this](platform::Event&) {
    frame();
    return false;
  });
  if (build().options_debug) {
    vm::saveFile("units_data.xml", debugExport());
  }
}

OstrelArt::~OstrelArt() {
  // The sixth stage zeroes the id after removing the listener, so this acts only when the object
  // goes before the loader has finished.
  if (frameListener_) platform::events::remove(frameListener_);
}

SetObj* OstrelArt::set(const std::string& name) const {
  auto it = sets.find(name);
  return it == sets.end() ? nullptr : it->second;
}

SetObj& OstrelArt::iniSet(const std::string& name) {
  auto s = std::make_unique<SetObj>();
  s->id = s->sprite_id = s->atlas_id = name;
  SetObj& ref = *s;
  // The set lives on the heap, so this pointer stays valid while list grows. Reusing a name points
  // the map at the new set, and the old one remains in list.
  sets[name] = &ref;
  list.push_back(std::move(s));
  return ref;
}

void OstrelArt::setStats(SetObj& set, double level, double damage, double range, double speed, double hitPoints,
                         double radius, const std::string& weaponType, const std::string& armorType, double cost) {
  // The next uid is one above the highest in use, so uids 1, 2 and 4 give 5. A set that already
  // has one keeps it when its values are set again.
  int next = 1;
  for (const auto& s : list)
    if (s->uid) next = std::max(next, *s->uid + 1);
  set.lvl = level;
  set.dmg = damage;
  set.r = range;
  set.s = speed;
  set.hp = hitPoints;
  set.col_r = radius;
  set.weapon_type = weaponType;
  set.armor_type = armorType;
  set.cost = cost;
  if (!set.uid) set.uid = next;
}

void OstrelArt::add(SetObj& set, const std::string& sheet, const std::string& name, int start, int count) {
  static const char* const kFloating[] = {"airgolem", "airbow", "airbow_blue", "airsword",
                                          "dragon",   "sandpriest", "sandspear"};
  static const char* const kBare[] = {"attack",      "muz",   "super_attack", "death", "go", "mutationin",
                                      "mutationout", "going", "start",        "stop",  "fly"};
  auto pieces = splitText(name, "_");
  std::string first = pieces.empty() ? std::string() : pieces.front();
  // Everything before the last "_" piece: "super_attack_n" gives "super_attack". The bare
  // "super_attack" gives just "super", hence the extra test on the whole name.
  std::string action;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) action += (i ? "_" : "") + pieces[i];
  if (action == "super_attack" || name == "super_attack") set.super_attack = true;
  if (action == "pause") set.pause_ani = true;

  // 90 ms a frame, stretched for "pause": four frames take 360 ms, or 684 ms when pausing.
  double time = 90.0 * count * (first == "pause" ? 1.9 : 1.0);
  int loop = first == "go" ? 0 : 1;
  set.sequences.push_back({name, start, count, time, loop});

  // What follows the first piece: "attack_n" leaves "_n" and names the derived sequence
  // "reload_n".
  std::string rest = name.substr(std::min(name.size(), name.find(first) + first.size()));
  std::string reload = "reload" + rest;
  bool floating = false;
  for (const char* f : kFloating) floating = floating || sheet == f;
  // Reload sequences borrow existing frames by sheet: the first go frame here, the full idle run
  // for floating sheets, otherwise the first attack frame. From loadDataEx the sheet name is the
  // atlas, so sprites sharing an atlas follow the same rule.
  if (sheet == "medusa" || sheet == "mermaid") {
    if (first == "go") set.sequences.push_back({reload, start, 1, 90, 0});
  } else if (floating) {
    set.levitating = true;
    if (first == "idle") set.sequences.push_back({reload, start, count, 90.0 * count, 0});
  } else {
    if (first == "attack" && name != "attack") set.sequences.push_back({reload, start, 1, 90, 1});
    // If this sheet also has attack frames for the same direction, two sequences share the reload
    // name and sequence() returns whichever was added first.
    if (sheet == "renekton" && first == "idle") set.sequences.push_back({reload, start, 1, 90, 1});
  }

  for (const char* bare : kBare)
    if (name == bare) {
      // A name without a direction gets a copy per side with the same frames, so lookups by
      // direction work: "death" adds "death_s" and the rest. "nw" stands twice in sides(), so
      // "death_nw" is added twice.
      for (const auto& side : sides()) set.sequences.push_back({name + "_" + side, start, count, 90.0 * count, loop});
      break;
    }
}

void OstrelArt::setCloneAni(const std::string& setName, const std::string& from, const std::string& to) {
  SetObj* s = set(setName);
  if (!s) return;
  // Copies are gathered first, since appending to sequences inside the loop could reallocate the
  // vector and break the iteration. Each keeps frames, time and loop count: "idle_n" becomes
  // "pause_n".
  SequenceList copies;
  for (const auto& seq : s->sequences) {
    auto pieces = splitText(seq.name, "_");
    if (pieces.empty() || pieces.front() != from) continue;
    SequenceData c = seq;
    std::size_t at = seq.name.find(from);
    c.name = seq.name.substr(0, at) + to + seq.name.substr(at + from.size());
    copies.push_back(c);
  }
  for (auto& c : copies) s->sequences.push_back(std::move(c));
}

bool OstrelArt::loading_bol() const {
  for (const auto& [name, running] : loading_list)
    if (running) return true;
  return false;
}

void OstrelArt::releaseArt() {
  // Sequences and data_parsed stay, so loading a set again restores its image without parsing the
  // frames twice.
  for (auto& s : list) s->image.reset();
}

void OstrelArt::loadDataByObj(SetObj* s) {
  if (!s) return;
  loadDataEx(*s, s->sprite_id, s->atlas_id);
}

ArtImageRef OstrelArt::getSpriteImage(const std::string& sprite, const std::string& atlas) {
  SheetDataRef data = sheetDataFor("image/units/" + atlas);
  if (!data) return nullptr;
  return makeArtImage("image/units/" + sprite + ".png", false, data, true);
}

OstrelArt::Downloader& OstrelArt::downloader() {
  static Downloader d;
  return d;
}

std::string OstrelArt::webTexture(const std::string& sprite) {
  // The web build keeps unit textures next to the page, downloaded into the
  // documents folder on first use.
  auto it = webTextures_.find(sprite);
  if (it == webTextures_.end()) {
    std::string file = "unit_sprite_" + sprite + ".png";
    if (!safeFileName(file, "ostrelArt")) return {};
    // The name is stored before the download ends, so repeated calls for a sprite do not start
    // another one.
    it = webTextures_.emplace(sprite, file).first;
    if (!fileExists(documentsDir() + "/" + file)) {
      // The mark goes up before the call because done may run at once; setting it afterwards would
      // then leave loading_bol true.
      loading_list[sprite] = true;
      if (downloader()) {
        downloader()("image/units/" + sprite + ".png", documentsDir() + "/" + file, [this, sprite](bool ok) {
          loading_list.erase(sprite);
          if (!ok) show_msg("error: true");
        });
      } else {
        loading_list.erase(sprite);
        show_msg("error: true");
      }
    }
  }
  return it->second;
}

void OstrelArt::loadDataEx(SetObj& s, const std::string& sprite, const std::string& atlas) {
  if (!safeFileName(sprite, "ostrelArt") || !safeFileName(atlas, "ostrelArt")) return;
  SheetDataRef data = sheetDataFor("image/units/" + atlas);
  if (!data) {
    log("ostrelArt: missing descriptor image/units/" + atlas);
    return;
  }
  if (build().optionsBuild == "html5") {
    std::string file = webTexture(sprite);
    s.image = file.empty() ? nullptr : makeArtImage(file, true, data, true);
  } else {
    s.image = makeArtImage("image/units/" + sprite + ".png", false, data, true);
  }
  if (s.image) loadTexture(*s.image);
  // The image is replaced on each call, but the sequences are built once. They follow the atlas's
  // frame order, not the picture, so a set can change its sprite and keep its animations.
  if (s.data_parsed) return;
  if (s.sequences.empty())
    for (const auto& g : groupFrames(*data, atlas)) add(s, atlas, g.name, g.start, g.count);
  s.data_parsed = true;
}

void OstrelArt::loadDataOld(const std::string& name) {
  SetObj* s = set(name);
  if (!s || !safeFileName(name, "ostrelArt")) return;
  auto it = webTextures_.find(name);
  if (it == webTextures_.end()) {
    std::string res = "image/units/" + name + ".png";
    std::string doc = "unit_sprite_" + name + ".png";
    if (fileExists(resourceRoot() + "/" + res)) {
      it = webTextures_.emplace(name, res).first;
    } else if (fileExists(documentsDir() + "/" + doc)) {
      it = webTextures_.emplace(name, doc).first;
    } else if (build().optionsBuild == "html5") {
      // Starts the download and leaves the set without a new image; a later call finds the
      // remembered name and goes on from there.
      webTexture(name);
      return;
    } else {
      show_msg("ERROR:missing textures is only for HTML5 build");
      return;
    }
  }
  SheetDataRef data = sheetDataFor("image/units/" + name);
  if (!data) return;
  s->image = makeArtImage(it->second, it->second.rfind("unit_sprite_", 0) == 0, data, true);
  if (s->image) loadTexture(*s->image);
  if (s->sequences.empty())
    for (const auto& g : groupFrames(*data, name)) add(*s, name, g.name, g.start, g.count);
  // A set with no pause animation gets one copied from idle. The flag is then set so a second call
  // does not add the copies again.
  if (!s->pause_ani) {
    setCloneAni(name, "idle", "pause");
    s->pause_ani = true;
  }
}

// ---- decor and effect sheets -------------------------------------------------

namespace {
struct Timing {
  double ms;
  int loop;  // -1: the sheet's
};
// A loop of -1 takes the value passed to add_decor: five "castle_rov" frames run 800 ms with the
// sheet's loop count, while "storm_cloud" repeats whatever the sheet says.
Timing timingOf(const std::string& id) {
  if (id == "money") return {30, -1};
  if (id == "wave") return {60, -1};
  if (id == "storm_cloud") return {80, 0};
  if (id == "green5" || id == "tree_green5") return {90, 1};
  if (id == "magic_control_undead_target_effect") return {90, 0};
  if (id == "magic_shieldOfLight_target_back" || id == "magic_shieldOfLight_target_front") return {80, 0};
  if (id == "castle_rov") return {160, -1};
  if (id == "attack_over" || id == "attack_off") return {50, -1};
  return {90, -1};
}
}  // namespace

void OstrelArt::add_decor(const std::string& sheet, int loop) {
  if (!safeFileName(sheet, "ostrelArt")) return;
  SheetDataRef data = sheetDataFor("image/" + sheet);
  if (!data) {
    log("ostrelArt: missing sheet image/" + sheet);
    return;
  }
  ArtImageRef image = makeArtImage("image/" + sheet + ".png", false, data);
  if (image) loadTexture(*image);
  infos[sheet] = data;
  // One list serves the whole sheet and is still being filled while entries are made, so an entry
  // reaches its neighbours' sequences too.
  auto seqs = std::make_shared<SequenceList>();
  for (const auto& g : groupFrames(*data, sheet)) {
    Timing t = timingOf(g.name);
    auto d = std::make_shared<DecorObj>();
    d->image = image;
    d->sequences = seqs;
    d->sprite_id = sheet;
    d->id = g.name;
    links[sheet] = d;
    // This map spans the sheets, so an id found in two of them means the one added last.
    byids[g.name] = d;
    decors.push_back(d);
    seqs->push_back({g.name, g.start, g.count, t.ms * g.count, t.loop < 0 ? loop : t.loop});
  }
}

void OstrelArt::load_decor() {
  add_decor("decor", 0);
  add_decor("decor_2", 0);
  add_decor("decor_4", 0);
}

void OstrelArt::load_gfx() {
  struct Fix {
    const char* id;
    // An empty offset leaves the entry's value as it was, while 0 stores a real zero, as for
    // "magic_resurection_target_back".
    std::optional<double> x, y;
    bool back;
  };
  static const Fix fixes[] = {
      {"magic_drain_life_cast", {}, -60, false},
      {"magic_drain_life_target", {}, -70, false},
      {"magic_poison_cast", {}, -70, false},
      {"blast", {}, -30, false},
      {"nova_in", {}, -40, false},
      {"nova_out", {}, {}, true},
      {"sword_fall", {}, -140, false},
      {"magic_wither_cast_front", 15, -70, false},
      {"magic_shieldOfLight_target_back", {}, -12, false},
      {"magic_shieldOfLight_target_front", {}, 12, false},
      {"magic_teleport_target", {}, -100, false},
      {"levelup", {}, -100, false},
      {"magic_resurection_target_back", {}, 0, false},
      {"magic_resurection_target_front", {}, -98, false},
  };
  for (const Fix& f : fixes) {
    auto it = byids.find(f.id);
    if (it == byids.end()) continue;
    if (f.x) it->second->xfix = f.x;
    if (f.y) it->second->yfix = f.y;
    if (f.back) it->second->back = true;
  }
}

// ---- the staged loader -----------------------------------------------------------

void OstrelArt::frame() {
  if (stage_ >= 6) return;
  // Counted before the work runs, so loaderDone() is already true when onLoad is called.
  ++stage_;
  switch (stage_) {
    case 1: load_decor(); break;
    case 2: load_deltas(); break;
    case 3: load_perks(); break;
    case 4:
      add_decor("gfx_all", 1);
      add_decor("gfx_hh", 1);
      break;
    // Needs the ids registered by the stage before; run earlier, the fixes for those sheets would
    // find nothing.
    case 5: load_gfx(); break;
    case 6: {
      std::string text = "loading art: " + std::to_string(static_cast<long long>(artTimer() - startedAt_)) + "ms";
      if (build().options_debug) show_msg(text);
      log(text);
      if (frameListener_) platform::events::remove(frameListener_);
      frameListener_ = 0;
      // The hook is moved out and cleared before the call, so it runs once and may set a new
      // onLoad without destroying itself.
      auto hook = std::move(onLoad);
      onLoad = nullptr;
      if (hook) hook(*this);
      break;
    }
  }
}

// ---- the recolour cache -------------------------------------------------------

bool OstrelArt::createImageShader(const std::string& path, double hue, double saturation) {
  std::string n = shaderCacheName(path, hue, saturation);
  if (!safeFileName(n, "ostrelArt")) return false;
  // A new name starts as Unknown, the enum's first value. The resource folder is looked up once
  // per name and the answer kept; the documents folder is checked afresh because baking adds files
  // to it.
  Probe& probe = cacheProbe_[n];
  if (probe == Probe::Present) return false;
  if (probe == Probe::Unknown) {
    probe = fileExists(resourceRoot() + "/cache/" + n) ? Probe::Present : Probe::Absent;
    if (probe == Probe::Present) return false;
  }
  std::string target = documentsDir() + "/" + n;
  if (fileExists(target)) return false;
  std::string source = resourceRoot() + "/" + path;
  if (path.find("..") != std::string::npos || !fileExists(source)) {
    reportBug("ostrelArt77 missing base image: " + path, path);
    return false;
  }
  return bakeTinted(source, target, hue, saturation);
}

OstrelArt::ShaderSource OstrelArt::shaderImageSource(const std::string& path, double hue, double saturation,
                                                     bool force) {
  // With force the copy is made before the search below, so a fresh bake is found in the documents
  // folder at once.
  if (force) createImageShader(path, hue, saturation);
  std::string n = shaderCacheName(path, hue, saturation);
  if (!safeFileName(n, "ostrelArt")) return {path, false, false};
  auto it = cacheProbe_.find(n);
  if (it != cacheProbe_.end() && it->second == Probe::Present) return {"cache/" + n, false, true};
  if (fileExists(documentsDir() + "/" + n)) return {n, true, true};
  log("ostrelArt: no tinted copy " + n);
  missing_shaders()[n] = {"image", path, hue, saturation};
  return {path, false, false};
}

// ---- the debug export ------------------------------------------------------------

std::string OstrelArt::debugExport() const {
  const std::string cr = "\r";
  std::string out = "<data>" + cr + "<units>" + cr;
  // The list keeps creation order, unlike the hash map, so the units come out in a stable order.
  for (const auto& sp : list) {
    const SetObj& s = *sp;
    std::string line = "<unit ";
    auto num = [&](const char* k, double v) { line += std::string(k) + "='" + numberText(v) + "' "; };
    auto txt = [&](const char* k, const std::string& v) { line += std::string(k) + "='" + v + "' "; };
    // False flags and unset optionals are left out, while plain numbers are written even at zero.
    auto flag = [&](const char* k, bool v) {
      if (v) line += std::string(k) + "='1' ";
    };
    auto optNum = [&](const char* k, const std::optional<double>& v) {
      if (v) num(k, *v);
    };
    auto optTxt = [&](const char* k, const std::optional<std::string>& v) {
      if (v) txt(k, *v);
    };
    if (s.uid) num("uid", *s.uid);
    txt("id", s.id);
    txt("sprite_id", s.sprite_id);
    num("dmg", s.dmg);
    num("vamp", s.vamp);
    num("aoe", s.aoe);
    num("lvl", s.lvl);
    num("r", s.r);
    num("s", s.s);
    num("limit", s.limit);
    txt("house", s.house);
    num("limit_per_house", s.limit_per_house);
    num("col_r", s.col_r);
    num("h", s.h);
    num("hp", s.hp);
    num("mana", s.mana);
    num("poison_power", s.poison_power);
    num("cost", s.cost);
    txt("weapon_type", s.weapon_type);
    txt("armor_type", s.armor_type);
    num("armor", s.armor);
    num("dodge", s.dodge);
    num("resist", s.resist);
    optNum("bullet_speed", s.bullet_speed);
    optTxt("bullet_art", s.bullet_art);
    optNum("damage_frame", s.damage_frame);
    flag("_rush", s._rush);
    flag("_taxman", s._taxman);
    flag("_passive", s._passive);
    flag("_holy", s._holy);
    flag("_undead", s._undead);
    flag("_goblin", s._goblin);
    flag("_animal", s._animal);
    flag("_hunter", s._hunter);
    optTxt("dmg_cast_self", s.dmg_cast_self);
    optTxt("dmg_cast_tar", s.dmg_cast_tar);
    if (!s.spells.empty()) {
      std::string joined;
      for (std::size_t i = 0; i < s.spells.size(); ++i) joined += (i ? "," : "") + s.spells[i];
      txt("spells", joined);
    }
    out += line + " />" + cr;
  }
  out += cr + "</units>" + cr + "</data>";
  return out;
}

}  // namespace vm::art
