// The sprite offset table: the four files, their readers and derived keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "art/ostrelArt.h"
#include "art/sheetData.h"
#include "art/tavikDeltas.h"
#include "art_fixture.h"

using vm::art::Offset;
using vm::art::TavikDeltas;

namespace {

// Feeds offset text to the table's readers and compares the keys and values that come out, first
// from short inline records, then from files in a throw-away resource folder, then from the
// shipped files. The inline cases go through load(), which picks the reader by file number, into a
// table of their own. The last test ties the shipped offsets to the frame boxes of the unit
// sheets, so changing one without the other fails there.
struct Expect {
  std::string key;
  std::optional<Offset> value;  // nothing: key must be absent
};

// A size of 0 switches the count check off, so a case that expects an empty table cannot say so
// through size; it has to list the absent keys in expect.
struct Case {
  const char* what;
  int file;  // 1..4
  std::string text;
  std::vector<Expect> expect;
  std::size_t size = 0;  // 0: not checked
};

// The second argument decides whether x survives: with 0 the record 10,-24 gives {0, 12}, with 1
// it gives {10, 12}. In both, y is halved and its sign turned. A file number outside 1 to 4 loads
// nothing.
void load(TavikDeltas& d, int file, const std::string& text) {
  if (file == 1) d.load_offsets(text, 0);
  if (file == 2 || file == 3) d.load_offsets(text, 1);
  if (file == 4) d.load_vell_offsets(text);
}

TEST(Deltas, RecordsAndDerivedKeys) {
  const std::vector<Case> cases = {
      {"path record in file 2",
       2,
       "units/warrior/warrior_attack_s:10,-24;",
       {{"warrior_attack_s", Offset{10, 12}}, {"warrior_reload_s", Offset{10, 12}}},
       2},
      {"file 1 gives no x", 1, "units/warrior/warrior_attack_s:10,-24;", {{"warrior_attack_s", Offset{0, 12}}}},
      {"line break before a path stays out of the key",
       3,
       "a/orc_go_s:1,2;\nunits/orc/orc_idle_s:4,6;",
       {{"orc_go_s", Offset{1, -1}}, {"orc_idle_s", Offset{4, -3}}},
       2},
      {"numbers may carry white space", 2, "x_idle_w: 3 , -4 ;", {{"x_idle_w", Offset{3, 2}}}},
      {"bad records are skipped",
       2,
       "noseparator;nocomma:5;bad_x:a,2;bad_y:1,b;:1,2;ok_idle_s:2,2",
       {{"ok_idle_s", Offset{2, -1}}, {"bad_x", std::nullopt}, {"nocomma", std::nullopt}},
       1},
      {"file 4 keeps the whole name and skips short records",
       4,
       "units/a/hero_idle_s:2,4;\n;x_go_s:1,1;",
       {{"units/a/hero_idle_s", Offset{2, -2}}, {"x_go_s", Offset{1, -0.5}}, {"hero_idle_s", std::nullopt}},
       2},
      {"file 4 line break before a name is part of the key",
       4,
       "a_go_s:1,1;\nb_go_s:2,2;",
       {{"\nb_go_s", Offset{2, -1}}, {"b_go_s", std::nullopt}}},
      {"amazon copies, reload from the record's own key only",
       2,
       "amazon_attack_s:1,2;",
       {{"amazon_attack_s", Offset{1, -1}},
        {"amazon2_attack_s", Offset{1, -1}},
        {"amazon3_attack_s", Offset{1, -1}},
        {"amazon_reload_s", Offset{1, -1}},
        {"amazon2_reload_s", std::nullopt}},
       4},
      {"mermaid attack gives no reload", 2, "mermaid_attack_s:1,2;", {{"mermaid_reload_s", std::nullopt}}, 1},
      {"mermaid and medusa go give reload",
       2,
       "mermaid_go_s:1,2;medusa_go_w:3,4",
       {{"mermaid_reload_s", Offset{1, -1}}, {"medusa_reload_w", Offset{3, -2}}},
       4},
      {"evil mage idle gives pause",
       2,
       "mag_evil_idle_sw:2,8;",
       {{"mag_evil_pause_sw", Offset{2, -4}}},
       2},
      {"a trailing separator adds no empty record", 2, "a_go_s:1,1;", {}, 1},
  };
  // A new table for each case keeps keys of an earlier case from satisfying or breaking a later
  // one.
  for (const auto& c : cases) {
    TavikDeltas d;
    load(d, c.file, c.text);
    for (const auto& e : c.expect) {
      const Offset* got = d.find(e.key);
      if (e.value) {
        // Must stop the test on null, as the next line dereferences the pointer; the cases after
        // it are then not run.
        ASSERT_NE(got, nullptr) << c.what << ": " << e.key;
        EXPECT_EQ(*got, *e.value) << c.what << ": " << e.key;
      } else {
        EXPECT_EQ(got, nullptr) << c.what << ": " << e.key;
      }
    }
    // The count catches derived keys nobody listed: the amazon record must give three attack keys
    // and one reload key, 4 in all.
    if (c.size) {
      EXPECT_EQ(d.deltas.size(), c.size) << c.what;
    }
  }
}

TEST(Deltas, FilesLoadInOrderAndLaterWritesWin) {
  // Has to stand before load_deltas(), which would otherwise read the real resource folder; its
  // destructor puts that folder back for the next test.
  arttest::ResourceRoot root;
  root.write("data/ostrel_export.txt", "units/warrior/warrior_idle_s:50,-10;");
  // file 2 is missing: the others are still read
  root.write("data/ostrel_export_3.txt", "units/warrior/warrior_attack_s:10,-24;\nunits/x/warrior_idle_s:7,-2;");
  // The name is written without a folder because this reader keeps names whole; with "units/..."
  // in front it would make a new key and replace nothing.
  root.write("data/vell_deltas_4.txt", "warrior_attack_s:3,4;\n");
  TavikDeltas d;
  d.load_deltas();
  // File 1 gives {0, 5} and file 3 then writes {7, 1} over it, since both paths shorten to the
  // same key.
  EXPECT_EQ(*d.find("warrior_idle_s"), (Offset{7, 1}));
  // The file-4 record replaces the record and then its derived key.
  EXPECT_EQ(*d.find("warrior_attack_s"), (Offset{3, -2}));
  EXPECT_EQ(*d.find("warrior_reload_s"), (Offset{3, -2}));
  // Idle, attack and reload of the warrior: overwriting adds no entries.
  EXPECT_EQ(d.deltas.size(), 3u);
}

TEST(Deltas, ShippedFilesPutEveryFigureOnTheGround) {
  TavikDeltas d;
  d.load_deltas();
  for (const char* key : {"warrior_idle_s", "warrior_attack_se", "warrior_reload_se", "dragon_go_nw",
                          "giant_rat_death_sw", "ram_idle_w", "mermaid_reload_s", "tornado_go_s"})
    EXPECT_NE(d.find(key), nullptr) << key;
  // The sprite is centred on its frame box and raised by 12 more: the box's
  // ground line (4 above its bottom) must land on the unit's position.
  vm::art::OstrelArt art;
  for (const auto& s : art.list) {
    // Their offsets are looked up by atlas_id, so a recolour would only repeat the check of the
    // unit that owns the atlas.
    if (s->atlas_id != s->id) continue;  // recolours share their atlas
    for (const char* anim : {"idle_s", "go_nw", "attack_sw", "death_se"}) {
      const Offset* o = d.find(s->atlas_id + "_" + anim);
      ASSERT_NE(o, nullptr) << s->id << " " << anim;
      auto data = vm::art::sheetDataFor("image/units/" + s->atlas_id);
      ASSERT_TRUE(data) << s->id;
      double boxH = data->frames.front().sourceHeight;
      // Worked example: a box 64 high with s->h below 76 needs y near 12 - 32 + 4 = -16, and from
      // 76 up near -12, because the ground margin doubles to 8. One unit of slack is allowed. The
      // first frame's height stands for the whole sheet.
      EXPECT_NEAR((o->y - 12) + boxH / 2 - 4 * (s->h >= 76 ? 2 : 1), 0, 1) << s->id << " " << anim;
      EXPECT_EQ(o->x, 0) << s->id;
    }
  }
}

}  // namespace
