/*
 * Chooses, shows and plays the enemies' moves. prepareMove keeps the chosen record in the unit's
 * nextMove, readFlags derives the intent flags from it, and intentOf turns them into icons and
 * numbers for display. When the enemy acts, actWithMove takes that same record out and plays it,
 * so what was shown is what happens. A change to an intent marks it stale until intentOf reads it
 * again. The queue of next-turn records is separate and is played without an intent.
 */
#include "battle/enemy_moves.h"

#include <algorithm>
#include <cmath>

#include "battle/combat.h"
#include "battle/coop.h"
#include "battle/field.h"
#include "battle/interpreter.h"
#include "battle/piles.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/data_enemies.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

bool hasMoves(const Table& r) {
  return r.has(k::cards) || r.has(k::ini) || r.has(k::shiftCards) || r.has(k::specialAction);
}

const std::string& rangeOf(const Table& m) {
  static const std::string none;
  const Value* v = m.find(k::range);
  return v && v->isString() ? v->asString() : none;
}

// A move whose `onUse` raises or lowers its own values grows from play to
// play: the unit keeps one record of it per move tag, registered as a card
// the battle owns, so the card action's change lasts.
TableRef growingMove(Battle& b, Unit& x, TableRef move) {
  ConstTableRef use = move->tbl(k::onUse);
  if (!use) return move;
  const std::string action = use->str(k::action);
  if (action != "plus" && action != "minus") return move;
  Key tag(move->str(k::tag));
  // A later choice of the same tag gives back the kept record instead of the fresh one, with the
  // changes its earlier plays made.
  for (const auto& [t, own] : x.ownMoves)
    if (t == tag) return own;
  makeCard(b, move);
  x.ownMoves.emplace_back(tag, move);
  return move;
}

// Two marks are set: one on the unit, which intentOf clears, and one for the whole battle.
void intentChanged(Battle& b, Unit& x) {
  x.intentStale = true;
  b.dirty.intents = true;
}

// The flags follow the prepared move: read again only when it changed.
void readFlags(Battle& b, Unit& x) {
  // Compares which record it is, not what it holds, so a record changed in place passes as
  // unchanged.
  if (x.intentMove == x.nextMove) return;
  x.intentMove = x.nextMove;
  x.hasIntends = x.nextMove != nullptr;
  x.intends = x.nextMove ? intentFlags(*x.nextMove) : std::vector<Key>{};
  intentChanged(b, x);
}

UnitId drawnFrom(Battle& b, const std::vector<UnitId>& list) {
  // The empty list is caught first, since the draw needs at least one entry; the draw counts from
  // 1, hence the subtraction.
  if (list.empty()) return kNoUnit;
  return list[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(list.size())) - 1)];
}

std::vector<UnitId> living(const Battle& b, int side, bool same) {
  std::vector<UnitId> out;
  for (UnitId id : b.units) {
    const Unit& u = b.unit(id);
    if (!u.dead && (u.side == side) == same) out.push_back(id);
  }
  return out;
}

}  // namespace

std::vector<Key> intentFlags(const Table& m) {
  std::vector<Key> out;
  // Weakening stacks count as a curse only when the move goes at an enemy. A move at an enemy with
  // `dmg` 6 and `weak` 1 gives curse, then dmg; `str` of 2 gives buff whatever the range.
  const bool atEnemy = rangeOf(m) == k::enemy.str();
  if (atEnemy && (m.has(k::weak) || m.has(k::frail) || m.has(k::vulnerable) || m.num(k::str) < 0))
    out.push_back(k::curse);
  if (atEnemy && m.has(k::addCards)) out.push_back(k::statuses);
  if (m.has(k::dmg)) out.push_back(k::dmg);
  if (m.has(k::armor)) out.push_back(k::armor);
  if (m.num(k::str) > 0) out.push_back(k::buff);
  if (m.flag(k::escaping)) out.push_back(k::exit);
  return out;
}

void prepareMove(Battle& b, UnitId u) {
  Unit& x = b.unit(u);
  const Table& r = *x.record;
  // A co-op guest shows the moves the host prepared (its intents entries).
  if (x.isHero || !hasMoves(r) || coopGuest(b)) return;
  if (!x.moves) x.moves = EnemyMoveState::forEnemy(r);
  const KnownStats& ks = b.stats.k();
  EnemyMoveFacts f;
  f.hp = r.num(k::hp);
  f.hpmax = r.num(k::hpmax, 1);
  f.shifted = x.stat(ks.shifted);
  f.stealmoney = x.stat(ks.stealmoney);
  f.turn = b.turn;
  f.minionsOnSide = static_cast<int>(minionsOf(b, x.side).size());
  // The tag of a move prepared but not yet played goes into the choice, as happens when a shift
  // forces a new one.
  if (x.nextMove) f.pendingTag = x.nextMove->str(k::tag);
  x.nextMove = growingMove(b, x, chooseEnemyMove(r, *x.moves, f, b.rng));
  readFlags(b, x);
}

void showNextMove(Battle& b, UnitId u) {
  Unit& x = b.unit(u);
  if (x.isHero) return;
  if (x.dead) {
    if (x.intentMove || x.nextMove) {
      x.intentMove = nullptr;
      intentChanged(b, x);
    }
    return;
  }
  // A pending move is kept, so redrawing after each event does not reroll it.
  if (!x.nextMove) prepareMove(b, u);
  readFlags(b, x);
  // The number depends on stacks that may just have changed.
  if (x.nextMove && !x.intentStale && x.nextMove->has(k::dmg)) intentChanged(b, x);
}

TableRef takeMove(Battle& b, UnitId u) {
  Unit& x = b.unit(u);
  if (!x.nextMove) prepareMove(b, u);
  TableRef m = std::move(x.nextMove);
  x.nextMove = nullptr;
  // Forgetting the shown record lets readFlags treat the next move as new even when a growing move
  // comes back as the very same record.
  x.intentMove = nullptr;
  intentChanged(b, x);
  return m;
}

void setNextMove(Battle& b, UnitId u, TableRef move) {
  Unit& x = b.unit(u);
  x.nextMove = std::move(move);
  readFlags(b, x);
}

void refreshAllIntents(Battle& b) {
  for (UnitId id : std::vector<UnitId>(b.units)) showNextMove(b, id);
}

// A shift replaces the pending move at once: the shift sequence restarts first, so the new choice
// is made from its beginning.
void shiftChanged(Battle& b, UnitId u) {
  Unit& x = b.unit(u);
  if (x.isHero || x.dead || !hasMoves(*x.record)) return;
  if (!x.moves) x.moves = EnemyMoveState::forEnemy(*x.record);
  x.moves->restartShift(*x.record);
  prepareMove(b, u);
}

void actWithMove(Battle& b, UnitId u) {
  TableRef move = takeMove(b, u);
  // Nothing comes back for a unit without moves or on a co-op guest, and then the unit does not
  // act.
  if (!move) return;
  Unit& x = b.unit(u);
  const std::string& range = rangeOf(*move);
  if (range == k::party.str()) {
    // Each living member of the side is both target and source, so everyone plays the move on
    // itself. The list is gathered before the first play.
    for (UnitId id : living(b, x.side, true)) scenePlay(b, move, id, id, true, true);
    return;
  }
  if (range == "ally") {
    // The drawn ally may be the acting enemy itself, and it also becomes the source.
    UnitId a = drawnFrom(b, living(b, x.side, true));
    if (a != kNoUnit) scenePlay(b, move, a, a, true, true);
    return;
  }
  // A dead combatant is never drawn as the target.
  UnitId t = drawnFrom(b, living(b, x.side, false));
  // The opponent is drawn before the range is looked at, so even a move on itself is not played
  // when no opponent lives.
  if (t == kNoUnit) return;
  scenePlay(b, move, range == k::self.str() ? u : t, u, true, true);
}

void addNextCard(Battle& b, UnitId u, ConstTableRef record) {
  if (!record) return;
  Unit& x = b.unit(u);
  x.nextTurn.push_back(std::move(record));
  setStack(b, u, b.stats.k().nextCards, static_cast<double>(x.nextTurn.size()));
}

void playNextCards(Battle& b, UnitId u) {
  Unit& x = b.unit(u);
  if (x.nextTurn.empty()) return;
  // The queue is emptied before anything plays, so a record queued by one of these plays waits for
  // the next call. If two play and one queues another, the stack ends at 1.
  std::vector<ConstTableRef> queue = std::move(x.nextTurn);
  x.nextTurn.clear();
  for (const ConstTableRef& rec : queue) playCard(b, rec, u, u, false, false);
  setStack(b, u, b.stats.k().nextCards, static_cast<double>(b.unit(u).nextTurn.size()));
}

double intentDamage(Battle& b, const Table& move, UnitId source, UnitId target) {
  double amount = damageAmount(b, move, target, source, true, false);
  return calcDmg(b, kNoUnit, amount, cardStrX(move), damageType(move), source);
}

std::string Intent::damageText() const {
  // Damage 6 with 3 times reads "6x3", and a single hit reads "6".
  std::string n = Value(damage).toDisplay();
  return times != 1 ? n + "x" + std::to_string(times) : n;
}

Intent intentOf(Battle& b, UnitId u) {
  Intent in;
  Unit& x = b.unit(u);
  // Cleared before the early return, so a dead unit or one without a move does not stay stale.
  x.intentStale = false;
  if (x.dead || !x.nextMove) return in;
  in.shown = true;
  const Table& m = *x.nextMove;
  for (const Key& flag : x.intends) {
    if (flag != k::dmg) {
      in.icons.push_back(flag);
      continue;
    }
    in.damage = intentDamage(b, m, u, b.hero);
    in.times = static_cast<int>(cardTimes(m));
    // The icon follows the damage of one hit, not the total: 12 three times still gets dmg1.
    in.icons.push_back(in.damage >= 30 ? k::dmg3 : in.damage >= 20 ? k::dmg2 : k::dmg1);
  }
  const KnownStats& ks = b.stats.k();
  // The unknown icon replaces the whole list when there is nothing to show, this device's hero is
  // blinded, or the enemy sleeps or is waking up.
  if (in.icons.empty() || (b.hero != kNoUnit && b.unit(b.hero).stat(b.stats.find(k::blinded)) > 0) ||
      x.stat(ks.sleep) > 0 || x.wakingUp) {
    in.unknown = true;
    in.icons.assign(1, k::unknow);
  }
  return in;
}

void installEnemyMoves(Battle& b) {
  // Through these hooks the event dispatch redraws intents after each event it handles on an
  // enemy; it skips the redraw while the hook is empty.
  b.hooks.showNextMove = [](Battle& bb, UnitId u) { showNextMove(bb, u); };
  b.hooks.shiftedChanged = [](Battle& bb, UnitId u) { shiftChanged(bb, u); };
}

}  // namespace vm::battle
