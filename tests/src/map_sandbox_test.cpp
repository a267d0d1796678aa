// The map's sandbox tools built into a stand-in map scene over the shipped
// catalogue, played by injected taps and keys: which tools a run shows by
// its mode, the build's cheat switch and the admin flag; the relic list and
// the event list as windows of the slot; the card choices through the pick
// window (a recording stand-in here).
#include "src/mapSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "content/catalogue.h"
#include "content/card_obj.h"
#include "content/data_events.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "framework/buildflags.h"
#include "src/injectScrGUI.h"
#include "src/screenMap.h"
#include "screen_fixture.h"

using namespace vm;

namespace {

class Sandbox : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    // The event list's choice is seen on a stand-in over the event screen.
    standIns.add("src/screenEvent", "event");
    cardPickWindow() = [this](const platform::GroupRef&, CardPick p) {
      picks.push_back(std::move(p));
      return true;
    };
  }
  void TearDown() override {
    tools.reset();
    cardPickWindow() = nullptr;
    build() = BuildFlags();
    build().derive();
    ScreenFixture::TearDown();
  }
  // A run of the first hero, in the mode asked, on the map hub.
  void openMap(bool sandbox) {
    ConstTableRef list = heroes();
    ASSERT_TRUE(list && list->size() > 0);
    login_ini(*list->at(1).asTable());
    login_obj()->set(k::sandbox, sandbox);
    show_map();
    auto s = waitFor("map");
    ASSERT_TRUE(s);
    // The map hub carries the tools.
    MapScreen* m = mapScreenOf(*s);
    ASSERT_TRUE(m);
    tools = m->sandbox;
  }
  BtnRef tool(const std::string& label) const {
    for (const BtnRef& b : tools->deckTools)
      if (b->hint && b->hint->find(label) != std::string::npos) return b;
    return nullptr;
  }
  TableRef deck() const { return login_obj()->tbl(k::deck); }

  SandboxToolsRef tools;
  std::vector<CardPick> picks;
};

TEST_F(Sandbox, ToolsByModeBuildAndAdmin) {
  struct Case {
    bool sandbox, cheats, admin;
    std::size_t deckTools;
    std::vector<std::string> items;
  };
  const std::vector<std::string> developer = {"boss", "battle", "forge", "shop",  "rest",
                                              "treasure", "elite", "warp", "end", "destiny"};
  const Case cases[] = {
      {false, false, false, 0, {}},
      {true, false, false, 7, {"forge", "destiny"}},
      // The admin's upload needs a cheat build too.
      {true, false, true, 7, {"forge", "destiny"}},
      {true, true, true, 8, {"forge", "destiny"}},
      {false, true, false, 7, developer},
      {false, true, true, 8, developer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sandbox " << c.sandbox << " cheats " << c.cheats << " admin " << c.admin);
    build().options_cheats = c.cheats;
    save_obj()->set(VM_KEY("druid_admin"), c.admin);
    tools.reset();
    openMap(c.sandbox);
    if (c.deckTools == 0) {
      EXPECT_FALSE(tools);
      continue;
    }
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->deckTools.size(), c.deckTools);
    EXPECT_EQ(tools->itemTitles, c.items);
    EXPECT_EQ(*tools->deckTools[0]->hint, "cheat: " + get_txt("events"));
  }
}

TEST_F(Sandbox, RelicListGivesARelicOnceAndClosesEitherWay) {
  openMap(true);
  ASSERT_TRUE(tools);
  tap(tool(get_txt("items")));
  ASSERT_TRUE(tools->windowOpen());
  ASSERT_EQ(tools->cells.size(), relics()->size());
  // The map's tools wait while the list is open.
  EXPECT_FALSE(tools->deckTools[0]->isEnabled());
  EXPECT_FALSE(tools->items[0]->isEnabled());

  std::size_t j = 0;  // a relic the run does not hold
  while (ownsRelic(relics()->at(j + 1).asTable()->str(k::tag))) ++j;
  std::string tag = relics()->at(j + 1).asTable()->str(k::tag);
  kit.hover(0, 0);
  tap(tools->cells[j]->obj);
  EXPECT_TRUE(ownsRelic(tag));
  EXPECT_FALSE(tools->windowOpen());
  EXPECT_TRUE(tools->deckTools[0]->isEnabled());

  // Taken again: refused with the core's message, and the window closes.
  std::size_t held = login_obj()->tbl(k::relics)->fieldCount() + login_obj()->tbl(k::relics)->size();
  tap(tool(get_txt("items")));
  ASSERT_TRUE(tools->windowOpen());
  tap(tools->cells[j]->obj);
  EXPECT_TRUE(toasted("error:this relic already taken"));
  EXPECT_EQ(login_obj()->tbl(k::relics)->fieldCount() + login_obj()->tbl(k::relics)->size(), held);
  EXPECT_FALSE(tools->windowOpen());

  // Escape closes the list too.
  tap(tool(get_txt("items")));
  ASSERT_TRUE(tools->windowOpen());
  kit.key("escape");
  EXPECT_FALSE(tools->windowOpen());
  kit.frame();
  EXPECT_TRUE(tools->deckTools[0]->isEnabled());
}

TEST_F(Sandbox, EventListOpensTheChosenEvent) {
  openMap(true);
  tap(tool(get_txt("events")));
  ASSERT_TRUE(tools->windowOpen());
  ASSERT_EQ(tools->cells.size(), events()->size());
  std::string tag = events()->at(2).asTable()->str(k::tag);
  std::size_t before = standIns.built.size();
  tap(tools->cells[1]->obj);
  EXPECT_FALSE(tools->windowOpen());
  ASSERT_TRUE(waitFor("event"));
  ASSERT_GT(standIns.built.size(), before);
  const auto& b = standIns.built.back();
  EXPECT_EQ(b.module, "src/screenEvent");
  ConstTableRef p = b.prms.asTable()->tbl(k::map_point);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->str(k::ptype), "quest");
  EXPECT_TRUE(p->flag(k::cheat));
  EXPECT_EQ(p->str(k::tag), tag);
}

TEST_F(Sandbox, CardChoicesAddUpgradeAndRemoveTheChosenRecord) {
  openMap(true);
  const std::string cls = login_obj()->str(k::class_);
  std::size_t size = deck()->size();

  // Add: every catalogue card of the class is offered; the chosen tag
  // enters the deck as a new copy.
  tap(tool("add: " + cls));
  ASSERT_EQ(picks.size(), 1u);
  std::size_t ofClass = 0;
  for (const Value& v : cards()->items())
    if (v.tablePtr()->str(k::class_) == cls) ++ofClass;
  EXPECT_EQ(picks[0].list->size(), ofClass);
  TableRef offered = picks[0].list->writableRef(picks[0].list->at(1));
  picks[0].onPick(offered, nullptr);
  ASSERT_EQ(deck()->size(), size + 1);
  EXPECT_EQ(deck()->at(size + 1).asTable()->str(k::tag), offered->str(k::tag));
  EXPECT_NE(deck()->at(size + 1).asTable(), offered);

  tap(tool("add: negative"));
  ASSERT_EQ(picks.size(), 2u);
  for (const Value& v : picks[1].list->items()) EXPECT_EQ(v.tablePtr()->str(k::class_), "negative");

  // Remove: of two equal cards only the chosen record goes.
  TableRef twin = copyCardForRun(*deck()->at(1).asTable());
  deck()->push(twin);
  TableRef first = deck()->writableRef(deck()->at(1));
  tap(tool(get_txt("remove")));
  ASSERT_EQ(picks.size(), 3u);
  picks[2].onPick(twin, nullptr);
  bool firstStays = false, twinStays = false;
  for (const Value& v : deck()->items()) {
    firstStays |= v.asTable() == first;
    twinStays |= v.asTable() == twin;
  }
  EXPECT_TRUE(firstStays);
  EXPECT_FALSE(twinStays);

  // Upgrade: only cards that can still be upgraded; with none, a toast.
  tap(tool(get_txt("upgrade")));
  ASSERT_EQ(picks.size(), 4u);
  EXPECT_TRUE(picks[3].upgradeable);
  for (const Value& v : picks[3].list->items()) EXPECT_TRUE(canUpgrade(*v.tablePtr()));
  for (const Value& v : deck()->items())
    if (canUpgrade(*v.tablePtr())) upgradeCard(*deck()->writable(v));
  tap(tool(get_txt("upgrade")));
  EXPECT_EQ(picks.size(), 4u);
  EXPECT_TRUE(toasted(get_txt("nothing_to_pick_from")));
}

TEST_F(Sandbox, EventExportListsEveryEventAndItsOptions) {
  std::string text = eventListExport();
  for (const Value& v : events()->items()) EXPECT_NE(text.find(v.tablePtr()->str(k::tag)), std::string::npos);
  EXPECT_NE(text.find("\r\n\r\n"), std::string::npos);
}

}  // namespace
