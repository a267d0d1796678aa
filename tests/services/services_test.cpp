// The game's online services as the player runs them: started by their
// command from a clean folder, found through the settings the command
// wrote, keeping what they acknowledged across a kill, and holding the
// bounds a player's service needs.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "framework/firebase.h"
#include "framework/value.h"
#include "platform/http.h"
#include "support/dbserver.h"
#include "support/services.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

std::string freshFolder(const std::string& name) {
  fs::path p = fs::current_path() / "services-test" / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

http::Response send(const std::string& method, const std::string& url, const std::string& body = "",
                    const std::string& type = "") {
  http::Request r;
  r.method = method;
  r.url = url;
  r.body = body;
  if (!type.empty()) r.headers.emplace_back("Content-Type", type);
  http::Response out;
  bool done = false;
  http::request(r, [&](const http::Response& a) {
    out = a;
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) http::pollUntilIdle(100);
  return out;
}

}  // namespace

TEST(OnlineServices, TheCommandPointsTheDocumentsFolderAtServicesOnLoopback) {
  const std::string data = freshFolder("point-data"), docs = freshFolder("point-docs");
  vmtest::Services svc(data, {docs});
  for (const char* key : {"db_db", "db_forge", "db_coop", "db_bugs", "cloudServer", "timeServer", "moreGamesFeed"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(svc.address(key).rfind("http://127.0.0.1:", 0), 0u) << svc.address(key);
  }
  // Each answers: the database, the day of the time service and the feed.
  EXPECT_EQ(send("GET", svc.address("db_db") + "scores.json").response, "null");
  EXPECT_NE(send("GET", svc.address("timeServer") + "/api/json/utc/now").response.find("\"ordinalDate\""),
            std::string::npos);
  http::Response feed = send("GET", svc.address("moreGamesFeed"));
  EXPECT_EQ(feed.status, 200);
  EXPECT_NE(feed.response.find("<games>"), std::string::npos);
  EXPECT_EQ(feed.response.find("{services}"), std::string::npos);  // the icons are at the service's own address
  EXPECT_NE(feed.response.find(svc.address("timeServer") + "/moreigames/icons/"), std::string::npos);
}

// A stream of writes from the game's database client; the database server
// is killed in the middle of it. After a restart every write that was
// answered is there, with its value.
TEST(OnlineServices, AKilledDatabaseLosesNoAcknowledgedWrite) {
  const std::string data = freshFolder("kill-data"), docs = freshFolder("kill-docs");
  vmtest::Services svc(data, {docs});
  Firebase db(svc.address("db_db"));
  std::map<std::string, int> acked;
  int answered = 0, sent = 0, failed = 0;
  const int total = 400, inFlight = 8, killAfter = 120;
  bool killed = false;
  while (answered < total) {
    while (sent < total && sent - answered < inFlight) {
      const int n = sent++;
      db.post(DbPath{"stream"}, Value(Table::record({{"n", n}, {"at", Firebase::serverTime()}})), {},
              [&, n](const DbResult& r) {
                ++answered;
                if (!r.isError && r.data.isTable() && !r.data.asTable()->str("name").empty())
                  acked[r.data.asTable()->str("name")] = n;
                else
                  ++failed;
              });
    }
    http::poll();
    if (!killed && static_cast<int>(acked.size()) >= killAfter) {
      ASSERT_EQ(kill(svc.pidOf("database"), SIGKILL), 0);
      killed = true;
    }
    usleep(500);
  }
  ASSERT_TRUE(killed);
  EXPECT_GT(failed, 0);  // the kill came in the middle of the stream

  svc.restart();
  Firebase again(svc.address("db_db"));
  Value list = vmtest::syncRequest(again, "GET", DbPath{"stream"});
  ASSERT_TRUE(list.isTable());
  for (const auto& [key, n] : acked) {
    SCOPED_TRACE(key);
    ConstTableRef rec = list.asTable()->tbl(Key(key));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->num("n"), n);
    EXPECT_GT(rec->num("at"), 0);  // the server's time, resolved when it was stored
  }
}

// The save server keeps a profile far larger than a form the library takes
// by itself (8 KB) across a restart, and rests an account after five wrong
// PINs in a row.
TEST(OnlineServices, TheSaveServerKeepsLargeSavesAndBoundsWrongPins) {
  const std::string data = freshFolder("save-data"), docs = freshFolder("save-docs");
  vmtest::Services svc(data, {docs});
  const std::string form = "application/x-www-form-urlencoded";
  std::string save(200000, 'A');
  for (std::size_t i = 0; i < save.size(); i += 7) save[i] = 'z';
  auto url = [&](const char* script) { return svc.address("cloudServer") + "/vlmsaves/" + script; };
  EXPECT_EQ(send("POST", url("save.php"), "user_id=annabelle&pin=4821&sid=0&save=" + save, form).response, "ok");
  // The PIN is never written down.
  std::ifstream in(data + "/saves/saves.json");
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_NE(stored.str().find("annabelle"), std::string::npos);
  EXPECT_EQ(stored.str().find("4821"), std::string::npos);

  svc.restart();
  EXPECT_EQ(send("POST", url("load.php?time1"), "user_id=annabelle&pin=4821&sid=0", form).response, "\xEF\xBB\xBF" + save);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(send("POST", url("load.php"), "user_id=annabelle&pin=000" + std::to_string(i) + "&sid=0", form).response,
              "\xEF\xBB\xBF" "error: wrong pin");
  // Now even the right PIN is refused for a while; other accounts are not.
  EXPECT_EQ(send("POST", url("load.php"), "user_id=annabelle&pin=4821&sid=0", form).response,
            "\xEF\xBB\xBF" "error: too many wrong pins, try again later");
  EXPECT_EQ(send("POST", url("save.php"), "user_id=bertrand&pin=1111&sid=0&save=QUJD", form).response, "ok");
}

// As a player's service no server has the tests' failure modes or request
// log, and the database refuses a body over its bound.
TEST(OnlineServices, AServiceHasNoTestModesAndBoundsItsRequests) {
  const std::string data = freshFolder("modes-data"), docs = freshFolder("modes-docs");
  vmtest::Services svc(data, {docs});
  const std::string root = svc.address("db_db").substr(0, svc.address("db_db").size() - 3);  // without "db/"
  struct Case {
    const char* name;
    std::string method, url;
    long status;
    std::string body;
  } cases[] = {
      {"no request log", "GET", root + "__log", 404, ""},
      {"a failure mode is a plain path", "GET", root + "__status500/x.json", 200, ""},
      {"the dropping mode too", "GET", root + "__drop/x.json", 200, ""},
      {"a body over 1 MiB", "PUT", root + "big.json", 413, "\"" + std::string(1100000, 'a') + "\""},
      {"no switches on the time service", "GET", svc.address("timeServer") + "/__html/api/json/utc/now", 404, ""},
      {"no switches on the save server", "POST", svc.address("cloudServer") + "/__wrongpin/vlmsaves/load.php", 404,
       "user_id=a&pin=1&sid=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response r = send(c.method, c.url, c.body);
    EXPECT_FALSE(r.status == 0) << r.errorText;
    EXPECT_EQ(r.status, c.status) << r.response;
  }
}
