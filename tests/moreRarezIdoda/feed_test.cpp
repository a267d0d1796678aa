// The more-games feed: the cache's expiry by calendar days, what start-up
// does with each state of the two cache files, what each kind of answer of
// the loopback feed server leaves in memory and on disk, and the address.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/main.h"
#include "feed_server.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikXML.h"
#include "framework/value_json.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "platform/files.h"
#include "platform/http.h"
#include "support/records.h"
#include "support/testdirs.h"

using namespace vm;
using namespace vm::more;

namespace {

// Goes through feedGames, so a tree counts here only by the games the module itself finds in it,
// in the order it returns them.
std::vector<std::string> namesOf(const TableRef& tree) {
  std::vector<std::string> out;
  for (const TableRef& g : feedGames(tree)) out.push_back(attribute(*g, "name"));
  return out;
}

// The expected names come from the offline copy itself, so a change of the games in that file
// needs no change in the tests.
std::vector<std::string> offlineNames() {
  return namesOf(xml().loadFile(kOfflineFeed));
}

// Gives each test its own documents folder, its own feed server and a clock it can move. The
// settings, the feed in memory, the date source and the log sink are global, so TearDown has to
// put back what SetUp replaced.
class Feed : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    settings()->set(Key(kFeedSetting), server.url("/feed.xml"));
    setMoregamesXml(nullptr);
    dateSource() = [this] { return today; };
    oldLog = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  void TearDown() override {
    // Comes first: a fetch still running could otherwise store its feed after the resets below, or
    // need the server after the fixture is gone.
    http::pollUntilIdle(10000);
    settings()->remove(Key(kFeedSetting));
    setMoregamesXml(nullptr);
    // The date source and the log sink hold this fixture's pointer, so neither may stay installed
    // after the test.
    dateSource() = nullptr;
    setLogSink(oldLog);
    setDocumentsDir("");
  }
  // Loads as the start-up does and waits for a fetch to end.
  void load(const std::optional<std::string>& url = std::nullopt) {
    // Without a url the feed address comes from the setting that SetUp points at the server.
    loadMoreGamesXML(url);
    http::pollUntilIdle(10000);
  }
  // Without a tree the tree file is removed, not left from before. A failed ASSERT here leaves
  // only this helper; the calling test goes on.
  void writeCache(const std::string& date, const std::optional<std::string>& tree) {
    ASSERT_TRUE(platform::writeFile(kDateFile, date));
    if (tree) {
      ASSERT_TRUE(platform::writeFile(kTreeFile, *tree));
    } else {
      platform::removeFile(kTreeFile);
    }
  }
  // The date file's text built by hand, so the reader is tested apart from the module's own
  // writer. 13 June 2026 gives year 2026, yday 164, month 6, day 13.
  static std::string dateJson(const LocalDate& d) {
    return "{\"year\":" + std::to_string(d.year) + ",\"yday\":" + std::to_string(d.yday) + ",\"month\":" +
           std::to_string(d.month) + ",\"day\":" + std::to_string(d.day) + "}";
  }
  // The game is called "Cached" while the server's feed lists Alpha and Beta, so the names in
  // memory tell a cache hit from a fetch.
  std::string goodTree() {
    TableRef t = xml().ParseXmlText(vmtest::feedOf(vmtest::gameXml("Cached", "https://icons.example/c.png")));
    return dumpJson(Value(t));
  }

  std::string docs = vmtest::freshDir("more-feed");
  vmtest::FeedServer server;
  // Read through the fixture at each call of the date source, so a test moves the clock by
  // assigning to it.
  LocalDate today = dateOf(2026, 6, 15);
  std::vector<std::string> lines;
  LogSink oldLog;
};

// Only year and day of the year go in, so the distance must use the length of the right year: 30
// December 2025 is day 364 of 365, which makes 2 January 1 + 2 = 3 days away and stale, while day
// 366 of 2024 is 2 days before 2 January 2025 and fresh.
TEST(FeedCache, ServesForTwoCalendarDaysEitherWayAcrossYearEnds) {
  struct Row {
    LocalDate fetched, today;
    bool fresh;
  };
  const Row rows[] = {
      {dateOf(2026, 6, 15), dateOf(2026, 6, 15), true},   // the day of the fetch
      {dateOf(2026, 6, 13), dateOf(2026, 6, 15), true},   // two days later
      {dateOf(2026, 6, 12), dateOf(2026, 6, 15), false},  // three days later
      {dateOf(2026, 6, 17), dateOf(2026, 6, 15), true},   // the clock set back two days
      {dateOf(2026, 6, 18), dateOf(2026, 6, 15), false},  // ... three days
      {dateOf(2025, 12, 31), dateOf(2026, 1, 1), true},   // over the turn of the year
      {dateOf(2025, 12, 30), dateOf(2026, 1, 2), false},
      {dateOf(2024, 12, 31), dateOf(2025, 1, 2), true},   // from a leap year's day 366
      {dateOf(2024, 2, 28), dateOf(2024, 3, 1), true},    // over a leap day
      {dateOf(2023, 2, 27), dateOf(2023, 3, 1), true},
      {dateOf(2025, 6, 15), dateOf(2026, 6, 15), false},  // a year apart, same day of the year
  };
  for (const Row& r : rows)
    EXPECT_EQ(cacheFresh(r.fetched.year, r.fetched.yday, r.today.year, r.today.yday), r.fresh)
        << r.fetched.year << "-" << r.fetched.month << "-" << r.fetched.day << " read on " << r.today.year << "-"
        << r.today.month << "-" << r.today.day;
  // Days of the year count from 1, so the last day of a leap year is 366 and not 365.
  EXPECT_EQ(dateOf(2024, 12, 31).yday, 366);
  // Weekdays count from 1 for Sunday.
  EXPECT_EQ(dateOf(2026, 6, 15).wday, 2);  // a Monday
}

// Each state of the cache files at start-up: served from the cache, or
// fetched (one request to the feed address).
TEST_F(Feed, StartUpFetchesUnlessAFreshCacheHoldsAFeed) {
  struct Row {
    const char* what;
    // No value means the file does not exist; an empty string means it exists with no content.
    // Both states have rows of their own.
    std::optional<std::string> date, tree;
    bool fetched;
  };
  // The fixture's today is 15 June, so these are the last fresh day and the first stale one.
  const std::string fresh = dateJson(dateOf(2026, 6, 13)), stale = dateJson(dateOf(2026, 6, 12));
  const std::vector<Row> rows = {
      {"no files", std::nullopt, std::nullopt, true},
      {"fresh, with a feed", fresh, goodTree(), false},
      {"two days ahead (clock set back)", dateJson(dateOf(2026, 6, 17)), goodTree(), false},
      {"three days old", stale, goodTree(), true},
      {"fresh, no tree file", fresh, std::nullopt, true},
      {"fresh, empty tree file", fresh, std::string(), true},
      {"fresh, an old cache of an empty answer", fresh, std::string("null"), true},
      {"fresh, a damaged tree", fresh, std::string("{\"name\":\"moregames\",\"child\":[{\"child\":5}]}"), true},
      {"fresh, a tree without games", fresh, std::string("{\"name\":\"moregames\",\"properties\":[],\"child\":[]}"), true},
      {"a date that is no date", std::string("yesterday"), goodTree(), true},
      {"a date without yday", std::string("{\"year\":2026}"), goodTree(), true},
      {"an empty date file", std::string(), goodTree(), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A row that fetches leaves a valid cache behind, which would serve the next row if it stayed.
    platform::removeFile(kDateFile);
    platform::removeFile(kTreeFile);
    if (r.date) {
      ASSERT_TRUE(platform::writeFile(kDateFile, *r.date));
    }
    if (r.tree) {
      ASSERT_TRUE(platform::writeFile(kTreeFile, *r.tree));
    }
    setMoregamesXml(nullptr);
    // The server counts over the whole test, so each row looks at the difference.
    int before = server.hits("/feed.xml");
    load();
    EXPECT_EQ(server.hits("/feed.xml") - before, r.fetched ? 1 : 0);
    const std::vector<std::string> expected =
        r.fetched ? std::vector<std::string>{"Alpha", "Beta"} : std::vector<std::string>{"Cached"};
    EXPECT_EQ(namesOf(moregamesXml()), expected);
  }
}

TEST_F(Feed, AFetchedFeedIsCachedAndServesTheNextStartWithoutANetwork) {
  load();
  ASSERT_EQ(namesOf(moregamesXml()), (std::vector<std::string>{"Alpha", "Beta"}));
  auto date = parseJson(platform::readFile(kDateFile).value_or(""));
  ASSERT_TRUE(date && date->isTable());
  EXPECT_EQ(date->asTable()->num(VM_KEY("year")), 2026);
  EXPECT_EQ(date->asTable()->num(VM_KEY("yday")), today.yday);
  EXPECT_EQ(date->asTable()->num(VM_KEY("month")), 6);
  auto tree = platform::readFile(kTreeFile);
  ASSERT_TRUE(tree);
  // An object, not the text "null" that an empty answer would leave.
  EXPECT_EQ((*tree)[0], '{');

  TableRef first = moregamesXml();
  setMoregamesXml(nullptr);
  // No feed can come from this address, so a fetch would end with the offline copy; a tree equal
  // to the first one must have come from the cache files.
  settings()->set(Key(kFeedSetting), "http://127.0.0.1:1/unreachable.xml");
  // Two days after the fetch, the last day on which the cache still serves.
  today = dateOf(2026, 6, 17);
  load();
  EXPECT_EQ(server.hits("/feed.xml"), 1);
  EXPECT_THAT(moregamesXml(), vmtest::DeepEquals(first));
}

// What each answer leaves: the feed in memory and whether the cache files
// changed. Bad answers fall back to the offline copy and keep the cache.
TEST_F(Feed, BadAnswersFallBackToTheOfflineCopyAndLeaveTheCacheAlone) {
  // With an empty offline copy, falling back would look the same as having no games at all.
  ASSERT_FALSE(offlineNames().empty());
  struct Row {
    const char* what;
    std::string address;
    bool cached;
  };
  const std::vector<Row> rows = {
      {"a valid feed", server.url("/feed.xml"), true},
      {"malformed XML", server.url("/broken.xml"), false},
      {"a body without elements", server.url("/empty.xml"), false},
      {"a page without games", server.url("/nogames.xml"), false},
      {"an HTML 404", server.url("/missing.xml"), false},
      {"no server", "http://127.0.0.1:1/feed.xml", false},
      {"no address", "", false},
      {"not a web address", "file:///etc/passwd", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // 1 January is long stale on 15 June, so the cache cannot answer for the feed. Both files are
    // written anew for each row because the valid feed replaces them.
    const std::string oldDate = dateJson(dateOf(2026, 1, 1)), oldTree = goodTree();
    writeCache(oldDate, oldTree);
    settings()->set(Key(kFeedSetting), r.address);
    setMoregamesXml(nullptr);
    load();
    const std::vector<std::string> expected = r.cached ? std::vector<std::string>{"Alpha", "Beta"} : offlineNames();
    EXPECT_EQ(namesOf(moregamesXml()), expected);
    // Works both ways: a good answer must change both files, and a bad one must leave their text
    // exactly as it was.
    EXPECT_EQ(platform::readFile(kDateFile).value_or("") == oldDate, !r.cached);
    EXPECT_EQ(platform::readFile(kTreeFile).value_or("") == oldTree, !r.cached);
  }
  // The 404 is asked for once and not tried again.
  EXPECT_EQ(server.hits("/missing.xml"), 1);
}

// The documents folder starts empty, so no cache can answer before the address is used.
TEST_F(Feed, TheCallersAddressReplacesTheSetting) {
  server.set("/other.xml", 200, "text/xml", vmtest::feedOf(vmtest::gameXml("Other", "https://icons.example/o.png")));
  load(server.url("/other.xml"));
  EXPECT_EQ(server.hits("/other.xml"), 1);
  EXPECT_EQ(server.hits("/feed.xml"), 0);
  EXPECT_EQ(namesOf(moregamesXml()), std::vector<std::string>{"Other"});
}

// Runs the step through the loader that installMoreGames registers, not by calling
// loadMoreGamesXML directly.
TEST_F(Feed, TheStartUpStepLoadsTheFeedOnceTheModuleIsInstalled) {
  installMoreGames();
  ASSERT_TRUE(moreGamesLoader());
  moreGamesLoader()();
  http::pollUntilIdle(10000);
  EXPECT_EQ(server.hits("/feed.xml"), 1);
  EXPECT_EQ(namesOf(moregamesXml()), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(Feed, AMissingOfflineCopyLeavesNoFeed) {
  std::string resources = resourceDir();
  setResourceDir(vmtest::freshDir("no-resources"));
  settings()->set(Key(kFeedSetting), server.url("/broken.xml"));
  // An older feed is in memory beforehand, so the test passes only if the failed load clears it.
  setMoregamesXml(xml().ParseXmlText(vmtest::feedOf(vmtest::gameXml("Old", "https://i.example/o.png"))));
  load();
  // The resource folder is global, so it is put back before the check.
  setResourceDir(resources);
  EXPECT_FALSE(moregamesXml());
}

TEST_F(Feed, AFailedCacheWriteIsOnlyLoggedAndTheFeedStays) {
  // Stays on for the whole load, since the cache is written only once the answer has arrived.
  platform::failWritesForTests(EROFS);
  load();
  platform::failWritesForTests(0);
  EXPECT_EQ(namesOf(moregamesXml()), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_FALSE(platform::fileExists(kTreeFile));
  int fails = 0;
  // Counts lines that begin with either message. Two in all shows that the first failed write does
  // not keep the second from being tried.
  for (auto& l : lines) fails += l.rfind("Saving(morexml): fail!", 0) == 0 || l.rfind("Saving(moredate): fail!", 0) == 0;
  EXPECT_EQ(fails, 2);
}

}  // namespace
