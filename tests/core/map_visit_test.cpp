// The run's side of the map hub: playable points, the fate of hidden
// points, the work of an arrival, the review counter and the map event.
#include "core/map_visit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "content/catalogue.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/value_json.h"
#include "run_fixture.h"
#include "support/records.h"

using namespace vm;

namespace {

TableRef json(const std::string& text) { return vmtest::tableFromJson(text); }

class MapVisit : public vmtest::RunFixture {
 protected:
  std::string relicsJson() const override {
    return R"({"relics":[{"tag":"Skull Blue","skull":true,"hidden":true},{"tag":"Skull Red","skull":true,"hidden":true},
                         {"tag":"Skull Green","skull":true,"hidden":true},{"tag":"Ember Heart"}]})";
  }
  std::string eventsJson = R"({"events":[
      {"tag":"Old Well","lvl":1,"actions":[]},{"tag":"Fork","lvl":2,"actions":[]},
      {"tag":"Crypt","lvl":2,"lvl2":3,"actions":[]},{"tag":"Fair","lvl":"any","actions":[]},
      {"tag":"Fork","lvl":1,"msg":"second","actions":[]}]})";
};

// Three columns: 1 and 2 start, 3 and 4 in the middle, 5 the boss; 9 is a
// link to nothing.
const char* kMap = R"({"lvl":1,"points":[
    {"id":1,"ptype":"battle","xi":1,"nxt1":3,"nxt2":9},
    {"id":2,"ptype":"rest","xi":1,"nxt1":3,"nxt2":4},
    {"id":3,"ptype":"quest","xi":2,"nxt1":5},
    {"id":4,"ptype":"shop","xi":2,"nxt1":5,"nxt2":5},
    {"id":5,"ptype":"boss","xi":3}]})";

TEST_F(MapVisit, PlayablePointsFollowTheCurrentPoint) {
  struct Case {
    const char* current;  // "" none
    std::vector<std::size_t> open;
  } cases[] = {
      {"", {1, 2}},       // the start points: nothing links to them
      {"1", {3}},         // a link to an id that is not on the map is ignored
      {"2", {3, 4}},
      {"4", {5}},         // nxt1 and nxt2 naming one point: once
      {"5", {}},          // the boss leads nowhere
      {"77", {}},         // a current point the map does not hold
  };
  for (const Case& c : cases) {
    TableRef map = json(kMap);
    if (*c.current) map->set("point", std::stod(c.current));
    EXPECT_EQ(playablePoints(*map), c.open) << "current " << c.current;
  }
  TableRef act4 = json(R"({"lvl":4,"points":[{"id":1,"nxt1":2},{"id":2,"nxt1":3},{"id":3}]})");
  EXPECT_EQ(playablePoints(*act4), (std::vector<std::size_t>{1}));
}

TEST_F(MapVisit, HiddenPointsMeetTheirFateWhenEntered) {
  // No chances in the run: written as 0, and a hidden point keeps its type.
  TableRef point = json(R"({"id":1,"ptype":"elite","hidden":true})");
  run->remove("hiddentreasure");
  run->remove("hiddennoenemies");
  EXPECT_EQ(resolvePointType(*run, *point, runRng()), "elite");
  EXPECT_EQ(run->num("hiddentreasure", -1), 0);
  EXPECT_EQ(run->num("hiddennoenemies", -1), 0);

  // Every hidden battle becomes a quest, a shop or a treasure, about 3:1:1;
  // a hidden elite and a visible battle stay as they are.
  run->set("hiddennoenemies", 100);
  std::map<std::string, int> seen;
  for (int i = 0; i < 500; ++i) {
    TableRef p = json(R"({"ptype":"battle","hidden":true})");
    ++seen[resolvePointType(*run, *p, runRng())];
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_GT(seen["quest"], 240);
  EXPECT_GT(seen["shop"], 60);
  EXPECT_GT(seen["treasure"], 60);
  TableRef elite = json(R"({"ptype":"elite","hidden":true})");
  EXPECT_EQ(resolvePointType(*run, *elite, runRng()), "elite");
  TableRef open = json(R"({"ptype":"battle","hidden":false})");
  EXPECT_EQ(resolvePointType(*run, *open, runRng()), "battle");

  // The treasure chance takes any hidden type.
  run->set("hiddentreasure", 100);
  TableRef shop = json(R"({"ptype":"shop","hidden":true})");
  EXPECT_EQ(resolvePointType(*run, *shop, runRng()), "treasure");
}

TEST_F(MapVisit, EnteringAPointMovesTheRunOnIt) {
  TableRef map = json(kMap);
  TableRef points = map->tbl("points");
  TableRef p = points->writableRef(points->at(2));
  p->set("hidden", true);
  enterPoint(*map, *p);
  EXPECT_EQ(map->num("point"), 2);
  EXPECT_TRUE(p->flag("dead"));
  EXPECT_FALSE(p->flag("hidden"));
  EXPECT_EQ(getRunStat("floors"), 1);
  EXPECT_EQ(playablePoints(*map), (std::vector<std::size_t>{3, 4}));

  struct Case {
    const char* ptype;
    bool forgerest;
    const char* module;
  } cases[] = {{"rest", false, "src/screenRest"},    {"forge", false, "src/screenForge"},
               {"forge", true, "src/screenRest"},    {"quest", false, "src/screenEvent"},
               {"shop", false, "src/screenShop"},    {"treasure", false, "src/screenBattle"},
               {"boss", false, "src/screenBattle"},  {"elite", false, "src/screenBattle"}};
  for (const Case& c : cases) {
    run->set("forgerest", c.forgerest);
    EXPECT_EQ(pointModule(c.ptype, *run), c.module) << c.ptype;
  }
}

TEST_F(MapVisit, TheArrivalTidiesTheLootAndGivesTheGreenSkullOnce) {
  run->set("eloot", json(R"([{"ltype":"card","dead":true},{"ltype":"card","amount":2},{"ltype":"card","dead":true}])"));
  run->remove("cardsreward");
  tidyUndecidedLoot(*run);
  ASSERT_EQ(run->tbl("eloot")->size(), 1u);
  EXPECT_EQ(run->tbl("eloot")->at(1).get("amount").asNumber(), 2);
  EXPECT_EQ(run->num("cardsreward"), 3);
  run->set("cardsreward", 5);
  run->remove("eloot");
  tidyUndecidedLoot(*run);
  EXPECT_EQ(run->tbl("eloot")->size(), 0u);
  EXPECT_EQ(run->num("cardsreward"), 5);
  // Made or emptied, the run file keeps a list.
  EXPECT_EQ(dumpJson(run->get("eloot")), "[]");
  run->set("eloot", json(R"([{"ltype":"card","dead":true}])"));
  tidyUndecidedLoot(*run);
  EXPECT_EQ(dumpJson(run->get("eloot")), "[]");

  // A map of act 1 without a skull point: once; a map with one, or act 4: never.
  run->set("relics", Table::make());
  run->set("map", json(R"({"lvl":1,"points":[{"id":1,"ptype":"elite"}]})"));
  EXPECT_TRUE(giftGreenSkull(*run));
  EXPECT_TRUE(run->tbl("relics")->flag("Skull Green"));
  EXPECT_FALSE(giftGreenSkull(*run));
  run->set("relics", Table::make());
  run->set("map", json(R"({"lvl":2,"points":[{"id":1,"ptype":"elite","skull":true}]})"));
  EXPECT_FALSE(giftGreenSkull(*run));
  run->set("map", json(R"({"lvl":4,"points":[{"id":1,"ptype":"boss"}]})"));
  EXPECT_FALSE(giftGreenSkull(*run));
  EXPECT_FALSE(run->tbl("relics")->flag("Skull Green"));
}

TEST_F(MapVisit, UnlockMarksAndUnknownRelics) {
  run->set("deck", json(R"([{"tag":"Iron Will"},{"tag":"Strike"}])"));
  run->set("relics", json(R"({"Ember Heart":true,"Gone Charm":true,"Skull Red":false})"));
  run->set("sandbox", true);  // marks in every kind of run
  markRunUnlocks(*run);
  TableRef unlocks = save_obj()->tbl("unlocks");
  ASSERT_TRUE(unlocks);
  EXPECT_EQ(unlocks->num("card_iron_will"), 2);
  EXPECT_EQ(unlocks->num("card_strike"), 2);
  EXPECT_EQ(unlocks->num("item_ember_heart"), 2);
  EXPECT_EQ(unlocks->num("item_gone_charm"), 2);
  EXPECT_FALSE(unlocks->has("item_skull_red"));
  EXPECT_EQ(unknownRelics(*run, catalogue()), (std::vector<std::string>{"Gone Charm"}));
}

TEST_F(MapVisit, TheReviewCounterCountsDownFromFifty) {
  TableRef set = Table::make();
  EXPECT_FALSE(reviewDue(*set));
  EXPECT_EQ(set->num("reviewrequest"), 49);  // the first visit
  int visits = 1;
  while (!reviewDue(*set)) ++visits;
  EXPECT_EQ(visits, 50);  // asked on the 51st visit
  EXPECT_EQ(set->num("reviewrequest"), 0);
  EXPECT_TRUE(reviewDue(*set));  // unanswered: again next time
}

TEST_F(MapVisit, TheMapEventFitsTheActOrIsNamedByThePoint) {
  vmtest::CatalogueDir d;
  d.file("data_events", eventsJson);
  installCatalogue(d.load());
  std::set<std::string> act3;
  for (int i = 0; i < 200; ++i) act3.insert(chooseMapEvent(catalogue(), 3, std::nullopt, runRng())->str("tag"));
  EXPECT_EQ(act3, (std::set<std::string>{"Crypt", "Fair"}));
  std::set<std::string> act1;
  for (int i = 0; i < 200; ++i) act1.insert(chooseMapEvent(catalogue(), 1, std::nullopt, runRng())->str("tag"));
  EXPECT_EQ(act1, (std::set<std::string>{"Old Well", "Fair", "Fork"}));
  // A tag of two events: the later one; a tag of none: a random event.
  EXPECT_EQ(chooseMapEvent(catalogue(), 3, std::string("Fork"), runRng())->str("msg"), "second");
  std::string drawn = chooseMapEvent(catalogue(), 3, std::string("Nowhere"), runRng())->str("tag");
  EXPECT_TRUE(drawn == "Crypt" || drawn == "Fair") << drawn;
  // No event fits: the last drawn one stands.
  EXPECT_TRUE(chooseMapEvent(catalogue(), 9, std::nullopt, runRng()));
}

}  // namespace
