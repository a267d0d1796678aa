/*
 * Carries out the records that pick, change, move or replay cards, act on a unit's conditions, or
 * branch on a unit's state. A `useObj` enters through onUseHandler, which sends field changes to
 * recordAction and "this" to thisAction; for the rest it gathers candidates and runs actOnChosen
 * on the picks, at once or when a decision is answered. Plays and events fired on the way can move
 * cards, so code looks cards up again by id instead of keeping pointers into piles. Handlers mark
 * the hand, piles or shown values dirty after changing them, and loops that play records stop when
 * the battle has no plays left.
 */
#include "battle/card_actions.h"

#include <algorithm>
#include <cmath>

#include "battle/combat.h"
#include "battle/dispatch.h"
#include "battle/hand.h"
#include "battle/interpreter.h"
#include "battle/piles.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/effects.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

// onUseHandler drops a pile action that is not listed here. "change" has no branch of its own in
// actOnChosen: its effect comes from the changePick and addPick fields.
bool isCardAction(const std::string& a) {
  static const char* const actions[] = {"copy", "upgrade", "hold", "redeck", "rehand",
                                        "discard", "exhaust", "energyZero", "change", "transform"};
  return std::find(std::begin(actions), std::end(actions), a) != std::end(actions);
}

// A card a pick may take: a battle card (id) or a run-deck card (id 0).
struct Candidate {
  CardId id = 0;
  TableRef rec;
};

// The battle card of a record as it stands now, or one made up from the
// record when it lies in no pile (a card being played).
std::optional<Card> battleCard(Battle& b, const Candidate& c) {
  // Run-deck cards give nothing, which keeps actOnChosen from placing them in a battle pile.
  if (c.id == 0) return std::nullopt;
  if (Card* found = b.piles.find(c.id)) return *found;
  return Card{c.id, c.rec, Key(c.rec->str(k::tag)), false};
}

// The run-deck card a battle card was copied from (its `tempID`), or nothing.
Table* runDeckCard(Battle& b, const Table& card) {
  const Value* id = card.find(k::tempID);
  TableRef deck = b.run->tbl(k::deck);
  if (!id || !id->isNumber() || !deck) return nullptr;
  // The `tempID` doubles as the position in the run deck. The card found there must carry the same
  // `tempID`, so a deck whose order has shifted gives nothing instead of the wrong card.
  auto pos = static_cast<std::size_t>(id->asNumber());
  Table* t = deck->writable(deck->at(pos));
  return t && t->num(k::tempID) == id->asNumber() ? t : nullptr;
}

// Raises a field of a card; a cost stays a number in 0..9.
void raise(Table& card, const Key& field, double by, std::optional<double> floor = std::nullopt) {
  const Value* v = card.find(field);
  if (v && !v->isNumber() && !v->isNil()) return;  // an "x" cost or a text is left as it is
  // A missing field counts as 0. The floor applies before the cost clamp: a cost of 2 changed by
  // -3 gives -1, which becomes 1 with a floor of 1 and 0 without one. Other fields may go below
  // zero.
  double after = (v ? v->asNumber() : 0) + by;
  if (floor) after = std::max(after, *floor);
  if (field == k::energy) after = std::clamp(after, 0.0, static_cast<double>(MAX_COST));
  card.set(field, after);
}

// Where a chosen card goes, by its action or by the card's own word.
void place(Battle& b, const std::string& how, const Card& card, UnitId source) {
  Table& r = *card.rec;
  if (how == "rehand") {
    // The flags go first, so the card enters the hand as a live one.
    r.remove(k::dead);
    r.remove(k::exhausted);
    addCardToHand(b, card);
  } else if (how == "discard") {
    // Discarded cards go to Pile::Draw, here and in onHand; "redeck" is the one that uses
    // Pile::Deck.
    moveCardTo(b, card, Pile::Draw);
  } else if (how == "redeck") {
    r.remove(k::dead);
    r.remove(k::exhausted);
    moveCardTo(b, card, Pile::Deck);
  } else if (how == "exhaust") {
    // Flagged before the event fires, so whatever reacts to it already sees the card as exhausted
    // and dead; the move to the trash comes last.
    r.set(k::exhausted, true);
    r.set(k::dead, true);
    fire(b, source, k::exhausted, source);
    moveCardTo(b, card, Pile::Trash);
  }
}

bool placing(const std::string& how) {
  return how == "rehand" || how == "discard" || how == "redeck" || how == "exhaust";
}

// Applies one `useObj` to one chosen card. The steps build on each other: the upgrade and replays
// come before the card is placed, field changes come before copies are made, and the refund reads
// the cost left after all of them.
void actOnChosen(Battle& b, const UseObj& u, const Candidate& c, UnitId target, UnitId source, bool permanent) {
  Table& r = *c.rec;
  if (u.action == "energyZero") {
    r.set(k::energy, 0);
    b.dirty.handValues = true;
  }
  if (u.action == "transform") {
    // The old card is flagged but not moved here, as place() has no branch for "transform". Its
    // replacement joins the hand if the catalogue yields one.
    r.set(k::exhausted, true);
    r.set(k::dead, true);
    if (auto fresh = cardFromCatalogue(b, u.val.asString(), false)) addCardToHand(b, *fresh);
  }
  if (u.tempRetain) r.set(k::tempRetain, true);
  if (u.action == "hold") r.set(k::hold, true);
  if (u.action == "upgrade") {
    // A battle card is upgraded through the battle by its id; a run-deck card has no id, so its
    // record is upgraded directly.
    if (c.id != 0)
      upgradeCard(b, c.id);
    else
      vm::upgradeCard(r);
    if (permanent) {
      toast(b, textWith("card_upgraded", "TAG", r.str(k::tag)));
    }
  }
  // Both limits matter: `repeats` bounds this loop, while playsLeft() also counts plays made by
  // nested effects.
  for (std::int64_t i = 0; i < std::min<std::int64_t>(u.playTimes, b.limits.repeats) && b.playsLeft(); ++i)
    ownPlay(b, c.rec, target, source, true, false);
  // Looked up after the replays, which may have moved the card or taken it out of its pile.
  if (auto card = battleCard(b, c)) {
    // The card's own word wins over the action only if it names one of the four placements. With
    // an action such as "copy" and no such word, the card stays where it is.
    std::string how = r.str(k::rewriteOnUseAction);
    if (!placing(how)) how = u.action;
    place(b, how, *card, source);
  }
  if (u.onNegativeCard && (cardType(r) == CTYPE_STATUS || cardType(r) == CTYPE_CURSE))
    ownPlay(b, u.onNegativeCard, target, source, true, false);
  if (u.changePick) {
    for (const auto& [field, v] : u.changePick->fields()) {
      // A cost is only ever lowered: setting 1 on a card that costs 3 applies, setting 2 on one
      // that costs 1 is skipped, and an X cost is kept. `energyTemp` is compared with `energy`
      // too.
      if (field == k::energy || field == k::energyTemp) {
        const Value cost = r.get(k::energy);
        if (isX(cost) || !v.isNumber() || !(v.asNumber() < cost.asNumber())) continue;
      }
      r.set(field, v);
    }
    b.dirty.handValues = true;
  }
  if (u.addPick) {
    for (const auto& [field, v] : u.addPick->fields())
      if (v.isNumber()) raise(r, field, v.asNumber());
    b.dirty.handValues = true;
  }
  if (u.action == "copy") {
    for (std::int64_t i = 0; i < std::min<std::int64_t>(u.copies, b.limits.cardsPerEffect); ++i) {
      // Copied from the record as it is now, so copies carry the upgrade and field changes made
      // above. Each pass makes a record of its own, so copies can later change separately.
      TableRef copy = copyCardForRun(r);
      copy->remove(k::dead);
      if (u.nextTurn) {
        // Queued for the source's next turn, which puts it into the hand.
        TableRef hand = Table::list({copy});
        TableRef add = Table::make();
        add->set(k::hand, hand);
        TableRef queued = Table::make();
        queued->set(k::range, k::self.str());
        queued->set(k::addCardsObj, add);
        Unit& s = b.unit(source);
        s.nextTurn.push_back(queued);
        // The stack mirrors the length of the queue and must be set again whenever an entry is
        // added.
        setStack(b, source, b.stats.k().nextCards, static_cast<double>(s.nextTurn.size()));
      } else {
        addCardToHand(b, makeCard(b, copy));
      }
    }
  }
  if (u.onCount) useCard(b, u.onCount, target, source, false);
  // An X cost doubles the current energy, so 2 becomes 4. A numeric cost is added back as it
  // stands now: after "energyZero" that is 0.
  if (u.refund) {
    const Value cost = r.get(k::energy);
    if (isX(cost))
      setEnergy(b, b.energy * 2);
    else if (cost.isNumber())
      setEnergy(b, b.energy + cost.asNumber());
  }
  b.dirty.hand = b.dirty.piles = true;
  cleanHand(b);
  refreshHand(b);
}

void thisAction(Battle& b, const UseObj& u, const ConstTableRef& carrying) {
  if (u.action == "copy") {
    TableRef copy = copyCardForRun(*carrying);
    copy->remove(k::dead);
    copy->remove(k::exhausted);
    if (u.to == k::permanent.str()) {
      // A permanent copy goes to the run deck and gets no battle id. Otherwise `to` must name a
      // pile; if it doesn't, the copy is dropped.
      b.services().addCardToRunDeck(copy);
    } else if (Pile p = pileNamed(u.to); p != Pile::None) {
      Card c = makeCard(b, copy);
      b.piles.of(p).push_back(c);
      b.log.emit(EvCard{c.id, Pile::None, p, CardMove::Created});
    }
  } else if (TableRef own = b.ownCard(carrying.get())) {
    own->remove(k::dead);
    own->remove(k::exhausted);
    CardId id = b.cardIdOf(own.get());
    Card* found = b.piles.find(id);
    // A card being played may lie in no pile, so one is built from its record. The conditional
    // yields a temporary copy, so moveCardTo gets no reference into the pile it changes.
    moveCardTo(b, found ? *found : Card{id, own, Key(own->str(k::tag)), false}, Pile::Deck);
  }
  b.dirty.hand = b.dirty.piles = true;
  refreshHand(b);
}

void recordAction(Battle& b, const UseObj& u, const ConstTableRef& carrying, UnitId target, UnitId source) {
  if (u.action == "play") {
    if (u.playRecord) useCard(b, u.playRecord, target, source, false);
    return;
  }
  // "plus" and "minus" change the carrying battle card; any other record is
  // shared (the catalogue's, a run's) and stays as it is.
  TableRef own = carrying ? b.ownCard(carrying.get()) : nullptr;
  if (!own || u.target.empty() || !u.val.isNumber()) return;
  Key field(u.target);
  double by = u.val.asNumber();
  if (u.action == "plus") {
    raise(*own, field, by);
    // "plus" can also reach the run-deck card, so the gain outlasts the battle; the floor `min`
    // applies to "minus" alone.
    if (u.permanent)
      if (Table* deck = runDeckCard(b, *own)) raise(*deck, field, by);
  } else if (u.action == "minus") {
    raise(*own, field, -by, u.min);
  }
  b.dirty.handValues = true;
}

std::vector<Candidate> candidates(Battle& b, const UseObj& u) {
  std::vector<Candidate> out;
  auto consider = [&](CardId id, const TableRef& rec, bool fromHand) {
    if (!rec || !u.filter.passes(*rec)) return;
    // Dead cards still in the hand can't be picked by naming the hand, but "all" lets them
    // through.
    if (fromHand && u.target != "all" && rec->flag(k::dead)) return;
    if (u.action == "upgrade" && !canUpgrade(*rec)) return;
    out.push_back({id, rec});
  };
  if (u.target == k::permanent.str()) {
    if (TableRef deck = b.run->tbl(k::deck))
      for (const Value& v : deck->items()) consider(0, deck->writableRef(v), false);
  } else {
    std::vector<Pile> piles;
    if (u.target == "all") {
      piles = {Pile::Deck, Pile::Draw, Pile::Hand};
      if (u.action != "discard") piles.push_back(Pile::Trash);
    } else if (Pile p = pileNamed(u.target); p != Pile::None) {
      piles = {p};
    }
    for (Pile p : piles)
      for (const Card& c : b.piles.of(p)) consider(c.id, c.rec, p == Pile::Hand);
  }
  // Keeps the last entries: with five cards and a limit of 2, the first three go and the reverse
  // below leaves the fifth, then the fourth. A limit of 0 empties the list; a negative one trims
  // nothing but still reverses.
  if (u.limit && *u.limit >= 0 && out.size() > static_cast<std::size_t>(*u.limit))
    out.erase(out.begin(), out.end() - *u.limit);
  if (u.limit) std::reverse(out.begin(), out.end());  // newest first
  return out;
}

}  // namespace

void onUseHandler(Battle& b, const Table& useObj, const ConstTableRef& carrying, UnitId target, UnitId source,
                  DecisionKind kind) {
  UseObj u = readUseObj(useObj);
  if (!u.isPileAction()) {
    recordAction(b, u, carrying, target, source);
    return;
  }
  if (!isCardAction(u.action) || (target != b.hero && source != b.hero)) return;
  if (u.target == "this") {
    if (carrying) thisAction(b, u, carrying);
    return;
  }
  std::vector<Candidate> list = candidates(b, u);
  if (list.empty()) {
    toast(b, "nothing_to_pick_from");
    return;
  }
  const bool permanent = u.target == k::permanent.str();
  // Captures by value, since a decision may call it long after this function has returned.
  auto act = [u, target, source, permanent](Battle& bb, const std::vector<Candidate>& chosen) {
    for (const Candidate& c : chosen) {
      // A battle card that left the battle meanwhile is skipped.
      if (c.id != 0 && !bb.piles.find(c.id) && !bb.isCardRecord(c.rec.get())) continue;
      actOnChosen(bb, u, c, target, source, permanent);
    }
  };
  if (u.amount.kind == Amount::Kind::Random) {
    // The result less one is an index, so upTo(n) has to yield 1 to n. The list is not empty here.
    act(b, {list[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(list.size())) - 1)]});
    return;
  }
  // With no real choice no window opens: a forced pick of 3 from two cards takes both.
  if (u.amount.kind == Amount::Kind::All ||
      (u.force && list.size() <= static_cast<std::size_t>(std::max<std::int64_t>(0, u.amount.n)))) {
    act(b, list);
    return;
  }
  Decision d;
  d.kind = kind;
  int n = static_cast<int>(std::clamp<std::int64_t>(u.amount.n, 0, b.limits.cardsPerEffect));
  // A forced pick reaches this point only when the list is longer than the amount, so the minimum
  // can be met. An unforced one may be answered with no cards.
  d.minPicks = u.force ? n : 0;
  d.maxPicks = n;
  d.upgrade = u.action == "upgrade";
  d.title = u.action;
  // Filled in the order of `list`, because the picks come back as positions that index it.
  for (const Candidate& c : list) {
    if (permanent)
      d.records.push_back(c.rec);
    else
      d.cards.push_back(c.id);
  }
  b.openDecision(std::move(d), [act, list](Battle& bb, const Decision&, const Picks& picks) {
    std::vector<Candidate> chosen;
    for (int p : picks) chosen.push_back(list[static_cast<std::size_t>(p)]);
    act(bb, chosen);
  });
}

void onHand(Battle& b, const Table& handObj, UnitId target, UnitId source) {
  HandObj h = readHandObj(handObj);
  // Ids are copied first because moves and events below change the hand. The walk runs from the
  // last card to the first, and each card is looked up again and skipped if it has left the hand
  // or died.
  std::vector<CardId> order;
  for (const Card& c : b.piles.hand) order.push_back(c.id);
  int count = 0;
  for (std::size_t i = order.size(); i-- > 0;) {
    Pile where;
    Card* found = b.piles.find(order[i], &where);
    if (!found || where != Pile::Hand || found->rec->flag(k::dead) || !h.selects(*found->rec)) continue;
    // A copy, since moveCardTo changes the pile `found` points into.
    Card c = *found;
    if (h.action == "discard") {
      c.rec->set(k::dead, true);
      moveCardTo(b, c, Pile::Draw);
    } else if (h.action == "exhaust") {
      c.rec->set(k::exhausted, true);
      c.rec->set(k::dead, true);
      fire(b, source, k::exhausted, source);
    }
    // An action other than "discard" or "exhaust" leaves the card alone but still counts it for
    // `onCount`.
    ++count;
  }
  b.dirty.hand = b.dirty.piles = true;
  refreshHand(b);
  if (h.onCount)
    for (int i = 0; i < count && b.playsLeft(); ++i) useCard(b, h.onCount, target, source, false);
}

void onConditionsHandler(Battle& b, const Table& rec, UnitId target, UnitId source, bool eventable) {
  OnConditions oc = readOnConditions(rec);
  const UnitId examined = oc.onSelf ? source : target;
  const auto& conds = b.stats.conditions();
  for (std::size_t i = 0; i < conds.size(); ++i) {
    const ConditionInfo& c = conds[i];
    // Read afresh for each condition, so stacks changed by an earlier condition's plays are seen.
    const double n = b.unit(examined).stat(c.stat);
    if (n == 0 || !oc.selects(*c.record)) continue;
    // Taken before the action, so purging 4 stacks still plays `onStack` four times. Negative
    // stacks count by size for "play", while `onStack` needs a positive value.
    const int stacks = static_cast<int>(std::min(std::fabs(n), static_cast<double>(b.limits.repeats)));
    if (oc.action == "purge") {
      setStack(b, examined, c.stat, 0);
      if (c.c.onExpire) playCard(b, c.c.onExpire, examined, examined, false, false);
    } else if (oc.action == "add") {
      setStack(b, examined, c.stat, n + oc.add);
    } else if (oc.action == "play" && c.c.play) {
      playCard(b, c.c.play, target, source, false, false, stacks);
    }
    if (oc.onCount) playCard(b, oc.onCount, target, source, false, eventable);
    if (oc.onStack && n > 0)
      for (int j = 0; j < stacks && b.playsLeft(); ++j) playCard(b, oc.onStack, target, source, false, eventable);
  }
  refreshHP(b, examined);
}

void handleCardsAttrsManipulations(Battle& b, const ConstTableRef& card, const Table& change, UnitId target,
                                   UnitId source) {
  AttrChange a = readAttrChange(change);
  // An `onUse` replaces the deltas: when it is present, none of them are applied.
  if (a.onUse) {
    onUseHandler(b, *a.onUse, card, target, source);
    return;
  }
  TableRef own = card ? b.ownCard(card.get()) : nullptr;
  if (!own) return;
  Table* deck = a.permanent ? runDeckCard(b, *own) : nullptr;
  for (const auto& [field, delta] : a.deltas) {
    raise(*own, field, delta);
    // The run-deck card keeps its cost in 0..9 as the battle copy does.
    if (deck) raise(*deck, field, delta);
  }
  b.dirty.handValues = true;
}

bool tryIfStatement(const Battle& b, const Table& r, UnitId id) {
  const Unit& u = b.unit(id);
  auto stat = [&](const std::string& name) -> Value {
    if (name == k::dead.str()) return Value(u.dead);
    if (name == k::played_last_card_ctype.str()) return Value(u.lastPlayedCtype);
    return Value(b.stat(id, Key(name)));
  };
  // Values that aren't numbers count as 1 when truthy and 0 otherwise, so `dead` can be compared
  // like a stack.
  auto number = [](const Value& v) { return v.isNumber() ? v.asNumber() : (v.truthy() && !v.isNumber() ? 1.0 : 0.0); };
  bool result = false;
  if (const Value* c = r.find(k::condition); c && c->isString()) {
    Value v = stat(c->asString());
    // `more` is a strict comparison and wins over `val`; with neither, a nonzero value passes.
    // `val` compares by its own type, so a bool tests truthiness.
    if (const Value* more = r.find(k::more); more && more->isNumber())
      result = number(v) > more->asNumber();
    else if (const Value* val = r.find(k::val); val && !val->isNil())
      result =
          val->isNumber() ? number(v) == val->asNumber() : (val->isBool() ? v.truthy() == val->asBool() : v == *val);
    else
      result = number(v) != 0;
  }
  if (const Value* c = r.find(k::czero); c && c->isString()) result = number(stat(c->asString())) == 0;
  if (const Value* c = r.find(k::intend); c && c->isString() && u.hasIntends)
    result = std::find(u.intends.begin(), u.intends.end(), Key(c->asString())) != u.intends.end();
  const double hp = b.hp(id), hpmax = b.hpmax(id);
  // `hpLess` and `hpMore` are percentages of the maximum, `hpLessEx` is plain HP: with a maximum
  // of 80, an `hpLess` of 50 holds at 40 HP or less.
  if (const Value* v = r.find(k::hpLess); v && v->isNumber()) result = hp <= hpmax * v->asNumber() / 100;
  if (const Value* v = r.find(k::hpLessEx); v && v->isNumber()) result = hp <= v->asNumber();
  if (const Value* v = r.find(k::hpMore); v && v->isNumber()) result = hp >= hpmax * v->asNumber() / 100;
  return result;
}

void ifStep(Battle& b, const Table& rec, UnitId target, UnitId source, bool eventable) {
  // The source's branch is applied before the target is tested, so the second test sees what the
  // first one changed.
  const std::pair<const Key*, UnitId> tests[] = {{&k::ifSelf, source}, {&k::ifEnemy, target}};
  for (const auto& [key, tested] : tests) {
    ConstTableRef test = rec.tbl(*key);
    if (!test) continue;
    // The branch played when the test holds carries no tests of its own (a
    // copy without them: the shared record keeps them); `otherwise` keeps its.
    ConstTableRef branch = tryIfStatement(b, *test, tested) ? readIfStatement(*test).play : test->tbl(k::otherwise);
    if (!branch) continue;
    const Value* r = branch->find(k::range);
    bool self = r && r->isString() && r->asString() == k::self.str();
    useCard(b, branch, self ? source : target, source, eventable);
  }
}

void installCardActions(Battle& b) {
  // The hooks hand over a Card, but the handlers take its record; onUseHandler runs with its
  // default decision kind.
  b.hooks.onUse = [](Battle& bb, const Table& use, const Card& card, UnitId target, UnitId source) {
    onUseHandler(bb, use, card.rec, target, source);
  };
  b.hooks.attrChange = [](Battle& bb, const Table& change, const Card& card, UnitId target, UnitId source) {
    handleCardsAttrsManipulations(bb, card.rec, change, target, source);
  };
}

}  // namespace vm::battle
