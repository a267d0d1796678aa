// The forge's shared-card browser through the scene switcher, against the
// loopback test database: the filter buttons, one listing a visit, the
// card pick with author lines, dimmed deck cards, a copy for hammers and
// its likes, the failures, the developer's delete. Screenshots:
// forge_browser_filters.png, forge_browser.png, forge_browser_dimmed.png,
// forge_browser_copy.png.
#include "src/forgeBrowser.h"

#include <cstdlib>

#include "core/shared_cards.h"
#include "framework/firebase.h"
#include "framework/log.h"
#include "platform/http.h"
#include "point_screens.h"
#include "src/screenForge.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

// Drives the forge's card browser by taps and frames, then checks both what the screen shows and
// what the database received. A test stores records, opens the forge, taps its build button for
// the filters and taps a filter to get the pick window, from which it cancels, copies or deletes.
// The server is shared, so its records outlive a test and the setup has to wipe them. Its request
// log is emptied as it is read, so a test clears it just before the steps whose requests it
// counts. Steps that send a request need settle before their result is checked.
vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

class ForgeBrowser : public vmtest::PointScreens {
 protected:
  // The base setup comes first, since the run and the save it leaves are used below. The log is
  // drained last, so the two wiping DELETEs don't count as requests of the test.
  void SetUp() override {
    PointScreens::SetUp();
    installForgeBrowser();
    // The sink captures this fixture and copies each line, because a string_view need not outlive
    // the call. The sink it replaces is kept for TearDown.
    oldLog = setLogSink([this](std::string_view t) { lines.emplace_back(t); });
    settings()->set("db_forge", server().base());
    db = firebase(server().base());
    vmtest::syncRequest(*db, "DELETE", DbPath{"cards"});
    vmtest::syncRequest(*db, "DELETE", DbPath{"likes"});
    save_obj()->set(k::customName, "Ada");
    save_obj()->set(k::hammers, 100);
    heroClass = run->str(k::class_);
    server().takeLog();
  }
  // Undoes the global state here rather than in the tests, so that it also happens after a failed
  // ASSERT leaves a test early. The old log sink must be back before the fixture dies, as ours
  // points into it.
  void TearDown() override {
    forgeBrowser() = nullptr;
    settings()->remove("db_forge");
    save_obj()->remove(k::customName);
    unsetenv("VELLMOOR_SIMULATOR");
    setLogSink(oldLog);
    PointScreens::TearDown();
  }

  // A record as the forge makes it: a shipped card of the hero's class
  // with a cost, renamed, with the shared keys.
  TableRef sharedRecord(const std::string& tag, int rarity, const std::string& author) {
    ConstTableRef base;
    for (const Value& c : catalogue().cards->items()) {
      const Table* t = c.tablePtr();
      // The cost must be a number and at most 3; a card whose energy is missing or not numeric is
      // passed over. The first match in catalogue order wins.
      if (t && t->str(k::class_) == heroClass && t->get(k::energy).isNumber() && t->num(k::energy) <= 3) {
        base = c.asTable();
        break;
      }
    }
    EXPECT_TRUE(base) << "no card of the class " << heroClass;
    // A deep copy, because the sets below would otherwise change the installed catalogue for later
    // tests. With no base an empty table stands in, as EXPECT doesn't stop the function.
    TableRef r = base ? base->deepCopy() : Table::make();
    r->set(k::tag, tag);
    r->set(k::rarity, rarity);
    r->set(k::icon, "_extra5");
    r->set(k::hue, 120);
    r->set(k::lvl, 1);
    r->set(k::_merged, 2);
    r->set(k::timestamp, 1.7e12);
    if (!author.empty()) r->set(k::author, author);
    return r;
  }
  // Runs the game's own check first, so a record that is refused shows up here and not as a card
  // missing from a list later. The PUT's log entry is dropped, which means that storing in
  // mid-test also discards earlier entries.
  void store(const TableRef& r) {
    EXPECT_EQ(sharedCardProblem(r->str(k::tag), Value(r), heroClass), "");
    vmtest::syncRequest(*db, "PUT", DbPath{"cards", r->str(k::tag)}, Value(r));
    server().takeLog();
  }
  void store(const std::string& tag, int rarity, const std::string& author) { store(sharedRecord(tag, rarity, author)); }

  // Frames with the network answering.
  void settle(int frames = 10) {
    // Alternates network and frame, so a request sent during one frame is answered in the next
    // round.
    for (int i = 0; i < frames; ++i) {
      http::pollUntilIdle(5000);
      kit.frame();
    }
  }
  // Keeps the scene in the fixture, because the returned reference is valid only while the forge
  // lives.
  ForgeScene& open() {
    scene = enter([] { show_forge(); });
    EXPECT_EQ(sceneName(), "forge");
    return *forgeScene(*scene);
  }
  ForgeBrowserState& browse(ForgeScene& s) {
    tap(s.build);
    ForgeBrowserState* b = forgeBrowserOf(*scene);
    EXPECT_TRUE(b);
    return *b;
  }
  // Taps a filter and lets its answer come; the pick window or null.
  std::shared_ptr<PickMc> list(const BtnRef& filter) {
    tap(filter);
    settle();
    kit.frames(40);  // the cards fly in
    return pickWindow();
  }
  // Sorted, so the tests don't depend on the order of the window; expected lists must be written
  // in alphabetical order.
  std::vector<std::string> shownTags(const std::shared_ptr<PickMc>& pick) {
    std::vector<std::string> out;
    for (const auto& v : pick->views) out.push_back(v->card_obj->str(k::tag));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Counts the requests since the log was last taken and empties it, so a second call in a row
  // gives 0.
  std::size_t requests() { return server().takeLog()->size(); }
  bool logged(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Builds the expected toast from the game's own texts by putting the word for hammers in place
  // of VAL; the text must contain VAL.
  std::string shortage() const {
    std::string t = get_txt("not_enought_val");
    t.replace(t.find("VAL"), 3, get_txt("hammers"));
    return t;
  }

  std::shared_ptr<Firebase> db;
  std::string heroClass;
  LocalGroupRef scene;
  std::vector<std::string> lines;
  LogSink oldLog;
};

}  // namespace

TEST_F(ForgeBrowser, FiltersListTheClassFromOneRequestAVisit) {
  store("Ada Spark", 1, "Ada");
  store("Ada Storm", 3, "Ada");
  store("Bea Bolt", 2, "Bea");
  store("Cy Coil", 2, "");
  // Put directly instead of through store, whose check expects no problem: the browser itself has
  // to refuse this cost of 12 and log it.
  TableRef cheat = sharedRecord("Cheat Coil", 2, "Bea");
  cheat->set(k::energy, 12);
  vmtest::syncRequest(*db, "PUT", DbPath{"cards", "Cheat Coil"}, Value(cheat));
  // Shares rarity 2 with the listed cards, so only the class can keep it out of the list.
  TableRef other = sharedRecord("Other Class", 2, "Bea");
  other->set(k::class_, heroClass + "x");
  vmtest::syncRequest(*db, "PUT", DbPath{"cards", "Other Class"}, Value(other));
  server().takeLog();

  ForgeScene& s = open();
  ForgeBrowserState& b = browse(s);
  ASSERT_EQ(b.filters.size(), 4u) << "own, rarity 1, 2, 3";
  EXPECT_EQ(b.filters[0]->hint, get_txt("own_recipts"));
  const char* prices[] = {"9 hammers", "21 hammers", "41 hammers"};
  // The row grows leftwards from the right edge: i = 0 sits 60 units in, i = 3 sits 60 + 80 * 3 =
  // 300. The own filter has no price, hence prices[i - 1].
  for (int i = 0; i < 4; ++i) {
    auto [x, y] = where(b.filters[static_cast<std::size_t>(i)]);
    EXPECT_DOUBLE_EQ(x, contentW - (60 + 80 * i) * U());
    EXPECT_DOUBLE_EQ(y, contentH - 60 * U());
    if (i > 0) EXPECT_EQ(b.filters[static_cast<std::size_t>(i)]->hint, prices[i - 1]);
  }
  EXPECT_EQ(requests(), 0u) << "nothing asked before a filter";
  shot("forge_browser_filters.png");

  auto pick = list(b.filters[2]);
  ASSERT_TRUE(pick);
  EXPECT_EQ(shownTags(pick), (std::vector<std::string>{"Bea Bolt", "Cy Coil"}));
  EXPECT_TRUE(logged("Cheat Coil refused"));
  ASSERT_EQ(pick->options.size(), 1u) << "cancel";
  for (const auto& v : pick->views) {
    if (v->card_obj->str(k::tag) == "Bea Bolt") {
      ASSERT_TRUE(v->atxt) << "the author line";
      EXPECT_EQ(v->atxt->text.rfind("Bea / ", 0), 0u) << v->atxt->text;
    } else {
      EXPECT_FALSE(v->atxt) << "no author, no line";
    }
    EXPECT_TRUE(v->tmc) << "the merge badge";
    EXPECT_FALSE(v->lmc) << "no likes yet";
    EXPECT_FLOAT_EQ(v->alpha, 1);
  }
  EXPECT_TRUE(b.removers.empty()) << "the delete is the simulator's";
  TableRef log = server().takeLog();
  // The one request asks for the whole class, not for a rarity; that is why the other filters of
  // the visit can be served without asking again. Table positions start at 1.
  ASSERT_EQ(log->size(), 1u);
  EXPECT_NE(log->at(1).get("url").asString().find("orderBy=%22class%22&equalTo=%22" + heroClass + "%22&limitToLast=200"),
            std::string::npos);
  shot("forge_browser.png");

  tap(pick->options[0]);
  kit.frames(5);
  EXPECT_FALSE(pickWindow());
  // Another filter of the visit: no request.
  pick = list(b.filters[0]);
  ASSERT_TRUE(pick);
  // Rarities 1 and 3 together show that this filter goes by author alone.
  EXPECT_EQ(shownTags(pick), (std::vector<std::string>{"Ada Spark", "Ada Storm"}));
  EXPECT_EQ(requests(), 0u);
  tap(pick->options[0]);
  kit.frames(5);

  // No player name: no own filter, rarity 1 takes the first place.
  save_obj()->remove(k::customName);
  // Both names have to go for the player to count as nameless.
  save_obj()->remove(k::playerName);
  // Leaving the build tab and coming back makes the filters anew, now without a name.
  tap(s.merge);
  ForgeBrowserState& again = browse(s);
  ASSERT_EQ(again.filters.size(), 3u);
  EXPECT_EQ(again.filters[0]->hint, "9 hammers");
  EXPECT_DOUBLE_EQ(where(again.filters[0]).first, contentW - 60 * U());
}

TEST_F(ForgeBrowser, CardsOfTheDeckAreDimmedAndCannotBePicked) {
  store("Twin Edge", 1, "Ada");
  store("Lone Edge", 1, "Ada");
  // Only the deck's copy is added here; it matches the stored card by tag.
  deck()->push(Value(sharedRecord("Twin Edge", 1, "Ada")));
  ForgeScene& s = open();
  auto pick = list(browse(s).filters[1]);
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->views.size(), 2u);
  for (std::size_t i = 0; i < pick->views.size(); ++i) {
    bool twin = pick->views[i]->card_obj->str(k::tag) == "Twin Edge";
    EXPECT_FLOAT_EQ(pick->views[i]->alpha, twin ? 0.5f : 1.f);
    // Compares two truths: the twin must have the hint and the other card must not.
    EXPECT_EQ(pick->cardButtons[i]->hint == get_txt("forge_already"), twin);
    if (twin) {
      hover(pick->cardButtons[i]);
      shot("forge_browser_dimmed.png");
      tap(pick->cardButtons[i]);
      kit.frames(5);
      EXPECT_FALSE(question());
      EXPECT_TRUE(pickWindow()) << "the window stays";
    }
  }
  // Escape leaves for the map with the listing open; the window and its
  // views go with the forge.
  std::weak_ptr<PickMc> gone = pick;
  // Our own strong references are dropped first, otherwise the weak one could not expire even if
  // the forge let go of everything.
  pick.reset();
  scene.reset();
  kit.key("escape");
  EXPECT_TRUE(waitFor("map"));
  EXPECT_TRUE(gone.expired());
}

TEST_F(ForgeBrowser, ACopyCostsItsPriceAndRaisesTheLikes) {
  TableRef gift = sharedRecord("Rare Gift", 3, "Bea");
  // The card starts at 1 like and its author at 7, different numbers so that the two counters
  // can't be confused; one copy must give 2 and 8.
  gift->set(k::_likes, 1);
  store(gift);
  vmtest::syncRequest(*db, "PUT", DbPath{"likes", "Bea", "likes"}, Value(7));
  server().takeLog();
  // One hammer short of the rarity 3 price of 41, the edge at which the copy must fail.
  save_obj()->set(k::hammers, 40);
  std::size_t before = deck()->size();

  ForgeScene& s = open();
  ForgeBrowserState& b = browse(s);
  auto pick = list(b.filters[3]);
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->views.size(), 1u) << "a window also for one card";
  EXPECT_TRUE(pick->views[0]->lmc) << "the like badge";
  tap(pick->cardButtons[0]);
  ASSERT_TRUE(question());
  kit.frames(20);
  shot("forge_browser_copy.png");
  std::string text;
  for (const auto& l : question()->lines) text += l + "|";
  EXPECT_NE(text.find(get_txt("create") + ": Rare Gift"), std::string::npos) << text;
  EXPECT_NE(text.find("%y%41%y% " + get_txt("hammers")), std::string::npos) << text;
  answer(true);
  kit.frames(30);
  // The shortage appears only after the yes, and neither hammers nor deck have changed.
  EXPECT_TRUE(toasted(shortage()));
  EXPECT_EQ(sceneName(), "forge");
  EXPECT_EQ(save_obj()->num(k::hammers), 40);
  EXPECT_EQ(deck()->size(), before);

  // With 41 the copy goes through from the visit's listing.
  save_obj()->set(k::hammers, 41);
  server().takeLog();
  pick = list(b.filters[3]);
  ASSERT_TRUE(pick);
  tap(pick->cardButtons[0]);
  answer(true);
  EXPECT_TRUE(waitFor("map"));
  EXPECT_EQ(save_obj()->num(k::hammers), 0);
  ASSERT_EQ(deck()->size(), before + 1);
  // The new card is the last one, and at(size) reaches it because positions start at 1.
  ConstTableRef joined = deck()->at(deck()->size()).asTable();
  EXPECT_EQ(joined->str(k::tag), "Rare Gift");
  EXPECT_EQ(joined->str(k::author), "Bea");
  // The likes are still on their way when the map opens, so the network is run before they are
  // read back.
  settle();
  EXPECT_EQ(vmtest::syncRequest(*db, "GET", DbPath{"cards", "Rare Gift", "_likes"}).asNumber(), 2);
  EXPECT_EQ(vmtest::syncRequest(*db, "GET", DbPath{"likes", "Bea", "likes"}).asNumber(), 8);
  EXPECT_EQ(vmtest::syncRequest(*db, "GET", DbPath{"cards", "Rare Gift", "timestamp"}).asNumber(), 1.7e12)
      << "a listed time stays";
}

TEST_F(ForgeBrowser, FailuresShowNoList) {
  struct Case {
    const char* what;
    const char* base;  // nullptr: no address; "" the database; else a failing mode
    bool stored;       // a card of rarity 1 in the database
    const char* toast; // nullptr: none
    bool networkLine;
  };
  std::string nothing = get_txt("nothing_to_pick_from");
  // The services that do not answer, or none set: the toast says so.
  std::string silent = get_txt(kOnlineSilent), needed = get_txt(kOnlineNeeded);
  const Case cases[] = {
      {"no connection", "__drop", true, silent.c_str(), true},
      {"an HTML page", "__html", true, silent.c_str(), true},
      {"no address", nullptr, true, needed.c_str(), true},
      {"no card of the class", "", false, nothing.c_str(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toasts.clear();
    lines.clear();
    // Each round starts from no cards, so the stored flag alone decides what is there. These
    // writes go through db, which keeps the working address whatever the setting says.
    vmtest::syncRequest(*db, "DELETE", DbPath{"cards"});
    if (c.stored) store("Some Card", 1, "Bea");
    if (c.base)
      settings()->set("db_forge", server().base(c.base));
    else
      settings()->remove("db_forge");
    ForgeScene& s = open();
    EXPECT_FALSE(list(browse(s).filters[1]));
    if (c.toast)
      EXPECT_EQ(toasts, (std::vector<std::string>{c.toast}));
    else
      EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(logged("Network error!"), c.networkLine);
  }
  // A filter that keeps nothing: the card pick's own toast.
  settings()->set("db_forge", server().base());
  toasts.clear();
  ForgeScene& s = open();
  EXPECT_FALSE(list(browse(s).filters[3]));
  EXPECT_EQ(toasts, (std::vector<std::string>{nothing}));
}

TEST_F(ForgeBrowser, TheSimulatorDeletesASharedCard) {
  // Set before the forge opens; TearDown removes it, so the other tests see no delete buttons.
  setenv("VELLMOOR_SIMULATOR", "1", 1);
  store("Doomed", 2, "Bea");
  store("Kept", 2, "Bea");
  ForgeScene& s = open();
  ForgeBrowserState& b = browse(s);
  auto pick = list(b.filters[2]);
  ASSERT_TRUE(pick);
  ASSERT_EQ(b.removers.size(), 2u);
  // The two cards may be listed in either order, so the index is looked up. Removers and views run
  // in parallel, and the same index serves both.
  std::size_t doomed = pick->views[0]->card_obj->str(k::tag) == "Doomed" ? 0 : 1;
  EXPECT_EQ(b.removers[doomed]->hint, get_txt("remove"));
  server().takeLog();
  tap(b.removers[doomed]);
  settle();
  EXPECT_TRUE(pick->views[doomed]->isRemoved());
  EXPECT_TRUE(vmtest::syncRequest(*db, "GET", DbPath{"cards", "Doomed"}).isNil());
  EXPECT_TRUE(vmtest::syncRequest(*db, "GET", DbPath{"cards", "Kept"}).isTable());
  EXPECT_FALSE(question()) << "the delete builds nothing";
  tap(pick->options[0]);
  kit.frames(5);
  server().takeLog();
  pick = list(b.filters[2]);
  ASSERT_TRUE(pick);
  // No request was made for this second list, so the delete must also have taken the card out of
  // the visit's kept listing.
  EXPECT_EQ(shownTags(pick), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(requests(), 0u);
}
