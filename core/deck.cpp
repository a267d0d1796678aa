/*
 * Changes the deck of the current run, which lives as a list in login_obj(). Cards are tables
 * shared by reference: upgrades and transformations edit them in place, so the deck needs no
 * replacing. addCard() copies a catalogue card and passes it to addCardObj(), which applies the
 * run's effects on new cards. Additions, transformations and announced upgrades also go to a
 * separate cards log.
 */
#include "core/deck.h"

#include <string>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikLang.h"

namespace vm {

namespace {

TableRef runDeck() { return runListField(*login_obj(), k::deck); }

// The run's auto-upgrade of a card type: the card comes in upgraded.
void autoUpgrade(const TableRef& card) {
  const Table& run = *login_obj();
  // The last argument is false because the callers log the card themselves; true would log it
  // twice.
  const int type = cardType(*card);
  if ((type == CTYPE_ATTACK && run.flag(k::autoupgradeattacks)) ||
      (type == CTYPE_SKILL && run.flag(k::autoupgradeskills)) ||
      (type == CTYPE_POWER && run.flag(k::autoupgradepowers)))
    upgradeCard(card, nullptr, false);
}

}  // namespace

// False means that the card did not enter the deck: it was null, or a curse that was negated.
bool addCardObj(const TableRef& card) {
  if (!card) return false;
  Table& run = *login_obj();
  if (!run.get(k::curses_negated).isNumber()) run.set(k::curses_negated, 0);
  const bool curse = cardType(*card) == CTYPE_CURSE;
  // Each negation uses up one charge: with 2 left, a curse lowers the count to 1 and leaves before
  // the event, the deck and the log.
  if (curse && run.num(k::curses_negated) > 0) {
    run.set(k::curses_negated, run.num(k::curses_negated) - 1);
    return false;
  }
  if (curse) handleEvent(k::cursed);
  autoUpgrade(card);
  if (card->flag(k::addRelic)) addRelic(kStanceKeeper);
  runDeck()->push(card);
  addCardAni(card);
  if (!run.flag(k::sandbox)) markUnlocked("card_", card->str(k::tag));
  return true;
}

void markUnlocked(std::string_view prefix, std::string_view tag) {
  Table& profile = *save_obj();
  TableRef unlocks = profile.tbl(k::unlocks);
  if (!unlocks) {
    unlocks = Table::make();
    profile.set(k::unlocks, unlocks);
  }
  unlocks->set(Key(std::string(prefix) + get_name_id(tag)), 2);
}

bool addCard(std::string_view tag) {
  ConstTableRef card = catalogue().findCard(tag);
  if (!card) {
    show_msg("missing card:" + std::string(tag));
    return false;
  }
  // The deck gets a copy, so later upgrades do not reach the catalogue's record.
  return addCardObj(copyCardForRun(*card));
}

int countCardsByTag(std::string_view tag) {
  TableRef deck = runDeck();
  int n = 0;
  // Positions run from size() down to 1; an empty deck skips the loop, and the unsigned counter
  // stops at 0 without wrapping.
  for (std::size_t pos = deck->size(); pos >= 1; --pos)
    if (const Table* card = deck->at(pos).tablePtr(); card && card->str(k::tag) == tag) ++n;
  return n;
}

int removeCardByTag(std::string_view tag) {
  TableRef deck = runDeck();
  int n = 0;
  // Going backwards matters here: removing position 3 shifts only later cards, which have been
  // visited, so a match at 2 is still found.
  for (std::size_t pos = deck->size(); pos >= 1; --pos) {
    if (const Table* card = deck->at(pos).tablePtr(); card && card->str(k::tag) == tag) {
      deck->removeAt(pos);
      ++n;
    }
  }
  return n;
}

bool removeCardObj(const TableRef& card) {
  TableRef deck = runDeck();
  for (std::size_t pos = deck->size(); pos >= 1; --pos) {
    // Matches this very table, not its tag, so another copy of the same card stays. The test of
    // `card` keeps a null argument from matching an entry that is no table.
    if (deck->at(pos).asTable() == card && card) {
      deck->removeAt(pos);
      removeCardAni(card);
      return true;
    }
  }
  return false;
}

bool transformCard(const TableRef& card, DeckCardView* mc) {
  if (!card) return false;
  const std::string tag = card->str(k::tag);
  std::string cls = card->str(k::class_);
  // A card of class "any" turns into one of the run's class. Cards of class "any" are themselves
  // left out of the choices below.
  if (cls == "any") cls = login_obj()->str(k::class_);
  // Every catalogue card that qualifies, in catalogue order; the draw picks
  // one with equal chance per entry of the list.
  std::vector<const Table*> choices;
  for (const Value& v : cards()->items()) {
    const Table* c = v.tablePtr();
    if (!c) continue;
    const std::string other = c->str(k::class_);
    if (c->str(k::tag) != tag && other != "any" && other == cls) choices.push_back(c);
  }
  if (choices.empty()) {
    log("transform: no other card of the class \"" + cls + "\" to turn \"" + tag + "\" into; it stays");
    return false;
  }
  // Reached only when there is a choice, so a failed transformation does not advance the run's
  // generator.
  Rng& gen = runRng();
  const Table* drawn = choices[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(choices.size())) - 1)];
  TableRef copy = copyCardForRun(*drawn);
  // Emptied and refilled instead of replaced, so the deck and other holders of this reference see
  // the new card. Nothing of the old card remains, its upgrades included.
  card->clear();
  for (const auto& [key, v] : copy->fields()) card->set(key, v);
  for (const Value& v : copy->items()) card->push(v);
  autoUpgrade(card);
  addCardAni(card);
  if (mc) mc->update();
  return true;
}

bool upgradeCard(const TableRef& card, DeckCardView* mc, bool event) {
  // The inner call is the overload that takes a table and does the upgrade; when it reports false,
  // nothing is logged or redrawn.
  if (!card || !upgradeCard(*card)) return false;
  if (event) addCardAni(card);
  if (mc && mc->shown()) mc->update();
  return true;
}

TableRef cardsLog() { return runListField(*vell(), k::cards_log); }

void addCardAni(const TableRef& card, bool force) {
  TableRef entry = Table::make();
  entry->set(k::obj, card);
  entry->set(k::force, force);
  cardsLog()->push(entry);
}

void clearCardsLog() {
  std::vector<Value>& items = cardsLog()->mutableItems();
  // Entries logged with `force` true survive the clearing.
  std::erase_if(items, [](const Value& e) { return !(e.get(k::force) == Value(true)); });
}

}  // namespace vm
