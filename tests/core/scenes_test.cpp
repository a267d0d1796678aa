// Scene switching on the fixed frame clock: the fade's frame counts, dropped
// requests, the entry operations with their modules, parameters, music and
// arrival work, the battle's preparation and the Destiny event's options.
#include "core/scenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/ostrelArt.h"
#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/data_enemies.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/texture.h"
#include "scene_kit.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;

namespace {

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    director().reset();
    // A change left pending by an earlier test would make this test's first request be dropped.
    forgetSceneChange();
    standIns.addAll();
    sounds = vmtest::recordSounds();
  }
  void TearDown() override {
    director().reset();
    forgetSceneChange();
    // The flags are global and one test switches two of them on; derive() follows so that values
    // computed from them match the defaults again.
    build() = BuildFlags();
    build().derive();
    vmtest::restoreSounds();
    setDocumentsDir("");
  }
  // Frames until the number of builds grows (at most limit).
  int framesToBuild(int limit = 100) {
    std::size_t before = standIns.built.size();
    for (int n = 1; n <= limit; ++n) {
      kit.frame();
      if (standIns.built.size() > before) return n;
    }
    // No build within the limit gives -1, which no expected frame count equals, so a missing
    // screen fails the comparison.
    return -1;
  }
  std::string music() const { return tavikSoundsIns().getMusicVal().id.value_or(""); }

  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("scenes");
  vmtest::StandIns standIns;
  std::shared_ptr<vmtest::SoundRecorder::Log> sounds;
};

}  // namespace

TEST_F(Scenes, TheFadeBuildsOnThe17thFrameAndIsGone36FramesLater) {
  setupHints();
  // Without a registered hint there would be nothing on the stage for the fade to hide.
  addHint(std::string("a hint"));
  ASSERT_TRUE(show_fade_gfx([] { director().changeScene("src/screenMenu"); }));
  auto rect = kit.stage()->children().back();  // on top of the stage
  EXPECT_TRUE(changingscene());
  ASSERT_TRUE(hintGroup().tfHint);
  EXPECT_FALSE(hintGroup().tfHint->isVisible);
  std::vector<double> alpha;
  for (int i = 1; i <= 16; ++i) {
    kit.frame();
    alpha.push_back(rect->alpha);
  }
  EXPECT_TRUE(standIns.built.empty());
  // The step itself grows by 0.005 a frame: 0.02, then 0.025, and so on. Sixteen steps add up to
  // 16 * 0.02 + 120 * 0.005 = 0.92.
  EXPECT_NEAR(alpha[0], 0.02, 1e-9);
  EXPECT_NEAR(alpha[1], 0.045, 1e-9);
  EXPECT_NEAR(alpha[15], 0.92, 1e-9);
  kit.frame();  // the 17th
  ASSERT_EQ(standIns.built.size(), 1u);
  // The change counts as over once the scene is built, although the dark cover is still on the
  // stage; new requests are accepted from here on.
  EXPECT_FALSE(changingscene());
  // The next step of 0.1 would give 1.02, so the value is held at 1.
  EXPECT_EQ(rect->alpha, 1);
  EXPECT_EQ(kit.stage()->children().back(), rect);  // raised again over the new scene
  EXPECT_TRUE(standIns.built[0].scene->refreshDebugInfo);
  kit.frames(35);
  EXPECT_FALSE(rect->isRemoved());
  kit.frame();
  EXPECT_TRUE(rect->isRemoved());
}

TEST_F(Scenes, RequestsDuringAChangeAreDroppedUntilTheBuild) {
  int closed = 0;
  standIns.onBuild["src/screenMap"] = [&](LocalGroup& g) { g.onCloseHandler = [&] { ++closed; }; };
  show_map();
  show_map();  // the same frame: one map
  EXPECT_EQ(framesToBuild(), 17);
  kit.frames(5);
  EXPECT_EQ(standIns.count("src/screenMap"), 1u);

  show_shop();  // the map's close handler runs at the request
  EXPECT_EQ(closed, 1);
  kit.frames(10);
  EXPECT_FALSE(show_fade_gfx([] {}));  // still fading in: dropped
  // 10 frames have passed and 7 remain of the 17, so the dropped request neither restarted nor
  // delayed the fade.
  EXPECT_EQ(framesToBuild(), 7);
  EXPECT_EQ(standIns.built.back().module, "src/screenShop");
  kit.frames(3);
  EXPECT_TRUE(show_fade_gfx([] { director().changeScene("src/screenForge"); }));  // during the fade-out
  EXPECT_EQ(framesToBuild(), 17);
  // Map, shop and forge: the two dropped requests left no scene behind.
  EXPECT_EQ(standIns.built.size(), 3u);
}

TEST_F(Scenes, TheWaitHoldsTheChangeAtFullDarkness) {
  int waits = 3;
  show_fade_gfx([] { director().changeScene("src/screenEnd"); }, [&] { return waits-- > 0; });
  // The wait answers true three times and is asked once a frame when the fade is dark, so the
  // build moves from frame 17 to frame 20.
  EXPECT_EQ(framesToBuild(), 20);
}

TEST_F(Scenes, EveryEntryOpensItsModuleWithItsParametersAndMusic) {
  TableRef point = Table::record({{"ptype", "battle"}});
  TableRef event = Table::record({{"tag", "Old Shrine"}});
  Value callback(Function([](const Args&) { return Value(); }));
  struct Case {
    std::function<void()> enter;
    const char* module;
    std::string prms;   // JSON of the parameters
    std::string music;  // after the build ("" unchanged)
  } cases[] = {
      {[] { show_menu(); }, "src/screenMenu", "null", "music_menu1"},
      {[] { show_menu(true); }, "src/screenMenu", "true", "music_menu1"},
      {[] { show_start(true); }, "src/screenStart", "true", "music_menu1"},
      {[] { show_map(); }, "src/screenMap", "null", "music_menu2"},
      {[&] { show_event(point, event); }, "src/screenEvent", R"({"map_point":{"ptype":"battle"},"event_obj":{"tag":"Old Shrine"}})", ""},
      {[] { show_rest(); }, "src/screenRest", "null", ""},
      {[] { show_shop(); }, "src/screenShop", "null", ""},
      {[] { show_forge(); }, "src/screenForge", "null", ""},
      {[] { show_mini("wheel"); }, "src/screenMini", R"({"gtype":"wheel"})", ""},
      {[&] { show_skulls(Value(2), callback); }, "src/screenSkulls", R"({"winsByClass":2})", ""},
      {[] { show_end(); }, "src/screenEnd", "null", ""},
      {[] { show_lobby(); }, "src/screenLobby", "null", ""},
      {[] { show_more(); }, "moreRarezIdoda/ScreenMore", "null", ""},
      {[] { moregames_callback(); }, "src/screenMenu", "null", "music_menu1"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.module);
    // Silences what the previous row started; otherwise an entry without music of its own would
    // seem to have chosen the old one.
    resetSounds(nullptr);
    c.enter();
    ASSERT_EQ(framesToBuild(), 17);
    EXPECT_EQ(standIns.built.back().module, c.module);
    EXPECT_EQ(dumpJson(standIns.built.back().prms), c.prms);
    EXPECT_EQ(music(), c.music);
  }
  // Row 9, counted from 0, is the skulls screen. The dump leaves functions out, so its callback
  // has to be checked apart from the JSON. The index depends on the order of the table and on one
  // build for each row.
  EXPECT_TRUE(standIns.built[9].prms.get("callback").isFunction());
}

TEST_F(Scenes, ArrivalWorkRunsOnceAfterTheBuildAndNotForAMissingScreen) {
  std::vector<std::string> order;
  standIns.onBuild["src/screenRest"] = [&](LocalGroup& g) {
    order.push_back("build");
    g.onArrival([&] { order.push_back("heal " + formatNumber(getLoginStat("rests"))); });
    g.onArrival([&] { order.push_back("rest event"); });
  };
  show_rest();
  kit.frames(17);
  // "heal 0" means that the arrival work still saw no rest counted; the count rises after it.
  // Healing that reads the statistic depends on this order.
  EXPECT_EQ(order, (std::vector<std::string>{"build", "heal 0", "rest event"}));
  EXPECT_EQ(getLoginStat("rests"), 1);  // counted when the rest scene is built

  // A screen that does not exist yet: a console line, the scene stays, no
  // rest is counted.
  director().reset();
  // Long enough for the earlier fade to end, so that the next request is not dropped as part of
  // it.
  kit.frames(40);
  show_rest();
  kit.frames(40);
  EXPECT_EQ(getLoginStat("rests"), 1);
  // A failed change must end as well, or every later request would be dropped.
  EXPECT_FALSE(changingscene());
}

TEST_F(Scenes, TheDebugCaptionAndTheAmbience) {
  // The act number comes from the run's map and the player's name from the profile; the table
  // below expects the first for battle and map, and the second for the end scene.
  login_obj()->tbl("map")->set("lvl", 2);
  save_obj()->set("customName", "Ann");
  scaleGraphics = 1.5;
  struct Case {
    std::optional<std::string> name;
    std::string first;
  } cases[] = {{"battle", "battle/act2/"}, {"map", "map/act2/"}, {"end", "end/Ann/"},
               {"shop", "shop/"},          {std::nullopt, "undefined/"}};
  for (auto& c : cases) {
    LocalGroup g;
    g.name = c.name;
    auto lines = debugCaptionLines(g);
    EXPECT_EQ(lines, (std::vector<std::string>{c.first, "v1.000l", "150%"}));
  }
  // The scale is a global that outlives this test, so the 1.5 used for the "150%" line must not
  // stay.
  scaleGraphics = 2;

  // The rest scene has its ambience, every other scene stops it.
  show_rest();
  kit.frames(17);
  show_map();
  kit.frames(17);
  std::vector<std::string> amb;
  for (auto& p : sounds->played)
    if (p.starts_with("ambience:")) amb.push_back(p);
  EXPECT_EQ(amb, (std::vector<std::string>{"ambience:amb_rest"}));
  // Just a lower limit, because the log counts the stops of all sounds together.
  EXPECT_GE(sounds->stops, 1);
  // Only with both developer flags the caption is drawn.
  auto caption = [&] { return standIns.built.back().scene->numChildren(); };
  // The caption's group is put into the scene even with the flags off; it merely stays empty,
  // which lets a later refresh fill it.
  EXPECT_EQ(caption(), 1);
  auto groupOf = std::dynamic_pointer_cast<platform::Group>(standIns.built.back().scene->child(0));
  ASSERT_TRUE(groupOf);
  EXPECT_EQ(groupOf->numChildren(), 0);
  build().options_debug = build().options_cheats = true;
  // The scene was built before the flags changed, so it has to be refreshed by hand. The three
  // children match the three caption lines.
  standIns.built.back().scene->refreshDebugInfo();
  EXPECT_EQ(groupOf->numChildren(), 3);
}

TEST_F(Scenes, TheBattlePreloadsItsArtResetsThePilesAndRestoresTheFilteringWhenDropped) {
  loadGameCatalogue();
  art::game_art() = std::make_unique<art::OstrelArt>();
  // One unit is known and one is not: "Nobody" must add no name to the list and must not stop the
  // rest from loading.
  TableRef point = Table::record({{"ptype", "battle"},
                                   {"party", Table::record({{"tag", "Test"},
                                                            {"units", Table::list({"Hedge Witch", "Nobody"})}})}});
  auto asked = preloadBattleArt(point);
  // The witch, the rat she summons, "warrior" and the four pets.
  EXPECT_EQ(asked, (std::vector<std::string>{"witch", "giant_rat", "warrior", "fox", "sheep", "ram", "rabbit"}) );
  for (const auto& name : asked) {
    auto* set = art::game_art()->set(name);
    ASSERT_TRUE(set) << name;
    EXPECT_TRUE(set->image) << name;
  }
  // A point without a party still asks for the five names that do not depend on the enemies.
  EXPECT_EQ(preloadBattleArt(Table::make()),
            (std::vector<std::string>{"warrior", "fox", "sheep", "ram", "rabbit"}));  // no squad

  // A card in the hand and a turn of 4 stand for an earlier battle, so that the emptied piles and
  // turn 1 after the build can be told from untouched defaults.
  login_obj()->tbl("game")->tbl("hand")->push(Table::make());
  login_obj()->tbl("game")->set("turn", 4);
  // Set to the opposite of what the battle uses while loading, so that both the switch and the
  // return are visible.
  platform::setDefaultFilter(platform::Filter::Linear);
  show_battle(point);
  EXPECT_EQ(platform::defaultFilter(), platform::Filter::Nearest);  // crisp pixel art while it loads
  EXPECT_TRUE(music().starts_with("music_game"));
  ASSERT_EQ(framesToBuild(), 17);
  EXPECT_EQ(platform::defaultFilter(), platform::Filter::Linear);
  EXPECT_EQ(dumpJson(login_obj()->get("game")), R"({"deck":[],"draw":[],"hand":[],"trash":[],"turn":1})");
  EXPECT_EQ(standIns.built.back().prms.get("map_point").asTable(), point);

  // A battle asked for during another change is dropped: its music still
  // starts, the filtering stays as it was.
  show_map();
  // Clears the first battle's music, so that what is heard next must come from the request that is
  // dropped.
  resetSounds(nullptr);
  show_battle(point);
  EXPECT_EQ(platform::defaultFilter(), platform::Filter::Linear);
  EXPECT_TRUE(music().starts_with("music_game"));
  // Well past the 17 frames of a change, so a battle that had merely been put off would have been
  // built by now.
  kit.frames(40);
  EXPECT_EQ(standIns.count("src/screenBattle"), 1u);
  art::game_art().reset();
}

TEST_F(Scenes, DestinyOffersFourUnpickedHandicapsAndBringsPickedOnesBackRaised) {
  // Only the second and fourth of the eight handicaps carry reAddHandicap, so just these two can
  // come back after being picked.
  vmtest::CatalogueDir d;
  d.file("data_events", R"({"handicaps":[{"tag":"money","moneylose":9999},{"hpmaxper":-15,"reAddHandicap":-5},
      {"removecard":"rnd"},{"enemiesbonus":{"str":5,"artifact":1},"reAddHandicap":1},{"curse":1},{"potionless":true},
      {"cardsreward":-1},{"money":-50,"times":2}]})");
  Catalogue cat = d.load();
  runRng().seed(7);
  Table& run = *login_obj();
  TableRef options = destinyOptions(run, cat);
  TableRef list = run.tbl("handicaps");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 8u);
  ASSERT_EQ(options->size(), 4u);
  for (std::size_t i = 1; i <= 4; ++i) {
    ConstTableRef o = options->at(i).asTable();
    EXPECT_EQ(o->str("txt"), "[" + std::to_string(i) + "]");
    ConstTableRef tracked = o->tbl("_tracking");
    ASSERT_TRUE(tracked);
    // The option is a copy that points to the run's record: its caption stays out of the record,
    // while a pick can still be marked on the original.
    EXPECT_NE(o, tracked);
    EXPECT_TRUE(list->containsItem(Value::readOnly(tracked)));
  }
  // The run has copies: the catalogue's records never change.
  EXPECT_NE(list->at(2).asTable(), cat.member("handicaps")->at(2).asTable());

  // Picking the two that come back (as the action interpreter marks them).
  TableRef hp = list->writableRef(list->at(2)), bonus = list->writableRef(list->at(4));
  hp->set("_picked", true);
  bonus->set("_picked", true);
  // Repeated because each call draws at random, and because a picked handicap must return once and
  // not again on every call.
  for (int round = 0; round < 5; ++round) {
    TableRef again = destinyOptions(run, cat);
    EXPECT_EQ(again->size(), 4u);
    for (const Value& o : again->items()) {
      EXPECT_NE(o.get("_tracking").asTable(), hp);
      EXPECT_NE(o.get("_tracking").asTable(), bonus);
    }
  }
  ASSERT_EQ(list->size(), 10u);  // each came back once
  // Removing this key from the picked record is what stops it from being added a second time.
  EXPECT_FALSE(hp->has("reAddHandicap"));
  // The new record is the old one raised: -15 and -5 make -20. In the nested bonus the 1 is added
  // to each number, so 5 becomes 6 and 1 becomes 2. Both keep reAddHandicap and can return again
  // when picked.
  EXPECT_EQ(dumpJson(Value(list->at(9))), R"({"hpmaxper":-20,"reAddHandicap":-5})");
  EXPECT_EQ(dumpJson(Value(list->at(10))), R"({"enemiesbonus":{"str":6,"artifact":2},"reAddHandicap":1})");
  EXPECT_EQ(dumpJson(Value(cat.member("handicaps")->at(2))), R"({"hpmaxper":-15,"reAddHandicap":-5})");

  // A new run offers every handicap again.
  login_restart();
  // Reads through the reference taken before the restart, so it relies on the run record being
  // reset in place and not replaced.
  destinyOptions(run, cat);
  EXPECT_EQ(run.tbl("handicaps")->size(), 8u);
}
