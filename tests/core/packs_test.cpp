// Content packs read into a small catalogue, the potion index, the
// catalogue's debug exports, the defaults of condition plays and relic
// quests, and the map events' messages.
#include "core/packs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue_check.h"
#include "content/catalogue_fixture.h"
#include "content/lang_bridge.h"
#include "battle/simulator.h"
#include "core/act_map.h"
#include "core/loot.h"
#include "core/map_visit.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;

namespace {

// Resource files of the test, by name.
struct Files {
  // Looked up at the moment of each read, so a test may fill or clear it after the reader was
  // made.
  std::map<std::string, std::string> files;
  // Holds each name asked for, in order and including the missing ones, so tests can check which
  // files were tried.
  std::vector<std::string> asked;
  // The reader keeps a pointer to this object, which must outlive it. An empty text counts as a
  // missing file, just like a name that is not in the map.
  PackReader reader() {
    return [this](const std::string& name) -> std::optional<std::string> {
      asked.push_back(name);
      auto it = files.find(name);
      if (it == files.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
  }
};

// Each test starts from a small catalogue built from JSON, puts pack files into res, and passes
// res.reader() to the loader. Results are then read from cat and from the log texts. Log sink and
// debug flag are shared by the whole program, so they are put back after each test.
class Packs : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh();
    // The sink writes into this fixture, so the old one is kept and put back before the fixture is
    // destroyed.
    oldSink = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  void TearDown() override {
    setLogSink(oldSink);
    // Reset here as well, so that a test which ends early does not leave debug mode on for the
    // next one.
    build().options_debug = false;
  }
  // A new small catalogue and no pack lines.
  void fresh() {
    // Emptied in place: readers point at res itself, and its address does not change.
    res = Files();
    vmtest::CatalogueDir d;
    // Bash is here twice on purpose, as Anchor is among the relics, to show that a pack's record
    // removes all earlier ones of its tag and not just the first.
    d.file("data_cards", R"({"cards":[{"tag":"Strike","ctype":1,"dmg":6,"class":"any"},
                                      {"tag":"Bash","ctype":1,"dmg":8,"class":"red"},
                                      {"tag":"Bash","ctype":1,"dmg":9,"class":"red"},
                                      {"tag":"Zap","ctype":2,"class":"blue"}],
                            "potions":[{"tag":"Fire Potion","ctype":"potion","range":"enemy","dmg":20}]})");
    // The three plays differ in what they leave out: thorns brings its own strX, which the
    // defaults must not overwrite, while poison and plated have none.
    d.file("data_conditions", R"({"conditions":{"poison":{"event":"turn","play":{"dmg":1}},
                                                "thorns":{"event":"attacked","play":{"dmg":3,"strX":1}},
                                                "plated":{"event":"turnEnd","play":{"armor":4}}}})");
    // Lantern sets proceed itself and the first Anchor does not, so both sides of the quest
    // default can be checked.
    d.file("data_relics", R"({"relics":[{"tag":"Anchor","rarity":1,"quest":{"money":5}},
                                        {"tag":"Lantern","rarity":2,"quest":{"money":5,"proceed":true}},
                                        {"tag":"Anchor","rarity":3}]})");
    d.file("data_events", R"({"events":[{"tag":"Wheel of Fortune"},{"tag":"Old Shrine","msg":"kept"},
                                        {"tag":"Deep Hole"}]})");
    cat = d.load();
    // Loading the catalogue may log too; from here on the texts hold what the test itself causes.
    log_texts().clear();
  }
  // Gives the tags in list order with repeats kept, so both replacement and appending show up in
  // the result.
  std::vector<std::string> tags(const char* member) {
    std::vector<std::string> out;
    for (const Value& v : cat.member(member)->items()) out.push_back(v.get("tag").asString());
    return out;
  }
  Catalogue cat;
  Files res;
  LogSink oldSink;
  std::vector<std::string> lines;
};

}  // namespace

TEST_F(Packs, ALaterCardOrRelicReplacesEveryEarlierOneOfItsTagPotionsAppend) {
  // Pack one repeats a tag within one file, has records without a tag, and leaves a gap in its
  // card file numbers. Pack two then overrides a card of pack one.
  res.files = {
      {"stuff/_mods_list.json", R"([{"pack":"one","author":"Ann"},{"pack":"two","author":"Bo"}])"},
      {"stuff/hero_one.json", R"({"tag":"Frontier","class":"red","hp":80,"deck":["Strike"]})"},
      {"stuff/cards_one_1.json", R"([{"tag":"Bash","ctype":1,"dmg":20,"class":"red"},
                                     {"tag":"Pack Blade","ctype":1,"class":"red","dmg":1},
                                     {"ctype":1,"dmg":99},
                                     {"tag":"Pack Blade","ctype":1,"class":"red","dmg":2}])"},
      {"stuff/cards_one_2.json", R"([{"tag":"Zap","ctype":2,"class":"blue","draw":1}])"},
      {"stuff/cards_one_4.json", R"([{"tag":"Never Read","ctype":1}])"},  // no file 3
      {"stuff/relics_one.json", R"([{"tag":"Anchor","rarity":2,"scin":7},{"rarity":1},{"tag":"Compass","rarity":1}])"},
      {"stuff/potions_one.json", R"([{"tag":"Fire Potion","ctype":"potion","dmg":30},{"ctype":"potion"}])"},
      {"stuff/conditions_one.json", R"({"poison":{"event":"turnEnd","play":{"dmg":2}},"glow":{"event":"turn"}})"},
      {"stuff/cards_two_1.json", R"([{"tag":"Pack Blade","ctype":1,"class":"red","dmg":3}])"},
      {"stuff/potions_two.json", R"([{"tag":"Fire Potion","ctype":"potion","dmg":40}])"},
  };
  loadContentPacks(cat, res.reader());

  // A replaced card moves to the end. Bash gives Strike, Zap, Bash; with Pack Blade and the new
  // Zap it is Strike, Bash, Pack Blade, Zap; the second pack's Pack Blade then goes behind Zap.
  EXPECT_EQ(tags("cards"), (std::vector<std::string>{"Strike", "Bash", "Zap", "Pack Blade"}));
  EXPECT_EQ(cat.findCard("Bash")->num("dmg"), 20);
  EXPECT_EQ(cat.findCard("Zap")->num("draw"), 1);
  EXPECT_EQ(cat.findCard("Pack Blade")->num("dmg"), 3);  // the second pack's
  EXPECT_FALSE(cat.findCard("Never Read"));
  // A card from a pack also gets its English name registered, under the id made from its tag.
  EXPECT_EQ(registeredEnglishName(catalogueNameId("Pack Blade")), "Pack Blade");

  EXPECT_EQ(tags("relics"), (std::vector<std::string>{"Lantern", "Anchor", "Compass"}));
  // The index by tag must lead to the new Anchor; neither of the two old ones has a scin.
  EXPECT_EQ(cat.member("relics_indexes")->tbl("Anchor")->num("scin"), 7);

  // One potion of the catalogue and one from each pack; nothing is removed.
  EXPECT_EQ(tags("potions"), (std::vector<std::string>{"Fire Potion", "Fire Potion", "Fire Potion"}));
  // The index is filled after the packs have been read. Of the three potions with one tag the last
  // wins, so the damage is 40 and not 20 or 30.
  cat.fillPotionIndex();
  EXPECT_EQ(cat.findPotion("Fire Potion")->num("dmg"), 40);

  // Conditions are keyed by name, so the pack's poison takes the old one's place and names it does
  // not mention stay.
  EXPECT_EQ(cat.conditions->tbl("poison")->str("event"), "turnEnd");
  EXPECT_TRUE(cat.conditions->has("thorns"));
  EXPECT_TRUE(cat.conditions->has("glow"));
  EXPECT_EQ(cat.member("heroes")->size(), 1u);

  // The count is of records taken, not of different tags: Bash, Pack Blade twice and Zap make 4.
  // Records without a tag are left out, and potions have no number in the line.
  EXPECT_EQ(log_texts(), (std::vector<std::string>{
                             "loaded mod \"one\" by Ann, cards: 4, heroes:1, relics:2, cons:2",
                             "loaded mod \"two\" by Bo, cards: 1, heroes:0, relics:0, cons:0"}));
  // The card files stop at the first missing one.
  EXPECT_EQ(std::count(res.asked.begin(), res.asked.end(), "stuff/cards_one_4.json"), 0);
}

TEST_F(Packs, BrokenListsAndFilesAreSkipped) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> log;
    // Expected totals after loading; the fixture alone gives no hero and 4 cards.
    std::size_t heroes, cards;
  } cases[] = {
      {"no list", {}, {}, 0, 4},
      {"a cut list", {{"stuff/_mods_list.json", R"([{"pack":"one")"}}, {}, 0, 4},
      {"a list that is an object", {{"stuff/_mods_list.json", R"({"pack":"one"})"}}, {}, 0, 4},
      {"one hero and nothing else",
       {{"stuff/_mods_list.json", R"([{"pack":"solo","author":"Cy"}])"},
        {"stuff/hero_solo.json", R"({"tag":"Solo","class":"fire"})"}},
       {"loaded mod \"solo\" by Cy, cards: 0, heroes:1, relics:0, cons:0"}, 1, 4},
      {"damaged pack files",
       {{"stuff/_mods_list.json", R"([{"pack":"bad","author":"Di"}])"},
        {"stuff/hero_bad.json", "[1,2]"},
        {"stuff/cards_bad_1.json", R"({"tag":"Not a list"})"},
        {"stuff/cards_bad_2.json", R"([{"tag":"Second","ctype":1}])"},
        {"stuff/relics_bad.json", std::string("\x00\xff", 2)},
        {"stuff/potions_bad.json", "{\"x\":"},
        {"stuff/conditions_bad.json", "[\"poison\"]"}},
       {"loaded mod \"bad\" by Di, cards: 1, heroes:0, relics:0, cons:0"}, 0, 5},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading changes the catalogue and adds log lines, so each case needs new ones.
    fresh();
    res.files = c.files;
    loadContentPacks(cat, res.reader());
    EXPECT_EQ(log_texts(), c.log);
    EXPECT_EQ(cat.member("heroes")->size(), c.heroes);
    // In the damaged pack the first card file holds an object instead of a list. It adds nothing
    // but does not end the numbering, so the second file is read and makes 5 cards.
    EXPECT_EQ(cat.cards->size(), c.cards);
    // Unreadable relic and potion files leave the fixture's own records as they were.
    EXPECT_EQ(cat.member("relics")->size(), 3u);
    EXPECT_EQ(cat.potions->size(), 1u);
  }
}

TEST_F(Packs, PackNamesBecomeSafeFileNames) {
  // Each dot, slash and space becomes one underscore: the leading ../../ turns into six, which
  // follow the one already in hero_.
  res.files = {{"stuff/_mods_list.json", R"([{"pack":"../../etc/x y","author":"Ed"}])"},
               {"stuff/hero_______etc_x_y.json", R"({"tag":"Safe","class":"red"})"}};
  loadContentPacks(cat, res.reader());
  // Checks the names asked for, found or not, so the card, relic and other file names are covered
  // along with the hero's.
  for (auto& name : res.asked) {
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
    EXPECT_EQ(name.find(' '), std::string::npos) << name;
  }
  EXPECT_EQ(cat.member("heroes")->size(), 1u);
  // An empty name still gives a stem of one character.
  EXPECT_EQ(safeFileStem(""), "_");
  EXPECT_EQ(safeFileStem("mech-2_b"), "mech-2_b");
  // Long names are cut at 64 characters.
  EXPECT_EQ(safeFileStem(std::string(100, 'a')).size(), 64u);
}

TEST_F(Packs, PreparationDefaultsPlaysAndQuestsAndExportsOnlyInDebugBuilds) {
  // Exports go to the documents directory, so an empty one makes the file count below exact.
  std::string docs = vmtest::freshDir("exports");
  setDocumentsDir(docs);
  // The pass without debug runs first: both passes share the directory, and files from a debug
  // pass would spoil the count of 0.
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    fresh();
    build().options_debug = debug;
    // Taken before the preparation, to see afterwards whether the original quest table was written
    // to.
    ConstTableRef shared = cat.member("relics")->at(1).asTable()->tbl("quest");
    prepareCatalogue(cat, res.reader());
    std::size_t files = 0;
    // The comparison adds 1 for a JSON file and 0 for anything else.
    for (auto& e : std::filesystem::directory_iterator(docs)) files += e.path().extension() == ".json";
    EXPECT_EQ(files, debug ? 23u : 0u);
    TableRef poison = cat.conditions->tbl("poison")->tbl("play");
    // The fallback is 1, so a missing strX would fail here; 0 proves that the field was written.
    EXPECT_EQ(poison->num("strX", 1), 0);
    EXPECT_EQ(poison->num("dtype"), DTYPE_DIRECT);
    EXPECT_EQ(cat.conditions->tbl("thorns")->tbl("play")->num("strX"), 1);  // its own value stays
    EXPECT_EQ(cat.conditions->tbl("plated")->tbl("play")->num("dexX", 1), 0);
    ConstTableRef anchor = cat.member("relics")->at(1).asTable();
    // Compared as a value, because an absent field must not pass for false.
    EXPECT_EQ(anchor->tbl("quest")->get("proceed"), Value(false));
    EXPECT_FALSE(shared->has("proceed"));  // a changed copy took its place
    EXPECT_EQ(cat.member("relics")->at(2).asTable()->tbl("quest")->get("proceed"), Value(true));
    // The preparation also fills the potion index; the fixture holds one potion.
    EXPECT_EQ(cat.potions_indexes->fieldCount(), 1u);
  }
  build().options_debug = false;
  // The exports hold the records as loaded, before the defaults.
  auto red = parseJson(*loadFile("cards_red_1.json"));
  ASSERT_TRUE(red && red->isTable());
  // Both Bash records are exported, so the file follows the card list with its repeats and not the
  // index by tag.
  EXPECT_EQ(red->asTable()->size(), 2u);
  EXPECT_EQ(parseJson(*loadFile("cards_any_1.json"))->asTable()->size(), 1u);
  // The catalogue's poison has a dtype by now but the exported one has none, which shows that the
  // export came first.
  EXPECT_FALSE(parseJson(*loadFile("conditions_kerro.json"))->get("poison").get("play").get("dtype"));
  EXPECT_NE(loadFile("cards_red_1.json")->find("\n "), std::string::npos);  // pretty
  setDocumentsDir("");
}

// A pack's faulty record is a data error at start-up; the game goes on.
TEST_F(Packs, APacksFaultyRecordsAreDataErrors) {
  std::vector<std::string> bugs;
  // The sink writes into a local vector, so it has to be removed before the test returns.
  setBugSink([&](std::string_view, std::string_view d) { bugs.emplace_back(d); });
  res.files = {{"stuff/_mods_list.json", R"([{"pack":"odd","author":"Fay"}])"},
               {"stuff/cards_odd_1.json", R"([{"tag":"Odd Blade","ctype":1,"class":"red","dmg":5,"summon":{"amount":1}}])"},
               {"stuff/conditions_odd.json", R"({"oddglow":{"event":"turns","play":{"range":"self","armor":1}}})"}};
  // The whole preparation is needed here, since it reads the packs and also checks the records
  // they bring.
  prepareCatalogue(cat, res.reader());
  setBugSink(nullptr);
  // Looks for a part of the text, so the wording around the record and field names may change.
  auto reported = [&](const std::string& what) {
    return std::any_of(bugs.begin(), bugs.end(), [&](const std::string& b) { return b.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(reported("Odd Blade: summon")) << bugs.size();
  EXPECT_TRUE(reported("oddglow: event"));
  EXPECT_TRUE(cat.findCard("Odd Blade"));  // loaded all the same
}

TEST_F(Packs, EventsGetTheirMessagesOnce) {
  setDocumentsDir(vmtest::freshDir("lang"));
  // The language comes first: it decides which message file is read, here the one ending in en.
  setupLanguages("en");
  // Mixes both kinds of line ending, a section line, an empty line and keys in three spellings.
  res.files = {{"data/lang_events_msg_en.tsv",
                "[events]\r\nwheel_of_fortune\tSpin it!\r\n\r\nOld Shrine\tNever shown\nDEEP HOLE\tDark.\n"
                "[old_entry\tskipped\n"}};
  giveEventsTheirMessages(cat, res.reader());
  auto msg = [&](std::size_t i) { return cat.member("events")->at(i).get("msg").asString(); };
  // The line ended in a carriage return and a line feed, and neither is left in the message.
  EXPECT_EQ(msg(1), "Spin it!");
  // The file has a text for Old Shrine, but an event with its own message keeps it.
  EXPECT_EQ(msg(2), "kept");
  // The key DEEP HOLE finds the event Deep Hole, so case does not matter, and wheel_of_fortune
  // shows that an underscore may stand for a space.
  EXPECT_EQ(msg(3), "Dark.");
  // The text is also registered for lookup, under the lower-case key with _msg added.
  EXPECT_EQ(get_txt("wheel_of_fortune_msg"), "Spin it!");
  res.files.clear();
  giveEventsTheirMessages(cat, res.reader());  // no file: nothing happens
  EXPECT_EQ(msg(1), "Spin it!");
  setDocumentsDir("");
}

// The shipped packs bring one hero of every card class, in the order the
// start screen unlocks them; what they bring passes the check pass, and
// every hero is made of what the catalogue holds: starting cards of its
// class (or the shared ones), starting relics, conditions with an entry,
// and an art set of its own.
TEST(PacksShipped, EveryCardClassHasItsHeroMadeOfTheCatalogue) {
  Catalogue c = loadCatalogue({.dir = "", .report = false});
  log_texts().clear();
  loadContentPacks(c, resourcePackReader());
  // The text after the check is built when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(checkPackRecords(c).empty()) << checkPackRecords(c).front().text();
  const std::vector<std::string> classes = {"red", "green", "mech", "blue", "blood", "fire", "violet", "voodoo"};
  TableRef list = c.member("heroes");
  // The loop below indexes both lists together, so it must not start if their lengths differ.
  ASSERT_EQ(list->size(), classes.size());
  ASSERT_EQ(log_texts().size(), classes.size());
  // Filled across all heroes, so a tag or skin used by two of them is caught.
  std::set<std::string> tags, skins;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    // Table lists count from 1 and the vector of classes from 0.
    const Table& hero = *list->at(i + 1).tablePtr();
    const std::string tag = hero.str(VM_KEY("tag"));
    SCOPED_TRACE(tag);
    EXPECT_EQ(hero.str(VM_KEY("class")), classes[i]);
    // The insertion reports false if the tag was there already.
    EXPECT_TRUE(tags.insert(tag).second);
    EXPECT_GT(hero.num(VM_KEY("hp")), 0);
    EXPECT_GT(hero.num(VM_KEY("money")), 0);
    // Ten cards: the shared starters and the class's own, none of another class.
    ConstTableRef deck = hero.tbl(VM_KEY("deck"));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->size(), 10u);
    // Shared cards alone would satisfy the check of each card, so a card of the class itself is
    // looked for separately.
    bool own = false;
    for (const Value& t : deck->items()) {
      ConstTableRef card = c.findCard(t.asString());
      ASSERT_TRUE(card) << t.asString();
      std::string cls = card->str(VM_KEY("class"));
      EXPECT_TRUE(cls == "any" || cls == classes[i]) << t.asString() << " is " << cls;
      own = own || cls == classes[i];
    }
    EXPECT_TRUE(own) << "no card of the class";
    ConstTableRef relics = hero.tbl(VM_KEY("relics"));
    ASSERT_TRUE(relics && relics->size() >= 1);
    for (const Value& t : relics->items()) {
      // The lookup gives a pointer that may be null, and the entry may be something other than a
      // table; both are ruled out before the rarity is read.
      const Value* r = c.member("relics_indexes")->find(Key(t.asString()));
      ASSERT_TRUE(r && r->tablePtr()) << t.asString();
      EXPECT_EQ(r->tablePtr()->num(VM_KEY("rarity")), 0) << t.asString() << " is no starting relic";
    }
    // A hero may have no starting conditions; where there are some, the keys are the condition
    // names.
    if (ConstTableRef cons = hero.tbl(VM_KEY("conditions"))) {
      for (const auto& [k, v] : cons->fields()) EXPECT_TRUE(c.conditions->has(k)) << k.str();
    }
    // Either skin may be left out, but one that is named must be unique among all skins, across
    // both fields, and have its image in the source tree.
    for (const char* key : {"scin", "scin2"}) {
      std::string skin = hero.str(Key(key));
      if (skin.empty()) continue;
      EXPECT_TRUE(skins.insert(skin).second) << skin;
      EXPECT_TRUE(std::filesystem::exists(std::string(VM_SOURCE_DIR) + "/image/units/" + skin + ".png")) << skin;
    }
  }
  EXPECT_EQ(log_texts().front(), "loaded mod \"red\" by Vellmoor, cards: 0, heroes:1, relics:0, cons:0");
}

// Every shipped hero starts a run as the game starts one (deck, loot,
// the first map, its starting relics) and wins the first battle of the
// map under the simulator's greedy policy for most seeds.
TEST(PacksShipped, EveryHeroWinsItsFirstBattleForMostSeeds) {
  Catalogue c = loadCatalogue({.dir = "", .report = false});
  // Prepared while still a local object, then moved into place; c is not used after that.
  prepareCatalogue(c, resourcePackReader());
  installCatalogue(std::move(c));
  setRecordDefaults();
  // Messages raised while the runs are set up are dropped.
  setToastSink([](std::string_view) {});
  ASSERT_EQ(heroes()->size(), 8u);
  for (const Value& hv : heroes()->items()) {
    ConstTableRef hero = hv.asTable();
    SCOPED_TRACE(hero->str(VM_KEY("tag")));
    int won = 0;
    const int seeds = 10;
    for (int seed = 1; seed <= seeds; ++seed) {
      // The run is started first and its generator seeded next, before loot and map are made, so
      // what they draw from it follows from the seed.
      login_ini(*hero);
      runRng().seed(static_cast<std::uint64_t>(seed));
      fillCardLoot();
      map_rebuild(1);
      // Relics are added one by one through addRelic, once the run has its loot and map.
      for (const Value& r : hero->tbl(VM_KEY("relics"))->items()) addRelic(r.asString());
      TableRef map = login_obj()->tbl(VM_KEY("map"));
      const Table* point = nullptr;
      // Takes the first battle among the points open at the start; later matches are passed over.
      for (std::size_t i : playablePoints(*map))
        if (!point && map->tbl(VM_KEY("points"))->at(i).tablePtr()->str(VM_KEY("ptype")) == "battle")
          point = map->tbl(VM_KEY("points"))->at(i).tablePtr();
      ASSERT_TRUE(point) << "no battle to start the map";
      // The battle gets the run's seed too, so a failing hero and seed can be played again.
      battle::SimResult r = battle::simulate(catalogue(), *login_obj(), *point, static_cast<std::uint64_t>(seed),
                                             battle::Policy::Greedy, {}, hero);
      won += r.verdict == battle::Verdict::Victory;
    }
    // Whole-number arithmetic from left to right: 10 * 8 / 10 asks for 8 wins out of 10.
    EXPECT_GE(won, seeds * 8 / 10);
  }
  setToastSink(nullptr);
  // The catalogue is shared by the whole program, so an empty one replaces the shipped one for the
  // tests that follow.
  installCatalogue(Catalogue());
}
