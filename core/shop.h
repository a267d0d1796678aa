// The shop's rules: the stock a visit draws, its prices, the one reduced
// price, and the purchases. Every draw comes from the generator passed in
// (the run's, runRng(), on the screen), so a seeded run always meets the
// same shop.
//
//   ShopStock s = drawShopStock(*login_obj(), catalogue(), runRng());
//   for (ShopItem& it : s.items) ... it.price, it.reduced ...
//   ShopResult r = buyShopCard(*login_obj(), s.items[0]);   // Bought / TooPoor
//
// The stock, in the order of `items`: five cards of the run's card pool,
// two colourless cards, the card-removal service, up to three relics of
// the shelf and three potions. A card slot draws its tag up to 200 times
// until it is one the stock does not hold yet; when every draw repeats, the
// slot stays empty rather than offering one card twice. Relics come from
// the shelf's own draw (drawShopShelf), which leaves a place empty when no
// relic fits; every relic shelved leaves the run's relic pool.
//
// Prices (whole random numbers, both ends included):
//   class card        20..50 + 15..30 x rarity
//   colourless card   20..50 + 15..30 x rarity + 30..50 x rarity
//   removal           the run's removecard_cost (75 when unset; it rises by
//                     removecard_inc, 25 when unset, after each removal)
//   relic             shelfPrice (50..100 + 50 x tier; tier 6: 100..200)
//   potion            20 + 25 x rarity + 0..10
// Once the stock stands, one of its first five items is reduced: a card or
// the removal to the lower of half its price (rounded up) and 20..50, a
// relic or a potion to half its price (rounded up).
#pragma once

#include <string>
#include <vector>

#include "core/run_face.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

class Catalogue;

inline constexpr int kShopClassCards = 5;
inline constexpr int kShopColourlessCards = 2;
inline constexpr int kShopRelics = 3;
inline constexpr int kShopPotions = 3;
inline constexpr int kShopCardDraws = 200;
inline constexpr int kRemovalCost = 75;
inline constexpr int kRemovalRise = 25;

struct ShopItem {
  enum class Kind { Card, Removal, Relic, Potion };
  Kind kind = Kind::Card;
  bool colourless = false;  // a card of the colourless list
  TableRef card;            // a card: the stock's own run copy
  std::string tag;          // a card's, relic's or potion's tag
  int price = 0;
  bool reduced = false;
  bool sold = false;        // bought (the removal: used) in this visit
};

struct ShopStock {
  std::vector<ShopItem> items;
  // The position in `items` (0-based) of the reduced price; -1 when none.
  int reducedAt = -1;
};

// The colourless list: the tag of every catalogue card of class "none"
// entered 4 - rarity times (rarity 1 to 3).
std::vector<std::string> colourlessList(const Catalogue& c);

// The removal price of the run, made 75 / 25 when unset.
int removalPrice(Table& run);

// Draws the visit's stock (cards, removal, relics, potions), takes the
// shelved relics out of `rloot` and places the reduced price. Makes
// `cloot` an empty list when absent.
ShopStock drawShopStock(Table& run, const Catalogue& c, Rng& gen);

// The reduction of a price (Card and Removal: the lower of ceil(p/2) and
// 20..50; Relic and Potion: ceil(p/2)).
int reducedPrice(ShopItem::Kind kind, int price, Rng& gen);

// ---- purchases (on the current run, login_obj) -----------------------------------
// Gone: the item was sold already; TooPoor: its price is above the gold;
// NoRoom: a potion while the belt is full. Nothing changes unless Bought.
enum class ShopResult { Bought, TooPoor, NoRoom, Gone };

// The gold test every purchase makes first.
bool affordable(const Table& run, int price);
// The belt holds potions_max potions (3 when unset).
bool potionBeltFull(const Table& run);
// The test a tap makes before the confirmation opens.
ShopResult shopCheck(const Table& run, const ShopItem& item);
// Pays and adds the stock copy to the deck.
ShopResult buyShopCard(ShopItem& item);
// Pays the price, raises the stored removal price by its rise and takes
// the very record out of the deck (Gone as well when the deck lacks it).
ShopResult buyShopRemoval(ShopItem& item, const TableRef& card);
// Pays and gains the relic (its gain steps, the face's refreshes).
ShopResult buyShopRelic(ShopItem& item, RunFace* face = nullptr);
// Pays and appends the potion to the belt.
ShopResult buyShopPotion(ShopItem& item);

}  // namespace vm
