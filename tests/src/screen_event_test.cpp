// The event screen through the scene switcher: an event of the act drawn
// for an event point, its option bars and their texts, an option tapped
// and applied by the action interpreter and the map entered again, price
// dimming, options replaced and the search value kept, and no option taken
// once the scene change began.
#include "src/screenEvent.h"

#include <gtest/gtest.h>

#include "battle/shipped.h"
#include "content/catalogue.h"
#include "content/data_events.h"
#include "content/run_content.h"
#include "core/question.h"
#include "core/top_bar.h"
#include "framework/buildflags.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "support/records.h"

using namespace vm;

namespace {

TableRef json(const std::string& text) { return vmtest::tableFromJson(text); }

class EventScreenTest : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    standIns.add("src/screenMap", "map");  // a stand-in over the real map
    installCatalogue(vmtest::loadShippedCatalogue());
    TableRef run = login_obj();
    run->set("class", "red");
    run->set("tag", "Ada");
    run->set("dead", false);
    resetRun(*run, false);
    run->set("hp", 50);
    run->set("hpmax", 70);
    run->set("money", 49);
    run->set("map", json(R"({"lvl":1,"points":[]})"));
    runRng().seed(5);
    openRun();
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    installCatalogue(Catalogue());
  }
  EventScreen& ev() {
    EventScreen* e = scene() ? eventScreenOf(*scene()) : nullptr;
    EXPECT_TRUE(e);
    static EventScreen none;
    return e ? *e : none;
  }
  LocalGroupRef open(const TableRef& event, const TableRef& point = nullptr) {
    show_event(point ? point : json(R"({"ptype":"quest"})"), event);
    return waitFor("event");
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& o : ev().options) out.push_back(o.dtxt->text + (o.dtxt2 ? " | " + o.dtxt2->text : ""));
    return out;
  }
};

const char* kWell = R"({"tag":"Old Well","lvl":1,"msg":"A well, deep and dark.","actions":[
    {"txt":"[Drink]","heal":0.2},
    {"txt":"[Pay]","price":{"cost":{"money":50},"relic":1}},
    {"txt":"[Gamble]","rnd":{"chance":25,"money":30}},
    {"txt":"[Peek]","rnd":{"chance":25,"hidden":true,"money":30}},
    {"txt":"[Locked]","disabled":true,"heal":0.5},
    {"txt":"[Leave]"}]})";

TEST_F(EventScreenTest, AnEventShowsItsOptionsAndAnOptionTakesTheRunOn) {
  ASSERT_TRUE(open(json(kWell)));
  EXPECT_EQ(ev().title, "Old Well");
  ASSERT_TRUE(ev().msgtxt);
  ASSERT_EQ(ev().options.size(), 6u);
  std::vector<std::string> l = lines();
  EXPECT_EQ(l[0].rfind("[Drink] ", 0), 0u) << l[0];
  EXPECT_EQ(l[0].back(), '.');
  EXPECT_NE(l[2].find("25%: "), std::string::npos) << l[2];
  EXPECT_EQ(l[3].find("%"), std::string::npos) << l[3];
  EXPECT_EQ(l[5], "[Leave]");  // no effects: the caption alone, no full stop
  // 49 gold: the 50-gold price is dimmed; the disabled option is dark.
  EXPECT_TRUE(ev().options[1].dimmed);
  EXPECT_EQ(ev().options[1].dtxt->alpha, 0.5);
  EXPECT_EQ(ev().options[4].dtxt->alpha, 0.5);
  EXPECT_FALSE(ev().options[0].dimmed);
  // The column rests on the window's bottom edge.
  const EventOption& lastBar = ev().options.back();
  double bottom = ev().actionsmc->y + lastBar.bar->y + lastBar.bar->h * lastBar.bar->yScale / 2;
  EXPECT_NEAR(bottom, ev().window->y + ev().H / 2 - 2 * scaleGraphics, 1e-6);
  ASSERT_TRUE(kit.screenshot("screen_event.png"));

  // Taps on the dimmed and the disabled options do nothing.
  tap(ev().options[1].btn);
  tap(ev().options[4].btn);
  kit.frames(3);
  EXPECT_EQ(login_obj()->num("money"), 49);
  EXPECT_FALSE(changingscene());

  // "[Drink]": a fifth of 70 healed, then the map; a second tap meanwhile
  // is refused.
  tap(ev().options[0].btn);
  EXPECT_EQ(login_obj()->num("hp"), 64);
  tap(ev().options[0].btn);
  EXPECT_EQ(login_obj()->num("hp"), 64);
  ASSERT_TRUE(waitFor("map"));
}

TEST_F(EventScreenTest, AnAffordablePriceIsChoosable) {
  login_obj()->set("money", 50);
  ASSERT_TRUE(open(json(kWell)));
  EXPECT_FALSE(ev().options[1].dimmed);
  EXPECT_EQ(ev().options[1].dtxt->alpha, 1);
  tap(ev().options[1].btn);
  kit.frames(2);
  EXPECT_EQ(login_obj()->num("money"), 0);
}

TEST_F(EventScreenTest, OptionsAreReplacedAndTheSearchValueStays) {
  TableRef event = json(R"({"tag":"Cellar","lvl":1,"loots":{"money":30,"potion":1},"actions":[
      {"txt":"[Search]","search":25},
      {"txt":"[More]","actions":[{"txt":"[Search]","search":25},{"txt":"[Back]"}]}]})");
  ASSERT_TRUE(open(event));
  ASSERT_TRUE(ev().running);
  EXPECT_EQ(ev().running->value, 25);
  EXPECT_EQ(ev().running->loots->size(), 0u);  // a keyed record: no list
  EXPECT_TRUE(ev().running->loots->has("money"));
  ev().running->value = 50;  // as a search raised it
  tap(ev().options[1].btn);
  kit.frames(2);
  ASSERT_EQ(ev().options.size(), 2u);
  EXPECT_EQ(ev().running->value, 50);
  EXPECT_NE(lines()[0].find("50"), std::string::npos) << lines()[0];
  EXPECT_FALSE(changingscene());  // replaced options: no map
}

TEST_F(EventScreenTest, ASearchThatFindsSomethingStaysAndRaisesTheOddsOnItsBar) {
  TableRef event = json(R"({"tag":"Cellar","lvl":1,"loots":{"money":30},"actions":[
      {"txt":"[Search]","search":25},{"txt":"[Leave]"}]})");
  ASSERT_TRUE(open(event));
  ASSERT_TRUE(ev().running);
  ev().running->value = -1;  // any draw beats it: the search finds the gold
  tap(ev().options[0].btn);
  kit.frames(2);
  EXPECT_EQ(login_obj()->num("money"), 49 + 30);
  EXPECT_EQ(ev().running->value, 24);
  EXPECT_FALSE(ev().running->loots->has("money"));
  std::string bar = lines()[0];
  EXPECT_NE(bar.find("24"), std::string::npos) << bar;
  EXPECT_FALSE(changingscene());  // still on the event
}

TEST_F(EventScreenTest, AnEventPointDrawsAnEventOfTheAct) {
  ASSERT_TRUE(open(nullptr));
  ASSERT_TRUE(ev().event);
  EXPECT_TRUE(eventInAct(*ev().event, 1) || ev().event->str("lvl") == "any") << ev().event->str("tag");
  EXPECT_FALSE(ev().options.empty());
  ASSERT_TRUE(kit.screenshot("screen_event_drawn.png"));
  // A point naming an event shows that one.
  ConstTableRef any = catalogueList(catalogue(), "events")->at(3).asTable();
  ASSERT_TRUE(any);
  TableRef point = json(R"({"ptype":"quest"})");
  point->set("tag", any->str("tag"));
  ASSERT_TRUE(open(nullptr, point));
  EXPECT_EQ(ev().event->str("tag"), any->str("tag"));
}

TEST_F(EventScreenTest, ALongOptionTakesTwoLinesAndTheNextBarMovesDown) {
  ASSERT_TRUE(open(json(R"({"tag":"Old Well","lvl":1,"actions":[
      {"txt":"[Everything]","heal":0.1,"hpmax":5,"dmg":3,"money":30,"potion":1,"relic":1},
      {"txt":"[Leave]"}]})")));
  ASSERT_EQ(ev().options.size(), 2u);
  const EventOption& longOne = ev().options[0];
  ASSERT_TRUE(longOne.dtxt2);
  EXPECT_EQ(longOne.dtxt->text.rfind("[Everything]", 0), 0u);
  EXPECT_NE(longOne.dtxt2->text.back(), '.');  // no full stop on the second line
  EXPECT_DOUBLE_EQ(longOne.bar->yScale, 1.1 * 2);
  EXPECT_LT(longOne.dtxt->y, longOne.bar->y);
  EXPECT_GT(longOne.dtxt2->y, longOne.bar->y);
  // The row after it: one and a half rows further down.
  EXPECT_NEAR(ev().options[1].bar->y - (longOne.bar->y - 5 * scaleGraphics), 1.5 * 22 * scaleGraphics, 1e-9);
  EXPECT_FALSE(ev().options[1].dtxt2);
  ASSERT_TRUE(kit.screenshot("screen_event_wrapped.png"));
}

TEST_F(EventScreenTest, TheCheatToolsOpenDisabledOptionsAndShowAnotherEvent) {
  BuildFlags before = build();
  build().options_cheats = true;
  ASSERT_TRUE(open(json(kWell)));
  ASSERT_TRUE(ev().refresh);
  const EventOption& locked = ev().options[4];
  EXPECT_EQ(locked.dtxt->alpha, 1);
  EXPECT_NEAR(locked.dtxt->centre()->fillColor().r, 0.9, 1e-6);
  EventScreen* first = &ev();
  tap(ev().refresh);
  ASSERT_TRUE(waitFor("event"));
  EXPECT_NE(&ev(), first);  // a new screen with a catalogue event
  ASSERT_TRUE(ev().event);
  bool fromCatalogue = false;
  for (const Value& v : catalogueList(catalogue(), "events")->items())
    fromCatalogue |= v.asTable().get() == ev().event.get();
  EXPECT_TRUE(fromCatalogue);
  ASSERT_TRUE(open(json(kWell)));
  tap(ev().options[4].btn);  // "[Locked]": half the maximum healed
  EXPECT_EQ(login_obj()->num("hp"), 70);
  build() = before;
}

TEST_F(EventScreenTest, EscapeOpensThePauseWindow) {
  ASSERT_TRUE(open(json(kWell)));
  kit.key("escape");
  EXPECT_TRUE(windowSlot(*ev().facemc).open());
  tap(ev().options[0].btn);
  kit.frames(2);
  EXPECT_EQ(login_obj()->num("hp"), 50);  // behind the window: refused
}

}  // namespace
