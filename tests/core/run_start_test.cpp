// The run start: the standard options drawn and cursed over many seeds,
// the bound of the redraws, the gates of the modes by level and act 4, the
// Welcome event's lists, and start_game over the shipped catalogue with a
// stand-in event screen.
#include "core/run_start.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/data_events.h"
#include "content/keys.h"
#include "content/run_content.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "scene_kit.h"
#include "support/records.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;
using vmtest::parseRecord;

namespace {

// Parses a JSON array for a test. A bad literal fails the test with its text but still yields an
// empty table, so callers never get a null handle; EXPECT is used because ASSERT cannot return
// from a function with a result. The array mark is set in both cases, which covers "[]" as well.
TableRef list(const char* json) {
  auto v = parseJson(json);
  EXPECT_TRUE(v && v->isTable()) << json;
  TableRef t = v && v->isTable() ? v->asTable() : Table::make();
  t->readAsArray = true;
  return t;
}

// The catalogue's run-start options, the list every draw below works on.
ConstTableRef shippedStartups() { return catalogueList(vmtest::shippedCatalogue(), "startups"); }

// The catalogue record an option's bonus came from: the one of size >= 0
// whose action key and value the option holds (a bonus and its malus share
// no key). 0 when none.
std::size_t bonusOf(const Table& option, const Table& startups) {
  // Positions in these tables start at 1, which leaves 0 free to mean "not found".
  for (std::size_t i = 1; i <= startups.size(); ++i) {
    const Table& s = *startups.at(i).tablePtr();
    if (s.integer(k::lvl) < 0) continue;
    // A record holding nothing but its size would otherwise match every option, since no pair
    // would be left to disagree.
    bool all = s.fieldCount() > 1;
    for (const auto& [key, v] : s.fields())
      if (key != k::lvl) all = all && option.get(key) == v;
    // The first full match wins, so the result is only as good as the catalogue is distinct: a
    // record whose pairs all occur in an option made from a later record would be reported
    // instead.
    if (all) return i;
  }
  return 0;
}
// Finds the malus merged into an option by repeating the merge for each candidate. The bonus must
// be a valid position from bonusOf, because its record is read without a check; callers therefore
// assert that it is not 0 first.
std::size_t malusOf(const Table& option, const Table& startups, std::size_t bonus) {
  for (std::size_t i = 1; i <= startups.size(); ++i) {
    const Table& s = *startups.at(i).tablePtr();
    if (s.integer(k::lvl) >= 0) continue;
    const Table& b = *startups.at(bonus).tablePtr();
    bool all = true;
    for (const auto& [key, v] : s.fields()) {
      // The sizes are not compared: a bonus of 1 cursed by a malus of -1 ends at 0, which matches
      // neither record.
      if (key == k::lvl) continue;
      // a key both hold was added up
      Value expect = b.has(key) && v.isNumber() ? Value(b.num(key) + v.asNumber()) : v;
      // With a bonus of hpmax 15 and a malus of hpmax -5 the option must hold 10. A key that the
      // bonus lacks, or a value that is no number, must appear unchanged.
      all = all && option.get(key) == expect;
    }
    if (all) return i;
  }
  return 0;
}

// Works backwards from the finished options: each is traced to the records it was made from, and
// the rules on sizes, repeats and forbidden pairs are then checked on those records.
TEST(RunStartDraw, FiveStandardOptionsOverManySeeds) {
  ConstTableRef startups = shippedStartups();
  // The expectations below lean on the shipped list's contents, so a change in its length stops
  // the test here first.
  ASSERT_EQ(startups->size(), 24u);
  int fifthOfSize2 = 0;
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    // A new generator for each seed makes a failure repeatable from the seed printed with it,
    // without running the earlier ones.
    Rng r(seed);
    auto opts = standardOptions(startups, r);
    ASSERT_EQ(opts.size(), 5u) << seed;
    std::set<std::size_t> bonuses, maluses;
    // Indexed by the bonus's size, so it relies on the shipped bonuses having no size above 2.
    int sizes[3] = {0, 0, 0};
    for (std::size_t n = 0; n < opts.size(); ++n) {
      const Table& o = *opts[n];
      EXPECT_EQ(o.str(k::txt), "[" + std::to_string(n + 1) + "]");
      // The fallback of 99 keeps a missing size from passing as 0. Zero means that the option is
      // settled: either a free bonus, or a bonus and malus that cancel, such as 2 and -2.
      EXPECT_EQ(o.num(k::lvl, 99), 0) << "seed " << seed << " option " << n;
      std::size_t b = bonusOf(o, *startups);
      ASSERT_NE(b, 0u) << dumpJson(Value(opts[n]));
      // The second member of insert's result is false when the position was already there, which
      // is how a repeated record is noticed.
      EXPECT_TRUE(bonuses.insert(b).second) << "two options of one record, seed " << seed;
      int size = static_cast<int>(startups->at(b).tablePtr()->integer(k::lvl));
      ++sizes[size];
      if (size > 0) {
        std::size_t m = malusOf(o, *startups, b);
        ASSERT_NE(m, 0u) << dumpJson(Value(opts[n]));
        EXPECT_TRUE(maluses.insert(m).second) << "one malus in two options, seed " << seed;
        // A malus has to weigh exactly as much as its bonus; a lighter one would leave the option
        // with a size above 0.
        EXPECT_EQ(startups->at(m).tablePtr()->integer(k::lvl), -size);
        EXPECT_EQ(o.fieldCount(), 4u);  // its key, the malus's, the size and the caption
      } else {
        EXPECT_EQ(o.fieldCount(), 3u);  // its key, its size and its caption
      }
      // The pairs a malus never makes.
      EXPECT_FALSE((o.has(k::transform) || o.has(k::removecard)) && o.has(k::card)) << dumpJson(Value(opts[n]));
      EXPECT_FALSE(o.has(k::money) && o.has(k::moneylose));
      if (size > 0 && startups->at(b).tablePtr()->has(k::hpmax)) {
        EXPECT_EQ(o.num(k::hpmax), startups->at(b).tablePtr()->num(k::hpmax));  // no hit-point malus
      }
    }
    EXPECT_EQ(sizes[0], 2);
    // Two free options and three cursed ones make up the five, and at most one of the three is of
    // size 2.
    EXPECT_EQ(sizes[1] + sizes[2], 3);
    EXPECT_LE(sizes[2], 1);
    if (sizes[2] == 1) {
      ++fifthOfSize2;
      // Index 4 is the fifth option, the place where a bonus of size 2 may appear. Its outcome is
      // fixed in the shipped list, so both keys are checked by name.
      const Table& fifth = *opts[4];
      EXPECT_TRUE(fifth.has(k::relic4));
      EXPECT_TRUE(fifth.has(k::loserelics0));
    }
  }
  // 1 or 2 with even chance
  EXPECT_GT(fifthOfSize2, 100);
  // An even chance over 300 seeds averages 150 with a standard deviation of about 8.7, so both
  // limits lie more than five deviations out. The seeds are fixed, so the count does not vary
  // between runs.
  EXPECT_LT(fifthOfSize2, 200);
}

// Lists without a fit: the draws stop at the bound and the last draw is
// taken as it is.
TEST(RunStartDraw, RedrawsStopAtTheBound) {
  struct Case {
    const char* name;
    const char* startups;
    int level;
    int bound;
    const char* expectKey;  // a key the option must hold
    int expectLvl;
  };
  // In the first three rows nothing fits: the wanted size is missing, or the sole malus shares the
  // bonus's key, or no malus has the opposite size. The last row has a fit, and its bound of 1000
  // is far above what two records need.
  const Case cases[] = {
      {"no option of the size", R"([{"lvl":0,"money":5},{"lvl":-1,"dmg":3}])", 1, 50, "money", 0},
      {"every malus clashes", R"([{"lvl":1,"hpmax":15},{"lvl":-1,"hpmax":-5}])", 1, 40, "hpmax", 0},
      {"no malus of the size", R"([{"lvl":2,"relic4":true},{"lvl":-1,"dmg":20}])", 2, 30, "dmg", 0},
      {"a fit is found first", R"([{"lvl":1,"money":250},{"lvl":-1,"dmg":20}])", 1, 1000, "dmg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rng r(7);
    StartOptionDraw draw(list(c.startups), r, c.bound);
    TableRef o = draw.addEventOption(c.level);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->has(Key(c.expectKey))) << dumpJson(Value(o));
    EXPECT_LE(draw.lastDraws(), c.bound);
    // The row's name chooses the checks, so renaming it in the table would move it to the looser
    // branch. That branch allows a size of 1 because a forced malus may be too small for its
    // bonus, as with 2 and -1.
    if (std::string(c.name) != "a fit is found first") {
      EXPECT_LE(o->num(k::lvl), 1);
    } else {
      EXPECT_EQ(o->num(k::lvl), c.expectLvl);
      EXPECT_EQ(o->num(k::dmg), 20);
    }
  }
  // The clash case merges the hit-point malus after the bound: 15 - 5.
  Rng r(3);
  StartOptionDraw draw(list(R"([{"lvl":1,"hpmax":15},{"lvl":-1,"hpmax":-5}])"), r, 25);
  TableRef o = draw.addEventOption(1);
  EXPECT_EQ(o->num(k::hpmax), 10);
  EXPECT_EQ(o->num(k::lvl), 0);
  // Exactly the bound: the sole malus clashes on every draw, so nothing can end the search
  // earlier.
  EXPECT_EQ(draw.lastDraws(), 25);
  EXPECT_TRUE(draw.used(1));
  // A malus taken by force counts as used just like one that fitted.
  EXPECT_TRUE(draw.used(2));
  // An empty list makes no option.
  Rng e(1);
  StartOptionDraw none(list("[]"), e);
  // With nothing to draw from, the result is an empty handle, so callers have to test it before
  // use.
  EXPECT_FALSE(none.addEventOption(0));
}

// Calls curseEvent directly, which fixes the bonus and leaves the choice of malus as the one
// random part.
TEST(RunStartDraw, MalusMergeAddsNumbersAndMarksItUsed) {
  struct Case {
    const char* option;
    const char* maluses;
    const char* merged;
  };
  // Each row has one malus that fits, and all but the first add one that must be refused. For
  // hpmax 15 the malus hpmax -5 shares the key, so dmg 35 is taken; for relic4 of size 2 the malus
  // of size -1 is too small, so loserelics0 is taken and 2 - 2 gives 0.
  const Case cases[] = {
      {R"({"lvl":1,"card3":1,"txt":"[3]"})", R"([{"lvl":-1,"dmg":20}])", R"({"lvl":0,"card3":1,"txt":"[3]","dmg":20})"},
      {R"({"lvl":1,"hpmax":15})", R"([{"lvl":-1,"hpmax":-5},{"lvl":-1,"dmg":35}])", R"({"lvl":0,"hpmax":15,"dmg":35})"},
      {R"({"lvl":1,"money":250})", R"([{"lvl":-1,"moneylose":999},{"lvl":-1,"card":"Festering Sore"}])",
       R"({"lvl":0,"money":250,"card":"Festering Sore"})"},
      {R"({"lvl":1,"transform":2})", R"([{"lvl":-1,"card":"Festering Sore"},{"lvl":-1,"moneylose":999}])",
       R"({"lvl":0,"transform":2,"moneylose":999})"},
      {R"({"lvl":2,"relic4":true})", R"([{"lvl":-1,"dmg":20},{"lvl":-2,"loserelics0":true}])",
       R"({"lvl":0,"relic4":true,"loserelics0":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Many seeds, so that the unfit malus comes up first in some of them and the redraw is really
    // exercised.
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
      Rng r(seed);
      TableRef maluses = list(c.maluses);
      StartOptionDraw draw(maluses, r);
      // Parsed again for every seed because curseEvent changes the option in place.
      TableRef option = parseRecord(c.option);
      ASSERT_TRUE(draw.curseEvent(*option));
      EXPECT_THAT(option, vmtest::DeepEquals(parseRecord(c.merged)));
      std::size_t usedCount = 0;
      for (std::size_t i = 1; i <= maluses->size(); ++i) usedCount += draw.used(i);
      // A refused malus must stay unmarked. If marks were set at the draw instead of at the merge,
      // the rows with two maluses would count 2 for some seeds.
      EXPECT_EQ(usedCount, 1u);
    }
  }
}

TEST(RunStartGates, ModesOpenByLevelAndActFour) {
  // The language has to be loaded before any text is fetched, as the expected hints below are
  // built from the same texts.
  setupLanguages("en");
  const std::string xp = "Not enough " + get_txt("xp");
  struct Case {
    int level;
    bool act4;
    bool daily, ascend, sandbox;  // enabled
    std::string ascendHint, sandboxHint;
  };
  const std::string act4Locked = get_txt("act4_is_locked");
  // Builds the expected hint by putting the word for experience in place of VAL. The text must
  // contain VAL: otherwise find returns npos and replace throws std::out_of_range.
  const std::string notXp = [] {
    std::string t = get_txt("not_enought_val");
    return t.replace(t.find("VAL"), 3, get_txt("xp"));
  }();
  // Daily needs level 1, Sandbox level 2, and Ascend level 3 together with act 4. The locked act
  // is reported before missing experience: level 0 without act 4 gives the act 4 hint, while level
  // 2 with act 4 gives the experience hint.
  const Case cases[] = {
      {0, false, false, false, false, act4Locked, notXp}, {1, false, true, false, false, act4Locked, notXp},
      {2, false, true, false, true, act4Locked, ""},      {3, false, true, false, true, act4Locked, ""},
      {2, true, true, false, true, notXp, ""},            {3, true, true, true, true, "", ""},
      {9, true, true, true, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.act4 ? " act4" : ""));
    // The last input says that the daily run is built; it starts true so that the level alone
    // decides the daily gate.
    GateInputs in{c.level, c.act4, true};
    EXPECT_EQ(dailyGate(in).enabled, c.daily);
    EXPECT_EQ(dailyGate(in).hint, c.daily ? "" : notXp);
    EXPECT_EQ(ascendGate(in).enabled, c.ascend);
    EXPECT_EQ(ascendGate(in).hint, c.ascendHint);
    EXPECT_EQ(sandboxGate(in).enabled, c.sandbox);
    EXPECT_EQ(sandboxGate(in).hint, c.sandboxHint);
    EXPECT_FALSE(customGate(in).enabled);
    EXPECT_EQ(customGate(in).hint, get_txt("under_construction"));
    // Until the day's run is built its entry stays closed.
    in.dailyBuilt = false;
    EXPECT_FALSE(dailyGate(in).enabled);
    // This reason comes before the level: even the row of level 0 gives it rather than the
    // experience hint.
    EXPECT_EQ(dailyGate(in).hint, get_txt("under_construction"));
  }
  EXPECT_NE(notXp.find(get_txt("xp")), std::string::npos);
  (void)xp;
}

TEST(RunStartWelcome, TopListModesAndTheWayBack) {
  setupLanguages("en");
  // One generator serves both the standard options and the random choice of modifiers, so an extra
  // draw in either shifts what follows it.
  Rng r(5);
  auto standard = standardOptions(shippedStartups(), r);
  TableRef customs = list(R"([{"tag":"A","ctype":3,"cardRnd":3},{"tag":"B","ctype":4,"money":5},
                              {"tag":"C","ctype":5,"hpmax":5},{"tag":"D","ctype":3,"dmg":1}])");
  TableRef event = welcomeEvent(standard, customs, GateInputs{2, false, false}, r);
  EXPECT_EQ(event->str(k::tag), "Welcome");
  EXPECT_EQ(event->str(k::avatar), "maid");
  TableRef top = event->tbl(k::actions);
  ASSERT_EQ(top->size(), 5u);
  // Fetches an option through the list that holds it, which gives a TableRef instead of the
  // read-only pointer of tablePtr. Positions start at 1.
  auto opt = [&](std::size_t i) { return top->writableRef(top->at(i)); };
  EXPECT_EQ(opt(1)->str(k::txt), "[Standard] " + get_txt("mode_standart_hint"));
  EXPECT_EQ(opt(2)->str(k::txt), "[Daily Climb] " + get_txt("mode_daily_hint"));
  EXPECT_EQ(opt(3)->str(k::txt), "[" + get_txt("ascend") + "] " + get_txt("ascend_hint"));
  EXPECT_EQ(opt(4)->str(k::txt), "[Custom] " + get_txt("mode_custom_hint"));
  EXPECT_EQ(opt(5)->str(k::txt), "[" + get_txt("sandbox") + "] " + get_txt("sandbox_hint"));
  // Level 2 without act 4: Standard and Sandbox open.
  EXPECT_FALSE(opt(1)->flag(k::disabled));
  EXPECT_TRUE(opt(2)->flag(k::disabled));
  EXPECT_TRUE(opt(3)->flag(k::disabled));
  EXPECT_EQ(opt(3)->str(k::hint), get_txt("act4_is_locked"));
  EXPECT_TRUE(opt(4)->flag(k::disabled));
  EXPECT_FALSE(opt(5)->flag(k::disabled));
  EXPECT_FALSE(opt(5)->has(k::hint));
  EXPECT_TRUE(opt(3)->flag(k::ascend));
  EXPECT_TRUE(opt(4)->flag(k::cheat));
  EXPECT_TRUE(opt(5)->flag(k::sandbox));

  // The standard list: the five options, then the way back to the top.
  TableRef std_ = opt(1)->tbl(k::actions);
  ASSERT_EQ(std_->size(), 6u);
  // Compares addresses: the list holds the very options passed in, not copies. The table counts
  // from 1 and the vector from 0, hence i - 1.
  for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(std_->at(i).tablePtr(), standard[i - 1].get());
  TableRef back = std_->writableRef(std_->at(6));
  EXPECT_EQ(back->str(k::txt), "[Back]");
  // The way back is the top list itself, so top, Standard, its list and Back form a loop of
  // references. Whoever drops such an event has to cut it, as the end of this test does.
  EXPECT_EQ(back->tbl(k::actions).get(), top.get());
  // The custom list: each modifier "[<tag>]" or left out, then back.
  TableRef custom = opt(4)->tbl(k::actions);
  // How many modifiers are kept is random, possibly none, so the way back is all that can be
  // counted on.
  ASSERT_GE(custom->size(), 1u);
  EXPECT_EQ(custom->at(custom->size()).tablePtr()->str(k::txt), "[Back]");
  for (std::size_t i = 1; i < custom->size(); ++i) {
    const Table& m = *custom->at(i).tablePtr();
    EXPECT_EQ(m.str(k::txt), "[" + m.str(k::tag) + "]");
  }
  // Over many draws each modifier is kept about half of the time.
  int kept = 0;
  for (int i = 0; i < 200; ++i) {
    // The custom list is filled even though the Custom mode is disabled, which is what lets the
    // draws be counted here.
    TableRef e = welcomeEvent({}, customs, GateInputs{}, r);
    TableRef c = e->tbl(k::actions)->writableRef(e->tbl(k::actions)->at(4))->tbl(k::actions);
    // One less for the way back, which is present whatever was drawn.
    kept += static_cast<int>(c->size()) - 1;
    // undo the loop of the throwaway events
    for (const Value& v : e->tbl(k::actions)->items())
      if (TableRef a = v.tablePtr() ? e->tbl(k::actions)->writableRef(v)->tbl(k::actions) : nullptr)
        for (const Value& o : a->items())
          if (o.tablePtr() && o.tablePtr()->str(k::txt) == "[Back]") a->writable(o)->remove(k::actions);
  }
  // 200 events with 4 modifiers make 800 even choices: 400 on average with a standard deviation of
  // about 14, so limits of 300 and 500 leave about seven deviations.
  EXPECT_GT(kept, 300);
  EXPECT_LT(kept, 500);
  // Cuts the loops of this test's own event, and only now, because the checks above follow them.
  back->remove(k::actions);
  custom->writable(custom->at(custom->size()))->remove(k::actions);
}

// start_game over the shipped catalogue and its content packs, with the
// game's screens as stand-ins.
class StartGame : public ::testing::Test {
 protected:
  // Runs once for the suite, so its tests share one catalogue. The heroes are added after the
  // installation and before the freeze.
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
    Table::SharedWrite why("test heroes");
    TableRef heroesList = catalogue().member("heroes");
    // Ash names a card that the catalogue lacks, so the run start has to cope with a gap in a
    // deck.
    heroesList->push(parseRecord(R"({"tag":"Ash","class":"red","hp":80,"money":50,"scin":"ash",
                                      "deck":["Strike","Strike","No Such Card"],"relics":["Ember Heart"]})"));
    heroesList->push(parseRecord(R"({"tag":"Ghost","class":"blue","hp":60,"money":10,"scin":"ghost",
                                      "deck":["Strike"],"relics":[],"state":"hidden"})"));
    // Gives the class fire a hero next to red and blue; its wins are the third class counted in
    // the act 4 test.
    heroesList->push(parseRecord(R"({"tag":"Cinder","class":"fire","hp":65,"money":20,"scin":"cinder",
                                      "deck":["Strike"],"relics":[]})"));
    catalogue().freeze();
  }
  // Replaces the catalogue by an empty one, so that suites run later do not meet the test heroes.
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    director().reset();
    forgetSceneChange();
    standIns.addAll();
    setupLanguages("en");
    setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
  }
  void TearDown() override {
    director().reset();
    forgetSceneChange();
    // The sink holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    setToastSink(nullptr);
    setDocumentsDir("");
    forgetWelcomeEvent();
  }
  // An unknown tag fails the test but still returns the first hero, since a reference cannot be
  // empty.
  const Table& hero(const char* tag) {
    for (const Value& v : heroes()->items())
      if (v.tablePtr()->str(k::tag) == tag) return *v.tablePtr();
    ADD_FAILURE() << "no hero " << tag;
    return *heroes()->at(1).tablePtr();
  }
  // Frames until the stand-in event screen is built.
  const vmtest::StandIns::Built* eventScreen() {
    for (int i = 0; i < 60; ++i) {
      kit.frame();
      // Searches from the first build, so after a second run start it would still find the earlier
      // screen. The pointer goes into a vector and holds only until the next build.
      for (auto& b : standIns.built)
        if (b.module == "src/screenEvent") return &b;
    }
    return nullptr;
  }

  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("run_start");
  vmtest::StandIns standIns;
  std::vector<std::string> toasts;
};

TEST_F(StartGame, TheDailyModuleGivesItsListAndRequestsAtEveryRunStart) {
  int requests = 0;
  dailyHooks().dailyList = [](const TableRef& top) {
    TableRef l = Table::make();
    l->readAsArray = true;
    TableRef day = Table::make();
    day->set(k::txt, "[today]");
    l->push(day);
    l->push(backOption(top));
    return l;
  };
  dailyHooks().dailyRequest = [&requests] { ++requests; };
  // Level 1 of Ash's class is the lowest that opens the daily mode, so the missing module is the
  // one thing that can close it later.
  addLoginStat("red_lvl", 1);
  start_game(hero("Ash"), 3);
  // Put back before the checks for two reasons: the request hook refers to a local variable of
  // this test, and the second start must run without the module.
  dailyHooks() = DailyHooks();
  EXPECT_EQ(requests, 1);
  TableRef top = lastWelcomeEvent()->tbl(k::actions);
  TableRef daily = top->writableRef(top->at(2));
  EXPECT_FALSE(daily->flag(k::disabled));
  TableRef list = daily->tbl(k::actions);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->at(2).tablePtr()->tbl(k::actions).get(), top.get());
  // Without the module the mode waits "under construction".
  start_game(hero("Ash"), 3);
  top = lastWelcomeEvent()->tbl(k::actions);
  EXPECT_TRUE(top->at(2).tablePtr()->flag(k::disabled));
  EXPECT_EQ(top->at(2).tablePtr()->str(k::hint), get_txt("under_construction"));
  EXPECT_EQ(requests, 1);
}

TEST_F(StartGame, ResetsTheRunAndShowsTheWelcomeEvent) {
  const TableRef run = login_obj();
  // Leftovers of an earlier run: the statistics and the relic list must be emptied, while a field
  // unknown to the reset must survive it.
  run->set(k::stats, parseRecord(R"({"run_kills":4})"));
  run->set(k::rloot, list(R"(["Ember Heart"])"));
  run->set("keptField", "mine");
  start_game(hero("Ash"), 77);
  EXPECT_EQ(login_obj().get(), run.get());  // the same record, reset in place
  EXPECT_EQ(run->str(k::tag), "Ash");
  EXPECT_EQ(run->str(k::class_), "red");
  EXPECT_EQ(run->num(k::hp), 80);
  EXPECT_EQ(run->num(k::hpmax), 80);
  EXPECT_FALSE(run->flag(k::dead));
  EXPECT_FALSE(run->flag(k::sandbox));
  // Three names in the hero's deck, one of them without a card, leave two.
  EXPECT_EQ(run->tbl(k::deck)->size(), 2u);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "missing card:No Such Card"), toasts.end());
  EXPECT_TRUE(ownsRelic("Ember Heart"));
  EXPECT_GT(run->tbl(k::cloot)->size(), 0u);
  EXPECT_EQ(run->tbl(k::rloot)->size(), 0u);
  EXPECT_EQ(run->tbl(k::stats)->fieldCount(), 0u);
  EXPECT_EQ(run->tbl(k::map)->num(k::lvl), 1);
  EXPECT_GT(run->tbl(k::map)->tbl(k::points)->size(), 5u);
  EXPECT_EQ(run->str("keptField"), "mine");
  EXPECT_TRUE(runOpen());

  auto* built = eventScreen();
  ASSERT_TRUE(built);
  ConstTableRef prms = built->prms.asTable();
  // The Welcome event belongs to no point of the map, so the screen gets none.
  EXPECT_FALSE(prms->tbl(k::map_point));
  ConstTableRef event = prms->tbl(k::event_obj);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->str(k::tag), "Welcome");
  EXPECT_EQ(event.get(), lastWelcomeEvent().get());
  // A class of level 0: only Standard opens.
  ConstTableRef top = event->tbl(k::actions);
  for (std::size_t i = 1; i <= top->size(); ++i) EXPECT_EQ(top->at(i).tablePtr()->flag(k::disabled), i != 1) << i;

  // The same seed gives the same options again.
  TableRef first = top->at(1).tablePtr()->tbl(k::actions)->shallowCopy();
  // Only the first option is turned to text: the list's last entry leads back to the top list, a
  // loop that a dump could not finish. It is taken before the second start replaces the event.
  std::string firstJson = dumpJson(Value::readOnly(first->at(1).asTable()));
  forgetSceneChange();
  start_game(hero("Ash"), 77);
  ConstTableRef again = lastWelcomeEvent()->tbl(k::actions)->at(1).tablePtr()->tbl(k::actions);
  EXPECT_EQ(dumpJson(Value::readOnly(again->at(1).asTable())), firstJson);
  // The earlier event's way back no longer holds its top list.
  EXPECT_FALSE(first->at(first->size()).tablePtr()->has(k::actions));
}

TEST_F(StartGame, HiddenHeroPlaysSandboxAndThreeWinningClassesOpenActFour) {
  start_game(hero("Ghost"));
  EXPECT_TRUE(login_obj()->flag(k::sandbox));
  EXPECT_FALSE(save_obj()->flag(k::act4));

  // Two classes with wins: act 4 stays shut; a third opens it for good.
  setLoginStat("winsred", 1);
  // Three wins in all but only two classes that won: act 4 counts classes, not wins.
  setLoginStat("winsblue", 2);
  // No frame has run since the last start, so its scene change is still pending and would make the
  // next request be dropped.
  forgetSceneChange();
  start_game(hero("Ash"));
  EXPECT_FALSE(login_obj()->flag(k::sandbox));
  EXPECT_FALSE(save_obj()->flag(k::act4));
  setLoginStat("winsfire", 1);
  forgetSceneChange();
  start_game(hero("Ash"));
  EXPECT_TRUE(save_obj()->flag(k::act4));
  // Back to two winning classes, so a flag worked out afresh at each start would turn false here.
  setLoginStat("winsfire", 0);
  forgetSceneChange();
  start_game(hero("Ash"));
  EXPECT_TRUE(save_obj()->flag(k::act4));  // never cleared by a run start
}

TEST_F(StartGame, LevelsOpenTheModes) {
  setLoginStat("red_lvl", 3);
  // Set directly, with no wins recorded, so the gates are tested without the rule that opens act
  // 4.
  save_obj()->set(k::act4, true);
  start_game(hero("Ash"));
  TableRef top = lastWelcomeEvent()->tbl(k::actions);
  // Standard, Ascend and Sandbox open; Daily waits for its own screen;
  // Custom never opens.
  const bool open[] = {true, false, true, false, true};
  for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(!top->at(i).tablePtr()->flag(k::disabled), open[i - 1]) << i;
}

TEST_F(StartGame, TheStartingRelicOwnedAlreadyIsRefused) {
  // A hero listing a relic twice: the second grant is refused with the
  // core's message and the run goes on.
  TableRef twice = parseRecord(R"({"tag":"Twice","class":"red","hp":10,"money":0,"scin":"ash",
                                   "deck":[],"relics":["Ember Heart","Ember Heart"]})");
  // The hero record is handed over directly and is not in the catalogue's list, so start_game does
  // not depend on finding it there.
  start_game(*twice);
  EXPECT_TRUE(ownsRelic("Ember Heart"));
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "error:this relic already taken"), toasts.end());
  EXPECT_TRUE(eventScreen());
}

}  // namespace
