#include "battle/play.h"

#include <algorithm>
#include <cmath>

#include "battle/combat.h"
#include "battle/dispatch.h"
#include "battle/field.h"
#include "content/keys.h"
#include "battle/piles.h"
#include "battle/stacks.h"
#include "content/card_obj.h"

namespace vm::battle {

namespace {

const std::string& rangeOf(const Table& rec) {
  static const std::string none;
  const Value* v = rec.find(k::range);
  return v && v->isString() ? v->asString() : none;
}

void shuffleIds(std::vector<UnitId>& list, Rng& rng) {
  for (std::size_t n = list.size(); n >= 2; --n) {
    auto k = static_cast<std::size_t>(rng.upTo(static_cast<std::int64_t>(n)));
    std::swap(list[n - 1], list[k - 1]);
  }
}

// Marks the unit a play is being applied to; a nested play on it has a mark
// of its own, and the outer mark resumes after it.
struct Mark {
  Unit& u;
  std::vector<StatId> outer;
  explicit Mark(Unit& x) : u(x), outer(std::move(x.markFired)) {
    u.markFired.clear();
    ++u.marked;
  }
  ~Mark() {
    --u.marked;
    u.markFired = std::move(outer);
  }
};

// The keys that do not count towards a small record.
bool foldIgnored(const Key& k) {
  return k == k::range || k == k::tag || k == k::strX || k.str() == "gfx_target";
}

double applyTimes(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool eventable, int times) {
  double sum = 0;
  for (int i = 0; i < times && b.playsLeft(); ++i)
    sum += useCard(b, rec, target, source, eventable);
  return sum;
}

double playOnce(Battle& b, const ConstTableRef& rec0, UnitId target, UnitId source, bool eventable, int times) {
  ++b.playNumber;
  ConstTableRef rec = rec0;
  if (times > 1) {
    std::size_t counted = 0;
    for (const auto& f : rec->fields())
      if (!foldIgnored(f.first)) ++counted;
    if (counted < 5)
      for (const Key* k : {&k::str, &k::dmg, &k::heal, &k::poison})
        if (const Value* v = rec->find(*k); v && !v->isNil() && !(v->isBool() && !v->asBool())) {
          TableRef folded = rec->shallowCopy();
          folded->set(*k, v->asNumber() * times);
          rec = folded;
          times = 1;
          break;
        }
  }
  const std::string& range = rangeOf(*rec);
  double sum = 0;
  if (range == k::enemies.str() || range == k::rndmiss.str()) {
    bool miss = range == k::rndmiss.str();
    std::vector<UnitId> list = targetsFor(b, source, *rec).units;
    for (int i = 0; i < times && b.playsLeft(); ++i)
      for (UnitId u : list) {
        sum += useCard(b, rec, u, source, eventable);
        if (miss && b.rng.unit() > 0.5) break;
      }
  } else if (range == k::rnd.str()) {
    std::vector<UnitId> list = targetsFor(b, source, *rec).units;
    if (list.empty()) return 0;
    UnitId u = list[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(list.size())) - 1)];
    Mark m(b.unit(u));
    sum += applyTimes(b, rec, u, source, eventable, times);
  } else {
    Mark m(b.unit(target));
    sum += applyTimes(b, rec, target, source, eventable, times);
  }
  return sum;
}

void playedCard(Battle& b, UnitId source, int c) {
  const KnownStats& ks = b.stats.k();
  fire(b, source, k::played(c), source);
  fire(b, source, k::played_any, source);
  Unit& s = b.unit(source);
  setStack(b, source, ks.card_played_this_turn, s.stat(ks.card_played_this_turn) + 1);
  setStack(b, source, ks.card_type_played[c], s.stat(ks.card_type_played[c]) + 1);
  auto all = static_cast<std::int64_t>(s.stat(ks.card_played_this_turn));
  for (int n = 1; n <= 6; ++n)
    if (all % n == 0) fire(b, source, k::played_cards(n), source);
  auto ofType = static_cast<std::int64_t>(s.stat(ks.card_type_played[c]));
  for (int n = 1; n <= 5; ++n)
    if (ofType % n == 0) fire(b, source, k::played_ctype_x(c, n), source);
  addStat(b, source, ks.cards_game, 1);
  addStat(b, source, ks.cards_game_of[c], 1);
  addStat(b, source, ks.cards_turn_of[c], 1);
  s.lastPlayedCtype = c;
  for (UnitId id : enemiesOf(b, s.side)) {
    fire(b, id, k::enemy_played_any, source);
    fire(b, id, k::enemy_played(c), source);
  }
  if (s.isHero && b.hooks.discount) b.hooks.discount(b, Discount::PlayedCtype, c);
}

}  // namespace

void playCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
              int times) {
  if (!rec || target == kNoUnit || source == kNoUnit) return;
  if (!b.countPlay()) return;
  Nesting nest(b);
  if (!nest) return;
  const StatId interrupt = b.stats.k().interrupt;
  if (interruptable && b.unit(source).stat(interrupt) > 0) {
    setStack(b, source, interrupt, b.unit(source).stat(interrupt) - 1);
    addText(b, source, TextKind::Interrupted, 0, kNoStat, false);
    refreshHP(b, source);
    return;
  }
  const std::int64_t reps = cardTimes(*rec);
  for (std::int64_t i = 0; i < reps && b.playsLeft(); ++i)
    playOnce(b, rec, target, source, eventable, times);
  if (int c = cardType(*rec); eventable && c >= 1 && c <= 5) playedCard(b, source, c);
}

double useCard(Battle& b, const ConstTableRef& recRef, UnitId target, UnitId source, bool eventable) {
  if (!recRef || target == kNoUnit || source == kNoUnit) return 0;
  if (!b.countPlay()) return 0;
  const Table& rec = *recRef;
  const KnownStats& k = b.stats.k();
  Unit& s = b.unit(source);

  // Draws, for the hero's records, unless the source is frozen.
  if (s.stat(k.frozen) == 0 && (source == b.hero || target == b.hero) && rec.has(k::draw)) {
    int n = static_cast<int>(getStatCountingRnd(rec, k::draw, b.rng));
    drawCards(b, n, false, rec.tbl(k::ifDraw), rec.flag(k::onlyKeepZero));
  }

  // Block, always to the source.
  if (double armor = rec.has(k::armor) || rec.has(k::armor.rnd()) ? getStatCountingRnd(rec, k::armor, b.rng) : 0;
      armor != 0) {
    double dexX = cardDexX(rec);
    if (double dex = s.stat(k.dex); dex != 0) armor += dex * dexX;
    if (s.stat(k.frail) > 0 && dexX != 0) armor = std::floor(armor * 0.75);
    if (s.owner != kNoUnit) armor += b.unit(s.owner).stat(k.focus);
    addStat(b, source, k.armor, armor, source);
  }

  // Damage.
  double unblocked = 0;
  if (const Value* d = rec.find(k::dmg); d && !d->isNil()) {
    double amount = getStatCountingRnd(rec, k::dmg, b.rng);
    if (s.owner != kNoUnit) amount += b.unit(s.owner).stat(k.focus);
    if (s.stat(k.wrath) > 0 || b.unit(target).stat(k.wrath) > 0) amount *= 2;
    if (s.stat(k.divine) > 0) amount *= 3;
    unblocked += takeDmg(b, target, amount, cardStrX(rec), damageType(rec), source, eventable);
  }

  if (const Value* d = rec.find(k::dex); d && d->isNumber()) addStat(b, target, k.dex, d->asNumber(), source);

  if (unblocked > 0 && eventable) fire(b, source, k::unblocked_dmg, target);

  // Status stacks land on the next frame, after everything else of this
  // play and of the other plays of this frame.
  b.clock.nextFrame(
      [&b, recRef, target, source] {
        b.beginAction();
        giveConditionStacks(b, *recRef, target, source);
        if (const Value* e = recRef->find(k::eventAll); e && e->isString()) fireAll(b, Key(e->asString()), source);
      },
      &b.gates.conditions);

  if (rec.has(k::heal)) heal(b, source, getStatCountingRnd(rec, k::heal, b.rng));
  if (rec.has(k::healTarget)) heal(b, target, getStatCountingRnd(rec, k::healTarget, b.rng));
  return unblocked;
}

Targets targetsFor(Battle& b, UnitId source, const Table& rec) {
  Targets t{{}, k::self};
  const std::string& range = rangeOf(rec);
  const Key* key = nullptr;
  for (const Key* k : {&k::owner, &k::self, &k::enemy, &k::enemies, &k::rnd, &k::rndmiss,
                       &k::minhp})
    if (range == k->str()) key = k;
  if (const Value* re = rec.find(k::rangeEnemies); re && re->isString() && b.stat(source, Key(re->asString())) != 0)
    key = &k::enemies;
  if (!key) {
    t.range = Key(range);
    return t;
  }
  t.range = *key;
  const Unit& s = b.unit(source);
  if (*key == k::owner) {
    if (s.owner != kNoUnit) t.units.push_back(s.owner);
    return t;
  }
  if (*key == k::self) {
    t.units.push_back(source);
    return t;
  }
  const StatId untargetable = b.stats.k().untargetable;
  for (auto it = b.units.rbegin(); it != b.units.rend(); ++it) {
    const Unit& u = b.unit(*it);
    if (u.side == s.side || u.dead || u.stat(untargetable) != 0) continue;
    if (*key == k::minhp) {
      if (t.units.empty() || b.hp(*it) < b.hp(t.units.front())) t.units.assign(1, *it);
    } else {
      t.units.push_back(*it);
    }
  }
  if (*key == k::rnd || *key == k::rndmiss) shuffleIds(t.units, b.rng);
  return t;
}

}  // namespace vm::battle
