// The game played through its screens, by injected taps and typing, against
// its online services as the player starts them (their command, from a
// clean folder) and as the game finds them (the settings the command wrote
// into the documents folder): the daily run's list drawn by the day's first
// player and its score on the day's board, a cloud save restored into a
// fresh documents folder, a bug report listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/daily_run.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "core/run_start.h"
#include "core/stats.h"
#include "framework/firebase.h"
#include "framework/value_json.h"
#include "platform/textfield.h"
#include "src/cloudWindow.h"
#include "src/screenDebug.h"
#include "src/screenEnd.h"
#include "src/screenEvent.h"
#include "src/screenMenu.h"
#include "src/screenStart.h"
#include "src/screen_fixture.h"
#include "src/startExtras.h"
#include "support/dbserver.h"
#include "support/services.h"

using namespace vm;

namespace {

class OnlineGame : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    services = std::make_unique<vmtest::Services>(data, std::vector<std::string>{docs, otherDocs});
    loadGame();  // the game reads the addresses the command wrote
    ASSERT_EQ(settings()->str("db_db"), services->address("db_db"));
    save_obj()->tbl(k::unlocks)->set(Key("hero_mech"), true);
  }
  void TearDown() override {
    closeAllModals();
    for (const char* key : {"db_forge", "db_coop", "db_bugs", "cloudServer", "timeServer", "moreGamesFeed"})
      settings()->remove(key);
    services.reset();
    ScreenFixture::TearDown();
  }
  MenuScreen* menu() {
    show_menu(true);
    auto s = waitFor("menu");
    return s ? menuScreenOf(*s) : nullptr;
  }
  void typeInto(const NativeTextRef& f, const std::string& text) {
    auto field = f->get();
    ASSERT_TRUE(field);
    field->focus();
    field->setText("");
    kit.type(text);
    field->blur();
    kit.frame();
  }
  CloudWindow* cloudWindow(MenuScreen* m) {
    tap(m->column.at(2));
    kit.advance(300);
    return cloudWindowOf(*m);
  }
  ConstTableRef hero(const char* tag) {
    for (const Value& h : heroes()->items())
      if (h.tablePtr()->str(k::tag) == tag) return h.asTable();
    return nullptr;
  }
  void shot(const std::string& name) {
    kit.frames(2);
    std::string path = docs + "/" + name;
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::string data = vmtest::freshDir("online-game-services");
  std::string otherDocs = vmtest::freshDir("online-game-other");
  std::unique_ptr<vmtest::Services> services;
};

}  // namespace

TEST_F(OnlineGame, ACloudSaveIsRestoredIntoAFreshDocumentsFolder) {
  save_obj()->set("customName", "Annabelle");
  save_obj()->set("diamonds", 42);
  ASSERT_TRUE(saveGlobalObj());
  MenuScreen* m = menu();
  ASSERT_TRUE(m);
  CloudWindow* w = cloudWindow(m);
  ASSERT_TRUE(w);
  typeInto(w->name, "annabelle");
  typeInto(w->pin, "2468");
  tap(w->sync);
  network();
  EXPECT_TRUE(toasted(get_txt("cloud_synced")));

  // Another machine: a fresh documents folder, pointed at the same services.
  closeAllModals();
  setDocumentsDir(otherDocs);
  setRecordDefaults();
  loadGame();
  EXPECT_NE(save_obj()->num("diamonds"), 42);
  m = menu();
  ASSERT_TRUE(m);
  w = cloudWindow(m);
  ASSERT_TRUE(w);
  typeInto(w->name, "annabelle");
  typeInto(w->pin, "2468");
  tap(w->load);
  network();
  kit.frames(5);
  auto question = std::dynamic_pointer_cast<MsgMc>(windowSlot(*m->facemc).open());
  ASSERT_TRUE(question);
  tap(question->ok);
  EXPECT_EQ(save_obj()->num("diamonds"), 42);
  EXPECT_EQ(save_obj()->str("customName"), "Annabelle");
  std::ifstream in(otherDocs + "/save04.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Annabelle"), std::string::npos);
}

TEST_F(OnlineGame, ABugReportIsUploadedAndListed) {
  save_obj()->set(k::customName, "Ada");
  chosenHero() = hero("Shiva");
  ASSERT_TRUE(chosenHero());
  login_ini(*chosenHero());
  map_rebuild(1);
  openRun();
  ASSERT_TRUE(saveGame());
  director().changeScene(kBugReportModule);
  ASSERT_TRUE(scene() && scene()->name == "debug");
  network();
  DebugScreen* d = debugScreenOf(*scene());
  ASSERT_TRUE(d);
  auto f = d->field->get();
  ASSERT_TRUE(f);
  tap(f);
  kit.type("the shop sells nothing at all");
  kit.key("enter");
  tap(d->uploadBtn);
  network();
  network();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].rfind("save uploaded:", 0), 0u);
  ASSERT_EQ(d->items.size(), 1u);
  EXPECT_EQ(d->items[0].btn->hint, "the shop sells nothing at all");
  EXPECT_EQ(d->items[0].lines[0]->text(), "Ada");
  shot("online_bug_report.png");
  chosenHero() = nullptr;
}

// The day's first player finds no list: the game draws one, writes it to
// the database and plays what it reads back; the run ends, and the end
// screen puts its score on the day's board.
TEST_F(OnlineGame, TheDailyRunIsPlayedAndItsScoreIsOnTheDaysBoard) {
  installDailyRun();
  addLoginStat("mech_lvl", 1);
  save_obj()->set(k::customName, "Ada");
  show_start();
  auto s = waitFor("start");
  ASSERT_TRUE(s);
  StartScreen* st = startScreenOf(*s);
  for (std::size_t i = 0; i < st->heads.size(); ++i)
    if (st->heads[i].hero->str(k::tag) == "Shiva") tap(st->heads[i].btn);
  ASSERT_TRUE(st->startBtn);
  tap(st->startBtn);
  auto e = waitFor("event");
  ASSERT_TRUE(e);
  for (int i = 0; i < 5; ++i) network();
  EventScreen* ev = eventScreenOf(*e);
  ASSERT_TRUE(ev);
  ASSERT_EQ(currentDailyRun()->state, DailyRun::State::Loaded);
  const std::string day = currentDailyRun()->day;
  tap(ev->options[1].btn);  // Daily Climb: the day's three previews, then Proceed
  kit.frames(3);
  ASSERT_EQ(ev->options.size(), 5u);
  tap(ev->options[3].btn);
  kit.frames(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ev->options.size(), 1u);
    tap(ev->options[0].btn);
    kit.frames(3);
  }
  ASSERT_TRUE(waitFor("map"));
  EXPECT_TRUE(login_obj()->flag(k::daily));
  EXPECT_EQ(login_obj()->str(k::_ordinaldate), day);

  // The climb ends: three floors, four kills, and the hero falls (what the
  // battle does then: the run is over and the end screen opens).
  setRunStat("floors", 3);
  setRunStat("kills", 4);
  login_obj()->set(k::dead, true);
  show_end();
  ASSERT_TRUE(waitFor("end"));
  network();
  EXPECT_TRUE(toasted("Submitted: Scores"));
  EndScreen* end = endScreenOf(*scene());
  ASSERT_TRUE(end);
  tap(end->top100);  // the day's board
  network();
  kit.frames(3);
  ASSERT_EQ(end->board->shown.size(), 1u);
  EXPECT_EQ(end->board->shown[0].name, "Ada");
  shot("online_daily_board.png");
  // The board is the day's, in the services' database.
  Value board = vmtest::syncRequest(*database("db"), "GET", DbPath{"daily", day, "scores"});
  ASSERT_TRUE(board.isTable());
  EXPECT_EQ(board.asTable()->fieldCount(), 1u);
  dailyHooks() = DailyHooks();
  currentDailyRun().reset();
  forgetWelcomeEvent();
}
