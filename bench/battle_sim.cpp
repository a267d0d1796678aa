// Whole battles headless under the random policy, one core: the shipped
// mech hero's starting deck against the act-1 normal squads (in turn) and
// against the act-1 bosses. Counter: battles per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/simulator.h"
#include "content/catalogue.h"
#include "framework/value_json.h"

namespace {

namespace bt = vm::battle;

// Reads a file whole, in binary mode so no newline is translated, from a path relative to
// VM_SOURCE_DIR. A file that cannot be opened gives nullopt, which a caller can tell apart from a
// file that is present but empty.
std::optional<std::string> sourceFile(const std::string& path) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Shipped {
  vm::Catalogue cat;
  vm::TableRef hero, run;
  Shipped() {
    vm::CatalogueSource src;
    src.read = [](const std::string& file) { return sourceFile("content/json/" + file); };
    cat = vm::loadCatalogueFrom(src, false);
    cat.fillPotionIndex();
    cat.normaliseConditionPlays();
    auto text = sourceFile("stuff/hero_mech.json");
    // A missing hero file leaves an empty table here, so the dereference on the next line still
    // has a table to work on.
    hero = text ? vm::parseJson(*text)->asTable() : vm::Table::make();
    run = bt::runForHero(cat, *hero);
  }
  // Walks the named list in catalogue order, passes over entries that are not tables and keeps the
  // squads whose lvl equals level. battles() takes the seed modulo the size of the result, so at
  // least one squad has to match.
  std::vector<vm::TableRef> points(const char* list, const char* ptype, int level) {
    std::vector<vm::TableRef> out;
    for (const vm::Value& v : cat.member(list)->items())
      if (const vm::Table* s = v.tablePtr(); s && s->num("lvl") == level) out.push_back(bt::pointForSquad(ptype, *s));
    return out;
  }
};

// Built on the first call and then shared by both benchmarks. battles() asks for it ahead of its
// timed loop, so loading the catalogue is never part of a battle's time.
Shipped& shipped() {
  static Shipped s;
  return s;
}

void battles(benchmark::State& state, const char* list, const char* ptype) {
  Shipped& s = shipped();
  std::vector<vm::TableRef> points = s.points(list, ptype, 1);
  // Starts at 1 on every call, so a repeated run fights the same sequence of battles.
  std::uint64_t seed = 1;
  std::int64_t wins = 0, turns = 0, framesRun = 0, cards = 0;
  for (auto _ : state) {
    // The seed chooses the squad as well as seeding the battle, and it only advances in the call
    // below, so both use the same value. With three squads, seeds 1, 2, 3, 4 take points 1, 2, 0,
    // 1.
    const vm::Table& point = *points[seed % points.size()];
    bt::SimResult r = bt::simulate(s.cat, *s.run, point, seed++, bt::Policy::Random, {}, s.hero);
    wins += r.verdict == bt::Verdict::Victory;
    turns += r.turns;
    framesRun += r.framesRun;
    cards += r.cardsPlayed;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["battles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // A share of the battles in percent: 30 victories in 120 iterations give 25.
  state.counters["win%"] = 100.0 * static_cast<double>(wins) / static_cast<double>(state.iterations());
  const auto mean = [&](std::int64_t n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
  state.counters["turns"] = mean(turns);
  state.counters["frames run"] = mean(framesRun);  // the frames the clock ran (deadlines jumped over)
  state.counters["cards"] = mean(cards);
}

void BM_RandomBattleAct1Normal(benchmark::State& state) { battles(state, "parties", "battle"); }
void BM_RandomBattleAct1Boss(benchmark::State& state) { battles(state, "bosses", "boss"); }

BENCHMARK(BM_RandomBattleAct1Normal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomBattleAct1Boss)->Unit(benchmark::kMicrosecond);

}  // namespace
