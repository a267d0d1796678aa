/*
 * Tests a player's command against the state of the turn, then carries it out at once, or, for the
 * end of the turn, leaves a flag for the turn flow. A card passes the refusals and the cost test,
 * is played one or more times through playFromHand, is paid for, and is marked dead and cleaned
 * out of the hand last, so its effects run while it still counts as a hand card. playable repeats
 * the tests of tryPlay without toasts or changes to the card; a rule changed in one must be
 * changed in the other.
 */
#include "battle/commands.h"

#include <algorithm>

#include "battle/combat.h"
#include "battle/dispatch.h"
#include "battle/hand.h"
#include "battle/interpreter.h"
#include "battle/piles.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/keys.h"

namespace vm::battle {

// The names stand in the order of the PlayResult enum, which is the index; a new result needs its
// name at the same place.
const char* playResultName(PlayResult r) {
  static const char* const names[] = {"played",       "not now", "no card",  "no target", "untargetable",
                                      "rule",         "silenced", "entangled", "no energy"};
  return names[static_cast<int>(r)];
}

namespace {

bool playerMayAct(const Battle& b) {
  // Cards need all of this; usePotion and endTurn have looser tests of their own, and neither asks
  // about an open window.
  return !b.ended && b.turnSide == kPlayerSide && !b.flow.holding() && !b.windowOpen() && b.unit(b.hero).alive();
}

// The live hand card of an id.
Card* handCard(Battle& b, CardId id) {
  Pile where;
  Card* c = b.piles.find(id, &where);
  // where is read only once a card was found. A record marked dead counts as gone although
  // cleanHand may not have removed it yet.
  return c && where == Pile::Hand && !c->rec->flag(k::dead) ? c : nullptr;
}

bool contains(const std::vector<UnitId>& list, UnitId u) {
  return std::find(list.begin(), list.end(), u) != list.end();
}

// Plays the card once from the hero, as a card from the hand.
void playFromHand(Battle& b, CardId id, UnitId target) {
  // Looked up by id for each play, because an earlier play of the same card may have moved or
  // removed it.
  Card* c = b.piles.find(id);
  if (!c) return;
  c->played = true;
  ConstTableRef rec = c->rec;
  scenePlay(b, rec, target, b.hero, true, true);
}

// The refusals of the gate that do not depend on the target; every one
// that applies shows its toast. The first one is the result.
std::optional<PlayResult> refusals(Battle& b, const Table& r) {
  const KnownStats& k = b.stats.k();
  const Unit& hero = b.unit(b.hero);
  std::optional<PlayResult> out;
  auto refuse = [&](PlayResult why, std::string text) {
    toast(b, std::move(text));
    if (!out) out = why;
  };
  // Only a text names a rule; a playable of another type refuses nothing here.
  if (const Value* p = r.find(k::playable); p && p->isString() && !ruleOut(b, p->asString(), b.hero, r))
    refuse(PlayResult::Rule, "rule_" + p->asString() + "_hint");
  const int t = cardType(r);
  if (hero.stat(k.silenceskills) > 0 && t == CTYPE_SKILL) refuse(PlayResult::Silenced, "silenceskills_hint");
  if (hero.stat(k.entangled) > 0 && t == CTYPE_ATTACK) {
    refuse(PlayResult::Entangled, textWith("entangled_hint", "VAL", Value(hero.stat(k.entangled)).toDisplay()));
  }
  return out;
}

}  // namespace

// Nothing comes back for an unknown card and for a cost that is neither X nor a number; tryPlay
// charges 0 for the latter. The cast serves the lookup alone.
std::optional<Value> costOf(const Battle& b, CardId id) {
  const Card* c = const_cast<Battle&>(b).piles.find(id);
  if (!c) return std::nullopt;
  Value cost = costToPay(*c->rec);
  if (isX(cost)) return Value(std::string(COST_X));
  if (cost.isNumber()) return cost;
  return std::nullopt;
}

std::vector<UnitId> targetsFor(Battle& b, CardId id) {
  const Card* c = b.piles.find(id);
  if (!c) return {};
  return targetsFor(b, b.hero, *c->rec).units;
}

// Every refusal returns before anything is paid or played. The hand powers are applied before
// rules and cost are read from the record.
PlayResult tryPlay(Battle& b, CardId id, UnitId target) {
  b.beginAction();
  if (!playerMayAct(b)) return PlayResult::NotNow;
  Card* card = handCard(b, id);
  if (!card) return PlayResult::NoCard;
  applyHandPowers(b);
  // Held through the plays below, where the hand may change under the card pointer; from here on
  // only the record is used.
  const TableRef rec = card->rec;
  const Table& r = *rec;
  const KnownStats& k = b.stats.k();

  std::optional<PlayResult> refused;
  if (b.valid(target) && b.unit(target).stat(k.untargetable) > 0) {
    toast(b, "untargetable");
    refused = PlayResult::Untargetable;
  } else if (!b.valid(target) || !contains(targetsFor(b, b.hero, r).units, target)) {
    refused = PlayResult::NoTarget;
  }
  // Called even after a target was refused, so its toasts appear. An entangled attack without a
  // target answers Entangled; on an untargetable one it answers Untargetable.
  if (auto why = refusals(b, r); why && (!refused || *refused == PlayResult::NoTarget)) refused = why;
  // (a rule's refusal wins over a missing target; "untargetable" is shown first)
  if (refused) return *refused;

  Unit& hero = b.unit(b.hero);
  const Value cost = costToPay(r);
  bool played = false;
  if (isX(cost)) {
    // times must be on the record before the play, which reads the repeats from it, and is cleared
    // afterwards so the next use starts clean. All energy goes, even when the limit cut the
    // repeats.
    rec->set(k::times, static_cast<double>(std::min<std::int64_t>(xRepeats(b.energy, hero.stat(k.extrax), r),
                                                                   b.limits.repeats)));
    playFromHand(b, id, target);
    rec->set(k::times, 0);
    setEnergy(b, 0);
    played = true;
  } else {
    const double price = cost.isNumber() ? cost.asNumber() : 0;
    const int t = cardType(r);
    const bool attack = t == CTYPE_ATTACK;
    // A free cast or free attack lets a card through at any price; without one the whole price
    // must be there.
    if (price <= b.energy || hero.stat(k.freecast) > 0 || (attack && hero.stat(k.freeattack) > 0)) {
      playFromHand(b, id, target);
      // The double-play stacks, each tested on its own, each one more play.
      const std::pair<StatId, bool> extras[] = {
          {k.doubleheavytap, attack && r.num(k::energy) > 1},
          {k.doubletap, attack},
          {k.doubleskill, t == CTYPE_SKILL},
          {k.doublepower, t == CTYPE_POWER},
          {k.doubleplay, true},
      };
      // An attack of energy 2 with one doubleheavytap and one doubletap is played three times in
      // all and paid once.
      for (const auto& [stat, applies] : extras)
        if (applies && hero.stat(stat) > 0) {
          // Lowered before the extra play, so whatever that play sets off finds the stack already
          // used.
          setStack(b, b.hero, stat, hero.stat(stat) - 1);
          playFromHand(b, id, target);
        }
      // One way of paying is used per card: freecast goes first, even if the energy would have
      // sufficed, then freeattack, then energy.
      if (hero.stat(k.freecast) > 0)
        setStack(b, b.hero, k.freecast, hero.stat(k.freecast) - 1);
      else if (attack && hero.stat(k.freeattack) > 0)
        setStack(b, b.hero, k.freeattack, hero.stat(k.freeattack) - 1);
      else
        setEnergy(b, b.energy - price);  // what is left, when the play itself took energy
      refreshHP(b, b.hero);
      // The temporary cost ends with this use; a refused card keeps it.
      rec->remove(k::energyTillUse);
      played = true;
    } else {
      toast(b, "not_enought_energy");
    }
  }
  b.dirty.relics = true;
  if (!played) return PlayResult::NoEnergy;

  // cleanHand works from this mark, and the empty_hand test below needs the hand already cleaned.
  rec->set(k::dead, true);
  cleanHand(b);
  b.dirty.energy = b.dirty.hand = b.dirty.piles = true;
  b.log.emit(EvAction{b.hero, k::attack});
  if (cardType(r) == CTYPE_POWER) b.log.emit(EvEffect{b.hero, k::sword_fall});
  if (b.piles.hand.empty()) fire(b, b.hero, k::empty_hand, b.hero);
  refreshHand(b);
  return PlayResult::Played;
}

bool playable(Battle& b, CardId id) {
  if (!playerMayAct(b)) return false;
  Card* card = handCard(b, id);
  if (!card) return false;
  const Table& r = *card->rec;
  const KnownStats& k = b.stats.k();
  const Unit& hero = b.unit(b.hero);
  if (const Value* p = r.find(k::playable); p && p->isString() && !ruleOut(b, p->asString(), b.hero, r)) return false;
  const int t = cardType(r);
  if ((hero.stat(k.silenceskills) > 0 && t == CTYPE_SKILL) || (hero.stat(k.entangled) > 0 && t == CTYPE_ATTACK))
    return false;
  bool anyTarget = false;
  // One target that is not untargetable is enough; tryPlay still judges the one finally chosen.
  for (UnitId u : targetsFor(b, b.hero, r).units) anyTarget = anyTarget || b.unit(u).stat(k.untargetable) == 0;
  if (!anyTarget) return false;
  const Value cost = costToPay(r);
  if (isX(cost)) return true;
  return (cost.isNumber() ? cost.asNumber() : 0) <= b.energy || hero.stat(k.freecast) > 0 ||
         (t == CTYPE_ATTACK && hero.stat(k.freeattack) > 0);
}

ConstTableRef potionRecord(const Battle& b, std::string_view tag) {
  Key key(tag);
  // The catalogue is asked first, so a profile potion of the same tag is not reached.
  if (ConstTableRef p = b.cat.potions_indexes ? b.cat.potions_indexes->tbl(key) : nullptr) return p;
  if (b.profile)
    if (ConstTableRef own = b.profile->tbl(k::potions))
      if (ConstTableRef p = own->tbl(key)) return p;
  return nullptr;
}

bool usePotion(Battle& b, int slot, UnitId target) {
  b.beginAction();
  // An open window does not hold the potions back.
  if (b.ended || b.turnSide != kPlayerSide || b.flow.loadingLeft > 0 || b.flow.startPending ||
      !b.unit(b.hero).alive())
    return false;
  // Slots count from 1, and without potions_max on the run the belt has 3. A slot past the potions
  // carried is refused too.
  TableRef belt = b.run->tbl(k::potions);
  if (!belt || slot < 1 || static_cast<std::size_t>(slot) > belt->size() || slot > b.run->num(k::potions_max, 3))
    return false;
  const Value tag = belt->at(static_cast<std::size_t>(slot));
  if (!tag.isString()) return false;
  ConstTableRef rec = potionRecord(b, tag.asString());
  if (!rec || !b.valid(target) || !contains(targetsFor(b, b.hero, *rec).units, target)) return false;
  scenePlay(b, rec, target, b.hero, true, false);
  fire(b, b.hero, k::potion_used, b.hero);
  b.dirty.energy = b.dirty.potions = true;
  b.log.emit(EvAction{b.hero, k::attack});
  // The potion stays in the belt while its effects and the potion_used event run; those behind it
  // then move up.
  belt->removeAt(static_cast<std::size_t>(slot));
  const std::string range = rec->str(k::range);
  if (range == k::self.str() || range == k::enemy.str() || range == k::enemies.str())
    b.log.emit(EvSound{Key(std::string("potion_").append(range))});
  return true;
}

bool answer(Battle& b, DecisionId decision, const Picks& picks) { return b.answer(decision, picks); }

bool endTurn(Battle& b) {
  b.beginAction();
  if (b.ended || b.turnSide != kPlayerSide || b.flow.holding()) return false;
  // Only a request: the turn flow picks it up, so true does not mean that the turn is over.
  b.endTurnAsked = true;
  return true;
}

}  // namespace vm::battle
