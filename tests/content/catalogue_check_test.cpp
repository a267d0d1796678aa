// The loader's check pass: findings with tag and key, repair to defaults,
// reports, and malformed files.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/catalogue.h"
#include "content/catalogue_check.h"
#include "content/catalogue_fixture.h"
#include "framework/buildflags.h"
#include "framework/hooks.h"

using vm::Catalogue;
using vm::CheckIssue;
using K = vm::CheckIssue::Kind;
using vmtest::CatalogueDir;

namespace {
const CheckIssue* findIssue(const Catalogue& c, const std::string& tag, const std::string& key) {
  for (const auto& i : c.issues)
    if (i.tag == tag && i.key == key) return &i;
  return nullptr;
}
}  // namespace

TEST(CatalogueCheck, ReportsEachFaultWithTagAndKeyAndFallsBackToTheDefault) {
  CatalogueDir d;
  d.file("data_cards", R"({
    "useObjs": {"onUseBad": {"action":"juggle","target":"hand"}},
    "cards": [
      {"tag":"Good","class":"red","rarity":1,"ctype":1,"energy":1,"range":"enemy","dmg":6,"weak":1,"weakRnd":2},
      {"tag":"BadClass","class":"purple","ctype":1,"dmg":1},
      {"tag":"BadRange","range":"sideways","ctype":1},
      {"tag":"BadCtype","ctype":7},
      {"tag":"BadEnergyText","ctype":1,"energy":"three"},
      {"tag":"BadEnergyType","ctype":1,"energy":true},
      {"tag":"BadDmg","ctype":1,"dmg":"5"},
      {"tag":"BadFlag","ctype":2,"exhaust":"yes"},
      {"tag":"BadStack","ctype":2,"weak":"lots"},
      {"tag":"BadNested","ctype":2,"once":{"range":"self","armor":"x"}},
      {"tag":"BadPile","ctype":2,"onUse":{"action":"discard","target":"pocket"}},
      {"tag":"BadAction","ctype":2,"hand":{"action":"burn","ctype":"all","value":false}},
      {"tag":"BadAdd","ctype":2,"addCards":{"hand":["Good","Missing"]}},
      {"tag":"BadCreate","ctype":2,"create":{"attr":"tag","val":"Nowhere"}},
      {"tag":"BadTransform","ctype":2,"onUse":{"action":"transform","target":"hand","val":"Ghost"}},
      {"tag":"Wounder","ctype":1,"woundsToDeck":1},
      {"tag":"NoCondition","ctype":2,"glowing":3},
      {"tag":"BadUpgrade","ctype":1,"energy":1,"onUpgrade":{"energy":"null","exhaust":"null","dmg":"much"}},
      {"tag":"BadFilter","ctype":2,"onUse":{"action":"discard","target":"hand","filter":["ctype",2]}},
      {"tag":"BadCurses","ctype":2,"cursesAdd":"gloom","cleanse":"weak"},
      {"ctype":1,"dmg":3}
    ]})")
      .file("data_conditions", R"({"conditions":{"weak":{"expire":1,"debuff":"yes","target":"everyone"}}})");
  Catalogue c = d.load();
  struct Want {
    const char* tag;
    const char* key;
    K kind;
  };
  const Want wants[] = {
      {"BadClass", "class", K::UnknownValue},
      {"BadRange", "range", K::UnknownValue},
      {"BadCtype", "ctype", K::UnknownValue},
      {"BadEnergyText", "energy", K::UnknownValue},
      {"BadEnergyType", "energy", K::WrongType},
      {"BadDmg", "dmg", K::WrongType},
      {"BadFlag", "exhaust", K::WrongType},
      {"BadStack", "weak", K::WrongType},
      {"BadNested", "once.armor", K::WrongType},
      {"BadPile", "onUse.target", K::UnknownValue},
      {"BadAction", "hand.action", K::UnknownValue},
      {"BadAdd", "addCards.hand", K::MissingTag},
      {"BadCreate", "create.val", K::MissingTag},
      {"BadTransform", "onUse.val", K::MissingTag},
      {"Wounder", "woundsToDeck", K::MissingTag},
      {"NoCondition", "glowing", K::MissingTag},
      {"BadUpgrade", "onUpgrade.energy", K::WrongType},
      {"BadUpgrade", "onUpgrade.dmg", K::WrongType},
      {"BadFilter", "onUse.filter", K::WrongType},
      {"onUseBad", "action", K::UnknownValue},
      {"BadCurses", "cursesAdd", K::MissingTag},
      {"cards[21]", "tag", K::WrongType},
      {"weak", "debuff", K::WrongType},
      {"weak", "target", K::UnknownValue},
  };
  for (const Want& w : wants) {
    const CheckIssue* i = findIssue(c, w.tag, w.key);
    ASSERT_TRUE(i) << "no finding for " << w.tag << " " << w.key;
    EXPECT_EQ(i->kind, w.kind) << i->text();
  }
  EXPECT_EQ(c.issues.size(), std::size(wants)) << [&] {
    std::string s;
    for (const auto& i : c.issues) s += i.text() + "\n";
    return s;
  }();
  EXPECT_FALSE(findIssue(c, "Good", "weak"));
  // The faulty keys are gone, so the defaults apply; everything else stays.
  EXPECT_FALSE(c.findCard("BadClass")->has("class"));
  EXPECT_EQ(c.findCard("BadClass")->num("dmg"), 1);
  EXPECT_FALSE(c.findCard("BadDmg")->has("dmg"));
  EXPECT_FALSE(c.findCard("BadNested")->tbl("once")->has("armor"));
  EXPECT_EQ(c.findCard("BadNested")->tbl("once")->str("range"), "self");
  EXPECT_TRUE(c.findCard("BadUpgrade")->tbl("onUpgrade")->has("exhaust"));  // "null" deletes on upgrade
  EXPECT_EQ(c.findCard("BadUpgrade")->num("energy"), 1);
  EXPECT_EQ(c.findCondition("weak")->num("expire"), 1);
  EXPECT_TRUE(c.findCard("NoCondition")->has("glowing"));  // reported, carried along
  const CheckIssue* f = findIssue(c, "BadDmg", "dmg");
  EXPECT_EQ(f->file, "data_cards.json");
  EXPECT_EQ(f->text().rfind("data_cards.json: BadDmg: dmg: ", 0), 0u) << f->text();
}

TEST(CatalogueCheck, MalformedFilesAreReportedAndSkipped) {
  struct Case {
    const char* name;
    const char* json;
    const char* tag;  // member named by the finding ("" for the file)
  };
  const Case cases[] = {
      {"broken JSON", R"({"cards":[{"tag":"A",}]})", ""},
      {"not an object", R"([{"tag":"A"}])", ""},
      {"cards as a map", R"({"cards":{"A":{"tag":"A"}}})", "cards"},
      {"conditions as a list", R"({"conditions":[{"tag":"weak"}]})", "conditions"},
      {"member is a number", R"({"potions":3})", "potions"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CatalogueDir d;
    d.file("data_cards_none", k.json)
        .file("data_cards_blue", R"({"cards":[{"tag":"Fine","class":"blue","ctype":2,"armor":5}]})");
    Catalogue c = d.load();
    ASSERT_EQ(c.issues.size(), 1u);
    EXPECT_EQ(c.issues[0].kind, K::BadFile);
    EXPECT_EQ(c.issues[0].file, "data_cards_none.json");
    EXPECT_EQ(c.issues[0].tag, k.tag);
    // The other modules load on.
    EXPECT_TRUE(c.findCard("Fine"));
    EXPECT_FALSE(c.findCard("A"));
  }
}

TEST(CatalogueCheck, FindingsGoToTheConsoleTheBugReportsAndInDebugToToasts) {
  std::vector<std::string> bugs, toasts;
  vm::setBugSink([&](std::string_view, std::string_view d) { bugs.emplace_back(d); });
  vm::setToastSink([&](std::string_view t) { toasts.emplace_back(t); });
  CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Bad","ctype":"spell"}]})");
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    bugs.clear();
    toasts.clear();
    vm::build().options_debug = debug;
    vm::CatalogueLoadOptions o;
    o.dir = d.dir;
    Catalogue c = vm::loadCatalogue(o);
    ASSERT_EQ(bugs.size(), 1u);
    EXPECT_NE(bugs[0].find("Bad: ctype"), std::string::npos) << bugs[0];
    EXPECT_EQ(toasts.size(), debug ? 1u : 0u);
  }
  vm::build().options_debug = false;
  vm::setBugSink(nullptr);
  vm::setToastSink(nullptr);
}

TEST(CatalogueCheck, RegisteredChecksRunAfterTheBuiltInOnes) {
  vm::registerCatalogueCheck("test-enemies", [](vm::CheckContext& cx) {
    for (const auto& v : cx.cat.member("enemies")->items()) {
      vm::Table& e = *v.tablePtr();
      static const std::vector<vm::KeySpec> keys = {{"hp", vm::KeyForm::Number, {}}};
      cx.checkRecord(e, keys, cx.cat.originOf(&e), e.str("tag"), "");
    }
  });
  CatalogueDir d;
  d.file("data_enemies", R"({"enemies":[{"tag":"Rat","hp":"many","cards":[{"dmg":1}]},{"tag":"Bat","hp":10,"cards":[{"dmg":1}]}]})");
  Catalogue c = d.load();
  vm::registerCatalogueCheck("test-enemies", [](vm::CheckContext&) {});
  ASSERT_EQ(c.issues.size(), 1u);
  EXPECT_EQ(c.issues[0].tag, "Rat");
  EXPECT_EQ(c.issues[0].key, "hp");
  EXPECT_EQ(c.issues[0].file, "data_enemies.json");
}
