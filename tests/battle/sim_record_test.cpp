// Fixed seeds give the battles recorded in battle_fingerprints.txt: the
// result and a fingerprint of the whole event log of each battle. Work on
// the speed of the rules must leave every line as it is. A change of the
// rules or of the shipped content that changes battles on purpose records
// them anew: the test writes what it saw into battle_fingerprints.txt in
// the folder it runs in (build-test/tests), to be copied over the file in
// the source tree once the differences are understood.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "battle/simulator.h"
#include "content/keys.h"
#include "shipped.h"

namespace {

namespace bt = vm::battle;

// FNV-1a over the log's lines.
std::uint64_t fingerprint(const std::vector<bt::BattleEvent>& log) {
  std::uint64_t h = 1469598103934665603ull;
  for (const bt::BattleEvent& e : log) {
    for (char c : bt::describe(e) + "\n") h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

vm::TableRef heroFromFile(const std::string& path) {
  auto text = vmtest::sourceFile(path);
  auto v = text ? vm::parseJson(*text) : std::nullopt;
  return v && v->isTable() ? v->asTable() : nullptr;
}

// The lines of every recorded battle: the mech hero's starting deck, and
// that deck with every mech card added (the created cards, pets, statuses
// and choices of the set), against the first squad of each list, under
// both policies, three seeds each.
std::vector<std::string> recordedBattles() {
  const vm::Catalogue& cat = vmtest::shippedCatalogue();
  vm::TableRef hero = heroFromFile("stuff/hero_mech.json");
  if (!hero) return {};
  vm::TableRef rich = hero->shallowCopy();
  vm::TableRef deck = hero->tbl(vm::k::deck)->listCopy();
  for (const vm::Value& v : cat.cards->items())
    if (const vm::Table* c = v.tablePtr(); c && c->str(vm::k::class_) == hero->str(vm::k::class_))
      deck->push(c->str(vm::k::tag));
  rich->set(vm::k::deck, deck);
  const std::pair<const char*, vm::TableRef> decks[] = {{"start", hero}, {"mech", rich}};
  const char* lists[][2] = {{"parties", "battle"}, {"elites", "elite"}, {"bosses", "boss"}};
  std::vector<std::string> out;
  for (const auto& [deckName, h] : decks) {
    vm::TableRef run = bt::runForHero(cat, *h);
    for (const auto& [list, ptype] : lists) {
      vm::ConstTableRef squad = const_cast<vm::Catalogue&>(cat).member(list)->at(1).asTable();
      vm::TableRef point = bt::pointForSquad(ptype, *squad);
      for (bt::Policy policy : {bt::Policy::Random, bt::Policy::Greedy})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
          std::vector<bt::BattleEvent> log;
          bt::SimResult r = bt::simulate(cat, *run, *point, seed, policy, {}, h, &log);
          char line[256];
          std::snprintf(line, sizeof line,
                        "%s %s %s %" PRIu64 ": verdict %d turns %d frames %" PRId64 " run %" PRId64
                        " hp %.17g/%.17g cards %d events %zu log %016" PRIx64,
                        deckName, ptype, bt::policyName(policy), seed, static_cast<int>(r.verdict), r.turns,
                        r.frames, r.framesRun, r.hpLeft, r.hpMax, r.cardsPlayed, log.size(), fingerprint(log));
          out.emplace_back(line);
        }
    }
  }
  return out;
}

TEST(Simulator, FixedSeedsGiveTheRecordedBattles) {
  std::vector<std::string> seen = recordedBattles();
  ASSERT_EQ(seen.size(), 36u) << "the mech hero or a squad list is missing";
  std::vector<std::string> recorded;
  {
    std::istringstream in(vmtest::sourceFile("tests/battle/battle_fingerprints.txt").value_or(""));
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') recorded.push_back(line);
  }
  if (seen != recorded) {
    std::ofstream out("battle_fingerprints.txt", std::ios::binary);
    out << "# <deck> <kind> <policy> <seed>: the result and the log's fingerprint (tests/battle/sim_record_test.cpp)\n";
    for (const std::string& l : seen) out << l << "\n";
  }
  ASSERT_EQ(seen.size(), recorded.size()) << "battles seen written to battle_fingerprints.txt in the test's folder";
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], recorded[i]) << "battles seen written to battle_fingerprints.txt in the test's folder";
}

}  // namespace
