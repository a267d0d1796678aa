// The run deck (`login_obj.deck`) and its operations: cards join it, are
// counted and removed, transformed and upgraded; the recent changes the
// map flies into the deck button; and the card view's refresh.
//
//   addCard("Strike");                    // a run copy of the catalogue card
//   addCardObj(copy);                     // false: a negated curse stayed out
//   removeCardObj(picked);                // the very record the player picked
//   upgradeCard(card, view, true);        // logged for the map's animation
//   transformCard(card, view);            // the record becomes another card
//
// A deck card is its record: two copies of one card are two entries, and
// the operations that take a card find it by identity, never by tag. Run
// copies share nothing with the catalogue (copyCardForRun), so an upgrade
// or a transform never reaches a catalogue card.
//
// `vell.cards_log` lists the recent changes as {obj = card, force = flag};
// clearCardsLog() keeps only the forced ones.
#pragma once

#include <string_view>

#include "core/run_face.h"
#include "framework/value.h"

namespace vm {

// A card joins the deck. A curse while `curses_negated` is above 0 uses
// one negation up and stays out (false: no event, no mark). Otherwise a
// curse fires the run event "cursed"; an attack, skill or power joins
// upgraded under `autoupgradeattacks`/`skills`/`powers`; a card with
// `addRelic` brings the relic "Stance Keeper"; the card is appended, logged
// and, outside sandbox runs, marked "card_<id>" = 2 in the profile. True
// when it joined.
bool addCardObj(const TableRef& card);
// A run copy of the catalogue card of the tag through addCardObj; a tag
// the catalogue has no card for toasts "missing card:<tag>" (false).
bool addCard(std::string_view tag);

// The profile's library mark of a card or relic: "<prefix><text id of the
// tag>" = 2 in `unlocks` ("card_", "item_"); the callers leave sandbox runs
// out.
void markUnlocked(std::string_view prefix, std::string_view tag);

// Deck cards of a tag, walked from the last to the first.
int countCardsByTag(std::string_view tag);
// Removes every deck card of the tag; how many went (0: nothing changed).
int removeCardByTag(std::string_view tag);
// Removes this record from the deck; false when the deck does not hold it.
bool removeCardObj(const TableRef& card);

// The record becomes a random other catalogue card of its class (of the
// run's class for a card of class "any"), any rarity, never "any" and never
// its own tag; it keeps its place in the deck, joins the auto-upgrades and
// is logged. False, with the card unchanged and a console line, when its
// class has no other such card.
bool transformCard(const TableRef& card, DeckCardView* mc = nullptr);

// The upgrade rule of the catalogue (level, `unlimited`, `onUpgrade` with
// "null" and the cost that never rises) on a deck or reward card; with
// `event` the change is logged; a given view still on screen shows the
// card again. False when the card may not be upgraded.
bool upgradeCard(const TableRef& card, DeckCardView* mc, bool event = false);

// The recent deck changes (`vell.cards_log`).
TableRef cardsLog();
void addCardAni(const TableRef& card, bool force = false);
void clearCardsLog();
// Removing a card has no animation.
inline void removeCardAni(const TableRef&) {}

}  // namespace vm
