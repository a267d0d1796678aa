// The Daily Climb played through the screens: a run start from the start
// screen's Start, the day named by our loopback time service and its
// modifiers read from our loopback database, the Welcome event's daily
// list drawn by the event screen with its dimmed previews, Proceed leading
// through the chain one modifier at a time, and the last one opening the
// map with the run's daily marks; without the network Proceed stays dimmed.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/daily_run.h"
#include "core/packs.h"
#include "core/run_start.h"
#include "core/stats.h"
#include "framework/firebase.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "src/screenEvent.h"
#include "src/screenStart.h"
#include "support/dbserver.h"
#include "timesrv/time_server.h"

using namespace vm;

namespace {

vmtest::DbServer& db() { return vmtest::DbServer::shared(); }

vmtools::TimeServer& timeService() {
  static vmtools::TimeServer* s = [] {
    auto* t = new vmtools::TimeServer({.testSwitches = true});
    t->start();
    return t;
  }();
  return *s;
}

class DailyClimb : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    standIns.add("src/screenMap", "map");
    installDailyRun();
    save_obj()->tbl(k::unlocks)->set(Key("hero_mech"), true);
    addLoginStat("mech_lvl", 1);  // the class may play the day
    day = "2026-" + std::to_string(::getpid() % 900 + 100);
    timeService().setDay(day);
    settings()->set(kTimeServerSetting, timeService().base());
    settings()->set("db_db", db().base());
  }
  void TearDown() override {
    dailyHooks() = DailyHooks();
    currentDailyRun().reset();
    forgetWelcomeEvent();
    settings()->remove(kTimeServerSetting);
    ScreenFixture::TearDown();
  }
  void putDay(const char* mods) {
    firebase(db().base())->put(DbPath{"daily", day, "mods"}, *parseJson(mods), DbQuery{}, [](const DbResult&) {});
    network();
  }
  // Start on the start screen, then the Welcome event.
  EventScreen* welcome() {
    show_start();
    auto s = waitFor("start");
    if (!s) return nullptr;
    StartScreen* st = startScreenOf(*s);
    for (std::size_t i = 0; i < st->heads.size(); ++i)
      if (st->heads[i].hero->str(k::tag) == "Shiva") tap(st->heads[i].btn);
    if (!st->startBtn) return nullptr;
    tap(st->startBtn);
    auto e = waitFor("event");
    network();
    return e ? eventScreenOf(*e) : nullptr;
  }
  std::vector<std::string> captions(const EventScreen& ev) {
    std::vector<std::string> out;
    for (const auto& o : ev.options) out.push_back(o.record->str(k::txt));
    return out;
  }
  void shot(const std::string& name) {
    std::string path = docs + "/" + name;
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string day;
};

}  // namespace

TEST_F(DailyClimb, TheDaysModifiersArePlayedOneAfterTheOtherIntoTheMap) {
  putDay(R"([{"tag":"Watchful Owl","ctype":3},{"tag":"Prism","ctype":4},{"tag":"Lean Rewards","ctype":5}])");
  EventScreen* ev = welcome();
  ASSERT_TRUE(ev);
  ASSERT_EQ(ev->options.size(), 5u);
  EXPECT_FALSE(ev->options[1].record->flag(k::disabled));
  tap(ev->options[1].btn);  // Daily Climb
  kit.frames(3);
  ASSERT_EQ(captions(*ev),
            (std::vector<std::string>{"[Lean Rewards]", "[Prism]", "[Watchful Owl]", "[Proceed]", "[Back]"}));
  // The previews are dark and refuse taps; Proceed is open.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ev->options[i].dtxt->alpha, 0.5) << i;
  EXPECT_FALSE(ev->options[3].record->flag(k::disabled));
  shot("daily_previews.png");
  tap(ev->options[0].btn);
  kit.frames(3);
  EXPECT_EQ(ev->options.size(), 5u);
  EXPECT_FALSE(login_obj()->flag(k::daily));

  // Proceed, then the chain: one modifier at a time, in the stored order.
  tap(ev->options[3].btn);
  kit.frames(3);
  for (const char* tag : {"Watchful Owl", "Prism", "Lean Rewards"}) {
    ASSERT_EQ(ev->options.size(), 1u) << tag;
    EXPECT_EQ(ev->options[0].record->str(k::tag), tag);
    EXPECT_FALSE(ev->options[0].record->has(k::txt));
    if (std::string(tag) == "Prism") shot("daily_chain.png");
    tap(ev->options[0].btn);
    kit.frames(3);
    if (std::string(tag) != "Lean Rewards") {
      EXPECT_EQ(scene()->name, "event") << tag;
    }
  }
  ASSERT_TRUE(waitFor("map"));
  const Table& run = *login_obj();
  EXPECT_TRUE(run.flag(k::daily));
  EXPECT_EQ(run.str(k::_ordinaldate), day);
  ConstTableRef mods = run.tbl(k::mods);
  ASSERT_TRUE(mods);
  std::vector<std::string> ids;
  for (const Value& v : mods->items()) ids.push_back(v.asString());
  EXPECT_EQ(ids, (std::vector<std::string>{"watchful_owl", "prism", "lean_rewards"}));
  EXPECT_TRUE(run.tbl(k::relics)->has(Key("Prism Lens")));
}

TEST_F(DailyClimb, WithoutTheServicesProceedSaysSoAndTheOtherModesWork) {
  // A service that does not answer: its hint says so, with how to start ours.
  settings()->set(kTimeServerSetting, "http://127.0.0.1:" + std::to_string(db().port() == 1 ? 2 : 1));
  EventScreen* silent = welcome();
  ASSERT_TRUE(silent);
  EXPECT_EQ(currentDailyRun()->proceed->str(k::hint), get_txt(kOnlineSilent));
  // No address at all.
  settings()->remove(kTimeServerSetting);
  EventScreen* ev = welcome();
  ASSERT_TRUE(ev);
  tap(ev->options[1].btn);
  kit.frames(3);
  ASSERT_EQ(captions(*ev), (std::vector<std::string>{"[Proceed]", "[Back]"}));
  EXPECT_TRUE(ev->options[0].record->flag(k::disabled));
  EXPECT_EQ(ev->options[0].record->str(k::hint), get_txt(kOnlineNeeded));
  {
    double x = 0, y = 0;
    ev->options[0].btn->obj->localToContent(0, 0, x, y);
    kit.hover(x, y);
    kit.frames(3);
  }
  shot("daily_waiting.png");
  tap(ev->options[0].btn);
  kit.frames(3);
  EXPECT_EQ(captions(*ev), (std::vector<std::string>{"[Proceed]", "[Back]"}));
  // Back, and Standard goes on as ever.
  tap(ev->options[1].btn);
  kit.frames(3);
  ASSERT_EQ(ev->options.size(), 5u);
  tap(ev->options[0].btn);
  kit.frames(3);
  EXPECT_GE(ev->options.size(), 5u);
  EXPECT_FALSE(login_obj()->flag(k::daily));
}
