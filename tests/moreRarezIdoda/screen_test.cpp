// The more-games screen opened through the scene switcher and driven by
// injected taps, hovers, keys and pad buttons, with icons from the
// loopback feed server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/scene_kit.h"
#include "core/question.h"
#include "core/scenes.h"
#include "feed_server.h"
#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/rng.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikXML.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;
using namespace vm::more;

namespace {

// Opens the real screen, sends input to where its objects are and then reads the screen's fields
// and the last opened address. SetUp fixes the size, scale, language and random seed and sets a
// feed of four games; a test that wants another feed or build sets it before open(). open()
// returns once the scene switch is over, and settle() then waits for the icons. Director, build,
// feed and callback are shared by the whole process, so TearDown ends the downloads and then puts
// them back.
class MoreScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    contentW = 1280;
    contentH = 720;
    scaleGraphics = 2;
    // A scene or a half-done switch left by an earlier test would otherwise be taken for this
    // one's.
    director().reset();
    forgetSceneChange();
    standIns.add("src/screenMenu", "menu");
    installMoreGames();
    setupLanguages("en");
    setupHints();
    setupToasts();
    // A fixed seed makes the draws, and with them the row, the same on each run.
    presentationRng().seed(11);
    moreGamesLooked() = false;
    const char* pics[] = {"image/achs/3.png", "image/achs/7.png", "image/achs/11.png", "image/achs/14.png"};
    for (int i = 0; i < 4; ++i) server.servePicture("/icons/" + std::to_string(i) + ".png", pics[i]);
    // Status and type claim a picture, but the bytes are none, so only a look at the content can
    // turn it down.
    server.set("/icons/text.png", 200, "image/png", "this is no picture");
    // Only Alpha has extra lines, so moving from it to another slot shows whether old lines are
    // cleared.
    useFeed(vmtest::gameXml("Alpha", icon(0), "", lines("Alpha", 5)) + vmtest::gameXml("Beta", icon(1)) +
            vmtest::gameXml("Gamma", icon(2)) + vmtest::gameXml("Delta", icon(3)));
  }
  void TearDown() override {
    // Comes first, while the server still answers and the scene still exists; a download left
    // running could report into the next test.
    http::pollUntilIdle(10000);
    director().reset();
    forgetSceneChange();
    build() = BuildFlags();
    build().derive();
    setMoregamesXml(nullptr);
    // A test's callback may hold references to its locals, which are gone by now.
    setCallback(nullptr);
    language().setLanguage("en");
    setDocumentsDir("");
  }
  std::string icon(int i) const { return server.url("/icons/" + std::to_string(i) + ".png"); }
  static std::string lines(const std::string& name, int n) {
    std::string s = "<descShort>The short text of " + name + ".</descShort><descAddX>";
    for (int i = 1; i <= n; ++i) s += "<l>" + name + " line " + std::to_string(i) + "</l>";
    return s + "</descAddX>";
  }
  void useFeed(const std::string& games) { setMoregamesXml(xml().ParseXmlText(vmtest::feedOf(games))); }

  // Opens the screen through the fading entry and waits for the fade back.
  MoreScreenRef open() {
    // Only starts the switch; the frames below carry it through. The limit of 200 turns a switch
    // that hangs into a failure instead of an endless loop.
    show_more();
    for (int i = 0; i < 200; ++i) {
      kit.frame();
      auto s = director().getCurrHandler();
      // The name alone isn't enough, since the new scene can already be current while the switch
      // still runs.
      if (s && s->name == "more" && !changingscene()) {
        kit.frames(40);
        return moreScreenOf(s);
      }
    }
    // This doesn't end the test, so callers check the returned screen before using it.
    ADD_FAILURE() << "the more-games screen did not open";
    return nullptr;
  }
  // Lets the icon downloads end and their fades run.
  void settle() {
    // Downloads take real time, not frames, so the limit is on the clock: at most 20 seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (http::pending() && std::chrono::steady_clock::now() < end) kit.frame();
    kit.frames(50);
  }
  // Maps the object's own origin through its parents, so taps land right wherever its group is
  // placed or scaled.
  static void at(const platform::ObjRef& o, double& x, double& y) { o->localToContent(0, 0, x, y); }
  void tap(const platform::ObjRef& o) {
    double x = 0, y = 0;
    at(o, x, y);
    kit.tap(x, y);
  }
  std::string sceneName() const {
    // There may be no scene, and a scene may have no name; both read as an empty string.
    auto s = director().getCurrHandler();
    return s ? s->name.value_or("") : "";
  }
  // Leaving takes a fade, so the menu isn't current right after the tap.
  bool reachesMenu() {
    for (int i = 0; i < 120; ++i) {
      kit.frame();
      if (sceneName() == "menu") return true;
    }
    return false;
  }
  std::vector<std::string> slotNames(const MoreScreen& s) const {
    std::vector<std::string> out;
    for (auto& sl : s.slots) out.push_back(sl->name);
    return out;
  }

  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("more-screen");
  vmtest::StandIns standIns;
  vmtest::FeedServer server;
};

TEST_F(MoreScreenTest, TheFirstTapSelectsASlotAndTheSecondOpensItsStorePage) {
  auto s = open();
  ASSERT_TRUE(s);
  EXPECT_TRUE(moreGamesLooked());
  ASSERT_EQ(s->slots.size(), 4u);
  EXPECT_EQ(s->slots[0]->name, "Alpha");  // the feed's first game leads
  // Slot 1's texts and the highlight show, nothing is selected yet.
  EXPECT_EQ(s->nameText->text(), "Alpha");
  EXPECT_EQ(s->shortText->text(), "The short text of Alpha.");
  EXPECT_EQ(s->lines[4]->text(), "Alpha line 5");
  EXPECT_TRUE(s->highlight->isVisible);
  EXPECT_DOUBLE_EQ(s->highlight->x, s->slots[0]->group->x);
  EXPECT_FALSE(s->selected);
  // The address is ready before anything is selected, as the first slot's game is already on show.
  EXPECT_EQ(s->urlGame, "https://store.example/linux/Alpha");

  // The last address outlives a test, so it is compared with its earlier value and not with an
  // empty string.
  const std::string before = platform::sys::lastOpenedUrl();
  tap(s->slots[0]->group);
  EXPECT_EQ(s->selected, s->slots[0]);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), before);
  tap(s->slots[0]->group);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/linux/Alpha");

  // Which game is second depends on the draw, so the checks use its name from here on.
  SlotRef second = s->slots[1];
  tap(second->group);
  EXPECT_EQ(s->nameText->text(), second->name);
  EXPECT_EQ(s->shortText->text(), "The short text of " + second->name + ".");
  // The other games have no extra lines, so Alpha's must be cleared.
  EXPECT_EQ(s->lines[0]->text(), "");
  EXPECT_DOUBLE_EQ(s->highlight->x, second->group->x);
  // A tap on another slot only moves the selection, even though a slot was selected before.
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/linux/Alpha");
  tap(second->group);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/linux/" + second->name);
  EXPECT_EQ(sceneName(), "more");
}

TEST_F(MoreScreenTest, GetItOpensTheShownGameAndBackReturnsToTheMenu) {
  auto s = open();
  ASSERT_TRUE(s && s->getIt && s->back);
  // Nothing is selected yet: the button goes by the game on show.
  tap(s->getIt->obj);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/linux/Alpha");
  // Hover brightens the button; the slot title turns cyan under the pointer.
  double x = 0, y = 0;
  at(s->slots[1]->group, x, y);
  kit.hover(x, y);
  kit.frame();
  EXPECT_FLOAT_EQ(s->slots[1]->title->fillColor().r, 0);
  EXPECT_FLOAT_EQ(s->slots[1]->title->fillColor().g, 1);
  // At y 10 the pointer is above the row, so the title must go back to a full red channel.
  kit.hover(x, 10);
  kit.frame();
  EXPECT_FLOAT_EQ(s->slots[1]->title->fillColor().r, 1);
  tap(s->back->obj);
  // Set at the tap itself, before the fade to the menu has run.
  EXPECT_TRUE(s->dead);
  EXPECT_TRUE(reachesMenu());
  EXPECT_EQ(standIns.count("src/screenMenu"), 1u);
}

TEST_F(MoreScreenTest, TheBackKeyLeavesOnReleaseAndEscapeDoesNothing) {
  auto s = open();
  ASSERT_TRUE(s);
  kit.key("escape");
  kit.frames(30);
  EXPECT_EQ(sceneName(), "more");
  // Press and release are sent apart here to show which of the two leaves.
  platform::injectKey("back", true);
  kit.frame();
  EXPECT_FALSE(s->dead);  // not yet: the key is still down
  platform::injectKey("back", false);
  kit.frame();
  EXPECT_TRUE(s->dead);
  EXPECT_TRUE(reachesMenu());
  // The screen's key listener went with it.
  kit.key("back");
  kit.frames(60);
  // A listener that outlived the screen would have built the menu a second time.
  EXPECT_EQ(standIns.count("src/screenMenu"), 1u);
}

TEST_F(MoreScreenTest, ConsolePadsAndKeysMoveThePointerOpenAndLeave) {
  // Has to come before open(), because the screen decides while being built whether it gets its
  // buttons.
  build().optionsBuild = "ouya";
  build().derive();
  ASSERT_TRUE(build().options_console);
  auto s = open();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->back);
  EXPECT_FALSE(s->getIt);
  ASSERT_EQ(s->buttons->size(), s->slots.size());  // the slots only
  EXPECT_EQ(s->pointer, 1);
  EXPECT_FALSE(s->selected);  // the pointer rests on slot 1 without selecting it
  EXPECT_EQ(s->slots[0]->over->alpha, 1);
  const std::string before = platform::sys::lastOpenedUrl();

  // The pointer moves by position (slot 1 may not be the leftmost of the
  // drawn row): the nearest slot on that side, or nowhere at the row's end.
  auto nextOf = [&](int i, int side) {
    int best = 0;
    double cx = s->slots[static_cast<std::size_t>(i - 1)]->group->x, bestD = 0;
    for (std::size_t j = 0; j < s->slots.size(); ++j) {
      // The sign of side makes slots on the wanted side positive and the slot itself 0. Neighbours
      // are 200 apart at scale 2, so from x 540 to the right the distances are -200, 0, 200 and
      // 400, and 200 wins.
      double d = (s->slots[j]->group->x - cx) * side;
      if (d > 0 && (!best || d <= bestD)) best = static_cast<int>(j) + 1, bestD = d;
    }
    // A best of 0 means no slot on that side, so the pointer stays.
    return best ? best : i;
  };
  const std::pair<const char*, bool> steps[] = {{"right", false}, {"rightShoulderButton1", true}, {"left", false},
                                                {"leftShoulderButton2", true}, {"right", true}, {"right", false}};
  int expect = 1;
  for (auto& [key, pad] : steps) {
    // The expected slot moves along with each step, so a step that goes wrong also shows in the
    // ones after it.
    expect = nextOf(expect, std::string(key).find("right") != std::string::npos ? 1 : -1);
    if (pad) kit.pad(key);
    else kit.key(key);
    kit.frames(15);
    EXPECT_EQ(s->pointer, expect) << key;
  }
  settle();
  EXPECT_TRUE(kit.screenshot("more_games_console.png"));
  // Moving the pointer selects, unlike its first rest on slot 1, but it opens nothing.
  ASSERT_TRUE(s->selected);
  EXPECT_EQ(s->selected, s->slots[static_cast<std::size_t>(s->pointer - 1)]);
  EXPECT_EQ(s->selected->over->alpha, 1);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), before);
  kit.pad("buttonA");
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/ouya/" + s->selected->name);
  kit.pad("buttonB");
  EXPECT_TRUE(s->dead);
  EXPECT_TRUE(reachesMenu());
}

TEST_F(MoreScreenTest, TheRowHoldsOneSlotLessThanFitsButNeverNone) {
  useFeed(vmtest::gameXml("A", icon(0)) + vmtest::gameXml("B", icon(1)) + vmtest::gameXml("C", icon(2)) +
          vmtest::gameXml("D", icon(3)) + vmtest::gameXml("E", icon(0)) + vmtest::gameXml("F", icon(1)));
  struct Row {
    double width, scale;
    std::size_t slots;
  };
  // The count is the width over 100 times the scale, rounded down, less one, and held between 1
  // and the number of games. Width 480 fits 4 and takes 3; 90 fits none and still takes 1; 1280 at
  // scale 2 fits 6 and takes 5; at scale 1 it would take 11, but there are only 6 games.
  const Row rows[] = {{480, 1, 3}, {250, 1, 1}, {90, 1, 1}, {1280, 2, 5}, {1280, 1, 6}};
  for (const Row& r : rows) {
    contentW = r.width;
    scaleGraphics = r.scale;
    // Built directly, without the switcher, so each row's width and scale are read afresh.
    auto scene = newScreenMore();
    auto s = moreScreenOf(scene);
    EXPECT_EQ(s->slots.size(), r.slots) << r.width << " at " << r.scale;
    // Centred, 100 design units apart.
    double first = s->slots.front()->group->x, last = s->slots.back()->group->x;
    EXPECT_NEAR((first + last) / 2, r.width / 2, 1e-9);
    if (s->slots.size() > 1) {
      EXPECT_NEAR(s->slots[1]->group->x - first, 100 * r.scale, 1e-9);
    }
    scene->removeAll();
  }
}

TEST_F(MoreScreenTest, ThisGameTakesNoSlotAndTheFirstSlotMadeWearsTheBadge) {
  // Each left-out game fails for one reason: its own name, a link that isn't https, or no short
  // text. The first entry is among them, so the badge can't simply go to the feed's first game.
  useFeed(vmtest::gameXml("Vellmoor", icon(0)) + vmtest::gameXml("B", icon(1)) + vmtest::gameXml("C", icon(2)) +
          "<game name=\"NoLink\" img=\"" + icon(3) + "\" linux=\"http://store.example/plain\"><descShort>x</descShort></game>" +
          "<game name=\"NoText\" img=\"" + icon(3) + "\" linux=\"https://store.example/t\"/>");
  auto s = open();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->slots.size(), 2u);
  for (auto& sl : s->slots) EXPECT_TRUE(sl->name == "B" || sl->name == "C");
  EXPECT_TRUE(s->slots[0]->badge);
  EXPECT_FALSE(s->slots[1]->badge);
}

TEST_F(MoreScreenTest, WithoutGamesTheScreenSaysComingSoonAndStillLeaves) {
  // A feed whose only entry is this game and a feed that was never set must end in the same
  // screen.
  for (bool emptyFeed : {true, false}) {
    SCOPED_TRACE(emptyFeed ? "a feed without games" : "no feed");
    if (emptyFeed) useFeed("<game name=\"Vellmoor\" img=\"x\" linux=\"https://store.example/v\"/>");
    else setMoregamesXml(nullptr);
    standIns.built.clear();
    auto s = open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->slots.empty());
    ASSERT_TRUE(s->comingSoon);
    EXPECT_EQ(s->comingSoon->text(), "COMING SOON!");
    EXPECT_FALSE(s->highlight->isVisible);
    EXPECT_EQ(s->nameText->text(), "");
    if (emptyFeed) {
      EXPECT_TRUE(kit.screenshot("more_games_empty.png"));
    }
    const std::string before = platform::sys::lastOpenedUrl();
    // With no game on show the button has no address, and a tap must not open an old one.
    tap(s->getIt->obj);
    EXPECT_EQ(platform::sys::lastOpenedUrl(), before);
    tap(s->back->obj);
    EXPECT_TRUE(reachesMenu());
  }
}

TEST_F(MoreScreenTest, TheLanguagesOwnTextsAndBodyReplaceTheEnglishOnes) {
  // Alpha has Chinese texts beside its English ones and Beta has English only, so the choice must
  // be made for each game.
  useFeed(vmtest::gameXml("Alpha", icon(0), "",
                          lines("Alpha", 2) + "<descShort_zh_cn>阿尔法</descShort_zh_cn>"
                                              "<descBody_zh_cn>一个很长的介绍。</descBody_zh_cn>") +
          vmtest::gameXml("Beta", icon(1), "", lines("Beta", 3)));
  language().setLanguage("zh_cn");
  // Makes sure the language was accepted; otherwise the English texts would be right.
  ASSERT_EQ(language().current_id(), "zh_cn");
  auto s = open();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->shortText->text(), "阿尔法");
  ASSERT_TRUE(s->body);
  EXPECT_EQ(s->body->text(), "一个很长的介绍。");
  EXPECT_EQ(s->lines[0]->text(), "");
  tap(s->slots[1]->group);
  EXPECT_EQ(s->shortText->text(), "The short text of Beta.");
  // The body belongs to Alpha alone. It has to go when Beta is shown, or it would lie over Beta's
  // lines.
  EXPECT_FALSE(s->body);
  EXPECT_EQ(s->lines[2]->text(), "Beta line 3");
}

TEST_F(MoreScreenTest, ALongBodyShrinksUntilItFitsOrReachesSix) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "moorland ";
  // One round is 540 characters, which can be made to fit; sixteen are 8640, too many even at the
  // smallest size.
  for (int repeat : {1, 16}) {
    std::string text;
    for (int i = 0; i < repeat; ++i) text += words;
    useFeed(vmtest::gameXml("Alpha", icon(0), "", "<descShort>x</descShort><descBody_en>" + text + "</descBody_en>"));
    auto scene = newScreenMore();
    auto s = moreScreenOf(scene);
    ASSERT_TRUE(s->body);
    // At height 720 and scale 2 this leaves 220. The short text must come below size 32 to fit
    // there, while the long one stops at 6 whether it fits or not.
    double room = contentH - 250 * scaleGraphics;
    if (repeat == 1) {
      EXPECT_LE(s->body->height(), room);
      EXPECT_LT(s->body->size(), 16 * scaleGraphics);
    } else {
      EXPECT_EQ(s->body->size(), 6);
    }
    EXPECT_EQ(s->lines[0]->text(), "");
    scene->removeAll();
  }
}

TEST_F(MoreScreenTest, IconsAreDownloadedOnceCheckedAndKeptInTheirFolder) {
  // One icon for each outcome: a real picture, an address the server doesn't have, and an answer
  // that is no picture.
  useFeed(vmtest::gameXml("Alpha", icon(0)) + vmtest::gameXml("Beta", server.url("/icons/missing.png")) +
          vmtest::gameXml("Gamma", server.url("/icons/text.png")));
  auto s = open();
  ASSERT_TRUE(s);
  settle();
  // Slots follow the drawn order, so they are looked up by name.
  auto slotOf = [&](const std::string& n) {
    for (auto& sl : s->slots)
      if (sl->name == n) return sl;
    return SlotRef();
  };
  // A picture: stored and shown in the loading icon's place.
  ASSERT_TRUE(slotOf("Alpha")->icon);
  EXPECT_FALSE(slotOf("Alpha")->loading);
  EXPECT_TRUE(platform::fileExists("more_icons/0.png"));
  // 84 design units, so 168 at scale 2, whatever the picture's own size.
  EXPECT_DOUBLE_EQ(slotOf("Alpha")->icon->width(), 84 * scaleGraphics);
  EXPECT_DOUBLE_EQ(slotOf("Alpha")->icon->alpha, 1);
  // An HTML 404: the fallback icon, nothing stored.
  ASSERT_TRUE(slotOf("Beta")->icon);
  EXPECT_FALSE(platform::fileExists("more_icons/missing.png"));
  // No picture: no icon, nothing stored, the loading icon gone.
  EXPECT_FALSE(slotOf("Gamma")->icon);
  EXPECT_FALSE(slotOf("Gamma")->loading);
  EXPECT_FALSE(platform::fileExists("more_icons/text.png"));
  // The badge and the title stay above the icon.
  auto& g = slotOf("Alpha")->group;
  // A higher index is drawn later and so on top. The icon arrives after title and badge were made,
  // so it must be put in below them.
  EXPECT_GT(g->indexOf(slotOf("Alpha")->title.get()), g->indexOf(slotOf("Alpha")->icon.get()));
  if (slotOf("Alpha")->badge) {
    EXPECT_GT(g->indexOf(slotOf("Alpha")->badge.get()), g->indexOf(slotOf("Alpha")->icon.get()));
  }

  tap(s->back->obj);
  ASSERT_TRUE(reachesMenu());
  // Counted before the second visit, so that only its requests are measured.
  int hits = server.totalHits();
  auto again = open();
  ASSERT_TRUE(again);
  settle();
  EXPECT_EQ(server.hits("/icons/0.png"), 1);  // kept: never fetched again
  EXPECT_EQ(server.totalHits() - hits, 2);    // the two that were not stored are asked again
}

TEST_F(MoreScreenTest, AnIconArrivingAfterTheScreenLeftDrawsNothing) {
  // The last argument holds the answer back until release(), so the download is sure to outlast
  // the screen.
  server.servePicture("/icons/slow.png", "image/achs/3.png", true);
  useFeed(vmtest::gameXml("Alpha", server.url("/icons/slow.png")));
  auto s = open();
  ASSERT_TRUE(s);
  // This handle keeps the slot readable after its screen is gone.
  SlotRef slot = s->slots.at(0);
  tap(s->back->obj);
  ASSERT_TRUE(reachesMenu());
  // Without this the icon could have arrived in time and the test would prove nothing.
  EXPECT_TRUE(http::pending());
  server.release();
  http::pollUntilIdle(10000);
  kit.frames(30);
  EXPECT_FALSE(slot->icon);
  EXPECT_TRUE(platform::fileExists("more_icons/slow.png"));  // the cache still keeps it
}

TEST_F(MoreScreenTest, AResizeBuildsTheScreenAgainAndTheBackKeyActsOnce) {
  auto s = open();
  ASSERT_TRUE(s);
  resizeForce();
  // Ends as soon as the current scene is no longer the old screen; the checks below tell a rebuilt
  // one from none at all.
  for (int i = 0; i < 200 && moreScreenOf(director().getCurrHandler()) == s; ++i) kit.frame();
  auto rebuilt = moreScreenOf(director().getCurrHandler());
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, s);
  EXPECT_TRUE(s->dead);
  kit.frames(60);
  // Both screens have listened for this key. If the first still did, the menu would be built
  // twice.
  kit.key("back");
  EXPECT_TRUE(reachesMenu());
  kit.frames(60);
  EXPECT_EQ(standIns.count("src/screenMenu"), 1u);
}

TEST_F(MoreScreenTest, ASetCallbackReplacesTheWayBack) {
  int called = 0;
  // The function refers to a local, which is why TearDown must clear it.
  setCallback([&called] { ++called; });
  auto s = open();
  ASSERT_TRUE(s);
  tap(s->back->obj);
  EXPECT_EQ(called, 1);
  // Long enough for a fade to the menu to show, had one been started beside the callback.
  kit.frames(60);
  EXPECT_EQ(sceneName(), "more");
}

TEST_F(MoreScreenTest, Screenshot) {
  // Titles of different lengths, and a last game whose icon address isn't served, put the fallback
  // icon in the picture as well.
  useFeed(vmtest::gameXml("Lanternfall", icon(0), "",
                          "<descShort>A puzzle descent through flooded lantern mines.</descShort><descAddX>"
                          "<l>Light every lantern before the water rises</l><l>Ninety hand-made mine shafts</l>"
                          "<l>A tide that learns how you play</l><l>A quiet score for piano and rain</l></descAddX>") +
          vmtest::gameXml("Tidewright", icon(1)) + vmtest::gameXml("Mossback Tactics", icon(2)) +
          vmtest::gameXml("Hollow Crown Solitaire", icon(3)) + vmtest::gameXml("Emberwick", server.url("/gone.png")));
  auto s = open();
  ASSERT_TRUE(s);
  settle();
  double x = 0, y = 0;
  at(s->slots[2]->group, x, y);
  kit.hover(x, y);
  kit.frames(2);
  EXPECT_TRUE(kit.screenshot("more_games.png"));
  // Something is drawn where the slots, the strips and the texts are.
  auto p = kit.pixel(static_cast<int>(s->slots[0]->group->x), static_cast<int>(s->slots[0]->group->y));
  // Only asks that the middle of the slot isn't nearly black, so a change of artwork doesn't break
  // it.
  EXPECT_GT(p.r + p.g + p.b, 60);
}

}  // namespace
