// Bug reports with a run save against the loopback test database: the
// checks before an upload, the record sent (no loot pools, no battle
// state), the server time, the list of the newest uploads and whose are
// shown, the lines of a listed save, loading one as a run and deleting one.
#include "core/bug_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/records.h"
#include "core/run_fixture.h"
#include "framework/buildflags.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/http.h"
#include "support/dbserver.h"
#include "support/records.h"
#include "support/testdirs.h"

namespace vm {
namespace {

// The server is shared, so uploads and the request log can outlive a single test. SetUp() drains
// the log, and the list test deletes the saves it would otherwise find.
vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

// A run file as the game writes one, with both loot pools and a battle.
constexpr const char* kRunFile = R"({"class":"red","tag":"Mech","scin":"shiva","hp":31,"hpmax":40,"money":99,
  "deck":[{"tag":"Strike","energy":1},{"tag":"Slash","energy":2}],"relics":{"Anchor":true},
  "cloot":["Slash","Slash","Sweep"],"rloot":["Anchor","Lantern"],"game":{"turn":3,"hand":[{"tag":"Strike"}]},
  "map":{"lvl":1,"points":[{"id":1,"ptype":"battle"}]},"dead":false,"version":"1.000"})";

// Gives a test its own documents folder and a client of the loopback server. The usual path is
// writeRun(), planSaveUpload(), uploadSave(), then settleRequests(), which lets the answers arrive
// before anything is checked.
class BugReport : public vmtest::RunFixture {
 protected:
  // The log is drained last so that a test sees only its own requests. playerName is a global and
  // would otherwise carry a name over from another test.
  void SetUp() override {
    RunFixture::SetUp();
    setDocumentsDir(docs);
    db = firebase(server().base());
    db->timeoutMs = 2000;
    playerName.reset();
    server().takeLog();
  }
  void TearDown() override {
    playerName.reset();
    setDocumentsDir("");
    RunFixture::TearDown();
  }
  // The client is kept in a member so that it lives until the requests started on it are settled.
  // A second call replaces it, so settle the first one's requests before that.
  Firebase& on(const std::string& mode) {
    other = firebase(server().base(mode));
    other->timeoutMs = 2000;
    return *other;
  }
  // Class, tag and scin match kRunFile, and red is also the class that writeRun() names the file
  // by.
  TableRef hero() {
    TableRef h = Table::make();
    h->set("class", "red");
    h->set("tag", "Mech");
    h->set("scin", "shiva");
    return h;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on, though marked as failed.
  void writeRun(const std::string& text) { ASSERT_TRUE(saveFile(runFileName("red"), text)); }
  // Without an argument the log is taken and so emptied. A test that also needs the bodies or
  // addresses takes the log itself and passes it in.
  std::vector<std::string> methods(TableRef seen = nullptr) {
    if (!seen) seen = server().takeLog();
    std::vector<std::string> out;
    for (const Value& v : seen->items()) out.push_back(v.get("method").asString());
    return out;
  }
  // The keys of n uploads made one after another.
  std::vector<std::string> upload(int n, const std::string& player) {
    // A request is settled before the next is sent, so the keys come back in the order of upload.
    // The list test relies on this to know which save is newest.
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
      TableRef r = vmtest::tableFromJson(kRunFile);
      r->set("player", player);
      r->set("problem", "upload " + std::to_string(i));
      bool done = false;
      // The callback writes to locals by reference, so the loop below must not be left before done
      // is set.
      db->post(DbPath{"saves"}, Value(r), {}, [&](const DbResult& res) {
        keys.push_back(res.data.get("name").asString());
        done = true;
      });
      while (!done) vmtest::settleRequests();
    }
    return keys;
  }

  // Made anew for each test, as googletest builds a separate fixture object for every one.
  std::string docs = vmtest::freshDir("bugreport");
  std::shared_ptr<Firebase> db, other;
};

TEST_F(BugReport, TheChecksBeforeAnUploadComeInOrder) {
  struct Case {
    const char* what;
    std::string problem;
    bool hero;
    std::optional<std::string> file;
    UploadCheck check;
    const char* toast;
  };
  const std::string ok = "0123456789";  // ten bytes pass
  // The row "the prompt before the hero" has a short text, no hero and no file, yet expects
  // Prompt, which fixes the order of the checks. An empty optional means no file at all, an empty
  // text a file of no bytes; both count as NoSave.
  const Case cases[] = {
      {"nine bytes", "012345678", true, kRunFile, UploadCheck::Prompt, ""},
      {"the prompt", kProblemPrompt, true, kRunFile, UploadCheck::Prompt, ""},
      {"the prompt before the hero", "short", false, std::nullopt, UploadCheck::Prompt, ""},
      {"no hero", ok, false, kRunFile, UploadCheck::NoHero, "choose hero in start menu"},
      {"no file", ok, true, std::nullopt, UploadCheck::NoSave, "no save"},
      {"empty file", ok, true, "", UploadCheck::NoSave, "no save"},
      {"cut file", ok, true, R"({"class":"red","deck":[)", UploadCheck::Damaged,
       "your save cannot be read - not uploaded"},
      {"a list", ok, true, "[1,2]", UploadCheck::Damaged, "your save cannot be read - not uploaded"},
      {"a run", ok, true, kRunFile, UploadCheck::Ready, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed for each case, or a row without a file would find the one written by a row before
    // it.
    std::filesystem::remove(std::filesystem::path(docs) / runFileName("red"));
    if (c.file) writeRun(*c.file);
    UploadPlan plan = planSaveUpload(c.problem, c.hero ? hero() : nullptr);
    EXPECT_EQ(plan.check, c.check);
    EXPECT_EQ(plan.toast, c.toast);
    EXPECT_EQ(plan.record != nullptr, c.check == UploadCheck::Ready);
  }
}

TEST_F(BugReport, TheRecordLeavesOutTheLootPoolsAndTheBattle) {
  TableRef file = vmtest::tableFromJson(kRunFile);
  struct Case {
    const char* what;
    // Run after both names are cleared, so a row starts from no name at all.
    std::function<void()> name;
    std::optional<std::string> player;
  };
  const Case cases[] = {
      {"no name", [] {}, std::nullopt},
      {"the service's name", [] { playerName = "Ada"; }, "Ada"},
      {"the typed name wins", [] { playerName = "Ada"; save_obj()->set("customName", "Bob"); }, "Bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    playerName.reset();
    save_obj()->remove("customName");
    c.name();
    // The slash, the dot and the backslash are dropped and the blanks kept, which gives the text
    // expected below.
    TableRef r = uploadRecord(*file, "the map/ froze. on \\act 2");
    ASSERT_TRUE(r->tbl("rloot"));
    // rloot stays as an empty list, while cloot and game go altogether.
    EXPECT_EQ(dumpJson(r->get("rloot")), "[]");
    EXPECT_FALSE(r->has("cloot"));
    EXPECT_FALSE(r->has("game"));
    EXPECT_EQ(r->str("build"), build().optionsBuild);
    EXPECT_EQ(r->str("version"), build().optionsVersion);
    EXPECT_EQ(r->str("problem"), "the map froze on act 2");
    // Compared as optionals, so a missing player is told apart from one with an empty name.
    EXPECT_EQ(r->has("player") ? std::optional<std::string>(r->str("player")) : std::nullopt, c.player);
    // Everything else as stored.
    EXPECT_EQ(r->num("hp"), 31);
    EXPECT_EQ(r->tbl("deck")->size(), 2u);
  }
  // The run file's record itself is not changed.
  EXPECT_TRUE(file->has("cloot"));
  EXPECT_EQ(file->tbl("rloot")->size(), 2u);
}

TEST_F(BugReport, TheProblemIsFilteredAndLimited) {
  EXPECT_EQ(cleanProblemText("a/b.c\\d"), "abcd");
  // A long text is cut at the limit, never inside a character.
  std::string longText;
  while (longText.size() < kProblemMaxBytes + 10) longText += "é";
  // The one-byte x puts the two-byte letters at odd offsets, so a cut at an even limit would fall
  // inside a letter. If the limit were 100, x and 49 letters would make 99 bytes and a 50th letter
  // 101, which is why one byte below the limit is accepted.
  longText = "x" + longText;
  std::string cut = cleanProblemText(longText);
  EXPECT_LE(cut.size(), kProblemMaxBytes);
  EXPECT_GE(cut.size(), kProblemMaxBytes - 1);
  EXPECT_EQ(cut.size() % 2, 1u);  // "x" and whole two-byte letters
  EXPECT_EQ(uploadRecord(*vmtest::tableFromJson(kRunFile), longText)->str("problem"), cut);
}

TEST_F(BugReport, AnUploadPostsTheRecordThenStoresTheServerTime) {
  writeRun(kRunFile);
  playerName = "Ada";
  UploadPlan plan = planSaveUpload("the shop sells nothing", hero());
  ASSERT_EQ(plan.check, UploadCheck::Ready);
  std::optional<UploadOutcome> got;
  // The outcome comes by callback, so got stays empty until the requests are settled, and a
  // callback that never ran would show in the comparison.
  uploadSave(*db, plan.record, [&](UploadOutcome o) { got = o; });
  vmtest::settleRequests();
  EXPECT_EQ(got, UploadOutcome::Uploaded);
  TableRef seen = server().takeLog();
  // The time needs a second request, because the key it is stored under is known only from the
  // answer to the POST.
  ASSERT_EQ(methods(seen), (std::vector<std::string>{"POST", "PUT"}));
  // The body sent holds no loot pool and no battle.
  std::string body = seen->at(1).get("body").asString();
  // Looked up in the raw text, because the save read back further down no longer has the empty
  // list.
  EXPECT_NE(body.find(R"("rloot":[])"), std::string::npos) << body;
  TableRef sent = vmtest::tableFromJson(body);
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->has("cloot"));
  EXPECT_FALSE(sent->has("game"));
  EXPECT_EQ(sent->str("problem"), "the shop sells nothing");
  ASSERT_EQ(toasts.size(), 1u);
  ASSERT_EQ(toasts[0].rfind("save uploaded:", 0), 0u);
  // The prefix "save uploaded:" is 14 characters long; what follows it is the key.
  std::string key = toasts[0].substr(14);
  // Lists count from 1, so at(2) is the second request, the PUT.
  EXPECT_NE(seen->at(2).get("url").asString().find("/saves/" + key + "/timestamp.json"), std::string::npos);
  Value stored = vmtest::syncRequest(*db, "GET", DbPath{"saves", key});
  ASSERT_TRUE(stored.isTable());
  // Milliseconds since the Unix epoch pass this bound; a time in seconds would be a thousand times
  // smaller and fail.
  EXPECT_GT(stored.get("timestamp").asNumber(), 1.6e12);
  EXPECT_EQ(stored.get("player").asString(), "Ada");
  EXPECT_EQ(stored.get("hp").asNumber(), 31);
  EXPECT_TRUE(stored.get("cloot").isNil());
  EXPECT_TRUE(stored.get("game").isNil());
  EXPECT_TRUE(stored.get("rloot").isNil());  // the database keeps no empty list
}

TEST_F(BugReport, AFailedUploadStoresNoTimeAndIsNotReportedAsDone) {
  struct Case {
    const char* mode;
    UploadOutcome outcome;
    std::vector<std::string> toasts;
  };
  // The first three modes end as a network error, which is logged without a toast. In the last an
  // answer arrives but names no key to store the time under, and the player is told so.
  const Case cases[] = {
      {"__drop", UploadOutcome::Network, {}},
      {"__status500", UploadOutcome::Network, {}},
      {"__html", UploadOutcome::Network, {}},
      {"__null", UploadOutcome::NoKey, {"save not uploaded: no key in the answer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    toasts.clear();
    lines.clear();
    std::optional<UploadOutcome> got;
    uploadSave(on(c.mode), vmtest::tableFromJson(kRunFile), [&](UploadOutcome o) { got = o; });
    vmtest::settleRequests();
    EXPECT_EQ(got, c.outcome);
    EXPECT_EQ(toasts, c.toasts);
    EXPECT_EQ(logged("Network error!"), c.outcome == UploadOutcome::Network);
    // No time stored (a dropped connection may be tried once more).
    std::vector<std::string> seen = methods();
    EXPECT_FALSE(seen.empty());
    // The number of POSTs equals the number of requests, so no PUT was sent, however many tries
    // there were.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "POST"), static_cast<long>(seen.size()));
  }
}

TEST_F(BugReport, TheListAsksForTheNewestUploadsAndShowsWhoseAreAllowed) {
  // Saves left on the shared server by other tests would upset the counts below.
  vmtest::syncRequest(*db, "DELETE", DbPath{"saves"});
  std::vector<std::string> own = upload(3, "Ada");
  // As many as the list holds, so Ada's three, uploaded before them, must fall out of it.
  std::vector<std::string> others = upload(kListedSaves, "Bob");
  server().takeLog();
  std::optional<Value> answer;
  // Needed beside answer: an empty answer stands for a failure and would look the same as a
  // callback that never ran.
  bool done = false;
  fetchSaves(*db, [&](const std::optional<Value>& a) {
    answer = a;
    done = true;
  });
  vmtest::settleRequests();
  ASSERT_TRUE(done);
  TableRef seen = server().takeLog();
  ASSERT_EQ(seen->size(), 1u);
  std::string url = seen->at(1).get("url").asString();
  // %22%24key%22 is "$key" with its quotes, percent-encoded. The keys the database generates sort
  // by time, so the last ones by key are the newest.
  EXPECT_NE(url.find("orderBy=%22%24key%22"), std::string::npos) << url;
  EXPECT_NE(url.find("limitToLast=50"), std::string::npos) << url;
  ASSERT_TRUE(answer && answer->isTable());
  EXPECT_EQ(answer->tablePtr()->fieldCount(), static_cast<std::size_t>(kListedSaves));

  // The simulator lists every upload, newest first: Ada's three are older.
  std::vector<ListedSave> all = listedSaves(*answer, true, "Ada");
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kListedSaves));
  EXPECT_EQ(all.front().key, others.back());
  EXPECT_EQ(all.back().key, others.front());
  for (const ListedSave& s : all) EXPECT_TRUE(s.record->flag("cheat"));  // in memory only
  // The mark is set on the fetched copy; the save is read again to show that it did not reach the
  // server.
  EXPECT_FALSE(vmtest::syncRequest(*db, "GET", DbPath{"saves", all.front().key}).get("cheat").truthy());

  // Elsewhere only the player's own, by name.
  vmtest::syncRequest(*db, "DELETE", DbPath{"saves", others.back()});
  // The server now holds, from old to new, Ada's 3, Bob's 49 and Ada's 1. The newest 50 are Bob's
  // 49 and that last one, so Ada's list has 1 save and Bob's 49, although Ada has 4 stored.
  upload(1, "Ada");
  answer.reset();
  fetchSaves(*db, [&](const std::optional<Value>& a) { answer = a; });
  vmtest::settleRequests();
  ASSERT_TRUE(answer);
  EXPECT_EQ(listedSaves(*answer, false, "Ada").size(), 1u);
  EXPECT_EQ(listedSaves(*answer, false, "Bob").size(), static_cast<std::size_t>(kListedSaves - 1));
  // Without a name, absent or empty, no save counts as the player's own.
  EXPECT_TRUE(listedSaves(*answer, false, std::nullopt).empty());
  EXPECT_TRUE(listedSaves(*answer, false, "").empty());
  (void)own;
}

TEST_F(BugReport, AFailedOrEmptyListGivesNothing) {
  struct Case {
    const char* mode;
    const char* line;
  };
  // A null body is an answer, not a broken connection, hence the different log line, yet the
  // caller gets an empty optional in all three cases.
  const Case cases[] = {{"__drop", "Network error!"}, {"__html", "Network error!"}, {"__null", "response:null"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    lines.clear();
    bool done = false;
    // Starts with a value, so an empty optional afterwards must have been put there by the
    // callback.
    std::optional<Value> answer = Value(1);
    fetchSaves(on(c.mode), [&](const std::optional<Value>& a) {
      answer = a;
      done = true;
    });
    vmtest::settleRequests();
    EXPECT_TRUE(done);
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(logged(c.line));
  }
  // Members that are no records are left out.
  auto odd = parseJson(R"({"-a":7,"-b":[1,2],"-c":{"class":"red"}})");
  ASSERT_TRUE(odd);
  // Asked for as the simulator, so the number and the list are left out for their type and not for
  // whose they are.
  std::vector<ListedSave> shown = listedSaves(*odd, true, std::nullopt);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].key, "-c");
}

// savedLines() fills seven places by position: player, hp, hpmax, deck size, dead, build, version.
// A value that is missing or of an unusable type leaves its place empty instead of moving the
// others up, and a false dead is left empty too.
TEST_F(BugReport, AListedSaveShowsItsLinesInTheirPlaces) {
  using Lines = std::array<std::string, 7>;
  struct Case {
    const char* json;
    Lines lines;
    std::string hint;
  };
  // hp given as the text "a lot" is still shown, while the list in hpmax and the table in player
  // are not. The hint is the problem text, or the general save text where there is none.
  const Case cases[] = {
      {R"({"player":"Ada","hp":31,"hpmax":40,"deck":[{},{},{}],"dead":true,"build":"linux","version":"1.000",
          "problem":"stuck"})",
       {"Ada", "hp: 31", "hpmax: 40", "deck: 3", "dead: true", "linux", "1.000"}, "stuck"},
      {R"({"hp":0,"deck":[],"dead":false,"version":"1.000"})",
       {"", "hp: 0", "", "deck: 0", "", "", "1.000"}, get_txt("save")},
      {R"({"player":{"x":1},"hp":"a lot","hpmax":[1]})", {"", "hp: a lot", "", "", "", "", ""}, get_txt("save")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TableRef r = vmtest::tableFromJson(c.json);
    ASSERT_TRUE(r);
    EXPECT_EQ(savedLines(*r), c.lines);
    EXPECT_EQ(savedHint(*r), c.hint);
  }
}

TEST_F(BugReport, OnlyARecordThatReadsAsARunIsLoaded) {
  struct Case {
    const char* json;
    bool run;
  };
  // The second row passes without relics or a map and with a deck keyed "1" and "2" instead of a
  // JSON list. The rows after it are refused: hp given as text, hpmax of 0, cards or map points
  // that are no records, and relics given as a list.
  const Case cases[] = {
      {kRunFile, true},
      {R"({"class":"red","hp":5,"hpmax":9,"deck":{"1":{"tag":"Strike"},"2":{"tag":"Slash"}}})", true},
      {R"([{"class":"red"}])", false},
      {R"({"hp":5,"hpmax":9,"deck":[]})", false},
      {R"({"class":"","hp":5,"hpmax":9,"deck":[]})", false},
      {R"({"class":"red","hp":"5","hpmax":9,"deck":[]})", false},
      {R"({"class":"red","hp":5,"hpmax":0,"deck":[]})", false},
      {R"({"class":"red","hp":5,"hpmax":9,"deck":"Strike"})", false},
      {R"({"class":"red","hp":5,"hpmax":9,"deck":["Strike"]})", false},
      {R"({"class":"red","hp":5,"hpmax":9,"deck":[],"relics":["Anchor"]})", false},
      {R"({"class":"red","hp":5,"hpmax":9,"deck":[],"map":7})", false},
      {R"({"class":"red","hp":5,"hpmax":9,"deck":[],"map":{"points":[1]}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = parseJson(c.json);
    ASSERT_TRUE(v && v->isTable());
    // An empty problem text means that the record reads as a run; otherwise the text is printed
    // with a mismatch.
    EXPECT_EQ(runRecordProblem(*v->asTable()).empty(), c.run) << runRecordProblem(*v->asTable());
  }
}

TEST_F(BugReport, ATappedSaveLoadsOnlyInTheSimulator) {
  // The run is closed first, so that runOpen() tells later whether a load opened one. The hp of 7
  // set next is a marker: the listed save has 31, so an unwanted load would show.
  closeRun();
  run->set("hp", 7);
  TableRef listed = vmtest::tableFromJson(kRunFile);
  listed->set("problem", "stuck");
  // Elsewhere: three toasts and nothing else.
  EXPECT_FALSE(openListedSave(*listed, false));
  EXPECT_EQ(toasts, (std::vector<std::string>{"this is someone else save", "if you load it - it will remove yours",
                                              "I disabled this option for non-developers for now"}));
  EXPECT_EQ(login_obj()->num("hp"), 7);
  EXPECT_FALSE(runOpen());

  // A record that is no run is refused, never loaded.
  toasts.clear();
  // The simulator flag is on here, so only the record itself, whose deck is a text, can be the
  // reason for the refusal.
  EXPECT_FALSE(openListedSave(*vmtest::tableFromJson(R"({"class":"red","hp":5,"hpmax":9,"deck":"x"})"), true));
  EXPECT_EQ(toasts, (std::vector<std::string>{"this save is no run - not loaded"}));
  EXPECT_EQ(login_obj()->num("hp"), 7);
  EXPECT_FALSE(runOpen());

  // In the simulator a run becomes the current run, a modded one.
  toasts.clear();
  EXPECT_TRUE(openListedSave(*listed, true));
  EXPECT_EQ(toasts, (std::vector<std::string>{"you loaded modded save - no global scores on this one"}));
  EXPECT_EQ(login_obj()->num("hp"), 31);
  EXPECT_TRUE(login_obj()->flag("cheat"));
  EXPECT_EQ(login_obj()->tbl("deck")->size(), 2u);
  EXPECT_TRUE(runOpen());
  // The listed record is the screen's: the run is a copy of it.
  login_obj()->tbl("deck")->push(Value(Table::make()));
  // The run's deck now has one card more, while the listed one still has two, which shows that the
  // nested deck was copied as well and not just the outer record.
  EXPECT_EQ(listed->tbl("deck")->size(), 2u);
}

TEST_F(BugReport, TheDeveloperDeleteRemovesTheUpload) {
  std::vector<std::string> keys = upload(2, "Ada");
  server().takeLog();
  bool done = false;
  deleteUploadedSave(*db, keys[0], [&] { done = true; });
  vmtest::settleRequests();
  EXPECT_TRUE(done);
  EXPECT_TRUE(logged("deleted:null"));
  EXPECT_TRUE(vmtest::syncRequest(*db, "GET", DbPath{"saves", keys[0]}).isNil());
  // The second upload is there to show that only the given key is deleted.
  EXPECT_TRUE(vmtest::syncRequest(*db, "GET", DbPath{"saves", keys[1]}).isTable());

  lines.clear();
  done = false;
  // The callback runs even when the connection drops, so a caller that waits for it can go on; the
  // log line tells this failure from a deletion.
  deleteUploadedSave(on("__drop"), keys[1], [&] { done = true; });
  vmtest::settleRequests();
  EXPECT_TRUE(done);
  EXPECT_TRUE(logged("Network error!"));
}

}  // namespace
}  // namespace vm
