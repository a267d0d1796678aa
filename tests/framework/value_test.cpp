/*
 * Checks the dynamic value model (Value, Table and Key), its JSON reader and writer, the random
 * generator and the helpers that compare and print records. Rules about types are settled at
 * compile time by the assertions at the top; the tests then cover behaviour at run time. Tables
 * are shared by reference and their list positions start at 1, which most expectations below rely
 * on. A test that stores a table inside itself removes that key before it ends, as the cycle would
 * otherwise keep the table alive. Random tests use fixed seeds, so a failure can be repeated.
 */
#include "framework/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include <type_traits>
#include <utility>

#include "framework/rng.h"
#include "framework/value_json.h"
#include "support/records.h"

using namespace vm;

// What a Value may be made from, checked by the compiler: texts as texts,
// numbers as numbers; pointers and chars do not compile.
namespace {
// Used only for its type: the assertions below need a function pointer and, from Holder, a pointer
// to member.
void plainFunction() {}
struct Holder {
  int field;
};
}  // namespace
static_assert(std::is_constructible_v<Value, const char*>);
static_assert(std::is_constructible_v<Value, decltype("text")>);
static_assert(std::is_constructible_v<Value, std::nullptr_t>);
static_assert(std::is_constructible_v<Value, TableRef>);
static_assert(std::is_constructible_v<Value, unsigned char>);  // a byte is a number
// C++ converts any pointer to bool implicitly, and Value can be made from a bool. Without these
// refusals a stray pointer would quietly be stored as true.
static_assert(!std::is_constructible_v<Value, char*>);
static_assert(!std::is_constructible_v<Value, int*>);
static_assert(!std::is_constructible_v<Value, const void*>);
static_assert(!std::is_constructible_v<Value, Table*>);
static_assert(!std::is_constructible_v<Value, const Value*>);
static_assert(!std::is_constructible_v<Value, decltype(&plainFunction)>);
static_assert(!std::is_constructible_v<Value, decltype(&Holder::field)>);
// A char could be meant as a text or as its numeric code, so the caller has to say which by
// converting it first.
static_assert(!std::is_constructible_v<Value, char>);
static_assert(!std::is_constructible_v<Value, char8_t>);
static_assert(!std::is_constructible_v<Value, wchar_t>);
// Const reaches nested tables: what a read-only record or value hands out
// is read-only too, and a read-only view never becomes a Value implicitly.
static_assert(std::is_same_v<decltype(std::declval<const Table&>().tbl(std::declval<Key>())), ConstTableRef>);
static_assert(std::is_same_v<decltype(std::declval<Table&>().tbl(std::declval<Key>())), TableRef>);
static_assert(std::is_same_v<decltype(std::declval<const Value&>().tablePtr()), const Table*>);
static_assert(std::is_same_v<decltype(std::declval<const Value&>().asTable()), ConstTableRef>);
// The const on the returned Value matters: asTable() on a const Value gives a ConstTableRef, while
// on a plain one it gives a writable TableRef, and a read-only record would leak write access.
static_assert(std::is_same_v<decltype(std::declval<const Table&>().get(std::declval<Key>())), const Value>);
static_assert(std::is_same_v<decltype(std::declval<const Table&>().find(std::declval<Key>())), const Value*>);
static_assert(std::is_same_v<decltype(std::declval<const Table&>().items()), const std::vector<Value>&>);
static_assert(std::is_same_v<decltype(std::declval<const Value&>().get(std::declval<Key>())), const Value>);
static_assert(!std::is_constructible_v<Value, ConstTableRef>);
static_assert(!std::is_convertible_v<ConstTableRef, TableRef>);
// Tables are copied only through the named copies.
static_assert(!std::is_copy_constructible_v<Table>);
static_assert(!std::is_copy_assignable_v<Table>);
static_assert(std::is_move_constructible_v<Table>);

TEST(Key, OneIdentityPerTextAcrossThreadsAndGrowth) {
  // Eight threads intern the same fresh names in different orders while
  // the pool grows several times; every thread must see one identity per
  // text, the same one a later lookup gives.
  constexpr int kNames = 20000;
  auto name = [](int i) { return "key-test-name-" + std::to_string(i); };
  std::vector<std::vector<Key>> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      seen[t].reserve(kNames);
      // Odd threads walk the names backwards: thread 1 interns name 19999 first, while thread 0
      // starts with name 0. First insertions and lookups of the same text thus meet in different
      // orders.
      for (int i = 0; i < kNames; ++i) seen[t].push_back(Key(name(t % 2 ? kNames - 1 - i : i)));
    });
  for (auto& th : threads) th.join();
  // Steps by 97 to sample about two hundred names spread over the whole range instead of comparing
  // them all.
  for (int i = 0; i < kNames; i += 97) {
    Key k(name(i));
    EXPECT_EQ(k.str(), name(i));
    // Undoes the reversal: in an odd thread's vector, name i sits at position kNames - 1 - i.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(seen[t][t % 2 ? kNames - 1 - i : i], k) << t << " " << i;
  }
  EXPECT_NE(Key(name(1)), Key(name(2)));
}

TEST(Key, TheCountingCompanionIsTheRndKey) {
  // rnd() gives the key whose text is this one's plus "Rnd". It can be applied again to its own
  // result, and the key it gives works directly in a lookup.
  Key dmg("dmg");
  EXPECT_EQ(dmg.rnd(), Key("dmgRnd"));
  EXPECT_EQ(dmg.rnd(), dmg.rnd());
  EXPECT_EQ(dmg.rnd().rnd(), Key("dmgRndRnd"));
  TableRef card = Table::record({{"dmg", 6}, {"dmgRnd", 3}});
  EXPECT_EQ(card->num(dmg.rnd()), 3);
}

TEST(Value, TruthinessAndTypedReadsWithDefaults) {
  EXPECT_FALSE(Value().truthy());
  EXPECT_FALSE(Value(false).truthy());
  // Zero and the empty text count as true, as in Lua; of the values tried here only nil and false
  // are false. Use a comparison, not truthy(), to test a number for zero.
  EXPECT_TRUE(Value(0).truthy());
  EXPECT_TRUE(Value("").truthy());
  EXPECT_TRUE(Value(Table::make()).truthy());

  TableRef card = Table::record({{"tag", "Strike"}, {"energy", 1}, {"dmg", 6}, {"exhaust", true}});
  EXPECT_EQ(card->num("dmg"), 6);
  EXPECT_EQ(card->num("tag", -1), -1);  // wrong type gives the default
  EXPECT_EQ(card->str("energy", "none"), "none");
  EXPECT_EQ(card->integer("missing", 7), 7);
  EXPECT_TRUE(card->flag("exhaust"));
  EXPECT_FALSE(card->flag("missing"));
  // For a nested table there is no default to pass: a field of another type reads as a null
  // reference.
  EXPECT_EQ(card->tbl("tag"), nullptr);
  EXPECT_EQ(card->fieldCount(), 4u);  // reads inserted nothing
  card->set("dmg", Value());          // storing nothing removes the key
  EXPECT_FALSE(card->has("dmg"));
  EXPECT_EQ(card->fieldCount(), 3u);
}

TEST(Value, TablesAreSharedAndCopiesAreExplicit) {
  TableRef nested = Table::record({{"str", 2}});
  TableRef card = Table::record({{"tag", "Bash"}, {"onUpgrade", nested}});
  // The table now has a list part of two entries beside its three named fields, so the copies
  // below can show which parts they take.
  card->push(1);
  card->push(2);
  card->set("named", "x");

  Value a(card), b = a;  // shares
  b.asTable()->set("tag", "Changed");
  EXPECT_EQ(card->str("tag"), "Changed");

  // Only the list part is copied; the named fields stay behind.
  TableRef list = card->listCopy();
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(list->fieldCount(), 0u);

  TableRef shallow = card->shallowCopy();
  shallow->set("tag", "Copy");
  EXPECT_EQ(card->str("tag"), "Changed");
  shallow->tbl("onUpgrade")->set("str", 3);  // nested stays shared
  EXPECT_EQ(nested->num("str"), 3);

  TableRef deep = card->deepCopy();
  // The value 3 set through the shallow copy stays in the original, because the deep copy made its
  // own onUpgrade table.
  deep->tbl("onUpgrade")->set("str", 9);
  EXPECT_EQ(nested->num("str"), 3);
  EXPECT_EQ(deep->size(), 2u);
}

TEST(Value, DeepCopyKeepsSharingAndCycles) {
  TableRef shared = Table::record({{"v", 1}});
  TableRef root = Table::record({{"a", shared}, {"b", shared}});
  // The root now reaches itself, so a copy that did not remember the tables it had already visited
  // would never end.
  root->set("self", root);
  TableRef copy = root->deepCopy();
  EXPECT_NE(copy->tbl("a"), shared);
  // One source table reached through two keys becomes one new table, not two, and "self" leads to
  // the copy rather than back to the source.
  EXPECT_EQ(copy->tbl("a"), copy->tbl("b"));
  EXPECT_EQ(copy->tbl("self"), copy);
  root->set("self", Value());  // break the cycle so both are freed
  copy->set("self", Value());

  // A record with many fields keeps its lookups right in the copy.
  TableRef big = Table::make();
  for (int i = 0; i < 40; ++i) big->set("f" + std::to_string(i), i);
  big->set("nested", shared);
  TableRef bigCopy = big->deepCopy();
  EXPECT_EQ(bigCopy->num("f39"), 39);
  bigCopy->set("f40", 40);
  // Removing the first field changes the place of every field after it, so the lookup of f20 below
  // fails if the copy's index is not brought up to date.
  bigCopy->remove("f0");
  EXPECT_EQ(bigCopy->num("f40"), 40);
  EXPECT_EQ(bigCopy->num("f20"), 20);
  EXPECT_FALSE(big->has("f40"));
  EXPECT_EQ(big->num("f0"), 0);
  EXPECT_NE(bigCopy->tbl("nested"), shared);
}

TEST(Value, ACopyNeverChangesItsSourceThroughTheIndex) {
  // Tables of many fields keep a hash index; every named copy gets its own.
  TableRef big = Table::make();
  for (int i = 0; i < 20; ++i) big->set("f" + std::to_string(i), i);
  for (TableRef copy : {big->shallowCopy(), big->deepCopy()}) {
    copy->set("f0", Value());
    copy->set("only", 1);
    EXPECT_EQ(big->num("f19"), 19);
    // The default -1 tells a missing field from the stored 0; with the usual default both would
    // read as 0.
    EXPECT_EQ(big->num("f0", -1), 0);
    EXPECT_FALSE(big->has("only"));
    EXPECT_EQ(copy->num("f19"), 19);
    EXPECT_TRUE(copy->has("only"));
  }
  // The temporary reference lives until the end of this statement, so the table is still there
  // while its contents are moved out. The lookups below show that fields stay reachable and that
  // the new table can still grow.
  Table moved = std::move(*big->shallowCopy());
  EXPECT_EQ(moved.num("f19"), 19);
  moved.set("f20", 20);
  EXPECT_EQ(moved.num("f20"), 20);
}

TEST(Value, ListPart) {
  TableRef t = Table::list({"a", "b", "c"});
  EXPECT_EQ(t->at(1).asString(), "a");
  // Reading outside 1 to n gives nil and neither fails nor extends the list.
  EXPECT_TRUE(t->at(0).isNil());
  EXPECT_TRUE(t->at(4).isNil());
  t->setAt(4, "d");  // n+1 appends
  EXPECT_EQ(t->size(), 4u);
  t->setAt(4, Value());  // nothing at n shrinks
  EXPECT_EQ(t->size(), 3u);
  // Inserting at 1 shifts the rest up: the list is now z, a, b, c. Removing position 2 then takes
  // a, and pop takes c, which leaves z, b.
  t->insert(1, "z");
  EXPECT_EQ(t->at(1).asString(), "z");
  EXPECT_EQ(t->removeAt(2).asString(), "a");
  EXPECT_EQ(t->pop().asString(), "c");
  EXPECT_TRUE(t->removeAt(9).isNil());
  // With two entries left, only position 3 would append. The number 10 therefore becomes the field
  // "10", and getAny finds it there by the same rule.
  t->setAny(Value(10), "far");  // beyond n+1 is a field named by the number
  EXPECT_EQ(t->get("10").asString(), "far");
  EXPECT_EQ(t->getAny(Value(10)).asString(), "far");
  EXPECT_EQ(t->getAny(Value(1)).asString(), "z");
}

TEST(Value, ManyFieldsUseTheIndexConsistently) {
  TableRef t = Table::make();
  for (int i = 0; i < 100; ++i) t->set("k" + std::to_string(i), i);
  for (int i = 0; i < 100; i += 3) t->remove("k" + std::to_string(i));
  for (int i = 0; i < 100; ++i) {
    if (i % 3 == 0)
      EXPECT_FALSE(t->has("k" + std::to_string(i)));
    else
      EXPECT_EQ(t->num("k" + std::to_string(i)), i);
  }
  t->set("k1", 1000);
  EXPECT_EQ(t->num("k1"), 1000);
  // The multiples of 3 from 0 to 99 are 34 keys, so 66 remain; writing k1 again replaced its value
  // and added no field.
  EXPECT_EQ(t->fieldCount(), 66u);
}

TEST(Value, TheIndexOfALargeTableAgreesWithAPlainModel) {
  // Random writes and removals over a few hundred keys, so the table crosses
  // the size where it keeps an index, grows it and rebuilds it often; the
  // fields and their order must match a plain list of (key, value).
  Rng gen(99);
  TableRef t = Table::make();
  std::vector<std::pair<std::string, int>> model;
  for (int step = 0; step < 6000; ++step) {
    std::string key = "k" + std::to_string(gen.range(0, 299));
    auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
    // Roughly a third of the steps remove. Many of the keys drawn are absent at that moment, so
    // removing a missing key is covered as well.
    if (gen.unit() < 0.35) {
      t->remove(key);
      if (it != model.end()) model.erase(it);
    } else {
      t->set(key, step);
      // States the order rule: a rewritten key keeps its place, a new one goes to the end, and a
      // removal closes the gap. A key that was removed and set again is therefore last.
      if (it != model.end()) it->second = step;
      else model.emplace_back(key, step);
    }
    if (step % 500 == 0 || step == 5999) {
      // The counts are compared first because the loop below indexes fields() by the model's size.
      // ASSERT stops at the first step that differs, as later ones would only repeat the failure.
      ASSERT_EQ(t->fieldCount(), model.size()) << step;
      for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(t->fields()[i].first.str(), model[i].first) << step;
        ASSERT_EQ(t->num(model[i].first, -1), model[i].second) << step;
      }
      // Asks for all 300 possible keys, so a removed key that the index still finds shows up too.
      for (int k = 0; k < 300; ++k) {
        std::string key2 = "k" + std::to_string(k);
        bool inModel = std::any_of(model.begin(), model.end(), [&](const auto& e) { return e.first == key2; });
        ASSERT_EQ(t->has(key2), inModel) << step << " " << key2;
      }
    }
  }
}

TEST(ValueJson, NumbersKeepTheirStoredForm) {
  // JSON has no infinity, so it is written as the largest finite double. 0.1 + 0.2 needs 17 digits
  // to read back exactly and gets them, while 1e15 is written out as a whole number.
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {3, "3"}, {-2, "-2"}, {0, "0"}, {0.5, "0.5"}, {1.0 / 3, "0.3333333333333333"}, {1e20, "1e+20"},
      {123456789012, "123456789012"}, {std::numeric_limits<double>::infinity(), "1.7976931348623157e+308"},
      {1e15, "1000000000000000"}, {123456789012345.67, "123456789012345.67"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(dumpJson(Value(c.in)), c.out) << c.in;
  // Texts shown to the player keep the 14-digit form.
  EXPECT_EQ(formatNumber(1.0 / 3), "0.33333333333333");
  EXPECT_EQ(formatNumber(0.1 + 0.2), "0.3");
  // 1e15 has 16 digits, more than the 14 this form allows, so it switches to an exponent, unlike
  // the JSON form above.
  EXPECT_EQ(formatNumber(1e15), "1e+15");
  EXPECT_EQ(Value(0.1 + 0.2).toDisplay(), "0.3");
  // NaN has no JSON form either: alone it becomes null, and as a field it is left out together
  // with its key.
  EXPECT_EQ(dumpJson(Value(std::nan(""))), "null");
  TableRef t = Table::record({{"a", std::nan("")}, {"b", 1}});
  EXPECT_EQ(dumpJson(Value(t)), "{\"b\":1}");
}

TEST(ValueJson, RoundTripKeepsUnknownKeysAndShapes) {
  const std::string text =
      R"({"tag":"Strike","energy":"x","ctype":1,"dmg":6.5,"list":[1,"two",true,{"deep":[]}],"empty":{},"arr":[],"u":"Привет 한국"})";
  auto v = parseJson(text);
  ASSERT_TRUE(v);
  // Keys keep the order they were read in. An empty object and an empty list are both empty
  // tables, yet each is written back in its own form, so the table must retain which one it was
  // read as.
  EXPECT_EQ(dumpJson(*v), text);
  EXPECT_TRUE(v->get("empty").asTable()->empty());
  EXPECT_TRUE(v->get("arr").asTable()->empty());
  // null reads as an absent key
  auto n = parseJson(R"({"a":null,"b":[1,null,3,null]})");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->asTable()->has("a"));
  // Four written entries read as a list of three, so a null can shorten a list.
  EXPECT_EQ(n->get("b").asTable()->size(), 3u);
}

TEST(ValueJson, MixedTablesAndPrettyForm) {
  TableRef t = Table::list({"a"});
  t->set("k", 2);
  // JSON cannot mix a list with named keys, so list entries are written under their positions as
  // text keys, ahead of the fields.
  EXPECT_EQ(dumpJson(Value(t)), R"({"1":"a","k":2})");
  EXPECT_EQ(dumpJson(Value(Table::list({1, 2})), 1), "[\n 1,\n 2\n]");
  EXPECT_EQ(dumpJson(Value(Table::make())), "{}");
}

TEST(ValueJson, InvalidUtf8NeverFailsASave) {
  std::string bad = "ok\xff\xc3";  // a stray byte and a cut sequence
  std::string out = dumpJson(Value(bad));
  // Each of the two bad bytes is replaced by U+FFFD, three bytes in UTF-8. The text loses those
  // bytes but stays readable as JSON.
  EXPECT_EQ(out, "\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_TRUE(parseJson(out));
  EXPECT_EQ(dumpJson(Value("tab\t\"q\"\x01")), "\"tab\\t\\\"q\\\"\\u0001\"");
}

TEST(ValueJson, BrokenTextGivesAnError) {
  // The last case is a complete value followed by an extra character: the reader must reach the
  // end of the text, not just the end of the first value.
  for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x"}) {
    JsonError err;
    EXPECT_FALSE(parseJson(text, &err)) << text;
    EXPECT_FALSE(err.message.empty());
  }
}

TEST(ValueJson, CyclesAreCutInsteadOfOverflowing) {
  TableRef t = Table::make();
  t->set("self", t);
  std::string out = dumpJson(Value(t));
  EXPECT_NE(out.find("null"), std::string::npos);
  t->set("self", Value());
}

TEST(Rng, SeededAndInRange) {
  Rng a(42), b(42);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());
  // Both ends of the range are included. Each of the three values is expected about 1000 times in
  // 3000 draws, and 800 leaves ample room for chance.
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 3000; ++i) {
    auto v = a.range(1, 3);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
    ++seen[v - 1];
  }
  for (int s : seen) EXPECT_GT(s, 800);
  EXPECT_EQ(a.range(5, 5), 5);
  // With the bounds the wrong way round the first argument is returned.
  EXPECT_EQ(a.range(5, 2), 5);
  double u = a.unit();
  EXPECT_GE(u, 0);
  EXPECT_LT(u, 1);
}

namespace {
// Returns a reference, so clearing the result empties the collector's own list.
std::vector<std::string>& frozenWrites() { return vmtest::CollectFrozenWrites::writes(); }
}  // namespace

TEST(ReadOnlyRecords, EveryWriteToAFrozenTableIsReportedAndStillHappens) {
  // Must exist before the first write to a frozen table; under the build's own handler such a
  // write ends the process, as the death test below shows.
  vmtest::CollectFrozenWrites collect;
  TableRef onUpgrade = Table::record({{"dmg", 9}});
  TableRef card = Table::record({{"tag", "Strike"}, {"dmg", 6}, {"onUpgrade", onUpgrade}});
  card->push(1);
  card->set("self", card);  // a cycle is marked once
  // Freezing reaches nested tables, so onUpgrade is frozen without a call of its own.
  card->freeze();
  EXPECT_TRUE(card->frozen());
  EXPECT_TRUE(onUpgrade->frozen());

  card->set("dmg", 7);
  onUpgrade->add("dmg", 1);
  card->remove("tag");
  card->push(2);
  card->setAt(1, 5);
  card->insert(1, 0);
  card->removeAt(1);
  card->pop();
  card->mutableItems();
  onUpgrade->clear();
  // Ten calls give ten reports in call order. Writes to a field report its key, while list
  // operations and clear() report "[list]". mutableItems() is reported for merely handing out the
  // writable list.
  EXPECT_EQ(frozenWrites(), (std::vector<std::string>{"dmg", "dmg", "tag", "[list]", "[list]", "[list]", "[list]",
                                                       "[list]", "[list]", "[list]"}));
  EXPECT_EQ(card->num("dmg"), 7);  // play goes on as before
  EXPECT_FALSE(card->has("tag"));

  // A named shared write reports nothing; copies are the copier's own.
  frozenWrites().clear();
  {
    // The permission lasts as long as this object, so the braces around it decide which writes go
    // unreported.
    Table::SharedWrite write("the test's own change");
    card->set("dmg", 8);
  }
  TableRef shallow = card->shallowCopy(), deep = card->deepCopy();
  EXPECT_FALSE(shallow->frozen());
  EXPECT_FALSE(deep->frozen());
  EXPECT_FALSE(deep->tbl("onUpgrade")->frozen());
  shallow->set("dmg", 1);
  deep->tbl("onUpgrade")->set("dmg", 1);
  EXPECT_TRUE(frozenWrites().empty());
  shallow->tbl("onUpgrade")->set("dmg", 2);  // nested records of a shallow copy stay shared
  EXPECT_EQ(frozenWrites(), std::vector<std::string>{"dmg"});
  // card is still frozen, so removing its key needs the permission. The deep copy has a cycle of
  // its own, as its "self" leads to itself, and needs the same treatment.
  Table::SharedWrite write("break the cycles");
  card->remove("self");
  deep->remove("self");
}

TEST(ReadOnlyRecordsDeathTest, TheTestBuildStopsAtAWriteToAFrozenTable) {
  TableRef t = Table::record({{"dmg", 6}});
  t->freeze();
  // The statement runs in a child process, so resetting the handler there does not affect the
  // other tests.
  EXPECT_DEATH(
      {
        Table::onFrozenWrite(nullptr);  // the build's own handler
        t->set("dmg", 7);
      },
      "write to a read-only shared record: dmg");
}

TEST(RecordHelpers, DeepEqualityComparesContentAndNamesTheFirstDifference) {
  // Dereferences the parse result unchecked, so it may only be given valid JSON.
  auto J = [](const char* text) { return *parseJson(text); };
  // A difference starts with the path to it, with list positions counted from 1: "deck.2.dmg" is
  // dmg in the second entry of deck. The value itself has no path and is called "the value". With
  // several differences only the first is named.
  struct Case {
    const char* a;
    const char* b;
    const char* difference;  // "" for equal
  } cases[] = {
      {R"({"tag":"Strike","dmg":6})", R"({"dmg":6,"tag":"Strike"})", ""},  // key order carries no meaning
      {R"([1,2,{"x":[true]}])", R"([1,2,{"x":[true]}])", ""},
      {R"({})", R"([])", ""},
      {R"({"dmg":6})", R"({"dmg":7})", "dmg: 6 vs 7"},
      {R"({"deck":[{"dmg":6},{"dmg":6}]})", R"({"deck":[{"dmg":6},{"dmg":9}]})", "deck.2.dmg: 6 vs 9"},
      {R"({"a":1})", R"({"a":1,"b":2})", "b: no such key on the left"},
      {R"({"a":1,"b":2})", R"({"a":1})", "b: no such key on the right"},
      {R"([1,2])", R"([1,2,3])", "the value: a list of 2 vs 3"},
      {R"({"x":"1"})", R"({"x":1})", "x: \"1\" vs 1"},
      {R"({"first":1,"second":{"a":1}})", R"({"first":2,"second":{"a":2}})", "first: 1 vs 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstDifference(J(c.a), J(c.b)), c.difference) << c.a << " / " << c.b;
    EXPECT_EQ(deepEqual(J(c.a), J(c.b)), std::string(c.difference).empty()) << c.a << " / " << c.b;
  }
  // Identity differs where content does not; cycles of the same shape match.
  TableRef a = Table::record({{"v", 1}}), b = Table::record({{"v", 1}});
  a->set("self", a);
  b->set("self", b);
  // == on two table values asks whether they are the same table; deepEqual asks whether they hold
  // the same. The latter must also come to an end on tables that contain themselves.
  EXPECT_NE(Value(a), Value(b));
  EXPECT_TRUE(deepEqual(Value(a), Value(b)));
  EXPECT_THAT(a, vmtest::DeepEquals(b));
  EXPECT_THAT(ConstTableRef(a), vmtest::DeepEquals(Value(b)));
  // NaN is unequal to itself under ==, but a record holding one should still equal its copy.
  EXPECT_TRUE(deepEqual(Value(std::nan("")), Value(std::nan(""))));
  a->remove("self");
  b->remove("self");
  // The matcher's message says where.
  ::testing::StringMatchResultListener listener;
  EXPECT_FALSE(::testing::ExplainMatchResult(vmtest::DeepEquals(J(R"({"x":[1,2]})")), J(R"({"x":[1,3]})"), &listener));
  // The checked value comes first and the expected one second: 3 was found where the matcher
  // wanted 2.
  EXPECT_EQ(listener.str(), "differs at x.2: 3 vs 2");
}

TEST(RecordHelpers, TheTestPrinterShowsContent) {
  TableRef card = Table::record({{"tag", "Strike"}, {"dmg", 6}});
  card->set("onUpgrade", Table::record({{"dmg", 9}}));
  card->push(Table::list({1, 2}));
  // List entries come first under their positions, then the named fields in the order they were
  // set.
  EXPECT_EQ(::testing::PrintToString(Value(card)), R"({1: [1, 2], tag: "Strike", dmg: 6, onUpgrade: {dmg: 9}})");
  EXPECT_EQ(::testing::PrintToString(*card), R"({1: [1, 2], tag: "Strike", dmg: 6, onUpgrade: {dmg: 9}})");
  EXPECT_EQ(::testing::PrintToString(Value("x")), "\"x\"");
  TableRef deep = Table::make();
  TableRef at = deep;
  for (int i = 0; i < 10; ++i) {
    TableRef next = Table::make();
    at->set("n", next);
    at = next;
  }
  // Four levels are printed and the fifth is shortened to {...}, so a failed expectation on a deep
  // record stays readable.
  EXPECT_EQ(describe(Value(deep)), "{n: {n: {n: {n: {...}}}}}");
  // The limit of 10 counts the opening quote, which leaves nine letters before the dots.
  EXPECT_EQ(describe(Value(std::string(50, 'a')), 10), "\"aaaaaaaaa...");
}

TEST(ValueJson, EveryNumberReadsBackAsTheNumberWritten) {
  // Numbers the old 14-digit form changed or cut, and a generated spread of
  // every magnitude.
  std::vector<double> numbers = {123456789012345.67, -987654321098765.4, 100000000000000.1, 1e15, 1e15 + 1,
                                 1234567890123456789.0, 9007199254740993.0, 9.2e18, 1e19, 1.7e308,
                                 5e-324, 2.2250738585072014e-308, -0.000123456789012345678, 0.1 + 0.2,
                                 DBL_MAX, -DBL_MAX, 4503599627370495.5};
  Rng gen(2024);
  for (int i = 0; i < 2000; ++i) {
    double mantissa = gen.unit() * 2 - 1;
    // A mantissa between -1 and 1 scaled by at most 2^1020 cannot overflow to infinity, which
    // would not read back as itself. The low exponents reach into the subnormal range.
    numbers.push_back(std::ldexp(mantissa, static_cast<int>(gen.range(-1070, 1020))));
    numbers.push_back(std::floor(gen.unit() * 1e18) + (gen.unit() < 0.5 ? 0.25 : 0));
  }
  TableRef list = Table::make();
  for (double d : numbers) list->push(d);
  auto back = parseJson(dumpJson(Value(list)));
  ASSERT_TRUE(back && back->isTable());
  ASSERT_EQ(back->tablePtr()->size(), numbers.size());
  // The vector counts from 0 and the list from 1, hence i + 1.
  for (std::size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(back->tablePtr()->at(i + 1).asNumber(), numbers[i]) << dumpJson(Value(numbers[i]));
  // Whole numbers stay without a fraction, however large.
  for (double whole : {1e15, 123456789012345678.0, 1e19, 1e300}) {
    std::string text = dumpJson(Value(whole));
    EXPECT_EQ(text.find('.'), std::string::npos) << text;
  }
}

namespace {
// Depth 2 gives [[1]] or {"n":{"n":1}}. Each object level opens with five characters and each list
// level with one, which the offsets expected below depend on.
std::string nestedJson(std::size_t depth, bool objects) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += objects ? "{\"n\":" : "[";
  s += "1";
  for (std::size_t i = 0; i < depth; ++i) s += objects ? "}" : "]";
  return s;
}
}  // namespace

TEST(ValueJson, TheReaderRefusesDeeperNestingThanTheWriterWrites) {
  struct Case {
    std::size_t depth;
    bool objects;
    bool accepted;
  } cases[] = {{kMaxJsonDepth, false, true}, {kMaxJsonDepth, true, true}, {kMaxJsonDepth + 1, false, false},
               {kMaxJsonDepth + 1, true, false}, {220000, false, false}};
  for (const auto& c : cases) {
    JsonError err;
    auto v = parseJson(nestedJson(c.depth, c.objects), &err);
    EXPECT_EQ(v.has_value(), c.accepted) << c.depth;
    if (!c.accepted) {
      // The error points at the first bracket beyond the limit. With 512 levels allowed that is
      // offset 512 for lists and 512 * 5 = 2560 for objects, and the same for 220000 levels, so
      // reading stops there.
      EXPECT_EQ(err.offset, c.objects ? kMaxJsonDepth * 5 : kMaxJsonDepth) << c.depth;
      EXPECT_NE(err.message.find("nested deeper than 512 levels"), std::string::npos) << err.message;
    }
  }
  // An unclosed run of brackets, as a damaged save holds it.
  JsonError err;
  // The depth error comes before the end of the text is reached, so the missing brackets play no
  // part.
  EXPECT_FALSE(parseJson(std::string(300000, '['), &err));
  EXPECT_EQ(err.offset, kMaxJsonDepth);
  // What the writer writes of a deep record, the reader takes.
  TableRef deep = Table::make();
  TableRef at = deep;
  // 600 levels are more than the reader accepts, so the writer has to cut the record for its text
  // to be read back.
  for (int i = 0; i < 600; ++i) {
    TableRef next = Table::make();
    at->set("n", next);
    at = next;
  }
  EXPECT_TRUE(parseJson(dumpJson(Value(deep))));
}

TEST(Value, NoRecordOperationRecursesWithTheDepth) {
  // A record 220,000 levels deep: a list inside a field inside a list ...
  constexpr int kDepth = 220000;
  TableRef root = Table::make();
  // A plain pointer is enough, because root owns the whole chain below it. It ends at the
  // innermost table and is used again further down to change the leaf.
  Table* at = root.get();
  for (int i = 0; i < kDepth; ++i) {
    TableRef next = Table::make();
    if (i % 2) at->push(next);
    else at->set("n", next);
    at = next.get();
  }
  at->set("leaf", 7);
  TableRef copy = root->deepCopy();
  const Table* c = copy.get();
  // Goes down with the same parity as the building loop: even steps through the field n, odd ones
  // through list entry 1.
  for (int i = 0; i < kDepth; ++i) c = i % 2 ? c->at(1).tablePtr() : c->find(Key("n"))->tablePtr();
  EXPECT_EQ(c->num("leaf"), 7);
  EXPECT_TRUE(deepEqual(Value(root), Value(copy)));
  // Only the innermost value now differs, so the comparison has to go through all the levels to
  // find it.
  at->set("leaf", 8);
  EXPECT_NE(firstDifference(Value(root), Value(copy)), "");
  EXPECT_LT(dumpJson(Value(root)).size(), 10000u);  // cut at the writer's depth
  EXPECT_LT(describe(Value(root)).size(), 100u);
  // rfind with position 0 tests whether the text begins with "table: ". The display form names the
  // table and does not go into its content.
  EXPECT_EQ(Value(root).toDisplay().rfind("table: ", 0), 0u);
  copy->freeze();
  {
    Table::SharedWrite write("take it apart");
    // Drops the only owner of the copy, so c, which points into it, must not be used from here on.
    copy.reset();  // freeing, frozen or not
  }
  // Storing nil removes the field and with it the last owner of the chain. After this at no longer
  // points to a live table.
  root->set("n", Value());  // freeing a deep field
  EXPECT_TRUE(root->empty());
}
