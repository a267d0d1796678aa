// The battle kernel under a turn's load: stack changes, hits and event
// dispatch on a hero holding ten relics and twelve statuses of the shipped
// catalogue, against three enemies; and a thousand turns of that mix.
// Counters: ns per operation.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/combat.h"
#include "battle/dispatch.h"
#include "battle/field.h"
#include "battle/piles.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "content/triggers.h"

namespace {

namespace bt = vm::battle;
using vm::Key;
using vm::Table;
using vm::TableRef;

// Loaded at the first call and kept for the life of the process, so every fixture shares one
// catalogue and the pointer each battle context holds stays valid.
const vm::Catalogue& shipped() {
  static const vm::Catalogue c = [] {
    vm::CatalogueSource src;
    src.read = [](const std::string& file) -> std::optional<std::string> {
      std::ifstream in(std::string(VM_SOURCE_DIR) + "/content/json/" + file, std::ios::binary);
      if (!in) return std::nullopt;
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    };
    return vm::loadCatalogueFrom(src, false);
  }();
  return c;
}

// The rfind from position 0 matches only a prefix: a name starting with "rest" is refused, one
// with "rest" further in passes.
bool battleEvent(const std::string& e) { return !e.empty() && !vm::trig::isRunEvent(e) && e.rfind("rest", 0) != 0; }

// One battle set up directly, without openBattle, so no turn driver runs and the benchmarks fire
// events and land stacks themselves. `run` stays shared with the battle: the hero's hit points
// live in that record.
struct Fixture {
  TableRef run;
  std::unique_ptr<bt::Battle> b;
  std::vector<bt::UnitId> foes;
  std::vector<Key> statuses, events;

  Fixture() {
    const vm::Catalogue& cat = shipped();
    run = Table::make();
    run->set(vm::k::hp, 1000);
    run->set(vm::k::hpmax, 1000);
    run->set(vm::k::money, 99);
    run->set(vm::k::energymax, 3);
    run->set(vm::k::drawPower, 5);
    TableRef deck = Table::make();
    for (int i = 0; i < 20; ++i) deck->push(vm::copyCardForRun(cat.findCard(i % 2 ? "Strike" : "Cairn Guard")));
    run->set(vm::k::deck, deck);
    // Ten relics answering battle events, in catalogue order.
    TableRef relics = Table::make();
    for (const vm::Value& v : const_cast<vm::Catalogue&>(cat).member("relics")->items()) {
      const Table* r = v.tablePtr();
      vm::ConstTableRef cond = r ? r->tbl(vm::k::condition) : nullptr;
      if (!cond || !battleEvent(cond->str(vm::k::event))) continue;
      relics->set(Key(r->str(vm::k::tag)), true);
      // Counts the fields held, not the passes of the loop, so a repeated tag would not use up one
      // of the ten places.
      if (relics->fieldCount() == 10) break;
    }
    run->set(vm::k::relics, relics);
    bt::BattleContext ctx;
    ctx.catalogue = &cat;
    ctx.run = run;
    ctx.seed = 11;
    b = std::make_unique<bt::Battle>(std::move(ctx));
    // Twelve statuses that answer events.
    for (const auto& [tag, v] : cat.conditions->fields()) {
      const Table* c = v.tablePtr();
      if (!c || !c->tbl(vm::k::play) || !battleEvent(c->str(vm::k::event))) continue;
      statuses.push_back(tag);
      bt::setStack(*b, b->hero, b->stats.find(tag), 1);
      if (statuses.size() == 12) break;
    }
    for (int i = 0; i < 3; ++i) {
      TableRef e = Table::make();
      e->set(vm::k::tag, "Dummy");
      // Far more than the hits between two keepAlive calls can take, so the foes stay standing as
      // targets.
      e->set(vm::k::hp, 1e9);
      foes.push_back(bt::addEnemyUnit(*b, e, 900 + 80 * i, 360));
    }
    for (const char* e : {"turn", "turnEnd", "dmg", "udmg", "played_1", "played_any", "kill", "shuffle", "harm",
                          "exhausted"})
      events.emplace_back(e);
    bt::drawCards(*b, 5);
  }

  // The frames the turn flow waits for: the stacks of the plays land; texts
  // beyond the screen's flood limit are dropped as its driver does.
  void settle() {
    // Stops as soon as no status work is pending; the limit of eight ticks keeps plays that go on
    // adding work from holding the loop.
    for (int i = 0; i < 8 && b->gates.conditions > 0; ++i) b->tick();
    bt::clearFloodedTexts(*b);
  }

  // Refills hero and foes in place. A loop that deals damage has to call this regularly, or deaths
  // would change what it measures.
  void keepAlive() {
    run->set(vm::k::hp, 1000);
    for (bt::UnitId f : foes) b->unit(f).record->set(vm::k::hp, 1e9);
  }
};

// BM_ThousandTurns indexes the ids made from this list with 0 to 5, so it needs at least six
// entries.
const Key kStackMix[] = {vm::k::weak, vm::k::str, vm::k::poison, vm::k::dex, vm::k::vulnerable, vm::k::frail};

void BM_AddStat(benchmark::State& state) {
  Fixture f;
  std::vector<bt::StatId> ids;
  for (const Key& k : kStackMix) ids.push_back(f.b->stats.intern(k));
  std::size_t i = 0;
  for (auto _ : state) {
    bt::UnitId u = (i & 1) ? f.b->hero : f.foes[i % 3];
    // Steps i and i + 6 name the same unit and stat with opposite signs: step 0 asks -1 weak on
    // foe 0, step 6 asks +1. The requested changes thus cancel over twelve steps.
    bt::addStat(*f.b, u, ids[i % ids.size()], (i & 2) ? 1 : -1, f.b->hero);
    // Emptied every 1024 steps, inside the timed part, so the log cannot grow with the iteration
    // count.
    if ((++i & 1023) == 0) f.b->log.clear();
  }
  // An inverted rate is seconds per iteration, shown with a unit prefix: a million iterations in
  // 0.25 s read as 250n.
  state.counters["ns/op"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddStat);

void BM_TakeDmg(benchmark::State& state) {
  Fixture f;
  bt::setStack(*f.b, f.foes[0], f.b->stats.k().armor, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    bt::takeDmg(*f.b, f.foes[i % 3], 6, 1, 0, f.b->hero, true);
    if ((++i & 1023) == 0) {
      f.b->log.clear();
      f.keepAlive();
    }
  }
  state.counters["ns/op"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TakeDmg);

void BM_Dispatch(benchmark::State& state) {
  Fixture f;
  std::size_t i = 0;
  for (auto _ : state) {
    // Ten events and three foes share no factor, so thirty steps pair every event with every foe.
    bt::fire(*f.b, f.b->hero, f.events[i % f.events.size()], f.foes[i % 3]);
    if ((++i & 255) == 0) {
      f.settle();
      bt::discardHand(*f.b);
      f.b->log.clear();
      f.keepAlive();
    }
  }
  state.counters["ns/op"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Dispatch);

// One turn: the start-of-turn and end-of-turn events on every combatant,
// their ticks, six stack changes, five hits with their events and the
// frames that land the stacks.
void BM_ThousandTurns(benchmark::State& state) {
  TableRef strike = Table::make();
  strike->set(vm::k::range, "enemy");
  strike->set(vm::k::dmg, 6);
  strike->set(vm::k::ctype, 1);
  std::int64_t ops = 0;
  for (auto _ : state) {
    // Building the fixture is left out of the time; its destruction at the end of the iteration is
    // counted.
    state.PauseTiming();
    Fixture f;  // a fresh battle of a thousand turns
    bt::Battle& b = *f.b;
    std::vector<bt::StatId> ids;
    for (const Key& k : kStackMix) ids.push_back(b.stats.intern(k));
    state.ResumeTiming();
    for (int turn = 1; turn <= 1000; ++turn) {
      // Set by hand, as no turn driver advances the number here.
      b.turn = turn;
      b.beginAction();
      for (bt::UnitId u : b.units) {
        bt::fire(b, u, vm::k::turn, u);
        bt::tickConditions(b, u, false);
      }
      for (int s = 0; s < 6; ++s) bt::addStat(b, f.foes[s % 3], ids[static_cast<std::size_t>(s)], 1, b.hero);
      // The five hits go to foes 0, 1, 2, 0, 1.
      for (int h = 0; h < 5; ++h) bt::playCard(b, strike, f.foes[h % 3], b.hero, true, true);
      for (bt::UnitId u : b.units) {
        bt::fire(b, u, vm::k::turnEnd, u);
        bt::tickConditions(b, u, true);
      }
      // Pending stacks land before the hand is replaced, and hit points are restored last, after
      // everything that might lower them.
      f.settle();
      bt::discardHand(b);
      bt::drawCards(b);
      b.log.clear();
      f.keepAlive();
      // Four units with an event and a tick at each end of the turn, six stack changes and five
      // hits: 8 + 6 + 5 + 8 = 27. The settling and card drawing are timed but not counted.
      ops += 4 * 2 + 6 + 5 + 4 * 2;
    }
  }
  state.counters["ns/op"] =
      benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["turns"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ThousandTurns)->Unit(benchmark::kMillisecond);

}  // namespace
