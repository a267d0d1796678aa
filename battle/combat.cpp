/*
 * Applies changes in hit points to combatants. A hit runs from takeDmg through calcDmg into the
 * pure formula hitAmount, then through prevention and block; what is left reaches handleDmg, where
 * poison and harm join it without having met formula or block. After the change refreshHP settles
 * revival, death and the half-HP move, so the dead flag tells the outcome only once it has run.
 * Hit points, their maximum and the lives sit in the unit's record, the stacks in the unit. Events
 * fired on the way can play cards and come back into these functions.
 */
#include "battle/combat.h"

#include <algorithm>
#include <cmath>

#include "battle/dispatch.h"
#include "battle/field.h"
#include "content/keys.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/data_enemies.h"

namespace vm::battle {

namespace {

void effect(Battle& b, UnitId u, const Key& id) { b.log.emit(EvEffect{u, id}); }

// Reads the stack at the moment of the call and writes the sum; a change of 0 makes no setStack
// call at all.
void bump(Battle& b, UnitId u, StatId s, double by) {
  if (by != 0) setStack(b, u, s, b.unit(u).stat(s) + by);
}

void setHp(Battle& b, UnitId u, double v) { b.unit(u).record->set(k::hp, v); }

}  // namespace

// Works on plain numbers so that a preview needs no battle. Example: dmg 6, str 2, strX 1, weak
// and vulnerable both set: (6 + 2) * 0.75 * 1.5 = 9. Fractions are carried between those steps:
// dmg 5 with the same two statuses and no strength is 5.625, so 5.
double hitAmount(double dmg, double strX, int dtype, const HitSource* s, const HitTarget* t) {
  double amount = dmg;
  if (t && t->intangible != 0) amount = 1;
  // These two types leave before strength, weak and charm. Intangible has already made the base 1,
  // and the multiplier comes after it: dmgmultiply 2 gives 2.
  if (dtype == DTYPE_TRUE || dtype == DTYPE_DIRECT) {
    if (s && s->dmgmultiply > 0) amount *= s->dmgmultiply;
    return amount;
  }
  if (s) {
    // The floor of 0 sits between strength and dmgOnce: dmg 3 with str -5 becomes 0, and a dmgOnce
    // of 2 still hits for 2.
    amount += s->str * strX;
    if (amount < 0) amount = 0;
    amount += s->dmgOnce;
    if (s->weak > 0) amount *= 0.75;
  }
  if (t && t->vulnerable > 0) amount *= 1.5;
  // A percentage on top of the vulnerable factor: 20 multiplies by 1.2, a negative value lowers
  // the hit.
  if (t && t->vulnerability != 0) amount *= (100 + t->vulnerability) / 100;
  if (s) {
    if (s->dmgmultiply > 0) amount *= s->dmgmultiply;
    // Counts only against a target that has armor now, and raises the hit instead of lowering the
    // armor: 10 at 50 becomes 15.
    if (s->armorpiercing > 0 && t && t->armor > 0) amount = std::floor(amount * (100 + s->armorpiercing) / 100);
  }
  // A charmed target takes its charm more from every normal hit.
  if (t && t->charm > 0) amount += t->charm;
  // Set again because the steps since the first test, charm included, may have moved the amount
  // away from 1.
  if (t && t->intangible != 0) amount = 1;
  return std::floor(amount);
}

// Dexterity goes in before the quarter comes off: armor 5, dex 2, dexX 1, frail gives floor(7 *
// 0.75) = 5.
double blockAmount(double armor, double dexX, double dex, double frail) {
  if (dex != 0) armor += dex * dexX;
  if (frail > 0 && dexX != 0) armor = std::floor(armor * 0.75);
  return armor;
}

double calcDmg(Battle& b, UnitId tid, double dmg, double strX, int dtype, UnitId sid) {
  const KnownStats& k = b.stats.k();
  HitTarget target{};
  if (tid != kNoUnit) {
    const Unit& t = b.unit(tid);
    target = {t.stat(k.intangible), t.stat(k.vulnerable), t.stat(k.vulnerability), t.stat(k.armor), t.stat(k.charm)};
  }
  // A null pointer, not a target of zeros, tells the formula that nobody is aimed at.
  const HitTarget* aimed = tid == kNoUnit ? nullptr : &target;
  if (sid == kNoUnit) return hitAmount(dmg, strX, dtype, nullptr, aimed);
  const Unit& s = b.unit(sid);
  HitSource source{s.stat(k.str), s.stat(k.dmgOnce), s.stat(k.weak), s.stat(k.dmgmultiply), s.stat(k.armorpiercing)};
  double amount = hitAmount(dmg, strX, dtype, &source, aimed);
  // A miss is shown only with a target, so asking for an intent's number writes no text.
  if (s.ignoresDmg && dtype != DTYPE_TRUE && dtype != DTYPE_DIRECT) {
    if (tid != kNoUnit) addText(b, sid, TextKind::Miss, 0, kNoStat, false);
    amount = 0;
  }
  return amount;
}

// Example: amount 10 against armor 4 and 5 HP: 4 is blocked, 6 remains, the HP cap makes it 5, and
// 5 is returned unless handleDmg takes less.
double takeDmg(Battle& b, UnitId tid, double dmg, double strX, int dtype, UnitId sid, bool eventable) {
  const KnownStats& k = b.stats.k();
  Unit& t = b.unit(tid);
  if (t.dead) return 0;
  double amount = calcDmg(b, tid, dmg, strX, dtype, sid);
  // One stack swallows the whole hit before block, so the armor is kept; a hit of 0 uses up no
  // stack.
  if (amount > 0 && t.stat(k.preventdmg) > 0) {
    amount = 0;
    bump(b, tid, k.preventdmg, -1);
  }
  double blocked = 0;
  // True damage goes past armor, while direct damage, which skipped the modifiers too, is still
  // blocked.
  if (double armor = t.stat(k.armor); armor > 0 && dtype != DTYPE_TRUE) {
    if (amount < armor) {
      blocked = std::max(0.0, amount);
      setStack(b, tid, k.armor, armor - blocked);
      amount = 0;
    } else {
      blocked = armor;
      amount -= armor;
      setStack(b, tid, k.armor, 0);
    }
  }
  // Capped before the counters below, so attacked, damaged and pain do not count overkill.
  amount = std::min(amount, b.hp(tid));
  if (amount > 0) {
    bump(b, tid, k.attacked, 1);
    bump(b, tid, k.damaged, amount);
    bump(b, tid, k.pain, amount);
    if (t.isHero && b.hooks.discount) b.hooks.discount(b, Discount::Attacked, 0);
    if (t.stat(k.shield) > 0) bump(b, tid, k.shield, -1);
    if (t.stat(k.sleep) > 0) {
      setStack(b, tid, k.sleep, 0);
      t.wakingUp = true;
    }
    effect(b, tid, b.cosmetic.range(1, 2) == 1 ? k::blood_spray1 : k::blood_spray2);
    handleDamage(b, tid, amount);
  }
  // From here on amount is what the record really lost, which may be 0 for an untargetable unit;
  // the events and the log use that.
  amount = handleDmg(b, tid, std::max(0.0, amount));
  refreshHP(b, tid);
  // The target was alive on entry, so being dead here means it fell during this call.
  if (t.dead && sid != kNoUnit) {
    fire(b, sid, k::kill, tid);
    fire(b, tid, k::killed, sid);
  }
  if (eventable) {
    // dmg fires for a fully blocked hit as well, udmg only when HP was lost.
    fire(b, tid, k::dmg, sid);
    if (amount > 0) fire(b, tid, k::udmg, sid);
  }
  b.log.emit(EvDamage{sid, tid, amount, blocked, dtype});
  addText(b, tid, TextKind::Damage, -amount);
  return amount;
}

double handleDmg(Battle& b, UnitId u, double dmg) {
  const KnownStats& k = b.stats.k();
  Unit& x = b.unit(u);
  if (x.stat(k.maximumpain) != 0 && b.stats.condition(k.maximumpain)) {
    // The invincible stack is a budget that each loss uses up: with 5 left, 12 becomes 5 and the
    // next loss becomes 0 until the stack is raised.
    dmg = std::clamp(dmg, 0.0, std::max(0.0, x.stat(k.invincible)));
    addStat(b, u, k.invincible, -dmg);
  }
  // justDied lasts until the next frame, so a unit that a death handler saved loses nothing more
  // in this one.
  if (x.stat(k.untargetable) > 0 || x.justDied) return 0;
  setHp(b, u, b.hp(u) - dmg);
  return dmg;
}

void handleDamage(Battle& b, UnitId u, double dmg) {
  for (int i : b.stats.damageables()) {
    const ConditionInfo& c = b.stats.conditions()[static_cast<std::size_t>(i)];
    double v = b.unit(u).stat(c.stat);
    if (v == 0) continue;
    // A stack of 8 against 5 drops to 3; against 10 it stops at 0, and the card the unit's record
    // holds for that status is played on the unit itself.
    double after = std::max(0.0, v - dmg);
    setStack(b, u, c.stat, after);
    if (after == 0 && c.callback)
      if (TableRef play = b.unit(u).record->tbl(*c.callback)) playCard(b, play, u, u, false, false);
  }
}

double doPoison(Battle& b, UnitId u, double dmg) {
  Unit& x = b.unit(u);
  if (x.dead) return 0;
  if (x.stat(b.stats.k().intangible) != 0) dmg = 1;
  double amount = handleDmg(b, u, dmg);
  refreshHP(b, u);
  b.log.emit(EvHp{u, -amount, HpCause::Poison});
  addText(b, u, TextKind::Poison, -amount);
  // Poison has no hitting unit, so the kill is credited to the remembered poisonSource.
  if (x.dead && x.poisonSource != kNoUnit) fire(b, x.poisonSource, k::kill, u);
  effect(b, u, k::magic_poison_cast);
  handleDamage(b, u, amount);
  return amount;
}

double harm(Battle& b, UnitId u, double dmg) {
  const KnownStats& k = b.stats.k();
  Unit& x = b.unit(u);
  if (x.dead) return -1;
  if (x.stat(k.ignoreHarm) > 0) {
    addText(b, u, TextKind::HarmIgnored, 0, kNoStat, false);
    return -1;
  }
  if (x.stat(k.intangible) != 0) dmg = 1;
  if (dmg > 0 && x.stat(k.preventdmg) > 0) {
    bump(b, u, k.preventdmg, -1);
    return 0;
  }
  // Fires before the loss, so its handlers still see the old hit points.
  fire(b, u, k::harm, u);
  double amount = handleDmg(b, u, std::max(0.0, dmg));
  refreshHP(b, u);
  b.log.emit(EvHp{u, -amount, HpCause::Harm});
  addText(b, u, TextKind::Harm, -amount);
  bump(b, u, k.harmed, amount);
  bump(b, u, k.pain, amount);
  if (b.hooks.discount) b.hooks.discount(b, Discount::Harmed, 0);
  handleDamage(b, u, amount);
  return amount;
}

void heal(Battle& b, UnitId u, double val) {
  Unit& x = b.unit(u);
  if (x.dead) return;
  // healing is a percentage: val 10 at -50 heals 5, and at 48 of 50 HP only 2 of those are given
  // and counted.
  double amount = std::floor(val * (100 + x.stat(b.stats.k().healing)) / 100);
  double hp = b.hp(u), hpmax = b.hpmax(u);
  if (hp + amount > hpmax) amount = hpmax - hp;
  addStat(b, u, b.stats.k().healed, amount);
  setHp(b, u, b.hp(u) + amount);
  refreshHP(b, u);
  b.log.emit(EvHp{u, amount, HpCause::Heal});
  addText(b, u, TextKind::Heal, amount);
  effect(b, u, k::magic_blessing_hero_front);
}

void feed(Battle& b, UnitId u, double val) {
  Table& r = *b.unit(u).record;
  r.set(k::hp, r.num(k::hp) + val);
  r.set(k::hpmax, r.num(k::hpmax) + val);
  refreshHP(b, u);
  if (b.unit(u).isHero) {
    // hpmax was raised above, so a first feed copies it without adding val again: 70 fed 5 gives
    // 75 in both.
    if (!r.has(k::hpmaxex))
      r.set(k::hpmaxex, r.num(k::hpmax));
    else
      r.set(k::hpmaxex, r.num(k::hpmaxex) + val);
  }
  b.log.emit(EvHp{u, val, HpCause::Feed});
  addText(b, u, TextKind::HpMax, val, kNoStat, false);
}

void cleanse(Battle& b, UnitId u) {
  for (int i : b.stats.debuffs()) {
    StatId s = b.stats.conditions()[static_cast<std::size_t>(i)].stat;
    if (b.unit(u).stat(s) > 0) setStack(b, u, s, 0);
  }
  for (StatId s : {b.stats.k().str, b.stats.k().dex})
    if (b.unit(u).stat(s) < 0) setStack(b, u, s, 0);
}

void cleanse(Battle& b, UnitId u, const Key& stat) {
  StatId s = b.stats.find(stat);
  if (s == kNoStat) return;
  double v = b.unit(u).stat(s);
  const ConditionInfo* c = b.stats.condition(s);
  // A buff, or positive str or dex, is left alone even when named.
  if ((c && c->c.debuff && v > 0) || ((s == b.stats.k().str || s == b.stats.k().dex) && v < 0))
    setStack(b, u, s, 0);
}

double stolen(Battle& b, UnitId u, double val) {
  Table& r = *b.unit(u).record;
  // Takes what is there at most: 30 asked of 12 gives 12, and a negative request gives 0.
  double taken = std::max(0.0, std::min(val, r.num(k::money)));
  if (taken > 0) r.set(k::money, r.num(k::money) - taken);
  if (b.unit(u).isHero) b.dirty.gold = true;
  return taken;
}

// The ways back are tried in order, revive stack before a life, and each tests the HP anew, so a
// stack that restores at least 1 HP saves the life. The limit is 1, not 0: half a hit point counts
// as fallen.
void refreshHP(Battle& b, UnitId u) {
  const KnownStats& k = b.stats.k();
  Unit& x = b.unit(u);
  if (x.dead) return;
  Table& r = *x.record;
  if (r.num(k::hp) < 1 && x.stat(k.revive) > 0) {
    double back = x.stat(k.revive);
    r.set(k::hp, back);
    setStack(b, u, k.revive, 0);
    b.log.emit(EvHp{u, back, HpCause::Revive});
    fire(b, u, k::revived, u);
  }
  if (r.num(k::hp) < 1 && r.num(k::lives) > 0) {
    if (x.isHero) b.dirty.relics = true;
    double back = std::floor(r.num(k::hpmax) / 2);
    r.set(k::hp, back);
    addText(b, u, TextKind::Revive, back);
    r.set(k::lives, r.num(k::lives) - 1);
    b.log.emit(EvHp{u, back, HpCause::Life});
    fire(b, u, k::revived, u);
  }
  if (r.num(k::hp) < 1) {
    // A death handler that changes the dying one's stacks comes back here:
    // its death is being settled already.
    if (x.settlingDeath) return;
    x.settlingDeath = true;
    r.set(k::hp, 0);
    fire(b, u, k::death, u);
    if (!x.justDied) {
      x.justDied = true;
      b.clock.nextFrame([&b, u] { b.unit(u).justDied = false; });
    }
    // Tested again because a death handler may have restored hit points.
    if (r.num(k::hp) < 1) {
      b.log.emit(EvAction{u, k::death});
      // Set before the cards below are played, so a refreshHP they cause returns at once and the
      // death is not settled twice.
      x.dead = true;
      if (double gold = x.stat(k.money); gold != 0) {
        b.run->set(k::money, b.run->num(k::money) + gold);
        b.dirty.gold = true;
      }
      if (TableRef onDead = r.tbl(k::onDead)) playCard(b, onDead, u, u, false, false);
      if (x.stat(k.corpseexplosion) > 0) {
        std::vector<UnitId> opponents = enemiesOf(b, x.side);
        if (!opponents.empty()) {
          static const TableRef blast = [] {
            TableRef t = Table::make();
            t->set(k::range, "enemies");
            t->set(k::strX, 0);
            return t;
          }();
          // The shared template is copied before the dmg of this one corpse goes in.
          TableRef rec = blast->shallowCopy();
          rec->set(k::dmg, r.num(k::hpmax));
          playCard(b, rec, u, opponents.front(), false, false);
          addText(b, u, TextKind::CorpseExplosion, 0, kNoStat, false);
        }
      }
      for (UnitId id : b.units) {
        Unit& m = b.unit(id);
        if (m.master != u || m.dead) continue;
        TableRef leave = Table::make();
        leave->set(k::range, "self");
        leave->set(k::escaping, true);
        m.nextMove = leave;
        if (b.hooks.showNextMove) b.hooks.showNextMove(b, id);
      }
      if (x.side != kPlayerSide && x.stat(k.minion) == 0) b.services().countStatistic("kills", 1);
      x.settlingDeath = false;
      return;
    }
    x.settlingDeath = false;
  }
  // Half-HP move of an enemy record.
  if (r.has(k::onHalf) && onHalfDue(r, r.num(k::hp), r.num(k::hpmax), false)) {
    // Taken out of the record with the next line, so it interrupts the unit once.
    x.nextMove = copyCardForRun(r.tbl(k::onHalf));
    r.remove(k::onHalf);
    x.energy = 0;
    addText(b, u, TextKind::Interrupted, 0, kNoStat, false);
    if (b.hooks.showNextMove) b.hooks.showNextMove(b, u);
  }
}

}  // namespace vm::battle
