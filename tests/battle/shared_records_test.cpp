// The records a battle plays are shared with the catalogue: a battle that
// plays cards with if-statements, choices, shared card actions and created
// cards, potions, status plays and enemy moves straight from the catalogue
// leaves every record as it was loaded, so the next run starts from the
// same catalogue.
#include <gtest/gtest.h>

#include "arena.h"
#include "shipped.h"
#include "content/card_obj.h"
#include "support/records.h"

namespace {

using namespace vmtest;

TEST(SharedRecords, ABattleLeavesTheCatalogueAsItWasLoaded) {
  CollectFrozenWrites writes;
  const vm::Catalogue cat = loadShippedCatalogue();
  const vm::Catalogue fresh = loadShippedCatalogue();
  bt::ScriptedDecisions port(std::vector<bt::Picks>{}, [](const bt::Battle&, const bt::Decision& d) {
    bt::Picks p;
    for (int i = 0; i < d.maxPicks; ++i) p.push_back(i);
    return p;
  });
  auto battleFor = [&](vm::TableRef run) {
    bt::BattleContext ctx;
    ctx.catalogue = &cat;
    ctx.run = run;
    ctx.decisions = &port;
    return std::make_unique<bt::Battle>(std::move(ctx));
  };
  vm::TableRef run = rec(R"({"tag": "R", "class": "violet", "hp": 400, "hpmax": 400, "money": 50, "deck": [],
                             "relics": {}, "energymax": 3, "drawPower": 5, "potions": [], "potions_max": 99})");
  // The cards that carry sub-records the rules once wrote their defaults into.
  int chosen = 0;
  for (const vm::Value& v : cat.cards->items()) {
    const vm::Table& c = *v.tablePtr();
    for (const char* key : {"ifEnemy", "ifSelf", "choose", "onUse", "create", "onConditions", "hand", "once"})
      if (c.has(vm::Key(key))) {
        run->tbl("deck")->push(vm::copyCardForRun(c));
        ++chosen;
        break;
      }
  }
  ASSERT_GT(chosen, 40);
  auto b = battleFor(run);
  bt::UnitId foe = bt::addEnemyUnit(*b, rec(R"({"tag": "Dummy", "hp": 100000})"), 900, 360);
  b->unit(foe).hasIntends = true;
  b->unit(foe).intends = {vm::Key("dmg")};
  b->log.keep = false;
  // Turn after turn, every card drawn is played (cards that come back are
  // played again), until the draw pile is gone through.
  for (int turn = 0; turn < 3 * chosen && !b->piles.deck.empty(); ++turn) {
    bt::drawCards(*b, 1);
    for (const bt::Card& c : std::vector<bt::Card>(b->piles.hand)) {
      b->energy = 9;
      auto targets = bt::targetsFor(*b, c.id);
      if (!targets.empty()) bt::tryPlay(*b, c.id, targets.front());
      b->runUntilQuiet();
    }
    bt::discardHand(*b);
  }
  // Potions, status plays and enemy moves, played from the catalogue's own records.
  for (const vm::Value& v : cat.potions->items()) run->tbl("potions")->push(v.tablePtr()->str("tag"));
  while (run->tbl("potions")->size() > 0) {
    vm::ConstTableRef p = bt::potionRecord(*b, run->tbl("potions")->at(1).asString());
    auto targets = bt::targetsFor(*b, b->hero, *p);
    if (!bt::usePotion(*b, 1, targets.units.front())) run->tbl("potions")->removeAt(1);
    b->runUntilQuiet();
  }
  for (const auto& c : b->stats.conditions())
    if (c.c.play) {
      bt::setStack(*b, b->hero, c.stat, 2);
      b->beginAction();
      bt::playCard(*b, c.c.play, foe, b->hero, false, false, 2);
      bt::setStack(*b, b->hero, c.stat, 0);
      b->runUntilQuiet();
    }
  for (const vm::Value& e : const_cast<vm::Catalogue&>(cat).member("enemies")->items())
    if (vm::ConstTableRef moves = e.tablePtr()->tbl("cards"))
      for (const vm::Value& m : moves->items())
        if (m.isTable()) {
          b->beginAction();
          bt::playCard(*b, m.asTable(), b->hero, foe, true, true);
          b->runUntilQuiet();
        }
  // The next run starts from the catalogue as it was loaded.
  vm::TableRef second = rec(R"({"tag": "S", "class": "red", "hp": 80, "hpmax": 80, "deck": [], "relics": {}})");
  auto next = battleFor(second);
  EXPECT_EQ(next->piles.deck.size(), 0u);
  EXPECT_THAT(cat.cards, DeepEquals(fresh.cards));
  EXPECT_THAT(cat.potions, DeepEquals(fresh.potions));
  EXPECT_THAT(cat.conditions, DeepEquals(fresh.conditions));
  EXPECT_THAT(cat.useObjs, DeepEquals(fresh.useObjs));
  EXPECT_THAT(const_cast<vm::Catalogue&>(cat).member("enemies"),
              DeepEquals(const_cast<vm::Catalogue&>(fresh).member("enemies")));
  EXPECT_TRUE(CollectFrozenWrites::writes().empty()) << CollectFrozenWrites::writes().front();
}

}  // namespace
