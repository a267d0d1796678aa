// Relics gained and lost, run bonuses, run events, relic names, and the
// relics a run keeps from a content pack that is gone.
#include "core/relics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "content/data_relics.h"
#include "content/keys.h"
#include "core/deck.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "core/main.h"
#include "core/stats.h"
#include "run_fixture.h"

using namespace vm;

namespace {

// Records the refresh calls in the order they arrive. Tests compare the whole list, so a changed
// order or a repeated refresh fails as surely as a missing one.
struct Face : RunFace {
  std::vector<std::string> calls;
  void refreshRelics() override { calls.push_back("relics"); }
  void moneyRefresh() override { calls.push_back("money"); }
  void hpRefresh() override { calls.push_back("hp"); }
};

class Relics : public vmtest::RunFixture {
 protected:
  std::string cardsJson() const override {
    return R"({"cards":[{"tag":"Strike","class":"red","rarity":1,"ctype":1,"dmg":6},
                        {"tag":"Jab","class":"red","rarity":1,"ctype":1,"dmg":4}]})";
  }
  // At the top level, "login" and "quest" act when the relic is gained; inside "condition" they
  // wait for the named event. Two relics answer "rest" and two answer "consume", so tests can tell
  // reaching every relic from stopping at the first.
  std::string relicsJson() const override {
    return R"({"relics":[
      {"tag":"Ember Heart","rarity":0,"scin":6,"condition":{"event":"battle_won","play":{"heal":6}}},
      {"tag":"Phoenix Heart","rarity":4,"relicupgrade":"Ember Heart","login":{"hpmax":10}},
      {"tag":"Gold Bag","rarity":1,"login":{"money":300,"cardsreward":1}},
      {"tag":"Skull Blue","rarity":5,"skull":true},
      {"tag":"Glutton","rarity":2,"condition":{"event":"consume","login":{"hpmax":2,"money":5},"quest":{"heal":3}}},
      {"tag":"Gourmet","rarity":2,"condition":{"event":"consume","login":{"hpmax":3},"quest":{"heal":"all"}}},
      {"tag":"Deck Kit","rarity":1,"cards":["Strike","Jab"],"quest":{"money":1}},
      {"tag":"Camp Bell","rarity":2,"condition":{"event":"rest","login":{"money":7}}},
      {"tag":"Camp Drum","rarity":2,"condition":{"event":"rest","login":{"restheal":5},"quest":{"heal":1}}},
      {"tag":"Prism","rarity":1,"login":{"colorblind":true}}]})";
  }
  // The base fixture goes first, because the lines after it write into the run. The totals
  // expected below start from these numbers, such as 10 + 300 = 310 money for Gold Bag.
  void SetUp() override {
    RunFixture::SetUp();
    run->set("relics", Table::make());
    run->set("hp", 50);
    run->set("hpmax", 60);
    run->set("money", 10);
    // Quests are only recorded as JSON text, never carried out, so a relic's quest changes no
    // number in the run.
    relicQuestRunner() = [this](const ConstTableRef& actions, RunFace*) { quests.push_back(dumpJson(Value::readOnly(actions))); };
  }
  // The hook holds a pointer to this fixture, so it is cleared before the fixture goes; a later
  // quest would otherwise write into a destroyed list.
  void TearDown() override {
    relicQuestRunner() = nullptr;
    RunFixture::TearDown();
  }
  std::vector<std::string> quests;
};

}  // namespace

TEST_F(Relics, GainingARelicAppliesWhatItBrings) {
  Face face;
  EXPECT_TRUE(addRelic("Gold Bag", &face));
  EXPECT_TRUE(ownsRelic("Gold Bag"));
  EXPECT_EQ(run->num("money"), 310);
  // The relic brings 1, so the run held 3 before.
  EXPECT_EQ(run->num("cardsreward"), 4);
  // The unlock key is the tag in lower case with underscores for spaces, after "item_".
  EXPECT_EQ(save_obj()->tbl("unlocks")->get("item_gold_bag"), Value(2));
  // The hit points are refreshed too, although Gold Bag changes none.
  EXPECT_EQ(face.calls, (std::vector<std::string>{"relics", "money", "hp"}));

  // Owned already: the mark, a toast, nothing else.
  EXPECT_FALSE(addRelic("Gold Bag"));
  EXPECT_EQ(run->num("money"), 310);
  EXPECT_EQ(toasts, (std::vector<std::string>{"error:this relic already taken"}));

  // Cards and quest.
  EXPECT_TRUE(addRelic("Deck Kit"));
  // The deck was empty until now, and its list counts from 1: Strike is at 1 and Jab at 2, in the
  // order the relic names them.
  ASSERT_EQ(deck()->size(), 2u);
  EXPECT_EQ(deck()->at(2).asTable()->str("tag"), "Jab");
  EXPECT_EQ(quests, (std::vector<std::string>{R"({"money":1})"}));

  // A skull counts; a consume relic marks the run for the reward windows.
  EXPECT_TRUE(addRelic("Skull Blue"));
  EXPECT_EQ(getRunStat("skulls"), 1);
  EXPECT_FALSE(run->flag("consume"));
  EXPECT_TRUE(addRelic("Glutton"));
  EXPECT_TRUE(run->flag("consume"));

  // Unknown tags and nothing at all.
  EXPECT_FALSE(addRelic("Gone Relic"));
  EXPECT_EQ(toasts.back(), "cant_find:Gone Relic");
  EXPECT_FALSE(addRelic(""));
  // Gold Bag, Deck Kit, Skull Blue and Glutton; the repeated, unknown and empty tags added
  // nothing.
  EXPECT_EQ(getRelicCount(), 4);

  // A sandbox run leaves no mark in the relic library.
  run->set("sandbox", true);
  EXPECT_TRUE(addRelic("Camp Bell"));
  EXPECT_FALSE(save_obj()->tbl("unlocks")->has("item_camp_bell"));
}

// Gaining Phoenix Heart removes the relic named in its "relicupgrade". The final count of 0 shows
// that losing the upgrade does not bring Ember Heart back.
TEST_F(Relics, AnUpgradedRelicTakesThePlaceOfTheOneItReplaces) {
  EXPECT_TRUE(addRelic("Ember Heart"));
  EXPECT_TRUE(addRelic("Phoenix Heart"));
  EXPECT_FALSE(ownsRelic("Ember Heart"));
  EXPECT_EQ(run->num("hpmax"), 70);
  EXPECT_TRUE(removeRelic("Phoenix Heart"));
  EXPECT_FALSE(removeRelic("Phoenix Heart"));
  EXPECT_EQ(run->num("hpmax"), 70);  // nothing it gave is undone
  EXPECT_EQ(getRelicCount(), 0);
}

// Each row sets fields, applies one bonus map without a face, and checks only the fields listed in
// `after`. With "hpmax":7 and "hp":100, hit points go 50 + 7 + 100 = 157, above the maximum of 67,
// because nothing lowers them when no face is passed. Where hpmaxex is absent it starts from the
// new maximum: 60 + 5 = 65, then 65 + 5 = 70.
TEST_F(Relics, BonusMapsAddNumbersAndWriteFlags) {
  struct Case {
    const char* name;
    const char* run;    // fields set before
    const char* bonus;
    const char* after;  // fields read after
  } cases[] = {
      {"numbers add up", R"({"money":10})", R"({"money":300})", R"({"money":310})"},
      {"0 counts as a value", R"({"lives":0})", R"({"lives":1})", R"({"lives":1})"},
      {"false is written over", R"({"newfield":false})", R"({"newfield":3})", R"({"newfield":3})"},
      {"an absent field is written", R"({})", R"({"exhaust_fail":20})", R"({"exhaust_fail":20})"},
      {"flags are written", R"({"potionless":true})", R"({"potionless":false,"norest":true})",
       R"({"potionless":false,"norest":true})"},
      {"the maximum raises the hit points", R"({"hp":50,"hpmax":60,"hpmaxex":4})", R"({"hpmax":7,"hp":100})",
       R"({"hp":157,"hpmax":67,"hpmaxex":11})"},
      {"a run without hpmaxex", R"({"hp":50,"hpmax":60})", R"({"hpmax":5})",
       R"({"hp":55,"hpmax":65,"hpmaxex":70})"},
      {"card removal always costs 50", R"({"removecard_cost":125,"removecard_inc":25})",
       R"({"shop_remove_card":true})", R"({"shop_remove_card":true,"removecard_cost":50,"removecard_inc":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRef before = vmtest::parseRecord(c.run), after = vmtest::parseRecord(c.after);
    // The rows share one run. Without this, the 11 left by the hit point row would make the next
    // one end at 16 instead of 70. Other fields do carry over, so a row needing an absent field
    // must name one no earlier row wrote.
    run->remove("hpmaxex");
    for (const auto& [k, v] : before->fields()) run->set(k, v);
    handleLoginObj(*vmtest::parseRecord(c.bonus));
    for (const auto& [k, v] : after->fields()) EXPECT_EQ(run->get(k), v) << k.str();
  }
}

// The same bonus as in the table above, but with a face: 157 hit points are cut to the new maximum
// of 67.
TEST_F(Relics, AControlLayerBringsTheHitPointsDownToTheMaximum) {
  Face face;
  handleLoginObj(*vmtest::parseRecord(R"({"hpmax":7,"hp":100})"), &face);
  EXPECT_EQ(run->num("hpmax"), 67);
  EXPECT_EQ(run->num("hp"), 67);
  EXPECT_EQ(face.calls, (std::vector<std::string>{"relics", "money", "hp"}));
}

TEST_F(Relics, AColourBlindBonusRebuildsTheCardPool) {
  run->set("cloot", Table::list({"Stale"}));
  EXPECT_TRUE(addRelic("Prism"));
  EXPECT_TRUE(run->flag("colorblind"));
  // Nine characters cover the opening bracket and the quoted "Strike", so the test proves "Stale"
  // no longer leads the list without fixing the rest of the pool.
  EXPECT_EQ(dumpJson(run->get("cloot")).substr(0, 9), R"(["Strike")");
}

TEST_F(Relics, RunEventsReachEveryOwnedRelicThatAnswers) {
  for (const char* t : {"Camp Bell", "Camp Drum", "Gold Bag"}) addRelic(t);
  quests.clear();
  run->set("restheal", 0);
  // Read after the relics are gained, so Gold Bag's 300 is already in it and only the event's 7
  // can show.
  const double money = run->num("money");
  // Written straight into the table, since addRelic refuses a tag the catalogue lacks.
  run->tbl("relics")->set("Pack Relic", true);  // a tag no catalogue relic has: passed over
  handleEvent(k::rest);
  EXPECT_EQ(run->num("money"), money + 7);
  EXPECT_EQ(run->num("restheal"), 5);
  EXPECT_EQ(quests, (std::vector<std::string>{R"({"heal":1})"}));
  // No owned relic answers this event, so the money stays where the rest left it.
  handleEvent(k::sleep);
  EXPECT_EQ(run->num("money"), money + 7);

  // Without an action interpreter the quest leaves a console line.
  relicQuestRunner() = nullptr;
  handleEvent(k::rest);
  EXPECT_TRUE(logged("relic quest: no action interpreter"));
}

// Numbers add up across the consume relics: hpmax 2 + 3 = 5. A heal of "all" replaces the 3
// instead of being added to it. Camp Bell answers another event and stays out.
TEST_F(Relics, TheConsumeHintMergesTheConsumeRelics) {
  EXPECT_EQ(dumpJson(Value(consumeHintRecord())), R"({"tag":"Consume"})");
  addRelic("Glutton");
  addRelic("Gourmet");
  addRelic("Camp Bell");
  EXPECT_EQ(dumpJson(Value(consumeHintRecord())),
            R"({"tag":"Consume","login":{"hpmax":5,"money":5},"quest":{"heal":"all"}})");
  // Discarded consume relics leave the bare record, while the run keeps `consume`.
  removeRelic("Glutton");
  removeRelic("Gourmet");
  EXPECT_TRUE(run->flag("consume"));
  EXPECT_EQ(dumpJson(Value(consumeHintRecord())), R"({"tag":"Consume"})");
}

TEST_F(Relics, NamesComeFromThePlayerTheArtOrTheTag) {
  ConstTableRef relic = findRelic(catalogue(), "Ember Heart");
  ASSERT_TRUE(relic);
  // The art table the start-up reads from "data/units.xml" (a test of the
  // start-up may have read it already).
  TableRef& arts = const_cast<TableRef&>(arts_xml());
  const TableRef kept = arts;
  arts = nullptr;
  EXPECT_EQ(getRelicName(*relic), get_name("Ember Heart"));
  // The entry of type 5 comes first and must be passed over for the one of type 6.
  arts = vmtest::parseRecord(R"({"name":"arts","child":[
      {"name":"art","properties":{"type":"5","tag":"Wrong One"}},
      {"name":"art","properties":{"type":"6","tag":"Burning Embers"}}]})");
  EXPECT_EQ(getRelicName(*relic), get_name("Burning Embers"));
  settings()->set("relicNames", false);
  EXPECT_EQ(getRelicName(*relic), get_name("Ember Heart"));
  // The nickname key keeps the tag's capitals and space, unlike the unlock key. A nickname still
  // applies while "relicNames" is off.
  save_obj()->set("item_nick_Ember Heart", "My Heart");
  EXPECT_EQ(getRelicNameByRid("Ember Heart"), "My Heart");
  arts = kept;

  EXPECT_EQ(getRelicNameByRid("Nothing"), "unknow(Nothing)");
  EXPECT_EQ(toasts.back(), "cant_find:Nothing");
}

TEST_F(Relics, ARunLoadedWithRelicsOfAGonePackDropsThem) {
  run->set("relics", Table::record({{"Gold Bag", true}, {"Pack Relic", true}}));
  // The return value is the number of relics dropped, so a second pass over the cleaned table
  // gives 0.
  EXPECT_EQ(dropUnknownRelics(*run), 1);
  EXPECT_EQ(dumpJson(run->get("relics")), R"({"Gold Bag":true})");
  EXPECT_TRUE(logged("\"Pack Relic\" is in no installed content"));
  EXPECT_EQ(dropUnknownRelics(*run), 0);

  // Loading a saved run drops them once, before play goes on.
  const std::string docs = vmtest::freshDir("docs");
  setDocumentsDir(docs);
  // The stream is a temporary, closed at the end of this statement, so the save is fully written
  // before loadRun reads it.
  std::ofstream(docs + "/save_red.json", std::ios::binary)
      << R"({"class":"red","dead":false,"relics":{"Gold Bag":true,"Old Pack Relic":true}})";
  ASSERT_TRUE(loadRun("red"));
  setDocumentsDir("");
  EXPECT_EQ(dumpJson(login_obj()->get("relics")), R"({"Gold Bag":true})");
  EXPECT_TRUE(logged("\"Old Pack Relic\" is in no installed content"));
}
