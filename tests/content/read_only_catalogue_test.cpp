// Once loaded, the catalogue is read-only: a write to any of its records is
// reported, and the writes the start-up and the forge must make go through
// the catalogue's named writers, which report nothing and leave what they
// add read-only too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/keys.h"
#include "support/records.h"

using namespace vm;

namespace {

// Every table reachable from a record.
void reach(const Table& t, std::vector<const Table*>& out, int depth = 0) {
  // The table goes into the list before the depth is checked, so a table at depth 17 is still
  // recorded but nothing below it is. There is no memory of visited tables: one shared by two
  // records is listed once for each path, and the depth limit is what would end a loop.
  out.push_back(&t);
  if (depth > 16) return;
  for (const auto& f : t.fields())
    if (const Table* n = f.second.tablePtr()) reach(*n, out, depth + 1);
  for (const Value& x : t.items())
    if (const Table* n = x.tablePtr()) reach(*n, out, depth + 1);
}

}  // namespace

TEST(ReadOnlyCatalogue, EveryRecordOfTheLoadedCatalogueIsReadOnly) {
  const Catalogue& c = vmtest::shippedCatalogue();
  std::vector<const Table*> all;
  for (const auto& [name, member] : c.members()) reach(*member, all);
  reach(*c.cards_indexes, all);
  // Guards the count below: if the walk found few or no tables, zero open ones would prove
  // nothing.
  ASSERT_GT(all.size(), 4000u);
  std::size_t open = 0;
  for (const Table* t : all) open += t->frozen() ? 0 : 1;
  EXPECT_EQ(open, 0u);
}

TEST(ReadOnlyCatalogue, AWriteToACatalogueRecordIsReported) {
  vmtest::CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Strike","dmg":6,"onUpgrade":{"dmg":9}}]})");
  Catalogue c = d.load();
  // The collected names are reached through a static function, so they are shared state and not a
  // copy held here. That is why the test clears them before it turns to the run copy.
  vmtest::CollectFrozenWrites collect;
  // What a careless reader could do with a handle copied out of a view.
  Value strike = Value::readOnly(c.findCard("Strike"));
  strike.tablePtr()->set(k::dmg, 99);
  strike.tablePtr()->tbl(k::onUpgrade)->remove(k::dmg);
  c.cards->push(Table::make());
  // The names come in the order of the writes. The nested removal is reported by its own key,
  // without the record it sits in, and a push, which has no key, shows as "[list]".
  EXPECT_EQ(vmtest::CollectFrozenWrites::writes(), (std::vector<std::string>{"dmg", "dmg", "[list]"}));
  // A run copy is the run's own.
  vmtest::CollectFrozenWrites::writes().clear();
  TableRef run = c.cardFromTag("Strike");
  run->set(k::dmg, 7);
  // The nested table must be a copy as well. If the run copy shared onUpgrade with the catalogue,
  // this write would be reported although the one above was not.
  run->tbl(k::onUpgrade)->set(k::dmg, 10);
  EXPECT_TRUE(vmtest::CollectFrozenWrites::writes().empty());
}

TEST(ReadOnlyCatalogue, TheNamedWritersChangeItQuietlyAndLeaveItReadOnly) {
  struct Case {
    const char* name;
    std::function<void(Catalogue&)> write;
    std::function<const Table*(const Catalogue&)> added;  // a record the writer brought
  } cases[] = {
      {"a content pack's conditions",
       [](Catalogue& c) { c.mergeConditions(*vmtest::parseRecord(R"({"burn":{"event":"turn","play":{"dmg":2}}})")); },
       [](const Catalogue& c) { return c.findCondition("burn")->tbl(k::play).get(); }},
      {"a content pack's cards",
       [](Catalogue& c) {
         // The pack brings a tag the catalogue already has and a new one. The case then reads the
         // nested onUpgrade of Strike, so freezing just the outer record would not be enough.
         c.addPackCards(*vmtest::parseRecord(R"([{"tag":"Strike","dmg":8,"onUpgrade":{"dmg":11}},{"tag":"Zap"}])"));
       },
       [](const Catalogue& c) { return c.findCard("Strike")->tbl(k::onUpgrade).get(); }},
      {"the potion index", [](Catalogue& c) { c.fillPotionIndex(); },
       [](const Catalogue& c) { return c.potions_indexes.get(); }},
      {"a potion brewed in the forge",
       [](Catalogue& c) { c.addPotionToIndex(vmtest::parseRecord(R"({"tag":"Brew","ctype":"potion","heal":5})")); },
       [](const Catalogue& c) { return c.findPotion("Brew").get(); }},
      {"the condition plays",
       [](Catalogue& c) { c.normaliseConditionPlays(); },
       [](const Catalogue& c) { return c.findCondition("spike")->tbl(k::play).get(); }},
  };
  // Each case loads a catalogue of its own, so no writer can lean on what an earlier one changed.
  for (const auto& cs : cases) {
    vmtest::CatalogueDir d;
    d.file("data_cards", R"({"cards":[{"tag":"Strike","dmg":6,"onUpgrade":{"dmg":9}}],
                             "potions":[{"tag":"Fire","ctype":"potion","dmg":20}]})");
    d.file("data_conditions", R"({"conditions":{"spike":{"event":"dmg","play":{"dmg":1}}}})");
    Catalogue c = d.load();
    vmtest::CollectFrozenWrites collect;
    cs.write(c);
    EXPECT_TRUE(vmtest::CollectFrozenWrites::writes().empty())
        << cs.name << ": " << ::testing::PrintToString(vmtest::CollectFrozenWrites::writes());
    const Table* added = cs.added(c);
    // The assertion ends the test before a null record could be asked whether it is frozen.
    ASSERT_NE(added, nullptr) << cs.name;
    EXPECT_TRUE(added->frozen()) << cs.name;
    EXPECT_TRUE(c.conditions->frozen() && c.cards->frozen() && c.cards_indexes->frozen()) << cs.name;
  }
}
