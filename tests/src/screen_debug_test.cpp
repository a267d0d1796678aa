// The bug-report screen opened through the scene switcher over the shipped
// catalogue and our loopback database, driven by injected taps, typing,
// drags and keys: the field's filter and limit, the upload and its prompt,
// the row of uploads and whose are listed, loading and deleting in the
// simulator, the failures. Screenshots are saved for a look.
#include "src/screenDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/bug_report.h"
#include "core/loot.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "framework/firebase.h"
#include "framework/value_json.h"
#include "platform/textfield.h"
#include "framework/tavikHints.h"
#include "screen_fixture.h"
#include "src/screenStart.h"
#include "src/startExtras.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

class BugScreen : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    unsetenv("VELLMOOR_SIMULATOR");
    save_obj()->tbl(k::unlocks)->set(Key("hero_mech"), true);
    save_obj()->set(k::customName, "Ada");
    useDb("");
    db = firebase(server().base());
    vmtest::syncRequest(*db, "DELETE", DbPath{"saves"});
    for (const Value& h : heroes()->items())
      if (h.tablePtr()->str(k::tag) == "Shiva") chosenHero() = h.asTable();
    ASSERT_TRUE(chosenHero());
    server().takeLog();
  }
  void TearDown() override {
    unsetenv("VELLMOOR_SIMULATOR");
    settings()->remove("db_forge");
    chosenHero() = nullptr;
    ScreenFixture::TearDown();
  }
  void useDb(const std::string& mode) { settings()->set("db_forge", server().base(mode)); }

  // A run of the hero on its first map, saved as the class's run file,
  // with both loot pools and a battle under way.
  void saveRun() {
    login_ini(*chosenHero());
    fillCardLoot();
    fillRelicLoot();
    map_rebuild(1);
    login_obj()->set(k::game, parseJson(R"({"turn":2,"hand":[{"tag":"Strike"}]})")->asTable());
    openRun();
    ASSERT_TRUE(saveGame());
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(docs) / runFileName("mech")));
  }
  DebugScreen* open() {
    director().changeScene(kBugReportModule);
    auto s = scene();
    EXPECT_TRUE(s && s->name == "debug");
    network();
    return s ? debugScreenOf(*s) : nullptr;
  }
  platform::TextFieldRef field(DebugScreen* d) { return d->field ? d->field->get() : nullptr; }
  void typeProblem(DebugScreen* d, const std::string& text) {
    auto f = field(d);
    ASSERT_TRUE(f);
    tap(f);
    ASSERT_TRUE(f->hasFocus());
    kit.type(text);
    kit.key("enter");
  }
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    TableRef seen = server().takeLog();
    for (const Value& v : seen->items()) out.push_back(v.get("method").asString());
    return out;
  }
  // An upload of another record straight into the database.
  std::string putSave(const std::string& key, const std::string& json) {
    vmtest::syncRequest(*db, "PUT", DbPath{"saves", key}, *parseJson(json));
    return key;
  }
  void shot(const std::string& name) {
    std::string path = docs + "/" + name;
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::shared_ptr<Firebase> db;
};

TEST_F(BugScreen, TheStartScreensColumnOpensItAndEscapeLeaves) {
  show_start(true);
  auto s = waitFor("start");
  ASSERT_TRUE(s);
  StartScreen* st = startScreenOf(*s);
  ASSERT_TRUE(st);
  kit.advance(2000);
  tap(st->heads[0].btn);
  StartExtras* x = startExtrasOf(*st);
  ASSERT_TRUE(x && x->debug);
  tap(x->debug);
  auto d = waitFor("debug");
  ASSERT_TRUE(d);
  DebugScreen* bug = debugScreenOf(*d);
  ASSERT_TRUE(bug && bug->instruction && bug->uploadBtn && bug->exitBtn);
  EXPECT_EQ(bug->instruction->text(),
            "Write about your problem and then hit button on left to upload your save for debuggin");
  EXPECT_EQ(bug->uploadBtn->hint, get_txt("upload"));
  // The field spans the screen right of the upload button.
  auto f = field(bug);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->fieldWidth(), contentW - 120 * scaleGraphics, 1);
  network();
  EXPECT_EQ(methods(), (std::vector<std::string>{"GET"}));  // the list at once
  // The column's hint stays with the start screen.
  EXPECT_FALSE(hintGroup().tfHint && hintGroup().tfHint->isVisible);
  shot("bug_report_empty.png");
  kit.key("escape");
  EXPECT_TRUE(waitFor("start"));
}

TEST_F(BugScreen, TheFieldDeletesDotsAndSlashesAndHasALimit) {
  DebugScreen* d = open();
  ASSERT_TRUE(d);
  typeProblem(d, "a/b.c\\d");
  EXPECT_EQ(field(d)->text(), "abcd");
  field(d)->setText("");
  typeProblem(d, std::string(kProblemMaxBytes + 40, 'x'));
  EXPECT_EQ(field(d)->text().size(), kProblemMaxBytes);
  EXPECT_EQ(scene()->name, "debug");  // Return and typing stay here
}

TEST_F(BugScreen, AnUploadSendsTheSaveAndTheRowShowsIt) {
  saveRun();
  DebugScreen* d = open();
  ASSERT_TRUE(d);
  methods();
  // Nine bytes: the field asks for more and nothing is sent.
  typeProblem(d, "too short");
  tap(d->uploadBtn);
  network();
  EXPECT_EQ(field(d)->text(), kProblemPrompt);
  tap(d->uploadBtn);  // the prompt itself is not sent either
  network();
  EXPECT_EQ(methods(), std::vector<std::string>{});

  field(d)->setText("");
  typeProblem(d, "the shop sells nothing at all");
  tap(d->uploadBtn);
  network();
  network();
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "PUT", "GET"}));
  ASSERT_EQ(toasts.size(), 1u);
  ASSERT_EQ(toasts[0].rfind("save uploaded:", 0), 0u);
  std::string key = toasts[0].substr(14);
  Value stored = vmtest::syncRequest(*db, "GET", DbPath{"saves", key});
  ASSERT_TRUE(stored.isTable());
  EXPECT_TRUE(stored.get("cloot").isNil());
  EXPECT_TRUE(stored.get("rloot").isNil());
  EXPECT_TRUE(stored.get("game").isNil());
  EXPECT_GT(stored.get("timestamp").asNumber(), 1.6e12);
  EXPECT_EQ(stored.get("problem").asString(), "the shop sells nothing at all");
  EXPECT_EQ(stored.get("player").asString(), "Ada");

  ASSERT_EQ(d->items.size(), 1u);
  const DebugScreen::Item& item = d->items[0];
  EXPECT_EQ(item.key, key);
  EXPECT_EQ(item.btn->hint, "the shop sells nothing at all");
  ASSERT_EQ(item.lines.size(), 7u);
  std::size_t deck = login_obj()->tbl(k::deck)->size();
  EXPECT_EQ(item.lines[0]->text(), "Ada");
  EXPECT_EQ(item.lines[3]->text(), "deck: " + std::to_string(deck));
  EXPECT_EQ(item.lines[4]->text(), "");  // not dead
  EXPECT_FALSE(item.minus);                  // no delete outside the simulator
  shot("bug_report_uploaded.png");
}

TEST_F(BugScreen, WithoutASaveOrWithABrokenOneNothingIsSent) {
  DebugScreen* d = open();
  ASSERT_TRUE(d);
  methods();
  typeProblem(d, "the game froze on the map");
  tap(d->uploadBtn);
  network();
  EXPECT_EQ(toasts, (std::vector<std::string>{"no save"}));
  ASSERT_TRUE(saveFile(runFileName("mech"), "{\"class\":\"mech\",\"deck\":["));
  toasts.clear();
  tap(d->uploadBtn);
  network();
  EXPECT_EQ(toasts, (std::vector<std::string>{"your save cannot be read - not uploaded"}));
  EXPECT_EQ(methods(), std::vector<std::string>{});
}

TEST_F(BugScreen, AFailedUploadIsNotReportedAsDone) {
  saveRun();
  struct Case {
    const char* mode;
    std::vector<std::string> toasts;
    std::vector<std::string> methods;
  };
  const Case cases[] = {
      // A network error: the console says so and the row is asked for again.
      {"__drop", {}, {"POST", "GET"}},
      // An answer without a key: no time and no new list.
      {"__null", {"save not uploaded: no key in the answer"}, {"POST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    useDb(c.mode);
    DebugScreen* d = open();
    ASSERT_TRUE(d);
    methods();
    toasts.clear();
    lines.clear();
    typeProblem(d, "my relics vanished");
    tap(d->uploadBtn);
    network();
    network();
    EXPECT_EQ(toasts, c.toasts);
    // (a dropped connection may be tried once more by the transport)
    std::vector<std::string> seen = methods();
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, c.methods);
    EXPECT_TRUE(d->items.empty());
  }
  bool said = false;
  for (const auto& l : lines) said = said || l == "Network error!";
  EXPECT_FALSE(said);  // the last case was no network error
}

TEST_F(BugScreen, OutsideTheSimulatorOnlyOwnUploadsAreListedAndNoneLoads) {
  saveRun();
  const std::string run = dumpJson(Value(login_obj()));
  auto as = [&](const std::string& player) {
    TableRef r = parseJson(run)->asTable();
    r->set("player", player);
    r->set("problem", "from " + player);
    return dumpJson(Value(r));
  };
  putSave("-a1", as("Ada"));
  putSave("-b1", as("Bob"));
  putSave("-a2", as("Ada"));
  DebugScreen* d = open();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->items.size(), 2u);
  EXPECT_EQ(d->items[0].key, "-a2");  // newest first
  EXPECT_EQ(d->items[1].key, "-a1");
  login_obj()->set(k::hp, 3);
  tap(d->items[0].btn);
  kit.frames(30);
  EXPECT_EQ(toasts, (std::vector<std::string>{"this is someone else save", "if you load it - it will remove yours",
                                              "I disabled this option for non-developers for now"}));
  EXPECT_EQ(scene()->name, "debug");
  EXPECT_EQ(login_obj()->num(k::hp), 3);

  // A player without a name sees none.
  save_obj()->remove(k::customName);
  d = open();
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->items.empty());
}

TEST_F(BugScreen, TheSimulatorListsEveryUploadLoadsRunsAndDeletes) {
  setenv("VELLMOOR_SIMULATOR", "1", 1);
  saveRun();
  TableRef mine = parseJson(dumpJson(Value(login_obj())))->asTable();
  mine->set("player", "Bob");
  mine->set("problem", "boss hits twice");
  mine->set(k::hp, 17);
  putSave("-a1", dumpJson(Value(mine)));
  putSave("-a2", R"({"class":"mech","player":"Eve","hp":5,"hpmax":9,"deck":"none","dead":true})");
  mine->remove("problem");
  mine->remove("player");
  putSave("-a3", dumpJson(Value(mine)));
  for (int i = 4; i <= 9; ++i) putSave("-a" + std::to_string(i), R"({"class":"nobody","hp":1})");
  DebugScreen* d = open();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->items.size(), 9u);
  for (const auto& item : d->items) EXPECT_TRUE(item.minus);
  EXPECT_EQ(d->items[6].key, "-a3");
  EXPECT_EQ(d->items[6].btn->hint, get_txt("save"));
  EXPECT_EQ(d->items[7].lines[4]->text(), "dead: true");
  shot("bug_report_simulator.png");

  // Dragging moves the row sideways; a rebuild puts it back.
  double x0 = d->row->x;
  kit.drag(900, 500, 700, 500, 8);
  EXPECT_NEAR(d->row->x, x0 - 200, 1);
  shot("bug_report_dragged.png");

  // A record that does not read as a run is refused and never loaded.
  toasts.clear();
  login_obj()->set(k::hp, 3);
  d->rebuildRow();
  network();
  EXPECT_NEAR(d->row->x, x0, 0.01);
  tap(d->items[7].btn);
  kit.frames(10);
  EXPECT_EQ(toasts, (std::vector<std::string>{"this save is no run - not loaded"}));
  EXPECT_EQ(login_obj()->num(k::hp), 3);

  // The developer's delete.
  methods();
  tap(d->items[7].minus);
  network();
  network();
  EXPECT_EQ(methods(), (std::vector<std::string>{"DELETE", "GET"}));
  EXPECT_EQ(d->items.size(), 8u);
  EXPECT_TRUE(vmtest::syncRequest(*db, "GET", DbPath{"saves", "-a2"}).isNil());

  // A run loads as a modded run and the map opens.
  toasts.clear();
  DebugScreen::Item bobs = d->items.back();
  ASSERT_EQ(bobs.key, "-a1");
  tap(bobs.btn);
  EXPECT_EQ(toasts, (std::vector<std::string>{"you loaded modded save - no global scores on this one"}));
  EXPECT_TRUE(waitFor("map"));
  EXPECT_EQ(login_obj()->num(k::hp), 17);
  EXPECT_TRUE(login_obj()->flag(k::cheat));
}

}  // namespace
