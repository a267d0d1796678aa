/*
 * Keeps two pools of tags in the run and draws rewards from them. The card pool is weighted by
 * repeating tags and drawing leaves it whole, while a relic tag leaves its pool when taken and the
 * pool is filled again when it runs out. Both sides use the run's random generator, so adding,
 * dropping or reordering a draw changes what comes after it.
 */
#include "core/loot.h"

#include <algorithm>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/deck.h"
#include "core/packs.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHelper.h"

namespace vm {

namespace {

// Bounds the search when few cards pass the filters. After that many misses the last tag drawn is
// kept, even if it repeats or fails a filter.
constexpr int kCardDraws = 2000;

// Entries of a card of rarity r in the card pool.
int poolEntries(std::int64_t rarity) {
  if (rarity < 1 || rarity > 3) return 0;
  // Rarity 1 gives 3 x 4 = 12 entries, rarity 2 gives 6 and rarity 3 gives 2.
  return static_cast<int>((4 - rarity) * (5 - rarity));
}

bool cardEligible(const Table& card, const std::string& runClass, bool colorblind) {
  if (card.num(k::rarity) <= 0) return false;
  const std::string cls = card.str(k::class_);
  if (cls == runClass) return true;
  return colorblind && cls != "negative" && cls != "none" && classVisible(cls);
}

bool relicEligible(const Table& relic, const Table& run) {
  std::int64_t tier = relic.integer(k::rarity);
  if (tier < 1 || tier > 4) return false;
  const std::string tag = relic.str(k::tag);
  if (tag.empty() || ownsRelic(run, tag)) return false;
  if (!relicLabelFits(relic, run)) return false;
  // A relic that replaces another is offered only while the run owns the one replaced.
  const Value* replaced = relic.find(k::relicupgrade);
  return !replaced || !replaced->isString() || ownsRelic(run, replaced->asString());
}

}  // namespace

bool classVisible(std::string_view heroClass) {
  for (const Value& h : heroes()->items()) {
    const Table* hero = h.tablePtr();
    if (hero && hero->str(k::class_) == heroClass) return hero->str(k::state) != "hidden";
  }
  // A class no hero has counts as visible.
  return true;
}

void fillCardLoot() {
  Table& run = *login_obj();
  const std::string runClass = run.str(k::class_);
  const bool colorblind = run.flag(k::colorblind);
  TableRef pool = emptyRunList();
  for (const Value& v : cards()->items()) {
    const Table* card = v.tablePtr();
    if (!card || !cardEligible(*card, runClass, colorblind)) continue;
    Value tag = card->get(k::tag);
    for (int i = poolEntries(card->integer(k::rarity)); i > 0; --i) pool->push(tag);
  }
  run.set(k::cloot, pool);
}

// Gives null, after its messages and the map, when no card is eligible, so test the result.
TableRef getCardLoot(int cardsreward, std::optional<int> rarity, std::optional<std::string> heroClass,
                     bool upgradeable) {
  Table& run = *login_obj();
  TableRef pool = run.tbl(k::cloot);
  if (!pool || pool->size() == 0) {
    fillCardLoot();
    pool = run.tbl(k::cloot);
  }
  if (!pool || pool->size() == 0) {
    show_msg("Maybe she have all cards with RARITY=0? or none at all?");
    show_msg("This hero have no cards to pick from");
    show_map();
    return nullptr;
  }

  Rng& gen = runRng();
  const Catalogue& cat = catalogue();
  const bool colorblind = run.flag(k::colorblind);
  std::vector<std::string> chosen;
  for (int i = 0; i < cardsreward; ++i) {
    std::string tag;
    for (int draw = 0; draw < kCardDraws; ++draw) {
      tag = table::random(pool, gen).asString();
      if (std::find(chosen.begin(), chosen.end(), tag) != chosen.end()) continue;
      ConstTableRef card = cat.findCard(tag);
      if (!card) continue;
      if (heroClass && !colorblind && card->str(k::class_) != *heroClass) continue;
      if (rarity && card->integer(k::rarity) != *rarity) continue;
      break;
    }
    chosen.push_back(tag);
  }

  TableRef reward = emptyRunList();
  // At most all but one of the wanted cards are upgraded: 2 of 3.
  int budget = cardsreward - 1;
  const bool laterAct = [&] {
    TableRef map = run.tbl(k::map);
    return map && map->num(k::lvl) > 1;
  }();
  for (const std::string& tag : chosen) {
    ConstTableRef card = cat.findCard(tag);
    if (!card) continue;  // a pool tag the catalogue lost: one card fewer
    TableRef copy = copyCardForRun(*card);
    // The random number comes last so that it is drawn only when an upgrade is possible.
    if (budget > 0 && laterAct && upgradeable && gen.unit() > 0.5) {
      upgradeCard(copy, nullptr, false);
      --budget;
    }
    reward->push(copy);
  }
  return reward;
}

void fillRelicLoot() {
  Table& run = *login_obj();
  // New tags join whatever the pool still holds, so a tag can be in it twice; getRelicLoot skips
  // it once the relic is owned.
  TableRef pool = runListField(run, k::rloot);
  for (const Value& v : relics()->items())
    if (const Table* relic = v.tablePtr(); relic && relicEligible(*relic, run)) pool->push(relic->get(k::tag));
  Rng& gen = runRng();
  table::shuffle(pool, gen);
  table::shuffle(pool, gen);
}

std::optional<std::string> getRelicLoot(std::optional<int> rarity, bool strict) {
  Table& run = *login_obj();
  TableRef pool = runListField(run, k::rloot);
  if (pool->size() == 0) fillRelicLoot();
  const Catalogue& cat = catalogue();

  std::optional<std::string> taken;
  bool refill = false;
  if (rarity) {
    // Searches from the end; positions start at 1, so pos reaches 0 and the loop stops without
    // wrapping.
    for (std::size_t pos = pool->size(); pos >= 1 && !taken; --pos) {
      const std::string tag = pool->at(pos).asString();
      ConstTableRef relic = findRelic(cat, tag);
      if (!relic || ownsRelic(run, tag)) continue;
      std::int64_t tier = relic->integer(k::rarity);
      if (tier == *rarity || (!strict && tier < *rarity)) {
        pool->removeAt(pos);
        taken = tag;
      }
    }
    // No match: the loop below then takes the first relic still to be had, of whatever rarity,
    // even when strict is set.
    if (!taken) refill = true;
  }
  // The first entry the run can still gain; tags owned since the last fill
  // or left by a catalogue that no longer has them leave the pool unused.
  while (!taken && pool->size() > 0) {
    const std::string tag = pool->removeAt(1).asString();
    if (!ownsRelic(run, tag) && findRelic(cat, tag)) taken = tag;
  }
  // Fills ahead for the next call. The run does not own the relic just taken yet, so its tag may
  // come back into the pool.
  if (pool->size() == 0 || refill) fillRelicLoot();
  return taken;
}

}  // namespace vm
