// The rule texts the card view redraws: every card of the catalogue with
// the damage and block previews of a battle's hero and target (the goal:
// the whole catalogue well under 20 ms), and one card alone.
#include "core/rule_text.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/packs.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace {

namespace fs = std::filesystem;

// The shipped catalogue and English texts, read once.
void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  vm::setLogSink([](std::string_view) {});
  auto docs = fs::temp_directory_path() / "vellmoor-bench-rule-text";
  fs::create_directories(docs);
  vm::setDocumentsDir(docs.string());
  vm::setResourceDir(VM_SOURCE_DIR);
  vm::resetLanguage();
  for (const auto& id : vm::gameLanguages()) vm::language().add_lang_xml(id);
  vm::language().setLanguage("en");
  vm::loadGameCatalogue();
  vm::prepareCatalogue(vm::catalogue(), vm::resourcePackReader());
}

struct Fighters {
  vm::RecordUnit hero{vm::parseJson(R"({"str":2,"dex":1,"weak":1,"card_played_this_turn":2})")->asTable()};
  vm::RecordUnit foe{vm::parseJson(R"({"vulnerable":1,"charm":2})")->asTable()};
};

void AllCardTextsWithPreviews(benchmark::State& st) {
  setUp();
  Fighters f;
  const vm::TableRef& cards = vm::catalogue().cards;
  std::size_t bytes = 0;
  for (auto _ : st) {
    for (const vm::Value& c : cards->items()) {
      vm::RuleHints hints;
      std::string text = vm::getCardDesc(*c.tablePtr(), &f.hero, {}, &hints, &f.foe);
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  st.counters["cards"] = static_cast<double>(cards->size());
  st.counters["bytes_per_pass"] = static_cast<double>(bytes) / static_cast<double>(st.iterations());
}
BENCHMARK(AllCardTextsWithPreviews)->Unit(benchmark::kMillisecond);

// One card as the battle hand redraws it: damage, a status with a play,
// a pile action and a nested if-statement.
void OneCardText(benchmark::State& st) {
  setUp();
  Fighters f;
  vm::ConstTableRef card = vm::catalogue().cards_indexes->tbl(vm::Key(std::string("Venom Marionette")));
  if (!card) card = vm::catalogue().cards->at(1).asTable();
  for (auto _ : st) {
    vm::RuleHints hints;
    std::string text = vm::getCardDesc(*card, &f.hero, {}, &hints, &f.foe);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(OneCardText)->Unit(benchmark::kMicrosecond);

}  // namespace
