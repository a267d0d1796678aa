// The record type under the rules' load: field reads with key constants and
// with keys built from text, the condition stacks of one effect
// application, reads of the shared catalogue from several threads, and JSON
// parsing at two document sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/conditions.h"
#include "content/keys.h"
#include "framework/rng.h"
#include "framework/value.h"
#include "framework/value_json.h"

namespace {

using vm::Key;
using vm::Table;
using vm::TableRef;
using vm::Value;

// A card record of the usual size: identity keys, a few effect keys and
// two condition keys.
TableRef sampleCard() {
  TableRef c = Table::record({{"tag", "Bash"},
                              {"class", "red"},
                              {"rarity", 1},
                              {"ctype", 1},
                              {"energy", 2},
                              {"range", "enemy"},
                              {"dmg", 8},
                              {"armor", 0},
                              {"vulnerable", 2},
                              {"weak", 1}});
  c->set("onUpgrade", Table::record({{"dmg", 10}, {"vulnerable", 3}}));
  return c;
}

const vm::Catalogue& shippedCatalogue() {
  static const vm::Catalogue c = [] {
    vm::CatalogueLoadOptions o;
    o.dir = std::string(VM_SOURCE_DIR) + "/content/json";
    o.report = false;
    return vm::loadCatalogue(o);
  }();
  return c;
}

// ---- one field read --------------------------------------------------------

void BM_ReadKeyConstant(benchmark::State& state) {
  TableRef c = sampleCard();
  for (auto _ : state) {
    benchmark::DoNotOptimize(c->num(vm::k::dmg));
    benchmark::DoNotOptimize(c->num(vm::k::weak));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ReadKeyConstant);

void BM_ReadKeyFromText(benchmark::State& state) {
  TableRef c = sampleCard();
  const std::string dmg = "dmg", weak = "weak";
  for (auto _ : state) {
    benchmark::DoNotOptimize(c->num(Key(dmg)));
    benchmark::DoNotOptimize(c->num(Key(weak)));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ReadKeyFromText);

// ---- the condition stacks of one application -------------------------------

void BM_ConditionStacks(benchmark::State& state) {
  const vm::Catalogue& cat = shippedCatalogue();
  TableRef card = sampleCard();
  if (state.range(0)) card->set("weakRnd", 2);
  vm::Rng gen(7);
  for (auto _ : state) benchmark::DoNotOptimize(vm::conditionStacksOf(cat, *card, gen));
  state.counters["entries"] = static_cast<double>(cat.conditions->fieldCount());
}
BENCHMARK(BM_ConditionStacks)->ArgName("rnd")->Arg(0)->Arg(1);

// ---- shared catalogue reads on several threads -----------------------------
// Each thread walks the shipped cards and reads a few keys of each, the way
// simulated battles on worker threads read their records. The work counted
// is one field read; compare items_per_second across thread counts.

template <bool Text>
void readCards(benchmark::State& state) {
  const vm::Catalogue& cat = shippedCatalogue();
  const auto& cards = cat.cards->items();
  const std::string names[4] = {"dmg", "armor", "weak", "energy"};
  double sum = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const Table* c = cards[i].tablePtr();
    if (++i == cards.size()) i = 0;
    if constexpr (Text) {
      for (const std::string& n : names) sum += c->num(Key(n));
    } else {
      sum += c->num(vm::k::dmg) + c->num(vm::k::armor) + c->num(vm::k::weak) + c->num(vm::k::energy);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 4);
}

void BM_ThreadsReadConstants(benchmark::State& state) { readCards<false>(state); }
BENCHMARK(BM_ThreadsReadConstants)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_ThreadsReadTextKeys(benchmark::State& state) { readCards<true>(state); }
BENCHMARK(BM_ThreadsReadTextKeys)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// ---- JSON parsing at two sizes ----------------------------------------------
// A profile-like document: maps of thousands of keys and a list of records.
// Linear parsing keeps the time per byte the same for both sizes.

std::string bigDocument(int scale) {
  TableRef r = Table::make();
  TableRef stats = Table::make(), unlocks = Table::make(), deck = Table::make();
  for (int i = 0; i < 4000 * scale; ++i) stats->set("stat_" + std::to_string(i), i * 1.5);
  for (int i = 0; i < 4000 * scale; ++i) unlocks->set("card_name_of_a_card_" + std::to_string(i), 2);
  for (int i = 0; i < 700 * scale; ++i) {
    TableRef c = sampleCard();
    c->set("tag", "Card " + std::to_string(i));
    deck->push(c);
  }
  r->set("stats", stats);
  r->set("unlocks", unlocks);
  r->set("deck", deck);
  return vm::dumpJson(Value(r));
}

void BM_JsonParse(benchmark::State& state) {
  std::string text = bigDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vm::parseJson(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonParse)->ArgName("scale")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
