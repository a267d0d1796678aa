/*
 * Applies the effects of a tavern visit to the current run and works out which options the visit
 * offers. tavernArrival heals first and then tells the relics; tavernOptions only reads the run,
 * the profile and the catalogue, and the action functions write to the run that login_obj() gives.
 * Healing goes through setHp, which holds the upper limit. The rest counter raised by
 * tavernRestRelic is the one tavernOptions compares with a relic's limit.
 */
#include "core/tavern.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/stats.h"
#include "framework/globals.h"

namespace vm {

namespace {

constexpr std::string_view kRedSkull = "Skull Red";

// Only the upper end is limited. Callers work out the gain by reading hp again, since the amount
// asked for may be cut.
void setHp(Table& run, double hp) { run.set(k::hp, std::min(hp, run.num(k::hpmax))); }

TavernOption option(std::string id) {
  TavernOption o;
  // The hint is built before the next line moves the id away.
  o.hintId = "rest_" + id + "_hint";
  o.id = std::move(id);
  return o;
}

}  // namespace

int tavernEntryHealing(Table& run) {
  double per = run.num(k::resthealper5cards);
  if (per <= 0) return 0;
  ConstTableRef deck = run.tbl(k::deck);
  double before = run.num(k::hp);
  // Only full groups of five count: 12 cards at 3 points each heal 6. At 48 of 50 hit points the
  // result is 2.
  double fives = std::floor(static_cast<double>(deck ? deck->size() : 0) / 5);
  setHp(run, before + fives * per);
  return static_cast<int>(run.num(k::hp) - before);
}

void tavernArrival(RunFace* face) {
  tavernEntryHealing(*login_obj());
  // The event comes after the healing, so relics that react to it see the healed hit points.
  handleEvent(k::rest, face);
}

bool tavernCanSmith(const Table& run) {
  ConstTableRef deck = run.tbl(k::deck);
  if (!deck) return false;
  for (const Value& v : deck->items()) {
    const Table* card = v.tablePtr();
    if (card && (cardLevel(*card) < 2 || card->flag(k::unlimited))) return true;
  }
  return false;
}

std::vector<TavernOption> tavernOptions(const Table& run, const Table& profile, const Catalogue& c) {
  std::vector<TavernOption> list;
  if (!run.boolean(k::norest)) list.push_back(option("sleep"));
  if (!run.boolean(k::nosmith)) {
    TavernOption smith = option("smith");
    if (!tavernCanSmith(run)) {
      smith.usable = false;
      // Replaces the hint that option() made, so the disabled entry explains itself.
      smith.hintId = "no_card_to_upgrade";
    }
    list.push_back(smith);
  }
  list.push_back(option("brew"));
  if (run.boolean(k::removeatrest)) list.push_back(option("remove"));
  if (ConstTableRef held = run.tbl(k::relics)) {
    for (const auto& [tag, on] : held->fields()) {
      if (!on.truthy()) continue;
      ConstTableRef relic = findRelic(c, tag.str());
      if (!relic) continue;
      std::string rest = relic->str(k::rest);
      if (rest.empty()) continue;
      // Two held relics with the same rest id share one entry, as does a relic whose rest id is
      // already in the list.
      if (std::any_of(list.begin(), list.end(), [&](const TavernOption& o) { return o.id == rest; })) continue;
      const Value max = relic->get(k::max);
      ConstTableRef stats = run.tbl(k::stats);
      // addRunStat("_" + id) puts "run_" before "_", hence the two underscores. Both spellings
      // must stay in step or the limit would not be noticed.
      std::string counter = "run__" + rest;  // the statistic "_<rest id>"
      double used = stats ? stats->num(Key(counter)) : 0;
      // A relic without a numeric max has no limit; with a max of 2 the option goes after the
      // second use.
      if (max.isNumber() && used >= max.asNumber()) continue;
      list.push_back(option(rest));
    }
  }
  if (run.boolean(k::forgerest)) list.push_back(option("forge"));
  if (profile.flag(k::act4) && !ownsRelic(run, kRedSkull)) list.push_back(option("skull"));
  return list;
}

int tavernSleepAmount(const Table& run) { return static_cast<int>(std::ceil(run.num(k::hpmax) * 0.3)); }

int tavernSleep(RunFace* face) {
  const TableRef& run = login_obj();
  double before = run->num(k::hp);
  // With 60 of 75 hit points and no restheal, the amount is ceil(22.5) = 23, the sum 83 is cut to
  // 75, and the gain is 15.
  setHp(*run, before + tavernSleepAmount(*run) + run->num(k::restheal));
  int gained = static_cast<int>(run->num(k::hp) - before);
  handleEvent(k::sleep, face);
  return gained;
}

std::vector<std::string> tavernBrew(const Catalogue& c, Rng& gen) {
  std::vector<std::string> added;
  const TableRef& run = login_obj();
  TableRef belt = runListField(*run, k::potions);
  for (int i = 0; i < 2; ++i) {
    // Checked before each draw: a belt with 2 of 3 slots taken gets one potion, and a full one
    // leaves the generator untouched.
    if (static_cast<double>(belt->size()) >= run->num(k::potions_max, 3)) break;
    std::string tag = randomPotionTag(c, gen);
    if (tag.empty()) break;
    belt->push(tag);
    added.push_back(tag);
  }
  return added;
}

void tavernRestRelic(const std::string& restId, RunFace* face) {
  // Counted before the event, so a relic that reacts sees the raised count.
  addRunStat("_" + restId);
  handleEvent(Key(restId), face);
}

void tavernTakeSkull() {
  const TableRef& run = login_obj();
  TableRef held = run->tbl(k::relics);
  if (!held) {
    held = Table::make();
    run->set(k::relics, held);
  }
  held->set(Key(kRedSkull), true);
}

TavernGrid tavernGrid(int options) {
  TavernGrid g;
  g.cols = std::max(1, std::min(options, 4));
  // Rounds up: 6 options give 4 columns and (6 + 3) / 4 = 2 rows. With 0 options the lower limit
  // of 1 column prevents a division by zero.
  g.rows = std::max(1, (options + g.cols - 1) / g.cols);
  return g;
}

}  // namespace vm
