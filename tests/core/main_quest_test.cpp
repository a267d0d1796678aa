// The action interpreter, headless: a recording face stands for the screen
// and its card-pick windows; the run logic it calls is the game's.
#include "core/main_quest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/data_events.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/action_text.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/display.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;

namespace {

// The screen as the interpreter sees it: what it was asked, in order.
struct FakeFace : QuestFace {
  std::vector<std::string> calls;  // "map", "battle", "mini:<g>", "end", "toast:<t>", "coins:<n>", ...
  std::vector<CardPick> windows;   // every window opened, the open one last
  std::vector<TableRef> battles;
  bool open = false;
  EventSearch searching;
  bool isEvent = true;
  std::string optionText;

  void enterMap() override { calls.push_back("map"); }
  void enterBattle(const TableRef& p) override {
    calls.push_back("battle");
    battles.push_back(p);
  }
  void enterMiniGame(const std::string& g) override { calls.push_back("mini:" + g); }
  void enterEnd() override { calls.push_back("end"); }
  void toast(const std::string& t) override { calls.push_back("toast:" + t); }
  void flyCoins(int n, double sx, double sy) override {
    calls.push_back("coins:" + std::to_string(n) + "@" + formatNumber(sx) + "," + formatNumber(sy));
  }
  bool openCardPick(CardPick p) override {
    EXPECT_FALSE(open) << "a second window while one is open";
    calls.push_back("window:" + std::to_string(p.list->size()) + "/" + std::to_string(p.amount) +
                    (p.upgradeable ? " upgrades" : "") + (p.hint.empty() ? "" : " hint:" + p.hint));
    windows.push_back(std::move(p));
    open = true;
    return true;
  }
  bool showMessage(const std::string& t) override {
    calls.push_back("message:" + t);
    return isEvent;
  }
  bool showOptions(const ConstTableRef& list) override {
    calls.push_back("options:" + std::to_string(list->size()));
    return isEvent;
  }
  EventSearch* search() override { return isEvent ? &searching : nullptr; }
  void setOptionText(const Table&, const std::string& t) override { optionText = t; }

  // The open window: the player picks these cards (positions in its list),
  // then it closes (a pick, its close option, Escape: all the same end).
  void choose(std::vector<std::size_t> positions) {
    ASSERT_TRUE(open);
    CardPick& w = windows.back();
    for (std::size_t i : positions) w.onPick(w.list->writableRef(w.list->at(i)), nullptr);
    close();
  }
  void close() {
    ASSERT_TRUE(open);
    open = false;
    windows.back().onClose();
  }
  std::vector<std::string> scenes() const {
    std::vector<std::string> out;
    for (auto& c : calls)
      if (c == "map" || c == "battle" || c == "end" || c.rfind("mini:", 0) == 0) out.push_back(c);
    return out;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto& c : calls)
      if (c.rfind("toast:", 0) == 0) out.push_back(c.substr(6));
    return out;
  }
};

// An action table as the catalogue holds it: read-only, so a write of the
// interpreter into it fails the test.
TableRef action(const char* json) {
  TableRef t = vmtest::parseRecord(json);
  t->freeze();
  return t;
}

class Quest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    vmtest::CatalogueDir d;
    d.file("data_cards", R"({"potions":[{"tag":"Fire Potion","rarity":1,"ctype":"potion","range":"enemy","dmg":20}],
      "cards":[
        {"tag":"Strike","class":"red","rarity":0,"ctype":1,"energy":1,"dmg":6,"onUpgrade":{"dmg":9}},
        {"tag":"Defend","class":"red","rarity":0,"ctype":2,"energy":1,"armor":5,"onUpgrade":{"armor":8}},
        {"tag":"Bash","class":"red","rarity":1,"ctype":1,"energy":2,"dmg":8,"onUpgrade":{"dmg":10}},
        {"tag":"Rally","class":"red","rarity":2,"ctype":2,"energy":1,"armor":3,"onUpgrade":{"armor":5}},
        {"tag":"Flash","class":"none","rarity":1,"ctype":2,"energy":0,"draw":1},
        {"tag":"Regret","class":"negative","rarity":0,"ctype":5,"energy":"x"}]})");
    d.file("data_relics", R"({"relics":[
        {"tag":"Burning Blood","rarity":0},
        {"tag":"Anchor","rarity":1},
        {"tag":"Lantern","rarity":2},
        {"tag":"Boots A","rarity":5,"group":"boots"},
        {"tag":"Boots B","rarity":5,"group":"boots"},
        {"tag":"Purse","rarity":1,"quest":{"money":50,"proceed":false}},
        {"tag":"Prism","rarity":5,"quest":{"transform":1,"proceed":false}}]})");
    d.file("data_enemies", R"({"enemies":[{"tag":"Bandit","hp":20,"cards":[{"dmg":4}]}],
        "parties":[{"tag":"Bandits","lvl":2,"units":["Bandit"]}]})");
    installCatalogue(d.load());
    setRecordDefaults();
    runRng().seed(7);
    run()->set("dead", false);
    run()->set("hp", 40);
    run()->set("hpmax", 80);
    run()->set("money", 100);
    run()->set("map", Table::record({{"lvl", 2}}));
    setDeck({"Strike", "Strike", "Defend", "Bash"});
    setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    installActionInterpreter();
  }
  void TearDown() override {
    relicQuestRunner() = nullptr;
    setToastSink(nullptr);
    installCatalogue(Catalogue());
    setDocumentsDir("");
  }
  const TableRef& run() { return login_obj(); }
  TableRef deck() { return run()->tbl("deck"); }
  void setDeck(std::vector<std::string> tags) {
    TableRef d = Table::make();
    for (auto& t : tags) d->push(catalogue().cardFromTag(t));
    run()->set("deck", d);
  }
  std::vector<std::string> deckTags() {
    std::vector<std::string> out;
    for (const Value& v : deck()->items()) out.push_back(v.get(k::tag).asString());
    return out;
  }
  double num(const char* key) { return run()->num(key); }
  void act(const TableRef& t) { handle_action(t, 300, 200, &face); }

  std::string docs = vmtest::freshDir("quest");
  FakeFace face;
  std::vector<std::string> toasts;
};

}  // namespace

TEST_F(Quest, NumbersOfTheRunChangeAsTheKeysSay) {
  struct Case {
    const char* json;
    double hp, hpmax, money;  // before
    double hpAfter, hpmaxAfter, moneyAfter;
  } cases[] = {
      {R"({"heal":0.25})", 10, 70, 0, 28, 70, 0},  // 17.5 rounds up
      {R"({"heal":5})", 10, 70, 0, 70, 70, 0},
      {R"({"heal":0.5})", 60, 70, 0, 70, 70, 0},  // never above the maximum
      {R"({"dmg":15})", 40, 80, 0, 25, 80, 0},
      {R"({"hpmax":-5})", 40, 80, 0, 35, 75, 0},
      {R"({"hpmax":7})", 80, 80, 0, 87, 87, 0},
      {R"({"hpmaxper":-15})", 80, 80, 0, 68, 68, 0},
      {R"({"hpmaxper":-99})", 80, 80, 0, 1, 1, 0},
      {R"({"hpmaxper":10})", 50, 75, 0, 50, 83, 0},  // 7.5 rounded up
      {R"({"price":{"cost":{"hpmax":50}}})", 75, 75, 0, 38, 38, 0},
      {R"({"moneylose":999})", 40, 80, 120, 40, 80, 0},
      {R"({"money":30})", 40, 80, 5, 40, 80, 35},
      {R"({"price":{"cost":{"money":60},"heal":1}})", 10, 80, 100, 80, 80, 40},
      {R"({"price":{"cost":{"money":60},"heal":1}})", 10, 80, 50, 10, 80, 50},  // cannot pay: nothing bought
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    face.calls.clear();
    run()->set("hp", c.hp);
    run()->set("hpmax", c.hpmax);
    run()->set("money", c.money);
    act(action(c.json));
    EXPECT_EQ(num("hp"), c.hpAfter);
    EXPECT_EQ(num("hpmax"), c.hpmaxAfter);
    EXPECT_EQ(num("money"), c.moneyAfter);
    EXPECT_EQ(face.scenes(), std::vector<std::string>{"map"});
  }
  // Gold flies in from the option, one coin per gold; a run whose gold
  // heals gets that many hit points too.
  face.calls.clear();
  run()->set("money_heals", 1);
  run()->set("hp", 70);
  act(action(R"({"money":30})"));
  EXPECT_EQ(num("hp"), 80);
  EXPECT_EQ(face.calls.front(), "coins:30@300,200");
}

TEST_F(Quest, AStepThatTakesTheScreenEndsTheTable) {
  // upgrade 1 ends before the chance: the chance is never applied.
  act(action(R"({"upgrade":1,"rnd":{"chance":100,"money":50}})"));
  EXPECT_EQ(face.calls, std::vector<std::string>{"window:4/1 upgrades"});
  EXPECT_EQ(num("money"), 100);
  // The damage comes first, then the window; the pick is upgraded, and the
  // window's close enters the map.
  FakeFace second;
  handle_action(action(R"({"dmg":15,"upgrade":1})"), 0, 0, &second);
  EXPECT_EQ(num("hp"), 25);
  ASSERT_TRUE(second.open);
  second.choose({4});
  EXPECT_EQ(deck()->at(4).get(k::dmg).asNumber(), 10);
  EXPECT_EQ(deck()->at(4).get(k::lvl).asNumber(), 2);
  EXPECT_EQ(second.scenes(), std::vector<std::string>{"map"});

  // A choice decided at once opens nothing and leaves the screen: the
  // player chooses again. Nothing to choose from says so.
  setDeck({"Strike"});
  face.calls.clear();
  act(action(R"({"upgrade":1})"));
  EXPECT_EQ(deck()->at(1).get(k::lvl).asNumber(), 2);
  EXPECT_TRUE(face.calls.empty());
  act(action(R"({"upgrade":1})"));  // upgraded once already
  EXPECT_EQ(face.toasts(), std::vector<std::string>{get_txt("nothing_to_pick_from")});
  EXPECT_TRUE(face.scenes().empty());
}

TEST_F(Quest, EachWayOfClosingAPickWindowEndsItOnce) {
  act(action(R"({"money":80,"transform":1})"));
  ASSERT_TRUE(face.open);
  CardPick& w = face.windows.back();
  // Escape, a right click, the pause switch and the close option all reach
  // onClose; the first ends the option (the map), the others do nothing,
  // so the option cannot be taken again for its gold.
  w.onClose();
  w.onClose();
  w.onClose();
  EXPECT_EQ(face.scenes(), std::vector<std::string>{"map"});
  EXPECT_EQ(num("money"), 180);
}

TEST_F(Quest, WhatFollowsANestedReturnToTheMapIsKept) {
  struct Case {
    const char* json;
    std::vector<std::string> before;  // scenes asked before the window closes
    std::vector<std::string> after;   // after it closed
    int windows;
  } cases[] = {
      // The chance record returns to the map; the removal window after it stays.
      {R"({"rnd":{"chance":100,"money":10},"removecard":1})", {}, {"map"}, 1},
      // A price whose purchase opens a window: the outer table's map waits for it.
      {R"({"price":{"cost":{"money":40},"removecard":1}})", {}, {"map"}, 1},
      {R"({"price":{"cost":{"money":40},"upgrade":1}})", {}, {"map"}, 1},
      // A fight after a window waits for the window.
      {R"({"price":{"cost":{"money":10},"transform":1},"fight":"Bandits"})", {}, {"battle"}, 1},
      // A relic gained by the option whose quest opens a window: the option's map waits.
      {R"({"relic":"Prism","money":5})", {}, {"map"}, 1},
      // Two windows of one action: the second opens when the first closes.
      {R"({"price":{"cost":{"money":10},"removecard":1},"transform":1})", {}, {"map"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    FakeFace f;
    run()->set("money", 100);
    setDeck({"Strike", "Strike", "Defend", "Bash"});
    handle_action(action(c.json), 0, 0, &f);
    EXPECT_EQ(f.scenes(), c.before);
    int windows = 0;
    while (f.open) {
      ++windows;
      f.choose({1});
    }
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(f.scenes(), c.after);
  }
}

TEST_F(Quest, DamageThatKillsEndsTheRunAsADefeat) {
  struct Case {
    const char* json;
    double hp;
  } cases[] = {
      {R"({"dmg":50,"money":100})", 30},
      {R"({"dmg":30,"money":100})", 30},  // 0 hit points is dead too
      {R"({"hpmax":-100,"money":100})", 30},
      {R"({"price":{"cost":{"hpmax":100}},"money":100})", 30},
      {R"({"rnd":{"chance":100,"dmg":40},"sandbox":true})", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    face.calls.clear();
    run()->set("dead", false);
    run()->set("hp", c.hp);
    run()->set("hpmax", 80);
    run()->set("money", 5);
    std::filesystem::remove(std::filesystem::path(docs) / "save04.json");
    act(action(c.json));
    EXPECT_TRUE(run()->flag("dead"));
    EXPECT_EQ(face.scenes(), std::vector<std::string>{"end"});  // and no map after it
    EXPECT_EQ(num("money"), 5);                                 // nothing after the death is applied
    EXPECT_FALSE(run()->flag("sandbox"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(docs) / "save04.json"));  // saved
  }
  // A removal's reward that kills, picked from a window.
  face.calls.clear();
  run()->set("dead", false);
  run()->set("hp", 10);
  act(action(R"({"removecard":1,"rewards":[{"ctype":1,"dmg":20}]})"));
  face.choose({1});
  EXPECT_TRUE(run()->flag("dead"));
  EXPECT_EQ(face.scenes(), std::vector<std::string>{"end"});
}

TEST_F(Quest, RemovalGivesItsRewardsAndTheTableGoesOn) {
  // A tag: every copy goes, and the reward of the catalogue card once.
  act(action(R"({"removecard":"Strike","rewards":[{"ctype":5,"relic":"Anchor"},{"rarity":0,"money":5}]})"));
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Defend", "Bash"}));
  EXPECT_EQ(num("money"), 105);
  // The first reward that fits the picked card, by its type or its tier.
  setDeck({"Regret", "Bash"});
  face.calls.clear();
  act(action(R"({"removecard":1,"rewards":[{"rarity":1,"money":5},{"ctype":5,"relic":"Anchor"},
                                           {"rarity":0,"money":50}],"sandbox":true})"));
  EXPECT_TRUE(run()->flag("sandbox"));  // the table went on while the window is open
  EXPECT_EQ(face.calls.back(), "window:2/1 hint:" + get_txt("event_removecard_1_txt"));
  EXPECT_TRUE(face.scenes().empty());
  face.choose({1});
  EXPECT_EQ(deckTags(), std::vector<std::string>{"Bash"});
  EXPECT_TRUE(run()->tbl("relics")->flag("Anchor"));
  EXPECT_EQ(num("money"), 105);
  EXPECT_EQ(face.scenes(), std::vector<std::string>{"map"});
  // "rnd" takes one random card at once, "all" empties the deck without rewards.
  setDeck({"Strike", "Defend", "Bash"});
  act(action(R"({"removecard":"rnd"})"));
  EXPECT_EQ(deck()->size(), 2u);
  act(action(R"({"removecard":"all","rewards":[{"rarity":0,"money":5}]})"));
  EXPECT_EQ(deck()->size(), 0u);
  EXPECT_EQ(num("money"), 105);
}

TEST_F(Quest, ChancesNamedRelicsAndLootQueues) {
  // A failed chance without onFail says so and goes on; with onFail it
  // applies that and ends the table.
  act(action(R"({"rnd":{"chance":0,"money":50},"sandbox":true})"));
  EXPECT_EQ(face.toasts(), std::vector<std::string>{"not happened!"});
  EXPECT_TRUE(run()->flag("sandbox"));
  EXPECT_EQ(num("money"), 100);
  run()->set("sandbox", false);
  act(action(R"({"rnd":{"chance":0,"money":50,"onFail":{"money":7}},"sandbox":true})"));
  EXPECT_EQ(num("money"), 107);
  EXPECT_FALSE(run()->flag("sandbox"));

  // A named relic is given without spending one of the pool.
  run()->set("rloot", Table::list({"Lantern", "Anchor"}));
  act(action(R"({"relic":"Burning Blood"})"));
  EXPECT_TRUE(run()->tbl("relics")->flag("Burning Blood"));
  EXPECT_EQ(run()->tbl("rloot")->size(), 2u);
  // relic1 5 gives one tier-1 relic, not five.
  act(action(R"({"relic1":5})"));
  EXPECT_TRUE(run()->tbl("relics")->flag("Anchor"));
  EXPECT_EQ(run()->tbl("rloot")->size(), 1u);

  // Card rewards for the map.
  act(action(R"({"cardPicks":2,"card3":"rnd","card1":2})"));
  auto eloot = parseJson(dumpJson(Value(run()->tbl("eloot"))));
  ASSERT_TRUE(eloot);
  EXPECT_EQ(dumpJson(*eloot), R"([{"ltype":"card","amount":1},{"ltype":"card","amount":1},)"
                              R"({"ltype":"card","rarity":1,"amount":2},{"ltype":"card","rarity":3,"amount":"rnd"}])");
}

TEST_F(Quest, OptionsFightsCallbacksAndTheEnd) {
  struct Case {
    const char* json;
    std::vector<std::string> calls;
  } cases[] = {
      {R"({"actions":[]})", {"toast:error: no actions where it shoud be"}},
      {R"({"msg":"Deeper.","actions":[{"txt":"On"},{"txt":"Back"}]})", {"message:Deeper.", "options:2"}},
      {R"({"fight":"Nobody"})", {"toast:error: cant find enemy party \"Nobody\""}},
      {R"({"fight":"Bandits","reward":{"relic":"Anchor"},"money":0})", {"battle"}},
      {R"({"minigame":"wheel","money":5})", {"mini:wheel"}},
      {R"({"proceed":false,"hpmax":1})", {}},
      {R"({"txt":"Leave."})", {"map"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    face.calls.clear();
    act(action(c.json));
    EXPECT_EQ(face.calls, c.calls);
  }
  EXPECT_EQ(num("money"), 100);  // the mini-game ended the table before the gold
  ASSERT_EQ(face.battles.size(), 1u);
  EXPECT_EQ(dumpJson(Value(face.battles[0])),
            R"({"lvl":2,"party":{"tag":"Bandits","lvl":2,"units":["Bandit"]},"reward":{"relic":"Anchor"}})");

  // A callback runs in place of the map.
  int called = 0;
  TableRef t = Table::make();
  t->set("callback", Function([&called](const Args&) {
           ++called;
           return Value();
         }));
  face.calls.clear();
  act(t);
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(face.calls.empty());
}

TEST_F(Quest, SearchingFindsUntilTheLootRunsOutThenFights) {
  face.searching.value = -1;  // beats every draw
  face.searching.loots = Table::record({{"money", 30}});
  TableRef option = action(R"({"txt":"Search","search":25})");
  act(option);
  EXPECT_EQ(num("money"), 130);
  EXPECT_EQ(face.searching.value, 24);
  std::string again = get_txt("event_search_txt");
  if (auto at = again.find("VAL"); at != std::string::npos) again.replace(at, 3, "24");
  EXPECT_EQ(face.optionText, again);
  std::vector<std::string> found;
  handleOneAction(*Table::record({{"money", 30}}), found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(face.toasts(), found);  // what was found
  EXPECT_TRUE(face.scenes().empty());  // the player may search again
  act(option);                         // nothing left: the elite fight of the act
  EXPECT_EQ(face.scenes(), std::vector<std::string>{"battle"});
  EXPECT_EQ(dumpJson(Value(face.battles.back())), R"({"ptype":"elite","lvl":2})");
  // A search that does not beat the draw fights at once.
  FakeFace f;
  f.searching.value = 100;
  f.searching.loots = Table::record({{"money", 30}});
  handle_action(option, 0, 0, &f);
  EXPECT_EQ(f.scenes(), std::vector<std::string>{"battle"});
  EXPECT_EQ(num("money"), 130);
}

TEST_F(Quest, RunModesBonusesAndDeckWork) {
  act(action(R"({"daily":true,"tag":"Glass Cannon","_ordinaldate":7301,"herobonus":{"str":2,"artifact":1}})"));
  act(action(R"({"herobonus":{"str":3},"enemiesbonus":{"slow":1}})"));
  EXPECT_TRUE(run()->flag("daily"));
  EXPECT_EQ(dumpJson(Value(run()->tbl("mods"))), R"(["glass_cannon"])");
  EXPECT_EQ(num("_ordinaldate"), 7301);
  EXPECT_EQ(dumpJson(Value(run()->tbl("herobonus"))), R"({"str":5,"artifact":1})");
  EXPECT_EQ(dumpJson(Value(run()->tbl("enemiesbonus"))), R"({"slow":1})");

  // The starting deck is emptied once per run.
  act(action(R"({"cleanStartingDeck":true,"cards":["Bash","Rally"]})"));
  act(action(R"({"cleanStartingDeck":true,"card":"Strike","times":2})"));
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Bash", "Rally", "Strike", "Strike"}));
  // Random upgrades of a type; an upgrade by list of tags.
  act(action(R"({"upgradeattacks":1,"upgrade":["Rally"]})"));
  int upgradedAttacks = 0;
  for (const Value& c : deck()->items())
    upgradedAttacks += c.get(k::ctype).asNumber() == 1 && c.get(k::lvl).asNumber() == 2;
  EXPECT_EQ(upgradedAttacks, 1);
  EXPECT_EQ(deck()->at(2).get(k::armor).asNumber(), 5);
  // change: the cards that pass the filter, with fields written.
  act(action(R"({"change":{"filter":["ctype",1,true],"amount":1,"changePick":{"retain":true}}})"));
  EXPECT_EQ(face.calls.back(), "window:3/1");
  face.choose({2});
  EXPECT_TRUE(deck()->at(3).get("retain").truthy());
  // Potions, and a run without them.
  act(action(R"({"potion":2})"));
  EXPECT_EQ(dumpJson(Value(run()->tbl("potions"))), R"(["Fire Potion","Fire Potion"])");
  run()->set("potionless", true);
  face.calls.clear();
  act(action(R"({"potion":1})"));
  EXPECT_EQ(face.toasts(), std::vector<std::string>{get_txt("potionless")});
  // Colourless cards come from the catalogue's colourless cards; curses from its curses.
  act(action(R"({"cardRndColorless":2,"curse":1})"));
  EXPECT_EQ(deckTags().back(), "Regret");
  EXPECT_EQ(deckTags()[deckTags().size() - 2], "Flash");
}

TEST_F(Quest, RelicsAreLostAndTrackedHandicapsMarked) {
  run()->set("relics", Table::record({{"Burning Blood", true}, {"Anchor", true}}));
  act(action(R"({"loserelics0":true,"randomrelic":"boots"})"));
  EXPECT_FALSE(run()->tbl("relics")->flag("Burning Blood"));
  EXPECT_TRUE(run()->tbl("relics")->flag("Anchor"));
  act(action(R"({"randomrelic":"boots"})"));
  face.calls.clear();
  act(action(R"({"randomrelic":"boots"})"));  // both owned now
  EXPECT_EQ(face.toasts(), std::vector<std::string>{"error:cant_find_options"});

  // A relic's quest is applied from the screen centre, and stays on the screen.
  face.calls.clear();
  addRelic("Purse", &face);
  EXPECT_EQ(num("money"), 150);
  EXPECT_EQ(face.calls, std::vector<std::string>{"coins:50@" + formatNumber(contentW / 2) + "," + formatNumber(contentH / 2)});

  // A Destiny option marks the run's handicap record it came from.
  TableRef handicap = Table::record({{"hpmaxper", -15}, {"reAddHandicap", -5}});
  run()->set("handicaps", Table::list({handicap}));
  act(Table::record({{"_tracking", handicap}, {"hpmaxper", -15}}));
  EXPECT_TRUE(handicap->flag("_picked"));
  EXPECT_EQ(num("hpmax"), 68);
}

TEST(QuestLayer, CoinsFlyToTheGoldCounterAndPickWindowsComeFromTheDeckButton) {
  vmtest::Kit kit;
  auto layer = platform::newGroup(kit.stage());
  struct Counting : LayerQuestFace {
    using LayerQuestFace::LayerQuestFace;
    int refreshed = 0;
    void moneyRefresh() override { ++refreshed; }
  };
  Counting face(layer);
  face.goldCounter = [] { return std::pair<double, double>(100, 10); };
  face.flyCoins(3, 500, 400);
  ASSERT_EQ(layer->numChildren(), 3);
  EXPECT_DOUBLE_EQ(layer->child(0)->x, 500);
  EXPECT_DOUBLE_EQ(layer->child(0)->y, 400);
  kit.advance(1000);  // each flies 1100 to 1500 ms
  EXPECT_EQ(layer->numChildren(), 3);
  EXPECT_EQ(face.refreshed, 0);
  kit.advance(600);
  EXPECT_EQ(layer->numChildren(), 0);
  EXPECT_EQ(face.refreshed, 3);  // each landing shows the gold again

  // Until the shared windows install theirs, no pick window opens.
  CardPick p;
  p.list = Table::list({Table::make(), Table::make()});
  EXPECT_FALSE(face.openCardPick(p));
  double sx = 0, sy = 0;
  cardPickWindow() = [&](const platform::GroupRef& l, CardPick got) {
    EXPECT_EQ(l, layer);
    sx = got.sx, sy = got.sy;
    return true;
  };
  face.deckButton = [] { return std::pair<double, double>(40, 700); };
  EXPECT_TRUE(face.openCardPick(p));
  EXPECT_EQ(sx, 40);
  EXPECT_EQ(sy, 700);
  cardPickWindow() = nullptr;
}

TEST_F(Quest, EveryOptionOfTheShippedEventsEndsInOnePlace) {
  installCatalogue(loadCatalogue({.dir = "", .report = false}));
  int options = 0;
  std::function<void(const ConstTableRef&, const ConstTableRef&)> walk = [&](const ConstTableRef& event,
                                                                             const ConstTableRef& list) {
    for (const Value& o : list->items()) {
      ConstTableRef option = o.asTable();
      SCOPED_TRACE(event->str(k::tag) + ": " + option->str(k::txt));
      setRecordDefaults();
      run()->set("dead", false);
      run()->set("hp", 60);
      run()->set("money", 200);
      run()->set("map", Table::record({{"lvl", 1}}));
      TableRef d = Table::make();
      for (const char* tag : {"Strike", "Strike", "Cairn Guard", "Cairn Guard", "Ironbreak"})
        if (TableRef c = catalogue().cardFromTag(tag)) d->push(c);
      run()->set("deck", d);
      FakeFace f;
      if (ConstTableRef loots = event->tbl(k::loots)) f.searching.loots = loots->shallowCopy();
      f.searching.value = option->num(k::search);
      handle_action(option, 0, 0, &f);
      while (f.open) f.choose({1});
      ++options;
      EXPECT_LE(f.scenes().size(), 1u);  // never a second scene change
      // Sub-options are options too.
      if (ConstTableRef sub = option->tbl(k::actions)) walk(event, sub);
    }
  };
  for (const Value& e : std::as_const(*events()).items()) walk(e.asTable(), e.asTable()->tbl(k::actions));
  EXPECT_GT(options, 75);
}
