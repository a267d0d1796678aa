#include "core/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/main.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

class RecordsTest : public ::testing::Test {
 protected:
  std::string docs = vmtest::freshDir("docs");
  std::vector<std::string> lines;
  LogSink oldSink;
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    recordHooks() = RecordHooks();
    oldSink = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  void TearDown() override {
    setLogSink(oldSink);
    setDocumentsDir("");
    recordHooks() = RecordHooks();
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(docs) / name, std::ios::binary) << text;
  }
  bool logged(const std::string& s) const {
    for (auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(RecordsTest, FirstStartHasTheDefaults) {
  loadGame();
  EXPECT_EQ(save_obj()->num("diamonds"), 1);
  EXPECT_EQ(save_obj()->tbl("unlocks")->fieldCount(), 0u);
  EXPECT_EQ(save_obj()->get("druid_admin"), Value(false));
  EXPECT_TRUE(login_obj()->flag("dead"));
  EXPECT_EQ(login_obj()->str("class"), "red");
  EXPECT_EQ(login_obj()->tbl("map")->num("width"), 800);
  EXPECT_EQ(settings()->fieldCount(), 6u);
  EXPECT_EQ(settings()->num("cardScaleMin"), 0.5);
  EXPECT_TRUE(settings()->flag("dragAndDrop"));
  EXPECT_EQ(scores_unsubmitted()->size(), 0u);
}

TEST_F(RecordsTest, DamagedProfileOrSettingsKeepTheDefaults) {
  struct Case {
    std::string text;
    bool warned;
  } cases[] = {
      {"", false},  // empty means no file
      {"{\"diamonds\": 40, \"unlo", true},  // cut short by a crash of an older writer
      {std::string("\x00\x01\xFF\xFE", 4), true},
      {"[1, 2, 3]", true},
      {"\"text\"", true},
      {"null", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    setRecordDefaults();
    lines.clear();
    put("save04.json", c.text);
    put("settings.json", c.text);
    loadGame();
    EXPECT_EQ(save_obj()->num("diamonds"), 1);
    EXPECT_EQ(settings()->num("cardScaleMax"), 1);
    EXPECT_EQ(logged("save04.json:"), c.warned);
    EXPECT_EQ(logged("settings.json:"), c.warned);
  }
}

TEST_F(RecordsTest, LoadedRecordsReplaceTheDefaultsWhole) {
  put("settings.json", "{\"relicNames\": false}");
  put("save04.json", "{\"diamonds\": 7, \"achievements\": [1, 0, 1], \"version\": \"1.000\"}");
  TableRef handed;
  recordHooks().setAchievements = [&](const TableRef& a) { handed = a; };
  loadGame();
  EXPECT_EQ(settings()->get("relicNames"), Value(false));
  EXPECT_FALSE(settings()->has("cardScaleMin"));
  EXPECT_FALSE(settings()->has("dragAndDrop"));
  EXPECT_EQ(save_obj()->num("diamonds"), 7);
  EXPECT_FALSE(save_obj()->has("unlocks"));
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->size(), 3u);
}

TEST_F(RecordsTest, UnsentScores) {
  struct Case {
    std::string file;
    std::size_t scores;
    bool warned;
  } cases[] = {
      {b64("[{\"score\":10},{\"score\":20}]"), 2, false},
      {"W3sic2Nvc*mUiOjEwfV0=", 0, true},  // not Base64
      {b64("{\"score\":10}"), 0, true},    // not a list
      {b64("[{\"score\":1"), 0, true},     // cut JSON
      {"", 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    lines.clear();
    put("system.b64", c.file);
    loadGame();
    EXPECT_EQ(scores_unsubmitted()->size(), c.scores);
    EXPECT_EQ(logged("system.b64:"), c.warned);
  }
}

TEST_F(RecordsTest, SavingTheRunSavesItsClassFileThenTheProfile) {
  put("save_red.json", "{\"class\":\"red\",\"money\":5}");
  login_obj()->set("class", "blue");
  login_obj()->set("dead", false);
  recordHooks().getAchievements = [] { return Table::list({1, 1}); };
  ASSERT_TRUE(saveGame());
  EXPECT_EQ(lines, (std::vector<std::string>{"Saving(save_blue.json): ok!", "Saving(save04.json): ok!"}));
  EXPECT_EQ(*loadFile("save_red.json"), "{\"class\":\"red\",\"money\":5}");
  TableRef run = loadRunFile("blue");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->str("version"), "1.000");
  EXPECT_FALSE(run->flag("dead"));
  EXPECT_EQ(run->tbl("deck")->size(), 0u);
  auto profile = parseJson(*loadFile("save04.json"));
  EXPECT_EQ(profile->get("achievements").at(2), Value(1));

  put("save_green.json", "{\"class\":\"gre");
  EXPECT_FALSE(loadRunFile("green"));  // no run to continue
  EXPECT_FALSE(loadRunFile("violet"));
}

TEST_F(RecordsTest, CloudPinStaysOutOfTheSettingsFile) {
  put("settings.json", "{\"playerName\":\"Ann\",\"playerPIN\":\"1234\"}");  // an old file
  loadGame();
  EXPECT_EQ(settings()->str("playerPIN"), "1234");
  ASSERT_TRUE(saveSettings());
  std::string text = *loadFile("settings.json");
  EXPECT_EQ(text.find("1234"), std::string::npos);
  EXPECT_NE(text.find("Ann"), std::string::npos);
  EXPECT_EQ(settings()->str("playerPIN"), "1234");  // still in memory
  struct stat st {};
  ASSERT_EQ(::stat((fs::path(docs) / "cloud.pin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  setRecordDefaults();
  loadGame();
  EXPECT_EQ(settings()->str("playerPIN"), "1234");
  settings()->remove("playerPIN");
  saveSettings();
  EXPECT_FALSE(fs::exists(fs::path(docs) / "cloud.pin"));
}

TEST_F(RecordsTest, OldProfilesTurnHeroUnlocksIntoDiamonds) {
  TableRef heroes = Table::list({Table::record({{"class", "red"}}), Table::record({{"class", "green"}})});
  struct Case {
    Value version;
    bool redUnlocked;
    double diamonds;
  } cases[] = {
      {"0.9", true, 1 + 2 + 1},   // floor(7/3) + floor(4/3) on top of the 1 held
      {"0.9", false, 1},          // nothing unlocked: exactly 1
      {0.5, true, 4},
      {"1.000", true, 1},         // new enough: untouched
      {"beta", true, 1},          // not a number: untouched
      {Value(), true, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.version.toDisplay());
    setRecordDefaults();
    TableRef p = save_obj();
    p->set("version", c.version);
    if (c.redUnlocked) p->tbl("unlocks")->set("hero_red", true);
    p->tbl("stats")->set("red_lvl", 7);
    p->tbl("stats")->set("green_lvl", 4);
    migrateProfile(heroes);
    EXPECT_EQ(p->num("diamonds"), c.diamonds);
    bool migrated = c.diamonds != 1 || !c.redUnlocked;
    EXPECT_EQ(p->tbl("unlocks")->has("hero_red"), c.redUnlocked && !migrated);
  }
}

TEST(StartUp, OptionsStepsAndLanguageListeners) {
  const char* argv[] = {"vellmoor", "--headless", "--documents", "/x/docs", "--frames", "3"};
  EXPECT_EQ(parseStartOptions(6, const_cast<char**>(argv)).documents, "/x/docs");
  const char* argv2[] = {"vellmoor", "--documents=/y"};
  EXPECT_EQ(parseStartOptions(2, const_cast<char**>(argv2)).documents, "/y");

  std::string docs = vmtest::freshDir("startup");
  std::ofstream(fs::path(docs) / "save04.json") << "{\"diamonds\": 12}";
  startUp({docs});
  EXPECT_TRUE(startedUp());
  EXPECT_EQ(documentsDir(), docs);
  EXPECT_TRUE(fs::exists(fs::path(docs) / "lang.settings"));
  EXPECT_EQ(save_obj()->num("diamonds"), 1);  // the profile is read at step 7

  int heard = 0;
  addLangListener([&] { ++heard; });
  ASSERT_EQ(startupSteps().total(), 16u);
  for (int i = 0; i < 6; ++i) startupSteps().runOne();
  EXPECT_EQ(save_obj()->num("diamonds"), 1);
  startupSteps().runOne();
  EXPECT_EQ(save_obj()->num("diamonds"), 12);
  EXPECT_DOUBLE_EQ(startupSteps().progress(), 7.0 / 16);
  while (startupSteps().runOne()) {
  }
  EXPECT_EQ(heard, 1);  // the last step runs the listeners once
  EXPECT_FALSE(startupSteps().runOne());
  exeLangListeners();
  EXPECT_EQ(heard, 2);
  setDocumentsDir("");
}
