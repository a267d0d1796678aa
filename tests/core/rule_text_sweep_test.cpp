// Every text the shipped catalogue shows, in English and in the other ten
// languages: the rule text of every card and its upgrade (with and without
// a battle's hero and target), every potion, every named condition, every
// relic, and the line of every event option and run option. A text is never
// empty, never holds a placeholder left unreplaced, a text id in place of a
// text, or "nil"; and describing leaves the catalogue as it was.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_events.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/action_text.h"
#include "core/packs.h"
#include "core/rule_text.h"
#include "framework/globals.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

using namespace vm;

namespace {

struct Shown {
  std::string what;
  std::string text;
};

class RuleTextSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    resetLanguage();
    for (const auto& id : gameLanguages()) language().add_lang_xml(id);
    language().setLanguage("en");
    loadGameCatalogue();
    prepareCatalogue(catalogue(), resourcePackReader());
  }
  static void TearDownTestSuite() {
    installCatalogue(Catalogue());
    login_obj()->clear();
    resetLanguage();
  }
  void SetUp() override {
    login_obj()->clear();
    login_obj()->set(k::hpmax, 80);
    login_obj()->set(k::hp, 60);
    login_obj()->set(k::money, 150);
  }

  // Everything the catalogue shows, with the texts of the current language.
  static std::vector<Shown> everyText() {
    std::vector<Shown> out;
    TableRef heroStats = parseJson(R"({"str":2,"dex":1,"weak":1,"frail":1,"card_played_this_turn":2})")->asTable();
    TableRef foeStats = parseJson(R"({"vulnerable":1,"charm":1})")->asTable();
    RecordUnit hero(heroStats), foe(foeStats);
    for (const Value& c : catalogue().cards->items()) {
      const Table& card = *c.tablePtr();
      const std::string tag = card.str(k::tag);
      out.push_back({"card " + tag, getCardDesc(card)});
      RuleHints hints;
      out.push_back({"card in battle " + tag, getCardDesc(card, &hero, {}, &hints, &foe)});
      if (card.has(k::onUpgrade)) {
        TableRef up = copyCardForRun(card);
        upgradeCard(*up);
        out.push_back({"upgraded " + tag, getCardDesc(*up)});
        out.push_back({"upgraded in battle " + tag, getCardDesc(*up, &hero, {}, nullptr, &foe)});
      }
    }
    for (const Value& p : catalogue().potions->items())
      out.push_back({"potion " + p.get(k::tag).asString(), getCardDesc(*p.tablePtr())});
    for (const auto& [tag, con] : catalogue().conditions->fields()) {
      if (!language().find_txt(tag.str())) continue;  // a counter without a name is never shown
      for (bool force : {false, true})
        out.push_back({"condition " + tag.str(), getConditionDesc(tag.str(), Value(2), con.tablePtr(), 0, force)});
    }
    for (const Value& r : relics()->items())
      out.push_back({"relic " + r.get(k::tag).asString(), getRelicDesc(*r.tablePtr()).text});
    for (const Value& e : events()->items())
      for (const Value& o : e.get(k::actions).asTable()->items())
        out.push_back({"option of " + e.get(k::tag).asString(), actionLine(o.get(k::txt).asString(), *o.tablePtr())});
    for (ConstTableRef list : {startups(), handicaps(), customs()})
      for (const Value& o : list->items())
        out.push_back({"run option " + dumpJson(o), actionLine(o.get(k::txt).asString(), *o.tablePtr())});
    return out;
  }

  static void check(const std::vector<Shown>& shown) {
    static const std::regex placeholder(
        R"(\b(VAL|TIMES|CON|ATTR|NAMES?|TAG|TARGET|PICK|DMG|TOTAL|PRMS|EVENT|CONDITION|CTYPE|TYPE|XXX)\b)");
    static const std::regex nil(R"(\b(nil|null)\b)");
    // A name standing twice in a row in a list ("summon Plasma Hare, Plasma
    // Hare"): a list names each once, with its count.
    static const std::regex repeated(R"((?:^|[\s:(])([^,:()]+?), \1(?=$|[\s,.)+]))");
    for (const Shown& s : shown) {
      EXPECT_FALSE(s.text.empty()) << s.what;
      EXPECT_FALSE(std::regex_search(s.text, placeholder)) << s.what << ": " << s.text;
      EXPECT_FALSE(std::regex_search(s.text, nil)) << s.what << ": " << s.text;
      EXPECT_EQ(s.text.find(", ,"), std::string::npos) << s.what << ": " << s.text;
      EXPECT_FALSE(std::regex_search(s.text, repeated)) << s.what << ": " << s.text;
    }
  }
};

}  // namespace

TEST_F(RuleTextSweep, EveryTextOfTheCatalogueReadsInEnglish) {
  MissingTextProbe probe;
  std::vector<Shown> shown = everyText();
  EXPECT_GT(shown.size(), 1500u);
  check(shown);
  std::set<std::string> missing(probe.ids().begin(), probe.ids().end());
  for (const std::string& id : missing) ADD_FAILURE() << "no English text for the id \"" << id << "\"";
}

TEST_F(RuleTextSweep, EveryLanguageWritesEveryTextWithEnglishWhereItHasNone) {
  for (const std::string& id : gameLanguages()) {
    SCOPED_TRACE(id);
    language().setLanguage(id);
    MissingTextProbe probe;
    check(everyText());
    EXPECT_TRUE(probe.ids().empty()) << probe.ids().front();
  }
  language().setLanguage("en");
}

TEST_F(RuleTextSweep, DescribingLeavesTheCatalogueAsItWas) {
  auto snapshot = [] {
    std::string s;
    for (const char* list :
         {"cards", "potions", "conditions", "relics", "events", "startups", "handicaps", "customs", "pets", "useObjs"})
      s += dumpJson(Value(catalogue().member(list)));
    return s;
  };
  const std::string before = snapshot();
  everyText();
  EXPECT_EQ(snapshot(), before);
}
