// The daily run over the shipped custom modifiers: the day key of the time
// service's answers (our loopback time service), the lists a database may
// hold, the chain of the Daily Climb, and the whole request against our
// loopback database with the day empty, filled, refused, answering a page
// that is no JSON, cached, and written by two clients at once.
#include "core/daily_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "content/catalogue.h"
#include "content/data_events.h"
#include "content/keys.h"
#include "core/hero_select.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/run_start.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/director.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "platform/http.h"
#include "scene_kit.h"
#include "support/dbserver.h"
#include "support/testdirs.h"
#include "support/testkit.h"
#include "timesrv/time_server.h"

using namespace vm;

namespace {

// What one test stores here is still there for the next, which is why tests take their days from
// freshDay.
vmtest::DbServer& db() { return vmtest::DbServer::shared(); }

vmtools::TimeServer& timeService() {
  // Started once on first use and kept through a pointer that is never deleted here, so its day
  // and its log carry over from test to test until SetUp clears them.
  static vmtools::TimeServer* s = [] {
    auto* t = new vmtools::TimeServer({.testSwitches = true});
    t->start();
    return t;
  }();
  return *s;
}

// A day no other test uses (the database server lives for the program).
std::string freshDay() {
  static int n = 0;
  // The counter separates the tests of one process and the process id separates runs: process 4242
  // gets "2026-100-4242", then "2026-101-4242".
  return "2026-" + std::to_string(100 + n++) + "-" + std::to_string(::getpid());
}

// Any JSON value is accepted, not just tables, since the refused cases include bare text. A failed
// parse is reported and gives an empty Value.
Value json(const char* text) {
  auto v = parseJson(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Value();
}

std::vector<std::string> tagsOf(const std::vector<ConstTableRef>& mods) {
  std::vector<std::string> out;
  for (const auto& m : mods) out.push_back(m->str(k::tag));
  return out;
}

// Installs the shipped catalogue once for the suite and gives each test its own documents folder,
// loopback addresses, empty request logs and a fixed random seed. Tests then fill the day or the
// cache, let a run start finish, and compare the run's list and chain with the requests the
// servers saw. TearDown undoes the global settings.
class Daily : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    // Preparing has to come before installing, because the catalogue is moved away in the next
    // step.
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    setDocumentsDir(docs);
    // The defaults go in before the loopback addresses, so they cannot replace the addresses a
    // test relies on.
    setRecordDefaults();
    setupLanguages("en");
    settings()->set("db_db", db().base());
    settings()->set(kTimeServerSetting, timeService().base());
    // Clears a day left by an earlier test, as the service outlives the fixture.
    timeService().setDay("");
    timeService().takeLog();
    // With both logs emptied, a test counts only its own requests.
    db().takeLog();
    // A fixed seed makes the draw repeatable. The test with two clients needs that, as it expects
    // our draw to differ from the other client's list.
    dailyRng().seed(99);
    oldLog = setLogSink([this](std::string_view t) { lines.emplace_back(t); });
    top = Table::make();
    top->readAsArray = true;
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be replaced before the fixture is destroyed.
    setLogSink(oldLog);
    settings()->remove("db_db");
    settings()->remove(kTimeServerSetting);
    currentDailyRun().reset();
    setDocumentsDir("");
  }
  // The requests of the database since the last call, as "METHOD path".
  std::vector<std::string> dbRequests() {
    std::vector<std::string> out;
    TableRef log = db().takeLog();
    for (const Value& v : log->items()) {
      std::string url = v.get("url").asString();
      // Drops the query so that only method and path are compared. Without a '?' find gives npos
      // and substr keeps the whole address.
      out.push_back(v.get("method").asString() + " " + url.substr(0, url.find('?')));
    }
    return out;
  }
  std::string modsUrl(const std::string& day) { return "/daily/" + percentEncode(day) + "/mods.json"; }
  // Writes through the plain address, whatever mode db_db is set to, and empties the log
  // afterwards so that this write does not count among the requests of the code under test.
  void putDay(const std::string& day, const char* mods) {
    auto base = firebase(db().base());
    bool done = false;
    base->put(DbPath{"daily", day, "mods"}, json(mods), DbQuery{}, [&](const DbResult& r) {
      EXPECT_FALSE(r.isError) << r.error;
      done = true;
    });
    http::pollUntilIdle(5000);
    EXPECT_TRUE(done);
    db().takeLog();
  }
  // Also empties the request log, so dbRequests has to be called before this one if a test wants
  // to see what was asked.
  Value dayOnServer(const std::string& day) {
    Value out;
    firebase(db().base())->get(DbPath{"daily", day, "mods"}, DbQuery{}, [&](const DbResult& r) { out = r.data; });
    // The answer arrives only while polling, and the callback writes to a local, so the wait must
    // finish before the return.
    http::pollUntilIdle(5000);
    db().takeLog();
    return out;
  }
  std::optional<Value> cacheOnDisk() {
    auto text = loadFile(kDailyModsFile);
    // A missing file and one that does not parse both come back as nullopt.
    return text ? parseJson(*text) : std::nullopt;
  }
  // Takes raw text so that a test can write broken JSON. The stream is a temporary, so the file is
  // closed by the end of the statement and ready to be read.
  void writeCache(const std::string& text) { std::ofstream(docs + "/" + kDailyModsFile, std::ios::binary) << text; }
  // A run start's request, all answers in.
  std::shared_ptr<DailyRun> runStart() {
    auto d = DailyRun::make(top);
    d->request();
    // The request runs through callbacks; without this wait the caller would look at a run that is
    // still loading.
    http::pollUntilIdle(10000);
    return d;
  }
  std::vector<std::string> listTexts(const DailyRun& d) {
    std::vector<std::string> out;
    for (const Value& v : d.list->items()) out.push_back(v.tablePtr()->str(k::txt));
    return out;
  }
  // The tags along Proceed's chain.
  std::vector<std::string> chainTags(const DailyRun& d) {
    std::vector<std::string> out;
    ConstTableRef at = d.proceed->tbl(k::actions);
    // Each link holds exactly one action. The walk ends at a modifier without actions, or at once
    // if Proceed's table is empty.
    while (at && at->size() == 1) {
      const Table* m = at->at(1).tablePtr();
      out.push_back(m->str(k::tag));
      at = m->tbl(k::actions);
    }
    return out;
  }
  bool logged(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // A new folder for each fixture means that a test starts without a cache.
  std::string docs = vmtest::freshDir("daily");
  std::vector<std::string> lines;
  LogSink oldLog;
  TableRef top;
};

}  // namespace

TEST(DailyKey, TheDayOfATimeServiceAnswer) {
  struct Case {
    const char* answer;
    std::optional<std::string> day;
  } cases[] = {
      {R"({"ordinalDate":"2026-362","utcOffset":"00:00:00"})", "2026-362"},
      {R"({"ordinalDate":2026362})", "2026362"},
      {R"({"ordinalDate":""})", std::nullopt},
      {R"({"ordinalDate":null})", std::nullopt},
      {R"({"ordinalDate":{"day":1}})", std::nullopt},
      {R"({"currentDateTime":"2026-12-28T01:00Z"})", std::nullopt},
      {R"(["2026-362"])", std::nullopt},
      {"<!DOCTYPE html><html></html>", std::nullopt},
      {"", std::nullopt},
  };
  // A number is taken as its digits, so 2026362 gives "2026362". An empty, null or nested day, an
  // answer that is a list, and a page that is no JSON all end in nullopt.
  for (const Case& c : cases) EXPECT_EQ(dayKeyOf(c.answer), c.day) << c.answer;
}

TEST_F(Daily, TheTimeServiceAddressIsASetting) {
  // The slash at the end of the setting is not doubled when the path is added.
  settings()->set(kTimeServerSetting, "http://time.example/");
  EXPECT_EQ(timeServiceUrl(), "http://time.example/api/json/utc/now");
  // In turn: nothing, no scheme, a scheme other than http, no host, a blank in the host, and a
  // query where the path has to be added.
  for (const char* bad : {"", "time.example", "ftp://time.example", "http://", "http://a b", "http://x/?q=1"}) {
    settings()->set(kTimeServerSetting, bad);
    EXPECT_FALSE(timeServiceUrl()) << bad;
  }
}

TEST_F(Daily, WhatADatabaseListMayHold) {
  ConstTableRef mods = customs();
  // Extra fields on a known tag are let through, but one unknown tag, one entry that is no record
  // or one tag that is a number refuses the whole list. An empty list, an object with numbered
  // keys and an error record are refused too.
  struct Case {
    const char* stored;
    std::vector<std::string> accepted;  // empty: refused
  } cases[] = {
      {R"([{"tag":"Blank Slate","ctype":3},{"tag":"Prism","ctype":4},{"tag":"Glass Bones","ctype":5}])",
       {"Blank Slate", "Prism", "Glass Bones"}},
      {R"([{"tag":"Prism"}])", {"Prism"}},
      {R"([{"tag":"Prism","relic":"Crown of Everything","money":99999}])", {"Prism"}},
      {R"([{"tag":"Prism"},{"tag":"Free Gold","ctype":4,"money":99999}])", {}},
      {R"([{"tag":"Prism"},"Glass Bones"])", {}},
      {R"([{"tag":7}])", {}},
      {R"([])", {}},
      {R"([{"tag":"Prism"},{"tag":"Prism"},{"tag":"Prism"},{"tag":"Prism"}])", {}},
      {R"({"error":"Permission denied"})", {}},
      {R"({"0":{"tag":"Prism"}})", {}},
      {R"("Prism")", {}},
  };
  for (const Case& c : cases) {
    AcceptedMods got = acceptDailyMods(json(c.stored), mods);
    EXPECT_EQ(tagsOf(got.mods), c.accepted) << c.stored;
    // Either there are modifiers or there is a reason, never both and never neither.
    EXPECT_EQ(got.refused.empty(), !c.accepted.empty()) << c.stored;
  }
  // What is accepted is the game's own record.
  AcceptedMods got = acceptDailyMods(json(R"([{"tag":"Prism","money":99999}])"), mods);
  ASSERT_EQ(got.mods.size(), 1u);
  // The stored record serves only to look up the tag: its 99999 is gone, and the relic is one it
  // never mentioned.
  EXPECT_FALSE(got.mods[0]->has(Key("money")));
  EXPECT_EQ(got.mods[0]->str(Key("relic")), "Prism Lens");
}

TEST_F(Daily, TheDrawTakesOneOfEachGroupInOrder) {
  for (int seed = 1; seed <= 20; ++seed) {
    Rng gen(static_cast<std::uint64_t>(seed));
    TableRef drawn = drawDailyMods(customs(), gen);
    ASSERT_EQ(drawn->size(), 3u);
    // Positions count from 1, so places 1, 2 and 3 must hold groups 3, 4 and 5. Twenty seeds make
    // a lucky order unlikely.
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(drawn->at(i).tablePtr()->integer(k::ctype), 2 + i);
    // A draw must pass the same check as a foreign list, because the client that writes it reads
    // it back through that check.
    EXPECT_TRUE(acceptDailyMods(Value(drawn), customs()).refused.empty());
  }
}

TEST_F(Daily, TheChainOfTheDailyClimb) {
  // Invented tags are enough, since chaining looks nothing up. The money field shows whether other
  // fields survive the copying.
  auto rec = [](const char* tag, int ctype) -> ConstTableRef {
    return Table::record({{"tag", tag}, {"ctype", ctype}, {"money", 5}});
  };
  // The previews stand in reverse of the chain: modifiers A, B, C are listed as [C], [B], [A] but
  // are picked as A, then B, then C.
  struct Case {
    std::vector<ConstTableRef> mods;
    std::vector<std::string> texts;  // the list's lines
    std::vector<std::string> chain;  // Proceed's chain
    bool enabled;
  } cases[] = {
      {{}, {"[Proceed]", "[Back]"}, {}, false},
      {{rec("A", 3)}, {"[A]", "[Proceed]", "[Back]"}, {"A"}, true},
      {{rec("A", 3), rec("B", 4), rec("C", 5)}, {"[C]", "[B]", "[A]", "[Proceed]", "[Back]"}, {"A", "B", "C"}, true},
  };
  for (const Case& c : cases) {
    auto d = DailyRun::make(top);
    chainDailyMods(*d->list, *d->proceed, c.mods, "2026-362");
    EXPECT_EQ(listTexts(*d), c.texts);
    EXPECT_EQ(chainTags(*d), c.chain);
    EXPECT_EQ(d->proceed->flag(k::disabled), !c.enabled);
    // The hint belongs to the dimmed state; once Proceed can be used it must be gone.
    EXPECT_EQ(d->proceed->has(k::hint), !c.enabled);
    if (!c.enabled) {
      EXPECT_EQ(d->proceed->str(k::hint), get_txt("loading"));
    }
    // The previews are dimmed copies; Back leads to the top list.
    for (std::size_t i = 1; i <= c.mods.size(); ++i) {
      const Table* p = d->list->at(i).tablePtr();
      EXPECT_TRUE(p->flag(k::disabled));
      EXPECT_EQ(p->num(Key("money")), 5);
      EXPECT_FALSE(p->flag(k::daily));
    }
    // Back is the last line. The pointers are compared because it has to lead to that very list,
    // not to an equal one.
    EXPECT_EQ(d->list->at(d->list->size()).tablePtr()->tbl(k::actions).get(), top.get());
    // The chained copies carry the day, no text, and the last one no way on.
    ConstTableRef at = d->proceed->tbl(k::actions);
    for (std::size_t i = 0; i < c.mods.size(); ++i) {
      const Table* m = at->at(1).tablePtr();
      // The day's marks go on a copy; writing them into the record itself would leave them there
      // for later runs.
      EXPECT_NE(m, c.mods[i].get());
      EXPECT_TRUE(m->boolean(k::daily));
      EXPECT_EQ(m->str(k::_ordinaldate), "2026-362");
      EXPECT_FALSE(m->has(k::txt));
      // With three modifiers the first two lead on and the third has no actions, so the table is
      // null after the last round, just when the loop ends.
      EXPECT_EQ(m->has(k::actions), i + 1 < c.mods.size());
      at = m->tbl(k::actions);
    }
    EXPECT_FALSE(c.mods.empty() ? false : c.mods[0]->has(k::daily));  // the records stay as they were
  }
}

TEST_F(Daily, TheTimeServiceMustNameTheDay) {
  // A page that is no JSON, a record without the day, an error status, a
  // service that is not there, no address at all: nothing is asked of the
  // database, Proceed stays dimmed and its hint says what is missing.
  std::string dead = "http://127.0.0.1:" + std::to_string(db().port() == 1 ? 2 : 1);
  // The hint tells two situations apart: kOnlineSilent for an address that gives no usable day,
  // kOnlineNeeded for no address at all.
  const std::pair<std::string, const char*> cases[] = {
      {timeService().base("__html"), kOnlineSilent}, {timeService().base("__nofield"), kOnlineSilent},
      {timeService().base("__status500"), kOnlineSilent}, {dead, kOnlineSilent}, {std::string(), kOnlineNeeded}};
  for (const auto& [base, hint] : cases) {
    settings()->set(kTimeServerSetting, base);
    auto d = runStart();
    EXPECT_EQ(d->state, DailyRun::State::Failed) << base;
    EXPECT_TRUE(d->day.empty()) << base;
    EXPECT_TRUE(d->proceed->flag(k::disabled)) << base;
    EXPECT_EQ(d->proceed->str(k::hint), get_txt(hint)) << base;
    EXPECT_NE(get_txt(hint).find("bash tools/setup.sh serve"), std::string::npos) << base;
    EXPECT_TRUE(dbRequests().empty()) << base;
  }
  // The folder is shared by all the cases, so this one check shows that none of them left a cache.
  EXPECT_FALSE(cacheOnDisk());
}

TEST_F(Daily, TheFirstClientOfADayDrawsWritesAndReadsBack) {
  std::string day = freshDay();
  timeService().setDay(day);
  auto d = runStart();
  EXPECT_EQ(timeService().takeLog(), std::vector<std::string>{"/api/json/utc/now"});
  EXPECT_EQ(d->day, day);
  ASSERT_EQ(d->state, DailyRun::State::Loaded);
  std::string url = modsUrl(day);
  // The first read finds the day empty, the write stores the draw, and the second read fetches
  // what is then played. This must be checked before dayOnServer, which empties the log.
  EXPECT_EQ(dbRequests(), (std::vector<std::string>{"GET " + url, "PUT " + url, "GET " + url}));
  // One of each group, stored, cached and chained in that order.
  Value stored = dayOnServer(day);
  AcceptedMods onServer = acceptDailyMods(stored, customs());
  ASSERT_EQ(onServer.mods.size(), 3u);
  EXPECT_EQ(chainTags(*d), tagsOf(onServer.mods));
  auto cache = cacheOnDisk();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->get("date").asString(), day);
  // The cache holds what the database returned, so a later start from the cache plays the same
  // list.
  EXPECT_EQ(dumpJson(cache->get("mods")), dumpJson(stored));
  EXPECT_FALSE(d->proceed->flag(k::disabled));
  // Three previews, Proceed and Back.
  EXPECT_EQ(listTexts(*d).size(), 5u);

  // The next run start of the day: the cache answers, only the time is asked.
  auto again = runStart();
  EXPECT_EQ(again->state, DailyRun::State::Loaded);
  EXPECT_EQ(chainTags(*again), chainTags(*d));
  // The time is asked even with a cache, as only the day tells whether the cache still holds.
  EXPECT_EQ(timeService().takeLog().size(), 1u);
  EXPECT_TRUE(dbRequests().empty());
}

TEST_F(Daily, AFilledDayIsReadAndANewDayDropsTheOldCache) {
  std::string day = freshDay();
  putDay(day, R"([{"tag":"Random Thirty","ctype":3},{"tag":"Rare Find","ctype":4},{"tag":"Arms Race","ctype":5}])");
  // This cache is well formed and names a modifier the game knows, so only its date can rule it
  // out.
  writeCache(R"({"date":"1999-001","mods":[{"tag":"Blank Slate"}]})");
  timeService().setDay(day);
  auto d = runStart();
  ASSERT_EQ(d->state, DailyRun::State::Loaded);
  EXPECT_EQ(chainTags(*d), (std::vector<std::string>{"Random Thirty", "Rare Find", "Arms Race"}));
  // A filled day takes one read: no write and no reading back.
  EXPECT_EQ(dbRequests(), std::vector<std::string>{"GET " + modsUrl(day)});
  auto cache = cacheOnDisk();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->get("date").asString(), day);
  // The picked modifier is the game's own record with the day's marks.
  const Table* first = d->proceed->tbl(k::actions)->at(1).tablePtr();
  // The stored entry had only a tag and a group, so this 30 must come from the game's record.
  EXPECT_EQ(first->num(Key("cardRnd")), 30);
  EXPECT_TRUE(first->flag(Key("cleanStartingDeck")));
}

TEST_F(Daily, ACacheThatDoesNotReadIsKeptAndTheDatabaseAnswers) {
  std::string day = freshDay();
  putDay(day, R"([{"tag":"Prism","ctype":4}])");
  // The text breaks off inside the list but names the right day, so only the failed parse can send
  // the client to the database.
  writeCache("{\"date\": \"" + day + "\", \"mods\": [");
  timeService().setDay(day);
  auto d = runStart();
  EXPECT_EQ(d->state, DailyRun::State::Loaded);
  EXPECT_EQ(chainTags(*d), std::vector<std::string>{"Prism"});
  EXPECT_EQ(dbRequests(), std::vector<std::string>{"GET " + modsUrl(day)});
}

TEST_F(Daily, ADayNamingForeignModifiersIsRefusedAndSaysSo) {
  std::string day = freshDay();
  // "Prism" would be accepted alone; the unknown tag beside it makes the whole day refused.
  putDay(day, R"([{"tag":"Prism","ctype":4},{"tag":"Golden Shower","ctype":5,"money":99999}])");
  timeService().setDay(day);
  auto d = runStart();
  EXPECT_EQ(d->state, DailyRun::State::Refused);
  EXPECT_TRUE(d->proceed->flag(k::disabled));
  EXPECT_EQ(d->proceed->str(k::hint), get_txt("daily_refused"));
  // Makes sure the hint is a real text and not just the key handed back.
  EXPECT_NE(get_txt("daily_refused"), "daily_refused");
  EXPECT_EQ(listTexts(*d), (std::vector<std::string>{"[Proceed]", "[Back]"}));
  // The table of actions exists but is empty, so not even the known "Prism" can be reached.
  EXPECT_EQ(d->proceed->tbl(k::actions)->size(), 0u);
  EXPECT_TRUE(logged("Golden Shower"));
  // Nothing was written over the day.
  EXPECT_EQ(dbRequests(), std::vector<std::string>{"GET " + modsUrl(day)});
  EXPECT_EQ(acceptDailyMods(dayOnServer(day), customs()).mods.size(), 0u);
}

TEST_F(Daily, AnErrorAnswerIsNeitherAnEmptyDayNorCached) {
  std::string day = freshDay();
  timeService().setDay(day);
  for (const char* mode : {"__html", "__status500", "__status401", "__drop"}) {
    settings()->set("db_db", db().base(mode));
    // Keeps each failing mode from waiting longer than two seconds for an answer.
    if (auto c = database("db")) c->timeoutMs = 2000;
    auto d = runStart();
    EXPECT_EQ(d->state, DailyRun::State::Failed) << mode;
    EXPECT_TRUE(d->proceed->flag(k::disabled)) << mode;
    std::vector<std::string> seen = dbRequests();
    ASSERT_FALSE(seen.empty()) << mode;
    // The number of reads is left open, as a dropped connection may be tried again. What counts is
    // that each request is a GET: taking an error for an empty day would show up here as a PUT.
    for (const std::string& r : seen) EXPECT_EQ(r, "GET /" + std::string(mode) + modsUrl(day)) << mode;  // no write
    EXPECT_FALSE(cacheOnDisk()) << mode;
  }
  settings()->set("db_db", db().base());
  // Read through the plain address, which shows that none of the modes left anything stored under
  // the day.
  EXPECT_TRUE(dayOnServer(day).isNil());
}

TEST_F(Daily, TwoClientsAtOnceBothPlayWhatTheDatabaseHoldsAfterTheWrite) {
  // Our client writes its draw; another client's list lands after that
  // write and before our read-back: we play the other one's, not our own.
  std::string day = freshDay();
  // The delay holds our read-back at the server long enough for the other write, which uses the
  // plain address, to overtake it.
  settings()->set("db_db", db().base("__slow600"));
  auto d = DailyRun::make(top);
  // Enters behind the time service with a given day, so that only database requests are in play.
  d->checkDailyMods(day);
  // Polls in small steps and stops at ReadingBack; pollUntilIdle would run on to the end and miss
  // the moment. The sleeps allow for at least four seconds.
  for (int i = 0; i < 2000 && d->state != DailyRun::State::ReadingBack; ++i) {
    http::poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(d->state, DailyRun::State::ReadingBack);
  // The other client's write, while our read-back waits at the server.
  const char* theirs = R"([{"tag":"Random Fifty","ctype":3},{"tag":"Prism","ctype":4},{"tag":"Glass Bones","ctype":5}])";
  bool written = false;
  firebase(db().base())->put(DbPath{"daily", day, "mods"}, json(theirs), DbQuery{}, [&](const DbResult& r) {
    EXPECT_FALSE(r.isError) << r.error;
    written = true;
  });
  // Waits for this one write only, since waiting for idle would finish our read-back as well.
  for (int i = 0; i < 2000 && !written; ++i) {
    http::poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(written);
  // Confirms the order the test depends on: the other list is stored and our read-back is still
  // unanswered.
  EXPECT_EQ(d->state, DailyRun::State::ReadingBack);
  http::pollUntilIdle(10000);
  ASSERT_EQ(d->state, DailyRun::State::Loaded);
  EXPECT_EQ(chainTags(*d), (std::vector<std::string>{"Random Fifty", "Prism", "Glass Bones"}));
  EXPECT_EQ(tagsOf(acceptDailyMods(cacheOnDisk()->get("mods"), customs()).mods), chainTags(*d));
  // Our own draw went out first, and was another list.
  TableRef log = db().takeLog();
  // Our read, our write, the read-back and the other client's write. Positions count from 1, so
  // entry 2 is our PUT.
  ASSERT_EQ(log->size(), 4u);
  EXPECT_EQ(log->at(2).get("method").asString(), "PUT");
  auto ours = parseJson(log->at(2).get("body").asString());
  ASSERT_TRUE(ours);
  EXPECT_EQ(acceptDailyMods(*ours, customs()).mods.size(), 3u);
  // Without this the test would prove nothing, because playing our own draw would look the same as
  // playing theirs.
  EXPECT_NE(tagsOf(acceptDailyMods(*ours, customs()).mods), chainTags(*d));
}

TEST_F(Daily, EveryRunStartAsksEvenWhenTheClassMayNotPlayTheDay) {
  // start_game with the module installed: level 0 keeps Daily Climb dimmed,
  // the request is made all the same and the cache fills.
  vmtest::Kit kit;
  vmtest::StandIns standIns;
  director().reset();
  forgetSceneChange();
  standIns.addAll();
  // Has to come before start_game, which reaches the daily run only through the installed hooks.
  installDailyRun();
  std::string day = freshDay();
  putDay(day, R"([{"tag":"Watchful Owl","ctype":3},{"tag":"Prism","ctype":4},{"tag":"Lean Rewards","ctype":5}])");
  timeService().setDay(day);
  ConstTableRef hero = heroes()->at(1).asTable();
  start_game(*hero, 5);
  http::pollUntilIdle(10000);
  // Takes the hooks out again, or a later test that starts a game would send requests too.
  dailyHooks() = DailyHooks();
  TableRef welcome = lastWelcomeEvent()->tbl(k::actions);
  const Table* daily = welcome->at(2).tablePtr();
  EXPECT_TRUE(daily->flag(k::disabled));
  EXPECT_EQ(daily->str(k::hint), notEnoughText("xp"));
  ASSERT_TRUE(currentDailyRun());
  // The dimmed entry already points to the list of the current run, so it is the same table the
  // answers were filled into.
  EXPECT_EQ(daily->tbl(k::actions).get(), currentDailyRun()->list.get());
  EXPECT_EQ(currentDailyRun()->state, DailyRun::State::Loaded);
  auto cache = cacheOnDisk();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->get("date").asString(), day);
  // The welcome event, the director and the scene change are global, so they are cleared for the
  // tests that follow.
  forgetWelcomeEvent();
  director().reset();
  forgetSceneChange();
}
