// The rules code reads and writes records through the key constants of
// content/keys.h: no key is built from literal text in the catalogue, the
// battle or the run logic. A key from text costs a hash and a pool search
// at every read, and a misspelt text compiles; a constant does neither.
// This test reads the sources and names every place that builds one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the rules code, and the files in them that run only at
// start-up or when saving, never during play.
const char* const kRulesFolders[] = {"content", "battle", "core"};
const std::map<std::string, std::string> kColdFiles = {
    {"content/keys.h", "the constants themselves"},
    {"content/keys.cpp", "makes the pattern keys once"},
    {"core/records.cpp", "the records' defaults, files and migration: start-up and saving"},
    {"core/packs.cpp", "the content packs and the catalogue's preparation: start-up only"},
    {"core/main.cpp", "the start-up chunk and its steps"},
    {"core/cloud.cpp", "the cloud copy of the profile: saving and loading the profile"},
    {"core/daily_run.cpp", "the daily run's cache file and the time service's answer: once per run start"},
    {"core/hero_select.cpp", "the start screen's marks in the profile (hero_<class>, scin_<skin>, card_<id>, nick names)"},
    {"core/skin_sets.cpp", "the skin window's sets in the profile (custom_scin_<class>_..., their filter entries)"},
    {"core/app/vellmoor_main.cpp", "the program's entry"},
};

// The source with its comments blanked (line breaks kept, texts kept).
std::string withoutComments(const std::string& src) {
  std::string out = src;
  enum { Code, Line, Block, Text, Char } state = Code;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i], n = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && n == '/') state = Line, out[i] = ' ';
        else if (c == '/' && n == '*') state = Block, out[i] = ' ';
        else if (c == '"') state = Text;
        else if (c == '\'') state = Char;
        break;
      case Line:
        if (c == '\n') state = Code;
        else out[i] = ' ';
        break;
      case Block:
        if (c == '*' && n == '/') out[i] = out[i + 1] = ' ', ++i, state = Code;
        else if (c != '\n') out[i] = ' ';
        break;
      case Text:
      case Char:
        if (c == '\\') ++i;
        else if ((state == Text && c == '"') || (state == Char && c == '\'')) state = Code;
        break;
    }
  }
  return out;
}

// Every place in a source that builds a key from literal text: "line: code".
std::vector<std::string> literalKeys(const std::string& src) {
  static const std::regex forms(
      R"(\bVM_KEY\s*\()"                                     // a key interned per call site from text
      R"(|\bKey\s*(\w+\s*)?[({]\s*")"                          // Key("dmg"), Key k{"dmg"}
      R"(|(\.|->)\s*(num|integer|str|flag|boolean|tbl|get|find|has|set|remove|add|getAny|setAny)\s*\(\s*")"  // t.num("dmg")
      R"(|\bTable::record\s*\(\s*\{\s*\{\s*")");             // Table::record({{"dmg", 6}})
  std::vector<std::string> found;
  std::string code = withoutComments(src);
  std::istringstream lines(code);
  std::string line;
  for (int no = 1; std::getline(lines, line); ++no)
    if (line.find('"') != std::string::npos && std::regex_search(line, forms)) found.push_back(std::to_string(no) + ": " + line);
  return found;
}

TEST(LiteralKeys, TheScanFindsEveryFormAndOnlyThose) {
  struct Case {
    const char* code;
    bool flagged;
  } cases[] = {
      {"x = t.num(VM_KEY(\"dmg\"));", true},
      {"x = t.num(Key(\"dmg\"));", true},
      {"Key k{\"dmg\"};", true},
      {"x = t.num(\"dmg\");", true},
      {"x = rec->tbl( \"onUse\");", true},
      {"t->set(\"tag\", Value(tag));", true},
      {"return Table::record({{\"hidden\", true}});", true},
      {"x = t.num(k::dmg);", false},
      {"x = t.num(Key(tagText));", false},  // a key from data, not from a literal
      {"t->set(k::tag, Value(\"Strike\"));", false},
      {"// t.num(\"dmg\") in a comment", false},
      {"/* VM_KEY(\"dmg\") */ x = 1;", false},
      {"log(\"t.num(\\\"dmg\\\") in a text\");", false},
      {"return Table::record({{k::range, \"self\"}});", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!literalKeys(c.code).empty(), c.flagged) << c.code;
  EXPECT_EQ(literalKeys("a\nb = t.num(\"dmg\");\n").at(0).substr(0, 2), "2:");
}

TEST(LiteralKeys, TheRulesCodeBuildsNoKeyFromLiteralText) {
  const fs::path root = VM_SOURCE_DIR;
  std::vector<std::string> found;
  std::size_t scanned = 0;
  for (const char* folder : kRulesFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
      std::string rel = fs::relative(p, root).generic_string();
      if (kColdFiles.count(rel)) continue;
      std::ifstream in(p, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ++scanned;
      for (const std::string& hit : literalKeys(text.str())) found.push_back(rel + ":" + hit);
    }
  }
  EXPECT_GT(scanned, 10u);
  std::string list;
  for (const std::string& f : found) list += "\n  " + f;
  EXPECT_TRUE(found.empty()) << "keys built from literal text (use the constants of content/keys.h):" << list;
  for (const auto& [file, why] : kColdFiles) EXPECT_TRUE(fs::exists(root / file)) << file << " (" << why << ")";
}

}  // namespace
