// The whole start-up on the headless frame: the sixteen steps one per
// frame behind the curtain, the first scene (a stand-in menu) built by the
// fade, and what the chunk, the art-loaded hook and the system events do.
#include "core/main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "art/ostrelArt.h"
#include "content/catalogue.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/tavikAchievements.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikLoading.h"
#include "platform/events.h"
#include "scene_kit.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;
namespace fs = std::filesystem;

TEST(StartUpHeadless, SixteenStepsThenTheMenuThroughTheFade) {
  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("startup");
  std::ofstream(fs::path(docs) / "save04.json") << R"({"diamonds": 12, "version": "0.9"})";
  director().reset();
  vmtest::StandIns standIns;
  standIns.add("src/screenMenu", "menu");
  int listeners = 0, menusWhenHeard = -1;
  allowStartUpAgain();
  startUp({docs});
  addLangListener([&] {
    ++listeners;
    menusWhenHeard = static_cast<int>(standIns.built.size());
  });
  ASSERT_TRUE(loading_wnd());
  EXPECT_EQ(save_obj()->num("diamonds"), 1);  // read at step 7
  EXPECT_TRUE(login_obj()->flag("dead"));     // no run is open

  std::vector<std::size_t> done;
  double barWhenHiding = -1;
  int frames = 0;
  while (standIns.built.empty() && frames < 100) {
    kit.frame();
    ++frames;
    done.push_back(startupSteps().done());
    if (barWhenHiding < 0 && loading_wnd() && loading_wnd()->dead) barWhenHiding = startupBarShare();
  }
  EXPECT_EQ(frames, 16 + 17);  // one step a frame, then the fade to the menu
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(done[i], i + 1);
  EXPECT_DOUBLE_EQ(barWhenHiding, 15.0 / 16);
  EXPECT_EQ(listeners, 1);
  EXPECT_EQ(menusWhenHeard, 0);  // the listeners ran before the menu was built
  EXPECT_EQ(standIns.count("src/screenMenu"), 1u);
  EXPECT_EQ(tavikSoundsIns().getMusicVal().id.value_or(""), "music_menu1");
  kit.frames(60);
  EXPECT_EQ(standIns.count("src/screenMenu"), 1u);  // entered exactly once
  EXPECT_FALSE(loading_wnd());

  // What the steps read: the profile (migrated from 0.9: no hero class was
  // unlocked, so exactly one diamond), the art table, the sounds.
  EXPECT_EQ(save_obj()->num("diamonds"), 1);
  EXPECT_FALSE(save_obj()->flag("druid_admin"));
  ASSERT_TRUE(units_xml());
  EXPECT_TRUE(arts_xml());
  EXPECT_TRUE(tavikSoundsIns().sound_check("pack_click"));
  // The chunk: the pack's hero, no run open, the achievements.
  EXPECT_GE(heroes()->size(), 1u);
  EXPECT_EQ(itemAchievement()->getAchievments()->size(), 16u);
  EXPECT_EQ(itemAchievement()->serviceId(11).value_or(""), "NEW_ACHIEVEMENT_1_11");
  // The art-loaded hook ran: the events have their messages.
  ASSERT_TRUE(art::game_art()->loaderDone());
  TableRef events = catalogue().member("events");
  ASSERT_GT(events->size(), 0u);
  EXPECT_FALSE(events->at(1).get("msg").asString().empty());
  // The pet names were added to the current language.
  EXPECT_EQ(get_txt("summoned_frost").find("VAL"), std::string::npos);
  EXPECT_NE(get_txt("summoned_frost"), "summoned_frost");

  // Suspending, resuming and leaving write nothing.
  auto files = [&] {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(docs)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto before = files();
  for (const char* type : {"applicationSuspend", "applicationResume", "applicationExit"}) {
    platform::Event e;
    e.name = "system";
    e.type = type;
    platform::events::dispatch(e);
  }
  kit.frames(2);
  EXPECT_EQ(files(), before);
  director().reset();
  setDocumentsDir("");
}
