// The main menu opened through the scene switcher and played by injected
// taps and keys: its buttons by build, the window slot with the quit
// question, Escape and the right button, the full-screen switch, the
// options column, and what it looks like.
#include "src/screenMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "content/keys.h"
#include "core/question.h"
#include "framework/buildflags.h"
#include "framework/tavikSounds.h"
#include "framework/tavikHints.h"
#include "platform/app.h"
#include "src/screenStart.h"
#include "screen_fixture.h"

using namespace vm;

namespace {

class Menu : public vmtest::ScreenFixture {
 protected:
  // The bare menu: the options' module fills its slots in tests of its own.
  void SetUp() override {
    ScreenFixture::SetUp();
    menuSlots() = MenuSlots();
  }
  void TearDown() override {
    menuSlots() = MenuSlots();
    build() = BuildFlags();
    build().derive();
    ScreenFixture::TearDown();
  }
  MenuScreen* open(bool options = false) {
    show_menu(options);
    auto s = waitFor("menu");
    EXPECT_TRUE(s);
    return s ? menuScreenOf(*s) : nullptr;
  }
  bool exists(const std::string& file) const { return std::filesystem::exists(docs + "/" + file); }
  double alphaOfQuestion() const {
    // The question leaves the face layer for the stage while it fades.
    for (const auto& o : platform::stage()->children())
      if (std::dynamic_pointer_cast<MsgMc>(o)) return o->alpha;
    return -1;
  }
};

TEST_F(Menu, ButtonsOfTheBuild) {
  struct Case {
    const char* build;
    bool moregames, multiplayer;
    bool exit, fullscreen, more, pve;
  };
  const Case cases[] = {
      {"linux", true, false, true, true, true, false},
      {"mac", true, false, false, true, true, false},
      {"ios", false, true, false, false, false, true},
      {"android", false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    build().optionsBuild = c.build;
    build().derive();
    build().options_moregames = c.moregames;
    build().options_multiplayer = c.multiplayer;
    MenuScreen* m = open();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->play);
    EXPECT_TRUE(m->gear);
    EXPECT_EQ(m->exit != nullptr, c.exit);
    EXPECT_EQ(m->fullscreen != nullptr, c.fullscreen);
    EXPECT_EQ(m->more != nullptr, c.more);
    EXPECT_EQ(m->pve != nullptr, c.pve);
    EXPECT_FALSE(m->gpgs);  // no game-service sign-in on these builds
    EXPECT_FALSE(m->optionsmc);
    // Without an exit button Escape still asks.
    kit.key("escape");
    EXPECT_TRUE(m->windowOpen());
    kit.key("escape");
    kit.advance(400);
    EXPECT_FALSE(m->windowOpen());
  }
}

TEST_F(Menu, TheQuitQuestionHoldsTheSlot) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  EXPECT_TRUE(settings()->flag(VM_KEY("dragAndDrop")));
  tap(m->exit);
  ASSERT_TRUE(m->windowOpen());
  auto q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*m->facemc).open());
  ASSERT_TRUE(q);
  EXPECT_EQ(static_cast<platform::Text&>(*q->child(3)).text(), get_txt("quit_game"));

  // Behind the question Play does nothing.
  tap(m->play);
  kit.frames(30);
  EXPECT_EQ(scene()->name, "menu");
  EXPECT_EQ(standIns.count("src/screenStart"), 0u);

  // Escape closes it with a fade: the slot is free at once, the picture
  // goes over 300 ms.
  kit.key("escape");
  EXPECT_FALSE(m->windowOpen());
  EXPECT_GT(alphaOfQuestion(), 0.5);
  kit.advance(320);
  EXPECT_EQ(alphaOfQuestion(), -1);
  // The next Escape asks again; the right button closes it.
  kit.key("escape");
  EXPECT_TRUE(m->windowOpen());
  kit.rightClick(10, 10);
  EXPECT_FALSE(m->windowOpen());
  kit.rightClick(10, 10);
  EXPECT_TRUE(m->windowOpen());
  // Cancel closes it; nothing else happens.
  q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*m->facemc).open());
  tap(q->cancel);
  EXPECT_FALSE(m->windowOpen());
  EXPECT_FALSE(platform::quitRequested());
  kit.advance(400);

  // OK: a black cover fades in over everything, then the program ends.
  tap(m->exit);
  q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*m->facemc).open());
  ASSERT_TRUE(q);
  tap(q->ok);
  ASSERT_TRUE(m->quitCover);
  EXPECT_EQ(platform::stage()->children().back(), m->quitCover);
  kit.advance(200);
  EXPECT_FALSE(platform::quitRequested());
  EXPECT_GT(m->quitCover->alpha, 0.3);
  EXPECT_LT(m->quitCover->alpha, 0.8);
  kit.advance(250);
  EXPECT_TRUE(platform::quitRequested());
}

TEST_F(Menu, TheGearWorksBehindAWindow) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  tap(m->gear);
  ASSERT_TRUE(m->optionsmc);
  EXPECT_TRUE(m->extra_options_mc->isVisible);
  ASSERT_EQ(m->column.size(), 6u);
  // k-th icon at 12 + 44 k above the gear
  for (std::size_t k = 1; k <= 6; ++k) {
    EXPECT_DOUBLE_EQ(m->column[k - 1]->obj->x, m->gear->obj->x);
    EXPECT_DOUBLE_EQ(m->gear->obj->y - m->column[k - 1]->obj->y, (12 + 44.0 * k) * scaleGraphics);
  }
  // Music and sound switch; the windows of the column wait greyed.
  bool music = tavikSoundsIns().getMusicBol();
  tap(m->column[0]);
  EXPECT_NE(tavikSoundsIns().getMusicBol(), music);
  tap(m->column[0]);
  EXPECT_EQ(tavikSoundsIns().getMusicBol(), music);
  for (std::size_t k = 2; k < 6; ++k) EXPECT_FALSE(m->column[k]->isEnabled()) << k;

  // With the question open the gear still closes and opens the column.
  kit.key("escape");
  ASSERT_TRUE(m->windowOpen());
  tap(m->gear);
  EXPECT_FALSE(m->optionsmc);
  EXPECT_FALSE(m->extra_options_mc->isVisible);
  tap(m->gear);
  EXPECT_TRUE(m->optionsmc);
  EXPECT_TRUE(m->windowOpen());

  // Opened with options, the column stands from the start.
  kit.key("escape");
  kit.advance(400);
  MenuScreen* again = open(true);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->optionsmc);
  EXPECT_TRUE(again->extra_options_mc->isVisible);
}

TEST_F(Menu, ModulesFillTheSlotsAndTheColumnsWindowsToggle) {
  // Two windows of the column, as the options' module would add them.
  std::vector<std::string> opened;
  int built = 0;
  auto window = [&opened](const std::string& id) {
    return [&opened, id](MenuScreen& m) {
      opened.push_back(id);
      std::vector<std::string> lines = {id};
      show_wnd_question(m.facemc, lines, [] {}, [] {});
      m.letThrough(topModal());
    };
  };
  menuSlots().column["changelog"] = window("changelog");
  menuSlots().column["credits"] = window("credits");
  menuSlots().moreGamesBadge = [] { return true; };
  menuSlots().onBuilt.push_back([&built](MenuScreen&) { ++built; });
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(m->moreBadge);
  tap(m->gear);
  ASSERT_EQ(m->column.size(), 6u);
  BtnRef credits = m->column[3], changelog = m->column[4];
  EXPECT_TRUE(credits->isEnabled());
  EXPECT_FALSE(m->column[2]->isEnabled());  // the cloud window is not there
  tap(changelog);
  EXPECT_EQ(opened, std::vector<std::string>{"changelog"});
  ASSERT_TRUE(m->windowOpen());
  EXPECT_FALSE(m->play->isEnabled());
  // With the changelog open, the credits icon closes it and opens nothing.
  tap(credits);
  EXPECT_FALSE(m->windowOpen());
  EXPECT_EQ(modalCount(), 0u);
  EXPECT_EQ(opened.size(), 1u);
  tap(credits);
  EXPECT_EQ(opened, (std::vector<std::string>{"changelog", "credits"}));
  EXPECT_TRUE(m->windowOpen());
}

TEST_F(Menu, FullScreenWritesOnlyTheSettings) {
  MenuScreen* m = open();
  ASSERT_TRUE(m && m->fullscreenBtn);
  bool before = settings()->flag(VM_KEY("fullscreen"));
  tap(m->fullscreenBtn);
  EXPECT_NE(settings()->flag(VM_KEY("fullscreen")), before);
  EXPECT_TRUE(exists("settings.json"));
  EXPECT_FALSE(exists("save04.json"));
  EXPECT_FALSE(exists("save_red.json"));
  // A window does not stop it.
  tap(m->exit);
  ASSERT_TRUE(m->windowOpen());
  tap(m->fullscreenBtn);
  EXPECT_EQ(settings()->flag(VM_KEY("fullscreen")), before);
}

TEST_F(Menu, PlayLeadsToTheStartScreen) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  // The more-games button waits greyed while there is no such screen.
  if (!director().hasScreen("moreRarezIdoda/ScreenMore")) {
    EXPECT_FALSE(m->more->isEnabled());
  }
  kit.hover(m->play->obj->x, m->play->obj->y);
  EXPECT_TRUE(m->play->selected);
  tap(m->play);
  EXPECT_TRUE(waitFor("start"));
}

// The pointer rests on the tapped button while the screen darkens; its
// hint must not stay over the next screen until the mouse moves.
TEST_F(Menu, TheHintOfATappedButtonGoesWithItsScene) {
  auto hintShown = [] {
    const HintGroup& h = hintGroup();
    return h.tfHint && h.tfHint->isVisible && h.group && h.group->isVisible;
  };
  struct Case {
    const char* from;
    std::function<BtnRef()> button;
    const char* to;
  };
  const std::vector<Case> cases = {
      {"menu", [this] { return menuScreenOf(*scene())->play; }, "start"},
      {"start", [this] { return startScreenOf(*scene())->exitBtn; }, "menu"},
  };
  ASSERT_TRUE(open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ASSERT_EQ(scene()->name, std::string(c.from));
    BtnRef b = c.button();
    ASSERT_TRUE(b && b->hint);
    double x = 0, y = 0;
    b->obj->localToContent(0, 0, x, y);
    kit.hover(x, y);
    kit.frame();
    EXPECT_TRUE(hintShown());
    kit.tap(x, y);
    ASSERT_TRUE(waitFor(c.to));
    EXPECT_FALSE(hintShown());
  }
}

TEST_F(Menu, LooksLikeTheMenu) {
  MenuScreen* m = open(true);
  ASSERT_TRUE(m);
  kit.frames(2);
  std::string shot = docs + "/menu.png";
  ASSERT_TRUE(kit.screenshot(shot));
  std::filesystem::copy_file(shot, std::string(VM_TEST_DIR) + "/../build-test/tests/menu.png",
                             std::filesystem::copy_options::overwrite_existing);
  // The logo stands at the top centre, the play button below the middle.
  auto p = kit.pixel(static_cast<int>(contentW / 2), static_cast<int>(50 * scaleGraphics));
  EXPECT_GT(p.r + p.g + p.b, 60);
}

}  // namespace
