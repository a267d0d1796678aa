// The foundation's hot paths: text lookups, reading a language file, an XML
// text of many pieces at two sizes, the JSON form of a large record and the
// deep copy a run makes of a deck.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikXML.h"
#include "framework/value.h"
#include "framework/value_json.h"

namespace {

// Builds one lang element with n attributes. Each value holds an &amp; entity, so the parser has
// decoding to do in every one, and the digit cycles through 0 to 6. With n = 0 the element is
// still closed properly.
std::string languageText(int n) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lang";
  for (int i = 0; i < n; ++i)
    xml += "\n  text_id_" + std::to_string(i) + "=\"The card deals VAL damage &amp; applies " +
           std::to_string(i % 7) + " Weak to ALL enemies.\"";
  return xml + "\n/>\n";
}

// The static initialiser runs its lambda on the first call only, so the benchmarks share one
// language holding word_0 to word_1999. Documents are pointed at a folder under the system's
// temporary directory.
vm::Language& benchLanguage() {
  static bool ready = [] {
    vm::setResourceDir(VM_SOURCE_DIR);
    std::string docs = (std::filesystem::temp_directory_path() / "vellmoor-bench-docs").string();
    vm::setDocumentsDir(docs);
    vm::setupLanguages("en");
    for (int i = 0; i < 2000; ++i) vm::language().addEnWord("word_" + std::to_string(i), "Some text");
    return true;
  }();
  (void)ready;
  return vm::language();
}

void BM_get_txt_hit(benchmark::State& state) {
  benchLanguage();
  std::vector<std::string> ids;
  // The largest id is 63 * 31 = 1953, below the 2000 words added, so every lookup finds its word.
  for (int i = 0; i < 64; ++i) ids.push_back("word_" + std::to_string(i * 31));
  std::size_t i = 0;
  // The mask cycles through the ids without a division; it works because their count, 64, is a
  // power of two.
  for (auto _ : state) benchmark::DoNotOptimize(vm::get_txt(ids[i++ & 63]));
}
BENCHMARK(BM_get_txt_hit);

void BM_get_txt_miss(benchmark::State& state) {
  benchLanguage();
  std::vector<std::string> ids;
  // benchLanguage() adds no word with this prefix, so these ids take the path for an unknown text.
  for (int i = 0; i < 64; ++i) ids.push_back("missing_" + std::to_string(i));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vm::get_txt(ids[i++ & 63]));
}
BENCHMARK(BM_get_txt_miss);

void BM_find_txt_hit(benchmark::State& state) {
  vm::Language& lang = benchLanguage();
  for (auto _ : state) benchmark::DoNotOptimize(lang.find_txt("word_1234"));
}
BENCHMARK(BM_find_txt_hit);

void BM_parse_language_file_2000(benchmark::State& state) {
  std::string text = languageText(2000);
  for (auto _ : state) {
    vm::TableRef root = vm::xml().ParseXmlText(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parse_language_file_2000)->Unit(benchmark::kMicrosecond);

// One element whose text stands in pieces between many children: reading
// it costs its size once (a text of 1 MB as of 512 KB, twice the time).
void BM_parse_xml_text_pieces(benchmark::State& state) {
  // Each piece adds 9 characters, and the loop stops at the first length that reaches the
  // argument. For 512 << 10 that is 58254 pieces and 524289 characters before the closing tag.
  std::string text = "<a>";
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "word <b/>";
  text += "</a>";
  for (auto _ : state) {
    vm::TableRef root = vm::xml().ParseXmlText(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parse_xml_text_pieces)->Arg(512 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A card whose values vary with i: card 4 has rarity 2, ctype 1, dmg 10 and an upgraded dmg of 13.
// The two nested records make copying and dumping go below the top level.
vm::TableRef card(int i) {
  vm::TableRef c = vm::Table::record({{"tag", "Card " + std::to_string(i)},
                                      {"class", "red"},
                                      {"rarity", i % 3 + 1},
                                      {"ctype", i % 2 + 1},
                                      {"energy", 1},
                                      {"range", 2},
                                      {"dmg", 6 + i},
                                      {"armor", 5},
                                      {"weak", 1}});
  c->set("onUpgrade", vm::Table::record({{"dmg", 9 + i}, {"energy", 0}}));
  c->set("onPlay", vm::Table::record({{"draw", 1}, {"vulnerable", 2}}));
  return c;
}

// A profile-sized record of about 300 KB: statistics, unlock marks and a run.
vm::TableRef bigRecord() {
  vm::TableRef r = vm::Table::make();
  vm::TableRef stats = vm::Table::make(), unlocks = vm::Table::make();
  // Odd i give a fraction and even i a whole number (3 gives 4.5, 4 gives 6), so the JSON code
  // meets both kinds.
  for (int i = 0; i < 4000; ++i) stats->set("stat_" + std::to_string(i), i * 1.5);
  for (int i = 0; i < 4000; ++i) unlocks->set("card_name_of_a_card_" + std::to_string(i), 2);
  r->set("stats", stats);
  r->set("unlocks", unlocks);
  vm::TableRef deck = vm::Table::make();
  for (int i = 0; i < 720; ++i) deck->push(card(i));
  r->set("deck", deck);
  return r;
}

// Each iteration parses the text it has just dumped, so the time is the sum of both directions;
// the dump and parse benchmarks further down measure them apart.
void BM_json_round_trip_300k(benchmark::State& state) {
  vm::Value rec(bigRecord());
  // Dumped once outside the loop, only to report the size.
  std::string text = vm::dumpJson(rec);
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    std::string out = vm::dumpJson(rec);
    auto back = vm::parseJson(out);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_json_round_trip_300k)->Unit(benchmark::kMillisecond);

// The copy starts at the run and descends through the deck: 30 cards of three tables each, plus
// the deck and the run, make 92 tables. Each copy is dropped within its iteration, so releasing it
// is timed too.
void BM_deep_copy_30_card_deck(benchmark::State& state) {
  vm::TableRef deck = vm::Table::make();
  for (int i = 0; i < 30; ++i) deck->push(card(i));
  vm::TableRef run = vm::Table::record({{"deck", deck}, {"class", "red"}, {"hp", 80}});
  for (auto _ : state) benchmark::DoNotOptimize(run->deepCopy());
}
BENCHMARK(BM_deep_copy_30_card_deck)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
void BM_json_dump_300k(benchmark::State& state) {
  vm::Value rec(bigRecord());
  for (auto _ : state) benchmark::DoNotOptimize(vm::dumpJson(rec));
}
BENCHMARK(BM_json_dump_300k)->Unit(benchmark::kMillisecond);

// The record is a temporary that is gone before the loop starts; only its text is kept, and
// building and dumping it stay untimed.
void BM_json_parse_300k(benchmark::State& state) {
  std::string text = vm::dumpJson(vm::Value(bigRecord()));
  for (auto _ : state) benchmark::DoNotOptimize(vm::parseJson(text));
}
BENCHMARK(BM_json_parse_300k)->Unit(benchmark::kMillisecond);
}  // namespace
