// A game's links per build, the https rule, the row order, the icon file
// names and the menu's badge.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "feed_server.h"
#include "framework/buildflags.h"
#include "framework/tavikXML.h"
#include "moreRarezIdoda/ScreenMore.h"

using namespace vm;
using namespace vm::more;

namespace {

// Runs the lookup functions on small tables, without opening a scene. The build flags, the feed
// and the looked flag are shared state that these functions read by themselves, so a test sets
// them first and then asks. useBuild has to come before a lookup, because slotLink and getURL are
// given only the game or its name. Tests on the fixture get the defaults back in TearDown; the
// plain ones set none of that state.
class Links : public ::testing::Test {
 protected:
  void TearDown() override {
    // The flags are replaced as a whole and derived again, so nothing computed from an earlier
    // optionsBuild stays behind for the next test.
    build() = BuildFlags();
    build().derive();
    setMoregamesXml(nullptr);
    moreGamesLooked() = false;
  }
  // Starts from default flags for each row, so a row can't inherit anything from the build before
  // it.
  static void useBuild(const std::string& id) {
    build() = BuildFlags();
    build().optionsBuild = id;
    build().derive();
  }
  // Name, picture and short text are the same for each row, so only attrs can change the answer.
  static TableRef game(const std::string& attrs) {
    return xml().ParseXmlText("<game name=\"G\" img=\"https://i.example/g.png\" " + attrs +
                              "><descShort>s</descShort></game>");
  }
};

TEST_F(Links, TheScreenTakesTheLastLinkThatAppliesToTheBuild) {
  // Each attribute has an address of its own, so the link that comes back tells which attribute
  // won.
  const std::string all =
      "url=\"https://s.example/ios\" androidurl=\"https://s.example/androidurl\" android=\"https://s.example/android\" "
      "amazonurl=\"https://s.example/amazon\" linux=\"https://s.example/linux\" win32=\"https://s.example/win32\" "
      "steam=\"https://s.example/steam\"";
  struct Row {
    const char* build;
    std::string attrs;
    std::optional<std::string> link;
  };
  // A later match replaces an earlier one only if it is https. On win32 with all attributes, win32
  // matches first and steam then replaces it; with an ftp steam link the win32 address stays.
  const std::vector<Row> rows = {
      {"android", all, "https://s.example/android"},  // the attribute named after the build wins
      {"android", "androidurl=\"https://s.example/androidurl\"", "https://s.example/androidurl"},
      {"ios", all, "https://s.example/ios"},
      {"amazon", all, "https://s.example/amazon"},
      {"linux", all, "https://s.example/linux"},
      {"win32", all, "https://s.example/steam"},  // our desktop-store build
      {"mac", "win32=\"https://s.example/win32\"", "https://s.example/win32"},
      {"mac", "mac=\"https://s.example/mac\"", std::nullopt},  // desktop-store builds count as win32
      {"html5", all, std::nullopt},
      {"linux", "", std::nullopt},
      // Only https links count: another scheme is as good as absent.
      {"linux", "linux=\"http://s.example/linux\"", std::nullopt},
      {"linux", "linux=\"javascript:alert(1)\"", std::nullopt},
      {"win32", "win32=\"https://s.example/win32\" steam=\"ftp://s.example/steam\"", "https://s.example/win32"},
      {"android", "androidurl=\"https://s.example/a\" android=\"market://details\"", "https://s.example/a"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.build) + " " + r.attrs);
    useBuild(r.build);
    EXPECT_EQ(slotLink(*game(r.attrs)), r.link);
  }
}

TEST_F(Links, ThisGameIsNeverOffered) {
  // The link is a valid https one, so the name has to be what rules the game out.
  TableRef g = xml().ParseXmlText("<game name=\"Vellmoor\" linux=\"https://s.example/v\"/>");
  // Guards the check below: with another moregamesName the test would no longer be about the
  // game's own entry.
  EXPECT_EQ(build().moregamesName, "Vellmoor");
  EXPECT_FALSE(slotLink(*g));
}

// The order differs from slotLink's: with both attributes present, androidurl beats android here,
// while the screen's slot takes android.
TEST_F(Links, GetUrlTakesTheStoreAttributeFirstAndNeverSteam) {
  setMoregamesXml(xml().ParseXmlText(vmtest::feedOf(
      "<game name=\"A\" androidurl=\"https://s.example/au\" android=\"https://s.example/a\" "
      "win32=\"https://s.example/w\" steam=\"https://s.example/steam\"/>"
      "<game name=\"B\" android=\"http://s.example/plain\"/><game name=\"B\" android=\"https://s.example/b2\"/>")));
  useBuild("android");
  EXPECT_EQ(getURL("A"), "https://s.example/au");
  EXPECT_EQ(getURL("B"), "https://s.example/b2");  // the first of that name with an https link
  EXPECT_EQ(getURL("Nobody"), std::nullopt);
  // The feed stays as it was and only the build changes, so the link has to be chosen at the call,
  // not when the feed is set.
  useBuild("win32");
  EXPECT_EQ(getURL("A"), "https://s.example/w");
}

TEST(LinkRule, OnlyHttpsAddressesOpen) {
  const std::pair<const char*, bool> rows[] = {
      {"https://store.example/game", true}, {"HTTPS://store.example/g", true}, {"http://store.example/game", false},
      {"https://", false},                  {"https:///etc", false},           {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},       {"https://a b.example", false},    {"https://x.example/\n", false},
      {"mailto:a@b.example", false},        {"", false},
  };
  for (auto& [url, ok] : rows) EXPECT_EQ(openableLink(url), ok) << url;
}

// Draws of 0.7, 0.2 and 0.9 for games 1 to 3 give 1, then 1 2, then 3 1 2; game 0 then goes in
// front, for 0 3 1 2.
TEST(RowOrder, TheFirstGameLeadsAndEachOtherGoesFrontOrBackByItsDraw) {
  std::vector<TableRef> games;
  for (int i = 0; i < 6; ++i) games.push_back(Table::record({{"n", i}}));
  std::set<std::vector<int>> seen;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    // Two generators with one seed give the same draws, so drawOrder must use exactly one per game
    // after the first, in feed order, or the replay drifts apart.
    Rng gen(seed), replay(seed);
    auto order = drawOrder(games, gen);
    // The rule replayed on the same draws.
    std::vector<int> expected;
    for (int i = 1; i < 6; ++i) {
      if (replay.unit() > 0.5) expected.insert(expected.begin(), i);
      else expected.push_back(i);
    }
    expected.insert(expected.begin(), 0);
    std::vector<int> got;
    for (auto& g : order) got.push_back(static_cast<int>(g->num(VM_KEY("n"))));
    EXPECT_EQ(got, expected) << "seed " << seed;
    seen.insert(got);
  }
  // Game 1 lands in an empty list whichever way its draw falls, so games 2 to 5 decide: 16 orders
  // are possible, and 40 seeds must reach more than 10.
  EXPECT_GT(seen.size(), 10u);  // each build draws its own order
  Rng gen(7);
  // With no games there is no first one to put in front.
  EXPECT_TRUE(drawOrder({}, gen).empty());
}

TEST(IconFiles, AnIconIsOnePlainFileInItsOwnFolder) {
  // The part after the last slash is the name. Bytes other than plain letters, digits, dot, dash
  // and underscore become percent codes, one per byte, so é turns into two. A name of dots alone
  // has its dots coded too, since it would otherwise mean a folder. An address ending in a slash
  // has no name and gives an empty result.
  const std::pair<const char*, const char*> rows[] = {
      {"https://i.example/icons/alpha.png", "more_icons/alpha.png"},
      {"https://i.example/a/b-c_d.1.png", "more_icons/b-c_d.1.png"},
      {"https://i.example/icon.png?v=2&x", "more_icons/icon.png%3Fv%3D2%26x"},
      {"https://i.example/..", "more_icons/%2E%2E"},
      {"https://i.example/.", "more_icons/%2E"},
      {"https://i.example/..\\..\\save04.json", "more_icons/..%5C..%5Csave04.json"},
      {"https://i.example/save04.json", "more_icons/save04.json"},  // never the profile itself
      {"https://i.example/caf\xc3\xa9 1.png", "more_icons/caf%C3%A9%201.png"},
      {"icon.png", "more_icons/icon.png"},
      {"https://i.example/icons/", ""},
  };
  for (auto& [img, file] : rows) EXPECT_EQ(iconFile(img), file) << img;
  std::string longName = iconFile("https://i.example/" + std::string(400, 'a') + ".png");
  // The limit is on the whole result, folder included.
  EXPECT_LE(longName.size(), 160u);
  // The two names share their first 400 characters, so merely cutting them short would make both
  // games use one file.
  EXPECT_NE(longName, iconFile("https://i.example/" + std::string(401, 'a') + ".png"));
}

TEST_F(Links, TheMenuBadgeShowsUntilTheScreenIsSeen) {
  // June 1 is day 152 and so past day 100. January 1 of 2027 is only day 1, which shows that the
  // day counts in the release year alone.
  build().moregamesDays = 100;
  build().moregamesYear = 2026;
  struct Row {
    LocalDate today;
    bool looked, badge;
  };
  const Row rows[] = {
      {dateOf(2026, 3, 1), false, false},  // day 60 of the release year
      {dateOf(2026, 6, 1), false, true},   // past the release day
      {dateOf(2027, 1, 1), false, true},   // a later year
      {dateOf(2027, 1, 1), true, false},   // looked at in this run
  };
  for (const Row& r : rows) {
    moreGamesLooked() = r.looked;
    EXPECT_EQ(moreGamesBadge(r.today), r.badge) << r.today.year << "/" << r.today.yday;
  }
}

}  // namespace
