// The forge's shared-card browser, behind its "build" button: filter
// buttons (the player's own cards when a player name is known, rarity 1, 2
// and 3 with the copy's price as hint) over the cards of the hero's class
// that players shared, one listing a visit (core/shared_cards.h), shown in
// the card pick with each card's author line, likes and merge badge. Cards
// the deck already holds are dimmed and cannot be picked. A picked card is
// built as a copy for hammers after a question; the game then goes to the
// map and the card's like counters are raised. In the development
// simulator every listed card carries a minus icon that deletes it from
// the database.
//
//   vm::installForgeBrowser();    // registerScreens does it
//   ForgeBrowserState* b = vm::forgeBrowserOf(*forgeScene);  // tests
//
// The database is `database("forge")`; without an address a filter tap
// only prints "Network error!".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/card_pick.h"
#include "core/shared_cards.h"
#include "framework/btn.h"
#include "framework/director.h"

namespace vm {

// What the browser keeps for one forge visit.
struct ForgeBrowserState {
  SharedCardList list;                // the visit's one listing
  std::optional<std::string> own;     // the player name of the own filter
  std::vector<BtnRef> filters;        // own (when known), rarity 1, 2, 3
  std::weak_ptr<PickMc> window;       // the listing shown last
  std::vector<BtnRef> removers;       // its minus icons (simulator only)
};

void installForgeBrowser();
// The browser's state of a forge scene; null before its first "build".
ForgeBrowserState* forgeBrowserOf(const LocalGroup& forge);

}  // namespace vm
