// The shipped catalogue in the kernel: every relic and every status that
// answers a battle event reacts to it within the limits.
#include <gtest/gtest.h>

#include "arena.h"
#include "shipped.h"
#include "content/card_obj.h"
#include "content/keys.h"
#include "content/triggers.h"

namespace {

using namespace vmtest;

// Builds one battle in which the hero owns every catalogue relic, and hero and foes carry a stack
// of each status that has a play. The events those relics and statuses name are gathered on the
// way, then fired at each unit in turn for three rounds. The test then checks that no dispatch or
// play limit was hit.
const vm::Catalogue& shipped() { return shippedCatalogue(); }

TEST(ShippedCatalogue, EveryRelicAndStatusAnswersItsEventsWithinTheLimits) {
  const vm::Catalogue& cat = shipped();
  ASSERT_GT(cat.conditions->fieldCount(), 100u);
  vm::TableRef run = rec(R"({"tag": "Red", "class": "red", "hp": 500, "hpmax": 500, "money": 99, "deck": [],
                             "relics": {}, "energymax": 3, "drawPower": 5})");
  for (int i = 0; i < 15; ++i) run->tbl("deck")->push(vm::copyCardForRun(cat.findCard("Strike")));
  std::vector<vm::Key> events;
  auto listen = [&](const std::string& e) {
    // Run events, and names starting with "rest", are left out because the loop below fires only
    // inside a battle.
    if (e.empty() || vm::trig::isRunEvent(e) || e.rfind("rest", 0) == 0) return;
    vm::Key key(e);
    // A linear search keeps each event once, in first-seen order, so shared events are not fired
    // twice a round.
    if (std::find(events.begin(), events.end(), key) == events.end()) events.push_back(key);
  };
  for (const vm::Value& v : const_cast<vm::Catalogue&>(cat).member("relics")->items())
    if (const vm::Table* r = v.tablePtr()) {
      run->tbl("relics")->set(vm::Key(r->str(vm::k::tag)), true);
      if (vm::ConstTableRef c = r->tbl(vm::k::condition)) listen(c->str(vm::k::event));
    }
  bt::RecordingServices services;
  bt::BattleContext ctx;
  ctx.catalogue = &cat;
  ctx.run = run;
  ctx.seed = 3;
  ctx.services = &services;
  bt::Battle b(std::move(ctx));
  std::vector<bt::UnitId> foes;
  for (int i = 0; i < 3; ++i) {
    vm::TableRef e = rec(R"({"tag": "Dummy", "hp": 100000})");
    foes.push_back(bt::addEnemyUnit(b, e, 900 + 80 * i, 360));
  }
  int statuses = 0;
  for (const auto& c : b.stats.conditions()) {
    if (!c.c.play) continue;
    ++statuses;
    listen(c.c.event);
    listen(c.c.event2);
    bt::setStack(b, b.hero, c.stat, 1);
    for (bt::UnitId f : foes) bt::setStack(b, f, c.stat, 1);
  }
  EXPECT_GT(statuses, 40);
  bt::drawCards(b, 5);
  b.log.traceTriggers = true;
  // The unit list is copied for each event, since a reaction may change b.units while it is being
  // walked.
  for (int round = 0; round < 3; ++round)
    for (const vm::Key& e : events)
      for (bt::UnitId u : std::vector<bt::UnitId>(b.units)) {
        b.beginAction();
        bt::fire(b, u, e, u == b.hero ? foes[0] : b.hero);
        b.runUntilQuiet();
      }
  EXPECT_GT(events.size(), 20u);
  if (b.limitHit(bt::LimitKind::DispatchDepth)) {
    const auto& ev = b.log.events();
    for (std::size_t i = 0; i < ev.size(); ++i)
      if (std::holds_alternative<bt::EvLimit>(ev[i])) {
        // Prints up to 60 entries leading to the first limit: at i = 75 it starts from 15, at i =
        // 40 from 0, as the unsigned subtraction would wrap.
        for (std::size_t j = i > 60 ? i - 60 : 0; j < i; ++j) std::cerr << bt::describe(ev[j]) << "\n";
        break;
      }
  }
  EXPECT_FALSE(b.limitHit(bt::LimitKind::DispatchDepth)) << services.calls.size();
  EXPECT_FALSE(b.limitHit(bt::LimitKind::PlaysPerAction));
  EXPECT_EQ(services.count("bug"), 0u);
  EXPECT_GT(b.log.count<bt::EvStack>(), 100);
}

}  // namespace
