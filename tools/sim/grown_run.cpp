/*
 * Replays the loot of whole acts onto a copy of a starting run. growRun copies the deck and the
 * relic table, then lets a Grower write into that copy step by step. The steps share one
 * generator, so adding, dropping or moving a draw changes all later loot for the same seed. They
 * also feed each other: relics gained change the run fields and the holdings that later card
 * rewards and chests read.
 */
#include "tools/sim/grown_run.h"

#include <algorithm>
#include <vector>

#include "battle/simulator.h"
#include "content/card_obj.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/run_content.h"
#include "framework/rng.h"

namespace vm::sim {

namespace {

struct Grower {
  const Catalogue& cat;
  Table& run;
  Rng gen;
  int act = 1;  // the act whose loot is being taken
  std::vector<std::pair<std::string, int>> pool;  // class cards and their rarity, weighted

  // The multiplier is odd, so different seeds stay different after wrapping at 64 bits.
  Grower(const Catalogue& c, Table& r, std::uint64_t seed) : cat(c), run(r), gen(seed * 0x2545f4914f6cdd1dull + 7) {
    const std::string cls = run.str(k::class_);
    for (const Value& v : cat.cards->items()) {
      const Table* card = v.tablePtr();
      if (!card || card->str(k::class_) != cls) continue;
      const std::int64_t r = card->integer(k::rarity);
      // The weight below only makes sense for rarities 1 to 3: without this bound rarity 0 would
      // go in 20 times, and rarity 6 twice, as the product turns positive again.
      if (r < 1 || r > 3) continue;
      // Copies stand for weight: rarity 1 goes in 12 times, 2 six times and 3 twice, so an even
      // pick from the pool is a weighted draw.
      for (std::int64_t i = (4 - r) * (5 - r); i > 0; --i) pool.emplace_back(card->str(k::tag), static_cast<int>(r));
    }
  }

  TableRef deck() { return run.tbl(k::deck); }

  // A card reward; the rarest card is taken.
  void cardReward(std::optional<int> rarity = std::nullopt) {
    if (pool.empty()) return;
    const int count = static_cast<int>(run.num(k::cardsreward, 3));
    std::vector<std::string> chosen;
    for (int i = 0; i < count; ++i) {
      std::string tag;
      // Redraws until the tag is new to this reward and fits the wanted rarity. The cap ends the
      // search when the pool has no such card left; the last tag drawn then stands, even a repeat.
      for (int draw = 0; draw < 2000; ++draw) {
        const auto& [t, r] = pool[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(pool.size())) - 1)];
        tag = t;
        if (std::find(chosen.begin(), chosen.end(), t) != chosen.end()) continue;
        if (rarity && r != *rarity) continue;
        break;
      }
      chosen.push_back(tag);
    }
    int budget = count - 1;
    TableRef best;
    for (const std::string& tag : chosen) {
      ConstTableRef card = cat.findCard(tag);
      if (!card) continue;
      TableRef copy = copyCardForRun(*card);
      // The coin is tossed only while budget is left and from act 2 on, and only a successful
      // upgrade uses budget. With three cards at most two come upgraded.
      if (budget > 0 && act > 1 && gen.unit() > 0.5 && upgradeCard(*copy)) --budget;
      if (!best || copy->integer(k::rarity) > best->integer(k::rarity)) best = copy;
    }
    if (best) deck()->push(best);
  }

  bool owns(const std::string& tag) {
    ConstTableRef held = run.tbl(k::relics);
    return held && held->flag(Key(tag));
  }

  // The relics a chest of this level may hold for the run.
  std::vector<ConstTableRef> chestRelics(int level) {
    std::vector<ConstTableRef> out;
    for (const Value& v : catalogueList(cat, "relics")->items()) {
      const Table* relic = v.tablePtr();
      if (!relic) continue;
      const int tier = static_cast<int>(relic->integer(k::rarity));
      if (tier < 1 || tier > 4 || !chestTakesTier(level, tier)) continue;
      const std::string tag = relic->str(k::tag);
      if (owns(tag) || !relicLabelFits(*relic, run)) continue;
      const Value* replaced = relic->find(k::relicupgrade);
      if (replaced && replaced->isString() && !owns(replaced->asString())) continue;
      if (ConstTableRef r = findRelic(cat, tag)) out.push_back(r);
    }
    return out;
  }

  // Setting the tag in the table that owns() reads keeps later chests from offering this relic
  // again.
  void gain(const Table& relic) {
    run.tbl(k::relics)->set(Key(relic.str(k::tag)), true);
    if (ConstTableRef login = relic.tbl(k::login)) battle::applyRunLogin(run, *login);
    if (const Value* replaced = relic.find(k::relicupgrade); replaced && replaced->isString())
      run.tbl(k::relics)->remove(Key(replaced->asString()));
    if (ConstTableRef cards = relic.tbl(k::cards))
      for (const Value& t : cards->items())
        if (ConstTableRef card = t.isString() ? cat.findCard(t.asString()) : nullptr) deck()->push(copyCardForRun(*card));
  }

  void relicChest(int level) {
    std::vector<ConstTableRef> offer = chestRelics(level);
    if (offer.empty()) return;
    gain(*offer[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(offer.size())) - 1)]);
  }

  // The shop's removal: a basic card (rarity 0, not the class's own) first.
  void removeBasic() {
    TableRef d = deck();
    for (const char* tag : {"Strike", "Cairn Guard"})
      for (std::size_t i = 1; i <= d->size(); ++i)
        if (const Table* c = d->at(i).tablePtr(); c && c->str(k::tag) == tag) {
          d->removeAt(i);
          return;
        }
  }

  // A tavern upgrade: a random upgradeable card, a non-basic one when any.
  void upgradeOne() {
    TableRef d = deck();
    std::vector<Table*> best, any;
    for (std::size_t i = 1; i <= d->size(); ++i)
      if (Table* c = d->writable(d->at(i)); c && canUpgrade(*c)) {
        any.push_back(c);
        if (c->integer(k::rarity) > 0) best.push_back(c);
      }
    std::vector<Table*>& from = best.empty() ? any : best;
    if (!from.empty()) upgradeCard(*from[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(from.size())) - 1)]);
  }

  // The upgrade comes after the three rewards, so it can fall on a card just won. A full act gives
  // nine card rewards: three here, five in secondHalf and one in boss.
  void firstHalf() {
    for (int i = 0; i < 3; ++i) cardReward();
    upgradeOne();
  }
  void secondHalf() {
    for (int i = 0; i < 3; ++i) cardReward();
    for (int i = 0; i < 2; ++i) {
      cardReward();
      relicChest(3);
    }
    relicChest(3);
    removeBasic();
  }
  void boss() {
    std::vector<ConstTableRef> offer = chestRelics(4);
    // One even pick from the whole offer has the same odds as drawing three at random and then
    // taking a random one of them.
    if (!offer.empty()) gain(*offer[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(offer.size())) - 1)]);
    cardReward(3);
  }
};

}  // namespace

TableRef growRun(const Catalogue& cat, const Table& startRun, int act, const std::string& kind, std::uint64_t seed) {
  // A shallow copy still shares its nested tables with startRun, so the deck and relics are
  // replaced below before anything grows them; callers reuse startRun for the next seed.
  TableRef run = startRun.shallowCopy();
  TableRef deck = Table::make();
  deck->readAsArray = true;
  if (ConstTableRef d = startRun.tbl(k::deck))
    for (const Value& c : d->items())
      if (const Table* card = c.tablePtr()) deck->push(card->deepCopy());
  run->set(k::deck, deck);
  run->set(k::relics, startRun.tbl(k::relics) ? startRun.tbl(k::relics)->shallowCopy() : Table::make());
  Grower g(cat, *run, seed);
  // The loop counts in g.act itself because cardReward reads it. For act 3 and "elite", acts 1 and
  // 2 run in full, then firstHalf runs as act 3.
  for (g.act = 1; g.act < act; ++g.act) {
    g.firstHalf();
    g.secondHalf();
    g.boss();
  }
  g.act = act;
  if (kind == "elite" || kind == "boss") g.firstHalf();
  if (kind == "boss") g.secondHalf();
  // Set after all loot, since a relic's login may have changed hpmax.
  run->set(k::hp, run->num(k::hpmax));
  run->set(k::easyenemies, 0);
  run->set(k::extraenergy, 0);
  return run;
}

}  // namespace vm::sim
