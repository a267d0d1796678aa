/*
 * Checks how the profile, the run, the settings and the unsent scores are read, defaulted,
 * migrated and written, using real files in a folder of the test's own. A typical test puts raw
 * text on disk, calls loadGame and compares the live records, or saves and reads the files back.
 * The records are shared by the whole process, so setRecordDefaults is called to imitate a new
 * launch; it also forgets that a run was open. A run needs its own step: loadRun or openRun must
 * come before saveGame will write its file. Captured log lines show which files were written, in
 * what order, and what was reported as damaged.
 */
#include "core/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/main.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// The log sink and the record hooks are global and may capture the fixture or a test's local
// variables. TearDown puts the old sink back and empties the hooks so that none of them outlives
// what it captured.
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
  // Writes past the record code, so no backup is made and nothing is checked. Binary mode keeps
  // bytes such as 0 and 0xFF as they are.
  void put(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(docs) / name, std::ios::binary) << text;
  }
  // Searches for a part of a line, among the lines since the list was last cleared.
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
  // Compares with an actual false: a field that is simply absent would be nil and fail here.
  EXPECT_EQ(save_obj()->get("druid_admin"), Value(false));
  // The default run counts as dead, so a first start has nothing to continue.
  EXPECT_TRUE(login_obj()->flag("dead"));
  EXPECT_EQ(login_obj()->str("class"), "red");
  EXPECT_EQ(login_obj()->tbl("map")->num("width"), 800);
  EXPECT_EQ(settings()->fieldCount(), 6u);
  EXPECT_EQ(settings()->num("cardScaleMin"), 0.5);
  EXPECT_TRUE(settings()->flag("dragAndDrop"));
  EXPECT_EQ(scores_unsubmitted()->size(), 0u);
}

TEST_F(RecordsTest, DamagedProfileOrSettingsKeepTheDefaults) {
  // The binary sample gives its length because it begins with a zero byte; without the length it
  // would be an empty string and repeat the first case. The last three are valid JSON but not
  // records, and must be refused all the same.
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
    // The colon matters: it matches a complaint about the file and not a line that merely names
    // it.
    EXPECT_EQ(logged("save04.json:"), c.warned);
    EXPECT_EQ(logged("settings.json:"), c.warned);
  }
}

TEST_F(RecordsTest, TheProfileReplacesTheDefaultsWholeTheSettingsGoOverThem) {
  put("settings.json", "{\"relicNames\": false}");
  put("save04.json", "{\"diamonds\": 7, \"achievements\": [1, 0, 1], \"version\": \"1.000\"}");
  // Filled by the hook, so a null here afterwards means that loading never passed the achievements
  // on.
  TableRef handed;
  recordHooks().setAchievements = [&](const TableRef& a) { handed = a; };
  loadGame();
  EXPECT_EQ(settings()->get("relicNames"), Value(false));
  // An older settings file without the card sizes or the drag switch keeps
  // their defaults.
  EXPECT_EQ(settings()->num("cardScaleMin"), 0.5);
  EXPECT_EQ(settings()->num("cardScaleMax"), 1);
  EXPECT_EQ(settings()->get("dragAndDrop"), Value(true));
  EXPECT_EQ(save_obj()->num("diamonds"), 7);
  // The default profile has unlocks and this file does not. Its absence shows that the profile was
  // replaced and not merged, unlike the settings above.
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
  // The defaults are not restored between cases on purpose: the first case leaves two scores, and
  // the bad file after it must bring the list down to 0 instead of leaving them.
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
  // The file of another class, there to show that saving a blue run leaves it byte for byte as it
  // was.
  put("save_red.json", "{\"class\":\"red\",\"money\":5}");
  login_obj()->set("class", "blue");
  login_obj()->set("dead", false);
  openRun();  // as a run start does
  recordHooks().getAchievements = [] { return Table::list({1, 1}); };
  ASSERT_TRUE(saveGame());
  // The run goes first and the profile second. The crash test further down depends on this order.
  EXPECT_EQ(lines, (std::vector<std::string>{"Saving(save_blue.json): ok!", "Saving(save04.json): ok!"}));
  EXPECT_EQ(*loadFile("save_red.json"), "{\"class\":\"red\",\"money\":5}");
  TableRef run = loadRunFile("blue");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->str("version"), "1.000");
  EXPECT_FALSE(run->flag("dead"));
  EXPECT_EQ(run->tbl("deck")->size(), 0u);
  auto profile = parseJson(*loadFile("save04.json"));
  // Lists count from 1, so this is the second of the two values the hook supplied.
  EXPECT_EQ(profile->get("achievements").at(2), Value(1));

  // A file cut short and a file that does not exist give the same answer, no run; there is no
  // backup to fall back on for either.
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
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The settings file no longer has the PIN, so after this reload it can only have come from
  // cloud.pin.
  setRecordDefaults();
  loadGame();
  EXPECT_EQ(settings()->str("playerPIN"), "1234");
  // Removing the PIN from memory is not enough; the next save is what deletes its file.
  settings()->remove("playerPIN");
  saveSettings();
  EXPECT_FALSE(fs::exists(fs::path(docs) / "cloud.pin"));
}

TEST_F(RecordsTest, AccessTokensLiveOnlyInAnOwnerOnlyFile) {
  // An old settings file with tokens in the clear, as written by hand.
  put("settings.json",
      "{\"db_db\":\"http://127.0.0.1:9/\",\"db_db_auth\":\"tok-db\",\"db_bugs_auth\":\"tok-bugs\","
      "\"db_forge_auth\":\"\",\"auth\":\"plain\",\"playerName\":\"Ann\"}");
  loadGame();
  EXPECT_EQ(settings()->str("db_db_auth"), "tok-db");
  EXPECT_EQ(settings()->str("db_bugs_auth"), "tok-bugs");
  // Moved at once: the settings file keeps everything but the secrets.
  std::string text = *loadFile("settings.json");
  // For the empty token it is the key that is searched for, so the key must leave the settings
  // file too. The field "auth" lacks the db_ prefix and stays, as the next check shows.
  for (const char* secret : {"tok-db", "tok-bugs", "db_forge_auth"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  for (const char* kept : {"db_db", "plain", "Ann"}) EXPECT_NE(text.find(kept), std::string::npos) << kept;
  // The move rewrites the settings file, which normally keeps the previous text as a backup. That
  // backup must not preserve the tokens either.
  for (const char* file : {"settings.json.bak", "settings.json"})
    if (auto kept = loadFile(file)) EXPECT_EQ(kept->find("tok-"), std::string::npos) << file;  // nor its backup
  // Without this check the loop above would also pass if no backup had been written at all.
  ASSERT_TRUE(loadFile("settings.json.bak"));
  struct stat st {};
  ASSERT_EQ(::stat((fs::path(docs) / "db_auth.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto tokens = parseJson(*loadFile("db_auth.json"));
  EXPECT_EQ(tokens->get("db_db_auth"), Value("tok-db"));
  EXPECT_TRUE(tokens->get("db_forge_auth").isNil());  // an empty token is none

  // They come back from their file; a token written into the settings file
  // later replaces the stored one.
  setRecordDefaults();
  loadGame();
  EXPECT_EQ(settings()->str("db_bugs_auth"), "tok-bugs");
  // Names one token only. The two sources are merged token by token: db_db_auth takes the new
  // value and db_bugs_auth keeps the stored one.
  put("settings.json", "{\"db_db_auth\":\"tok-new\"}");
  setRecordDefaults();
  loadGame();
  EXPECT_EQ(settings()->str("db_db_auth"), "tok-new");
  EXPECT_EQ(settings()->str("db_bugs_auth"), "tok-bugs");

  // With the last token gone the next save deletes the file instead of leaving an empty one.
  settings()->remove("db_db_auth");
  settings()->remove("db_bugs_auth");
  ASSERT_TRUE(saveSettings());
  EXPECT_FALSE(fs::exists(fs::path(docs) / "db_auth.json"));
}

TEST_F(RecordsTest, OldProfilesTurnHeroUnlocksIntoDiamonds) {
  // Two heroes of the red class: the class counts once.
  TableRef heroes = Table::list({Table::record({{"class", "red"}}), Table::record({{"class", "green"}}),
                                 Table::record({{"class", "red"}})});
  // Versions come as text or as a number, and both forms of an old one must migrate. Nil or text
  // that is no number leaves the profile alone.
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
  // With red at level 7 and green at level 4 the gain is 2 + 1, which with the 1 held makes 4.
  // Counting red for both of its heroes would give 6.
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
    // Works out from the case whether migration took place. For "0.9" with red unlocked the
    // diamonds are 4, so it did and hero_red must be gone. For "1.000" they are still 1 with red
    // unlocked, so it did not and hero_red stays.
    bool migrated = c.diamonds != 1 || !c.redUnlocked;
    EXPECT_EQ(p->tbl("unlocks")->has("hero_red"), c.redUnlocked && !migrated);
  }
}

// Runs without the records fixture, so it makes its own folder and gives the global setting back
// at the end.
TEST(StartUp, OptionsStepsAndLanguageListeners) {
  const char* argv[] = {"vellmoor", "--headless", "--documents", "/x/docs", "--frames", "3"};
  // Options the parser does not use here, such as --headless and the value after --frames, must
  // not disturb the one it looks for.
  EXPECT_EQ(parseStartOptions(6, const_cast<char**>(argv)).documents, "/x/docs");
  const char* argv2[] = {"vellmoor", "--documents=/y"};
  EXPECT_EQ(parseStartOptions(2, const_cast<char**>(argv2)).documents, "/y");
  EXPECT_FALSE(parseStartOptions(2, const_cast<char**>(argv2)).multiplayer);
  // The play command's switch turns the co-op lobby on.
  const char* argv3[] = {"vellmoor", "--multiplayer", "--documents", "/z"};
  StartOptions mp = parseStartOptions(4, const_cast<char**>(argv3));
  EXPECT_TRUE(mp.multiplayer);
  EXPECT_EQ(mp.documents, "/z");

  std::string docs = vmtest::freshDir("startup");
  std::ofstream(fs::path(docs) / "save04.json") << "{\"diamonds\": 12}";
  // Forced off first, so finding it on after startUp proves that the start option was carried
  // over.
  build().options_multiplayer = false;
  startUp({docs, true});
  EXPECT_TRUE(startedUp());
  EXPECT_TRUE(build().options_multiplayer);
  build().options_multiplayer = false;
  EXPECT_EQ(documentsDir(), docs);
  EXPECT_TRUE(fs::exists(fs::path(docs) / "lang.settings"));
  EXPECT_EQ(save_obj()->num("diamonds"), 1);  // the profile is read at step 7

  int heard = 0;
  addLangListener([&] { ++heard; });
  ASSERT_EQ(startupSteps().total(), 16u);
  // The file says 12 and the default is 1, so the number of diamonds tells whether the profile has
  // been read. Six steps leave it at 1; the seventh changes it.
  for (int i = 0; i < 6; ++i) startupSteps().runOne();
  EXPECT_EQ(save_obj()->num("diamonds"), 1);
  startupSteps().runOne();
  EXPECT_EQ(save_obj()->num("diamonds"), 12);
  EXPECT_DOUBLE_EQ(startupSteps().progress(), 7.0 / 16);
  while (startupSteps().runOne()) {
  }
  EXPECT_EQ(heard, 1);  // the last step runs the listeners once
  // With no step left runOne reports false and runs nothing, so the listener count stays at 1
  // until the listeners are called directly.
  EXPECT_FALSE(startupSteps().runOne());
  exeLangListeners();
  EXPECT_EQ(heard, 2);
  setDocumentsDir("");
}

TEST_F(RecordsTest, KeptReferencesStayTheLiveRecords) {
  // Other code may hold on to these references, so loading and resetting must refill the same
  // tables. Putting new tables in their place would leave the holders with stale data.
  TableRef profile = save_obj(), run = login_obj(), sets = settings(), scores = scores_unsubmitted();
  put("save04.json", "{\"diamonds\": 9}");
  put("settings.json", "{\"manaTop\": true}");
  put("system.b64", b64("[{\"score\":10}]"));
  put("save_red.json", "{\"class\":\"red\",\"money\":42,\"dead\":false}");
  loadGame();
  ASSERT_TRUE(loadRun("red"));
  EXPECT_EQ(save_obj(), profile);
  EXPECT_EQ(login_obj(), run);
  EXPECT_EQ(settings(), sets);
  EXPECT_EQ(scores_unsubmitted(), scores);
  EXPECT_EQ(profile->num("diamonds"), 9);
  EXPECT_EQ(run->num("money"), 42);
  EXPECT_EQ(sets->get("manaTop"), Value(true));
  EXPECT_EQ(scores->size(), 1u);
  setRecordDefaults();
  EXPECT_EQ(save_obj(), profile);
  EXPECT_EQ(profile->num("diamonds"), 1);
  // 99 is the default, so the reset also reached the run that was loaded with 42.
  EXPECT_EQ(run->num("money"), 99);
}

// Crosses six kinds of damage with three files, each with and without a backup: 36 rounds.
TEST_F(RecordsTest, DamagedFilesReadTheirBackupOrKeepTheDefaults) {
  struct Damage {
    const char* what;
    std::string text;
    bool damaged;  // said so on the console (an empty file counts as none)
  } damage[] = {
      {"cut", "{\"diamonds\": 40, \"unlo", true},
      {"empty", "", false},
      {"binary", std::string("\x00\x01\xFF\xFE{", 5), true},
      {"a list", "[1, 2]", true},
      {"a text", "\"save\"", true},
      {"a number", "12", true},
  };
  struct File {
    std::string name;
    std::string good;                // the backup
    // The two values differ for each file, so the number read tells where it came from. A run has
    // no default to fall back on; -1 stands for loadRun having refused.
    double fromBackup, fromDefaults;
    std::function<double()> read;    // after loadGame
  } files[] = {
      {"save04.json", "{\"diamonds\": 5}", 5, 1, [] { return save_obj()->num("diamonds"); }},
      {"settings.json", "{\"cardScaleMax\": 2}", 2, 1, [] { return settings()->num("cardScaleMax"); }},
      {"save_red.json", "{\"class\":\"red\",\"money\":5,\"dead\":false}", 5, -1,
       [] { return loadRun("red") ? login_obj()->num("money") : -1; }},
  };
  for (auto& f : files)
    for (auto& d : damage)
      for (bool backup : {true, false}) {
        SCOPED_TRACE(f.name + ": " + d.what + (backup ? ", with a backup" : ""));
        // An earlier round may have left a backup, which would spoil the rounds that must do
        // without one.
        fs::remove(fs::path(docs) / (f.name + ".bak"));
        setRecordDefaults();
        lines.clear();
        put(f.name, d.text);
        if (backup) put(f.name + ".bak", f.good);
        loadGame();
        // Has to come before the log checks: for the run file it is this read that calls loadRun
        // and produces the lines they look for.
        EXPECT_EQ(f.read(), backup ? f.fromBackup : f.fromDefaults);
        // An empty file draws no complaint about damage, yet its backup is still read and
        // reported. That is why the two log checks are kept apart.
        EXPECT_EQ(logged(f.name + ": ") && logged("read the backup " + f.name + ".bak"), backup);
        EXPECT_EQ(logged(f.name + ": damaged") || logged(f.name + ": not a record"), d.damaged);
      }
}

TEST_F(RecordsTest, EverySaveKeepsThePreviousGoodFile) {
  save_obj()->set("diamonds", 2);
  ASSERT_TRUE(saveGlobalObj());
  EXPECT_FALSE(fs::exists(fs::path(docs) / "save04.json.bak"));  // nothing to keep yet
  save_obj()->set("diamonds", 3);
  ASSERT_TRUE(saveGlobalObj());
  EXPECT_EQ(parseJson(*loadFile("save04.json.bak"))->get("diamonds"), Value(2));
  EXPECT_EQ(parseJson(*loadFile("save04.json"))->get("diamonds"), Value(3));

  // A damaged file is never kept over a good backup: the next launch reads
  // the backup, and its first save leaves it in place.
  put("save04.json", "{\"diamonds\": 4");
  setRecordDefaults();
  loadGame();
  EXPECT_EQ(save_obj()->num("diamonds"), 2);
  // The file on disk is the damaged one, so this save must not copy it over the backup, which
  // stays at 2. The save after it finds a good file with 6 and moves that into the backup.
  save_obj()->set("diamonds", 6);
  ASSERT_TRUE(saveGlobalObj());
  EXPECT_EQ(parseJson(*loadFile("save04.json.bak"))->get("diamonds"), Value(2));
  ASSERT_TRUE(saveGlobalObj());
  EXPECT_EQ(parseJson(*loadFile("save04.json.bak"))->get("diamonds"), Value(6));

  // A launch that did not read a file checks it before keeping it.
  put("settings.json", "not json");
  setRecordDefaults();
  // No loadGame ran since the bad text was put there, so the saving code must look at the file
  // itself. The first save finds no JSON and keeps nothing; the second finds the good file of the
  // first.
  ASSERT_TRUE(saveSettings());
  EXPECT_FALSE(fs::exists(fs::path(docs) / "settings.json.bak"));
  ASSERT_TRUE(saveSettings());
  EXPECT_TRUE(fs::exists(fs::path(docs) / "settings.json.bak"));
}

TEST_F(RecordsTest, ACrashBetweenTheTwoWritesLosesOnlyTheNewerProfile) {
  // Both records start at 10 and later go to 20, so each number read back shows which of the two
  // saves it belongs to.
  login_obj()->set("dead", false);
  login_obj()->set("money", 10);
  save_obj()->set("diamonds", 10);
  openRun();
  ASSERT_TRUE(saveGame());
  login_obj()->set("money", 20);
  save_obj()->set("diamonds", 20);
  // The program dies after the run file is in place, before the profile's
  // turn: its write never happens, a temporary file of it may be left.
  RecordWriter real = recordWriter();
  // Passes the run file on to the real writer and fails for the profile, leaving half of its text
  // under a temporary name as an interrupted write would.
  recordWriter() = [&](const std::string& name, const std::string& text) {
    if (name == "save04.json") {
      put("save04.json.tmp123_0", text.substr(0, text.size() / 2));
      return false;
    }
    return real(name, text);
  };
  // Reports failure although the run file has been written: one failed write is enough.
  EXPECT_FALSE(saveGame());
  // The replacement refers to local variables, so the real writer must be back before the test
  // ends.
  recordWriter() = real;

  setRecordDefaults();
  loadGame();
  ASSERT_TRUE(loadRun("red"));
  EXPECT_EQ(login_obj()->num("money"), 20);   // the newer run
  EXPECT_EQ(save_obj()->num("diamonds"), 10);  // the older, whole profile
  // The half-written temporary file was not taken for the profile, so there was nothing to
  // complain about.
  EXPECT_FALSE(logged("damaged"));
}

TEST_F(RecordsTest, OlderFormsAreRead) {
  put("save04.json",
      R"({"stats": [], "unlocks": [], "potions": [], "achievements": {"2": 0, "1": 1, "3": 1}, "diamonds": 3})");
  put("save_violet.json", R"({"class": "violet", "dead": false, "relics": [], "tags": [],
      "deck": {"1": {"tag": "Strike"}, "2": {"tag": "Defend"}}, "potions": {}, "map": {"lvl": 2, "points": {}}})");
  loadGame();
  TableRef p = save_obj();
  EXPECT_EQ(p->tbl("stats")->size(), 0u);
  // An empty list and an empty record look alike in old files. Each field is brought to the kind
  // it should have, so stats written as [] are saved as {} and, further down, potions written as
  // {} are saved as [].
  EXPECT_EQ(dumpJson(p->get("stats")), "{}");
  EXPECT_EQ(dumpJson(p->get("unlocks")), "{}");
  // The old form uses positions as keys, in any order. Here 1, 2 and 3 hold 1, 0 and 1, and the
  // list must follow the positions, not the order in the file.
  EXPECT_EQ(dumpJson(p->get("achievements")), "[1,0,1]");
  ASSERT_TRUE(loadRun("violet"));
  TableRef r = login_obj();
  EXPECT_EQ(dumpJson(r->get("relics")), "{}");
  EXPECT_EQ(dumpJson(r->get("potions")), "[]");
  EXPECT_EQ(r->tbl("deck")->size(), 2u);
  EXPECT_EQ(r->tbl("deck")->at(2).get("tag").asString(), "Defend");
  EXPECT_EQ(dumpJson(r->tbl("map")->get("points")), "[]");
  EXPECT_EQ(r->tbl("map")->num("lvl"), 2);
  // Fields the old file lacks: the reset values.
  EXPECT_EQ(r->num("cardsreward"), 3);
  EXPECT_EQ(r->num("removecard_cost"), 75);
  EXPECT_EQ(dumpJson(r->get("eloot")), "[]");
  EXPECT_EQ(r->num("hpmax"), 80);
  EXPECT_FALSE(r->flag("dead"));
}

TEST_F(RecordsTest, TheRunFileIsWrittenOnlyForTheRunOfThisLaunch) {
  // Compared as exact text, so even a rewrite with equal content but another layout would be
  // noticed.
  const std::string saved = "{\"class\":\"red\",\"money\":7,\"dead\":false}";
  put("save_red.json", saved);
  // The menu, a rename or a cloud load before any run: the profile alone.
  for (SaveMoment m : {SaveMoment::MenuSwitch, SaveMoment::Renamed, SaveMoment::CloudLoaded}) {
    // True means that what had to be written was written; having no run to save is not a failure.
    EXPECT_TRUE(saveAt(m));
    EXPECT_EQ(*loadFile("save_red.json"), saved);
  }
  EXPECT_TRUE(fs::exists(fs::path(docs) / "save04.json"));
  // The saved run, continued.
  ASSERT_TRUE(loadRun("red"));
  login_obj()->set("money", 8);
  ASSERT_TRUE(saveGame());
  EXPECT_EQ(loadRunFile("red")->num("money"), 8);
  // A record of another class put in place without opening it is not written.
  login_obj()->set("class", "green");
  // Still succeeds, since the profile is saved; the green record is passed over because the run
  // that was opened is red.
  ASSERT_TRUE(saveGame());
  EXPECT_FALSE(fs::exists(fs::path(docs) / "save_green.json"));
  // Class names from data never leave the folder.
  EXPECT_EQ(runFileName("../../x y"), "save_______x_y.json");
  EXPECT_FALSE(loadRunFile("../records"));
}

TEST_F(RecordsTest, TheSaveMomentTable) {
  struct Case {
    SaveMoment moment;
    std::vector<std::string> noRun, withRun;  // the files written, in order
  } cases[] = {
      {SaveMoment::MapArrival, {"save04.json"}, {"save_red.json", "save04.json"}},
      {SaveMoment::RunEnd, {"save04.json"}, {"save_red.json", "save04.json"}},
      {SaveMoment::ScoreSubmitted, {"save04.json"}, {"save_red.json", "save04.json"}},
      {SaveMoment::SkullsOpened, {"save04.json"}, {"save_red.json", "save04.json"}},
      {SaveMoment::Renamed, {"save04.json"}, {"save04.json"}},  // a name is the profile's
      {SaveMoment::MenuSwitch, {"save04.json"}, {"save_red.json", "save04.json"}},
      {SaveMoment::CloudLoaded, {"save04.json"}, {"save_red.json", "save04.json"}},
      {SaveMoment::LobbyRegistered, {"save04.json"}, {"save04.json"}},
      {SaveMoment::PauseSettings, {"settings.json"}, {"settings.json"}},
      {SaveMoment::MenuSettings, {"settings.json"}, {"settings.json"}},
  };
  // Ties the cases to the real table, so a moment added there fails here until it gets a case.
  EXPECT_EQ(saveMoments().size(), std::size(cases));
  for (auto& c : cases)
    for (bool run : {false, true}) {
      SCOPED_TRACE(std::string(saveMoments()[static_cast<std::size_t>(c.moment)].name) + (run ? ", run open" : ""));
      // Also closes the run opened by the previous round; otherwise the next case's round without
      // a run would write the run file as well.
      setRecordDefaults();
      if (run) openRun();
      lines.clear();
      EXPECT_TRUE(saveAt(c.moment));
      std::vector<std::string> written;
      // Cuts the file name out of the log line. In "Saving(save04.json): ok!" the name starts at 7
      // and the bracket is at 18, so 11 characters are taken.
      for (auto& l : lines)
        if (l.starts_with("Saving(")) written.push_back(l.substr(7, l.find(')') - 7));
      EXPECT_EQ(written, run ? c.withRun : c.noRun);
    }
}

TEST_F(RecordsTest, TheWindowGoesFullScreenOnAFirstLinuxStartOrWhenTheSettingsSaySo) {
  // What counts as a first start is the absence of a settings file: the last case has one that
  // says nothing about full screen, and the window is left alone even on Linux.
  struct Case {
    const char* settings;  // nullptr: no file
    const char* build;
    std::vector<bool> calls;
  } cases[] = {
      {nullptr, "linux", {true}},
      {nullptr, "win32", {}},
      {"{\"fullscreen\": true}", "win32", {true}},
      {"{\"fullscreen\": false}", "linux", {}},
      {"{\"relicNames\": true}", "linux", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + (c.settings ? c.settings : "no file"));
    // Clears away the file of the previous case, as a null entry means no file.
    fs::remove(fs::path(docs) / "settings.json");
    if (c.settings) put("settings.json", c.settings);
    build().optionsBuild = c.build;
    // The flags that depend on the build name are worked out here, so this has to follow the
    // assignment and precede loadGame.
    build().derive();
    std::vector<bool> calls;
    recordHooks().setFullscreen = [&](bool on) { calls.push_back(on); };
    setRecordDefaults();
    loadGame();
    // An empty list means that the hook was not called, which is stricter than being called with
    // false.
    EXPECT_EQ(calls, c.calls);
  }
  // The build flags are global and would otherwise carry the last case's platform into later
  // tests.
  build() = BuildFlags();
  build().derive();
}
