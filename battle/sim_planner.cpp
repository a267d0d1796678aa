/*
 * Chooses a simulated hero's next move by weighing whole sets of hand cards. Each playable card
 * becomes an option with a target, a cost, a value and a separate block amount, estimated from its
 * record and the units' present stats without playing anything. The affordable subsets of these
 * options are then compared, and the card of the best set that should go first is returned. No
 * plan is kept between calls, so the next call starts from the hand, energy and foes as the last
 * play left them.
 */
#include "battle/sim_planner.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "battle/commands.h"
#include "battle/enemy_moves.h"
#include "content/card_obj.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

// One playable hand card as the plan sees it.
struct Option {
  CardId id = 0;
  UnitId target = kNoUnit;
  double cost = 0;
  double value = 0;  // what it is worth besides its block
  double block = 0;
  int order = 0;  // energy and draw 0, powers 1, debuffs 2, attacks 3, the rest 4
};

bool foe(const Battle& b, UnitId id) { return b.unit(id).side != kPlayerSide && !b.unit(id).dead; }

// Hit points and block a foe must lose to die.
double toKill(const Battle& b, UnitId id) { return b.hp(id) + b.stat(id, b.stats.k().armor); }

// The damage the foes' intents show for their coming turn.
double incoming(Battle& b) {
  double sum = 0;
  for (UnitId id : b.units) {
    if (!foe(b, id)) continue;
    // A hidden or unknown intent adds nothing, and a hit count below 1 counts as one hit: damage 6
    // with times 3 adds 18, with times 0 it adds 6.
    Intent in = intentOf(b, id);
    if (in.shown && !in.unknown) sum += in.damage * std::max(1, in.times);
  }
  return sum;
}

// What killing this foe would spare the hero; assess adds it to the score of a lethal hit.
double intentOn(Battle& b, UnitId id) {
  Intent in = intentOf(b, id);
  return in.shown && !in.unknown ? in.damage * std::max(1, in.times) : 0;
}

// The stacks a record gives: debuffs count on foes, everything else on the hero.
double stacksWorth(const Battle& b, const Table& rec, bool onFoes) {
  double worth = 0;
  for (const auto& [key, v] : rec.fields()) {
    if (!v.isNumber() || v.asNumber() <= 0) continue;
    // Keys that are no condition, such as the damage, find no info here and are skipped, so they
    // are not scored a second time.
    const ConditionInfo* info = b.stats.condition(b.stats.find(key));
    if (!info) continue;
    const double n = v.asNumber();
    // 2 stacks of a debuff are worth 4 on foes and 0 on the hero. Armor is left out because assess
    // counts it as block.
    if (info->c.debuff) worth += onFoes ? 2.0 * n : 0;
    else if (key == k::armor) continue;
    else worth += (key == k::str ? 4.0 : 2.5) * n;
  }
  return worth;
}

Option assess(Battle& b, const Card& c, double energy) {
  Option o;
  o.id = c.id;
  const Table& rec = *c.rec;
  std::optional<Value> cost = costOf(b, c.id);
  const bool x = cost && cost->isString();
  // An X card takes all the energy, so in a set it fits only beside free cards. A missing cost
  // counts as 0 and a negative one is raised to 0.
  o.cost = x ? energy : (cost && cost->isNumber() ? std::max(0.0, cost->asNumber()) : 0);
  // X multiplies the card's own repeats: 2 times at 3 energy makes 6. With no energy it still
  // counts once.
  const double times = static_cast<double>(std::max<std::int64_t>(1, cardTimes(rec))) * (x ? std::max(1.0, energy) : 1);
  std::vector<UnitId> targets = targetsFor(b, c.id);
  const int type = cardType(rec);
  const KnownStats& ks = b.stats.k();
  const double str = b.stat(b.hero, ks.str) * std::max(1.0, rec.num(k::strX, 1));
  const double weak = b.stat(b.hero, ks.weak) > 0 ? 0.75 : 1.0;
  // Strength is added before weak: dmg 6 with 2 strength while weak gives (6 + 2) * 0.75 = 6. A
  // record without damage of its own stays at 0 however strong the hero is.
  const double perHit = rec.num(k::dmg) > 0 ? std::max(0.0, (rec.num(k::dmg) + str) * weak) : 0;
  const std::string range = rec.str(k::range);

  double dmgValue = 0;
  if (perHit > 0) {
    if (range == k::enemies.str()) {
      for (UnitId id : b.units)
        if (foe(b, id)) {
          const double mult = b.stat(id, ks.vulnerable) > 0 ? 1.5 : 1.0;
          // Damage beyond what the foe can lose is worth nothing: 10 on a vulnerable foe with 8
          // hit points and 4 armor would be 15, counts as 12 and is a kill.
          const double dealt = std::min(perHit * mult * times, toKill(b, id));
          dmgValue += dealt + (dealt >= toKill(b, id) ? 6 + intentOn(b, id) : 0);
        }
    } else {
      // The foe it kills that hits hardest, else the one nearest to death.
      double best = -1;
      for (UnitId t : targets) {
        if (!foe(b, t)) continue;
        const double mult = b.stat(t, ks.vulnerable) > 0 ? 1.5 : 1.0;
        const double dealt = std::min(perHit * mult * times, toKill(b, t));
        const bool kills = dealt >= toKill(b, t);
        // The small deduction breaks ties: 6 damage on foes with 20 and 40 left scores 5.8 and
        // 5.6, so the weaker one is taken.
        const double v = dealt + (kills ? 6 + intentOn(b, t) : 0) - 0.01 * toKill(b, t);
        if (v > best) {
          best = v;
          o.target = t;
        }
      }
      dmgValue = std::max(0.0, best);
    }
  }
  // Reached by cards that strike all foes or deal no damage. A living foe is preferred to the
  // hero's side, then the one with the least to lose. Without targets the option keeps kNoUnit,
  // and choosePlanned drops it.
  if (o.target == kNoUnit && !targets.empty()) {
    o.target = targets.front();
    for (UnitId t : targets)
      if (foe(b, t) && (!foe(b, o.target) || toKill(b, t) < toKill(b, o.target))) o.target = t;
  }

  const bool onFoes = range == k::enemies.str() || (o.target != kNoUnit && foe(b, o.target));
  const double foes = range == k::enemies.str()
                          ? static_cast<double>(std::count_if(b.units.begin(), b.units.end(),
                                                              [&](UnitId id) { return foe(b, id); }))
                          : 1.0;
  const double stacks = stacksWorth(b, rec, onFoes) * (onFoes ? foes : 1.0) * (x ? times : 1.0);
  const double draw = 2.5 * rec.num(k::draw);
  const double gain = 4.0 * rec.num(k::energyAdd);
  const double power = type == CTYPE_POWER ? (b.turn <= 3 ? 14.0 : 6.0) : 0;
  // Kept apart from the value, since what block is worth depends on how much the rest of the set
  // already gives.
  o.block = (rec.num(k::armor) + rec.num(k::armorToTarget)) * (x ? times : 1.0);
  o.value = dmgValue + stacks + draw + gain + power;
  // A card the plan cannot read (its work hides in nested plays) is still
  // worth a little more than leaving its energy unspent.
  if (o.value <= 0 && o.block <= 0 && type != CTYPE_CURSE && type != CTYPE_STATUS) o.value = 1.0;
  o.order = draw + gain > 0 ? 0 : power > 0 ? 1 : (stacks > 0 && perHit <= 0) ? 2 : perHit > 0 ? 3 : 4;
  return o;
}

}  // namespace

std::optional<Move> choosePlanned(Battle& b) {
  std::vector<Option> opts;
  for (const Card& c : b.piles.hand) {
    if (c.rec->flag(k::dead) || !playable(b, c.id)) continue;
    Option o = assess(b, c, b.energy);
    if (o.target == kNoUnit) continue;
    if (o.value <= 0 && o.block <= 0) continue;
    opts.push_back(o);
  }
  if (opts.empty()) return std::nullopt;
  // The most valuable twelve are planned over; the rest wait.
  std::sort(opts.begin(), opts.end(), [](const Option& a, const Option& c) {
    return a.value + a.block > c.value + c.block;
  });
  // The search doubles with each option; twelve keep it to 4095 sets.
  if (opts.size() > 12) opts.resize(12);

  // Armor the hero already has covers part of the coming damage, so only the rest still needs
  // block.
  const double need = std::max(0.0, incoming(b) - b.stat(b.hero, b.stats.k().armor));
  const std::size_t n = opts.size();
  double bestValue = 0;
  std::uint32_t bestSet = 0;
  // Bit i stands for opts[i]: set 5 holds options 0 and 2. The empty set is left out, so a bestSet
  // of 0 means nothing was worth playing.
  for (std::uint32_t set = 1; set < (1u << n); ++set) {
    double cost = 0, value = 0, block = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (set & (1u << i)) {
        cost += opts[i].cost;
        value += opts[i].value;
        block += opts[i].block;
      }
    if (cost > b.energy + 1e-9) continue;
    // With 10 needed, a block of 14 adds 11 for the first 10 and 0.6 for the other 4.
    value += 1.1 * std::min(block, need) + 0.15 * std::max(0.0, block - need);
    if (value > bestValue + 1e-9) {
      bestValue = value;
      bestSet = set;
    }
  }
  if (!bestSet) return std::nullopt;
  const Option* first = nullptr;
  // The options are sorted by worth, and only a strictly lower order replaces the choice, so among
  // equals the most valuable card goes first.
  for (std::size_t i = 0; i < n; ++i)
    if ((bestSet & (1u << i)) && (!first || opts[i].order < first->order)) first = &opts[i];
  return Move{first->id, first->target};
}

}  // namespace vm::battle
