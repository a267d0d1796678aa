// The staged loader, decor and effect sheets, the recolour cache, the web
// build's downloads and the debug export.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "art/art_files.h"
#include "art/ostrelArt.h"
#include "art/recolour.h"
#include "art_fixture.h"
#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "platform/events.h"
#include "support/testkit.h"

using arttest::frames;
using arttest::operator+;
using vm::art::OstrelArt;
using vm::art::SequenceData;
using vm::art::SetObj;

namespace {

// Captures console lines, toasts and bug reports while alive.
struct Watch {
  // Filled by the sinks in call order. bugs keeps only the first argument of each report, since
  // the second one is dropped.
  std::vector<std::string> lines, toasts, bugs;
  vm::LogSink old;
  // The sinks capture this, so a Watch has to stay at one address while it lives. Only the log
  // sink has its predecessor saved.
  Watch() {
    old = vm::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
    vm::setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    vm::setBugSink([this](std::string_view t, std::string_view) { bugs.emplace_back(t); });
  }
  // The previous log sink comes back, but the toast and bug sinks are set to null, not restored.
  // Two Watch objects alive at once would therefore lose the outer one's toasts and bugs when the
  // inner one ends.
  ~Watch() {
    vm::setLogSink(old);
    vm::setToastSink(nullptr);
    vm::setBugSink(nullptr);
  }
  bool logged(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Copies all the build flags when built and assigns them back when destroyed, also when an ASSERT
// leaves the test early. Declare it before the first change to a flag.
struct Flags {
  vm::BuildFlags saved = vm::build();
  ~Flags() { vm::build() = saved; }
};

// Writes the sheets the loader stages look for. "blast" is in both gfx_all and gfx_hh on purpose,
// so that the tests can see which sheet wins.
void sheets(const arttest::ResourceRoot& root) {
  for (const char* s : {"decor", "decor_2", "decor_4", "gfx_all", "gfx_hh"}) {
    root.picture(std::string("image/") + s + ".png", 10, 10, 10);
  }
  root.descriptor("image/decor", frames("storm_cloud", 3) + frames("torch", 2));
  // The part before the slash names the animation. These four frames make three animations:
  // chest_box at frame 1, chest_open at 2 and crypta_temple_2_on at 3 with two frames.
  root.descriptor("image/decor_2", {"chest_box/368", "chest_open/1", "crypta_temple_2_on/Frame00",
                                    "crypta_temple_2_on/Frame01"});
  root.descriptor("image/decor_4", frames("castle_rov", 2));
  root.descriptor("image/gfx_all", frames("blast", 4) + frames("levelup", 5) + frames("nova_out", 2));
  root.descriptor("image/gfx_hh", frames("blast", 3) + frames("magic_shieldOfLight_target_back", 2));
  root.write("data/ostrel_export_2.txt", "units/w/warrior_idle_s:2,4;");
}

TEST(ArtLoader, SixStagesThenOnLoadOnce) {
  for (bool debug : {false, true}) {
    arttest::ResourceRoot root;
    sheets(root);
    Flags flags;
    // Set before the art object is built, because a debug build also acts on the object's own
    // lifetime (see WrittenOnlyInDebugBuilds).
    vm::build().options_debug = debug;
    Watch watch;
    OstrelArt art;
    int calls = 0;
    art.onLoad = [&](OstrelArt& a) {
      ++calls;
      EXPECT_EQ(&a, &art);
      // Everything the stages load is in place when the hook runs.
      EXPECT_TRUE(a.byids.count("storm_cloud") && a.byids.count("levelup"));
      EXPECT_EQ(a.byids.at("levelup")->yfix, -100);
      EXPECT_TRUE(a.find("warrior_idle_s"));
    };
    // Constructing the object loads no sheet; each frame() call below runs one stage.
    EXPECT_TRUE(art.byids.empty());
    art.frame();  // 1: decor sheets
    EXPECT_TRUE(art.byids.count("storm_cloud"));
    EXPECT_TRUE(art.deltas.empty());
    art.frame();  // 2: offsets
    EXPECT_TRUE(art.find("warrior_idle_s"));
    art.frame();  // 3: perks (nothing)
    EXPECT_FALSE(art.byids.count("levelup"));
    art.frame();  // 4: effect sheets
    EXPECT_TRUE(art.byids.count("levelup"));
    // The sheet stage leaves yfix empty. The fix-up stage fills it, which is why the hook can
    // already read -100 for levelup.
    EXPECT_FALSE(art.byids.at("levelup")->yfix);
    art.frame();  // 5: fix-ups
    EXPECT_EQ(calls, 0);
    art.frame();  // 6: the hook
    EXPECT_EQ(calls, 1);
    // The hook is emptied once it has run, so the extra frames below have nothing left to call.
    EXPECT_FALSE(art.onLoad);
    for (int i = 0; i < 4; ++i) art.frame();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(art.loaderDone());
    EXPECT_TRUE(watch.logged("loading art: "));
    // The progress text is logged in both rounds, but it becomes a toast only with options_debug
    // on.
    EXPECT_EQ(watch.toasts.size(), debug ? 1u : 0u) << debug;
    if (debug) {
      EXPECT_EQ(watch.toasts[0].rfind("loading art: ", 0), 0u);
    }
  }
}

TEST(ArtLoader, RunsOnTheFrameEventsAndThenStopsListening) {
  vmtest::Kit kit;
  arttest::ResourceRoot root;
  sheets(root);
  // Counted before any art object exists, so the checks compare against whatever the kit itself
  // has registered.
  auto before = vm::platform::events::list("enterFrame").size();
  int calls = 0;
  {
    OstrelArt art;
    art.onLoad = [&](OstrelArt&) { ++calls; };
    EXPECT_EQ(vm::platform::events::list("enterFrame").size(), before + 1);
    kit.frames(5);
    // stage() counts the finished stages: five frames give 5, and the hook belongs to the sixth.
    EXPECT_EQ(art.stage(), 5);
    EXPECT_EQ(calls, 0);
    kit.frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(vm::platform::events::list("enterFrame").size(), before);
    kit.frames(3);
    EXPECT_EQ(calls, 1);
  }
  {
    OstrelArt gone;  // an art object dropped early takes its listener with it
  }
  EXPECT_EQ(vm::platform::events::list("enterFrame").size(), before);
  // Frames after the drop show that no listener is left to call into the destroyed object.
  kit.frames(2);
}

// The hook is looked up only at the sixth frame. A caller has to set onLoad before then; setting
// it later has no effect. The resource folder is empty here, so the stages also have to pass
// without any sheets.
TEST(ArtLoader, NoHookAtTheSixthFrameIsNeverCalledLater) {
  arttest::ResourceRoot root;
  OstrelArt art;
  for (int i = 0; i < 6; ++i) art.frame();
  int calls = 0;
  art.onLoad = [&](OstrelArt&) { ++calls; };
  art.frame();
  EXPECT_EQ(calls, 0);
}

TEST(ArtDecor, SheetsAnimationsAndExceptions) {
  arttest::ResourceRoot root;
  sheets(root);
  root.picture("image/stuff3.png", 1, 1, 1);
  root.descriptor("image/stuff3", frames("ice_off", 16, "ice_off") + frames("ice_on", 16, "ice"));
  OstrelArt art;
  art.add_decor("stuff3", 1);
  // links is keyed by sheet name and ends up at the sheet's last animation, here ice_on, while
  // byids has an entry for each animation.
  const auto& ice = *art.links.at("stuff3");
  EXPECT_EQ(ice.id, "ice_on");
  ASSERT_EQ(ice.sequences->size(), 2u);
  // The values are name, first frame, frame count, run time and loop count. At 90 per frame 16
  // frames take 1440, and the next animation starts at 1 + 16 = 17. The loop count is the 1 given
  // to add_decor.
  EXPECT_EQ((*ice.sequences)[0], (SequenceData{"ice_off", 1, 16, 1440, 1}));
  EXPECT_EQ((*ice.sequences)[1], (SequenceData{"ice_on", 17, 16, 1440, 1}));
  EXPECT_EQ(art.byids.at("ice_off")->sequences, ice.sequences);  // one shared list
  EXPECT_EQ(art.byids.at("ice_off")->image, ice.image);

  // The sheets loaded here loop without end (0) and differ in pace: 80 per frame for decor, so 3
  // frames take 240, 90 for decor_2 and 160 for decor_4.
  art.load_decor();
  const auto& d2 = *art.byids.at("chest_box")->sequences;
  EXPECT_EQ(d2[0], (SequenceData{"chest_box", 1, 1, 90, 0}));
  EXPECT_EQ(d2[2], (SequenceData{"crypta_temple_2_on", 3, 2, 180, 0}));
  const auto& decor = *art.byids.at("storm_cloud")->sequences;
  EXPECT_EQ(decor[0], (SequenceData{"storm_cloud", 1, 3, 240, 0}));
  EXPECT_EQ((*art.byids.at("castle_rov")->sequences)[0], (SequenceData{"castle_rov", 1, 2, 320, 0}));

  // The effect sheets have to be added before load_gfx, which sets yfix and back on entries
  // already found in byids.
  art.add_decor("gfx_all", 1);
  art.add_decor("gfx_hh", 1);
  art.load_gfx();
  // A later sheet's animation of the same id replaces the earlier one.
  EXPECT_EQ(art.byids.at("blast")->sprite_id, "gfx_hh");
  EXPECT_EQ(art.byids.at("blast")->yfix, -30);
  EXPECT_TRUE(art.byids.at("nova_out")->back);
  EXPECT_FALSE(art.byids.at("nova_out")->yfix);
  // Index 1 because blast comes first with 3 frames, which puts this one at frame 4. Two frames at
  // 80 each give 160.
  EXPECT_EQ((*art.byids.at("magic_shieldOfLight_target_back")->sequences)[1],
            (SequenceData{"magic_shieldOfLight_target_back", 4, 2, 160, 0}));
  // In order: stuff3, decor, decor_2, decor_4, gfx_all, gfx_hh. blast counts twice, as decors
  // keeps the replaced entry that byids no longer reaches.
  EXPECT_EQ(art.decors.size(), 2u + 2u + 3u + 1u + 3u + 2u);
  EXPECT_EQ(art.infos.count("gfx_hh"), 1u);
}

// The name is h, "x", s, "x" and the path in lower case without its slashes. Spaces and minus
// signs turn into underscores, so -40 becomes _40 and "A B/x-y" becomes "a_bx_y". Numbers are cut
// to 14 digits, so 180 * 1.1 reads 198 with no rounding tail. A change to this format would orphan
// copies already baked or shipped.
TEST(ArtRecolour, CacheNames) {
  struct N {
    std::string path;
    double h, s;
    std::string want;
  };
  for (const N& n : std::vector<N>{{"image/cards/frame.png", -40, 1, "_40x1ximagecardsframe.png"},
                                   {"image/A B/x-y.png", 180 * 1.1, 0.5, "198x0.5ximagea_bx_y.png"},
                                   {"image/e.png", 1.0 / 3, 2, "0.33333333333333x2ximagee.png"}})
    EXPECT_EQ(vm::art::shaderCacheName(n.path, n.h, n.s), n.want) << n.path;
  EXPECT_EQ(vm::art::shaderSheetName("gfx_all", 20, 1.5), "gfx_all_20x1.5.png");
}

TEST(ArtRecolour, BakedOnceAndReusedAcrossRuns) {
  arttest::ResourceRoot root;
  root.picture("image/gui/frame.png", 200, 40, 40);
  const std::string name = vm::art::shaderCacheName("image/gui/frame.png", 120, 1);
  const std::string baked = vm::art::documentsDir() + "/" + name;
  // A copy left by an earlier run would count as a hit, and the baking would go untested.
  std::filesystem::remove(baked);
  {
    OstrelArt art;
    auto src = art.shaderImageSource("image/gui/frame.png", 120, 1, true);
    EXPECT_TRUE(src.tinted);
    EXPECT_EQ(src.name, name);
    EXPECT_TRUE(src.inDocuments);
    ASSERT_TRUE(std::filesystem::exists(baked));
    // False means that nothing was baked. It is the answer for a hit as well as for a missing base
    // picture, so it can't be read as an error.
    EXPECT_FALSE(art.createImageShader("image/gui/frame.png", 120, 1));  // a hit: not baked again
  }
  {
    OstrelArt later;  // a later run finds the copy in the documents folder
    EXPECT_FALSE(later.createImageShader("image/gui/frame.png", 120, 1));
    EXPECT_TRUE(later.shaderImageSource("image/gui/frame.png", 120, 1, false).tinted);
  }
  // The copy is the hue-rotated picture: red turned towards green.
  SDL_Surface* s = IMG_Load(baked.c_str());
  ASSERT_TRUE(s);
  // In this format the bytes lie as red, green, blue, alpha on a little-endian machine, so p[0] is
  // red and p[1] is green whatever layout the PNG was loaded in.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
  auto* p = static_cast<Uint8*>(c->pixels);
  EXPECT_GT(p[1], p[0]);
  SDL_FreeSurface(c);
  SDL_FreeSurface(s);
  std::filesystem::remove(baked);
}

TEST(ArtRecolour, ShippedCopiesMissesAndBadNames) {
  arttest::ResourceRoot root;
  root.picture("image/gui/deck.png", 10, 200, 10);
  const std::string name = vm::art::shaderCacheName("image/gui/deck.png", 30, 0);
  root.picture("cache/" + name, 1, 2, 3);
  Watch watch;
  OstrelArt art;
  // Without a forced call the shipped copy is not probed yet: a miss.
  auto first = art.shaderImageSource("image/gui/deck.png", 30, 0, false);
  EXPECT_FALSE(first.tinted);
  EXPECT_EQ(first.name, "image/gui/deck.png");
  EXPECT_FALSE(first.inDocuments);
  // An ASSERT, because the [] on the next line would otherwise insert an empty entry and hide the
  // miss.
  ASSERT_EQ(vm::art::missing_shaders().count(name), 1u);
  EXPECT_EQ(vm::art::missing_shaders()[name].utype, "image");
  // A forced call probes "cache/" and uses the shipped copy; nothing is baked.
  auto second = art.shaderImageSource("image/gui/deck.png", 30, 0, true);
  EXPECT_EQ(second.name, "cache/" + name);
  EXPECT_FALSE(second.inDocuments);
  EXPECT_FALSE(std::filesystem::exists(vm::art::documentsDir() + "/" + name));
  // A missing base picture sends one bug report per attempt.
  EXPECT_FALSE(art.createImageShader("image/gui/none.png", 10, 1));
  EXPECT_FALSE(art.createImageShader("image/gui/none.png", 10, 1));
  ASSERT_EQ(watch.bugs.size(), 2u);
  EXPECT_EQ(watch.bugs[0], "ostrelArt77 missing base image: image/gui/none.png");
  // A path that would leave the folder is refused with a console line.
  EXPECT_FALSE(art.createImageShader("..\\..\\etc.png", 10, 1));
  EXPECT_TRUE(watch.logged("refused file name"));
}

TEST(ArtWebBuild, DesktopNeverDownloadsWebBuildDownloadsOnce) {
  arttest::ResourceRoot root;
  root.unitAtlas("warrior", frames("warrior_idle_s", 2));
  Flags flags;
  int calls = 0;
  // Holds the completion callback, so the test decides when the download ends and with what
  // result.
  std::function<void(bool)> pending;
  // The downloader is shared by all art objects and this lambda refers to locals of the test, so
  // it has to be reset before the test returns.
  OstrelArt::downloader() = [&](const std::string& url, const std::string& target, std::function<void(bool)> done) {
    ++calls;
    EXPECT_EQ(url, "image/units/warrior.png");
    EXPECT_EQ(target, vm::art::documentsDir() + "/unit_sprite_warrior.png");
    pending = std::move(done);
  };
  {
    vm::build().optionsBuild = "linux";
    OstrelArt art;
    art.loadDataByObj(art.set("warrior"));
    art.loadDataByObj(art.set("warrior"));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(art.loading_bol());
    EXPECT_TRUE(art.set("warrior")->image);
  }
  for (bool ok : {true, false}) {
    vm::build().optionsBuild = "html5";
    Watch watch;
    calls = 0;
    OstrelArt art;
    SetObj* w = art.set("warrior");
    art.loadDataByObj(w);
    // The second call comes while the first download is still pending and must not start another.
    art.loadDataByObj(w);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(art.loading_bol());
    EXPECT_FALSE(w->image);             // the file has not arrived
    EXPECT_EQ(w->sequences.size(), 1u);  // sequences are still built
    pending(ok);
    EXPECT_FALSE(art.loading_bol());
    // A failed download ends the loading state just like a good one; the toast is what tells them
    // apart.
    EXPECT_EQ(watch.toasts.size(), ok ? 0u : 1u);
    if (!ok) {
      EXPECT_EQ(watch.toasts[0], "error: true");
    }
  }
  OstrelArt::downloader() = nullptr;
}

TEST(ArtWebBuild, PicturesAreDownloadedOnFirstUseAndShownWhenTheyArrive) {
  vmtest::Kit kit;
  Flags flags;
  vm::build().optionsBuild = "html5";
  const std::string file = "image_cards_red_strike.jpg";
  // The file's presence decides between downloading and showing at once, so a leftover would skip
  // the download.
  std::filesystem::remove(vm::art::documentsDir() + "/" + file);
  std::string gotUrl;
  std::function<void(bool)> pending;
  OstrelArt::downloader() = [&](const std::string& url, const std::string& target, std::function<void(bool)> done) {
    gotUrl = url;
    EXPECT_EQ(target, vm::art::documentsDir() + "/" + file);
    pending = std::move(done);
  };
  OstrelArt art;
  auto group = vm::platform::newGroup(kit.stage());
  // Null while the download runs. The parent and the position are kept for the callback, which
  // adds the picture later.
  EXPECT_FALSE(art.newImage(group, "image/cards/red/strike.jpg", 30, 40));
  EXPECT_EQ(gotUrl, "image/cards/red/strike.jpg");
  // The download arrives: the picture is shown in the parent, moved by (x, y).
  std::filesystem::copy_file(std::string(VM_SOURCE_DIR) + "/image/unitsShadow/shadow_mid.png",
                             vm::art::documentsDir() + "/" + file);
  // Called only after the file is in place, since the callback reads the picture from the
  // documents folder.
  pending(true);
  ASSERT_EQ(group->numChildren(), 1);
  EXPECT_EQ(group->child(0)->x, 30);
  EXPECT_EQ(group->child(0)->y, 40);
  // Now it is there: shown at once.
  EXPECT_TRUE(art.newImage(group, "image/cards/red/strike.jpg"));
  OstrelArt::downloader() = nullptr;
  std::filesystem::remove(vm::art::documentsDir() + "/" + file);
}

TEST(ArtExport, DebugExportLines) {
  OstrelArt art;
  std::string text = art.debugExport();
  // Lines are separated by a bare carriage return, so the whole export counts as one line to a
  // reader that splits on newlines.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.rfind("<data>\r<units>\r<unit uid='1' id='giant_rat' sprite_id='giant_rat' dmg='14' ", 0), 0u);
  EXPECT_NE(text.find("' _rush='1' _animal='1'  />\r<unit uid='2' id='skelet'"), std::string::npos);
  EXPECT_NE(text.find("id='tax_collector' sprite_id='tax_collector' dmg='0' vamp='0' aoe='0' lvl='0' r='30' s='8' "
                      "limit='1' house='castle' limit_per_house='1' "),
            std::string::npos);
  EXPECT_NE(text.find("dmg_cast_tar='magic_drain_life_target' spells='plague'  />"), std::string::npos);
  // Sets without a uid are written too, with the attribute left out instead of empty.
  EXPECT_NE(text.find("<unit id='azir_recolor' sprite_id='azir_recolor' "), std::string::npos);
  EXPECT_NE(text.find("house='' "), std::string::npos);
  EXPECT_TRUE(text.ends_with(" />\r\r</units>\r</data>"));
}

TEST(ArtExport, WrittenOnlyInDebugBuilds) {
  Flags flags;
  const std::string file = vm::art::documentsDir() + "/units_data.xml";
  std::filesystem::remove(file);
  vm::build().options_debug = false;
  { OstrelArt art; }
  EXPECT_FALSE(std::filesystem::exists(file));
  vm::build().options_debug = true;
  { OstrelArt art; }
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
}

}  // namespace
