// Card play through the play gate and the effect interpreter: a mixed hand
// of ten shipped cards (attacks on one and on all enemies, repeats, an X
// card, block, draws, a power, strength for a turn, a created card) played
// one after the other on a hero against three enemies, the status stacks
// landing on the next frame. Counters: plays per second; ns per play.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/commands.h"
#include "battle/field.h"
#include "battle/piles.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"

namespace {

namespace bt = vm::battle;
using vm::Table;
using vm::TableRef;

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
    vm::Catalogue cat = vm::loadCatalogueFrom(src, false);
    cat.fillPotionIndex();
    cat.normaliseConditionPlays();
    return cat;
  }();
  return c;
}

const char* const kHand[] = {"Strike",          "Cairn Guard", "Gravel Toss", "Brow Splitter", "Needling Flurry",
                             "Cinder Sweep",    "Iron Vigor",  "Battle Flush", "Rally Guard", "Pilfered Trick"};

struct Fixture {
  TableRef run;
  std::unique_ptr<bt::Battle> b;
  std::vector<bt::Card> hand, deck;
  std::vector<bt::UnitId> foes;

  Fixture() {
    const vm::Catalogue& cat = shipped();
    run = Table::make();
    run->set(vm::k::hp, 1000);
    run->set(vm::k::hpmax, 1000);
    run->set(vm::k::money, 99);
    run->set(vm::k::energymax, 3);
    run->set(vm::k::drawPower, 5);
    run->set(vm::k::class_, "red");
    TableRef cards = Table::make();
    for (int i = 0; i < 20; ++i) cards->push(vm::copyCardForRun(cat.findCard(i % 2 ? "Strike" : "Cairn Guard")));
    run->set(vm::k::deck, cards);
    bt::BattleContext ctx;
    ctx.catalogue = &cat;
    ctx.run = run;
    ctx.seed = 5;
    ctx.limits.ticksPerBattle = std::int64_t(1) << 60;  // benchmarks run far longer than a battle
    b = std::make_unique<bt::Battle>(std::move(ctx));
    b->log.keep = false;
    for (int i = 0; i < 3; ++i) {
      TableRef e = Table::make();
      e->set(vm::k::tag, "Dummy");
      e->set(vm::k::hp, 1e12);
      foes.push_back(bt::addEnemyUnit(*b, e, 900 + 100 * i, 360));
    }
    deck = b->piles.deck;
    for (const char* tag : kHand) hand.push_back(bt::makeCard(*b, vm::copyCardForRun(cat.findCard(tag))));
  }

  // The hand dealt again, the piles as they started, the turn's stacks gone.
  void deal() {
    b->piles.deck = deck;
    b->piles.draw.clear();
    b->piles.trash.clear();
    b->piles.hand = hand;
    for (bt::Card& c : b->piles.hand) {
      c.rec->remove(vm::k::dead);
      c.rec->remove(vm::k::exhausted);
      c.played = false;
    }
    const bt::KnownStats& k = b->stats.k();
    for (bt::StatId s : {k.armor, k.str, k.card_played_this_turn}) bt::setStack(*b, b->hero, s, 0);
    for (int c = 1; c <= 5; ++c) bt::setStack(*b, b->hero, k.card_type_played[c], 0);
    for (bt::UnitId f : foes)
      for (bt::StatId s : {k.weak, k.vulnerable}) bt::setStack(*b, f, s, 0);
    b->energy = 40;
  }

  // Plays every card of the hand on its first target; the plays made.
  int playHand() {
    int plays = 0;
    for (const bt::Card& c : hand) {
      std::vector<bt::UnitId> targets = bt::targetsFor(*b, c.id);
      if (!targets.empty() && bt::tryPlay(*b, c.id, targets.front()) == bt::PlayResult::Played) ++plays;
    }
    b->runUntilQuiet();
    b->log.clear();
    return plays;
  }
};

void BM_MixedHandOfTen(benchmark::State& state) {
  Fixture f;
  std::int64_t plays = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.deal();
    state.ResumeTiming();
    plays += f.playHand();
  }
  state.SetItemsProcessed(plays);
  state.counters["plays/s"] = benchmark::Counter(static_cast<double>(plays), benchmark::Counter::kIsRate);
  state.counters["ns/play"] =
      benchmark::Counter(static_cast<double>(plays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixedHandOfTen)->Unit(benchmark::kMicrosecond);

// One attack from the hand, for scale.
void BM_OneStrike(benchmark::State& state) {
  Fixture f;
  f.deal();
  bt::CardId strike = f.hand[0].id;
  std::int64_t plays = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bt::Card* c = f.b->piles.find(strike);
    bt::Card card = *c;
    card.rec->remove(vm::k::dead);
    std::erase_if(f.b->piles.draw, [&](const bt::Card& x) { return x.id == strike; });
    f.b->piles.hand.assign(1, card);
    f.b->energy = 3;
    state.ResumeTiming();
    plays += bt::tryPlay(*f.b, strike, f.foes[0]) == bt::PlayResult::Played;
    f.b->runUntilQuiet();
  }
  state.counters["ns/play"] =
      benchmark::Counter(static_cast<double>(plays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneStrike)->Unit(benchmark::kNanosecond);

}  // namespace
