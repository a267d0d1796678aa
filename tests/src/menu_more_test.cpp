// The main menu's more-games button and its badge, played by taps and keys:
// the button opens the more-games screen, the screen's ways back lead to
// the menu, and the badge "1" shows until the screen has been looked at,
// once the release day is past.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/buildflags.h"
#include "framework/tavikXML.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "platform/app.h"
#include "platform/system.h"
#include "screen_fixture.h"
#include "src/screenMenu.h"

using namespace vm;

namespace {

class MenuMore : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    more::moreGamesLooked() = false;
    // Two games whose icons already lie in the documents folder: nothing
    // is downloaded.
    std::filesystem::create_directories(docs + "/" + more::kIconFolder);
    for (const char* name : {"fen.png", "rook.png"})
      std::filesystem::copy_file(std::string(VM_SOURCE_DIR) + "/image/achs/3.png",
                                 docs + "/" + more::kIconFolder + name);
    more::setMoregamesXml(xml().ParseXmlText(
        "<moregames><games>"
        "<game name=\"Fenlight\" img=\"https://icons.example/fen.png\" linux=\"https://store.example/fenlight\">"
        "<descShort>Lanterns over the fen.</descShort><descAddX><l>Forty marshes</l></descAddX></game>"
        "<game name=\"Rookery\" img=\"https://icons.example/rook.png\" linux=\"https://store.example/rookery\">"
        "<descShort>A tower of crows.</descShort><descAddX><l>Build upwards</l></descAddX></game>"
        "</games></moregames>"));
  }
  void TearDown() override {
    more::setMoregamesXml(nullptr);
    more::dateSource() = nullptr;
    more::moreGamesLooked() = false;
    build() = BuildFlags();
    build().derive();
    ScreenFixture::TearDown();
  }
  MenuScreen* openMenu() {
    show_menu();
    auto s = waitFor("menu");
    EXPECT_TRUE(s);
    return s ? menuScreenOf(*s) : nullptr;
  }
  more::MoreScreenRef moreScreen() { return more::moreScreenOf(scene()); }
};

TEST_F(MenuMore, TheButtonOpensTheScreenAndEveryWayBackLeadsToTheMenu) {
  MenuScreen* m = openMenu();
  ASSERT_TRUE(m && m->more);
  EXPECT_TRUE(m->more->isEnabled());
  EXPECT_TRUE(m->moreBadge);  // the release day is past, the screen not looked at

  // Behind the quit question the button does nothing.
  tap(m->exit);
  ASSERT_TRUE(m->windowOpen());
  tap(m->more);
  kit.frames(60);
  EXPECT_EQ(scene()->name, "menu");
  kit.key("escape");
  kit.advance(400);
  ASSERT_FALSE(m->windowOpen());

  tap(m->more);
  ASSERT_TRUE(waitFor("more"));
  auto s = moreScreen();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->slots.size(), 2u);
  EXPECT_EQ(s->slots[0]->name, "Fenlight");
  kit.frames(60);
  EXPECT_TRUE(s->slots[0]->icon);  // from the documents folder
  EXPECT_FALSE(http::pending());
  // A first tap selects, a second opens the store page.
  tap(s->slots[1]->group);
  EXPECT_EQ(s->nameText->text(), "Rookery");
  tap(s->slots[1]->group);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/rookery");

  // The back button: the menu again, now without the badge.
  tap(s->back->obj);
  auto menu = waitFor("menu");
  ASSERT_TRUE(menu);
  m = menuScreenOf(*menu);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->moreBadge);

  // The Back key (on its release) leads back as well, once.
  tap(m->more);
  ASSERT_TRUE(waitFor("more"));
  kit.key("back");
  menu = waitFor("menu");
  ASSERT_TRUE(menu);
  m = menuScreenOf(*menu);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->windowOpen());  // the key was the screen's, not the menu's quit question
  EXPECT_FALSE(m->moreBadge);
}

TEST_F(MenuMore, TheBadgeShowsAfterTheReleaseDayUntilTheScreenIsLookedAt) {
  struct Row {
    const char* what;
    int year, month, day;
    bool looked, badge;
  };
  // Released on day 200 of 2026 (19 July).
  const Row rows[] = {
      {"before the release day", 2026, 6, 1, false, false},
      {"on the release day", 2026, 7, 19, false, false},
      {"the day after", 2026, 7, 20, false, true},
      {"early in a later year", 2027, 1, 5, false, true},
      {"a later year, already looked at", 2027, 1, 5, true, false},
  };
  build().moregamesDays = 200;
  build().moregamesYear = 2026;
  ASSERT_EQ(more::dateOf(2026, 7, 19).yday, 200);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    more::dateSource() = [r] { return more::dateOf(r.year, r.month, r.day); };
    more::moreGamesLooked() = r.looked;
    MenuScreen* m = openMenu();
    ASSERT_TRUE(m && m->more);
    EXPECT_EQ(m->moreBadge != nullptr, r.badge);
    if (r.badge) {
      // 22 right of and 22 above the button's centre.
      EXPECT_NEAR(m->moreBadge->x, m->more->obj->x + 22 * scaleGraphics, 1e-9);
      EXPECT_NEAR(m->moreBadge->y, m->more->obj->y - 22 * scaleGraphics, 1e-9);
    }
  }
  more::moreGamesLooked() = false;
  ASSERT_TRUE(openMenu());
  kit.frames(2);
  EXPECT_TRUE(kit.screenshot("menu_more_badge.png"));
}

}  // namespace
