// vellmoor-sim: seeded headless battles of a hero against the catalogue's
// squads, summed up as a table (win rate, mean turns, mean hit points left).
// It is how we see whether the authored content is balanced.
//
//   vellmoor-sim                         every shipped hero, acts 1-4, greedy, 100 battles a squad
//   vellmoor-sim --squads                one row per squad as well
//   vellmoor-sim --hero Shiva --kind boss --act 3 --battles 500 --policy random
//   vellmoor-sim --squad "Goblin Pack"   one squad by tag (all its levels)
//   vellmoor-sim --grown                 decks grown by the loot of the acts before (tools/sim/grown_run.h):
//                                        each battle's seed grows its own deck
//   vellmoor-sim --relic TAG             every run also holds that relic
//   vellmoor-sim --catalogue DIR         the module files of another catalogue
//   vellmoor-sim --root DIR              the game's resources (stuff/ for the heroes)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "battle/simulator.h"
#include "tools/sim/grown_run.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/pack_relics.h"
#include "framework/value_json.h"
#include "platform/files.h"

namespace {

namespace bt = vm::battle;

struct Options {
  std::string root = VM_SOURCE_DIR, catalogue, hero, squad, kind, relic;
  int act = 0;  // 0: acts 1 to 4
  int battles = 100;
  std::uint64_t seed = 1;
  bt::Policy policy = bt::Policy::Greedy;
  bool squads = false, grown = false;
};

void usage() {
  std::cerr << "usage: vellmoor-sim [--hero TAG|FILE.json] [--squad TAG] [--kind battle|elite|boss] [--act N]\n"
               "                    [--battles N] [--seed S] [--policy greedy|random|planner] [--squads]\n"
               "                    [--grown] [--relic TAG]\n"
               "                    [--catalogue DIR] [--root DIR]\n";
}

// Gives nothing for a help request, an unknown option, a missing value or an unknown policy or
// kind; main then prints the usage and returns 2. Numbers go through atoi, so a battle count of 0
// or plain text becomes 1, and an act that is not a number becomes 0, which means acts 1 to 4.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i onto the value it returns, so it may be called only once for each option; a second
    // call would swallow the next option's name.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (a == "--squads" || a == "--grown") {
      (a == "--squads" ? o.squads : o.grown) = true;
      continue;
    }
    if (a == "--help" || a == "-h") return std::nullopt;
    if (!(v = value())) return std::nullopt;
    if (a == "--root") o.root = *v;
    else if (a == "--catalogue") o.catalogue = *v;
    else if (a == "--hero") o.hero = *v;
    else if (a == "--squad") o.squad = *v;
    else if (a == "--relic") o.relic = *v;
    else if (a == "--kind") o.kind = *v;
    else if (a == "--act") o.act = std::atoi(v->c_str());
    else if (a == "--battles") o.battles = std::max(1, std::atoi(v->c_str()));
    else if (a == "--seed") o.seed = std::strtoull(v->c_str(), nullptr, 10);
    else if (a == "--policy" && bt::policyNamed(*v))
      o.policy = *bt::policyNamed(*v);
    else
      return std::nullopt;
  }
  if (!o.kind.empty() && o.kind != "battle" && o.kind != "elite" && o.kind != "boss") return std::nullopt;
  return o;
}

// A file that cannot be read, does not parse or holds something other than a table gives the same
// empty result, so callers can treat pack files as optional.
std::optional<vm::TableRef> jsonFile(const std::string& path) {
  auto text = vm::platform::readPath(path);
  if (!text) return std::nullopt;
  auto v = vm::parseJson(*text);
  if (!v || !v->isTable()) return std::nullopt;
  return v->asTable();
}

// The heroes of the content packs listed in stuff/_mods_list.json.
std::vector<vm::TableRef> packHeroes(const std::string& root) {
  std::vector<vm::TableRef> out;
  auto list = jsonFile(root + "/stuff/_mods_list.json");
  if (!list) return out;
  for (const vm::Value& p : (*list)->items())
    if (const vm::Table* pack = p.tablePtr())
      if (auto hero = jsonFile(root + "/stuff/hero_" + pack->str("pack") + ".json")) out.push_back(*hero);
  return out;
}

// The conditions, cards and relics of those packs, as the game's start-up
// merges them into the catalogue (a hero's own relic may live there).
void mergePacks(vm::Catalogue& cat, const std::string& root) {
  auto list = jsonFile(root + "/stuff/_mods_list.json");
  if (!list) return;
  // Lives until the function returns, so it spans all the merges and the freeze.
  vm::Table::SharedWrite write("the content packs");
  for (const vm::Value& p : (*list)->items()) {
    const vm::Table* pack = p.tablePtr();
    if (!pack) continue;
    const std::string stem = root + "/stuff/";
    const std::string name = pack->str("pack");
    if (auto cons = jsonFile(stem + "conditions_" + name + ".json")) cat.mergeConditions(**cons);
    // Card files are numbered without gaps from 1: the first missing number ends the search, so
    // with files 1 and 3 but no 2 only file 1 is merged.
    for (int n = 1; n <= 9; ++n) {
      auto cards = jsonFile(stem + "cards_" + name + "_" + std::to_string(n) + ".json");
      if (!cards) break;
      cat.addPackCards(**cards);
    }
    if (auto relics = jsonFile(stem + "relics_" + name + ".json")) vm::addPackRelics(cat, **relics);
  }
  cat.freeze();
}

// A copy of the run that holds one more relic (its run fields changed).
vm::TableRef withRelic(const vm::Catalogue& cat, const vm::Table& run, const std::string& tag) {
  vm::TableRef out = run.shallowCopy();
  // The relic table is copied too, because the shallow copy above would otherwise share it with
  // the run passed in, and the new tag would show up there as well.
  vm::TableRef relics = run.tbl("relics") ? run.tbl("relics")->shallowCopy() : vm::Table::make();
  out->set("relics", relics);
  vm::ConstTableRef relic = vm::findRelic(cat, tag);
  // An unknown tag, or a relic the run already holds, leaves the holdings and fields as they were;
  // this keeps a login from being applied twice.
  if (!relic || relics->flag(vm::Key(tag))) return out;
  relics->set(vm::Key(tag), true);
  if (vm::ConstTableRef login = relic->tbl("login")) bt::applyRunLogin(*out, *login);
  return out;
}

// Holds plain sums, never means, so squads can be added together and divided once in row(). A
// battle without a verdict counts in battles and stalls but not in wins, so it lowers the win
// rate.
struct Tally {
  int battles = 0, wins = 0, stalls = 0;
  double turns = 0, hpLeft = 0, hpMax = 0;
  void add(const bt::SimResult& r) {
    ++battles;
    wins += r.verdict == bt::Verdict::Victory;
    stalls += r.verdict == bt::Verdict::None;
    turns += r.turns;
    hpLeft += r.hpLeft;
    hpMax += r.hpMax;
  }
  void add(const Tally& t) {
    battles += t.battles;
    wins += t.wins;
    stalls += t.stalls;
    turns += t.turns;
    hpLeft += t.hpLeft;
    hpMax += t.hpMax;
  }
};

void row(const std::string& hero, int act, const std::string& kind, const std::string& what, int squads,
         const Tally& t) {
  // A double, so the divisions below keep their fractions, and at least 1, so an empty tally
  // prints zeros. The mean of hit points left covers lost battles too.
  double n = std::max(1, t.battles);
  std::string note;
  if (t.stalls) note = std::to_string(t.stalls).append(" without a verdict");
  std::printf("| %s | %d | %s | %s | %d | %d | %.0f %% | %.1f | %.1f / %.0f | %s\n", hero.c_str(), act, kind.c_str(),
              what.c_str(), squads, t.battles, 100.0 * t.wins / n, t.turns / n, t.hpLeft / n, t.hpMax / n,
              note.c_str());
}

}  // namespace

// Returns 2 for bad arguments, 1 when the catalogue has no enemies or no hero is found, and 0
// otherwise, even if the filters match no squad and the table stays empty.
int main(int argc, char** argv) {
  std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) {
    usage();
    return 2;
  }
  const Options& o = *parsed;
  // Another catalogue replaces only the module files; the packs and the heroes named by tag still
  // come from the root.
  const std::string dir = o.catalogue.empty() ? o.root + "/content/json" : o.catalogue;
  vm::CatalogueSource src;
  src.read = [&](const std::string& file) { return vm::platform::readPath(dir + "/" + file); };
  vm::Catalogue cat = vm::loadCatalogueFrom(src, false);
  mergePacks(cat, o.root);
  // Both steps follow mergePacks, so that they work on a catalogue which already holds the packs'
  // cards and conditions.
  cat.fillPotionIndex();  // as the game's start-up prepares it
  cat.normaliseConditionPlays();
  // A wrong folder ends here with a message instead of printing a table without rows.
  if (cat.member("enemies")->size() == 0) {
    std::cerr << "vellmoor-sim: no enemies in the catalogue at " << dir << "\n";
    return 1;
  }

  std::vector<vm::TableRef> heroes;
  // ".json" has five characters, and the size test keeps substr from starting before the text.
  // "my/shiva.json" is read as a file of its own, while "Shiva" is matched against the tags of the
  // pack heroes.
  if (!o.hero.empty() && o.hero.size() > 5 && o.hero.substr(o.hero.size() - 5) == ".json") {
    auto h = jsonFile(o.hero);
    if (!h) {
      std::cerr << "vellmoor-sim: cannot read the hero " << o.hero << "\n";
      return 1;
    }
    heroes.push_back(*h);
  } else {
    for (const vm::TableRef& h : packHeroes(o.root))
      if (o.hero.empty() || h->str("tag") == o.hero) heroes.push_back(h);
  }
  if (heroes.empty()) {
    std::cerr << "vellmoor-sim: no hero" << (o.hero.empty() ? "" : " " + o.hero) << " in " << o.root << "/stuff\n";
    return 1;
  }

  // Pairs the kind used in options, rows and growRun with the name of the catalogue list that
  // holds its squads.
  const std::vector<std::pair<std::string, const char*>> kinds = {
      {"battle", "parties"}, {"elite", "elites"}, {"boss", "bosses"}};
  const auto started = std::chrono::steady_clock::now();
  // Counts battles over all heroes. The battle loop below declares a run table of the same name
  // that hides it; after that loop the name means this count again.
  std::int64_t fought = 0;
  std::printf("%s policy, %d battles a squad, seeds from %llu%s%s\n\n", bt::policyName(o.policy), o.battles,
              static_cast<unsigned long long>(o.seed), o.grown ? ", decks grown by the acts before" : "",
              o.relic.empty() ? "" : (", with " + o.relic).c_str());
  std::printf("| hero | act | kind | squad | squads | battles | win rate | mean turns | mean HP left |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const vm::TableRef& hero : heroes) {
    vm::TableRef run = bt::runForHero(cat, *hero);
    // With --act 3 both bounds are 3 and one pass runs; with 0 the loop goes from 1 to 4.
    for (int act = o.act ? o.act : 1; act <= (o.act ? o.act : 4); ++act)
      for (const auto& [kind, list] : kinds) {
        if (!o.kind.empty() && o.kind != kind) continue;
        Tally all;
        int count = 0;
        for (const vm::Value& v : cat.member(list)->items()) {
          const vm::Table* squad = v.tablePtr();
          if (!squad || static_cast<int>(squad->num("lvl")) != act) continue;
          if (!o.squad.empty() && squad->str("tag") != o.squad) continue;
          vm::TableRef point = bt::pointForSquad(kind, *squad);
          vm::TableRef map = vm::Table::make();
          map->set("lvl", act);
          // Set on the hero's run before the battles, so the copies made by growRun and withRelic
          // carry the act's level as well.
          run->set("map", map);
          Tally t;
          for (int i = 0; i < o.battles; ++i) {
            // Every squad starts again from the same seed, so rows are compared on equal seeds:
            // --seed 10 with three battles uses 10, 11 and 12. The same seed grows the deck and
            // drives the battle.
            const std::uint64_t seed = o.seed + i;
            vm::TableRef fought = o.grown ? vm::sim::growRun(cat, *run, act, kind, seed) : run;
            // Added after the growth, so the chests do not take it into account when they make
            // their offers; if one of them already gave this relic, nothing is added.
            if (!o.relic.empty()) fought = withRelic(cat, *fought, o.relic);
            t.add(bt::simulate(cat, *fought, *point, seed, o.policy, {}, hero));
          }
          fought += t.battles;
          ++count;
          all.add(t);
          if (o.squads) row(hero->str("tag"), act, kind, squad->str("tag"), 1, t);
        }
        // A kind without a matching squad prints no row. The total is printed in bold only when
        // rows of single squads stand above it.
        if (count) row(hero->str("tag"), act, kind, o.squads ? "**all**" : "all", count, all);
      }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("\n%lld battles in %.2f s (%.0f a second)\n", static_cast<long long>(fought), secs,
              secs > 0 ? static_cast<double>(fought) / secs : 0.0);
  return 0;
}
