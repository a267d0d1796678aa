// Effects on the display: sprites of the shipped effect sheets by id and by
// sheet, their fix-ups, recoloured sheets and tinted pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "art/art_files.h"
#include "art/artDisplay.h"
#include "art/ostrelArt.h"
#include "art/recolour.h"
#include "framework/log.h"
#include "support/testkit.h"

using vm::art::OstrelArt;

namespace {

// Loads the shipped effect art and checks what reaches the display: the ids and their sequences,
// sprites made by id or by sheet name, and the choice between a plain picture and a recoloured
// copy in the documents folder. The tests look into byids and links with at(), which throws on a
// missing key, so loading has to be finished when this constructor returns; that is why it runs
// frame() after adding the decor sheets. The last two tests share the documents folder with other
// runs and delete their files before and after use.
struct LoadedArt {
  OstrelArt art;
  LoadedArt() {
    art.add_decor("stuff2", 1);
    art.add_decor("stuff3", 1);
    for (int i = 0; i < 6; ++i) art.frame();
  }
};

TEST(ArtEffects, EveryNamedAnimationIdIsShipped) {
  LoadedArt a;
  const std::vector<std::string> ids = {
      "money", "wave", "storm_cloud", "green5", "tree_green5", "magic_control_undead_target_effect",
      "magic_shieldOfLight_target_back", "magic_shieldOfLight_target_front", "castle_rov", "attack_over",
      "attack_off", "magic_drain_life_cast", "magic_drain_life_target", "magic_poison_cast", "blast", "nova_in",
      "nova_out", "sword_fall", "magic_wither_cast_front", "magic_teleport_target", "levelup",
      "magic_resurection_target_back", "magic_resurection_target_front", "ice_on", "ice_off", "chest_box",
      "crypta_temple_2_on", "spikes3", "exp_blue", "blood_drop", "heal_weak", "blood_spray1", "blood_spray2",
      "magic_blessing_hero_front", "build_crash_small", "nova", "drain_life", "heal"};
  // Counting instead of calling at() lets the loop go on, so one run names each missing id.
  for (const auto& id : ids) EXPECT_TRUE(a.art.byids.count(id)) << id;
  // The shipped sheets keep the frame layout the loader relies on.
  const auto& ice = *a.art.byids.at("ice_on")->sequences;
  // The two sequences adjoin: the first takes frames 1 to 16, so the second starts at 17. These
  // are compared by position, so reordering the sheet's sequences fails here too.
  EXPECT_EQ(ice[0], (vm::art::SequenceData{"ice_off", 1, 16, 1440, 1}));
  EXPECT_EQ(ice[1], (vm::art::SequenceData{"ice_on", 17, 16, 1440, 1}));
  const auto& d2 = *a.art.byids.at("chest_box")->sequences;
  EXPECT_EQ(d2[0], (vm::art::SequenceData{"chest_box", 1, 1, 90, 0}));
  // Searched by name, so its place in the list is free. The end check must come before the
  // dereference below.
  auto crypt = std::find_if(d2.begin(), d2.end(), [](const auto& s) { return s.name == "crypta_temple_2_on"; });
  ASSERT_NE(crypt, d2.end());
  EXPECT_EQ(*crypt, (vm::art::SequenceData{"crypta_temple_2_on", 15, 8, 720, 0}));
}

TEST(ArtEffects, SpritesByIdAndBySheet) {
  vmtest::Kit kit;
  LoadedArt a;
  auto group = vm::platform::newGroup(kit.stage());
  // This id is shifted on the way in: y goes in as 200 with scale 2 and the sprite stands at 0,
  // while x stays as given.
  auto up = a.art.addGfxByID(group, 100, 200, "levelup", 2);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->x, 100);
  EXPECT_EQ(up->y, 0);
  EXPECT_EQ(up->xScale, 2);
  EXPECT_EQ(up->sequence(), "levelup");
  EXPECT_TRUE(up->isPlaying());
  EXPECT_EQ(up->parent(), group.get());

  // The counterpart to the shifted id: y stays 20, and what marks this one is the back flag on its
  // record.
  auto nova = a.art.addGfxByID(group, 10, 20, "nova_out");
  ASSERT_TRUE(nova);
  EXPECT_EQ(nova->y, 20);
  EXPECT_TRUE(a.art.byids.at("nova_out")->back);

  // No sequence is named here, so the sheet call has to choose the starting one itself.
  auto ice = a.art.addGfxEx(group, 5, 5, "stuff3");
  ASSERT_TRUE(ice);
  EXPECT_EQ(ice->sequence(), "ice_on");

  std::vector<std::string> lines;
  // The sink holds a reference to the local lines, so the old one must be back before the test
  // ends. It is restored before the unknown names are tried, which keeps the count at one line for
  // each absent coordinate.
  auto old = vm::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_FALSE(a.art.addGfxEx(group, std::nullopt, 5, "stuff3"));
  EXPECT_FALSE(a.art.addGfxByID(group, 5, std::nullopt, "blast"));
  vm::setLogSink(old);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_FALSE(a.art.addGfxByID(group, 1, 1, "never_loaded"));
  EXPECT_FALSE(a.art.addGfxEx(group, 1, 1, "no_sheet"));

  // A once-effect stops on its last frame.
  auto blast = a.art.addGfxByID(group, 50, 50, "blast");
  ASSERT_TRUE(blast);
  kit.advance(2000);
  EXPECT_FALSE(blast->isPlaying());
  // Frames count from 1, so the last frame's number equals the number of frames.
  EXPECT_EQ(blast->frame(), blast->numFrames());
  // A looping decor keeps playing.
  auto cloud = a.art.addGfxByID(group, 50, 50, "storm_cloud");
  kit.advance(2000);
  EXPECT_TRUE(cloud->isPlaying());
}

TEST(ArtEffects, RecolouredSheetFromTheDocumentsOrThePlainOne) {
  vmtest::Kit kit;
  LoadedArt a;
  const std::string name = vm::art::shaderSheetName("gfx_hh", 90, 1);
  // Without this a copy left by an earlier run would be picked up by the first call, and copy_file
  // below would fail on the existing target.
  std::filesystem::remove(vm::art::documentsDir() + "/" + name);
  vm::art::missing_shaders().clear();
  auto plain = a.art.addGfxEx(kit.stage(), 1, 1, "gfx_hh", 1, 90, 1);
  ASSERT_TRUE(plain);
  // Asserted before the lookup with [], which would itself insert an empty entry for a missing
  // name.
  ASSERT_EQ(vm::art::missing_shaders().count(name), 1u);
  EXPECT_EQ(vm::art::missing_shaders()[name].utype, "atlas");
  EXPECT_EQ(plain->sheet, vm::art::sheetOf(*a.art.links.at("gfx_hh")->image));
  // A recoloured copy placed in the documents folder is used.
  std::filesystem::copy_file(std::string(VM_SOURCE_DIR) + "/image/gfx_hh.png",
                             vm::art::documentsDir() + "/" + name);
  // Same arguments as before, so the call must look in the documents folder again and not settle
  // for the plain sheet it gave the first time. The copy has the same pixels; only the differing
  // sheet object shows which file was used.
  auto tinted = a.art.addGfxEx(kit.stage(), 1, 1, "gfx_hh", 1, 90, 1);
  ASSERT_TRUE(tinted);
  EXPECT_NE(tinted->sheet, plain->sheet);
  std::filesystem::remove(vm::art::documentsDir() + "/" + name);
}

TEST(ArtEffects, TintedPictureIsShownFromItsBakedCopy) {
  vmtest::Kit kit;
  OstrelArt art;
  const std::string path = "image/unitsShadow/shadow_mid.png";
  const std::string name = vm::art::shaderCacheName(path, 200, 0.5);
  // Removed first, so that the file found after the call proves this call baked it.
  std::filesystem::remove(vm::art::documentsDir() + "/" + name);
  auto img = art.newShaderImage(kit.stage(), path, 200, 0.5, true);
  ASSERT_TRUE(img);
  EXPECT_TRUE(std::filesystem::exists(vm::art::documentsDir() + "/" + name));
  // The key names the file the texture came from, which tells the baked copy from the source
  // picture without comparing pixels.
  EXPECT_NE(img->texture->key.find(name), std::string::npos);
  std::filesystem::remove(vm::art::documentsDir() + "/" + name);
  // 201 gives another cache name than 200, so the copy baked above cannot answer for it, and with
  // false as the last argument the source picture is shown.
  auto plain = art.newShaderImage(kit.stage(), path, 201, 0.5, false);  // never baked: the plain picture
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->texture->key.find(path), std::string::npos);
}

}  // namespace
