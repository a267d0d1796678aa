// Unit sets: the set table, the building of animations from frame names and
// on-demand loading.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "art/ostrelArt.h"
#include "framework/log.h"
#include "art_fixture.h"

using arttest::frames;
using arttest::operator+;
using vm::art::OstrelArt;
using vm::art::SequenceData;
using vm::art::SetObj;

namespace {

// Names in stored order with repeats kept, because the tests check both the order and the doubled
// "_nw".
std::vector<std::string> names(const SetObj& s) {
  std::vector<std::string> out;
  for (const auto& q : s.sequences) out.push_back(q.name);
  return out;
}

TEST(ArtSets, TableRowsAndTellingValues) {
  OstrelArt art;
  ASSERT_EQ(art.list.size(), 109u);
  EXPECT_EQ(art.list.front()->id, "giant_rat");
  EXPECT_EQ(art.list.back()->id, "azir_recolor");
  int withStats = 0, speed12 = 0;
  for (std::size_t i = 0; i < art.list.size(); ++i) {
    const SetObj& s = *art.list[i];
    EXPECT_EQ(art.set(s.id), &s);
    if (s.uid) {
      // Sets with a uid are numbered 1, 2, 3 and so on in table order. A row put in the middle
      // shifts the uids after it, and this check fails if there is a gap.
      EXPECT_EQ(*s.uid, ++withStats) << s.id;
    }
    if (s.s == 12) ++speed12;
  }
  EXPECT_EQ(withStats, 98);
  EXPECT_EQ(speed12, 46);
  // The last 11 of the 109 sets have no uid, so code that reads it has to test for it first.
  for (std::size_t i = 98; i < 109; ++i) EXPECT_FALSE(art.list[i]->uid) << art.list[i]->id;

  const SetObj& rat = *art.set("giant_rat");
  EXPECT_EQ(rat.dmg, 14);
  EXPECT_EQ(rat.r, 30);
  EXPECT_EQ(rat.s, 14);
  EXPECT_EQ(rat.hp, 70);
  EXPECT_EQ(rat.col_r, 16);
  EXPECT_EQ(rat.cost, 400);
  EXPECT_EQ(rat.h, 30);
  EXPECT_EQ(rat.dodge, 35);
  EXPECT_TRUE(rat._rush && rat._animal);

  const SetObj& mb = *art.set("mag_black");
  EXPECT_EQ(mb.lvl, 4);
  EXPECT_EQ(mb.r, 180);
  EXPECT_EQ(mb.s, 10);
  EXPECT_EQ(mb.weapon_type, "staff_black");
  EXPECT_EQ(mb.damage_frame, 11);
  EXPECT_EQ(mb.dmg_cast_tar, "magic_drain_life_target");
  EXPECT_EQ(mb.spells, std::vector<std::string>{"plague"});
  EXPECT_EQ(mb.limit_per_house, 0);

  const SetObj& dragon = *art.set("dragon");
  EXPECT_EQ(dragon.r, 60);
  EXPECT_EQ(dragon.s, 8);
  EXPECT_EQ(dragon.hp, 9000);
  EXPECT_EQ(dragon.col_r, 30);
  EXPECT_EQ(dragon.h, 140);
  EXPECT_TRUE(dragon._giant);
  // The table doesn't hold this flag; loading the set's art turns it on, as the floating case in
  // AnimationRules shows.
  EXPECT_FALSE(dragon.levitating);  // only once loaded

  const SetObj& tax = *art.set("tax_collector");
  EXPECT_TRUE(tax._passive && tax._taxman);
  EXPECT_EQ(tax.house, "castle");

  const SetObj& sheep = *art.set("sheep");
  EXPECT_EQ(sheep.h, 20);
  EXPECT_EQ(sheep.shadow, "shadow_small");
  EXPECT_EQ(sheep.s, 10);
  EXPECT_EQ(sheep.hp, 100);  // defaults

  const SetObj& ramRed = *art.set("ram_red");
  // atlas_id names the sheet whose frames are used and sprite_id the picture, so a recolour can
  // share the frames of its base set.
  EXPECT_EQ(ramRed.atlas_id, "ram");
  EXPECT_EQ(ramRed.sprite_id, "ram_red");
  EXPECT_EQ(ramRed.h, 12);
  EXPECT_EQ(art.set("azir_recolor")->atlas_id, "azir");
  EXPECT_EQ(art.set("azir_recolor")->h, 68);
  EXPECT_EQ(art.set("witch")->atlas_id, "witch");
  EXPECT_EQ(art.set("dragonheads2")->shadow, "shadow_huge");
  EXPECT_EQ(art.set("ninja")->shadow, "shadow_chi");
  EXPECT_EQ(art.set("elf")->s, 16);
  EXPECT_EQ(art.set("warrior")->s, 12);
  EXPECT_EQ(OstrelArt::sides().size(), 9u);
}

// Neither animation has a direction in its name, so each gives itself plus nine directional
// copies: 2 * 10 = 20 sequences.
TEST(ArtSets, WorkedExampleTornado) {
  arttest::ResourceRoot root;
  // The numbers in the frame names don't count, gaps included. Position does: death takes frames 1
  // to 3 and go starts at 4, although its names begin at Frame10.
  root.unitAtlas("tornado", {"tornado_death/Frame00", "tornado_death/Frame01", "tornado_death/Frame05",
                             "tornado_go/Frame10", "tornado_go/Frame11", "tornado_go/Frame12", "tornado_go/Frame13"});
  OstrelArt art;
  SetObj& s = *art.set("tornado");
  art.loadDataByObj(&s);
  ASSERT_TRUE(s.image);
  ASSERT_EQ(s.sequences.size(), 20u);
  // "_nw" opens and closes the ring of nine directions, so it appears twice for each animation.
  const std::vector<std::string> want = {"death",   "death_nw", "death_w", "death_sw", "death_s",
                                         "death_se", "death_e", "death_ne", "death_n", "death_nw",
                                         "go",      "go_nw",    "go_w",    "go_sw",    "go_s",
                                         "go_se",   "go_e",     "go_ne",   "go_n",     "go_nw"};
  EXPECT_EQ(names(s), want);
  // Three frames at 90 give 270 and death plays once. go has four frames, so 360, and loops
  // without end (0).
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.sequences[i], (SequenceData{want[i], 1, 3, 270, 1}));
  for (int i = 10; i < 20; ++i) EXPECT_EQ(s.sequences[i], (SequenceData{want[i], 4, 4, 360, 0}));
  EXPECT_TRUE(s.data_parsed);
}

// One atlas and the exact result of loading it. The three flags default to false, so a case names
// only those it expects to be set.
struct SeqCase {
  const char* what;
  std::string atlas;
  std::vector<std::string> frameNames;
  std::vector<SequenceData> expect;  // exactly these, in order
  bool superAttack = false, pauseAni = false, levitating = false;
};

TEST(ArtSets, AnimationRules) {
  // Run time is 90 per frame, except for pause at 171: 4 frames give 684. A reload normally reuses
  // the first frame of its attack, so attack_se at 1 to 3 gives reload_se at 1 with one frame.
  // Frames group only while neighbours share a name, so zzz, x, zzz makes three groups; the
  // "warrior_" prefix is removed before comparing.
  const std::vector<SeqCase> cases = {
      {"directional pause is slower and marks the set",
       "warrior",
       frames("warrior_pause_s", 4),
       {{"pause_s", 1, 4, 684, 1}},
       false,
       true},
      {"directional attack adds a one-frame reload",
       "warrior",
       frames("warrior_attack_se", 3) + frames("warrior_go_s", 2) + frames("warrior_going_s", 2) +
           frames("warrior_idle_s", 2),
       {{"attack_se", 1, 3, 270, 1},
        {"reload_se", 1, 1, 90, 1},
        {"go_s", 4, 2, 180, 0},
        {"going_s", 6, 2, 180, 1},
        {"idle_s", 8, 2, 180, 1}}},
      {"super attack marks the set",
       "knight",
       frames("knight_super_attack_sw", 2),
       {{"super_attack_sw", 1, 2, 180, 1}},
       true},
      {"death played once",
       "knight",
       frames("knight_death_s", 5),
       {{"death_s", 1, 5, 450, 1}}},
      {"floating sheet repeats its idle as reload and ignores attack",
       "dragon",
       frames("dragon_attack_s", 2) + frames("dragon_idle_s", 3),
       {{"attack_s", 1, 2, 180, 1}, {"idle_s", 3, 3, 270, 1}, {"reload_s", 3, 3, 270, 0}},
       false,
       false,
       true},
      {"mermaid reloads from go only",
       "mermaid",
       frames("mermaid_attack_s", 2) + frames("mermaid_go_s", 3),
       {{"attack_s", 1, 2, 180, 1}, {"go_s", 3, 3, 270, 0}, {"reload_s", 3, 1, 90, 0}}},
      {"renekton reloads from attack and idle",
       "renekton",
       frames("renekton_attack_s", 2) + frames("renekton_idle_s", 2),
       {{"attack_s", 1, 2, 180, 1}, {"reload_s", 1, 1, 90, 1}, {"idle_s", 3, 2, 180, 1}, {"reload_s", 3, 1, 90, 1}}},
      {"a name that comes back makes a second group",
       "warrior",
       {"warrior_zzz/1", "x/1", "zzz/1", "zzz/2"},
       {{"zzz", 1, 1, 90, 1}, {"x", 2, 1, 90, 1}, {"zzz", 3, 2, 180, 1}}},
  };
  for (const auto& c : cases) {
    // A new folder and art object for each case, because a loaded set keeps its sequences and
    // flags.
    arttest::ResourceRoot root;
    root.unitAtlas(c.atlas, c.frameNames);
    OstrelArt art;
    SetObj& s = *art.set(c.atlas);
    art.loadDataByObj(&s);
    // Compares whole lists, so an extra, missing or reordered sequence fails as well.
    EXPECT_EQ(s.sequences, c.expect) << c.what;
    EXPECT_EQ(s.super_attack, c.superAttack) << c.what;
    EXPECT_EQ(s.pause_ani, c.pauseAni) << c.what;
    EXPECT_EQ(s.levitating, c.levitating) << c.what;
  }
}

// A bare name gives 1 + 9 = 10 sequences. pause is the exception: it stays single and runs at 171
// per frame, 342 for two. A bare attack adds no reload, unlike a directional one.
TEST(ArtSets, BareAnimationsGetNineDirectionalCopies) {
  struct Bare {
    std::string name;
    double time;
    int loop;
    bool superAttack, pauseAni;
    std::size_t total;
  };
  for (const Bare& b : std::vector<Bare>{{"super_attack", 180, 1, true, false, 10},
                                         {"attack", 180, 1, false, false, 10},
                                         {"fly", 180, 1, false, false, 10},
                                         {"pause", 342, 1, false, false, 1}}) {
    arttest::ResourceRoot root;
    root.unitAtlas("warrior", frames("warrior_" + b.name, 2));
    OstrelArt art;
    SetObj& s = *art.set("warrior");
    art.loadDataByObj(&s);
    ASSERT_EQ(s.sequences.size(), b.total) << b.name;
    EXPECT_EQ(s.sequences[0], (SequenceData{b.name, 1, 2, b.time, b.loop}));
    if (b.total > 1) {
      EXPECT_EQ(s.sequences[1].name, b.name + "_nw");
      EXPECT_EQ(s.sequences[9].name, b.name + "_nw");
      // The copies share the frames, time and loop count of the bare animation; only the name
      // differs.
      EXPECT_EQ(s.sequences[8], (SequenceData{b.name + "_n", 1, 2, 180, b.loop}));
    }
    EXPECT_EQ(s.super_attack, b.superAttack) << b.name;
    EXPECT_EQ(s.pause_ani, b.pauseAni) << b.name;
  }
}

TEST(ArtSets, RecolourUsesItsOwnTextureAndBuildsOnce) {
  arttest::ResourceRoot root;
  root.unitAtlas("ram", frames("ram_idle_s", 2) + frames("ram_go_w", 2));
  root.picture("image/units/ram_red.png", 255, 0, 0);
  OstrelArt art;
  SetObj& s = *art.set("ram_red");
  art.loadDataByObj(&s);
  ASSERT_TRUE(s.image);
  EXPECT_EQ(s.image->texture, root.dir() + "/image/units/ram_red.png");
  // The sequences come in name order, go_w before idle_s, although the atlas above was given
  // idle_s first.
  EXPECT_EQ(names(s), (std::vector<std::string>{"go_w", "idle_s"}));
  art.loadDataByObj(&s);
  // A second load must not append the same sequences again.
  EXPECT_EQ(s.sequences.size(), 2u);
  // The plain ram is untouched; releasing keeps sequences, the next load only
  // recreates the image.
  EXPECT_TRUE(art.set("ram")->sequences.empty());
  art.releaseArt();
  EXPECT_FALSE(s.image);
  art.loadDataByObj(&s);
  EXPECT_TRUE(s.image);
  EXPECT_EQ(s.sequences.size(), 2u);
  art.loadDataByObj(nullptr);  // ignored
}

TEST(ArtSets, MissingArtLeavesImageAbsent) {
  arttest::ResourceRoot root;
  root.descriptor("image/units/golem", frames("golem_idle_s", 2));  // no texture
  OstrelArt art;
  SetObj& golem = *art.set("golem");
  art.loadDataByObj(&golem);
  EXPECT_FALSE(golem.image);
  // Sequences come from the descriptor alone, so a set can have animations and still no image.
  // Callers have to check image before drawing.
  EXPECT_EQ(golem.sequences.size(), 1u);  // the descriptor still names its animations
  SetObj& ent = *art.set("ent");          // neither descriptor nor texture
  art.loadDataByObj(&ent);
  EXPECT_FALSE(ent.image);
  EXPECT_TRUE(ent.sequences.empty());
}

// The old loader adds a pause copy of each idle after all the others, in the same order. The copy
// keeps the idle's time, so two frames take 180 and not the 342 of a real pause.
TEST(ArtSets, OldLoaderClonesIdleAsPause) {
  arttest::ResourceRoot root;
  root.unitAtlas("orc", frames("orc_idle_s", 2) + frames("orc_idle_w", 1));
  OstrelArt art;
  art.loadDataOld("orc");
  const SetObj& s = *art.set("orc");
  EXPECT_EQ(names(s), (std::vector<std::string>{"idle_s", "idle_w", "pause_s", "pause_w"}));
  EXPECT_EQ(s.sequences[2], (SequenceData{"pause_s", 1, 2, 180, 1}));
  EXPECT_TRUE(s.pause_ani);
  // The second text has to stand at the start of the first; "reidle_s" contains "idle" but doesn't
  // begin with it.
  EXPECT_TRUE(OstrelArt::check_etxt("idle_s", "idle"));
  EXPECT_FALSE(OstrelArt::check_etxt("reidle_s", "idle"));
}

TEST(ArtSets, NamesFromDataStayInsideTheirFolder) {
  arttest::ResourceRoot root;
  OstrelArt art;
  SetObj& s = art.iniSet("evil");
  std::vector<std::string> lines;
  auto old = vm::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  // Each of the two names is checked by itself: this call has the bad one first, the next call has
  // it second. A slash is enough for a refusal, even without "..", and add_decor refuses a
  // backslash too.
  art.loadDataEx(s, "../../secret", "evil");
  art.loadDataEx(s, "evil", "a/b");
  art.add_decor("..\\gfx", 1);
  // Put back before the checks, because an ASSERT that returns early would leave a sink pointing
  // at the dead local lines.
  vm::setLogSink(old);
  EXPECT_FALSE(s.image);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) EXPECT_NE(l.find("refused file name"), std::string::npos) << l;
}

}  // namespace
