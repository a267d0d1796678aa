// The score of a finished run, its leaderboard entry, the two score files
// and the upload against our loopback database server, in each of its
// failure modes.
#include "core/scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/http.h"
#include "run_fixture.h"
#include "support/dbserver.h"
#include "support/testdirs.h"

using namespace vm;

namespace {

// A deck card of a tier and a type.
Value deckCard(const std::string& tag, int rarity, int ctype = 1) {
  return Value(Table::record({{"tag", tag}, {"rarity", rarity}, {"ctype", ctype}}));
}

// Fixture for run scores. Each test starts from a known hero tag and maximum health, an empty
// deck, no player name and no database address, with its files in a folder of its own. Settings
// and player name are globals, so both SetUp and TearDown clear them; otherwise one test's name or
// address would change the next one's result.
class Scores : public vmtest::RunFixture {
 protected:
  void SetUp() override {
    // The base goes first, because the lines below write into the run it prepares. TearDown goes
    // the other way round and calls the base last.
    RunFixture::SetUp();
    setDocumentsDir(docs);
    playerName.reset();
    run->set("tag", "Ironclad Ada");
    run->set("hpmax", 72);
    run->set("deck", Table::make());
    // Without this setting an upload has no address. Tests that want a server set it themselves
    // through submitOn() or build().
    settings()->remove("db_db");
  }
  void TearDown() override {
    settings()->remove("db_db");
    playerName.reset();
    setDocumentsDir("");
    RunFixture::TearDown();
  }
  // Replaces the run's deck and adds nothing to the old one, so deckOf({}) leaves an empty list in
  // place instead of no deck at all.
  void deckOf(const std::vector<Value>& cards) {
    TableRef d = Table::make();
    d->readAsArray = true;
    for (const Value& c : cards) d->push(c);
    run->set("deck", d);
  }
  // A recorded entry of a score.
  TableRef entry(double score, const std::string& nick = "ada") {
    // No "_ordinaldate" is set, so the entry belongs to the ordinary leaderboard until a test adds
    // a day.
    TableRef r = Table::record({{"score", score}, {"nick", nick}, {"floors", 1}});
    return r;
  }
  // Reads the queue's file and not the queue in memory, which lets a test tell whether a change
  // reached the disk. The file is base64 around JSON text. Null comes back alike for a missing
  // file, for text that does not parse and for JSON that is no table.
  TableRef unsentOnDisk() {
    auto text = loadFile(kUnsentScoresFile);
    if (!text) return nullptr;
    auto v = parseJson(unb64(*text));
    return v && v->isTable() ? v->asTable() : nullptr;
  }
  // The local list is plain JSON, without the base64 step of the unsent file. Null has the same
  // meanings as there.
  TableRef localOnDisk() {
    auto text = loadFile(kLocalScoresFile);
    auto v = text ? parseJson(*text) : std::nullopt;
    return v && v->isTable() ? v->asTable() : nullptr;
  }
  // Initialised when the fixture object is built, which is before SetUp() uses it. GoogleTest
  // builds a new object for each test, so freshDir() runs once per test.
  std::string docs = vmtest::freshDir("scores");
};

TEST_F(Scores, DeckCountsAsATable) {
  // The four numbers in want are, in order, collector, pauper, highlander and curses.
  struct Case {
    const char* what;
    std::vector<Value> deck;
    DeckCounts want;
  };
  std::vector<Value> twelve;
  // c0 to c3 get rarity 0, the rest alternate between 1 (even i) and 2 (odd i). No card reaches
  // rarity 3 and no tag repeats, so pauper is 1 and highlander is the deck size, 12.
  for (int i = 0; i < 12; ++i) twelve.push_back(deckCard("c" + std::to_string(i), i < 4 ? 0 : 1 + i % 2));
  std::vector<Value> collector;
  // The comma makes both pushes the loop's body: four Slash and four Guard. Each group of four
  // counts once, giving collector 2, and the repeats bring highlander to 0.
  for (int i = 0; i < 4; ++i) collector.push_back(deckCard("Slash", 1)), collector.push_back(deckCard("Guard", 2));
  std::vector<Value> curses4, curses5;
  // Type 5 marks a curse. The tags differ, so highlander still counts them, and the two decks sit
  // on either side of the limit: four curses give 0, five give 5.
  for (int i = 0; i < 4; ++i) curses4.push_back(deckCard("Doubt" + std::to_string(i), 0, 5));
  curses5 = curses4;
  curses5.push_back(deckCard("Doubt9", 0, 5));
  // Four Strikes of rarity 0 neither count as a collector's set nor break highlander, which stays
  // at the deck size of 5.
  std::vector<Value> starters = {deckCard("Strike", 0), deckCard("Strike", 0), deckCard("Strike", 0), deckCard("Strike", 0),
                                 deckCard("Bash", 1)};
  // Rarity 3 takes pauper away, the second copy takes highlander away, and two copies are too few
  // for collector. All four numbers are 0.
  std::vector<Value> rareTwice = {deckCard("Crown", 3), deckCard("Crown", 3)};
  const Case cases[] = {
      {"twelve cards, no rare, no tag twice", twelve, {0, 1, 12, 0}},
      {"four of two non-starters", collector, {2, 1, 0, 0}},
      {"four curses", curses4, {0, 1, 4, 0}},
      {"five curses", curses5, {0, 1, 5, 5}},
      {"starters repeat freely", starters, {0, 1, 5, 0}},
      {"a rare held twice", rareTwice, {0, 0, 0, 0}},
      {"an empty deck", {}, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    TableRef d = Table::make();
    for (const Value& v : c.deck) d->push(v);
    DeckCounts got = deckScoreCounts(*d);
    EXPECT_EQ(got.collector, c.want.collector) << c.what;
    EXPECT_EQ(got.pauper, c.want.pauper) << c.what;
    EXPECT_EQ(got.highlander, c.want.highlander) << c.what;
    EXPECT_EQ(got.curses, c.want.curses) << c.what;
  }
}

TEST_F(Scores, TheLinesOfARunAndItsEntry) {
  // Floors 3, kills 4, a rare card and two copies of one non-basic card:
  // 3 x 5 + 4 x 2 = 23; collector, pauper, highlander and curses stay 0.
  deckOf({deckCard("Crown", 3), deckCard("Slash", 1), deckCard("Slash", 1), deckCard("Strike", 0)});
  setRunStat("floors", 3);
  setRunStat("kills", 4);
  // The statistics have to be set before this call, since the score is worked out from them and
  // from the deck at that moment.
  RunScore s = scoreRun();
  EXPECT_EQ(s.total, 23);
  std::vector<std::string> shown;
  for (const ScoreLine& l : s.lines)
    if (l.shown) shown.push_back(l.id);
  // "bosses" is shown although no boss count is set here; the other eight of the eleven lines are
  // hidden.
  EXPECT_EQ(shown, (std::vector<std::string>{"floors", "kills", "bosses"}));
  ASSERT_EQ(s.lines.size(), 11u);
  EXPECT_EQ(s.lines[0].points, 15);
  EXPECT_EQ(s.lines[1].points, 8);
  // The deck counts are run statistics now (saved with the run).
  EXPECT_EQ(getRunStat("pauper"), 0);
  // With true the same eleven lines come back, all of them marked as shown.
  EXPECT_EQ(scoreRun(true).lines.size(), 11u);
  for (const ScoreLine& l : scoreRun(true).lines) EXPECT_TRUE(l.shown) << l.id;

  // Each row's points, on a run where every count is 1.
  for (const ScoreRow& row : scorePoints()) setRunStat(row.id, 1);
  // The deck counts are worked out afresh and win over the 1s just set: an empty deck gives
  // collector 0, pauper 1, highlander 0 and curses 0. That is why three of the last four terms
  // below are 0 while pauper adds its 50, for 187 in all.
  deckOf({});
  EXPECT_EQ(scoreRun().total, 5 + 2 + 10 + 20 + 30 + 50 + 20 + 0 + 50 + 0 + 0);

  save_obj()->set("customName", "Ada");
  // Only relics whose value is true count as items, so these three names give 2.
  run->set("relics", Table::record({{"Ember Heart", true}, {"Old Coin", false}, {"Skull Red", true}}));
  run->set("hpmaxex", 6);
  build().optionsBuild = "linux";
  TableRef rec = makeScoreObj(scoreRun(), 5);
  for (const ScoreRow& row : scorePoints()) EXPECT_TRUE(rec->get(row.key).isNumber()) << row.id;
  EXPECT_EQ(rec->str("nick"), "Ada");
  EXPECT_TRUE(rec->boolean("custom"));
  EXPECT_EQ(rec->num("score"), 187);
  EXPECT_EQ(rec->str("tag"), "Ironclad Ada");
  EXPECT_EQ(rec->str("class"), "red");
  EXPECT_EQ(rec->num("achievements"), 5);
  EXPECT_EQ(rec->str("build"), "linux");
  EXPECT_EQ(rec->str("version"), build().optionsVersion);
  // The fallback is true, so a missing "steam" field would fail here as well. The entry has to
  // carry it as false.
  EXPECT_FALSE(rec->boolean("steam", true));
  EXPECT_EQ(rec->num("cards"), 0);
  EXPECT_EQ(rec->num("items"), 2);
  EXPECT_EQ(rec->num("hpmax"), 72);
  EXPECT_EQ(rec->num("hpmaxex"), 6);
  run->remove("hpmaxex");
  // A run without this value leaves the field out of the entry instead of writing 0.
  EXPECT_FALSE(makeScoreObj(scoreRun(), 0)->has("hpmaxex"));
}

TEST_F(Scores, ThePlayerNameAsATable) {
  struct Case {
    const char* what;
    std::optional<std::string> custom, service, last;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"typed name wins", "Ada", "Gamer", "Old", "Ada"},
      {"an empty typed name still wins", "", "Gamer", "Old", ""},
      {"then the game service's name", std::nullopt, "Gamer", "Old", "Gamer"},
      {"then the profile's last one", std::nullopt, std::nullopt, "Old", "Old"},
      {"none known", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Both saved names are cleared for each row, as the rows set only the names they have.
    // playerName needs no clearing, because it is assigned even when the row's value is empty.
    save_obj()->remove("customName");
    save_obj()->remove("playerName");
    if (c.custom) save_obj()->set("customName", *c.custom);
    if (c.last) save_obj()->set("playerName", *c.last);
    playerName = c.service;
    EXPECT_EQ(scorePlayerName(), c.want) << c.what;
    TableRef rec = makeScoreObj(scoreRun(), 0);
    // An empty typed name still yields a "nick" field. Only when no name is known is the field
    // missing, and "custom" is true just for a typed name.
    EXPECT_EQ(rec->has("nick"), c.want.has_value()) << c.what;
    EXPECT_EQ(rec->boolean("custom"), c.custom.has_value()) << c.what;
  }
}

TEST_F(Scores, TheLocalListGrowsAndADamagedOneIsKeptAside) {
  // A missing file reads as an empty list, not as null.
  EXPECT_EQ(readLocalScores()->size(), 0u);
  ASSERT_TRUE(appendLocalScore(*entry(30)));
  ASSERT_TRUE(appendLocalScore(*entry(40)));
  TableRef list = localOnDisk();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // Positions start at 1 and new scores go to the end, so the second place holds the later score.
  EXPECT_EQ(list->at(2).get("score").asNumber(), 40);

  // A file that is not a list is not replaced by a one-entry list: it is
  // kept under a name of its own, and a second damaged one beside it.
  saveFile(kLocalScoresFile, "{\"1\": {\"score\": 5}, \"broken");
  // The damaged text cannot be read as a list, so a new list starts with this entry alone. Its
  // size is 1, not 3.
  ASSERT_TRUE(appendLocalScore(*entry(50)));
  EXPECT_EQ(loadFile(std::string(kLocalScoresFile) + ".damaged"), "{\"1\": {\"score\": 5}, \"broken");
  ASSERT_EQ(localOnDisk()->size(), 1u);
  // A complete object followed by a stray character counts as damaged too. Reading it as an empty
  // list would lose the text without a trace.
  saveFile(kLocalScoresFile, "{}x");
  appendLocalScore(*entry(60));
  EXPECT_EQ(loadFile(std::string(kLocalScoresFile) + ".damaged2"), "{}x");
  EXPECT_EQ(loadFile(std::string(kLocalScoresFile) + ".damaged"), "{\"1\": {\"score\": 5}, \"broken");
}

TEST_F(Scores, TheQueueKeepsTheThreeNewestOnDisk) {
  // Scores 101 to 104 go in. With room for three, 101 drops out and the file runs from 102 to 104,
  // oldest first.
  for (int i = 1; i <= 4; ++i) queueUnsentScore(entry(100 + i));
  TableRef disk = unsentOnDisk();
  ASSERT_TRUE(disk);
  ASSERT_EQ(disk->size(), 3u);
  EXPECT_EQ(disk->at(1).get("score").asNumber(), 102);
  EXPECT_EQ(disk->at(3).get("score").asNumber(), 104);
  // What the start-up reads back.
  setRecordDefaults();
  setDocumentsDir(docs);
  // A restart is played as defaults first and the load after them, so the load has the last word
  // on the queue.
  loadGame();
  EXPECT_EQ(scores_unsubmitted()->size(), 3u);
}

// ---- the upload ----------------------------------------------------------------

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

class Submit : public Scores {
 protected:
  void SetUp() override {
    Scores::SetUp();
    save_obj()->set("customName", "Ada");
    // The server is shared by the tests, and taking its log also empties it. Requests left from an
    // earlier test would otherwise be counted by posts().
    server().takeLog();
  }
  // Submits an entry of the score on a database of that mode and waits for the answer.
  SubmitStep submitOn(const std::string& mode, double score, std::optional<bool>* stored = nullptr) {
    // An empty mode is the database that works; the others name a way to fail.
    settings()->set("db_db", server().base(mode));
    // 1500 is below the 4000 of "__slow4000", so in that mode the client gives up before the
    // answer comes.
    if (auto db = database("db")) db->timeoutMs = 1500;
    TableRef rec = makeScoreObj(scoreRun(), 0);
    // Overwrites the computed score, so a test can pick a value near the limit without building a
    // run that earns it.
    rec->set("score", score);
    // The answer arrives while pollUntilIdle() runs below, before this function returns, so the
    // caller's pointer is still valid. If no answer comes, *stored keeps the value it had.
    SubmitStep step = submitScore(rec, [stored](bool ok) {
      if (stored) *stored = ok;
    });
    http::pollUntilIdle(10000);
    return step;
  }
  // Taking the log empties it, so a second call sees only requests made since the first. Requests
  // other than POST are dropped as well.
  vm::TableRef posts() {
    TableRef out = Table::make();
    TableRef log = server().takeLog();
    for (const Value& v : log->items())
      if (v.get("method").asString() == "POST") out->push(v);
    return out;
  }
};

TEST_F(Submit, AStoredUploadIsToastedAndNotQueued) {
  std::optional<bool> stored;
  EXPECT_EQ(submitOn("", 23, &stored), SubmitStep::Sending);
  // An empty optional is not equal to true, so this also proves that the callback ran.
  EXPECT_EQ(stored, true);
  EXPECT_EQ(scores_unsubmitted()->size(), 0u);
  // The queue's file is not written at all on success, which is stricter than an empty queue.
  EXPECT_FALSE(loadFile(kUnsentScoresFile));
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), get_txt("submitted") + ": " + get_txt("scores"));
  TableRef p = posts();
  ASSERT_EQ(p->size(), 1u);
  EXPECT_NE(p->at(1).get("url").asString().find("/scores.json"), std::string::npos);
  auto body = parseJson(p->at(1).get("body").asString());
  ASSERT_TRUE(body);
  EXPECT_EQ(body->get("nick").asString(), "Ada");
  EXPECT_EQ(body->get("score").asNumber(), 23);
  // The local list gets the entry in addition to the upload.
  EXPECT_EQ(localOnDisk()->size(), 1u);
}

TEST_F(Submit, EveryFailureModeQueuesTheEntry) {
  // No address at all, a dropped connection, refusals, a page that is no
  // JSON, an answer slower than the client waits, a database that wants a
  // token.
  const char* modes[] = {"<none>", "__drop", "__status401", "__status500", "__html", "__slow4000", "__auth"};
  int n = 0;
  for (const char* mode : modes) {
    toasts.clear();
    std::optional<bool> stored;
    if (std::string(mode) == "<none>") {
      settings()->remove("db_db");
      TableRef rec = makeScoreObj(scoreRun(), 0);
      rec->set("score", 50);
      submitScore(rec, [&](bool ok) { stored = ok; });
    } else {
      submitOn(mode, 50, &stored);
    }
    ++n;
    EXPECT_EQ(stored, false) << mode;
    // One entry is added per mode, up to the limit: the sizes run 1, 2, 3 and then stay at 3.
    EXPECT_EQ(scores_unsubmitted()->size(), std::min<std::size_t>(n, kMaxUnsentScores)) << mode;
    ASSERT_FALSE(toasts.empty()) << mode;
    EXPECT_EQ(toasts.back(), get_txt("score_queued")) << mode;
  }
  TableRef disk = unsentOnDisk();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->size(), 3u);
  server().takeLog();
}

TEST_F(Submit, OnlyScoresAboveTenAreSentAndModdedRunsStoreNothing) {
  // The limit itself is not enough: 10 stays local and 11 is sent. Both go into the local list.
  EXPECT_EQ(submitOn("", 10), SubmitStep::LocalOnly);
  EXPECT_EQ(posts()->size(), 0u);
  EXPECT_EQ(localOnDisk()->size(), 1u);
  EXPECT_EQ(submitOn("", 11), SubmitStep::Sending);
  EXPECT_EQ(posts()->size(), 1u);
  EXPECT_EQ(localOnDisk()->size(), 2u);

  for (const char* mode : {"sandbox", "cheat"}) {
    // One flag at a time, put back to false at the end of the round, so each is shown to be enough
    // by itself.
    run->set(mode, true);
    toasts.clear();
    EXPECT_EQ(submitOn("", 500), SubmitStep::Modded) << mode;
    EXPECT_EQ(toasts, std::vector<std::string>{"modded profiles dont participate in global scores"});
    // Still the two entries from above: a modded run is left out of the local list as well as the
    // upload.
    EXPECT_EQ(localOnDisk()->size(), 2u) << mode;
    EXPECT_EQ(posts()->size(), 0u) << mode;
    run->set(mode, false);
  }
}

TEST_F(Submit, ADailyRunPostsToItsDayAndAFailedOneIsQueuedWithTheDay) {
  run->set("daily", true);
  run->set("_ordinaldate", "2026-361");
  std::optional<bool> stored;
  submitOn("", 80, &stored);
  EXPECT_EQ(stored, true);
  TableRef p = posts();
  ASSERT_EQ(p->size(), 1u);
  EXPECT_NE(p->at(1).get("url").asString().find("/daily/2026-361/scores.json"), std::string::npos);
  // The day is part of the path only and is taken out of the uploaded body.
  EXPECT_EQ(parseJson(p->at(1).get("body").asString())->get("_ordinaldate").isNil(), true);

  // stored still holds true from the first upload, so reading false below shows that the second
  // answer came in.
  submitOn("__status500", 80, &stored);
  EXPECT_EQ(stored, false);
  EXPECT_EQ(posts()->size(), 1u);
  ASSERT_EQ(scores_unsubmitted()->size(), 1u);
  const Value& queued = scores_unsubmitted()->at(1);
  // The queued entry has to carry its day, because scorePathOf() builds the path from the entry
  // alone.
  EXPECT_EQ(queued.get("_ordinaldate").asString(), "2026-361");
  EXPECT_EQ(scorePathOf(*queued.tablePtr()).text(), "daily/2026-361/scores");
  EXPECT_EQ(scorePathOf(*entry(1)).text(), "scores");

  // A daily run without its day sends nothing.
  run->remove("_ordinaldate");
  // 80 is well above the limit of ten, so the missing day alone keeps this one local.
  EXPECT_EQ(submitOn("", 80), SubmitStep::LocalOnly);
  EXPECT_EQ(posts()->size(), 0u);
}

TEST_F(Submit, TheRunsMarkOutlivesARestartAndANewRunDropsIt) {
  openRun();
  EXPECT_FALSE(runScoreSubmitted());
  markRunScoreSubmitted();
  EXPECT_TRUE(runScoreSubmitted());
  // Nothing between the mark and this line saves the run, so markRunScoreSubmitted() has to write
  // the file itself.
  auto saved = loadRunFile("red");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->boolean("submitted"));
  resetRun(*run, false);
  EXPECT_FALSE(runScoreSubmitted());
}

// ---- the resubmission of queued entries ------------------------------------------

class Resubmit : public Submit {
 protected:
  // Puts entries in the queue (and its file), oldest first.
  void queue(const std::vector<TableRef>& entries) {
    // Goes through the real queueing call, so its limit of three applies here too: a fourth entry
    // would push out the first.
    for (const TableRef& e : entries) queueUnsentScore(e);
  }
  std::vector<std::string> queuedNicks() {
    std::vector<std::string> out;
    for (const Value& v : scores_unsubmitted()->items()) out.push_back(v.get("nick").asString());
    return out;
  }
  // A missing file and an empty queue both give an empty list here. Where the difference matters,
  // a test checks unsentOnDisk() as well.
  std::vector<std::string> diskNicks() {
    std::vector<std::string> out;
    if (TableRef d = unsentOnDisk())
      for (const Value& v : d->items()) out.push_back(v.get("nick").asString());
    return out;
  }
  // One build of the start screen: one entry sent, its answer waited for.
  std::optional<bool> build(const std::string& mode = "") {
    // Inside this fixture and its tests, build names this method and hides the global build() that
    // the entry test uses.
    settings()->set("db_db", server().base(mode));
    if (auto db = database("db")) db->timeoutMs = 1500;
    std::optional<bool> stored;
    resubmitUnsentScore([&](bool ok) { stored = ok; });
    http::pollUntilIdle(10000);
    // Empty when the callback was not called, which is different from false, the answer for an
    // entry that could not be stored.
    return stored;
  }
};

TEST_F(Resubmit, ThreeQueuedEntriesGoOnePerBuildOldestFirstUnderTheirOwnNames) {
  queue({entry(30, "Bob"), entry(40, "Cleo"), entry(50, "Ada")});
  // The current player is Ada throughout, so the first two rounds show that an entry keeps the
  // name it was queued under.
  for (const char* nick : {"Bob", "Cleo", "Ada"}) {
    toasts.clear();
    EXPECT_EQ(build(), true) << nick;
    TableRef p = posts();
    ASSERT_EQ(p->size(), 1u) << nick;
    EXPECT_NE(p->at(1).get("url").asString().find("/scores.json"), std::string::npos);
    EXPECT_EQ(parseJson(p->at(1).get("body").asString())->get("nick").asString(), nick);
    EXPECT_EQ(toasts, std::vector<std::string>{get_txt("submitted") + ": " + get_txt("scores")});
  }
  EXPECT_EQ(scores_unsubmitted()->size(), 0u);
  EXPECT_TRUE(diskNicks().empty());
  ASSERT_TRUE(unsentOnDisk());  // written, and empty
  // A restart finds nothing to send again.
  setRecordDefaults();
  loadGame();
  EXPECT_EQ(scores_unsubmitted()->size(), 0u);
  // Tests for an empty optional, meaning no answer at all. A false answer would hold a value and
  // fail here.
  EXPECT_FALSE(build());
  EXPECT_EQ(posts()->size(), 0u);
}

TEST_F(Resubmit, AnEntryLeavesTheQueueOnlyWhenTheDatabaseStoredIt) {
  // A server that is down, refuses, answers a page or keeps silent: the
  // entry goes back at the end of the queue, and so does the file.
  queue({entry(30, "Bob"), entry(40, "Cleo")});
  std::vector<std::string> order = {"Bob", "Cleo"};
  for (const char* mode : {"__drop", "__status500", "__status401", "__html", "__slow4000", "<none>"}) {
    toasts.clear();
    std::optional<bool> stored;
    if (std::string(mode) == "<none>") {
      settings()->remove("db_db");
      resubmitUnsentScore([&](bool ok) { stored = ok; });
    } else {
      stored = build(mode);
    }
    EXPECT_EQ(stored, false) << mode;
    // The entry at the front was tried and moved to the end: Bob, Cleo becomes Cleo, Bob, and the
    // next failure turns it back.
    std::rotate(order.begin(), order.begin() + 1, order.end());
    EXPECT_EQ(queuedNicks(), order) << mode;
    EXPECT_EQ(diskNicks(), order) << mode;
    // A failed resubmission stays silent, unlike the first upload, which tells the player that the
    // score was queued.
    EXPECT_TRUE(toasts.empty()) << mode;
  }
  server().takeLog();
}

TEST_F(Resubmit, TheNameDecidesWhetherAnythingIsSent) {
  struct Case {
    std::optional<std::string> queued, current;
    std::optional<std::string> sent;  // nothing: not sent
  } cases[] = {
      {"Bob", "Ada", "Bob"},
      {std::nullopt, "Ada", "Ada"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"Al", "Ada", std::nullopt},
      {std::nullopt, "Al", std::nullopt},
      {"abcdefghijklm", "Ada", std::nullopt},
      {"abcdefghijkl", "Ada", "abcdefghijkl"},
  };
  // The rows mark the accepted lengths: 3 and 12 letters are sent, 2 and 13 are not. The current
  // name fills in only for a missing one, so a queued "Al" is not replaced by "Ada".
  for (const Case& c : cases) {
    // Rows that send nothing leave their entry behind, so the queue is emptied before each one.
    replaceContents(*scores_unsubmitted(), *Table::make());
    TableRef e = entry(30);
    // entry() fills in a default nick, which has to go for the rows that queue an entry without a
    // name.
    e->remove("nick");
    if (c.queued) e->set("nick", *c.queued);
    queue({e});
    if (c.current) save_obj()->set("customName", *c.current);
    else save_obj()->remove("customName");
    build();
    TableRef p = posts();
    std::string label = c.queued.value_or("-") + "/" + c.current.value_or("-");
    if (!c.sent) {
      EXPECT_EQ(p->size(), 0u) << label;
      EXPECT_EQ(scores_unsubmitted()->size(), 1u) << label;
    } else {
      ASSERT_EQ(p->size(), 1u) << label;
      EXPECT_EQ(parseJson(p->at(1).get("body").asString())->get("nick").asString(), *c.sent) << label;
      EXPECT_EQ(scores_unsubmitted()->size(), 0u) << label;
    }
  }
}

TEST_F(Resubmit, AQueuedDailyEntryGoesToItsDay) {
  TableRef e = entry(60, "Bob");
  // The day is set on the entry while the current run is no daily one, so the path must come from
  // the entry.
  e->set("_ordinaldate", "2026-300");
  queue({e});
  EXPECT_EQ(build(), true);
  TableRef p = posts();
  ASSERT_EQ(p->size(), 1u);
  EXPECT_NE(p->at(1).get("url").asString().find("/daily/2026-300/scores.json"), std::string::npos);
  EXPECT_TRUE(parseJson(p->at(1).get("body").asString())->get("_ordinaldate").isNil());
}

}  // namespace
