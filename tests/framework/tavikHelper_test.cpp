/*
 * Exercises the file, table, string and small maths helpers through their public functions. The
 * file tests point the process-wide documents folder at a fresh directory and read the console
 * through a replaced log sink; both are undone by destructors, so an early return from a failed
 * ASSERT leaves nothing behind for the next test. The random tests run on generators with fixed
 * seeds, which makes their counts the same on each run. Table tests compare handles where sharing
 * matters and values where only content does.
 */
#include "framework/tavikHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/log.h"
#include "framework/rng.h"
#include "framework/tavikLang.h"
#include "support/testdirs.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// Collects console lines while alive.
struct LogCapture {
  std::vector<std::string> lines;
  LogSink old;
  LogCapture() {
    // The sink keeps a pointer to this object, so a capture must not be copied or moved while
    // installed. Captures have to end in reverse order of creation, since each puts back the sink
    // it found.
    old = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~LogCapture() { setLogSink(old); }
  bool has(const std::string& s) const {
    for (auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

// A fresh documents folder for one test.
struct FreshDocuments {
  // The member initialiser runs before the constructor body, so the folder name is ready when it
  // becomes the override.
  std::string dir = vmtest::freshDir("docs");
  FreshDocuments() { setDocumentsDir(dir); }
  ~FreshDocuments() { setDocumentsDir(""); }
};

TableRef numbers(int n) {
  TableRef t = Table::make();
  // Table positions count from 1, so position i holds the number i.
  for (int i = 1; i <= n; ++i) t->push(i);
  return t;
}

std::vector<double> asNumbers(const TableRef& t) {
  std::vector<double> out;
  for (auto& v : t->items()) out.push_back(v.asNumber());
  return out;
}

}  // namespace

TEST(HelperFiles, SaveLoadRemoveAndEmptyMeansMissing) {
  FreshDocuments docs;
  LogCapture logs;
  EXPECT_FALSE(loadFile("save04.json"));
  // The explicit length 12 (7 bytes of JSON, the zero byte, 4 of "tail") is needed: built from the
  // literal alone, the string would end at the zero byte.
  EXPECT_TRUE(saveFile("save04.json", std::string("{\"a\":1}\0tail", 12)));
  EXPECT_TRUE(logs.has("Saving(save04.json): ok!"));
  EXPECT_EQ(*loadFile("save04.json"), std::string("{\"a\":1}\0tail", 12));  // exact bytes

  EXPECT_TRUE(saveFile("save04.json", ""));  // an empty file reads as nothing
  EXPECT_TRUE(fs::exists(fs::path(docs.dir) / "save04.json"));
  EXPECT_FALSE(loadFile("save04.json"));

  EXPECT_TRUE(saveFile("sub/dir/x.txt", "deep"));  // folders are made
  EXPECT_EQ(*loadFile("sub/dir/x.txt"), "deep");

  EXPECT_TRUE(removeFile("save04.json"));
  EXPECT_FALSE(fs::exists(fs::path(docs.dir) / "save04.json"));
  EXPECT_TRUE(removeFile("save04.json"));  // missing is no error
  EXPECT_TRUE(logs.has("removeFile save04.json"));

  // Replacing leaves no temporary file beside the target.
  for (int i = 0; i < 3; ++i) saveFile("settings.json", std::string(1000 * (i + 1), 'x'));
  int files = 0;
  for (auto& e : fs::directory_iterator(docs.dir)) files += e.is_regular_file();
  // Only the target may remain after three saves; a leftover temporary file would raise the count.
  EXPECT_EQ(files, 1);
  // The last round wrote 1000 * 3 bytes, so the size shows that the newest content won.
  EXPECT_EQ(loadFile("settings.json")->size(), 3000u);
}

TEST(HelperFiles, NamesOutsideTheFolderDoNotResolve) {
  FreshDocuments docs;
  LogCapture logs;
  // The bad names are an empty one, an absolute path, a direct climb, a climb hidden behind a
  // real-looking folder ("a/../../b" ends one level above the start) and a name with a zero byte
  // inside, which again needs its explicit length.
  for (std::string bad : std::vector<std::string>{"", "/etc/passwd", "../outside.json", "a/../../b", std::string("x\0y", 3)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(pathFor(bad));
    EXPECT_FALSE(loadFile(bad));
    EXPECT_FALSE(saveFile(bad, "data"));
    EXPECT_TRUE(logs.has("Saving(" + bad + "): fail!"));
  }
  // This is where "../outside.json" would have landed, so the refusal is checked on disk as well
  // as by the return value.
  EXPECT_FALSE(fs::exists(fs::path(docs.dir).parent_path() / "outside.json"));
  // Resources are read only.
  EXPECT_FALSE(saveFile("data/new.txt", "x", Dir::Resource));
  EXPECT_TRUE(loadFile("data/lang_en.xml", Dir::Resource));
}

TEST(HelperFiles, UnwritableFolderFailsWithoutThrowingAndKeepsTheOldFile) {
  FreshDocuments docs;
  {
    // A plain file takes the place of the parent folder that the next save needs.
    ASSERT_TRUE(saveFile("blocker", "a file where a folder should be"));
    LogCapture logs;
    EXPECT_FALSE(saveFile("blocker/x.json", "data"));
    EXPECT_TRUE(logs.has("Saving(blocker/x.json): fail!"));
    // The inner folder makes "adir" non-empty, so the check after the failed save also shows that
    // its contents survived.
    fs::create_directories(fs::path(docs.dir) / "adir" / "inside");
    EXPECT_FALSE(saveFile("adir", "cannot replace a folder"));
    EXPECT_TRUE(fs::is_directory(fs::path(docs.dir) / "adir" / "inside"));
  }
  // Permission bits do not stop root, so the save below would succeed and the test would fail for
  // no real reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  ASSERT_TRUE(saveFile("save04.json", "old"));
  ::chmod(docs.dir.c_str(), 0500);
  LogCapture logs;
  // This must stay an EXPECT: an ASSERT would return on failure before the folder gets its write
  // permission back.
  EXPECT_FALSE(saveFile("save04.json", "new"));
  ::chmod(docs.dir.c_str(), 0700);
  EXPECT_TRUE(logs.has("Saving(save04.json): fail!"));
  EXPECT_EQ(*loadFile("save04.json"), "old");
}

TEST(HelperFiles, DocumentsFolderFollowsOverrideThenEnvironment) {
  setDocumentsDir("/some/where");
  EXPECT_EQ(documentsDir(), "/some/where");
  setDocumentsDir("");
  // The variable must be set in the environment of the test run, because getenv() gives null for
  // an unset one.
  EXPECT_EQ(documentsDir(), std::getenv("VELLMOOR_DOCUMENTS"));
}

TEST(HelperTables, ShuffleDrawOrderAndFairness) {
  // The draw order is fixed: n from the length down to 2, k = upTo(n), all
  // from the generator passed in.
  Rng gen(42);
  TableRef t = numbers(6);
  EXPECT_EQ(table::shuffle(t, gen), t);  // in place
  Rng replay(42);
  std::vector<double> expect = {1, 2, 3, 4, 5, 6};
  // Replays the shuffle on a plain vector with a second generator of the same seed. upTo(n) counts
  // from 1 and the vector from 0, hence both subtractions: with n = 6 and a draw of 2, expect[5]
  // and expect[1] change places.
  for (std::size_t n = 6; n >= 2; --n) std::swap(expect[n - 1], expect[replay.upTo(n) - 1]);
  EXPECT_EQ(asNumbers(t), expect);
  // Six elements take five draws, n = 6 down to 2. Both generators agree on the next number only
  // if the shuffle took exactly as many.
  EXPECT_EQ(gen.next(), replay.next());  // exactly those draws

  for (int n : {0, 1}) {
    TableRef small = numbers(n);
    Rng one(1);
    // The first number of a new generator with seed 1; seeing it again after the shuffle proves
    // that the generator was not advanced.
    std::uint64_t before = Rng(1).next();
    table::shuffle(small, one);
    EXPECT_EQ(small->size(), static_cast<std::size_t>(n));
    EXPECT_EQ(one.next(), before);  // no draw was made
  }

  int firstStays = 0;
  for (int i = 0; i < 4000; ++i) {
    TableRef two = numbers(2);
    table::shuffle(two, gen);
    firstStays += two->at(1).asNumber() == 1;
  }
  // The expected share is 1/2 with a standard deviation of about 0.008 over 4000 rounds, so 0.04
  // is roughly five deviations.
  EXPECT_NEAR(firstStays / 4000.0, 0.5, 0.04);
}

TEST(HelperTables, RandomPicksAndNothingForEmpty) {
  Rng gen(5);
  EXPECT_TRUE(table::random(Table::make(), gen).isNil());
  EXPECT_TRUE(table::randomByIndex(Table::make(), gen).isNil());
  EXPECT_TRUE(table::randomByIndexEx(Table::make(), gen).isNil());
  EXPECT_TRUE(table::randomByAttr(Table::make(), "tag", "x", gen).isNil());

  // With a single entry the pick is forced, so the results can be compared exactly:
  // randomByIndex() gives the value, randomByIndexEx() a pair of key and value.
  TableRef one = Table::record({{"only", "value"}});
  EXPECT_EQ(table::randomByIndex(one, gen), Value("value"));
  Value pair = table::randomByIndexEx(one, gen);
  EXPECT_EQ(pair.at(1), Value("only"));
  EXPECT_EQ(pair.at(2), Value("value"));

  // Every value of a mixed table is reachable, uniformly.
  TableRef mixed = numbers(2);
  mixed->set("a", 3);
  mixed->set("b", 4);
  std::map<double, int> seen;
  for (int i = 0; i < 4000; ++i) seen[table::randomByIndex(mixed, gen).asNumber()]++;
  ASSERT_EQ(seen.size(), 4u);
  for (auto& [v, n] : seen) EXPECT_NEAR(n / 4000.0, 0.25, 0.04) << v;

  TableRef cards = Table::list({Table::record({{"tag", "a"}}), Table::record({{"tag", "b"}})});
  // Only one record has the tag "b", so the random choice has a single candidate.
  EXPECT_EQ(table::randomByAttr(cards, "tag", "b", gen).get("tag"), Value("b"));
  EXPECT_TRUE(table::randomByAttr(cards, "tag", "zzz", gen).isNil());
}

TEST(HelperTables, CloneCopiesPositionsAndCloneByAttrIsShallow) {
  TableRef nested = Table::record({{"dmg", 6}});
  TableRef src = Table::list({1, 2, nested});
  src->set("tag", "Strike");
  // clone() takes the three positions and leaves out the named field "tag", while cloneByAttr()
  // further down keeps both kinds.
  TableRef c = table::clone(src);
  EXPECT_EQ(c->size(), 3u);
  EXPECT_FALSE(c->has("tag"));
  EXPECT_EQ(c->at(3).asTable(), nested);  // elements shared

  TableRef s = table::cloneByAttr(src);
  s->set("tag", "Bash");
  EXPECT_EQ(src->str("tag"), "Strike");  // top level is the copy's own
  s->writable(s->at(3))->set("dmg", 9);
  EXPECT_EQ(nested->num("dmg"), 9);  // nested tables are shared

  EXPECT_EQ(asNumbers(table::cloneEx(numbers(3), [](const Value& v) { return v.asNumber() * 10; })),
            (std::vector<double>{10, 20, 30}));
}

TEST(HelperTables, KeysLengthCountPurge) {
  TableRef t = Table::list({"x", "y", "x"});
  t->set("tag", "a");
  TableRef k = table::keys(t);
  ASSERT_EQ(k->size(), 4u);
  // Positions come first as numbers, named fields after them, so the fourth key is "tag".
  EXPECT_EQ(k->at(1), Value(1));
  EXPECT_EQ(k->at(4), Value("tag"));
  // The keys of this table are what keysEx() leaves out: "tag" and, through the push, position 1.
  // Of the keys 1, 2, 3 and "tag", 2 and 3 remain.
  TableRef ex = Table::record({{"tag", true}});
  ex->push(true);
  TableRef kx = table::keysEx(t, ex);
  EXPECT_EQ(kx->size(), 2u);
  EXPECT_EQ(kx->at(1), Value(2));
  EXPECT_EQ(table::length(t), 4u);
  EXPECT_EQ(table::count(t, "x"), 2u);
  table::purge(t);
  EXPECT_EQ(table::length(t), 0u);
}

TEST(HelperTables, SuperrandomswapMovesOnlyTheMatchingEntries) {
  TableRef moves = Table::make();
  std::vector<TableRef> recs;
  for (int i = 1; i <= 8; ++i) {
    // Positions 2, 5 and 7 carry the three tags asked for, each a different one; the others are
    // "idle" and must keep their places.
    bool match = i == 2 || i == 5 || i == 7;
    recs.push_back(Table::record({{"tag", match ? (i == 2 ? "bite" : i == 5 ? "claw" : "roar") : "idle"},
                                  {"n", i}}));
    moves->push(recs.back());
  }
  std::map<std::string, int> where;
  Rng gen(9);
  for (int round = 0; round < 300; ++round) {
    table::superrandomswap(moves, "tag", Table::list({"bite", "claw", "roar"}), gen);
    // Compares the handles, so a copy with equal content in the same place would fail.
    for (int i : {1, 3, 4, 6, 8}) ASSERT_EQ(moves->at(i).asTable(), recs[i - 1]);
    // A set of pointers ignores order but not loss: if a record were duplicated over another, the
    // set would shrink to two.
    std::set<const Table*> matched;
    for (int i : {2, 5, 7}) matched.insert(moves->at(i).tablePtr());
    ASSERT_EQ(matched, (std::set<const Table*>{recs[1].get(), recs[4].get(), recs[6].get()}));
    where[moves->at(2).get("tag").asString()]++;
  }
  // An even mix gives about 100 of the 300 rounds to each record, so 60 leaves wide room for
  // chance.
  for (auto& [tag, n] : where) EXPECT_GT(n, 60) << tag;  // each record reaches position 2
}

TEST(HelperTables, AddRaisesNumbersRecursivelyExceptTheExcludedKey) {
  TableRef inner = Table::record({{"hp", 5}, {"times", 2}});
  TableRef t = Table::record({{"dmg", 6}, {"times", 1}, {"name", "x"}, {"sub", inner}});
  t->push(10);
  // The copy has its own top level, so raising it leaves t at dmg 6, but it still shares "inner"
  // with t. That is why hp goes from 5 to 7 in the source's nested table.
  TableRef shallow = table::cloneByAttr(t);
  LogCapture logs;
  table::add(shallow, 2, "times");
  EXPECT_EQ(shallow->num("dmg"), 8);
  EXPECT_EQ(shallow->num("times"), 1);
  EXPECT_EQ(shallow->at(1).asNumber(), 12);
  EXPECT_EQ(inner->num("hp"), 7);     // nested tables of the source change too
  EXPECT_EQ(inner->num("times"), 2);  // excluded at every depth
  EXPECT_EQ(t->num("dmg"), 6);
  // add() frames its report with an opening and a closing line, and writes key, old value and new
  // value between them.
  EXPECT_EQ(logs.lines.front(), "<add>");
  EXPECT_EQ(logs.lines.back(), "</add>");
  EXPECT_TRUE(logs.has("dmg 6 8"));
  EXPECT_TRUE(logs.has("hp 5 7"));
}

TEST(HelperTables, ResortExOrdersByFieldAndRecordsKeys) {
  // Builds new records for each round, because resortEx() writes an "id" field into the source
  // records themselves. The insertion order differs from the time order on purpose.
  auto make = [] {
    TableRef t = Table::make();
    t->set("k3", Table::record({{"timestamp", 30}}));
    t->set("k1", Table::record({{"timestamp", 10}}));
    t->set("none", Table::record({{"other", 1}}));
    t->set("k2", Table::record({{"timestamp", 20}}));
    return t;
  };
  for (bool force : {false, true}) {
    SCOPED_TRACE(force);
    TableRef src = make();
    TableRef out = table::resortEx(src, "timestamp", force);
    std::vector<std::string> ids;
    for (auto& v : out->items()) ids.push_back(v.get("id").asString());
    std::vector<std::string> want = {"k1", "k2", "k3"};
    // With force, a record lacking the sort field is kept and goes to the end; without it, the
    // record is left out of the result.
    if (force) want.push_back("none");
    EXPECT_EQ(ids, want);
    EXPECT_EQ(src->tbl("none")->str("id"), "none");  // set even when left out
  }
  TableRef texts = Table::list({Table::record({{"n", "b"}}), Table::record({{"n", "a"}})});
  TableRef sorted = table::resortEx(texts, "n");
  // Text sorts too: "a" comes first, and its id is the number 2, the position it had in the
  // source.
  EXPECT_EQ(sorted->at(1).get("id"), Value(2));
}

TEST(HelperStrings, StringSplit) {
  using V = std::vector<std::string>;
  // One separator at the start or end yields no empty piece, but neighbouring ones inside do:
  // "_red__green_" gives red, empty, green, and "__a" still gives one empty piece. A bracketed
  // separator is a pattern in which the backslash is an ordinary character; with + after it, a run
  // counts as one separator.
  struct Case {
    std::string text, sep;
    V want;
  } cases[] = {
      {"_red__green_", "_", {"red", "", "green"}},
      {"", "_", {}},
      {"plain", "_", {"plain"}},
      {"_", "_", {}},
      {"__a", "_", {"", "a"}},
      {"a,b,c", ",", {"a", "b", "c"}},
      {"redset_one_redset_two", "redset_", {"one_", "two"}},
      {"a\tb\t\tc", "\t", {"a", "b", "", "c"}},
      {"units/a\\\\b//c", "[/\\]+", {"units", "a", "b", "c"}},
      {"a/b", "[/\\]", {"a", "b"}},
  };
  for (auto& c : cases) EXPECT_EQ(string_split(c.text, c.sep), c.want) << c.text << " on " << c.sep;
}

TEST(HelperStrings, DurationText) {
  resetLanguage();  // no language applied: unit texts show as their ids
  // Units that are zero are left out, except that a duration of 0 shows its seconds. Numbers are
  // padded to two digits and fractions dropped: 12 * 86400 + 61.5 gives 12 days, 1 minute and 1
  // second, with no hours. The simple form stops after the largest unit.
  struct Case {
    double s;
    bool simple;
    std::string want;
  } cases[] = {
      {86400 + 3600 + 60 + 1, false, "01days_sc, 01hours_sc, 01minutes_sc, 01seconds_sc"},
      {86400 + 3600 + 60 + 1, true, "01days_sc"},
      {0, false, "00seconds_sc"},
      {3600, false, "01hours_sc"},
      {12 * 86400 + 61.5, false, "12days_sc, 01minutes_sc, 01seconds_sc"},
      {125 * 86400, true, "125days_sc"},
  };
  for (auto& c : cases) EXPECT_EQ(get_time_txt(c.s, c.simple), c.want) << c.s;
}

TEST(HelperMisc, AddValClocksGeometryAndFlags) {
  TableRef run = Table::make();
  // The field does not exist yet, so addVal() counts it as 0 and the result is 2.
  addVal(run, "exhausted", 2);
  EXPECT_EQ(run->num("exhausted"), 2);
  addVal(run, "exhausted", 3);
  EXPECT_EQ(run->num("exhausted"), 5);

  double t0 = getTimer();
  EXPECT_GE(t0, 0);
  EXPECT_GE(getTimer(), t0);
  // getSeconds() is compared with a count of seconds since 1970, so the machine's clock must be
  // set sensibly.
  EXPECT_GT(getSeconds(), 1700000000);

  // The squared distance, without a root: 3 * 3 + 4 * 4 = 25.
  EXPECT_EQ(get_dd({1, 2}, {4, 6}), 25);
  Dist d = distanceEx(1, 2, 4, 6);
  EXPECT_EQ(d.d, 5);
  EXPECT_EQ(d.dx, 3);
  EXPECT_EQ(d.dy, 4);
  // Here the result is the larger of the two axis distances, 3 against 2, not the straight line of
  // about 3.6.
  EXPECT_EQ(getRD({0, 0}, {-3, 2}), 3);
  // The point is the middle of the box: width 20 and height 10 around (10, 10) span x from 0 to 20
  // and y from 5 to 15.
  EXPECT_TRUE(hit_test_rec(Point{10, 10}, 20, 10, 19.9, 14.9));
  EXPECT_FALSE(hit_test_rec(Point{10, 10}, 20, 10, 20, 10));  // the edge is outside
  EXPECT_FALSE(hit_test_rec(std::nullopt, 20, 10, 10, 10));
  // The third number is a squared radius, 26 * 26 = 676. The offset (25, 5) gives 650 and is
  // inside; (26, 0) gives exactly 676 and is not.
  EXPECT_TRUE(hit_test(Point{0, 0}, 676, 25, 5));
  EXPECT_FALSE(hit_test(Point{0, 0}, 676, 26, 0));
  EXPECT_EQ(sign(0), 1);
  EXPECT_EQ(sign(-0.5), -1);
  // The plain difference 6.0 is more than half a turn, so one full turn is taken off, leaving
  // about -0.283.
  EXPECT_NEAR(dAngleRadian(3.0, -3.0), 6.0 - 2 * 3.141592653589793, 1e-12);

  EXPECT_FALSE(numberToBoolean(0));
  // A nil value counts as true here, yet booleanToSwitch() below turns nil into "off"; the two
  // helpers cannot stand in for each other.
  EXPECT_TRUE(numberToBoolean(Value()));
  EXPECT_EQ(booleanToSwitch(true), "on");
  EXPECT_EQ(booleanToSwitch(Value()), "off");
  EXPECT_EQ(booleanToNumber(0), 1);  // 0 is true in the game's logic

  TableRef ns = tavik();
  EXPECT_TRUE(ns->tbl("cashedItemsPerEvents"));
  EXPECT_TRUE(ns->tbl("cashedConsPerEvents"));
  // Repeated calls return the same table, so what one caller stores there is seen by the next.
  EXPECT_EQ(tavik(), ns);
}
