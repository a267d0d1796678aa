/*
 * Moves battle cards between the four vectors of `b.piles` and tells the rest of the battle about
 * it. A card travels from the deck through toHand into the hand, and handlePlayedCard later picks
 * where it goes, taking a card that cleanHand or discardHand has already lifted out. Moves from
 * pile to pile end in `moved`, which logs them and refreshes the hand. Card effects and events run
 * in the middle of these operations and may change the same piles, so the code works on copies and
 * looks cards up again by id.
 */
#include "battle/piles.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/dispatch.h"
#include "battle/hand.h"
#include "content/keys.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"

namespace vm::battle {

// Any value beyond the first three, Pile::None included, yields the exhaust pile, so a caller has
// to rule out None itself.
std::vector<Card>& Piles::of(Pile p) {
  switch (p) {
    case Pile::Deck: return deck;
    case Pile::Draw: return draw;
    case Pile::Hand: return hand;
    default: return trash;
  }
}

const std::vector<Card>& Piles::of(Pile p) const { return const_cast<Piles*>(this)->of(p); }

// The pointer goes into a pile's vector and lasts only until that pile changes.
Card* Piles::find(CardId id, Pile* where) {
  for (Pile p : {Pile::Deck, Pile::Draw, Pile::Hand, Pile::Trash})
    for (auto& c : of(p))
      if (c.id == id) {
        if (where) *where = p;
        return &c;
      }
  if (where) *where = Pile::None;
  return nullptr;
}

std::size_t Piles::liveInHand() const {
  return static_cast<std::size_t>(
      std::count_if(hand.begin(), hand.end(), [](const Card& c) { return !c.rec->flag(k::dead); }));
}

Pile pileNamed(std::string_view name) {
  if (name == k::deck.str()) return Pile::Deck;
  if (name == k::draw.str()) return Pile::Draw;
  if (name == k::hand.str()) return Pile::Hand;
  if (name == k::trash.str()) return Pile::Trash;
  return Pile::None;
}

// A null record becomes an empty table, which gives an empty tag. The record is registered by
// address, and the first card to name an `onEvent` event also drops that event's entry from
// `heard_`, so nothing kept there from before this card survives.
Card makeCard(Battle& b, TableRef rec) {
  if (!rec) rec = Table::make();
  Card c{b.nextCardId++, rec, Key(rec->str(k::tag)), false};
  b.cardRecords_.emplace(rec.get(), std::make_pair(c.id, rec));
  if (TableRef onEvent = rec->tbl(k::onEvent))
    if (const Value* e = onEvent->find(k::event); e && e->isString() && b.handEvents_.insert(Key(e->asString())).second)
      b.heard_.erase(Key(e->asString()));
  return c;
}

namespace {

// Touches no pile itself: callers change the vectors first, so that refreshHand sees the new
// state.
void moved(Battle& b, const Card& c, Pile from, Pile to, CardMove how) {
  b.log.emit(EvCard{c.id, from, to, how});
  b.dirty.piles = true;
  if (from == Pile::Hand || to == Pile::Hand || to == Pile::Draw) refreshHand(b);
}

// Takes a card out of a pile, searching from the end; false when absent.
bool takeFrom(std::vector<Card>& pile, CardId id) {
  for (auto it = pile.rbegin(); it != pile.rend(); ++it)
    if (it->id == id) {
      // A reverse iterator's base() is one element further on, so the step forward first makes it
      // name the match itself. With the match at index 2 of 3, base() alone would be the end.
      pile.erase(std::next(it).base());
      return true;
    }
  return false;
}

// The list shuffle of the helper library, drawing from the battle's generator.
void shuffleList(std::vector<Card>& list, Rng& rng) {
  for (std::size_t n = list.size(); n >= 2; --n) {
    // upTo counts from 1, hence the k - 1 below. At n = 3 a roll of 1 swaps the last of three
    // cards with the first; a roll of 3 leaves it in place.
    auto k = static_cast<std::size_t>(rng.upTo(static_cast<std::int64_t>(n)));
    std::swap(list[n - 1], list[k - 1]);
  }
}

bool isPower(const Table& rec) { return cardType(rec) == CTYPE_POWER; }

void toHand(Battle& b, const Card& card, Pile from, CardMove how);

}  // namespace

void shuffleDeck(Battle& b) {
  // Each pass takes size - 1 rolls, so 10 cards use 27 in all; another number of passes would
  // shift the battle's later rolls.
  for (int i = 0; i < 3; ++i) shuffleList(b.piles.deck, b.rng);
  b.log.emit(EvCard{0, Pile::Deck, Pile::Deck, CardMove::Shuffled});
}

void refillDeck(Battle& b) {
  while (!b.piles.draw.empty()) {
    Card c = b.piles.draw.front();
    b.piles.draw.erase(b.piles.draw.begin());
    b.piles.deck.push_back(c);
    moved(b, c, Pile::Draw, Pile::Deck, CardMove::Moved);
  }
  shuffleDeck(b);
  // A count rather than a flag, because an answer to the event may draw and refill again inside
  // this one; drawCard reads it.
  ++b.refilling;
  fire(b, b.hero, k::shuffle, b.hero);
  --b.refilling;
}

void drawCard(Battle& b, bool innate, const ConstTableRef& ifDraw, bool onlyKeepZero) {
  // A draw made by an answer to the refill's own "shuffle" finds nothing to
  // refill from when both piles are empty: it draws nothing instead of
  // refilling (and announcing a shuffle) again without end.
  if (b.piles.deck.empty() && !(b.refilling > 0 && b.piles.draw.empty())) refillDeck(b);
  auto& deck = b.piles.deck;
  // Still empty when there was nothing to refill from, or when an answer to the shuffle used the
  // cards up.
  if (deck.empty()) return;
  std::size_t at = deck.size() - 1;
  if (innate)
    for (std::size_t i = deck.size(); i-- > 0;)
      if (deck[i].rec->flag(k::innate)) {
        // The search runs from the top down: with innate cards at 1 and 3 of five, 3 is drawn.
        // With none, the top card stays chosen.
        at = i;
        break;
      }
  Card c = deck[at];
  deck.erase(deck.begin() + static_cast<std::ptrdiff_t>(at));
  Table& r = *c.rec;
  // moveCardTo carries a record's marks along, so a card can arrive here still dead, and cleanHand
  // would take it straight out of the hand.
  r.remove(k::dead);
  r.remove(k::energyTemp);
  c.played = false;
  if (b.unit(b.hero).stat(b.stats.k().confuse) > 0) r.set(k::energy, static_cast<double>(b.rng.range(0, 4)));
  // Until toHand below, the card is in no pile, so Piles::find does not see it during these plays.
  if (TableRef use = r.tbl(k::onDraw); use && b.hooks.onUse) b.hooks.onUse(b, *use, c, b.hero, b.hero);
  if (ifDraw && cardType(r) != 0 && ifDraw->num(k::ctype) == cardType(r))
    ownPlay(b, ifDraw, b.hero, b.hero, true, false);
  toHand(b, c, Pile::Deck, CardMove::Drawn);
  if (onlyKeepZero) {
    // Read after toHand, so a cost changed by the draw's events counts. A cost that is not a
    // number marks the card dead too.
    Value cost = costToPay(r);
    if (!(cost.isNumber() && cost.asNumber() == 0)) r.set(k::dead, true);
  }
}

void drawCards(Battle& b, std::optional<int> count, bool innate, const ConstTableRef& ifDraw, bool onlyKeepZero) {
  int n = count ? *count
                : static_cast<int>(b.run->num(k::drawPower, 5) +
                                   (b.turn == 1 ? b.run->num(k::drawPowerStart) : 0));
  // Any height of `drawless` costs one card, from an explicit count as well: a `drawPower` of 5
  // with 2 extra on turn 1 gives 7, then 6. Zero or less draws nothing.
  if (b.unit(b.hero).stat(b.stats.k().drawless) > 0) --n;
  for (int i = 0; i < n; ++i) drawCard(b, innate, ifDraw, onlyKeepZero);
  b.dirty.piles = true;
}

void addCardToHand(Battle& b, const Card& card) { toHand(b, card, Pile::None, CardMove::ToHand); }

namespace {

void toHand(Battle& b, const Card& cardRef, Pile from, CardMove how) {
  const Card card = cardRef;  // the caller's reference may point into a pile that changes here
  const Table& r = *card.rec;
  // The events fire before the card is put in the hand, so their answers act on the hand without a
  // newly drawn card.
  if (!card.tag.str().empty()) fire(b, b.hero, card.tag, b.hero);
  fire(b, b.hero, k::addedCtype(cardType(r)), b.hero);
  std::int64_t lvl = cardLevel(r);
  // A copy, since each event fired in the loop may change the real hand. Two cards of the same tag
  // and level fire the event twice.
  std::vector<Card> hand = b.piles.hand;
  for (auto it = hand.rbegin(); it != hand.rend(); ++it)
    if (it->id != card.id && it->tag == card.tag && cardLevel(*it->rec) == lvl)
      fire(b, b.hero, k::samecardinhand, b.hero);
  for (Pile p : {Pile::Deck, Pile::Draw, Pile::Hand, Pile::Trash}) {
    auto& pile = b.piles.of(p);
    auto before = pile.size();
    // Removed from every pile only now, after the events, so the card cannot end up in two places.
    // A caller that passed None gets the first pile it was found in as the origin.
    std::erase_if(pile, [&](const Card& c) { return c.id == card.id; });
    if (pile.size() != before && from == Pile::None) from = p;
  }
  b.piles.hand.push_back(card);
  moved(b, card, from, Pile::Hand, how);
  b.dirty.hand = true;
}

}  // namespace

void addCardToDeck(Battle& b, const Card& card) {
  // Unlike toHand, no pile is searched for the card first, so it must not be in one already.
  b.piles.deck.push_back(card);
  moved(b, card, Pile::None, Pile::Deck, CardMove::OnTop);
}

void moveCardTo(Battle& b, const Card& cardRef, Pile to) {
  const Card card = cardRef;  // the caller's reference may point into a pile that changes here
  Pile from = Pile::None;
  for (Pile p : {Pile::Deck, Pile::Draw, Pile::Hand, Pile::Trash}) {
    auto& pile = b.piles.of(p);
    auto it = std::find_if(pile.rbegin(), pile.rend(), [&](const Card& c) { return c.id == card.id; });
    if (it == pile.rend()) continue;
    // Only hand to discard pile counts as discarding; the discount, the `onDiscard` play and the
    // event come while the card is still in the hand.
    if (p == Pile::Hand && to == Pile::Draw) {
      if (b.hooks.discount) b.hooks.discount(b, Discount::Discard, 0);
      if (TableRef onDiscard = card.rec->tbl(k::onDiscard)) ownPlay(b, onDiscard, b.hero, b.hero, true, false);
      fire(b, b.hero, k::discard, b.hero);
    }
    // Searches again by id, because the discard effects may have changed the pile and left `it`
    // invalid.
    takeFrom(pile, card.id);
    if (from == Pile::None) from = p;
  }
  b.piles.of(to).push_back(card);
  moved(b, card, from, to, CardMove::Moved);
  if (from == Pile::Hand || to == Pile::Hand) b.dirty.hand = true;
}

// Expects a card already taken out of the hand. The cases are tried in order: played power,
// retained, exhausted, rebound, discarded.
void handlePlayedCard(Battle& b, Card card) {
  Table& r = *card.rec;
  const bool dead = r.flag(k::dead);
  // Only a power that was played leaves the battle; one marked dead by a
  // hand action or a draw rule goes on like any other card.
  if (dead && card.played && isPower(r)) {
    moved(b, card, Pile::Hand, Pile::None, CardMove::LeftBattle);
    return;
  }
  const Unit& hero = b.unit(b.hero);
  // A dead card is not retained even with `retain`. `tempRetain` is used up here, while `retain`
  // holds again next time.
  if (!dead && (r.flag(k::retain) || r.flag(k::tempRetain))) {
    r.remove(k::tempRetain);
    b.piles.hand.push_back(card);
    if (TableRef change = r.tbl(k::onRetain); change && b.hooks.attrChange)
      b.hooks.attrChange(b, *change, card, b.hero, b.hero);
    // Comes after `onRetain`, so it lowers the changed cost, and the new cost stays in the record:
    // with a stack of 1, a cost of 3 becomes 2, then 1 at the next retain, never below 0.
    if (double cheap = hero.stat(b.stats.k().cheapretainer); cheap > 0) {
      Value cost = r.get(k::energy);
      if (cost.isNumber()) r.set(k::energy, std::max(0.0, cost.asNumber() - cheap));
    }
    moved(b, card, Pile::Hand, Pile::Hand, CardMove::Retained);
    return;
  }
  r.remove(k::dead);
  card.played = false;
  if (r.flag(k::exhausted)) {
    if (TableRef onExhaust = r.tbl(k::onExhaust)) ownPlay(b, onExhaust, b.hero, b.hero, true, false);
    b.piles.trash.push_back(card);
    moved(b, card, Pile::Hand, Pile::Trash, CardMove::Exhausted);
  } else if (hero.stat(b.stats.k().rebound) > 0) {
    // Each card sent this way spends one `rebound`, and the end of the deck is its top, so it is
    // the next to be drawn. An exhausted card spends none.
    setStack(b, b.hero, b.stats.k().rebound, hero.stat(b.stats.k().rebound) - 1);
    b.piles.deck.push_back(card);
    moved(b, card, Pile::Hand, Pile::Deck, CardMove::Rebound);
  } else {
    b.piles.draw.push_back(card);
    moved(b, card, Pile::Hand, Pile::Draw, CardMove::Discarded);
  }
}

void cleanHand(Battle& b) {
  auto& hand = b.piles.hand;
  for (std::size_t i = hand.size(); i-- > 0;) {
    // Handling a card can play effects that shorten the hand, so the index is checked again: if
    // five cards become two after index 3, index 2 is skipped and the walk goes on at 1.
    if (i >= hand.size() || !hand[i].rec->flag(k::dead)) continue;
    Card c = hand[i];
    hand.erase(hand.begin() + static_cast<std::ptrdiff_t>(i));
    handlePlayedCard(b, c);
  }
  b.dirty.hand = true;
}

void discardHand(Battle& b) {
  if (b.unit(b.hero).stat(b.stats.k().retainhand) > 0) return;
  // Retained cards come back at the end of the hand while the walk goes on
  // below them, so the walk covers the cards that were there at its start.
  std::vector<CardId> order;
  for (const Card& c : b.piles.hand) order.push_back(c.id);
  for (std::size_t i = order.size(); i-- > 0;) {
    auto& hand = b.piles.hand;
    auto it = std::find_if(hand.begin(), hand.end(), [&](const Card& c) { return c.id == order[i]; });
    // The `onTurn` play of a card handled earlier may have taken this one away.
    if (it == hand.end()) continue;
    Table& r = *it->rec;
    // `hold` keeps the card in place for one discard, with neither its `onTurn` play nor
    // handlePlayedCard.
    if (r.flag(k::hold)) {
      r.remove(k::hold);
      continue;
    }
    // Copied before the erase, which invalidates `it`; `r` still refers to the record that `c`
    // holds.
    Card c = *it;
    hand.erase(it);
    if (r.flag(k::ethereal) && !r.flag(k::dead)) {
      r.set(k::exhausted, true);
      fire(b, b.hero, k::exhausted, b.hero);
    }
    if (TableRef onTurn = r.tbl(k::onTurn)) ownPlay(b, onTurn, b.hero, b.hero, true, false);
    handlePlayedCard(b, c);
  }
  b.dirty.piles = b.dirty.hand = true;
}

bool upgradeCard(Battle& b, CardId id) {
  Card* c = b.piles.find(id);
  if (!c) return false;
  bool done = vm::upgradeCard(*c->rec);
  if (done) {
    // The card keeps its own copy of the tag, which toHand fires and compares, so it must follow
    // the upgraded record.
    c->tag = Key(c->rec->str(k::tag));
    b.dirty.hand = true;
  }
  return done;
}

void storePilesInRun(Battle& b) {
  TableRef game = b.run->tbl(k::game);
  if (!game) {
    game = Table::make();
    b.run->set(k::game, game);
  }
  // Keeps the order, so the last record of the deck is its top. Card ids and `played` are not
  // stored.
  auto list = [](const std::vector<Card>& pile) {
    TableRef t = Table::make();
    t->readAsArray = true;
    for (const Card& c : pile) t->push(c.rec);
    return t;
  };
  game->set(k::deck, list(b.piles.deck));
  game->set(k::draw, list(b.piles.draw));
  game->set(k::hand, list(b.piles.hand));
  game->set(k::trash, list(b.piles.trash));
  game->set(k::energy, b.energy);
  TableRef stats = Table::make();
  stats->set(k::turn, b.turn);
  stats->set(k::turn_gid, b.turnSide);
  game->set(k::stats, stats);
}

}  // namespace vm::battle
