// Bug reports and the first-error rule against our loopback database server.
#include "framework/tavikBugtracker.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "support/dbserver.h"

namespace {

using vm::BugTracker;
using vm::DbPath;
using vm::DbResult;
using vm::Value;

// All tests share one server, so its data and request log outlive a test; SetUp has to clear both.
vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

// Captures console lines and undoes the tracker at the end of a test.
class BugTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = vm::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
    // A second client beside the tracker's own, used to prepare and inspect the database without
    // going through the code under test.
    db = vm::firebase(server().base());
    wipe(DbPath{"bugs"});
    wipe(DbPath{"games"});
    // Throws away the log entries of the two removals above, so a test sees only its own requests.
    serverLog();
  }
  void TearDown() override {
    vm::installBugTracker(nullptr);
    vm::setLogSink(old_);
  }
  // An empty base means the shared server. The tracker is installed as the global one and also
  // returned, so a test that wants it destroyed must let go of its own pointer too.
  std::shared_ptr<BugTracker> install(bool simulator = false, std::string base = "", std::string token = "") {
    BugTracker::Options o;
    o.databaseUrl = base.empty() ? server().base() : base;
    o.authToken = token;
    o.simulator = simulator;
    auto t = std::make_shared<BugTracker>(o);
    vm::installBugTracker(t);
    return t;
  }
  void wipe(const DbPath& p) {
    db->remove(p, {}, [](const DbResult&) {});
    // Requests finish only while polled. Without this the removal could still be under way when
    // the test begins.
    vm::http::pollUntilIdle(5000);
  }
  Value read(const DbPath& p) {
    Value out;
    db->get(p, {}, [&](const DbResult& r) { out = r.data; });
    // The callback fills out during this poll; returning earlier would give an empty value.
    vm::http::pollUntilIdle(5000);
    return out;
  }
  // "METHOD url" of every request since the last call.
  std::vector<std::string> serverLog() {
    std::vector<std::string> out;
    // Taking the log also empties it, so tests call this once just to discard what came before.
    vm::TableRef seen = server().takeLog();
    for (auto& e : seen->items()) out.push_back(e.get("method").asString() + " " + e.get("url").asString());
    return out;
  }
  bool logged(const std::string& part) const {
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> lines;
  std::shared_ptr<vm::Firebase> db;

 private:
  vm::LogSink old_;
};

TEST_F(BugTrackerTest, OnlyTheFirstUnhandledErrorIsReportedAndPlayGoesOn) {
  auto t = install();
  int after = 0;
  // guard catches the exception and answers false. The counter after each call shows that control
  // came back to the caller.
  EXPECT_FALSE(vm::platform::guard("frame listener", [] { throw std::runtime_error("boom one"); }));
  ++after;
  EXPECT_FALSE(vm::platform::guard("timer", [] { throw std::runtime_error("boom two"); }));
  ++after;
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_EQ(after, 2);
  EXPECT_FALSE(t->firstErrorPending());
  EXPECT_TRUE(logged("Handling the unhandled error boom one"));
  EXPECT_TRUE(logged("Not handling the unhandled error boom two"));
  EXPECT_TRUE(logged("bug reported:"));

  auto seen = serverLog();
  // One report makes two requests: a POST that creates the record, then a PUT that writes the
  // timestamp into it. A third request would mean the second error was sent as well.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "POST /bugs/vellmoor/1_000.json");
  // The record's key lies in the middle of this address and is not known beforehand, so only the
  // start and the end are compared.
  EXPECT_EQ(seen[1].rfind("PUT /bugs/vellmoor/1_000/", 0), 0u);
  EXPECT_NE(seen[1].find("/timestamp.json"), std::string::npos);

  Value all = read(DbPath{"bugs", "vellmoor", "1_000"});
  ASSERT_EQ(all.asTable()->fieldCount(), 1u);
  Value report = all.asTable()->fields()[0].second;
  EXPECT_EQ(report.get("text").asString(), "boom one");
  // For an unhandled error, the label given to guard ends up in the stack field.
  EXPECT_EQ(report.get("stack").asString(), "frame listener");
  EXPECT_EQ(report.get("version").asString(), "1.000");
  EXPECT_EQ(report.get("build").asString(), "linux");
  EXPECT_TRUE(report.get("timestamp").isNumber());
}

TEST_F(BugTrackerTest, EveryExplicitReportIsPostedWithItsOwnTimestamp) {
  install();
  vm::reportBug("enemy missing", "ghoul");
  vm::reportBug("enemy missing", "wraith");
  vm::reportBug("card without a type", "");
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  auto seen = serverLog();
  int posts = 0, stamps = 0;
  for (auto& s : seen) {
    // Each comparison adds 0 or 1, so these are counts of matching requests.
    posts += s == "POST /bugs/vellmoor/1_000.json";
    stamps += s.find("/timestamp.json") != std::string::npos;
  }
  EXPECT_EQ(posts, 3);
  EXPECT_EQ(stamps, 3);
  // A multiset, because the order of the records doesn't matter but a text stored twice must show.
  std::multiset<std::string> texts;
  Value all = read(DbPath{"bugs", "vellmoor", "1_000"});
  ASSERT_TRUE(all.isTable());
  for (auto& [k, r] : all.asTable()->fields()) {
    texts.insert(r.get("text").asString());
    EXPECT_TRUE(r.get("timestamp").isNumber());
    EXPECT_FALSE(r.asTable()->has("stack"));
  }
  // The detail is joined to the text with a colon; an empty detail leaves the text alone, with no
  // colon behind it.
  EXPECT_EQ(texts, (std::multiset<std::string>{"enemy missing: ghoul", "enemy missing: wraith", "card without a type"}));
}

TEST_F(BugTrackerTest, ReportsAreLimitedPerLaunch) {
  auto t = install(false, "http://127.0.0.1:1/");  // nobody listening: nothing waits for answers
  for (int i = 0; i < 5; ++i) t->reportBug("the same fault");
  // The counter goes up when a report is sent, not when it is answered: it reaches the limit here
  // although no request can succeed.
  EXPECT_EQ(t->reportsPosted(), BugTracker::kMaxSameText);
  for (int i = 0; i < 40; ++i) t->reportBug("fault " + std::to_string(i));
  // The forty texts all differ, so the limit per text does not apply and only the total for the
  // launch stops them. The reports already sent count towards that total.
  EXPECT_EQ(t->reportsPosted(), BugTracker::kMaxReports);
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_TRUE(logged("Network error!"));  // without network the reports are lost, nothing more
  EXPECT_TRUE(logged("limit of this launch"));
}

TEST_F(BugTrackerTest, TheDatabaseAddressIsASettingReadAtEachReport) {
  // The settings are global, so their contents are kept here and put back at the end.
  auto saved = vm::settings()->shallowCopy();
  vm::replaceContents(*vm::settings(), vm::Table());
  auto t = std::make_shared<BugTracker>(BugTracker::Options{});  // made before the settings load
  vm::installBugTracker(t);
  // With no address in the options or the settings, the report is dropped and not queued: the
  // database holds just the later one below.
  vm::reportBug("before the settings", "");
  EXPECT_TRUE(logged("no bug database set"));
  vm::settings()->set("db_bugs", server().base());
  // The report's class field comes from this record, read when the report is made.
  vm::replaceContents(*vm::login_obj(), *vm::Table::record({{"class", "red"}}));
  vm::reportBug("after the settings", "");
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  Value all = read(DbPath{"bugs", "vellmoor", "1_000"});
  ASSERT_TRUE(all.isTable());
  ASSERT_EQ(all.asTable()->fieldCount(), 1u);
  EXPECT_EQ(all.asTable()->fields()[0].second.get("text").asString(), "after the settings");
  EXPECT_EQ(all.asTable()->fields()[0].second.get("class").asString(), "red");
  vm::replaceContents(*vm::settings(), *saved);
  vm::replaceContents(*vm::login_obj(), vm::Table());
}

TEST_F(BugTrackerTest, ReportFieldsFollowTheScenes) {
  auto t = install();
  struct Case {
    const char* name;
    // An absent optional leaves its keys out of the report altogether. A scene that is present but
    // has an empty name is still reported, as "undefined".
    std::optional<BugTracker::SceneInfo> cur;
    std::optional<std::string> prev;
    std::optional<std::string> cls;
    std::vector<std::string> keys;
  } cases[] = {
      {"before the first scene", std::nullopt, std::nullopt, std::nullopt, {"text", "version", "build"}},
      {"first scene", BugTracker::SceneInfo{"menu", false}, std::nullopt, "red",
       {"text", "version", "build", "scene_dead", "scene_cur", "class"}},
      {"after a change", BugTracker::SceneInfo{"", true}, "menu", std::nullopt,
       {"text", "version", "build", "scene_dead", "scene_cur", "scene_prev"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These callbacks refer to the loop's case, so they are set anew in each round and must not be
    // called after it.
    t->currentScene = [&] { return c.cur; };
    t->previousSceneName = [&] { return c.prev; };
    t->heroClass = [&] { return c.cls; };
    // makeReport only builds the table and sends nothing, so no polling is needed. The missing
    // second argument means no stack field.
    Value r = t->makeReport("x", std::nullopt);
    std::vector<std::string> keys;
    for (auto& f : r.asTable()->fields()) keys.push_back(f.first.str());
    // The keys are compared as a list, so their order in the report counts as well as their
    // presence.
    EXPECT_EQ(keys, c.keys);
    if (c.cur) {
      EXPECT_EQ(r.get("scene_cur").asString(), c.cur->name.empty() ? "undefined" : c.cur->name);
      EXPECT_EQ(r.get("scene_dead").asBool(), c.cur->dead);
    }
  }
}

TEST_F(BugTrackerTest, ReportPathUsesTitleAndVersionIds) {
  auto saved = vm::build();
  vm::build().optionsVersion = "2.31.4";
  vm::build().moregamesName = "Vellmoor Deluxe";
  BugTracker t({});
  // The title is lowercased and its space becomes an underscore, as do the dots of the version,
  // giving one path step for each.
  EXPECT_EQ(t.reportPath().text(), "bugs/vellmoor_deluxe/2_31_4");
  vm::build() = saved;
}

TEST_F(BugTrackerTest, AccessTokenNeverReachesAReport) {
  const std::string token = vmtest::DbServer::kToken;
  auto t = install(false, server().base("__auth"), token);
  t->reportBug("answer was http://x/?auth=" + token + " end");
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  auto all = read(DbPath{"bugs", "vellmoor", "1_000"});
  ASSERT_TRUE(all.isTable());
  ASSERT_EQ(all.asTable()->fieldCount(), 1u);
  // Only the token itself is replaced by ***; the text around it stays.
  EXPECT_EQ(all.asTable()->fields()[0].second.get("text").asString(), "answer was http://x/?auth=*** end");
  // The console is checked too, since the tracker also logs what it reports.
  for (auto& l : lines) EXPECT_EQ(l.find(token), std::string::npos) << l;
}

TEST_F(BugTrackerTest, DuplicateSweepKeepsTheFirstOfEachTextOrStack) {
  auto t = install(true);
  auto rec = [](std::initializer_list<vm::Table::Field> f) { return Value(vm::Table::record(f)); };
  struct Row {
    const char* key;
    Value report;
  } rows[] = {
      {"a", rec({{"text", "x"}, {"stack", "s1"}})},
      {"b", rec({{"text", "x"}, {"stack", "s2"}})},  // same text as a
      {"c", rec({{"build", "linux"}})},              // neither field: kept, counted in the total only
      {"d", rec({{"text", "y"}, {"stack", "s1"}})},  // same stack as a
      {"e", rec({{"text", "z"}})},
  };
  // The rows are stored under fixed keys instead of posted, so it is known which of two duplicates
  // comes first.
  for (auto& r : rows) db->put(DbPath{"bugs", "vellmoor", "1_000", r.key}, r.report, {}, [](const DbResult&) {});
  vm::http::pollUntilIdle(5000);
  // Starting at -1 shows whether the callback ran at all, as 0 is a valid result.
  int kept = -1, total = -1;
  t->sweepDuplicates([&](int k, int n) {
    kept = k;
    total = n;
  });
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  // Row a brings in x and s1, so b falls by its text and d by its stack; d goes although its text
  // y is new. The kept count covers a and e only, while c also stays in the database, which is why
  // three records remain.
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(total, 5);
  EXPECT_TRUE(logged("bugs:2/5"));
  std::set<std::string> left;
  Value all = read(DbPath{"bugs", "vellmoor", "1_000"});
  ASSERT_TRUE(all.isTable());
  for (auto& f : all.asTable()->fields()) left.insert(f.first.str());
  EXPECT_EQ(left, (std::set<std::string>{"a", "c", "e"}));
}

TEST_F(BugTrackerTest, VersionIsAnnouncedOncePerNewVersion) {
  // This file remembers the announced version between launches; left over from an earlier run, it
  // would suppress the first announcement.
  vm::removeFile("bugs_version.linux");
  auto t = install(true);
  t->announceVersion();
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_EQ(read(DbPath{"games", "vellmoor", "version"}).asString(), "1.000");
  // The version is written twice, once under a common key and once under the build's name.
  EXPECT_EQ(read(DbPath{"games", "vellmoor", "linux"}).asString(), "1.000");
  EXPECT_EQ(vm::parseJson(vm::loadFile("bugs_version.linux").value_or(""))->get("ver").asString(), "1.000");
  // Drops the requests of the first announcement, so the empty log below speaks for the second
  // alone.
  serverLog();
  t->announceVersion();  // the same version again: nothing sent
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_TRUE(serverLog().empty());
}

}  // namespace

#include <filesystem>

#include "support/testkit.h"

namespace {

TEST_F(BugTrackerTest, DeveloperKeysSweepAndSaveScreenshots) {
  vmtest::Kit kit;
  auto t = install(true);  // the simulator: keys listened to
  kit.frame();
  kit.key("p");
  kit.key("p");
  // The second press takes the next free number instead of overwriting the first picture.
  for (const char* name : {"scr_linux_1280x720_1.png", "scr_linux_1280x720_2.png"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(vm::documentsDir()) / name)) << name;
  serverLog();
  kit.key("o");
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  auto seen = serverLog();
  // SetUp emptied the database, so the sweep reads once, finds nothing to delete and reports 0/0.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "GET /bugs/vellmoor/1_000.json");
  EXPECT_TRUE(logged("bugs:0/0"));

  // Outside the simulator the keys do nothing.
  vm::installBugTracker(nullptr);
  // The global hook was cleared above; this drops the test's own pointer, so the simulator tracker
  // is gone before the next key press. If it still listened, a third picture would appear.
  t.reset();
  install(false);
  kit.key("p");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(vm::documentsDir()) / "scr_linux_1280x720_3.png"));
}

}  // namespace
