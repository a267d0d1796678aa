// The battle piles and drawing. A battle card is an id with its own record
// (a copy of its run-deck card, never shared with the run deck or the
// catalogue); its marks (`dead`, `exhausted`, `hold`, `tempRetain`,
// `energyTemp`) live in that record, as the run stores it. The draw pile's
// top is the END of its list. Every move is logged as an EvCard.
//
// Operations (all on the battle's piles, hero the player):
//   shuffleDeck, refillDeck, drawCard, drawCards, addCardToHand,
//   addCardToDeck, moveCardTo, handlePlayedCard, cleanHand, discardHand,
//   upgradeCard; makeCard gives a new card its id.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "battle/battle_events.h"
#include "framework/value.h"

namespace vm::battle {

class Battle;

struct Card {
  CardId id = 0;
  TableRef rec;
  Key tag;              // the record's tag, the event fired when it joins the hand
  bool played = false;  // played from the hand: a played power leaves the battle
};

struct Piles {
  std::vector<Card> deck, draw, hand, trash;  // draw pile, discard pile, hand, exhaust pile
  std::vector<Card>& of(Pile p);
  const std::vector<Card>& of(Pile p) const;
  // The card of an id and where it is (searched in the order deck, draw,
  // hand, trash); nothing when it is in no pile.
  Card* find(CardId id, Pile* where = nullptr);
  std::size_t liveInHand() const;  // hand cards not marked `dead`
};

// The pile a word of the data names ("deck" the draw pile, "draw" the
// discard pile, "hand", "trash" the exhaust pile); None for any other.
Pile pileNamed(std::string_view name);

// A battle card for a record the battle owns (no copy is made).
Card makeCard(Battle& b, TableRef rec);

void shuffleDeck(Battle& b);
void refillDeck(Battle& b);
// ifDraw: an effect record with a `ctype`, played on the hero for each drawn
// card of that type. onlyKeepZero: a drawn card that does not cost 0 is
// marked dead at once (it leaves at the next clean-up).
void drawCard(Battle& b, bool innate = false, const ConstTableRef& ifDraw = nullptr, bool onlyKeepZero = false);
// count: nothing is the turn's draw (`drawPower`, plus `drawPowerStart` on
// turn 1); one fewer while the hero holds `drawless`.
void drawCards(Battle& b, std::optional<int> count = std::nullopt, bool innate = false,
               const ConstTableRef& ifDraw = nullptr, bool onlyKeepZero = false);
void addCardToHand(Battle& b, const Card& card);
void addCardToDeck(Battle& b, const Card& card);
void moveCardTo(Battle& b, const Card& card, Pile to);
void handlePlayedCard(Battle& b, Card card);
void cleanHand(Battle& b);
void discardHand(Battle& b);
bool upgradeCard(Battle& b, CardId id);

// Writes the piles, turn and energy into the run's battle record
// (`login_obj.game`), sharing the card records.
void storePilesInRun(Battle& b);

}  // namespace vm::battle
