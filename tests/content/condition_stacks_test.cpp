// The condition-key rule read through the catalogue's index gives what the
// walk over every entry gives: the same changes in the same order, and the
// same draws from the generator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/conditions.h"
#include "content/keys.h"
#include "content/catalogue_fixture.h"
#include "framework/rng.h"

using namespace vm;

namespace {

std::string describe(const std::vector<StackChange>& s) {
  std::string out;
  for (const StackChange& c : s)
    out += c.tag + "=" + std::to_string(c.amount) + (c.toSource ? "@source " : " ");
  return out;
}

// Every effect record the catalogue holds, nested ones too: cards, potions,
// enemy moves, condition and relic plays, pet actions.
void collect(const Value& v, std::vector<const Table*>& out, int depth = 0) {
  const Table* t = v.tablePtr();
  if (!t || depth > 12) return;
  out.push_back(t);
  for (const auto& f : t->fields()) collect(f.second, out, depth + 1);
  for (const Value& x : t->items()) collect(x, out, depth + 1);
}

// Runs both ways from the same seed, several times over, and compares.
void expectSameAsTheWalk(const Catalogue& c, const Table& record, const std::string& what) {
  Rng a(11), b(11);
  for (int i = 0; i < 4; ++i) {
    auto fast = conditionStacksOf(c, record, a);
    auto walk = conditionStacksByWalk(*c.conditions, record, b);
    ASSERT_EQ(describe(fast), describe(walk)) << what;
    for (std::size_t j = 0; j < fast.size(); ++j) EXPECT_EQ(fast[j].key, Key(fast[j].tag)) << what;
  }
  EXPECT_EQ(a.range(0, 1000000), b.range(0, 1000000)) << what << ": the draws differ";
}

}  // namespace

TEST(ConditionStacks, EveryRecordOfTheShippedCatalogueGivesWhatTheWalkGives) {
  const Catalogue& c = vmtest::shippedCatalogue();
  ASSERT_NE(c.conditionIndex(), nullptr);
  std::vector<const Table*> records;
  for (const auto& [name, member] : c.members()) collect(Value(member), records);
  ASSERT_GT(records.size(), 2000u);
  std::size_t giving = 0;
  for (const Table* r : records) {
    expectSameAsTheWalk(c, *r, r->str(k::tag, "(untagged)"));
    Rng g(3);
    if (!conditionStacksByWalk(*c.conditions, *r, g).empty()) ++giving;
  }
  EXPECT_GT(giving, 300u);  // the comparison covered many records that give stacks
}

TEST(ConditionStacks, ATableOfRecordsKeepsTheWalkOrderAndTheCountingRule) {
  vmtest::CatalogueDir d;
  // "xRnd" is a condition of its own and the companion of "x"; "plain" is
  // no record and gives nothing.
  d.file("data_conditions", R"({"conditions":{"weak":{"debuff":true},"dollofpain":{"target":"source"},
      "poison":{},"x":{},"xRnd":{"target":"source"},"plain":3,"vulnerable":{}}})");
  Catalogue c = d.load();
  struct Case {
    const char* record;
    const char* expected;  // with the generator of seed 11; "" for none
  } cases[] = {
      {R"({"dmg":6})", ""},
      {R"({"vulnerable":2,"weak":1,"poison":"null"})", "weak=1.000000 vulnerable=2.000000 "},
      {R"({"dollofpain":4,"weak":0,"plain":5})", "dollofpain=4.000000@source "},
      {R"({"poisonRnd":0})", ""},
      {R"({"x":1,"xRnd":2})", nullptr},   // x gets 1..3, xRnd gets 2
      {R"({"xRndRnd":1})", nullptr},      // xRnd from its own companion only
      {R"({"weakRnd":3,"strRnd":1})", nullptr},
      {R"({"vulnerable":-1,"weak":1.5})", "weak=1.500000 vulnerable=-1.000000 "},
  };
  for (const auto& cs : cases) {
    TableRef r = vmtest::parseRecord(cs.record);
    expectSameAsTheWalk(c, *r, cs.record);
    Rng g(11);
    if (cs.expected) EXPECT_EQ(describe(conditionStacksOf(c, *r, g)), cs.expected) << cs.record;
  }
  Rng g(11);
  auto both = conditionStacksOf(c, *vmtest::parseRecord(R"({"xRnd":2,"x":1})"), g);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].tag, "x");
  EXPECT_GE(both[0].amount, 1);
  EXPECT_LE(both[0].amount, 3);
  EXPECT_EQ(both[1].tag, "xRnd");
  EXPECT_TRUE(both[1].toSource);
}

TEST(ConditionStacks, AChangedMapIsIndexedAnew) {
  vmtest::CatalogueDir d;
  d.file("data_conditions", R"({"conditions":{"weak":{},"poison":{}}})");
  Catalogue c = d.load();
  TableRef card = vmtest::parseRecord(R"({"weak":1,"burn":2})");
  Rng g(1);
  const ConditionIndex* first = c.conditionIndex();
  EXPECT_EQ(describe(conditionStacksOf(c, *card, g)), "weak=1.000000 ");
  EXPECT_EQ(c.conditionIndex(), first);  // unchanged map: the same index
  c.mergeConditions(*vmtest::parseRecord(R"({"burn":{"target":"source"},"weak":{"target":"source"}})"));
  EXPECT_EQ(describe(conditionStacksOf(c, *card, g)), "weak=1.000000@source burn=2.000000@source ");
  {
    Table::SharedWrite write("the test takes an entry out");
    c.conditions->remove(k::weak);
  }
  EXPECT_EQ(describe(conditionStacksOf(c, *card, g)), "burn=2.000000@source ");
}
