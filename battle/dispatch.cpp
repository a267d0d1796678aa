/*
 * Delivers a named event to a combatant and plays whatever reacts to it there. callEvent and
 * fireAll walk the field list and hand each unit to fire, which runs relics, statuses, orbs and
 * hand cards in a fixed order. Those reactions are plays that can fire further events, so fire
 * nests, and the loops whose lists a play could change work on copies. A revival and a stack
 * transfer are reactions with their own helpers here.
 */
#include "battle/dispatch.h"

#include <cmath>

#include "battle/combat.h"
#include "battle/field.h"
#include "content/keys.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/data_enemies.h"

namespace vm::battle {

namespace {

bool rangeIs(const Table& rec, const Key& range) {
  const Value* v = rec.find(k::range);
  return v && v->isString() && v->asString() == range.str();
}

// The play and the transfer are independent: a relic may have both, and `once` stops only the play
// from happening again.
void relicReacts(Battle& b, const Battle::RelicListener& l, UnitId on, UnitId target) {
  const Table& cond = *l.condition;
  if (ConstTableRef play = cond.tbl(k::play); play && !b.relicSpent.count(l.tag)) {
    UnitId aim = rangeIs(*play, k::self) ? on : target;
    ownPlay(b, play, aim, on, false, false);
    if (cond.has(k::once)) b.relicSpent.insert(l.tag);
  }
  // The holder's reaction copies the target's stack: a target with 3 of the named stat gives a
  // record holding 3 of it. On the holder's own side's turn it is played at once on the target;
  // otherwise it waits in the holder's queue.
  if (const Value* t = cond.find(k::transfer); t && t->isString() && target != kNoUnit) {
    Key stat(t->asString());
    double amount = b.stat(target, stat);
    if (amount == 0) return;
    TableRef rec = Table::make();
    rec->set(k::range, cond.get(k::range));
    rec->set(stat, amount);
    Unit& u = b.unit(on);
    if (b.turnSide == u.side) {
      ownPlay(b, rec, target, on, false, false);
    } else {
      u.nextTurn.push_back(rec);
      // The nextCards stack mirrors the queue's length, so it is set after each push.
      setStack(b, on, b.stats.k().nextCards, static_cast<double>(u.nextTurn.size()));
    }
  }
}

// A dead lifelink enemy seen by a holder on an earlier turn comes back at
// half its maximum HP, asleep.
void lifelinkRevival(Battle& b, UnitId holder) {
  if (b.unit(holder).dead) return;
  const StatId lifelink = b.stats.k().lifelink;
  std::vector<UnitId> deaths(b.deaths.rbegin(), b.deaths.rend());
  for (UnitId id : deaths) {
    Unit& d = b.unit(id);
    if (d.revived || d.stat(lifelink) == 0) continue;
    // The first sight of a death only notes the turn. Noted on turn 3, the enemy stays down for
    // other holders on turn 3 and can return from turn 4.
    if (d.lifeLinkAtTurn < 0) {
      d.lifeLinkAtTurn = b.turn;
      continue;
    }
    if (d.lifeLinkAtTurn >= b.turn) continue;
    ConstTableRef rec = getEnemyObjByTag(b.cat, d.record->str(k::tag), b.rng);
    if (!rec) continue;
    double hpmax = d.record->num(k::hpmax);
    Arrival arrival;  // a co-op battle's host posts it as it will stand
    arrival.adjust = [hpmax](Table& r) {
      r.set(k::hp, std::floor(hpmax / 2));
      r.set(k::hpmax, hpmax);
      r.set(k::sleep, r.num(k::sleep) + 1);
    };
    UnitId fresh = addEnemyUnit(b, rec->shallowCopy(), d.x, d.y, arrival);
    // Marked even when no unit came back at once, so a later pass does not ask for the same enemy
    // again.
    d.revived = true;
    b.log.emit(EvUnit{id, false});
    b.log.emit(EvAction{holder, k::attack});
    if (fresh == kNoUnit) continue;  // co-op: it comes through the log
    Table& fr = *b.unit(fresh).record;
    fr.set(k::hp, std::floor(hpmax / 2));
    fr.set(k::hpmax, hpmax);
    addStat(b, fresh, b.stats.k().sleep, 1);
    refreshHP(b, fresh);
  }
}

}  // namespace

void fire(Battle& b, UnitId on, const Key& event, UnitId target) {
  Nesting nest(b);
  // With the nesting depth used up the event is dropped whole, counters and intent redraw
  // included.
  if (!nest) return;
  Unit& u = b.unit(on);
  if (b.log.traceTriggers) b.log.emit(EvTrigger{on, event, target});
  const KnownStats& k = b.stats.k();
  if (event == k::exhausted) {
    setStack(b, on, k.exhausted_turn, u.stat(k.exhausted_turn) + 1);
    setStack(b, on, k.exhausted_battle, u.stat(k.exhausted_battle) + 1);
  }
  // An event nobody listens to skips the reactions, but the counters above and the redraw below
  // still happen.
  if (!b.unheard(event)) {
    const std::vector<Battle::RelicListener>* relics = u.isHero ? b.relicListeners(event) : nullptr;
    if (relics)
      for (const auto& l : std::vector<Battle::RelicListener>(*relics))
        if (l.early) relicReacts(b, l, on, target);

    if (const std::vector<int>* conds = b.stats.listeners(event))
      for (int i : *conds) {
        const ConditionInfo& c = b.stats.conditions()[static_cast<std::size_t>(i)];
        // Read when its turn comes, so a stack changed by an earlier reaction counts with its new
        // value. A stack of -3 plays three times; the cap keeps the conversion to int in range.
        double stack = u.stat(c.stat);
        if (stack == 0) continue;
        if (c.c.play) {
          if (rangeIs(*c.c.play, k::revive))
            lifelinkRevival(b, on);
          else
            playCard(b, c.c.play, rangeIs(*c.c.play, k::self) ? on : target, on, false, false,
                     static_cast<int>(std::min(std::fabs(stack), 1e6)));
        }
        if (c.c.once) {
          setStack(b, on, c.stat, 0);
          refreshHP(b, on);
        }
      }

    if (relics)
      for (const auto& l : std::vector<Battle::RelicListener>(*relics))
        if (!l.early) relicReacts(b, l, on, target);

    if (b.hooks.turnPets) b.hooks.turnPets(b, on, event);

    if (u.isHero && b.handListens(event)) {
      // A reaction may move or remove cards, so ids are kept and each card is looked up again; one
      // that has left the hand no longer reacts.
      std::vector<CardId> hand;
      for (const Card& c : b.piles.hand) hand.push_back(c.id);
      for (CardId id : hand) {
        Pile where;
        Card* c = b.piles.find(id, &where);
        if (!c || where != Pile::Hand) continue;
        TableRef onEvent = c->rec->tbl(k::onEvent);
        if (!onEvent || onEvent->str(k::event) != event.str()) continue;
        if (TableRef play = onEvent->tbl(k::play)) ownPlay(b, play, target, on, false, false);
      }
    }
  }
  if (u.side != kPlayerSide && b.hooks.showNextMove) b.hooks.showNextMove(b, on);
}

void callEvent(Battle& b, const Key& event, int side, bool same, UnitId target) {
  for (UnitId id : std::vector<UnitId>(b.units))
    if ((b.unit(id).side == side) == same) fire(b, id, event, target);
}

void fireAll(Battle& b, const Key& event, UnitId target) {
  for (UnitId id : std::vector<UnitId>(b.units)) fire(b, id, event, target);
}

}  // namespace vm::battle
