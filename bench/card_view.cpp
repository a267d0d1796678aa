// The card view: building one view of a battle card (picture, frame, marks,
// cost, title, the rule text with its preview), and writing its rule text
// again after a stat of the hero changed, as the battle does after every
// stack change; and a hand of ten cards refreshed so (goal: under 2 ms).
// The hero's strength takes a new value at every refresh, so every text is
// written and rendered anew (none comes from the text cache). The counter
// textRenders counts the rule texts rendered per refresh of the hand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/card_view.h"
#include "core/packs.h"
#include "core/records.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/app.h"

namespace p = vm::platform;

namespace {

void setUp() {
  static bool done = [] {
    vm::setLogSink([](std::string_view) {});
    p::Config cfg;
    cfg.headless = true;
    cfg.audio = false;
    p::init(cfg);
    vm::resetLanguage();
    vm::language().add_lang_xml("en");
    vm::language().setLanguage("en");
    vm::loadGameCatalogue();
    vm::setRecordDefaults();
    vm::login_obj()->set(vm::k::class_, "red");
    vm::scaleGraphics = 2;
    return true;
  }();
  (void)done;
}

// Ten attacks and skills of the catalogue as battle copies.
std::vector<vm::TableRef> hand() {
  std::vector<vm::TableRef> out;
  for (const vm::Value& c : vm::catalogue().cards->items()) {
    const vm::Table* t = c.tablePtr();
    int type = static_cast<int>(t->num(vm::k::ctype));
    if ((type == 1 || type == 2) && (t->find(vm::k::dmg) || t->find(vm::k::armor)) && out.size() < 10)
      out.push_back(vm::copyCardForRun(*t));
  }
  return out;
}

struct Field {
  vm::TableRef heroStats = vm::Table::make(), foeStats = vm::Table::make();
  std::shared_ptr<vm::RecordUnit> hero = std::make_shared<vm::RecordUnit>(heroStats);
  vm::RecordUnit foe{foeStats};
};

void BuildOneCardView(benchmark::State& st) {
  setUp();
  p::resetForTest();
  auto g = p::newGroup(p::stage());
  Field f;
  vm::TableRef card = hand().front();
  for (auto _ : st) {
    auto v = vm::createCardMC(g, card, f.hero);
    benchmark::DoNotOptimize(v.get());
    v->removeSelf();
  }
}
BENCHMARK(BuildOneCardView)->Unit(benchmark::kMicrosecond);

void RuleTextAfterAStatChange(benchmark::State& st) {
  setUp();
  p::resetForTest();
  auto g = p::newGroup(p::stage());
  Field f;
  auto v = vm::createCardMC(g, hand().front(), f.hero);
  int str = 0;
  for (auto _ : st) {
    f.heroStats->set(vm::k::str, ++str % 2000);
    v->update(&f.foe);
    benchmark::DoNotOptimize(v->dtxt.get());
  }
}
BENCHMARK(RuleTextAfterAStatChange)->Unit(benchmark::kMicrosecond);

void HandOfTenRefreshed(benchmark::State& st) {
  setUp();
  p::resetForTest();
  auto g = p::newGroup(p::stage());
  Field f;
  std::vector<vm::CardMcRef> views;
  for (const auto& c : hand()) views.push_back(vm::createCardMC(g, c, f.hero));
  int str = 0;
  double renders = 0;
  for (auto _ : st) {
    f.heroStats->set(vm::k::str, ++str % 2000);
    for (auto& v : views) {
      v->update(&f.foe);
      renders += v->dtxt->renders();
    }
  }
  st.counters["textRenders"] = benchmark::Counter(renders / static_cast<double>(st.iterations()));
}
BENCHMARK(HandOfTenRefreshed)->Unit(benchmark::kMillisecond);

}  // namespace
