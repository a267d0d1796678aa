// The art library `game_art`: the 109 unit art sets (one per creature skin)
// and their named animations, built from the frame names of each set's sheet
// the first time the set loads; the decor and effect sheets with the effect
// operations; the recolour cache of tinted pictures; and the staged loader
// that spreads the start-up loading over six frames and then calls onLoad.
// It starts as the sprite offset table (TavikDeltas).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "art/sheetData.h"
#include "art/tavikDeltas.h"
#include "platform/display.h"
#include "platform/sheet.h"

namespace vm::art {

// One named animation of a sprite.
struct SequenceData {
  std::string name;
  int start = 1;      // first frame, counting from 1 in descriptor order
  int count = 1;      // consecutive frames
  double time = 90;   // one run of all frames, ms
  int loopCount = 0;  // 0 repeat for ever, 1 play once and stop on the last frame
  bool operator==(const SequenceData&) const = default;
};
using SequenceList = std::vector<SequenceData>;

// A texture cut into frames by its descriptor (an image sheet). The
// texture itself is loaded on first use by the display.
struct ArtImage {
  std::string texture;  // full path of the picture
  std::string name;     // the picture's name in its folder
  bool inDocuments = false;
  bool pixelArt = false;  // nearest-neighbour sampling
  SheetDataRef data;
  platform::SheetRef sheet;  // the display's image sheet, once loaded
};
using ArtImageRef = std::shared_ptr<ArtImage>;

// One unit art set.
struct SetObj {
  std::string id, sprite_id, atlas_id;
  SequenceList sequences;
  ArtImageRef image;
  bool data_parsed = false;
  bool super_attack = false;
  bool pause_ani = false;
  bool levitating = false;
  // Written by the battle's unit object: layer picture found / found missing.
  std::optional<bool> _sprite_hair, _sprite_scin, _sprite_extra1, _sprite_extra2, _sprite_extra3;
  double h = 50;
  std::string shadow = "shadow_mid";
  double s = 10;
  // Combat values (the battle's unit object gives them their effect).
  double lvl = 0, dmg = 0, chain = 1, r = 16, col_r = 16, hp = 100, aoe = 0, vamp = 0, regen = 0, healing = 100,
         mana = 0;
  std::vector<std::string> spells;
  double poison_power = 0, armor = 0, dodge = 0, resist = 0, repair = 0, destroyer = 100, finisher = 0,
         armorreducion = 0, dmg_crit_c = 0, dmg_crit_v = 150, stun_c = 0, stun_v = 2000;
  std::string weapon_type = "monster_stuff", armor_type = "monster_def";
  bool _passive = false;
  std::optional<double> damage_frame, bullet_speed;
  std::optional<std::string> bullet_art, dmg_cast_self, dmg_cast_tar;
  bool _rush = false, _holy = false, _undead = false, _giant = false, _taxman = false;
  // Values only the debug export writes.
  std::optional<int> uid;
  double cost = 10, limit = 0, limit_per_house = 5;
  std::string house;
  bool _goblin = false, _animal = false, _hunter = false;

  // The sequence of that name (the first one when there are two).
  const SequenceData* sequence(const std::string& name) const;
};

// One animation of a decor or effect sheet.
struct DecorObj {
  ArtImageRef image;                       // shared by the sheet's animations
  std::shared_ptr<SequenceList> sequences;  // shared by the sheet's animations
  std::string sprite_id;                    // the sheet name
  std::string id;                           // the animation id
  std::optional<double> xfix, yfix;
  bool back = false;
};
using DecorRef = std::shared_ptr<DecorObj>;

// Frame groups of a sheet: consecutive frames with one animation name.
struct FrameGroup {
  std::string name;
  int start = 1;
  int count = 0;
};
// The animation name of frame name F in sheet S: the part before the first
// slash (or backslash), with a leading "S_" dropped.
std::string animationNameOf(const std::string& sheet, const std::string& frameName);
std::vector<FrameGroup> groupFrames(const SheetData& data, const std::string& sheet);

// The shortest decimal text of a number with at most 14 significant digits.
std::string numberText(double v);
// The recolour cache name of picture path tinted by hue and saturation.
std::string shaderCacheName(const std::string& path, double hue, double saturation);
// The name of a recoloured effect sheet.
std::string shaderSheetName(const std::string& sheet, double hue, double saturation);

// A request that found no tinted copy (kept for diagnosis).
struct MissingShader {
  std::string utype;  // "image" or "atlas"
  std::string pathOrId;
  double hue = 0, saturation = 0;
};
std::map<std::string, MissingShader>& missing_shaders();

class OstrelArt : public TavikDeltas {
 public:
  // The nine directions, nw first and last.
  static const std::vector<std::string>& sides();
  // True when the first "_"-piece of text equals word.
  static bool check_etxt(const std::string& text, const std::string& word);

  // Builds the set table; in debug builds writes the debug export; listens
  // to the frame events, which run the staged loader's stages (frame()),
  // one per frame, until the sixth has run.
  OstrelArt();
  ~OstrelArt();
  OstrelArt(const OstrelArt&) = delete;
  OstrelArt& operator=(const OstrelArt&) = delete;

  std::unordered_map<std::string, SetObj*> sets;
  std::vector<std::unique_ptr<SetObj>> list;
  std::unordered_map<std::string, DecorRef> links;  // sheet -> its last animation
  std::vector<DecorRef> decors;
  std::unordered_map<std::string, SheetDataRef> infos;
  std::unordered_map<std::string, DecorRef> byids;
  std::unordered_map<std::string, bool> loading_list;
  std::unordered_map<std::string, bool> perks;
  std::function<void(OstrelArt&)> onLoad;

  SetObj* set(const std::string& name) const;

  SetObj& iniSet(const std::string& name);
  void setStats(SetObj& set, double level, double damage, double range, double speed, double hitPoints,
                double radius, const std::string& weaponType, const std::string& armorType, double cost);
  void add(SetObj& set, const std::string& sheet, const std::string& name, int start, int count);

  void setCloneAni(const std::string& setName, const std::string& from, const std::string& to);
  bool loading_bol() const;
  void releaseArt();
  void loadDataByObj(SetObj* set);
  ArtImageRef getSpriteImage(const std::string& sprite, const std::string& atlas);
  void loadDataEx(SetObj& set, const std::string& sprite, const std::string& atlas);
  void loadDataOld(const std::string& name);
  void add_decor(const std::string& sheet, int loop);
  void load_decor();
  void load_gfx();
  void load_perks() {}

  // The staged loader: one stage per call, stages 1 to 6.
  void frame();
  int stage() const { return stage_; }
  bool loaderDone() const { return stage_ >= 6; }

  // The recolour cache. createImageShader bakes the tinted copy of a
  // resource picture into the documents folder once; true when it baked.
  bool createImageShader(const std::string& path, double hue, double saturation);
  // Where newShaderImage takes the picture from: "cache/N" among the
  // resources, N in the documents folder, or the plain picture (a miss).
  struct ShaderSource {
    std::string name;  // in the resources, or the documents folder when inDocuments
    bool inDocuments = false;
    bool tinted = false;
  };
  ShaderSource shaderImageSource(const std::string& path, double hue, double saturation, bool force);

  // Effects: a playing sprite of a sheet's last animation (addGfxEx) or of
  // an animation id (addGfxByID) at (x, y) in parent; nothing (false) when x
  // or y is missing or the sheet or id was never loaded. Hue and saturation
  // pick a recoloured copy of the sheet from the documents folder.
  platform::SpriteRef addGfxEx(const platform::GroupRef& parent, std::optional<double> x, std::optional<double> y,
                               const std::string& sheet, double scale = 1, std::optional<double> hue = {},
                               std::optional<double> saturation = {});
  platform::SpriteRef addGfxByID(const platform::GroupRef& parent, std::optional<double> x, std::optional<double> y,
                                 const std::string& id, double scale = 1, std::optional<double> hue = {},
                                 std::optional<double> saturation = {});
  // The tinted picture in parent (baked first with force), else the plain one.
  platform::ImageRef newShaderImage(const platform::GroupRef& parent, const std::string& path, double hue,
                                    double saturation, bool force = false);
  // The web build's pictures: shown from the documents folder, downloaded
  // there on first use (then shown when parent is still on the display).
  platform::ImageRef newImage(const platform::GroupRef& parent, const std::string& path, std::optional<double> x = {},
                              std::optional<double> y = {});

  // The debug export's text ("units_data.xml").
  std::string debugExport() const;

  // The web build's texture download: url (relative to the page), target
  // file in the documents folder, and the call when it ends.
  using Downloader = std::function<void(const std::string& url, const std::string& target,
                                        std::function<void(bool ok)> done)>;
  static Downloader& downloader();

 private:
  void buildTable();
  std::string webTexture(const std::string& sprite);

  int stage_ = 0;
  double startedAt_ = 0;
  std::uint64_t frameListener_ = 0;
  std::unordered_map<std::string, std::string> webTextures_;  // sprite -> documents file
  enum class Probe { Unknown, Present, Absent };
  std::unordered_map<std::string, Probe> cacheProbe_;
};

// The game's one art library: the start-up makes it (game_art() =
// std::make_unique<OstrelArt>()) and sets its onLoad; empty before that.
std::unique_ptr<OstrelArt>& game_art();

// Milliseconds since the program started (monotonic).
double artTimer();  // the helper library's getTimer

}  // namespace vm::art
