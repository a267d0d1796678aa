// The loader's check pass: findings with tag and key, repair to defaults,
// reports, and malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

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
// Gives the first finding whose tag and key both match exactly, or null when there is none. The
// pointer leads into the catalogue's own issues, so it holds only while that catalogue lives and
// its list of findings stays unchanged.
const CheckIssue* findIssue(const Catalogue& c, const std::string& tag, const std::string& key) {
  for (const auto& i : c.issues)
    if (i.tag == tag && i.key == key) return &i;
  return nullptr;
}

// The tag is normally the record's own; a record without one goes by its place in the list, such
// as "cards[21]". The key is a dotted path for nested values, with list positions counted from 1,
// and is empty when the finding is about the record as a whole.
struct Want {
  const char* tag;
  const char* key;
  K kind;
};

// Every wanted finding is there with its kind, and there is no other.
void expectExactly(const Catalogue& c, const std::vector<Want>& wants) {
  // Addresses are kept rather than copies, so that the closing loop can tell two findings with
  // equal text apart.
  std::vector<const CheckIssue*> matched;
  for (const Want& w : wants) {
    const CheckIssue* i = findIssue(c, w.tag, w.key);
    // A missing finding ends this helper at once, so the remaining wants and the search for
    // surplus findings are skipped. It does not end the calling test, which goes on with its next
    // statement.
    ASSERT_TRUE(i) << "no finding for " << w.tag << " " << w.key;
    // A wrong kind does not stop the run. The finding still counts as matched below, so one
    // mistake is not reported a second time as unexpected.
    EXPECT_EQ(i->kind, w.kind) << i->text();
    matched.push_back(i);
  }
  // Comparing by address also catches duplicates. If the pass reported "BadDmg" "dmg" twice,
  // findIssue would return the first both times, and the second would stay unmatched and fail
  // here.
  for (const auto& i : c.issues)
    if (std::find(matched.begin(), matched.end(), &i) == matched.end()) ADD_FAILURE() << "unexpected: " << i.text();
}
}  // namespace

// Loads one pack in which nearly every record carries a single fault, compares the whole list of
// findings, then reads the repaired records back. "Good" is the control that must raise nothing.
TEST(CatalogueCheck, ReportsEachFaultWithTagAndKeyAndFallsBackToTheDefault) {
  CatalogueDir d;
  // Several records mix a fault with valid neighbours. In "BadUpgrade" the text "null" is accepted
  // for exhaust but not for energy, and in "BadCurses" cleanse may name the condition weak while
  // cursesAdd names a card that does not exist. Energy shows two kinds of fault: the text "three"
  // is an unknown value, the boolean true a wrong type.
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
  // The untagged record is the twenty-first in the list, hence "cards[21]". A fault inside a
  // shared use object is reported under that object's name, as with "onUseBad", and not under a
  // card. "Wounder" has a well-formed number; what the finding misses is a record that the key
  // depends on and this pack does not hold.
  expectExactly(c, {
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
  });
  // The weak on this card names a condition that data_conditions defines. That condition has two
  // faults of its own, but they are reported against the condition and not against the cards using
  // it.
  EXPECT_FALSE(findIssue(c, "Good", "weak"));
  // The faulty keys are gone, so the defaults apply; everything else stays.
  EXPECT_FALSE(c.findCard("BadClass")->has("class"));
  // The repair takes out the one faulty key and not the record: class is gone while dmg keeps its
  // 1.
  EXPECT_EQ(c.findCard("BadClass")->num("dmg"), 1);
  EXPECT_FALSE(c.findCard("BadDmg")->has("dmg"));
  // Repair reaches into nested tables in the same way. Only armor leaves "once", and the table
  // itself stays with its range.
  EXPECT_FALSE(c.findCard("BadNested")->tbl("once")->has("armor"));
  EXPECT_EQ(c.findCard("BadNested")->tbl("once")->str("range"), "self");
  EXPECT_TRUE(c.findCard("BadUpgrade")->tbl("onUpgrade")->has("exhaust"));  // "null" deletes on upgrade
  // The rejected energy stood inside onUpgrade. The card's own energy of 1 is a different key and
  // must survive.
  EXPECT_EQ(c.findCard("BadUpgrade")->num("energy"), 1);
  EXPECT_EQ(c.findCondition("weak")->num("expire"), 1);
  EXPECT_TRUE(c.findCard("NoCondition")->has("glowing"));  // reported, carried along
  // The finding is looked up again to check how it is presented: the file name with its extension,
  // then the tag, then the key.
  const CheckIssue* f = findIssue(c, "BadDmg", "dmg");
  EXPECT_EQ(f->file, "data_cards.json");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // wording after the key is left open and may change without breaking the test.
  EXPECT_EQ(f->text().rfind("data_cards.json: BadDmg: dmg: ", 0), 0u) << f->text();
}

// Each case puts one malformed module beside a good one and expects a single finding for the bad
// file, while the good module still gives its card.
TEST(CatalogueCheck, MalformedFilesAreReportedAndSkipped) {
  struct Case {
    const char* name;
    const char* json;
    const char* tag;  // member named by the finding ("" for the file)
  };
  // The first two cases fail for the file as a whole, so their finding has an empty tag. In the
  // other three the top level is a proper object and one member has the wrong shape: cards must be
  // a list, conditions a map and potions a list, and the finding names that member.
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
    // Must be fatal, because the checks below read the first element. It also shows that one bad
    // file gives one finding and not a trail of further ones.
    ASSERT_EQ(c.issues.size(), 1u);
    EXPECT_EQ(c.issues[0].kind, K::BadFile);
    EXPECT_EQ(c.issues[0].file, "data_cards_none.json");
    EXPECT_EQ(c.issues[0].tag, k.tag);
    // The other modules load on.
    EXPECT_TRUE(c.findCard("Fine"));
    // Matters for the first three cases, whose text contains a card "A". Nothing of a malformed
    // module may slip into the catalogue, not even the part before the syntax error.
    EXPECT_FALSE(c.findCard("A"));
  }
}

// Loads the same faulty folder twice, first with the debug option off and then on, and counts what
// arrives at each sink.
TEST(CatalogueCheck, FindingsGoToTheConsoleTheBugReportsAndInDebugToToasts) {
  std::vector<std::string> bugs, toasts;
  // Both sinks write into the local vectors by reference, so they have to be taken out again
  // before the test ends. Of the two texts a bug report carries, only the second is kept.
  vm::setBugSink([&](std::string_view, std::string_view d) { bugs.emplace_back(d); });
  vm::setToastSink([&](std::string_view t) { toasts.emplace_back(t); });
  CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Bad","ctype":"spell"}]})");
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    // Emptied for each pass, so that the counts below belong to one load.
    bugs.clear();
    toasts.clear();
    vm::build().options_debug = debug;
    // The options are filled in by hand because the fixture's load() turns reports off, and then
    // neither sink would receive anything.
    vm::CatalogueLoadOptions o;
    o.dir = d.dir;
    Catalogue c = vm::loadCatalogue(o);
    // One faulty key gives one bug report whatever the debug option says; only the toast depends
    // on it.
    ASSERT_EQ(bugs.size(), 1u);
    EXPECT_NE(bugs[0].find("Bad: ctype"), std::string::npos) << bugs[0];
    EXPECT_EQ(toasts.size(), debug ? 1u : 0u);
  }
  // The debug option and the sinks outlive this test, so they are put back for the tests that run
  // after it in the same process.
  vm::build().options_debug = false;
  vm::setBugSink(nullptr);
  vm::setToastSink(nullptr);
}

TEST(CatalogueCheck, RegisteredChecksRunAfterTheBuiltInOnes) {
  // The check gets the context of the running pass and reports through it, so its findings land in
  // the same list as the built-in ones.
  vm::registerCatalogueCheck("test-enemies", [](vm::CheckContext& cx) {
    for (const auto& v : cx.cat.member("enemies")->items()) {
      // The loop hands out read-only values; inPass gives the writable table that checkRecord
      // needs, since a faulty key is removed from the record.
      vm::Table& e = *vm::inPass(v);
      static const std::vector<vm::KeySpec> keys = {{"hp", vm::KeyForm::Number, {}}};
      // The origin is looked up by the record's address. It supplies the file name that the
      // finding is expected to carry below.
      cx.checkRecord(e, keys, cx.cat.originOf(&e), e.str("tag"), "");
    }
  });
  CatalogueDir d;
  d.file("data_enemies", R"({"enemies":[{"tag":"Rat","hp":"many","cards":[{"dmg":1}]},{"tag":"Bat","hp":10,"cards":[{"dmg":1}]}]})");
  Catalogue c = d.load();
  // An empty check takes over the name, so that later loads in this process do not run the one
  // above. This relies on a name holding one check at a time.
  vm::registerCatalogueCheck("test-enemies", [](vm::CheckContext&) {});
  // "Rat" has text where hp wants a number, and "Bat" with its 10 passes, so a second finding
  // would mean that something besides the registered check objected to this small pack.
  ASSERT_EQ(c.issues.size(), 1u);
  EXPECT_EQ(c.issues[0].tag, "Rat");
  EXPECT_EQ(c.issues[0].key, "hp");
  EXPECT_EQ(c.issues[0].file, "data_enemies.json");
}

// A small pack holding one faulty record per kind of content fault; the
// pass reports each with its kind, tag and key, and nothing else.
TEST(CatalogueCheck, ReportsEachKindOfContentFaultOnAFixturePack) {
  CatalogueDir d;
  // Many records here are near misses that must stay silent. "Dozing Ogre" idles for two moves but
  // has sleep 2; "Gilt Shield" deals 4 where the cheaper "Pewter Cup" deals 3; "Shell Up" really
  // gives armor; "Odd Stall" may have the level "any". When adding a record, give it one fault and
  // keep the rest valid, since each extra finding fails the test.
  d.file("data_cards", R"({"cards":[
      {"tag":"Listener","class":"red","rarity":1,"ctype":3,"energy":1,"range":"self",
       "onEvent":{"event":"turns","play":{"range":"self","armor":2}}},
      {"tag":"Mover","class":"red","rarity":1,"ctype":1,"energy":1,"range":"enemy","dmg":4,"suicide":true},
      {"tag":"Twice","class":"red","rarity":1,"ctype":2,"energy":1,"range":"self","once":{"range":"self","times":2,"draw":1}}
    ],"potions":[{"tag":"Costly Draught","class":"none","rarity":1,"ctype":"potion","range":"self","energy":2,"armor":5}]})")
      .file("data_conditions", R"({"conditions":{
      "glow":{"event":"battlestart","play":{"range":"self","armor":1,"superanimation":true}},
      "thrift":{"event":"consume","play":{"range":"self","heal":1}},
      "burning":{"event":"burned","play":{"range":"self","dmg":1}},
      "fanned":{"event":"turn","play":{"range":"self","eventAll":"burned"}},"sleep":{}}})")
      .file("data_enemies", R"({"enemies":[
      {"tag":"Rat","hp":12,"cards":[{"dmg":3,"energy":1},{"dmg":2,"times":2}],"mood":"grumpy"},
      {"tag":"Wall Crab","hp":20,"cards":[{"dmg":5,"tag":"Shield Wall"},{"range":"self","armor":4,"tag":"Shell Up"}]},
      {"tag":"Swamp Toad","hp":10,"cards":[{"dmg":4,"tag":"Venom Spit"},{"dmg":2,"tag":"Tongue Whip"}]},
      {"tag":"Sulker","hp":15,"cards":[{"range":"self","tag":"Gouge"},{"dmg":3,"tag":"Bite"}]},
      {"tag":"Idle Imp","hp":15,"cards":[{"range":"enemy"},{"dmg":3}]},
      {"tag":"Dozing Ogre","hp":60,"sleep":2,"cards":[{"range":"self"},{"range":"self","tag":"Snore"},{"dmg":9}]}],
    "parties":[{"tag":"Rats","lvl":9,"units":["Rat"],"achievement":3},{"tag":"Toads","lvl":1,"units":["Swamp Toad"]},
               {"tag":"Idlers","lvl":3,"units":["Sulker","Idle Imp","Dozing Ogre"]}],
    "elites":[{"tag":"Crab Court","lvl":1,"units":["Wall Crab","Wall Crab"]},{"tag":"Toad Pit","lvl":2,"units":["Swamp Toad"]}]})")
      .file("data_events", R"({"events":[
      {"tag":"Far Shore","lvl":7,"actions":[{"txt":"Wade in.","dmg":3,"rnd":{"chance":150,"potion":1}},{"txt":"Leave."}]},
      {"tag":"Odd Stall","lvl":"any","actions":[{"txt":"Haggle.","moneylose":20,"monney":50},{"txt":"Leave."}]},
      {"tag":"Free Well","lvl":1,"actions":[{"txt":"Drink deep.","heal":0.5},{"txt":"Leave."}]},
      {"tag":"Hawker","lvl":1,"actions":[{"txt":"Buy a charm.","potion":1},{"txt":"Sell your boots.","money":20},
        {"txt":"Walk away.","money":5}]}]})")
      .file("data_relics", R"({"relics":[
      {"tag":"Gear Charm","rarity":1,"scin":40,"condition":{"event":"battle_start","play":{"range":"self","exhaust":true,"armor":3,"summon":{"amount":1,"list":["Rat"]}}}},
      {"tag":"Turnstone","rarity":1,"scin":41,"condition":{"event":"turns","play":{"range":"self","dex":1}}},
      {"tag":"Coin Purse","rarity":1,"scin":42,"condition":{"event":"battle_won","login":{"money":5}}},
      {"tag":"Soup Ladle","rarity":1,"scin":43,"condition":{"event":"consume","play":{"range":"self","heal":2}}},
      {"tag":"Odd Badge","rarity":1,"scin":43,"lbl":"sparkle","login":{"hpmax":1}},
      {"tag":"Pewter Cup","rarity":2,"scin":44,"condition":{"event":"turnEnd","play":{"range":"enemies","dmg":3}}},
      {"tag":"Gilt Cup","rarity":6,"scin":45,"condition":{"event":"turnEnd","play":{"range":"enemies","dmg":2}}},
      {"tag":"Gilt Heart","rarity":6,"scin":46,"login":{"hpmax":1}},
      {"tag":"Gilt Shield","rarity":6,"scin":47,"condition":{"event":"turnEnd","play":{"range":"enemies","dmg":4}}}]})");
  Catalogue c = d.load();
  // The elite findings compare levels. "Crab Court" at level 1 has two crabs, so 40 hp and a
  // biggest hit of 5; "Toad Pit" at level 2 has one toad with 10 hp and a hit of 4, so both
  // measures fall. "Gilt Cup" deals 2 where the rarity 2 "Pewter Cup" deals 3 on the same event,
  // and "Gilt Heart" equals "Odd Badge". Of two relics sharing art number 43, the later one is
  // reported.
  expectExactly(c, {
      // keys the record form where they stand never reads
      {"Mover", "suicide", K::InertKey},
      {"Twice", "once.times", K::InertKey},
      {"Costly Draught", "energy", K::InertKey},
      {"glow", "play.superanimation", K::InertKey},
      {"Rat", "cards.1.energy", K::InertKey},
      {"Rat", "mood", K::InertKey},
      {"Rats", "achievement", K::InertKey},
      {"Odd Stall", "actions.1.monney", K::InertKey},
      {"Gear Charm", "condition.play.exhaust", K::InertKey},
      {"Gear Charm", "condition.play.summon", K::InertKey},
      {"Coin Purse", "condition.login", K::InertKey},
      {"Soup Ladle", "condition.play", K::InertKey},
      // trigger names outside the vocabulary
      {"Listener", "onEvent.event", K::UnknownTrigger},
      {"glow", "event", K::UnknownTrigger},
      {"thrift", "event", K::UnknownTrigger},  // a run event: relics only
      {"Turnstone", "condition.event", K::UnknownTrigger},
      // values outside their ranges and value sets
      {"Far Shore", "lvl", K::OutOfRange},
      {"Far Shore", "actions.1.rnd.chance", K::OutOfRange},
      {"Rats", "lvl", K::OutOfRange},
      {"Odd Badge", "scin", K::OutOfRange},  // the art number is taken
      {"Odd Badge", "lbl", K::UnknownValue},
      // named moves that do not do what their names say
      {"Wall Crab", "cards.1", K::MoveName},   // a guard that attacks
      {"Swamp Toad", "cards.1", K::MoveName},  // venom without poison
      {"Sulker", "cards.1", K::MoveName},      // a gouge that does nothing
      // a turn spent on nothing by an enemy that is not asleep
      {"Idle Imp", "cards.1", K::IdleMove},
      // the elites of level 2 are weaker than those of level 1
      {"elite squads of level 2", "hp", K::EliteCurve},
      {"elite squads of level 2", "biggest hit", K::EliteCurve},
      // an event gain with no price, risk or choice; texts that say
      // otherwise than the option does
      {"Free Well", "actions.1", K::FreeGain},
      {"Hawker", "actions.1", K::OptionText},  // buys without a price
      {"Hawker", "actions.2", K::OptionText},  // sells nothing
      {"Hawker", "actions.3", K::OptionText},  // leaves with gold
      // shop relics no better than a lower tier's: a weaker copy, a twin
      {"Gilt Cup", "", K::WeakShopRelic},
      {"Gilt Heart", "", K::WeakShopRelic},
  });
  // A name the records fire through `eventAll` is a trigger name.
  EXPECT_FALSE(findIssue(c, "burning", "event"));
}

// What content packs bring goes through the same pass once they are
// loaded; the records of the module files are not checked again.
TEST(CatalogueCheck, PackRecordsGoThroughThePassAfterThePacksLoad) {
  CatalogueDir d;
  // The unknown key "sparkle" is a deliberate fault in a module record. It is found at load, and
  // its absence from the second list of findings shows that module records are not checked again.
  d.file("data_cards", R"({"cards":[{"tag":"Module Card","class":"red","rarity":1,"ctype":1,"energy":1,"dmg":4,"sparkle":"x"}]})")
      .file("data_relics", R"({"relics":[{"tag":"Module Charm","rarity":1,"scin":30,"login":{"hpmax":2}}]})");
  Catalogue c = d.load();
  ASSERT_EQ(c.issues.size(), 1u);  // the module's own fault, found at load
  {
    // The guard covers the block in which the pack content goes in, including the push straight
    // into the relics list, and has ended by the time the pass runs.
    vm::Table::SharedWrite write("a test's content pack");
    auto cards = vm::parseJson(R"([{"tag":"Pack Card","class":"red","rarity":1,"ctype":1,"energy":14,"dmg":3,"suicide":true}])");
    c.addPackCards(*cards->tablePtr());
    auto conditions = vm::parseJson(R"({"packglow":{"event":"battlestart","play":{"range":"self","armor":1}}})");
    c.mergeConditions(*conditions->tablePtr());
    // Gives 1 hpmax at rarity 6, while the module's rarity 1 charm gives 2. The module records are
    // not rechecked, but they still serve as the measure for what a pack brings.
    auto relic = vm::parseJson(R"({"tag":"Pack Charm","rarity":6,"scin":31,"login":{"hpmax":1}})");
    c.member("relics")->push(*relic);
  }
  std::vector<CheckIssue> found = vm::checkPackRecords(c);
  // Collecting into a set makes the comparison independent of the order of findings. Each entry is
  // tag, key and kind joined by colons, so the empty key of "Pack Charm" shows as two colons in a
  // row.
  std::set<std::string> got;
  for (const auto& i : found) got.insert(i.tag + ":" + i.key + ":" + CheckIssue::kindName(i.kind));
  EXPECT_EQ(got, (std::set<std::string>{"Pack Card:suicide:inert key", "packglow:event:unknown trigger",
                                        "Pack Charm::weak shop relic"}));
  // The pack asked for 14 and the pass brought it down to 9. The set above has no entry for
  // energy, so this adjustment happens without a finding.
  EXPECT_EQ(c.findCard("Pack Card")->num("energy"), 9);
}
