// Loading the whole catalogue (every module file present) and looking cards
// up by tag in cards_indexes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/catalogue.h"

namespace {

std::string jsonDir() { return std::string(VM_SOURCE_DIR) + "/content/json"; }

// The catalogue lives inside the loop body, so the time covers destroying it as well as loading
// it. The card count is copied out because the table is gone once the iteration ends.
void BM_LoadCatalogue(benchmark::State& state) {
  vm::CatalogueLoadOptions o;
  o.dir = jsonDir();
  o.report = false;
  std::size_t cards = 0;
  for (auto _ : state) {
    vm::Catalogue c = vm::loadCatalogue(o);
    cards = c.cards->size();
    benchmark::DoNotOptimize(c.cards_indexes);
  }
  state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_CardsIndexLookup(benchmark::State& state) {
  vm::CatalogueLoadOptions o;
  o.dir = jsonDir();
  o.report = false;
  vm::Catalogue c = vm::loadCatalogue(o);
  std::vector<std::string> tags;
  for (const auto& [k, v] : c.cards_indexes->fields()) tags.push_back(k.str());
  // Adds a lookup that is meant to miss, one per round through the real tags.
  tags.push_back("No Such Card");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.findCard(tags[i]));
    // Wrapping by comparison keeps a division out of the timed loop.
    if (++i == tags.size()) i = 0;
  }
  state.counters["tags"] = static_cast<double>(tags.size());
}
BENCHMARK(BM_CardsIndexLookup);

}  // namespace
