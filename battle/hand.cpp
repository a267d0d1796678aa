/*
 * Keeps the hero's counters and the hand cards' records in step with the hand, and lowers card
 * costs when a discount's moment comes. Callers that change the hand call refreshHand, which
 * counts, applies the powers and may ask for one clean-up on the next frame. Discounts come in
 * separately through the hook set by installHandRules.
 */
#include "battle/hand.h"

#include <algorithm>

#include "battle/piles.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/keys.h"

namespace vm::battle {

void countHand(Battle& b) {
  const KnownStats& k = b.stats.k();
  double of[6] = {0, 0, 0, 0, 0, 0};
  double all = 0;
  for (const Card& c : b.piles.hand) {
    if (c.rec->flag(k::dead)) continue;
    ++all;
    if (int t = cardType(*c.rec); t >= 1 && t <= 5) ++of[t];
  }
  // Counters are set, not added to, and zeros are written too, so a counter falls back when the
  // last card of its type leaves.
  for (int t = 1; t <= 5; ++t) setStack(b, b.hero, k.card_type_hand[t], of[t]);
  setStack(b, b.hero, k.card_type_all_hand, all);
}

void applyHandPowers(Battle& b) {
  const KnownStats& k = b.stats.k();
  const Unit& hero = b.unit(b.hero);
  const bool corruption = hero.stat(k.corruption) > 0, blue = hero.stat(k.candleblue) > 0,
             red = hero.stat(k.candlered) > 0;
  if (!corruption && !blue && !red) return;
  for (const Card& c : b.piles.hand) {
    Table& r = *c.rec;
    if (r.flag(k::dead)) continue;
    const int t = cardType(r);
    if (corruption && t == CTYPE_SKILL) {
      r.set(k::energy, 0);
      r.set(k::exhaust, true);
    } else if (blue && t == CTYPE_CURSE) {
      r.remove(k::playable);
      r.set(k::harm, 1);
      r.set(k::exhaust, true);
    } else if (red && t == CTYPE_STATUS) {
      r.remove(k::playable);
      r.set(k::exhaust, true);
    }
  }
  b.dirty.handValues = true;
}

void moveExhaustedDiscards(Battle& b) {
  auto& draw = b.piles.draw;
  // Walks from the end because moving a card out shifts those behind it. The size is tested again
  // in case a move took out more than one, and the card is copied since its element goes away.
  for (std::size_t i = draw.size(); i-- > 0;)
    if (i < draw.size() && draw[i].rec->flag(k::exhausted)) moveCardTo(b, Card(draw[i]), Pile::Trash);
}

namespace {
bool exhaustedDiscard(const Battle& b) {
  return std::any_of(b.piles.draw.begin(), b.piles.draw.end(),
                     [](const Card& c) { return c.rec->flag(k::exhausted); });
}
}  // namespace

void refreshHand(Battle& b) {
  countHand(b);
  applyHandPowers(b);
  b.dirty.hand = true;
  // One pending request covers any number of hand changes in the same frame.
  if (b.handFixUpAsked || !exhaustedDiscard(b)) return;
  b.handFixUpAsked = true;
  b.clock.nextFrame([&b] {
    b.handFixUpAsked = false;
    moveExhaustedDiscards(b);
  });
}

void applyDiscount(Battle& b, Discount d, int ctype) {
  static const char* const words[] = {"attacked", "harmed", "discard", "played_ctype3"};
  if (d == Discount::PlayedCtype && ctype != CTYPE_POWER) return;
  const std::string word = words[static_cast<int>(d)];
  for (Pile p : {Pile::Deck, Pile::Draw, Pile::Hand, Pile::Trash}) {
    auto& pile = b.piles.of(p);
    for (std::size_t i = pile.size(); i-- > 0;) {
      Table& r = *pile[i].rec;
      if (r.str(k::discount) != word) continue;
      const Value cost = r.get(k::energy);
      if (d == Discount::Discard) {
        // This discount works on energyTemp and leaves energy as it is. A card of cost 2 gets
        // energyTemp 1 at the first discard and 0 at the second, since a present energyTemp is the
        // starting point.
        const Value temp = r.get(k::energyTemp);
        double from = temp.isNumber() ? temp.asNumber() : cost.asNumber();
        if (!temp.isNumber() && !cost.isNumber()) continue;
        r.set(k::energyTemp, std::max(from - 1, 0.0));
      } else if (cost.isNumber()) {
        r.set(k::energy, std::max(cost.asNumber() - 1, 0.0));
      }
      b.dirty.handValues = true;
    }
  }
}

void installHandRules(Battle& b) {
  b.hooks.discount = [](Battle& bb, Discount d, int ctype) { applyDiscount(bb, d, ctype); };
}

}  // namespace vm::battle
