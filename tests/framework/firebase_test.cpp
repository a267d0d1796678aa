// The hosted-database client against our loopback database server.
#include "framework/firebase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>

#include "framework/log.h"
#include "framework/value_json.h"
#include "platform/http.h"
#include "support/dbserver.h"

namespace {

using vm::DbPath;
using vm::DbQuery;
using vm::DbResult;
using vm::Value;

// Each operation goes through the real HTTP layer to a server shared by the whole test program, so
// tests keep apart by using their own top-level key, such as t_methods or t_time. run() starts one
// operation, polls until the HTTP layer is idle and hands back the result the callback received.
// Tests that care about the traffic empty the server's log first and read it afterwards. Bases
// such as __status500 or __auth select a special behaviour of the server, which the failure, token
// and late-answer tests rely on.
vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

// Runs one operation to its end; checks that the callback ran exactly once.
template <class Op>
DbResult run(Op op) {
  std::optional<DbResult> got;
  int calls = 0;
  op([&](const DbResult& r) {
    got = r;
    ++calls;
  });
  // Holds for operations refused without any traffic too: callers may rely on their own code after
  // the call running before the callback.
  EXPECT_EQ(calls, 0) << "the callback must not run before a poll";
  EXPECT_TRUE(vm::http::pollUntilIdle(10000));
  EXPECT_EQ(calls, 1);
  // If no callback came, the count above has already failed the test; the empty result just lets
  // the caller go on.
  return got.value_or(DbResult{});
}

vm::TableRef takeServerLog() { return server().takeLog(); }

// Anything but a table, such as nil or a number, gives the empty set. A set also drops the order,
// so the query tests check which records come back, not their sequence.
std::set<std::string> keysOf(const Value& v) {
  std::set<std::string> out;
  if (auto* t = v.tablePtr())
    for (auto& f : t->fields()) out.insert(f.first.str());
  return out;
}

Value rec(std::initializer_list<vm::Table::Field> f) { return Value(vm::Table::record(f)); }

TEST(Firebase, EveryMethodReachesTheDatabase) {
  auto db = vm::firebase(server().base());
  DbPath p = DbPath{"t_methods", "hero"};
  // Throws away what earlier tests left in the shared log, so the list read at the end starts with
  // this test's PUT.
  takeServerLog();

  auto put = run([&](auto cb) { db->put(p, rec({{"hp", 50}, {"name", "Ada"}}), {}, cb); });
  ASSERT_FALSE(put.isError) << put.error;
  EXPECT_EQ(put.data.get("hp").asNumber(), 50);

  auto patch = run([&](auto cb) { db->patch(p, rec({{"hp", 40}}), {}, cb); });
  ASSERT_FALSE(patch.isError) << patch.error;
  auto got = run([&](auto cb) { db->get(p, {}, cb); });
  EXPECT_EQ(got.data.get("hp").asNumber(), 40);
  EXPECT_EQ(got.data.get("name").asString(), "Ada");  // a patch keeps what it does not name

  auto post = run([&](auto cb) { db->post(DbPath{"t_methods", "list"}, rec({{"n", 1}}), {}, cb); });
  ASSERT_FALSE(post.isError) << post.error;
  // For a POST the database picks the key itself and returns it under "name"; the list read next
  // must hold exactly that key.
  std::string key = post.data.get("name").asString();
  ASSERT_FALSE(key.empty());
  auto list = run([&](auto cb) { db->get(DbPath{"t_methods", "list"}, {}, cb); });
  EXPECT_EQ(keysOf(list.data), std::set<std::string>{key});

  auto del = run([&](auto cb) { db->remove(p, {}, cb); });
  ASSERT_FALSE(del.isError) << del.error;
  auto gone = run([&](auto cb) { db->get(p, {}, cb); });
  EXPECT_FALSE(gone.isError);
  EXPECT_TRUE(gone.data.isNil());  // JSON null: nothing stored there

  // What went over the wire: PATCH as a POST with the override header and
  // the body unchanged; no other method is overridden.
  auto seen = takeServerLog();
  std::vector<std::string> methods;
  for (auto& e : seen->items()) {
    auto t = e.asTable();
    // Writes an overridden request as "POST/PATCH" and a plain one as its method alone, so one
    // comparison covers both the order and the overrides.
    methods.push_back(t->str("method") + (t->str("override").empty() ? "" : "/" + t->str("override")));
    if (t->str("override") == "PATCH") {
      EXPECT_EQ(t->str("body"), "{\"hp\":40}");
      EXPECT_EQ(t->str("url"), "/t_methods/hero.json");
    }
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"PUT", "POST/PATCH", "GET", "POST", "GET", "DELETE", "GET"}));
}

TEST(Firebase, AddressesAreBuiltAndEncodedByTheClient) {
  // Just address() is called on this client and no operation is started, so it does not matter
  // that nothing listens on this port.
  vm::Firebase db("http://127.0.0.1:1/root");  // a missing final "/" is added
  DbQuery top;
  top.orderBy = "score";
  top.limitToLast = 800;
  DbQuery eq;
  eq.orderBy = "nick";
  // The value is encoded twice: as JSON, which adds outer quotes and turns each inner one into \",
  // and then for the address, where \" becomes %5C%22 and & becomes %26.
  eq.equalTo = Value("A \"b\"&c");
  DbQuery since;
  since.orderBy = "timestamp";
  // A millisecond time is held as a double but must be written with all its digits, without
  // exponent or fraction.
  since.startAt = Value(1700000000000.0);
  struct Case {
    DbPath path;
    DbQuery query;
    std::string expect;
  } cases[] = {
      {DbPath{"scores"}, top, "http://127.0.0.1:1/root/scores.json?orderBy=%22score%22&limitToLast=800"},
      {DbPath::fixed("games/g1/cards/"), {}, "http://127.0.0.1:1/root/games/g1/cards.json"},
      {DbPath{"shared", "50% off?x=1&y"}, eq,
       "http://127.0.0.1:1/root/shared/50%25%20off%3Fx%3D1%26y.json?orderBy=%22nick%22&equalTo=%22A%20%5C%22b%5C%22%26c%22"},
      {DbPath{"daily"}, since, "http://127.0.0.1:1/root/daily.json?orderBy=%22timestamp%22&startAt=1700000000000"},
      {DbPath{}, {}, "http://127.0.0.1:1/root/.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    // address() may return no value; "refused" then stands in, so the mismatch is readable in the
    // failure message.
    EXPECT_EQ(db.address(c.path, c.query).value_or("refused"), c.expect);
  }
}

TEST(Firebase, HostileKeysNeverReachAnotherPath) {
  auto db = vm::firebase(server().base());
  // Keys the database cannot hold are refused before anything is sent.
  takeServerLog();
  for (const std::string& key : std::vector<std::string>{"a/b", "..", ".", "", "x#y", "x[0]", "$k", "line\nbreak", std::string(800, 'k')}) {
    SCOPED_TRACE(key);
    // The refusal comes through the callback during a poll, just like an answer from the server;
    // run() checks that.
    auto r = run([&](auto cb) { db->put(DbPath{"t_hostile", key}, Value(1), {}, cb); });
    EXPECT_TRUE(r.isError);
    EXPECT_FALSE(r.error.empty());
  }
  // The log was emptied before the loop, so zero entries means that none of the nine puts was
  // sent.
  EXPECT_EQ(takeServerLog()->size(), 0u);

  // Keys with characters that mean something in an address land exactly
  // under themselves, next to each other.
  std::set<std::string> keys = {"a?b=c&d", "50% off", "x&auth=y", "Ölf ünd 東", "semi;colon", "back\\slash", "q\"uote"};
  for (const auto& key : keys) {
    auto r = run([&](auto cb) { db->put(DbPath{"t_hostile", "ok", key}, rec({{"nick", key}}), {}, cb); });
    EXPECT_FALSE(r.isError) << key << ": " << r.error;
  }
  // Read from the parent, so a key that had slipped out of "ok" would appear beside it instead of
  // going unnoticed.
  auto all = run([&](auto cb) { db->get(DbPath{"t_hostile"}, {}, cb); });
  EXPECT_EQ(keysOf(all.data), std::set<std::string>{"ok"});
  EXPECT_EQ(keysOf(all.data.get("ok")), keys);

  // A hostile query value is one value, not more parameters.
  DbQuery q;
  q.orderBy = "nick";
  // Put into the address as it is, this would end equalTo at "x" and add a parameter auth=y. The
  // single match below shows that the whole text was compared.
  q.equalTo = Value("x&auth=y");
  auto one = run([&](auto cb) { db->get(DbPath{"t_hostile", "ok"}, q, cb); });
  ASSERT_FALSE(one.isError) << one.error;
  EXPECT_EQ(keysOf(one.data), std::set<std::string>{"x&auth=y"});
}

TEST(Firebase, QueriesFilterOrderAndLimit) {
  auto db = vm::firebase(server().base());
  DbPath scores{"t_queries"};
  struct Row {
    const char* key;
    const char* nick;
    const char* cls;
    double score;
  } rows[] = {{"r1", "ann", "red", 120}, {"r2", "bob", "green", 300}, {"r3", "ann", "red", 80},
              {"r4", "cy", "blue", 450}, {"r5", "dee", "red", 300}};
  for (auto& row : rows) {
    auto r = run([&](auto cb) {
      db->put(scores.child(row.key), rec({{"nick", row.nick}, {"class", row.cls}, {"score", row.score}}), {}, cb);
    });
    ASSERT_FALSE(r.isError) << r.error;
  }
  auto q = [](std::string by) {
    DbQuery d;
    d.orderBy = std::move(by);
    return d;
  };
  DbQuery last2 = q("score"), byNick = q("nick"), from300 = q("score"), cls = q("class"), keyFrom = q("$key"),
          fromLast = q("score");
  last2.limitToLast = 2;
  byNick.equalTo = Value("ann");
  from300.startAt = Value(300);
  cls.equalTo = Value("red");
  // Red are r1, r3 and r5. Their equal class leaves the key to decide the order, so the last two
  // are r3 and r5.
  cls.limitToLast = 2;
  // With "$key" the start value is compared with the record's key, not with a field inside it.
  keyFrom.startAt = Value("r4");
  fromLast.startAt = Value(100);
  // The start is applied before the limit: from 100 up there are r1 (120), r2 and r5 (300) and r4
  // (450), and the last one is r4.
  fromLast.limitToLast = 1;
  struct Case {
    const char* name;
    DbQuery query;
    std::set<std::string> expect;
  } cases[] = {
      {"top two scores", last2, {"r4", "r5"}},  // the 300s tie: r2 sorts before r5 by key
      {"one nick", byNick, {"r1", "r3"}},
      {"scores from 300", from300, {"r2", "r4", "r5"}},
      {"last two of a class", cls, {"r3", "r5"}},
      {"keys from r4", keyFrom, {"r4", "r5"}},
      {"highest from 100", fromLast, {"r4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run([&](auto cb) { db->get(scores, c.query, cb); });
    ASSERT_FALSE(r.isError) << r.error;
    EXPECT_EQ(keysOf(r.data), c.expect);
  }
}

TEST(Firebase, ServerTimeIsStoredByTheService) {
  auto db = vm::firebase(server().base());
  auto nowMs = [] {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  double before = nowMs();
  auto post = run([&](auto cb) { db->post(DbPath{"t_time"}, rec({{"text", "hello"}}), {}, cb); });
  ASSERT_FALSE(post.isError) << post.error;
  std::string key = post.data.get("name").asString();
  // serverTime() is a placeholder that the database replaces with its own clock on writing. The
  // path ends at the timestamp child, so the text posted before stays, as checked below.
  auto put = run([&](auto cb) { db->put(DbPath{"t_time", key, "timestamp"}, vm::Firebase::serverTime(), {}, cb); });
  ASSERT_FALSE(put.isError) << put.error;
  double after = nowMs();
  auto got = run([&](auto cb) { db->get(DbPath{"t_time", key}, {}, cb); });
  ASSERT_TRUE(got.data.get("timestamp").isNumber()) << got.response;
  double ts = got.data.get("timestamp").asNumber();
  // The stored time must lie between the two local readings, with a second of slack on either
  // side.
  EXPECT_GE(ts, before - 1000);
  EXPECT_LE(ts, after + 1000);
  EXPECT_EQ(got.data.get("text").asString(), "hello");

  // Entries of the last five minutes, by the stored time.
  DbQuery recent;
  recent.orderBy = "timestamp";
  recent.startAt = Value(after - 300000);
  auto r = run([&](auto cb) { db->get(DbPath{"t_time"}, recent, cb); });
  EXPECT_EQ(keysOf(r.data), std::set<std::string>{key});
}

TEST(Firebase, EveryFailureReachesTheCallerAsAnError) {
  struct Case {
    const char* name;
    std::string base;
    std::string method;
    std::string body;
    DbQuery query;
    long timeoutMs;
    long status;
  } cases[] = {
      {"dropped connection", server().base("__drop"), "GET", "", {}, 5000, 0},
      {"401 with an error body", server().base("__status401"), "PUT", "1", {}, 5000, 401},
      {"500 with an error body", server().base("__status500"), "GET", "", {}, 5000, 500},
      {"an HTML page", server().base("__html"), "GET", "", {}, 5000, 200},
      {"a slow reply past the timeout", server().base("__slow3000"), "GET", "", {}, 300, 0},
      {"nobody listening", "http://127.0.0.1:1/", "GET", "", {}, 5000, 0},
      {"a filter without orderBy", server().base(), "GET", "", DbQuery{"", std::nullopt, std::nullopt, std::nullopt, 0, 5},
       5000, 400},
      {"a body that is not JSON", server().base(), "PUT", "{broken", {}, 5000, 400},
      {"a refused write (no token)", server().base("__auth"), "PUT", "1", {}, 5000, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A client for each case, since both the base and the timeout vary.
    vm::Firebase db(c.base);
    db.timeoutMs = c.timeoutMs;
    auto t0 = std::chrono::steady_clock::now();
    // request() takes the method and the body as raw text, which is what lets a case send
    // "{broken".
    auto r = run([&](auto cb) { db.request(DbPath{"t_fail", "x"}, c.method, c.body, c.query, cb); });
    EXPECT_TRUE(r.isError);
    // Status 0 means that no HTTP answer came at all. The HTML page shows that status 200 is not
    // enough: a body that is not JSON is an error as well.
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.error.empty());
    // Less than the 5000 ms timeout most cases have, so a failure noticed just by waiting for it
    // would not pass. The slow reply has its own timeout of 300 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  }
}

TEST(Firebase, ReadsHaveASizeLimitAndLargeAnswersStillArrive) {
  auto db = vm::firebase(server().base());
  DbPath p = DbPath{"t_large", "blob"};
  std::string big(300000, 'q');  // larger than what is read in place
  auto put = run([&](auto cb) { db->put(p, rec({{"text", big}}), {}, cb); });
  ASSERT_FALSE(put.isError) << put.error;  // the echo of a write fits its own limit
  auto got = run([&](auto cb) { db->get(p, {}, cb); });
  ASSERT_FALSE(got.isError) << got.error;
  EXPECT_EQ(got.data.get("text").asString().size(), big.size());
  // Lowered after the full read has succeeded, so the same record of over 300000 bytes is now
  // refused. The caller gets an error and no partial data.
  db->maxReadBytes = 100000;
  auto refused = run([&](auto cb) { db->get(p, {}, cb); });
  EXPECT_TRUE(refused.isError);
  EXPECT_EQ(refused.error, "answer too large");
  EXPECT_TRUE(refused.data.isNil());
}

TEST(Firebase, TheAccessTokenIsSentButNeverShown) {
  std::vector<std::string> lines;
  // Collects the log lines of all the operations below. The sink refers to a local vector, so the
  // old one is put back before the test ends.
  auto old = vm::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  const std::string token = vmtest::DbServer::kToken;
  auto db = vm::firebase(server().base("__auth"), token);
  auto put = run([&](auto cb) { db->put(DbPath{"t_auth", "k"}, Value(7), {}, cb); });
  EXPECT_FALSE(put.isError) << put.error;
  DbQuery q;
  // This read has a query and the put above has none, so the token has to be accepted in both
  // forms of address.
  q.orderBy = "$key";
  auto get = run([&](auto cb) { db->get(DbPath{"t_auth"}, q, cb); });
  EXPECT_FALSE(get.isError) << get.error;
  EXPECT_EQ(get.data.get("k").asNumber(), 7);
  EXPECT_EQ(db->address(DbPath{"t_auth"}, {})->find("auth="), std::string::npos);

  auto wrong = vm::firebase(server().base("__auth"), "not-the-token");
  auto refused = run([&](auto cb) { wrong->put(DbPath{"t_auth", "k"}, Value(8), {}, cb); });
  EXPECT_TRUE(refused.isError);
  // Failures are included because their log lines and error text could quote the request, token
  // and all.
  auto failing = vm::firebase(server().base("__status500"), token);
  auto failed = run([&](auto cb) { failing->get(DbPath{"t_auth"}, {}, cb); });
  EXPECT_TRUE(failed.isError);
  vm::setLogSink(old);
  // Without any lines the loop below would pass without having checked anything.
  EXPECT_FALSE(lines.empty());
  for (auto& l : lines) {
    EXPECT_EQ(l.find(token), std::string::npos) << l;
    // Inside an address the token would stand percent-encoded, which a search for the plain text
    // could miss.
    EXPECT_EQ(l.find(vm::percentEncode(token)), std::string::npos) << l;
  }
  EXPECT_EQ(failed.error.find(token), std::string::npos);
}

TEST(Firebase, ALateAnswerAfterItsScreenIsGoneDoesNothing) {
  auto db = vm::firebase(server().base("__slow200"));
  auto screen = std::make_shared<int>(1);
  int calls = 0;
  db->get(DbPath{"t_late"}, {}, vm::onlyWhile(std::weak_ptr<int>(screen), [&](const DbResult&) { ++calls; }));
  bool dead = false;
  // The second form of guard: a condition instead of a weak pointer, for owners without a shared
  // pointer.
  db->get(DbPath{"t_late"}, {}, vm::onlyWhile([&] { return !dead; }, [&](const DbResult&) { ++calls; }));
  vm::http::poll();
  // Both owners go after the requests were started and polled once, but before the delayed answers
  // are in. This drops the only strong reference, so the weak pointer expires.
  screen.reset();
  dead = true;
  // Polling to the end lets the answers arrive while the guards are in place; a count of 0 then
  // means they were dropped, not still pending.
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_EQ(calls, 0);
}

}  // namespace
