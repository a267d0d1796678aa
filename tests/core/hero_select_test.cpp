// Choosing a hero: the row of heads centred over the heroes shown, unlocks
// with and without diamonds, the class's run file in each of its states,
// Continue's hint and the panel's figures.
#include "core/hero_select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/keys.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;
using vmtest::parseRecord;

namespace {

// The row, unlock and panel tests pass small JSON records straight to the functions and compare
// what comes back, while the run file tests write real files into a fresh directory and then look
// at the global records. This helper builds the hero lists for the row tests and marks them to be
// read as arrays, which also covers "[]". Text that does not parse to a table gives an empty list,
// so the test goes on with no heroes.
TableRef heroList(const char* json) {
  auto v = parseJson(json);
  TableRef t = v && v->isTable() ? v->asTable() : Table::make();
  t->readAsArray = true;
  return t;
}

TEST(HeroRow, CentredOverTheHeroesShown) {
  const char* five = R"([{"class":"a"},{"class":"b","state":"hidden"},{"class":"c"},{"class":"d","state":"hidden"},
                         {"class":"e","state":"done"}])";
  struct Case {
    const char* name;
    const char* heroes;
    bool showHidden;
    double W, s;
    double scale;
    std::vector<std::size_t> indexes;
  };
  // The scale is floor((W - 150) / heroes / 40), at least 1 and at most the GUI scale. With W 800
  // and five heroes, 650 / 5 / 40 = 3.25 gives 3, below the GUI scale of 4. With W 4000 the same
  // sum gives 19, so 2.5 wins. The indexes count from 1 in the full list, so leaving out hidden
  // heroes gives 1, 3, 5 and not 1, 2, 3. A "done" hero still shows.
  const Case cases[] = {
      {"two hidden left out", five, false, 1280, 2, 2, {1, 3, 5}},
      {"hidden shown", five, true, 1280, 2, 2, {1, 2, 3, 4, 5}},
      {"a narrow screen", five, true, 300, 3, 1, {1, 2, 3, 4, 5}},  // floor((300 - 150) / 5 / 40) = 0: at least 1
      {"the GUI scale caps it", five, true, 4000, 2.5, 2.5, {1, 2, 3, 4, 5}},
      {"a whole number below the GUI scale", five, true, 800, 4, 3, {1, 2, 3, 4, 5}},
      {"no hero", "[]", false, 1280, 2, 1, {}},
      {"every hero hidden", R"([{"class":"a","state":"hidden"}])", false, 1280, 2, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeroRow row = heroRow(heroList(c.heroes), c.showHidden, c.W, c.s);
    ASSERT_EQ(row.heads.size(), c.indexes.size());
    // An empty row has no mean position, and the division below would be by zero.
    if (c.indexes.empty()) continue;
    EXPECT_DOUBLE_EQ(row.scale, c.scale);
    // The heads are evenly spaced, so their mean x is the middle of the row for odd and even
    // counts alike.
    double sum = 0;
    for (std::size_t j = 0; j < row.heads.size(); ++j) {
      EXPECT_EQ(row.heads[j].index, c.indexes[j]);
      EXPECT_DOUBLE_EQ(row.heads[j].y, 30 * row.scale);
      if (j) {
        EXPECT_DOUBLE_EQ(row.heads[j].x - row.heads[j - 1].x, 40 * row.scale);
      }
      sum += row.heads[j].x;
    }
    // centred on the middle of the screen
    EXPECT_NEAR(sum / static_cast<double>(row.heads.size()), c.W / 2, 1e-9);
  }
}

TEST(HeroUnlock, ADiamondUnlocksTheHeroAndItsSkin) {
  TableRef hero = parseRecord(R"({"tag":"Ash","class":"red","scin":"ash"})");
  struct Case {
    const char* profile;
    UnlockResult result;
    double diamondsAfter;
  };
  // One whole diamond is the price, so 0.5 is refused and stays 0.5. The second profile has no
  // unlocks table, and the unlock must still be recorded. In the third, another hero's unlock does
  // not count for this one.
  const Case cases[] = {
      {R"({"diamonds":1,"unlocks":{}})", UnlockResult::Unlocked, 0},
      {R"({"diamonds":3})", UnlockResult::Unlocked, 2},
      {R"({"diamonds":0,"unlocks":{"hero_blue":true}})", UnlockResult::NotEnoughDiamonds, 0},
      {R"({})", UnlockResult::NotEnoughDiamonds, 0},
      {R"({"diamonds":0.5})", UnlockResult::NotEnoughDiamonds, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TableRef profile = parseRecord(c.profile);
    // The whole profile is kept as text, so a refusal that changed any key would show, not only
    // one that took diamonds.
    std::string before = dumpJson(Value(profile));
    EXPECT_FALSE(heroUnlocked(*hero, *profile));
    EXPECT_EQ(unlockHero(*profile, *hero), c.result);
    if (c.result == UnlockResult::Unlocked) {
      EXPECT_TRUE(heroUnlocked(*hero, *profile));
      EXPECT_TRUE(profile->tbl(k::unlocks)->flag(Key("scin_ash")));
      EXPECT_EQ(profile->num(k::diamonds), c.diamondsAfter);
    } else {
      EXPECT_EQ(dumpJson(Value(profile)), before);  // nothing changes
    }
  }
  setupLanguages("en");
  std::string text = notEnoughDiamondsText();
  // "VAL" must not be left in the finished text, and the diamonds word must appear in the current
  // language.
  EXPECT_EQ(text.find("VAL"), std::string::npos);
  EXPECT_NE(text.find(get_txt("diamonds")), std::string::npos);
}

class RunFile : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    setupLanguages("en");
  }
  void TearDown() override { setDocumentsDir(""); }
  // Writes the bytes as given. The temporary stream closes at the end of the statement, so the
  // file is complete before the code under test reads it.
  void put(const std::string& name, const std::string& text) {
    std::ofstream(docs + "/" + name, std::ios::binary) << text;
  }
  std::string docs = vmtest::freshDir("hero_select");
};

TEST_F(RunFile, EachStateOfTheClassFile) {
  struct Case {
    const char* name;
    const char* file;    // nullptr: none
    const char* backup;  // nullptr: none
    RunFileState state;
    double money;  // of the global run afterwards (-1: untouched)
  };
  // A damaged file leaves the global run as it was, so its money stays -1. With a good backup the
  // damaged main file does not matter: the run is live with the backup's 9, and no damaged copy is
  // kept.
  const Case cases[] = {
      {"no file", nullptr, nullptr, RunFileState::None, -1},
      {"a live run", R"({"class":"red","money":7,"dead":false})", nullptr, RunFileState::Live, 7},
      {"a dead run", R"({"class":"red","money":8,"dead":true})", nullptr, RunFileState::Dead, 8},
      {"cut short", R"({"class":"red","mon)", nullptr, RunFileState::Damaged, -1},
      {"not a record", "[1,2,3]", nullptr, RunFileState::Damaged, -1},
      {"cut short, a good backup", R"({"cla)", R"({"class":"red","money":9,"dead":false})", RunFileState::Live, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRecordDefaults();
    // A damaged copy from an earlier case would make the check for a kept file pass or fail
    // wrongly, so the directory is emptied each time.
    std::filesystem::remove_all(docs);
    std::filesystem::create_directories(docs);
    // Set after the defaults are restored, or they could overwrite it. No file holds -1, so this
    // value shows an untouched run.
    login_obj()->set(k::money, -1);
    if (c.file) put("save_red.json", c.file);
    if (c.backup) put("save_red.json.bak", c.backup);
    EXPECT_EQ(takeRunFile("red"), c.state);
    EXPECT_EQ(login_obj()->num(k::money), c.money);
    bool kept = std::filesystem::exists(docs + "/" + damagedRunFileName("red"));
    EXPECT_EQ(kept, c.state == RunFileState::Damaged);
    if (kept) {
      // The damaged copy holds exactly the bytes of the bad file, so nothing of the player's run
      // is lost.
      EXPECT_EQ(*loadFile(damagedRunFileName("red")), c.file);
      EXPECT_FALSE(runOpen());
    }
    // A dead run is opened as well. The state alone tells it from a live one.
    if (c.state == RunFileState::Live || c.state == RunFileState::Dead) {
      EXPECT_TRUE(runOpen());
    }
  }
}

TEST_F(RunFile, ContinueHint) {
  struct Case {
    const char* run;
    const char* hint;
  };
  // The date appears only with the daily flag: the last run has a date but no flag, and its hint
  // ends after the act.
  const Case cases[] = {
      {R"({"deck":[{},{},{}],"map":{"lvl":2}})", "cards: 3, act: 2"},
      {R"({"deck":[],"map":{"lvl":1},"daily":true,"_ordinaldate":"2026-361"})", "cards: 0, act: 1, daily: 2026-361"},
      {R"({"deck":[{}],"map":{"lvl":3},"_ordinaldate":"2026-361"})", "cards: 1, act: 3"},
  };
  for (const Case& c : cases) {
    // The expected hints are written with plain words, which are then swapped for the texts of the
    // current language. A word not in the hint, such as "daily" in two of the cases, is skipped.
    std::string expect = c.hint;
    // The words are texts.
    for (auto [word, id] : {std::pair{"cards", "cards"}, {"act", "act"}, {"daily", "daily"}})
      if (auto at = expect.find(word); at != std::string::npos) expect.replace(at, std::string(word).size(), get_txt(id));
    EXPECT_EQ(continueHint(*parseRecord(c.run)), expect);
  }
}

TEST(HeroPanel, NameAndFigures) {
  setupLanguages("en");
  const Catalogue& cat = vmtest::shippedCatalogue();
  TableRef hero = parseRecord(R"({"tag":"Shiva","class":"mech","hp":70,"money":99})");
  // The player's own name wins, an empty one too.
  EXPECT_EQ(heroName(*hero, *parseRecord("{}")), get_txt("hero_shiva"));
  EXPECT_EQ(heroName(*hero, *parseRecord(R"({"hero_nick_Shiva":"Ada"})")), "Ada");
  EXPECT_EQ(heroName(*hero, *parseRecord(R"({"hero_nick_Shiva":""})")), "");

  // The counts are taken from the catalogue itself, so they follow its content. Slot 0 stays
  // unused because ctype counts from 1, and a card with a ctype outside 1 to 3 adds to the total
  // only.
  std::size_t mech = 0, byType[4] = {0, 0, 0, 0};
  std::string first, second;
  for (const Value& v : cat.cards->items()) {
    const Table& c = *v.tablePtr();
    if (c.str(k::class_) != "mech") continue;
    ++mech;
    auto t = c.integer(k::ctype);
    if (t >= 1 && t <= 3) ++byType[t];
    // The first two tags are kept for the unlock entries further down.
    if (first.empty()) first = c.str(k::tag);
    else if (second.empty()) second = c.str(k::tag);
  }
  // Stops here if there are too few cards, since the rest needs two different tags and divides by
  // this count.
  ASSERT_GT(mech, 10u);
  HeroFigures none = heroFigures(*hero, *parseRecord("{}"), cat);
  EXPECT_EQ(none.level, 0);
  // Level 0 shows the threshold of level 1, which is 25. At level 2 below, the figure is level 3's
  // 200.
  EXPECT_EQ(none.nextXp, 25);
  EXPECT_FALSE(none.cardShare);
  EXPECT_EQ(none.cards, mech);
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(none.byType[t], byType[t]);

  TableRef profile = parseRecord(R"({"stats":{"mech_lvl":2,"mech_exp":120,"winsmech":3},"unlocks":{}})");
  // A value of 2 counts the card as met and 1 does not, so just one of the two entries adds to the
  // share.
  profile->tbl(k::unlocks)->set(Key("card_" + get_name_id(first)), 2);
  profile->tbl(k::unlocks)->set(Key("card_" + get_name_id(second)), 1);  // seen in the library, not met
  HeroFigures f = heroFigures(*hero, *profile, cat);
  EXPECT_EQ(f.level, 2);
  EXPECT_EQ(f.exp, 120);
  EXPECT_EQ(f.nextXp, 200);
  EXPECT_EQ(f.wins, 3);
  ASSERT_TRUE(f.cardShare);
  // One met card out of all the class's cards, in whole percent rounded down: with 40 cards, 100 /
  // 40 gives 2.
  EXPECT_EQ(*f.cardShare, static_cast<int>(100 / mech));
}

}  // namespace
