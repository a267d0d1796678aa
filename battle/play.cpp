#include "battle/play.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "battle/card_actions.h"
#include "battle/combat.h"
#include "battle/coop.h"
#include "battle/dispatch.h"
#include "battle/field.h"
#include "content/keys.h"
#include "battle/piles.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/effects.h"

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
    // A small record folds its repeats into one application. `times` counts
    // as one of its keys: the play holds it (its default) from the start.
    // The marks earlier applications left (`dead`, `exhausted`) do not
    // count, so a record folds alike on its first play and on later ones.
    std::size_t counted = rec->has(k::times) ? 0 : 1;
    for (const auto& f : rec->fields())
      if (!foldIgnored(f.first) && f.first != k::dead && f.first != k::exhausted) ++counted;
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
  // A folded record carries the whole count; the applications are capped.
  times = std::min(times, b.limits.repeats);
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

// Sets a stat of a unit to 0 once the stacks given before it have landed:
// the task clears it every frame until it finds it at 0.
void nulify(Battle& b, const Table& rec, UnitId unit) {
  const Value* n = rec.find(k::nulify);
  if (!n || !n->isString() || n->asString().empty()) return;
  StatId s = b.stats.intern(Key(n->asString()));
  b.clock.everyFrame(
      [&b, unit, s] {
        if (b.unit(unit).stat(s) == 0) {
          refreshHP(b, unit);
          return Clock::Step::Done;
        }
        setStack(b, unit, s, 0);
        return Clock::Step::Busy;
      },
      &b.gates.conditions);
}

// The scry's card action: look at the top n cards, discard any of them.
TableRef scryUse(int n) {
  TableRef u = Table::make();
  u->set(k::action, k::discard.str());
  u->set(k::target, k::deck.str());
  u->set(k::filter, Table::list({k::ctype.str(), "all", false}));
  u->set(k::amount, n);
  u->set(k::force, false);
  u->set(k::limit, n);
  return u;
}

// `once` and `after`: applied once (with the play's `times`) to the source
// when their own range is "self", else to the target, then their `harm` and
// their `nulify` (a part's `harm` takes HP from the source once, as the
// record's own does).
double playPart(Battle& b, const ConstTableRef& part, UnitId target, UnitId source, bool eventable, int times) {
  if (!part) return 0;
  UnitId on = rangeOf(*part) == k::self.str() ? source : target;
  double sum = playOnce(b, part, on, source, eventable, times);
  if (part->flag(k::harm) || part->flag(k::harm.rnd())) harm(b, source, getStatCountingRnd(*part, k::harm, b.rng));
  nulify(b, *part, on);
  return sum;
}

// The effect shown on a unit.
void effect(Battle& b, UnitId u, const Value* id) {
  if (id && id->isString() && !id->asString().empty()) b.log.emit(EvEffect{u, Key(id->asString())});
}

// `choose`: the entries shown as skill cards; the one picked is played as
// a skill from the hand.
void choose(Battle& b, const Table& list, UnitId target, UnitId source) {
  std::vector<TableRef> options;
  for (const Value& v : list.items())
    if (const Table* entry = v.tablePtr()) options.push_back(makeChoiceCard(*entry, b.cat.conditions.get()));
  if (options.empty()) return;
  auto play = [target, source](Battle& bb, const TableRef& pick) {
    if (bb.valid(target) && bb.valid(source)) scenePlay(bb, pick, target, source, false, true);
  };
  if (options.size() == 1) {
    play(b, options.front());
    return;
  }
  Decision d;
  d.kind = DecisionKind::ChooseOne;
  d.records = std::move(options);
  d.minPicks = d.maxPicks = 1;
  d.title = k::choose.str();
  b.openDecision(std::move(d), [play](Battle& bb, const Decision& dd, const Picks& picks) {
    for (int p : picks) play(bb, dd.records[static_cast<std::size_t>(p)]);
  });
}

// `peek`: the top cards of the draw pile, top first; those picked go to the
// discard pile.
void peek(Battle& b, int n) {
  Decision d;
  d.kind = DecisionKind::Peek;
  const auto& deck = b.piles.deck;
  for (std::size_t i = 0; i < deck.size() && static_cast<int>(i) < n; ++i)
    d.cards.push_back(deck[deck.size() - 1 - i].id);
  if (d.cards.empty()) {
    toast(b, "nothing_to_pick_from");
    return;
  }
  d.minPicks = 0;
  d.maxPicks = n;
  d.title = k::peek.str();
  b.openDecision(std::move(d), [](Battle& bb, const Decision& dd, const Picks& picks) {
    for (int p : picks)
      if (Card* c = bb.piles.find(dd.cards[static_cast<std::size_t>(p)])) moveCardTo(bb, *c, Pile::Draw);
    bb.dirty.piles = true;
  });
}

// A thief's attack: its `stealmoney` stack takes gold from the target.
void stealMoney(Battle& b, UnitId target, UnitId source) {
  const KnownStats& ks = b.stats.k();
  if (double steal = b.unit(source).stat(ks.stealmoney); steal > 0) {
    double taken = stolen(b, target, steal);
    if (taken > 0) addStat(b, source, ks.money, taken, source);
    b.dirty.gold = true;
  }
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

// Whether a record holds any key of the play level beside its repeats: most
// records played (statuses, relics, moves) hold none, and skip them all.
bool holdsPlayKeys(const Table& r) {
  static const std::unordered_set<const void*> keys = [] {
    std::unordered_set<const void*> out;
    for (const Key* key : {&k::exhaust, &k::once, &k::scry, &k::onUse, &k::money, &k::choose, &k::peek, &k::harmByAttr,
                           &k::harm, &k::after, &k::vamparmor, &k::vamp, &k::nulify, &k::gfx_target, &k::gfx_source,
                           &k::skipTurnAct, &k::endTurn})
      out.insert(key->id());
    out.insert(k::harm.rnd().id());
    return out;
  }();
  for (const auto& f : r.fields())
    if (keys.count(f.first.id())) return true;
  return false;
}

// The keys of a play that concern the player: its piles, gold, choices,
// peeks (a co-op battle does them on the card's own device).
void playerKeys(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source) {
  const Table& r = *rec;
  if (const Value* scry = r.find(k::scry); scry && scry->isNumber()) {
    int n = static_cast<int>(std::clamp(scry->asNumber() + b.unit(source).stat(b.stats.k().scryAdd), 0.0,
                                        static_cast<double>(b.limits.cardsPerEffect)));
    onUseHandler(b, *scryUse(n), rec, target, source, DecisionKind::Scry);
    fire(b, source, k::scry, source);
  }
  if (ConstTableRef use = r.tbl(k::onUse)) onUseHandler(b, *use, rec, target, source);
  if (const Value* m = r.find(k::money); m && m->isNumber()) {
    b.run->set(k::money, b.run->num(k::money) + m->asNumber());
    b.dirty.gold = true;
  }
  if (const Table* list = r.tbl(k::choose).get()) choose(b, *list, target, source);
  if (const Value* p = r.find(k::peek); p && p->isNumber())
    peek(b, static_cast<int>(std::clamp(p->asNumber(), 0.0, static_cast<double>(b.limits.cardsPerEffect))));
}

}  // namespace

void playCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
              int times) {
  playCardPart(b, rec, target, source, interruptable, eventable, times, PlayPart::Whole);
}

void playCardPart(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable,
                  bool eventable, int times, PlayPart part) {
  if (!rec || target == kNoUnit || source == kNoUnit) return;
  if (!b.countPlay()) return;
  Nesting nest(b);
  if (!nest) return;
  const bool field = part != PlayPart::Player, player = part != PlayPart::Field;
  const KnownStats& ks = b.stats.k();
  const StatId interrupt = ks.interrupt;
  if (field && interruptable && b.unit(source).stat(interrupt) > 0) {
    setStack(b, source, interrupt, b.unit(source).stat(interrupt) - 1);
    addText(b, source, TextKind::Interrupted, 0, kNoStat, false);
    refreshHP(b, source);
    return;
  }
  const Table& r = *rec;
  const TableRef card = b.ownCard(rec.get());  // a battle card's record: its marks are written there
  times = std::max(times, 1);
  if (field && card && r.flag(k::exhaust)) card->set(k::exhausted, true);

  // The main part, then the extra parts and the play keys.
  const auto reps = std::min<std::int64_t>(cardTimes(r), b.limits.repeats);
  double sum = 0;
  if (field)
    for (std::int64_t i = 0; i < reps && b.playsLeft(); ++i) sum += playOnce(b, rec, target, source, eventable, times);
  const int c = cardType(r);
  if (!holdsPlayKeys(r)) {
    if (field && eventable && c >= 1 && c <= 5) playedCard(b, source, c);
    if (field && c == CTYPE_ATTACK) stealMoney(b, target, source);
    return;
  }
  if (field) sum += playPart(b, r.tbl(k::once), target, source, eventable, times);
  if (player) playerKeys(b, rec, target, source);
  if (!field) {
    if (r.flag(k::endTurn) && b.turnSide == kPlayerSide) b.endTurnAsked = true;
    return;
  }
  if (const Value* a = r.find(k::harmByAttr); a && a->isString()) harm(b, source, b.stat(source, Key(a->asString())));
  if (r.flag(k::harm) || r.flag(k::harm.rnd())) harm(b, source, getStatCountingRnd(r, k::harm, b.rng));
  sum += playPart(b, r.tbl(k::after), target, source, eventable, times);
  if (r.flag(k::vamparmor) && sum > 0) {
    addStat(b, source, ks.armor, sum, source);
    b.log.emit(EvEffect{target, k::magic_drain_life_target});
    b.log.emit(EvEffect{source, k::magic_drain_life_cast});
  }
  if (r.flag(k::vamp)) {
    heal(b, source, sum);
    if (sum > 0) {
      b.log.emit(EvEffect{target, k::magic_drain_life_target});
      b.log.emit(EvEffect{source, k::magic_drain_life_cast});
    }
  }
  nulify(b, r, target);
  effect(b, target, r.find(k::gfx_target));
  effect(b, source, r.find(k::gfx_source));
  if (eventable && c >= 1 && c <= 5) playedCard(b, source, c);
  if (c == CTYPE_ATTACK) stealMoney(b, target, source);
  // In a co-op battle the card's own device rolls when the card leaves the hand.
  if (r.flag(k::exhaust) && !b.coop) exhaustRoll(b, r, card, source);
  if (r.flag(k::skipTurnAct)) b.unit(target).energy = 0;
  if (player && r.flag(k::endTurn) && b.turnSide == kPlayerSide) b.endTurnAsked = true;
}

void countPlayedCard(Battle& b, UnitId source, const Table& rec) {
  const int c = cardType(rec);
  if (c >= 1 && c <= 5 && b.valid(source)) playedCard(b, source, c);
}

void exhaustRoll(Battle& b, const Table& r, const TableRef& card, UnitId source) {
  // A failure chance of 0 never fails; a card of class "negative" always exhausts.
  double fail = b.run->num(k::exhaust_fail, 0) / 100;
  if (b.rng.unit() >= fail || r.str(k::class_) == "negative") {
    if (card) card->set(k::exhausted, true);
    fire(b, source, k::exhausted, source);
  } else {
    if (card) card->remove(k::exhausted);
    toast(b, "exhaust_failed");
  }
}

void scenePlay(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
               int times) {
  if (!b.coop) {
    playCard(b, rec, target, source, interruptable, eventable, times);
    return;
  }
  if (!rec || target == kNoUnit || source == kNoUnit) return;
  if (TableRef card = b.ownCard(rec.get()); card && rec->flag(k::exhaust)) {
    card->set(k::exhausted, true);
    exhaustRoll(b, *rec, card, source);
  }
  b.coop->postPlay(rec, target, source, interruptable, eventable, times);
}

void ownPlay(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
             int times) {
  if (coopGuest(b))
    scenePlay(b, rec, target, source, interruptable, eventable, times);
  else
    playCard(b, rec, target, source, interruptable, eventable, times);
}

namespace {

// The units a record's range may hit, in the field's order (not yet drawn for "rnd").
Targets rangeUnits(const Battle& b, UnitId source, const Table& rec) {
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
  return t;
}

}  // namespace

Targets targetsFor(Battle& b, UnitId source, const Table& rec) {
  Targets t = rangeUnits(b, source, rec);
  if (t.range == k::rnd || t.range == k::rndmiss) shuffleIds(t.units, b.rng);
  return t;
}

bool mayHit(const Battle& b, UnitId source, const Table& rec, UnitId target) {
  if (!b.valid(source) || !b.valid(target)) return false;
  const std::vector<UnitId> units = rangeUnits(b, source, rec).units;
  return std::find(units.begin(), units.end(), target) != units.end();
}

void useCardViaOwnTargets(Battle& b, const ConstTableRef& rec, UnitId source, bool eventable) {
  if (!rec || source == kNoUnit) return;
  Targets t = targetsFor(b, source, *rec);
  for (UnitId u : t.units) {
    useCard(b, rec, u, source, eventable);
    if (t.range == k::rnd) break;
    if (t.range == k::rndmiss && b.rng.unit() > 0.5) break;
  }
}

bool ruleOut(const Battle& b, const std::string& rule, UnitId unit, const Table& card) {
  // Whether every live hand card (the card itself left out when asked) passes.
  auto everyLive = [&](auto pred, bool others) {
    for (const Card& c : b.piles.hand)
      if (!c.rec->flag(k::dead) && !(others && c.rec.get() == &card) && !pred(*c.rec)) return false;
    return true;
  };
  auto attack = [](const Table& c) { return cardType(c) == CTYPE_ATTACK; };
  if (rule == "unplayable") return false;
  if (rule == "empydeck") return b.piles.deck.empty();
  if (rule == "harmed") return b.unit(unit).stat(b.stats.k().harmed) > 0;
  if (rule == "lastcard") return b.piles.hand.size() < 2;
  if (rule == "attack_hand") return everyLive(attack, false);
  if (rule == "only_attack") return everyLive([&](const Table& c) { return !attack(c); }, true);
  return true;
}

}  // namespace vm::battle
