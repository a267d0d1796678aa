// The map hub through the scene switcher: a seeded act map drawn with its
// points, taps on playable and closed points, the files an arrival writes,
// the loot warning and undecided loot taken, the recovery of a beaten map,
// the skull bar, new cards flying in and the review question.
#include "src/screenMap.h"
#include "src/screenEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "battle/shipped.h"
#include "content/catalogue.h"
#include "core/act_map.h"
#include "core/card_pick.h"
#include "content/card_obj.h"
#include "core/deck.h"
#include "core/loot.h"
#include "core/question.h"
#include "core/relics.h"
#include "core/scrTutorial.h"
#include "core/stats.h"
#include "core/top_bar.h"
#include "framework/buildflags.h"
#include "framework/value_json.h"
#include "platform/system.h"
#include "screen_fixture.h"

using namespace vm;

namespace {

// Each test starts from the same run, a red one with 50 of 70 hp, a two-card deck and a freshly
// built first act. The run, the profile, the settings and the build flags are globals that the map
// screen reads on arrival, so a test edits them first and calls openMap() afterwards. A change
// that must show in the drawing needs another openMap().
class MapScreenTest : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    standIns.add("src/screenBattle", "battle");  // the battles a move opens are counted
    // Tests switch options_cheats and options_steam on, so the flags are kept here and put back in
    // TearDown().
    flags = build();
    // card() looks its tags up in the catalogue, so this has to come before the deck is filled.
    installCatalogue(vmtest::loadShippedCatalogue());
    tutorials().clear();
    TableRef run = login_obj();
    run->set("class", "red");
    run->set("tag", "Ada");
    run->set("hp", 50);
    run->set("hpmax", 70);
    run->set("dead", false);
    resetRun(*run, false);
    TableRef deck = Table::make();
    deck->readAsArray = true;
    for (const char* tag : {"Strike", "Ironbreak"}) deck->push(Value(card(tag)));
    run->set("deck", deck);
    // Seeded ahead of the loot and map calls, so that what they draw from runRng() repeats on
    // every execution.
    runRng().seed(77);
    fillCardLoot();
    map_rebuild(1);
    // A card left in the log would fly in on the first visit, and that would also hold back the
    // tutorial and the review counter.
    clearCardsLog();
    openRun();
  }
  void TearDown() override {
    tutorials().clear();
    build() = flags;
    storeIds() = StoreIds{};
    // The base teardown runs while the catalogue is still installed; emptying it comes last.
    ScreenFixture::TearDown();
    installCatalogue(Catalogue());
  }
  // A tag missing from the catalogue fails the test by name but still yields an empty table, so
  // the caller can go on without a null check.
  static TableRef card(const char* tag) {
    ConstTableRef c = catalogue().findCard(tag);
    EXPECT_TRUE(c) << tag;
    return c ? copyCardForRun(c) : Table::make();
  }
  // The screen is looked up from the current scene on each call, so a reference taken earlier must
  // not be used after the next scene change. A function that returns a reference cannot leave
  // through ASSERT, so the static empty screen is what a failed lookup hands back.
  MapScreen& map() {
    MapScreen* m = scene() ? mapScreenOf(*scene()) : nullptr;
    EXPECT_TRUE(m);
    static MapScreen none;
    return m ? *m : none;
  }
  TableRef runMap() { return login_obj()->tbl("map"); }
  // The result points into the screen's own list and lasts only as long as that visit. Asking for
  // a button leaves out dead points, which have none; null means that no point matches.
  MapPointView* firstOf(const std::string& ptype, bool playable) {
    for (auto& v : map().points)
      if (v.point && v.point->str("ptype") == ptype && v.playable == playable && v.btn) return &v;
    return nullptr;
  }
  // An absent file gives nullopt, while the content of a present one goes through parseJson() as
  // it is. Callers therefore check both that there is a value and that it is a table.
  std::optional<Value> fileJson(const std::string& name) {
    std::ifstream in(docs + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return parseJson(s.str());
  }
  // Works for revisits too: called while the map is already showing, it makes a new arrival, with
  // its save, its loot icons and its prompts. The result is null if the map does not come up, so
  // callers assert on it.
  LocalGroupRef openMap() {
    show_map();
    return waitFor("map");
  }
  std::size_t builtOf(const std::string& module) const { return standIns.count(module); }
  BuildFlags flags;
};

TEST_F(MapScreenTest, TheActMapIsDrawnWithItsStartPointsPlayable) {
  ASSERT_TRUE(openMap());
  MapScreen& m = map();
  TableRef points = runMap()->tbl("points");
  ASSERT_EQ(m.points.size(), points->size());
  double s = scaleGraphics;
  std::size_t open = 0, lines = 0;
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    const MapPointView& v = m.points[i];
    ASSERT_TRUE(v.mc);
    // Map units halved and scaled around the map's middle.
    EXPECT_DOUBLE_EQ(v.mc->x, (v.point->num("x") - m.width / 2) * s / 2);
    // Only x is shifted by the middle. With a width of 1000 and a scale of 1, a point at (100, 60)
    // lands at (-200, 30).
    EXPECT_DOUBLE_EQ(v.mc->y, v.point->num("y") * s / 2);
    // No move has been made yet, so playability comes from the column alone and not from the links
    // of a current point.
    EXPECT_EQ(v.playable, v.point->num("xi") == 1) << i;
    EXPECT_EQ(v.playable, !v.linked) << i;
    open += v.playable;
    // A point has up to two ways on and each is one child of the lines group, so a line left out
    // or drawn twice breaks the count below.
    lines += (v.point->has("nxt1") ? 1 : 0) + (v.point->has("nxt2") ? 1 : 0);
  }
  EXPECT_GE(open, 2u);
  EXPECT_EQ(static_cast<std::size_t>(m.lines->numChildren()), lines);
  // The first column lands 125 units from the left edge; no ring yet.
  EXPECT_NEAR(m.mapmc->x + m.pointX(100), 125 * s, 1e-9);
  EXPECT_FALSE(m.ring->isVisible);
  EXPECT_EQ(m.caption->text, "Act I: The Mirewood");
  ASSERT_TRUE(kit.screenshot("screen_map.png"));

  // Dragging and the wheel move the map sideways only.
  double x0 = m.mapmc->x, y0 = m.mapmc->y;
  kit.wheel(contentW / 2, contentH - 10, 40);
  // A wheel step of 40 shifts the map by a quarter of it times the scale, which is 10 units at
  // scale 1.
  EXPECT_DOUBLE_EQ(m.mapmc->x, x0 + 40 * s / 4);
  EXPECT_DOUBLE_EQ(m.mapmc->y, y0);
}

// Hidden points read "Unknown", and cheats add the elite mark. For open points a boss shows its
// squad's tag even without cheats, an elite shows it here with cheats on, and a plain battle keeps
// its type name.
TEST_F(MapScreenTest, PointHintsNameTheTypeOrTheSquad) {
  struct Case {
    const char* ptype;
    bool hidden, squad, cheats;
    const char* hint;
  } cases[] = {
      {"battle", true, true, false, "Unknown"},          {"elite", true, false, true, "Unknown (Elite)"},
      {"boss", false, true, false, "Grave Lord"},        {"battle", false, true, false, "Battle"},
      {"elite", false, true, true, "Grave Lord"},        {"shop", false, false, false, "Shop"},
      {"quest", false, false, true, "Event"},
  };
  for (const Case& c : cases) {
    build().options_cheats = c.cheats;
    TableRef points = runMap()->tbl("points");
    // Tables count from one and the view list from zero, so at(1) here is points[0] below. The
    // edit goes into the run's own map, which is why the next openMap() draws it.
    TableRef p = points->writableRef(points->at(1));
    p->set("ptype", c.ptype);
    p->set("hidden", c.hidden);
    if (c.squad) {
      TableRef party = Table::make();
      party->set("tag", "Grave Lord");
      p->set("party", party);
    } else {
      // All rows reuse the same point, so a party set by an earlier row has to go. Otherwise the
      // second row would still carry the one from the first.
      p->remove("party");
    }
    ASSERT_TRUE(openMap());
    ASSERT_TRUE(map().points[0].btn);
    EXPECT_EQ(map().points[0].btn->hint, c.hint) << c.ptype << (c.hidden ? " hidden" : "") << (c.cheats ? " cheats" : "");
  }
}

// The order matters: the run is saved first and the unknown relic dropped after it, so the first
// file still has the relic while the run in memory no longer does.
TEST_F(MapScreenTest, AnArrivalMarksSavesAndCountsInItsOrder) {
  login_obj()->tbl("relics")->set("Gone Charm", true);  // no catalogue relic of that tag
  ASSERT_TRUE(openMap());
  // The run file holds the map, the tidied loot and the unknown relic
  // (removed after the save, with its toast).
  auto saved = fileJson(runFileName("red"));
  ASSERT_TRUE(saved && saved->isTable());
  TableRef file = saved->asTable();
  EXPECT_EQ(file->tbl("map")->tbl("points")->size(), runMap()->tbl("points")->size());
  EXPECT_TRUE(file->tbl("eloot"));
  EXPECT_EQ(file->num("cardsreward"), 3);
  EXPECT_TRUE(file->tbl("relics")->flag("Gone Charm"));
  EXPECT_FALSE(login_obj()->tbl("relics")->has("Gone Charm"));
  EXPECT_TRUE(toasted("(error) relic was changes and removed for current run:Gone Charm"));
  // The profile holds the unlock marks of the deck's cards.
  auto profile = fileJson("save04.json");
  ASSERT_TRUE(profile && profile->isTable());
  TableRef unlocks = profile->asTable()->tbl("unlocks");
  ASSERT_TRUE(unlocks);
  EXPECT_EQ(unlocks->num("card_strike"), 2);
  EXPECT_EQ(unlocks->num("card_ironbreak"), 2);
  // The deck from SetUp() has two cards, Strike and Ironbreak.
  EXPECT_EQ(getLoginStat("decksize"), 2);

  // The next visit saves the run without it.
  show_map();
  ASSERT_TRUE(waitFor("map"));
  auto again = fileJson(runFileName("red"));
  ASSERT_TRUE(again && again->isTable());
  EXPECT_FALSE(again->asTable()->tbl("relics")->has("Gone Charm"));
}

TEST_F(MapScreenTest, APlayablePointOpensItsScreenOnceAndAClosedOneDoesNothing) {
  ASSERT_TRUE(openMap());
  MapPointView* far = nullptr;
  for (auto& v : map().points)
    if (!v.playable && v.btn) far = &v;
  ASSERT_TRUE(far);
  tap(far->btn);
  kit.frames(2);
  EXPECT_TRUE(toasted("That is too far away."));
  // The run's map has no "point" key until the first move, so its absence shows that the refused
  // tap wrote nothing.
  EXPECT_FALSE(runMap()->has("point"));
  EXPECT_FALSE(far->point->flag("dead"));

  MapPointView* start = firstOf("battle", true);
  ASSERT_TRUE(start);
  MapPointView* other = nullptr;
  for (auto& v : map().points)
    if (v.playable && &v != start) other = &v;
  ASSERT_TRUE(other);
  // The view belongs to the map screen, which the battle replaces. The table handle outlives it
  // and serves for the checks after the scene change.
  TableRef point = start->point;
  tap(start->btn);
  tap(other->btn);  // while the scene change runs: ignored
  // The move is recorded by the tap itself, before the battle has opened: the current point, its
  // dead mark and the floor count. One floor, not two, shows that the second tap was dropped.
  EXPECT_EQ(runMap()->get("point").asNumber(), point->num("id"));
  EXPECT_TRUE(point->flag("dead"));
  EXPECT_FALSE(other->point->flag("dead"));
  EXPECT_EQ(getRunStat("floors"), 1);
  ASSERT_TRUE(waitFor("battle"));
  ASSERT_EQ(builtOf("src/screenBattle"), 1u);
  // Compares addresses, not contents: the battle must be given the very table in the run's map, so
  // that what it writes there reaches the run.
  EXPECT_EQ(standIns.built.back().prms.get("map_point").asTable().get(), point.get());

  // Back on the map: the ring on the point, the points after it playable.
  ASSERT_TRUE(openMap());
  EXPECT_TRUE(map().ring->isVisible);
  for (auto& v : map().points) {
    // A point with a single way on has no nxt2. The default of -1 keeps that missing link from
    // matching a real point.
    bool next = v.point->get("id").asNumber() == point->num("nxt1") ||
                v.point->get("id").asNumber() == point->num("nxt2", -1);
    EXPECT_EQ(v.playable, next && !v.point->flag("dead"));
  }
  // A dead point is no button.
  for (auto& v : map().points)
    EXPECT_EQ(static_cast<bool>(v.btn), !v.point->flag("dead"));
}

TEST_F(MapScreenTest, AnEventPointOpensItsEventAndAnOptionLeadsBackToTheMap) {
  ASSERT_TRUE(openMap());
  MapPointView* start = firstOf("battle", true);
  ASSERT_TRUE(start);
  TableRef point = start->point;
  // The view was drawn as a battle, but the tap goes by what the point's table says at that
  // moment, so changing the type after openMap() is enough.
  point->set("ptype", "quest");
  point->set("tag", "Rainy Camp");
  // Well below the maximum of 70, so that resting has something to restore and the gain can be
  // measured.
  login_obj()->set("hp", 30);
  tap(start->btn);
  LocalGroupRef ev = waitFor("event");
  ASSERT_TRUE(ev);
  EventScreen* e = eventScreenOf(*ev);
  ASSERT_TRUE(e && e->event);
  EXPECT_EQ(e->event->str("tag"), "Rainy Camp");
  ASSERT_FALSE(e->options.empty());
  EXPECT_EQ(e->options[0].record->str("txt"), "Rest a while.");
  tap(e->options[0].btn);
  EXPECT_GT(login_obj()->num("hp"), 30);
  ASSERT_TRUE(waitFor("map"));
  // The map again, on the event's point, saved with it entered.
  EXPECT_TRUE(map().ring->isVisible);
  EXPECT_EQ(runMap()->get("point").asNumber(), point->num("id"));
  // The arrival on the map writes this file, so it holds both the entered point and the hp gained
  // in the event.
  auto saved = fileJson(runFileName("red"));
  ASSERT_TRUE(saved && saved->isTable());
  EXPECT_EQ(saved->asTable()->tbl("map")->num("point"), point->num("id"));
  EXPECT_GT(saved->asTable()->num("hp"), 30);
}

TEST_F(MapScreenTest, APointWhoseScreenIsNotBuiltStaysUnvisited) {
  // Forgets the registered screens, so that only the map registered next can be opened.
  director().reset();
  // The map alone: the screen of its points is not in this build.
  director().registerScreen(kMapModule, newScreenMap);
  ASSERT_TRUE(openMap());
  MapPointView* start = firstOf("battle", true);
  ASSERT_TRUE(start);
  start->point->set("ptype", "shop");
  tap(start->btn);
  kit.frames(2);
  EXPECT_TRUE(toasted(get_txt("point_closed")));
  // The refusal comes before anything is recorded. The point stays open, no current point is set
  // and no floor is counted, so the player can still choose another way.
  EXPECT_FALSE(start->point->flag("dead"));
  EXPECT_FALSE(runMap()->has("point"));
  EXPECT_EQ(getRunStat("floors"), 0);
  EXPECT_EQ(scene()->name, "map");
}

TEST_F(MapScreenTest, UndecidedLootWarnsOnceThenIsTakenOnTheMap) {
  TableRef offer = Table::make();
  offer->readAsArray = true;
  for (const char* tag : {"Marrow Maul", "Hamstring Chop", "Bulwark Jab"}) offer->push(Value(card(tag)));
  TableRef entry = Table::make();
  entry->set("ltype", "card");
  // With a list already in the entry the window shows these three cards in this order instead of
  // drawing its own, so the button at index 1 is known to be Hamstring Chop.
  entry->set("list", offer);
  TableRef eloot = Table::make();
  eloot->readAsArray = true;
  eloot->push(Value(entry));
  // Set before openMap(), because the loot icons are made from the run's list during the arrival.
  login_obj()->set("eloot", eloot);
  ASSERT_TRUE(openMap());
  ASSERT_EQ(map().loot.size(), 1u);

  // A first-column point: the first tap warns and paints the loot red.
  MapPointView* start = firstOf("battle", true);
  ASSERT_TRUE(start);
  tap(start->btn);
  kit.frames(2);
  EXPECT_TRUE(toasted(get_txt("warning_loot")));
  EXPECT_FALSE(start->point->flag("dead"));
  // The red paint leaves no green in the fill, so one channel is enough to tell.
  EXPECT_EQ(map().loot[0]->picture->fillColor().g, 0);

  // The loot icon opens the choice; a card taken joins the deck.
  tap(map().loot[0]->btn);
  kit.frames(60);  // the cards settled in their grid
  // The cast gives null both when no window is open and when it is some other window, so the
  // assert covers the two cases.
  auto* pick = dynamic_cast<PickMc*>(windowSlot(*map().facemc).open().get());
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->views.size(), 3u);
  EXPECT_TRUE(kit.screenshot("screen_map_loot.png"));
  tap(pick->cardButtons[1]);
  kit.frames(2);
  EXPECT_TRUE(entry->flag("dead"));
  TableRef deck = login_obj()->tbl("deck");
  ASSERT_EQ(deck->size(), 3u);
  // Two cards were in the deck and at() counts from one, so the new card is the third.
  EXPECT_EQ(deck->at(3).get("tag").asString(), "Hamstring Chop");
  // The map again: the used entry is gone and the card flies in.
  ASSERT_TRUE(waitFor("map"));
  kit.frames(5);
  EXPECT_EQ(login_obj()->tbl("eloot")->size(), 0u);
  EXPECT_TRUE(map().loot.empty());
  EXPECT_EQ(map().flying.size(), 1u);
  // The log is emptied once its cards are in flight; otherwise the next visit would fly the same
  // card in again.
  EXPECT_EQ(cardsLog()->size(), 0u);
}

TEST_F(MapScreenTest, CancelKeepsTheOfferAndFourRewardsShowOneIcon) {
  TableRef eloot = Table::make();
  eloot->readAsArray = true;
  // The entries carry no list, so the offer is drawn at the first tap and stored in the entry.
  // Four rewards share one icon, which works on the first of them.
  for (int i = 0; i < 4; ++i) {
    TableRef e = Table::make();
    e->set("ltype", "card");
    eloot->push(Value(e));
  }
  login_obj()->set("eloot", eloot);
  ASSERT_TRUE(openMap());
  ASSERT_EQ(map().loot.size(), 1u);
  ASSERT_TRUE(map().lootCount);
  EXPECT_EQ(map().lootCount->text, "4");
  tap(map().loot[0]->btn);
  kit.frames(30);
  auto* pick = dynamic_cast<PickMc*>(windowSlot(*map().facemc).open().get());
  ASSERT_TRUE(pick);
  ConstTableRef offer = eloot->at(1).get("list").asTable();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->size(), 3u);
  // The icon is marked used while its window is open. Cancelling clears the mark so that it can be
  // tapped again.
  EXPECT_TRUE(map().loot[0]->used);
  ASSERT_FALSE(pick->options.empty());
  tap(pick->options.back());  // cancel
  kit.frames(30);
  EXPECT_FALSE(windowSlot(*map().facemc).open());
  EXPECT_FALSE(map().loot[0]->used);
  tap(map().loot[0]->btn);
  kit.frames(30);
  // The same table, not just equal cards: closing and reopening the window must not give the
  // player a new draw.
  EXPECT_EQ(eloot->at(1).get("list").asTable().get(), offer.get());  // the same offer
}

// One undecided reward with its offer drawn: the cards of the tags.
TableRef lootEntry(std::initializer_list<const char*> tags, double amount = 1) {
  TableRef offer = Table::make();
  offer->readAsArray = true;
  for (const char* tag : tags) offer->push(Value(copyCardForRun(catalogue().findCard(tag))));
  TableRef entry = Table::make();
  entry->set("ltype", "card");
  entry->set("amount", amount);
  entry->set("list", offer);
  TableRef eloot = Table::make();
  eloot->readAsArray = true;
  eloot->push(Value(entry));
  login_obj()->set("eloot", eloot);
  return entry;
}

TEST_F(MapScreenTest, ARewardOfTwoCardsAddsBothAndAConsumedOneGivesTheRelicsTheirDue) {
  tutorials().clear();
  save_obj()->tbl("unlocks")->set("tutorial_undecidedloot_1", 1);  // no tutorial over the bar
  TableRef two = lootEntry({"Marrow Maul", "Hamstring Chop", "Bulwark Jab"}, 2);
  ASSERT_TRUE(openMap());
  tap(map().loot[0]->btn);
  kit.frames(60);
  auto* pick = dynamic_cast<PickMc*>(windowSlot(*map().facemc).open().get());
  // A reward of two waits for a confirmation, while a reward of one is taken by the tap on the
  // card.
  ASSERT_TRUE(pick && pick->confirm_btn);
  tap(pick->cardButtons[0]);
  // Skipping the middle card shows that the choice follows the buttons tapped: the deck grows from
  // two to four with the first and third of the offer, in that order.
  tap(pick->cardButtons[2]);
  tap(pick->confirm_btn);
  kit.frames(2);
  EXPECT_TRUE(two->flag("dead"));
  TableRef deck = login_obj()->tbl("deck");
  ASSERT_EQ(deck->size(), 4u);
  EXPECT_EQ(deck->at(3).get("tag").asString(), "Marrow Maul");
  EXPECT_EQ(deck->at(4).get("tag").asString(), "Bulwark Jab");
  // The change back to the map has to finish before the second half edits the run and opens it
  // again.
  ASSERT_TRUE(waitFor("map"));

  // A relic that answers "consume": the option comes first, the reward goes
  // without a card and the relic's bonus is paid.
  ASSERT_TRUE(addRelic("Beggar's Cup"));
  ASSERT_TRUE(login_obj()->flag("consume"));
  TableRef one = lootEntry({"Marrow Maul", "Hamstring Chop", "Bulwark Jab"});
  // Read after the relic is added, so that the 15 checked below is only what consuming the reward
  // pays.
  double money = login_obj()->num("money");
  ASSERT_TRUE(openMap());
  tap(map().loot[0]->btn);
  kit.frames(60);
  pick = dynamic_cast<PickMc*>(windowSlot(*map().facemc).open().get());
  ASSERT_TRUE(pick);
  // Cancel is the last option, so the front one is the relic's.
  ASSERT_EQ(pick->options.size(), 2u);  // consume, cancel
  tap(pick->options.front());
  kit.frames(2);
  EXPECT_TRUE(one->flag("dead"));
  EXPECT_EQ(login_obj()->num("money"), money + 15);
  EXPECT_EQ(login_obj()->tbl("deck")->size(), 4u);
  ASSERT_TRUE(waitFor("map"));
  EXPECT_TRUE(map().loot.empty());
}

TEST_F(MapScreenTest, AnEmptyOfferOpensNoWindowAndLeavesTheIconOff) {
  tutorials().clear();
  save_obj()->tbl("unlocks")->set("tutorial_undecidedloot_1", 1);
  TableRef entry = lootEntry({});
  // Without a stored list the tap has to draw the offer, and only a fresh draw looks at
  // cardsreward, set to 0 below.
  entry->remove("list");
  login_obj()->set("cardsreward", 0);  // relic bonuses took the offer down to nothing
  ASSERT_TRUE(openMap());
  tap(map().loot[0]->btn);
  kit.frames(5);
  EXPECT_TRUE(toasted(get_txt("nothing_to_pick_from")));
  EXPECT_FALSE(windowSlot(*map().facemc).open());
  EXPECT_TRUE(map().loot[0]->used);
  EXPECT_FALSE(entry->flag("dead"));
  EXPECT_TRUE(entry->tbl("list"));  // the empty offer stays in the entry
}

// The first step is closed by its own button, the second by using the icon it points at. Each
// leaves a mark in the profile's unlocks, so neither is queued again.
TEST_F(MapScreenTest, UndecidedLootQueuesItsTwoStepTutorialOnce) {
  TableRef entry = Table::make();
  entry->set("ltype", "card");
  TableRef eloot = Table::make();
  eloot->readAsArray = true;
  eloot->push(Value(entry));
  login_obj()->set("eloot", eloot);
  ASSERT_TRUE(openMap());
  ASSERT_TRUE(tutorials().current());
  EXPECT_EQ(tutorials().current()->step, "undecidedloot_1");
  tap(tutorials().windowButton());
  kit.frames(5);
  TableRef unlocks = save_obj()->tbl("unlocks");
  EXPECT_EQ(unlocks->num("tutorial_undecidedloot_1"), 1);
  ASSERT_TRUE(tutorials().current());
  EXPECT_EQ(tutorials().current()->step, "undecidedloot_2");
  EXPECT_TRUE(tutorials().glowGroup());
  // The second step is done by the loot icon it glows over.
  tap(map().loot[0]->btn);
  kit.frames(30);
  EXPECT_EQ(unlocks->num("tutorial_undecidedloot_2"), 1);
  EXPECT_TRUE(windowSlot(*map().facemc).open());  // and the choice opened
  // Done: the next visit queues nothing.
  ASSERT_TRUE(openMap());
  EXPECT_TRUE(tutorials().list.empty());
}

TEST_F(MapScreenTest, TheMapScrollsUntilTheCurrentPointIsInView) {
  TableRef m = runMap();
  ConstTableRef far;
  for (const Value& v : m->tbl("points")->items())
    if (v.get("x").asNumber() > 1000 && v.get("ptype").asString() != "boss") far = v.asTable();
  ASSERT_TRUE(far);
  m->set("point", far->get("id"));
  ASSERT_TRUE(openMap());
  MapScreen& s = map();
  ASSERT_TRUE(s.ring->isVisible);
  double x = 0, y = 0;
  s.ring->localToContent(0, 0, x, y);
  // The ring should stop 200 scaled units from the right edge. One unit of play on either side
  // allows for the map's x being rounded down: at a content width of 1280 and a scale of 1, it may
  // end between 1079 and 1081.
  EXPECT_LT(x, contentW - 200 * scaleGraphics + 1);
  EXPECT_GT(x, contentW - 200 * scaleGraphics - 1);
  EXPECT_EQ(s.mapmc->x, std::floor(s.mapmc->x));
  // A hook still set would go on moving the map on later frames and work against the player's
  // dragging.
  EXPECT_EQ(s.scrollHook, 0u);  // it ended itself
  ASSERT_TRUE(kit.screenshot("screen_map_scrolled.png"));
}

TEST_F(MapScreenTest, ABeatenMapBuildsTheNextActAndShowsNothingPlayable) {
  TableRef m = runMap();
  ConstTableRef last;
  for (const Value& v : m->tbl("points")->items())
    if (v.get("ptype").asString() == "boss") last = v.asTable();
  ASSERT_TRUE(last);
  // Standing on the boss point is what makes the map count as beaten on arrival.
  m->set("point", last->get("id"));
  ASSERT_TRUE(openMap());
  EXPECT_TRUE(toasted("Map beated. Why you even here? Plz restart the Game."));
  for (auto& v : map().points) EXPECT_FALSE(v.playable);
  // The map is read from the run anew, and the file below must agree with it, so that a restart
  // finds the next act and not the beaten one.
  EXPECT_EQ(runMap()->num("lvl"), 2);
  auto saved = fileJson(runFileName("red"));
  ASSERT_TRUE(saved && saved->isTable());
  EXPECT_EQ(saved->asTable()->tbl("map")->num("lvl"), 2);
}

TEST_F(MapScreenTest, TheSkullBarGivesTheGreenSkullOnceAndOpensTheGate) {
  save_obj()->set("act4", true);
  TableRef points = runMap()->tbl("points");
  for (const Value& v : points->items())
    if (Table* p = points->writable(v)) p->remove("skull");
  ASSERT_TRUE(openMap());
  EXPECT_TRUE(toasted("Green Skull - on the house"));
  EXPECT_TRUE(login_obj()->tbl("relics")->flag("Skull Green"));
  ASSERT_EQ(map().skulls.size(), 3u);
  EXPECT_TRUE(map().skulls[0]->fillEffect());   // blue: not held, grey
  EXPECT_FALSE(map().skulls[2]->fillEffect());  // green: held
  ASSERT_TRUE(kit.screenshot("screen_map_skulls.png"));
  // Earlier toasts would still match, so they are cleared before checking that the second visit,
  // with the skull already held, gives nothing.
  toasts.clear();
  ASSERT_TRUE(openMap());
  EXPECT_FALSE(toasted("Green Skull - on the house"));
  tap(map().skullBtn);
  ASSERT_TRUE(waitFor("skulls"));
}

TEST_F(MapScreenTest, TheReviewQuestionComesWhenTheCounterRunsOut) {
  // The question needs a store to send the player to, so both the build option and the store id
  // are set.
  build().options_steam = true;
  storeIds().steam = "1234";
  ASSERT_TRUE(openMap());
  // A visit without the question takes one off the counter, and the first visit already counts.
  // Reaching 0 brings the question: "later" sets the counter to 100, accepting sets it to 1000.
  EXPECT_EQ(settings()->num("reviewrequest"), 49);
  EXPECT_FALSE(map().review);
  settings()->set("reviewrequest", 0);
  ASSERT_TRUE(openMap());
  ASSERT_TRUE(map().review);
  ASSERT_TRUE(map().review->option);
  tap(map().review->option);  // "later"
  kit.frames(2);
  EXPECT_EQ(settings()->num("reviewrequest"), 100);
  settings()->set("reviewrequest", 0);
  ASSERT_TRUE(openMap());
  ASSERT_TRUE(map().review && map().review->ok);
  tap(map().review->ok);
  kit.frames(2);
  // The address is built from the store id set at the start, which is why it ends in the same
  // digits.
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.steampowered.com/recommended/recommendgame/1234");
  // Answered: not asked again on the next visits.
  EXPECT_EQ(settings()->num("reviewrequest"), 1000);
  ASSERT_TRUE(openMap());
  EXPECT_FALSE(map().review);
}

// Cards in flight come first: such a visit neither lowers the review counter nor starts the loot
// tutorial, although the conditions for both are set up here.
TEST_F(MapScreenTest, NewCardsFlyIntoTheDeckAndHoldBackThePrompts) {
  build().options_steam = true;
  storeIds().steam = "1234";
  // The cards go into the log before the visit, because the arrival is what turns the log into
  // flights.
  addCardAni(card("Marrow Maul"), true);
  addCardAni(card("Bulwark Jab"), true);
  TableRef eloot = Table::make();  // waiting loot: no tutorial while cards fly
  eloot->readAsArray = true;
  eloot->push(Value(Table::make()));
  login_obj()->set("eloot", eloot);
  ASSERT_TRUE(openMap());
  EXPECT_EQ(map().flying.size(), 2u);
  EXPECT_EQ(cardsLog()->size(), 0u);
  EXPECT_FALSE(settings()->has("reviewrequest"));  // not counted on such a visit
  EXPECT_TRUE(tutorials().list.empty());
  ASSERT_TRUE(kit.screenshot("screen_map_newcards.png"));
  // The sum is 2550, long enough for both cards to finish, the later one included.
  kit.advance(1350 + 200 + 900 + 100);
  for (auto& v : map().flying) EXPECT_TRUE(v->isRemoved());
  // Arrived, they are no longer in flight (the autoplay waited for them for ever).
  EXPECT_TRUE(map().flying.empty());
}

}  // namespace
