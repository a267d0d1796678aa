// The shared cards against the loopback test database: sharing and its
// failures, the name check, the check of downloaded records and the like
// counters.
#include "core/shared_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/forge.h"
#include "core/run_fixture.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/value_json.h"
#include "platform/http.h"
#include "support/dbserver.h"
#include "support/records.h"

namespace vm {
namespace {

// One server for all tests here, so stored cards and the request log outlive a single test. Tests
// that count requests empty the log first.
vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

// Fixture with a working database in db and a failing one, when asked for, in other. Calls only
// start requests; their callbacks run while the requests are settled, so results are checked after
// that.
class SharedCards : public vmtest::RunFixture {
 protected:
  // The catalogue that downloaded records are measured against. The damage, triggers and ranges
  // allowed below depend on what these three cards carry, so a change here can turn a refused
  // record into an accepted one.
  std::string cardsJson() const override {
    return R"({"cards":[
      {"tag":"Strike","class":"any","rarity":0,"ctype":1,"energy":1,"dmg":6,"range":"enemy","onUpgrade":{"dmg":9}},
      {"tag":"Slash","class":"red","rarity":1,"ctype":1,"energy":2,"dmg":8,"times":3,"exhaust":true,
       "onUpgrade":{"dmg":11,"energy":1}},
      {"tag":"Sweep","class":"red","rarity":2,"ctype":1,"energy":2,"dmg":4,"range":"enemies",
       "onKill":{"draw":1},"onUpgrade":{"range":"null"}}
    ]})";
  }
  void SetUp() override {
    RunFixture::SetUp();
    db = firebase(server().base());
    db->timeoutMs = 2000;
    server().takeLog();
  }
  // The member holds the database while its requests run. The next call replaces it, so use one
  // such reference at a time.
  Firebase& on(const std::string& mode) {
    other = firebase(server().base(mode));
    other->timeoutMs = 2000;
    return *other;
  }
  // Asks the same server as the code under test. Read the log before calling this, or empty it
  // afterwards, when requests are to be counted.
  Value at(const DbPath& p) { return vmtest::syncRequest(*db, "GET", p); }
  // Empties the log like requestUrls() does, so after one of them the other finds nothing from the
  // same requests.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    TableRef seen = server().takeLog();
    for (const Value& v : seen->items()) out.push_back(v.get("method").asString());
    return out;
  }

  std::vector<std::string> requestUrls() {
    std::vector<std::string> out;
    TableRef seen = server().takeLog();
    for (const Value& v : seen->items()) out.push_back(v.get("url").asString());
    return out;
  }

  // A record as the forge makes it from the catalogue above.
  TableRef forged(const std::string& tag) {
    // This record passes the check as it stands, which the refusal table relies on. It has no
    // "timestamp" and no "_likes"; tests add those where they matter.
    TableRef r = vmtest::tableFromJson(R"({"class":"red","rarity":2,"ctype":1,"energy":3,"dmg":8,"times":1,"range":"enemies",
      "exhaust":true,"onKill":{"draw":1},"icon":"red/slash","hue":200,"author":"Ada","_merged":1,"lvl":1,
      "onUpgrade":{"dmg":11,"range":"null"}})");
    // Set apart from the JSON, so a tag can hold characters that would need escaping there.
    r->set("tag", tag);
    return r;
  }

  std::shared_ptr<Firebase> db, other;
};

TEST_F(SharedCards, AShareWritesTheRecordThenTheServerTime) {
  std::optional<ShareOutcome> got;
  shareForgedCard(*db, forged("Fire Fist é"), [&](ShareOutcome o) { got = o; });
  vmtest::settleRequests();
  EXPECT_EQ(got, ShareOutcome::Shared);
  // The order matters: the time is written only once the record is in. Reading the stored card
  // comes after this line, so it does not show up among the methods.
  EXPECT_EQ(methods(), (std::vector<std::string>{"PUT", "PUT"}));
  Value stored = at(DbPath{"cards", "Fire Fist é"});
  ASSERT_TRUE(stored.isTable());
  EXPECT_EQ(stored.get("dmg").asNumber(), 8);
  EXPECT_EQ(stored.get("author").asString(), "Ada");
  // A time in seconds would be about a thousand times smaller and fail here.
  EXPECT_GT(stored.get("timestamp").asNumber(), 1.6e12);  // the server's clock in ms
  EXPECT_EQ(toasts, (std::vector<std::string>{"shared: Fire Fist é"}));
  // What was shared passes the check a download gets.
  EXPECT_EQ(sharedCardProblem("Fire Fist é", stored, "red"), "");
}

TEST_F(SharedCards, AFailedShareSaysWhatWentWrongAndWritesNoTime) {
  struct Case {
    const char* mode;
    const char* tag;
    ShareOutcome outcome;
    const char* toast;
    std::size_t requests;
  };
  // The 401 is reported as a name already in use and the 500 as a refusal, while a page that is no
  // JSON counts like a lost connection. The last three names cannot be used as a database key and
  // are turned down before any request.
  const Case cases[] = {
      {"__status401", "Taken", ShareOutcome::NameTaken, "this name already taken in global: Taken", 1},
      {"__status500", "Broken", ShareOutcome::Refused, "the shared cards refused: Broken", 1},
      {"__drop", "Lost", ShareOutcome::Network, "not shared, no connection: Lost", 1},
      {"__html", "Paged", ShareOutcome::Network, "not shared, no connection: Paged", 1},
      {"", "a.b", ShareOutcome::BadName, "this name cannot be shared: a.b", 0},
      {"", "x/../y", ShareOutcome::BadName, "this name cannot be shared: x/../y", 0},
      {"", "", ShareOutcome::BadName, "this name cannot be shared: ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.tag);
    toasts.clear();
    // The log lines are cleared with the toasts, or a "Network error!" from an earlier row would
    // still be found.
    lines.clear();
    std::optional<ShareOutcome> got;
    shareForgedCard(on(c.mode), forged(c.tag), [&](ShareOutcome o) { got = o; });
    vmtest::settleRequests();
    EXPECT_EQ(got, c.outcome);
    EXPECT_EQ(toasts, (std::vector<std::string>{c.toast}));
    std::vector<std::string> urls = requestUrls();
    // Compares none against some: a 1 in the table means that the server was asked, not exactly
    // how often.
    EXPECT_EQ(urls.empty(), c.requests == 0);
    // The first write failed, so the second one, which sets the time, must not have been sent.
    for (const auto& u : urls) EXPECT_EQ(u.find("timestamp"), std::string::npos) << u;
    EXPECT_EQ(logged("Network error!"), c.outcome == ShareOutcome::Network);
  }
}

TEST_F(SharedCards, TheNameCheckToastsANameInUse) {
  // Written straight to the database and not through a share, so no toast comes from it. The log
  // is emptied next to keep this request out of the count.
  vmtest::syncRequest(*db, "PUT", DbPath{"cards", "Used Name"}, Value(forged("Used Name")));
  server().takeLog();
  struct Case {
    const char* mode;
    const char* name;
    NameCheck result;
    std::vector<std::string> toasts;
    std::size_t requests;
  };
  // A lost connection must not be mistaken for a free name. It gives its own result and a log line
  // but no toast, while a name that cannot be a key is turned down without a request.
  const Case cases[] = {
      {"", "Used Name", NameCheck::Taken, {"this name already taken in global: Used Name"}, 1},
      {"", "Never Used", NameCheck::Free, {}, 1},
      {"", "my#card", NameCheck::BadName, {"this name cannot be shared: my#card"}, 0},
      {"__drop", "Used Name", NameCheck::Network, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    lines.clear();
    std::optional<NameCheck> got;
    checkSharedName(on(c.mode), c.name, [&](NameCheck r) { got = r; });
    vmtest::settleRequests();
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(toasts, c.toasts);
    // As in the share test, this tells only whether the server was asked.
    EXPECT_EQ(requestUrls().empty(), c.requests == 0);
    EXPECT_EQ(logged("Network error!"), c.result == NameCheck::Network);
  }
}

TEST_F(SharedCards, ADownloadedRecordHoldsOnlyWhatTheForgeMakes) {
  struct Case {
    const char* what;
    const char* key;
    const char* value;  // JSON; "-" removes the key
  };
  // Each row spoils one key of a record that is otherwise accepted, so a refusal can only come
  // from that key. The values are JSON inside raw strings: "red\\x" ends up with one backslash,
  // and the \n in the author becomes a real line break.
  const Case bad[] = {
      {"a key no card carries", "addRelic", R"("Golden Idol")"},
      {"a relic list", "relics", R"(["Golden Idol"])"},
      {"cost above 9", "energy", "10"},
      {"negative cost", "energy", "-1"},
      {"cost as text", "energy", R"("x")"},
      {"no cost", "energy", "-"},
      {"rarity 4", "rarity", "4"},
      {"rarity 0", "rarity", "0"},
      {"huge repeats", "times", "1000000"},
      {"damage beyond the catalogue", "dmg", "1e9"},
      {"a broken-off damage", "dmg", "6.5"},
      {"damage as text", "dmg", R"("8")"},
      {"a range no card has", "range", R"("everyone")"},
      {"a trigger no card has", "onKill", R"({"draw":50})"},
      {"an icon leaving its folder", "icon", R"("../../save04")"},
      {"an icon from the root", "icon", R"("/etc/passwd")"},
      {"an icon with a dot dot inside", "icon", R"("red/..x")"},
      {"an icon with a blank", "icon", R"("red/a b")"},
      {"an icon with a backslash", "icon", R"("red\\x")"},
      {"an icon with a drive", "icon", R"("c:x")"},
      {"an icon as number", "icon", "5"},
      {"hue above 360", "hue", "400"},
      {"level 3", "lvl", "3"},
      {"negative likes", "_likes", "-4"},
      {"an author with a line break", "author", R"("Ada\nroot")"},
      {"another class", "class", R"("green")"},
      {"a tag other than its key", "tag", R"("Other")"},
      {"an upgrade with a key no card carries", "onUpgrade", R"({"heal":99})"},
      {"an upgrade cost above 9", "onUpgrade", R"({"energy":12})"},
      {"an upgrade as list", "onUpgrade", "[1,2]"},
  };
  // Has to hold before the table means anything: if the untouched record were refused, all the
  // rows below would pass for the wrong reason.
  ASSERT_EQ(sharedCardProblem("Good", Value(forged("Good")), "red"), "");
  TableRef plain = forged("Good");  // the forge's defaults and an icon named after a forged card
  // None of these seven keys is required. The cost is, as the "no cost" row shows.
  for (const char* key : {"times", "range", "ctype", "onUpgrade", "_merged", "lvl", "author"}) plain->remove(key);
  // A letter outside ASCII is fine in an icon's name, while the blank, the backslash and the
  // double dot in the table are not.
  plain->set("icon", "red/fire_fist_é");
  ASSERT_EQ(sharedCardProblem("Good", Value(plain), "red"), "");
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    TableRef r = forged("Good");
    // The dash is dealt with before parsing, as it is no JSON. A value that fails to parse is
    // reported as a mistake in the table, so it cannot pass for a refusal.
    if (std::string(c.value) == "-")
      r->remove(c.key);
    else if (auto v = parseJson(c.value))
      r->set(c.key, *v);
    else
      ADD_FAILURE() << "not JSON: " << c.value;
    // An empty string means accepted. Only the presence of a reason is checked, so its wording can
    // change freely.
    EXPECT_NE(sharedCardProblem("Good", Value(r), "red"), "");
  }
  // A record that is no table, or is a list, has to be refused before its keys are looked at.
  EXPECT_NE(sharedCardProblem("Good", Value("text"), "red"), "");
  EXPECT_NE(sharedCardProblem("Good", Value(Table::list({1, 2})), "red"), "");
}

TEST_F(SharedCards, AListingKeepsOnlyTheRecordsThatPass) {
  TableRef answer = Table::make();
  answer->set("Fine", Value(forged("Fine")));
  TableRef cheat = forged("Cheat");
  cheat->set("energy", -5);
  answer->set("Cheat", Value(cheat));
  // A plain number where a record belongs: one bad entry must neither stop the listing nor hide
  // the good one.
  answer->set("Junk", 7);
  TableRef shown = acceptSharedCards(Value(answer), "red");
  EXPECT_EQ(shown->fieldCount(), 1u);
  ASSERT_TRUE(shown->tbl("Fine"));
  // Compares the table references, not their contents: changing a shown card must leave the
  // database's answer alone.
  EXPECT_NE(shown->tbl("Fine"), answer->tbl("Fine"));  // an own copy
  EXPECT_TRUE(logged("Cheat refused"));
  EXPECT_TRUE(logged("Junk refused"));
  // An answer of nil gives an empty table and not null, so a caller can walk the result without a
  // check.
  EXPECT_EQ(acceptSharedCards(Value(), "red")->fieldCount(), 0u);
}

TEST_F(SharedCards, LikesAreAddedByTheDatabase) {
  TableRef r = forged("Liked Card");
  r->set("author", "Bea");
  // Gives the author a count of 7 to start from, so the 8 below shows an addition and not a fresh
  // 1.
  vmtest::syncRequest(*db, "PUT", DbPath{"likes", "Bea", "likes"}, Value(7));
  server().takeLog();
  bool done = false;
  raiseSharedLikes(*db, *r, [&] { done = true; });
  vmtest::settleRequests();
  EXPECT_TRUE(done);
  // The card was not stored before, so its count starts from nothing and becomes 1.
  EXPECT_EQ(at(DbPath{"cards", "Liked Card", "_likes"}).asNumber(), 1);
  // The record came without a time, so one is written along with the like. The second half sets a
  // time first and expects no such write.
  EXPECT_GT(at(DbPath{"cards", "Liked Card", "timestamp"}).asNumber(), 1.6e12);
  EXPECT_EQ(at(DbPath{"likes", "Bea", "likes"}).asNumber(), 8);
  // Two players copying at once from the same listing both count, and the
  // listed count is not what is written.
  r->set("timestamp", 1);
  r->set("_likes", 0);
  server().takeLog();
  raiseSharedLikes(*db, *r);
  // Both calls are made before either is answered, as two players would do it.
  raiseSharedLikes(*db, *r);
  vmtest::settleRequests();
  // Two writes for each copy: the card's count and the author's.
  EXPECT_EQ(methods(), (std::vector<std::string>{"PUT", "PUT", "PUT", "PUT"}));  // no reads, no timestamp
  // From 1, two copies make 3. Had the client written the listed count plus one, 0 + 1 would have
  // left it at 1.
  EXPECT_EQ(at(DbPath{"cards", "Liked Card", "_likes"}).asNumber(), 3);
  EXPECT_EQ(at(DbPath{"likes", "Bea", "likes"}).asNumber(), 10);
}

TEST_F(SharedCards, AnUnknownAuthorGetsNoLike) {
  // The dash removes the field. The others are an empty name, a blank one and one with a dot, none
  // of which gets a counter.
  const char* authors[] = {"-", "", " ", "a.b"};
  for (const char* a : authors) {
    SCOPED_TRACE(a);
    TableRef r = forged("Nobody's");
    // With a time already in the record no timestamp is written, which leaves the card's like as
    // the only request to expect.
    r->set("timestamp", 1);
    if (std::string(a) == "-")
      r->remove("author");
    else
      r->set("author", a);
    server().takeLog();
    raiseSharedLikes(*db, *r);
    vmtest::settleRequests();
    TableRef seen = server().takeLog();
    ASSERT_EQ(seen->size(), 1u);
    // Stops before the apostrophe, so the check does not depend on how that character is written
    // in the address.
    EXPECT_NE(seen->at(1).get("url").asString().find("/cards/Nobody"), std::string::npos);
  }
  // The four rounds each added one like to the card, although its author got none.
  EXPECT_EQ(at(DbPath{"cards", "Nobody's", "_likes"}).asNumber(), 4);
}

TEST_F(SharedCards, TheForgeSharesThroughItsDatabaseOnceInstalled) {
  // The forge's hooks are global. They are copied here and put back at the end, so later tests do
  // not share cards through this server.
  ForgeShared before = forgeShared();
  settings()->set("db_forge", server().base());
  installSharedCards();
  forgeShared().share(forged("From The Forge"));
  // The share has to be finished before the name is checked, or the check could still find the
  // name free.
  vmtest::settleRequests();
  forgeShared().checkName("From The Forge");
  vmtest::settleRequests();
  EXPECT_TRUE(at(DbPath{"cards", "From The Forge", "timestamp"}).isNumber());
  EXPECT_EQ(toasts, (std::vector<std::string>{"shared: From The Forge",
                                              "this name already taken in global: From The Forge"}));
  // The hooks stay installed. Taking the address away is enough to turn the next share into a
  // quiet no-op, so the address is looked up at the time of the share.
  settings()->remove("db_forge");
  toasts.clear();
  forgeShared().share(forged("Offline"));  // no address: the forge plays offline
  vmtest::settleRequests();
  EXPECT_TRUE(toasts.empty());
  forgeShared() = before;
}

// ---- the browser's listing and copies -------------------------------------------------

class SharedListing : public SharedCards {
 protected:
  void SetUp() override {
    SharedCards::SetUp();
    // The server keeps what earlier tests stored, and those cards would turn up in the listings
    // here.
    vmtest::syncRequest(*db, "DELETE", DbPath{"cards"});
    vmtest::syncRequest(*db, "DELETE", DbPath{"likes"});
    server().takeLog();
  }
  // Stores cards in the database: tag, rarity, author ("" = none), class.
  struct Stored {
    const char* tag;
    int rarity;
    const char* author;
    const char* cls = "red";
  };
  void store(std::initializer_list<Stored> cards) {
    for (const Stored& c : cards) {
      TableRef r = forged(c.tag);
      r->set("rarity", c.rarity);
      r->set("class", c.cls);
      // Looks at the first character: an empty author means that the field is removed, not stored
      // as empty text.
      if (*c.author)
        r->set("author", c.author);
      else
        r->remove("author");
      vmtest::syncRequest(*db, "PUT", DbPath{"cards", c.tag}, Value(r));
    }
    // Drops the writes made here, so the log then holds only what the listing asks for.
    server().takeLog();
  }
  struct Got {
    int calls = 0;
    // Starts as a failure with no listing, so a result of Listed can only come from the callback.
    SharedCardList::Result result = SharedCardList::Result::Network;
    TableRef listing;
  };
  SharedCardList::Done into(Got& g) {
    // Holds a reference to g, which therefore has to live until the request is settled or its list
    // is gone.
    return [&g](SharedCardList::Result r, const TableRef& l) {
      ++g.calls;
      g.result = r;
      g.listing = l;
    };
  }
  static std::vector<std::string> tags(const std::vector<TableRef>& recs) {
    std::vector<std::string> out;
    for (const auto& r : recs) out.push_back(r->str("tag"));
    // Sorted so that the comparisons do not depend on the order in which the filter returns the
    // cards.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SharedListing, OneRequestAVisitThenEveryFilterFromIt) {
  store({{"Ada One", 1, "Ada"}, {"Ada Three", 3, "Ada"}, {"Bea Two", 2, "Bea"}, {"Nobody Two", 2, ""},
         {"Green Two", 2, "Ada", "green"}});
  TableRef cheat = forged("Cheat");
  // Refused for its relic list. The class is still red, so the database sends it and the check on
  // this side has to drop it.
  cheat->set("relics", Value(Table::list({"Golden Idol"})));
  vmtest::syncRequest(*db, "PUT", DbPath{"cards", "Cheat"}, Value(cheat));
  server().takeLog();

  SharedCardList list;
  Got g;
  list.load(*db, "red", into(g));
  EXPECT_EQ(g.calls, 0) << "the answer comes on a later frame";
  vmtest::settleRequests();
  ASSERT_EQ(g.calls, 1);
  ASSERT_EQ(g.result, SharedCardList::Result::Listed);
  std::vector<std::string> urls = requestUrls();
  ASSERT_EQ(urls.size(), 1u);
  // %22 is a quotation mark: the database expects the field name and the value as JSON strings.
  // The class is picked by the server, rarity and author later from the listing.
  EXPECT_NE(urls[0].find("/cards.json?orderBy=%22class%22&equalTo=%22red%22&limitToLast=200"), std::string::npos)
      << urls[0];
  // Only the hero's class, never a refused record.
  EXPECT_EQ(tags(filterSharedCards(*g.listing, {})),
            (std::vector<std::string>{"Ada One", "Ada Three", "Bea Two", "Nobody Two"}));
  EXPECT_TRUE(logged("Cheat refused"));

  struct Case {
    SharedFilter filter;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {{1, std::nullopt}, {"Ada One"}},
      {{2, std::nullopt}, {"Bea Two", "Nobody Two"}},
      {{3, std::nullopt}, {"Ada Three"}},
      {{std::nullopt, "Ada"}, {"Ada One", "Ada Three"}},  // every rarity of one's own
      {{std::nullopt, "Zed"}, {}},
      {{2, "Ada"}, {}},
  };
  for (const Case& c : cases) {
    Got again;
    list.load(*db, "red", into(again));
    // No request is settled here, so the answer must come inside load() itself, unlike the first
    // time.
    ASSERT_EQ(again.calls, 1) << "from the visit's listing, at once";
    EXPECT_EQ(tags(filterSharedCards(*again.listing, c.filter)), c.shown);
  }
  // Cards shared meanwhile show at the next visit only.
  store({{"Late", 1, "Ada"}});
  Got late;
  list.load(*db, "red", into(late));
  vmtest::settleRequests();
  EXPECT_FALSE(late.listing->has("Late"));
  // store() emptied the log after its own write, so an empty log means that the listing sent
  // nothing.
  EXPECT_TRUE(requestUrls().empty());
  EXPECT_EQ(list.requests(), 1);
  // A new list object is a new visit: it starts without a listing and asks the database again.
  SharedCardList next;
  Got fresh;
  next.load(*db, "red", into(fresh));
  vmtest::settleRequests();
  EXPECT_TRUE(fresh.listing->has("Late"));
}

TEST_F(SharedListing, FailuresKeepNothingSoTheNextTapAsksAgain) {
  struct Case {
    const char* mode;
    SharedCardList::Result result;
  };
  // A status of 500 counts as a network failure here, while a share reports it as a refusal.
  const Case cases[] = {
      {"__drop", SharedCardList::Result::Network},
      {"__html", SharedCardList::Result::Network},
      {"__status500", SharedCardList::Result::Network},
      {"", SharedCardList::Result::Nothing},  // no card of the class: a null answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    lines.clear();
    // A new list for each mode, so that its request count starts at zero and matches the number of
    // the tap.
    SharedCardList list;
    Firebase& base = on(c.mode);
    for (int tap = 1; tap <= 2; ++tap) {
      Got g;
      list.load(base, "red", into(g));
      vmtest::settleRequests();
      EXPECT_EQ(g.calls, 1);
      EXPECT_EQ(g.result, c.result);
      EXPECT_FALSE(g.listing);
      // The second tap raises the count to 2: a failed or empty answer is not kept as the visit's
      // listing.
      EXPECT_EQ(list.requests(), tap);
    }
    EXPECT_FALSE(list.listing("red"));
    EXPECT_EQ(logged("Network error!"), c.result == SharedCardList::Result::Network);
  }
  EXPECT_TRUE(toasts.empty()) << "the screen says what a null answer means";
}

TEST_F(SharedListing, TapsDuringTheRequestWaitForItsAnswer) {
  store({{"Ada One", 1, "Ada"}});
  Got first, second;
  {
    SharedCardList list;
    list.load(*db, "red", into(first));
    list.load(*db, "red", into(second));
    vmtest::settleRequests();
    EXPECT_EQ(list.requests(), 1);
    // The second tap takes the place of the first, so the first callback is dropped and not run
    // later.
    EXPECT_EQ(first.calls, 0) << "only the newest tap is answered";
    EXPECT_EQ(second.calls, 1);
    // A list gone before its answer answers nobody.
    SharedCardList gone;
    Got late;
    gone.load(*db, "blue", into(late));
    // Assigning a new list drops the one that was waiting. Its answer may still arrive, but the
    // callback must not run, since in real use the screen behind it may be gone.
    gone = SharedCardList();
    vmtest::settleRequests();
    EXPECT_EQ(late.calls, 0);
  }
}

TEST_F(SharedListing, AClassWithMoreThan200CardsListsTheLast200) {
  TableRef many = Table::make();
  for (int i = 0; i < 205; ++i) {
    char tag[16];
    // Three digits with leading zeros make the order by name the order by number. "Card 204" is 8
    // characters and fits the buffer with its end mark.
    std::snprintf(tag, sizeof tag, "Card %03d", i);
    many->set(tag, Value(forged(tag)));
  }
  // One request writes all 205 cards.
  vmtest::syncRequest(*db, "PATCH", DbPath{"cards"}, Value(many));
  server().takeLog();
  SharedCardList list;
  Got g;
  list.load(*db, "red", into(g));
  vmtest::settleRequests();
  ASSERT_TRUE(g.listing);
  EXPECT_EQ(g.listing->fieldCount(), 200u);
  // 205 less 200 leaves five out, Card 000 to Card 004.
  EXPECT_FALSE(g.listing->has("Card 000")) << "the first in the database's order stay out";
  EXPECT_TRUE(g.listing->has("Card 204"));
}

TEST_F(SharedListing, ACopyCostsFourTimesTheForgePricePlusOne) {
  struct Case {
    int rarity;
    bool sandbox;
    int price;
  };
  // The prices 9, 21 and 41 are four times 2, 5 and 10, plus one. In the sandbox only the one is
  // left, whatever the rarity.
  const Case prices[] = {{1, false, 9}, {2, false, 21}, {3, false, 41}, {1, true, 1}, {3, true, 1}};
  for (const Case& c : prices) EXPECT_EQ(sharedCopyPrice(c.rarity, c.sandbox), c.price) << c.rarity;

  struct Build {
    int hammers;
    bool inDeck;
    CopyRefusal result;
    int left;
  };
  // A rarity 3 copy costs 41. With 40 it is refused and nothing is taken, with 41 it is bought and
  // 0 remain, and a card already in the deck costs nothing even with 100 at hand.
  const Build builds[] = {
      {40, false, CopyRefusal::TooFewHammers, 40},
      {41, false, CopyRefusal::None, 0},
      {100, true, CopyRefusal::InDeck, 100},
  };
  for (const Build& b : builds) {
    SCOPED_TRACE(b.hammers);
    run->set("deck", Table::make());
    deck()->readAsArray = true;
    TableRef listed = forged("Rare Copy");
    listed->set("rarity", 3);
    listed->set("_likes", 4);
    listed->set("timestamp", 1.7e12);
    // A separate record with the same tag but another rarity, so the refusal goes by the tag and
    // not by the same table.
    if (b.inDeck) deck()->push(Value(forged("Rare Copy")));
    save_obj()->set("hammers", b.hammers);
    // Taken after the card above may have joined, so it is the size that a refused copy must leave
    // unchanged.
    std::size_t before = deck()->size();
    EXPECT_EQ(buildSharedCopy(listed), b.result);
    EXPECT_EQ(save_obj()->num("hammers"), b.left);
    if (b.result != CopyRefusal::None) {
      EXPECT_EQ(deck()->size(), before);
      continue;
    }
    ASSERT_EQ(deck()->size(), before + 1);
    ConstTableRef joined = deck()->at(deck()->size()).asTable();
    // Compares references: the deck and the listing share one table, so a later change to the
    // deck's card also shows in the listing.
    EXPECT_EQ(joined, listed) << "the listed record itself";
    for (const char* key : {"author", "timestamp", "_likes", "_merged"}) EXPECT_TRUE(joined->has(key)) << key;
    // The purchase used up all 41 hammers, yet the answer is InDeck and not TooFewHammers: a card
    // already held is noticed before the price.
    EXPECT_EQ(sharedCopyCheck(*listed), CopyRefusal::InDeck) << "a second copy is refused";
  }
}

}  // namespace
}  // namespace vm
