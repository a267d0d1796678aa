/*
 * Checks the language manager from registration to lookup: which table answers for an id, how the
 * choice is saved and restored, and what happens with broken files. The fixture writes small
 * language files into a fresh resource folder, registers the game's languages and records console
 * lines, so tests see both the text returned and the warnings given. The manager, the folders, the
 * build flags and the log sink are process-wide, hence the full reset after each test. The last
 * two tests use no fixture: one changes locale variables, the other reads the real resource files.
 */
#include "framework/tavikLang.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikXML.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// Own resource and documents folders with small language files, and a
// fresh manager with the game's eleven languages registered.
class LangTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so folders and collected lines are not
  // shared between tests.
  std::string res = vmtest::freshDir("res");
  std::string docs = vmtest::freshDir("docs");
  std::vector<std::string> lines;
  LogSink oldSink;

  void SetUp() override {
    setResourceDir(res);
    setDocumentsDir(docs);
    oldSink = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
    write("data/lang_en.xml",
          "<?xml version=\"1.0\"?>\n<lang hello=\"Hello\" bye=\"Bye\" empty_en=\"\" "
          "only_en=\"English only\" iron_will=\"Iron_Will_\" quote=\"&quot;A &amp; B&quot;\"/>");
    write("data/lang_fr.xml", "<lang hello=\"Bonjour\" empty_fr=\"\"/>");
    write("data/lang_de.xml", "<lang hello=\"Hallo\"/>");
    write("data/lang_zh_cn.xml", "<lang hello=\"\xE4\xBD\xA0\xE5\xA5\xBD\"/>");
    write("data/lang_ru.xml", "<lang hello=\"Privet\" bye=\"Poka\" only_ru=\"x\"/>");
    write("data/lang_pl.xml", "<lang hello=\"Czesc\"/>");
    resetLanguage();
    // Registration does not freeze the contents of a language: tests rewrite files after this
    // point and setLanguage() still picks up the new text.
    for (const auto& id : gameLanguages()) language().add_lang_xml(id);
  }
  void TearDown() override {
    // The sink captures this fixture and must be replaced before the object is destroyed.
    setLogSink(oldSink);
    setResourceDir("");
    setDocumentsDir("");
    build() = BuildFlags();
    resetLanguage();
  }
  void write(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(res) / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything loads it. Binary mode keeps the mixed line ends of the row files as written.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string savedId() {
    auto t = loadFile("lang.settings");
    if (!t) return "<none>";
    auto v = parseJson(*t);
    return v ? v->get("current_id").asString() : "<bad>";
  }
  bool logged(const std::string& s) {
    for (auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(LangTest, LookupFallsBackToEnglishThenTheId) {
  EXPECT_EQ(get_txt("hello"), "hello");  // nothing applied yet
  language().setLanguage("fr");
  EXPECT_EQ(get_txt("hello"), "Bonjour");
  EXPECT_EQ(get_txt("bye"), "Bye");
  EXPECT_EQ(get_txt("quote"), "\"A & B\"");
  EXPECT_EQ(get_txt("nowhere"), "nowhere");
  EXPECT_EQ(get_txt("empty_fr"), "");  // an empty translation stays empty
  EXPECT_EQ(get_txt_force("empty_fr"), "");
  EXPECT_EQ(get_txt("empty_en"), "");
  // The forced lookup never falls back to the id. It returns nothing when the current language
  // lacks the text, and looks in English only if the second argument is true.
  EXPECT_EQ(get_txt_force("only_en"), std::nullopt);
  EXPECT_EQ(get_txt_force("only_en", true), "English only");
  EXPECT_EQ(get_txt_force("nowhere"), std::nullopt);
  EXPECT_EQ(get_txt_force("nowhere", true), std::nullopt);
  EXPECT_TRUE(language().get_bol("hello"));
  // get_bol() asks about the current language alone, so it is false for "bye" although find_txt()
  // still finds the English text.
  EXPECT_FALSE(language().get_bol("bye"));
  EXPECT_EQ(*language().find_txt("bye"), "Bye");
  EXPECT_EQ(language().find_txt("nowhere"), nullptr);
}

TEST_F(LangTest, RunTimeWordsAndLanguageChanges) {
  language().setLanguage("fr");
  language().addCurWord("pet_hint", "Chat");
  language().addCurWord("hello", "ignored");  // the table has it
  language().addEnWord("card_name", "Fire Bolt");
  EXPECT_EQ(get_txt("pet_hint"), "Chat");
  EXPECT_EQ(get_txt("hello"), "Bonjour");
  language().setLanguage("de");
  EXPECT_EQ(get_txt("pet_hint"), "pet_hint");  // gone with the language
  EXPECT_EQ(get_txt("card_name"), "Fire Bolt");  // English words stay

  language().setLanguage("en");
  language().addCurWord("hello", "Howdy");
  // With English active, the loaded table already has "hello", so the added word is ignored just
  // as it was for French.
  EXPECT_EQ(get_txt("hello"), "Hello");
  language().addEnWord("hello", "Hi");  // replaces; the current table still wins
  EXPECT_EQ(get_txt("hello"), "Hello");
  // Even when English words are allowed, the current language's table is asked first, so the
  // replaced "Hi" stays hidden.
  EXPECT_EQ(get_txt_force("hello", true), "Hello");
}

TEST_F(LangTest, SetLanguageZhUnsupportedAndSavedChoice) {
  language().setLanguage("zh");
  EXPECT_EQ(language().current_id(), "zh_cn");
  EXPECT_EQ(savedId(), "zh_cn");
  language().setLanguage("xx");
  EXPECT_TRUE(logged("xx is not supported."));
  // An unknown id changes nothing: the earlier language, its texts and its place in the list all
  // stay.
  EXPECT_EQ(language().current_id(), "zh_cn");
  EXPECT_EQ(get_txt("hello"), "\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(language().getNextLangId()->id, "zh_tw");
  // The fixture writes no file for zh_tw, yet it becomes current; a language needs to be
  // registered, not to have a file.
  language().setLanguage("zh_tw");
  EXPECT_EQ(language().getNextLangId()->id, "en");  // wraps around
  EXPECT_EQ(language().getPrevLangId()->id, "zh_cn");
}

TEST_F(LangTest, ALanguageAddedAgainKeepsItsPlaceAndTakesTheNewFont) {
  std::size_t n = language().getList().size();
  ASSERT_EQ(n, gameLanguages().size());
  // Registers every language a second time, with a font for "ko" only. Appending instead of
  // updating would double the list and break the wrap-around checked at the end.
  for (const auto& id : gameLanguages()) language().add_lang_xml(id, id == "ko" ? "cjk" : "");
  ASSERT_EQ(language().getList().size(), n);  // the flag row stays as long
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(language().getList()[i].id, gameLanguages()[i]);
  ASSERT_TRUE(language().findLang("ko"));
  EXPECT_EQ(language().findLang("ko")->fontName, "cjk");
  language().setLanguage("en");
  EXPECT_EQ(language().getPrevLangId()->id, gameLanguages().back());  // wraps over one list
}

TEST_F(LangTest, LoadSettingsFallsBackOnBadChoices) {
  // The saved id is tried first, then the default, then English. For example "klingon" is not
  // registered, so "de" applies with a warning; with no file and the default "it", English applies
  // silently, since no file was at fault.
  struct Case {
    const char* file;  // nullptr: no file
    const char* def;
    const char* want;
    bool warned;  // a console line names the unusable file
  } cases[] = {
      {nullptr, "fr", "fr", false},
      {nullptr, "it", "en", false},  // not registered
      {"", "de", "de", false},       // empty means no file
      {"{\"current_id\":\"fr\"}", "de", "fr", false},
      {"{\"current_id\":\"zh\"}", "de", "zh_cn", false},
      {"{\"current_id\":\"klingon\"}", "de", "de", true},
      {"{\"current_id\":5}", "fr", "fr", true},
      {"[\"fr\"]", "de", "de", true},
      {"{\"current_id\":\"fr\"", "de", "de", true},  // cut short
      {"\x01\xFFgarbage", "xx", "en", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    // Each load writes the applied choice back, so the previous round's file has to go first.
    removeFile("lang.settings");
    if (c.file) std::ofstream(fs::path(docs) / "lang.settings", std::ios::binary) << c.file;
    // Dropping earlier lines ties the warning check to this case alone.
    lines.clear();
    language().loadSettings(c.def);
    EXPECT_EQ(language().current_id(), c.want);
    // This holds after a damaged file too: it has been overwritten with the language that was
    // applied.
    EXPECT_EQ(savedId(), c.want);  // written at every apply
    EXPECT_EQ(logged("lang.settings holds no usable language"), c.warned);
  }
}

TEST_F(LangTest, ExtraRowsOnlyAddMissingIds) {
  // Rows end in \r\n, \n or a lone \r. Empty fields are skipped, so "row_b" takes its text from
  // behind two tabs, and fields after the second are ignored. A row without a text, or with an id
  // the XML table already has, adds nothing.
  write("data/lang_fr1.tsv",
        "row_a\tTexte A\r\n\r\nrow_b\t\tDeux tabs\n"
        "single_field\n"
        "hello\tRemplace pas\r"
        "row_c\tTrois\textra field\n"
        "\t\t\n"
        "row_d\t&amp; brut");
  // There is no file numbered 2, so a gap must not end the search. "row_a" keeps the text of the
  // first file, because later files only fill in ids still missing.
  write("data/lang_fr3.tsv", "row_e\tfichier trois\nrow_a\tsecond\n");
  language().setLanguage("fr");
  EXPECT_EQ(get_txt("row_a"), "Texte A");
  EXPECT_EQ(get_txt("row_b"), "Deux tabs");
  EXPECT_EQ(get_txt("single_field"), "single_field");
  EXPECT_EQ(get_txt("hello"), "Bonjour");
  EXPECT_EQ(get_txt("row_c"), "Trois");
  EXPECT_EQ(get_txt("row_d"), "&amp; brut");  // no entity decoding
  EXPECT_EQ(get_txt("row_e"), "fichier trois");
  language().setLanguage("de");
  EXPECT_EQ(get_txt("row_a"), "row_a");
}

TEST_F(LangTest, BrokenOrMissingLanguageFilesFallBackToEnglish) {
  // The inner element is never closed, so the whole file is rejected, including the "hello" it
  // does hold.
  write("data/lang_fr.xml", "<lang hello=\"Bonjour\"><open></lang>");
  language().setLanguage("fr");
  // The language still becomes current; only its texts come from English.
  EXPECT_EQ(language().current_id(), "fr");
  EXPECT_EQ(get_txt("hello"), "Hello");
  EXPECT_TRUE(logged("data/lang_fr.xml does not parse"));
  lines.clear();
  language().setLanguage("ko");  // no file at all
  EXPECT_EQ(get_txt("bye"), "Bye");
  EXPECT_TRUE(logged("data/lang_ko.xml is missing"));

  fs::remove(fs::path(res) / "data/lang_en.xml");
  // A new manager is needed, as the old one has already loaded the English texts.
  resetLanguage();
  language().add_lang_xml("en");
  language().setLanguage("en");
  EXPECT_EQ(get_txt("hello"), "hello");
}

TEST_F(LangTest, NameIds) {
  // Spaces and hyphens become "_", while backquotes, apostrophes, "#" and "/" vanish: "`Bob's` #1
  // A/B" becomes "bobs_1_ab". The byte 0x92 is removed only where it stands alone; as a later byte
  // of a UTF-8 character it must stay, or the character would be cut.
  struct Case {
    std::string name, id;
  } cases[] = {
      {"Iron Will", "iron_will"},
      {"Heart-of-Stone", "heart_of_stone"},
      {"`Bob's` #1 A/B", "bobs_1_ab"},
      {"Don\x92t", "dont"},                       // a stray 0x92 is removed
      {"\xC3\x92scar", "\xC3\x92scar"},            // part of a character stays
      {"Caf\xC3\xA9 \xE2\x80\x92 Noir", "caf\xC3\xA9_\xE2\x80\x92_noir"},
      {"\xC3\x92\x92", "\xC3\x92"},                // valid one, then a stray one
      {"\xE2\x80", "\xE2\x80"},                    // a cut character is kept as it is
      {"\xC3", "\xC3"},
      {"", ""},
      {"MIXED Case\xC3\x89", "mixed_case\xC3\x89"},  // only ASCII is lower-cased
  };
  for (auto& c : cases) EXPECT_EQ(get_name_id(c.name), c.id) << c.name;

  language().setLanguage("en");
  EXPECT_EQ(get_name("Iron Will"), "Iron Will");  // "Iron_Will_": trailing "_" dropped
  // With no text for the id "unknown_thing", the id itself is shown with its underscores turned
  // into spaces, so the capitals are lost.
  EXPECT_EQ(get_name("Unknown Thing"), "unknown thing");
}

TEST_F(LangTest, DebugReports) {
  // An empty translation counts as present, so "bye" must appear in the full report with an empty
  // column and not among the untranslated ids.
  write("data/lang_pl.xml", "<lang hello=\"Czesc\" bye=\"\"/>");
  build().options_debug = true;
  language().setLanguage("en");  // none for English
  EXPECT_FALSE(loadFile("lang_un_en_en.txt"));
  language().setLanguage("fr");
  // Lists the ids French lacks, sorted and with their English text. "empty_en" is absent because
  // there is nothing to translate.
  EXPECT_EQ(*loadFile("lang_un_fr_en.txt"),
            "bye\tBye\riron_will\tIron_Will_\ronly_en\tEnglish only\rquote\t\"A & B\"");
  // Only ids found in both tables are listed, which leaves "hello"; "empty_fr" has no English
  // partner.
  EXPECT_EQ(*loadFile("lang_full_fr.txt"), "SYSTEM\tENGLISH\tFRENCH\r\nhello\tHello\tBonjour");
  EXPECT_FALSE(loadFile("lang_un_fr_ru.txt"));
  language().setLanguage("pl");  // pl has no display name: no header
  EXPECT_EQ(*loadFile("lang_full_pl.txt"), "bye\tBye\t\r\nhello\tHello\tCzesc");
  // Russian's bye is in pl (empty there), only_ru has no English: nothing listed.
  EXPECT_TRUE(fs::exists(fs::path(docs) / "lang_un_pl_ru.txt"));
  // loadFile() gives nothing for an empty file as well as a missing one, so the existence check
  // above is what shows that the report was written.
  EXPECT_FALSE(loadFile("lang_un_pl_ru.txt"));
  EXPECT_EQ(Language::displayName("pl"), "pl");
  EXPECT_EQ(Language::displayName("zh_tw"), "Chinese-Traditional");
}

TEST(LangPreferred, SystemLocaleToGameIds) {
  // All four are saved and cleared, because one left set by the user's system could decide the
  // result in place of LANG.
  const char* vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, bool>> saved;
  for (auto v : vars) {
    const char* s = std::getenv(v);
    // Keeps whether the variable existed beside its text, since set to empty and not set are
    // different states to restore.
    saved.emplace_back(s ? s : "", s != nullptr);
    unsetenv(v);
  }
  struct Case {
    const char* lang;
    const char* want;
  } cases[] = {{"fr_FR.UTF-8", "fr"}, {"ja_JP.UTF-8", "jp"}, {"zh_CN.UTF-8", "zh_cn"},
               {"zh_TW", "zh_tw"},    {"zh-Hant", "zh_tw"},  {"pt_BR", "pt"},
               {"C", "en"},           {"it_IT", "en"},       {"", "en"}};
  // Region or script decides between the two Chinese ids, "ja" maps to the game's own "jp", and a
  // locale without a matching language gives English.
  for (auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(preferredLanguage(), c.want) << c.lang;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (saved[i].second) setenv(vars[i], saved[i].first.c_str(), 1);
    else unsetenv(vars[i]);
  }
}

// The shipped language files: each parses, and every id of another language
// has an English text to fall back to.
TEST(LangFiles, ShippedFilesParseAndEnglishHoldsEveryId) {
  std::set<std::string> english;
  TableRef en = xml().loadFile("data/lang_en.xml", Dir::Resource);
  // Stops here if the English file is missing, before the handle is used.
  ASSERT_TRUE(en);
  for (auto& [k, v] : en->tbl("properties")->fields()) english.insert(k.str());
  // A spot check that the set was really filled, with one of the unit ids used for durations.
  EXPECT_TRUE(english.count("days_sc"));
  for (const auto& id : gameLanguages()) {
    SCOPED_TRACE(id);
    // Declared outside the macro, which runs its statement in a block of its own; the handle is
    // needed afterwards.
    TableRef root;
    ASSERT_NO_THROW(root = xml().loadFile("data/lang_" + id + ".xml", Dir::Resource));
    ASSERT_TRUE(root);
    for (auto& [k, v] : root->tbl("properties")->fields())
      EXPECT_TRUE(english.count(k.str())) << k.str() << " has no English text";
  }
}
