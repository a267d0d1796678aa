/*
 * Moves a combatant's stacks, either under the full change rule or by plain writes. addStat
 * filters the change, adjusts the amount, fires the stat's event, writes, then runs what follows
 * from the new value. The events and cards it sets off can come back into addStat, so it reads
 * stacks afresh at each stage. Ticks and block drops skip all that and pair setStack, which writes
 * and logs, with refreshHP.
 */
#include "battle/stacks.h"

#include <algorithm>
#include <cmath>

#include "battle/combat.h"
#include "battle/dispatch.h"
#include "battle/field.h"
#include "battle/hand.h"
#include "content/keys.h"
#include "battle/play.h"

namespace vm::battle {

bool Unit::ignores(StatId s) const { return std::find(ignoring.begin(), ignoring.end(), s) != ignoring.end(); }

namespace {

// Counters the rules keep as stats that show no floating number.
bool quietCounter(const Battle& b, StatId s) {
  const KnownStats& k = b.stats.k();
  if (s == k.healed || s == k.cards_game) return true;
  for (int c = 1; c <= 5; ++c)
    if (s == k.cards_game_of[c] || s == k.cards_turn_of[c]) return true;
  return false;
}

void redrawIntent(Battle& b, UnitId u) {
  if (b.hooks.showNextMove) b.hooks.showNextMove(b, u);
}

}  // namespace

void setStack(Battle& b, UnitId holder, StatId stat, double value) {
  Unit& u = b.unit(holder);
  double& slot = u.slot(stat);
  if (slot == value) return;
  double delta = value - slot;
  slot = value;
  b.log.emit(EvStack{holder, b.stats.name(stat), delta, value});
}

bool addStat(Battle& b, UnitId holder, const Key& stat, double amount, UnitId source) {
  // Checked before interning, so a change of nothing does not register a new stat.
  if (amount == 0 || std::isnan(amount)) return true;
  return addStat(b, holder, b.stats.intern(stat), amount, source);
}

bool addStat(Battle& b, UnitId hid, StatId s, double amount, UnitId source) {
  if (amount == 0 || std::isnan(amount) || s == kNoStat) return true;
  Unit& h = b.unit(hid);  // units never move: the reference outlives new combatants
  const KnownStats& k = b.stats.k();
  // Comes ahead of the artifact check, so an ignored debuff costs no artifact stack.
  if (h.ignores(s)) {
    addText(b, hid, TextKind::Ignored, 0, s, false);
    return true;
  }
  const ConditionInfo* ci = b.stats.condition(s);
  if (ci && ci->c.debuff) {
    // One stack absorbs the whole change whatever its size: with artifact 2, a gain of 5 leaves
    // artifact 1 and none of the debuff, and the debuff events below do not fire.
    if (h.stat(k.artifact) > 0) {
      setStack(b, hid, k.artifact, h.stat(k.artifact) - 1);
      refreshHP(b, hid);
      addText(b, hid, TextKind::Prevented, 0, s, false);
      return false;
    }
    fire(b, hid, k::debuff, source);
    if (h.onField) callEvent(b, k::enemy_debuff, h.side, false, hid);
  }
  if (ci && ci->c.voodoo) {
    fire(b, hid, k::voodoo, source);
    amount += h.stat(k.voodoo);
  }
  if (source != kNoUnit) {
    if (s == k.charm && b.unit(source).stat(k.charmdouble) > 0) amount *= 2;
    if (s == k.poison) {
      h.poisonSource = source;
      amount += b.unit(source).record->num(k::poisonadd);
    }
  }
  if (StatId add = b.stats.addCompanion(s); add != kNoStat) amount += h.stat(add);

  // The stat's own event, before the change; while a play is being applied
  // to the holder only at the first change of each stat.
  bool announce = true;
  if (h.marked > 0) {
    if (std::find(h.markFired.begin(), h.markFired.end(), s) != h.markFired.end())
      announce = false;
    else
      h.markFired.push_back(s);
  }
  if (announce) fire(b, hid, b.stats.name(s), hid);

  // Asked after the event above, which may itself have given the first stack. The amount is tested
  // again because the bonuses can cancel it to 0.
  if (ci && amount != 0 && h.stat(s) == 0) {
    if (ci->c.onAdd && source != kNoUnit) playCard(b, ci->c.onAdd, source, hid, false, false);
    if (ci->stanceGroup >= 0) {
      for (int other : b.stats.stanceGroup(ci->stanceGroup)) {
        StatId os = b.stats.conditions()[static_cast<std::size_t>(other)].stat;
        // Rivals leave through the full rule, so their events and expiry cards run before the new
        // stance is written.
        if (os != s && h.stat(os) > 0) addStat(b, hid, os, -h.stat(os), source);
      }
      fire(b, hid, k::stanceNew, source);
    }
  }

  // Read only now: the event, the activation card and the stance changes may have moved this
  // stack, and an earlier reading would overwrite their work.
  double before = h.stat(s);
  double after = before + amount;
  setStack(b, hid, s, after);
  refreshHP(b, hid);

  if (s == k.shifted && b.hooks.shiftedChanged) b.hooks.shiftedChanged(b, hid);
  bool shown = !quietCounter(b, s);
  if (ci) {
    if (ci->c.intend) redrawIntent(b, hid);
    if (ci->c.hidden || !ci->c.msg) shown = false;
    if (amount < 0 && h.stat(s) == 0 && ci->c.onExpire) playCard(b, ci->c.onExpire, hid, hid, false, false);
    if (amount != 0 && ci->c.refreshallintends)
      for (UnitId u : std::vector<UnitId>(b.units)) redrawIntent(b, u);
    if (ci->mod10 && after > before) {
      // Every multiple of 10 in (before, after]; a runaway amount is bounded
      // by the plays one action may make.
      double n = std::floor(after / 10) - std::floor(before / 10);
      // From 8 to 31, n is 3 - 0 = 3, for 10, 20 and 30; from 10 to 19 it is 0.
      n = std::min(n, static_cast<double>(b.limits.playsPerAction));
      for (double i = 0; i < n && b.playsLeft(); ++i) fire(b, hid, *ci->mod10, hid);
    }
  }
  if (h.isHero) {
    b.dirty.handValues = true;
    // The hero's powers that rewrite hand cards act from the moment they rise.
    if (after > 0 && (s == k.corruption || s == k.candleblue || s == k.candlered)) applyHandPowers(b);
  }
  if (shown) addText(b, hid, TextKind::Stack, amount, s);
  return true;
}

void tickStat(Battle& b, UnitId holder, StatId stat, double n) {
  double v = b.unit(holder).stat(stat);
  if (v <= 0) return;
  // A stack of 1.5 that loses 1 would be 0.5, so it ends at 0.
  v -= n;
  if (v < 1) v = 0;
  setStack(b, holder, stat, v);
  refreshHP(b, holder);
}

void tickConditions(Battle& b, UnitId holder, bool atEnd) {
  const auto& list = atEnd ? b.stats.ticksAtEnd() : b.stats.ticksAtStart();
  for (int i : list) {
    const ConditionInfo& c = b.stats.conditions()[static_cast<std::size_t>(i)];
    tickStat(b, holder, c.stat, c.c.expire);
  }
}

void dropArmor(Battle& b, UnitId holder) {
  StatId a = b.stats.k().armor;
  if (b.unit(holder).stat(a) <= 0) return;
  setStack(b, holder, a, 0);
  refreshHP(b, holder);
}

bool keepsArmor(const Battle& b, UnitId holder) {
  // turnStart asks this before the start-of-turn ticks, so a stack of 1 that ticks then still
  // saves the block once.
  const Unit& u = b.unit(holder);
  return u.stat(b.stats.k().blur) >= 1 || u.stat(b.stats.k().barricade) >= 1;
}

void addIgnore(Battle& b, UnitId holder, const Key& stat) {
  Unit& u = b.unit(holder);
  if (stat == k::dmg) {
    u.ignoresDmg = true;
    return;
  }
  StatId s = b.stats.intern(stat);
  if (!u.ignores(s)) u.ignoring.push_back(s);
}

// turnEnd calls this for the side that is ending, after its events and ticks, so an ignore gained
// in the other side's turn lasts through the holder's next one.
void turnIgnores(Battle& b, UnitId holder) {
  Unit& u = b.unit(holder);
  u.ignoring.clear();
  u.ignoresDmg = false;
}

void giveConditionStacks(Battle& b, const Table& record, UnitId target, UnitId source) {
  for (const StackChange& c : conditionStacksOf(b.cat, record, b.rng)) {
    UnitId to = c.toSource ? source : target;
    // A stack meant for the source is dropped when there is no source.
    if (to == kNoUnit) continue;
    addStat(b, to, b.stats.intern(c.key), c.amount, source);
  }
}

}  // namespace vm::battle
