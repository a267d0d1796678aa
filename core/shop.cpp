/*
 * Fills a shop visit from the run and the catalogue, then settles purchases against the current
 * run. drawShopStock builds the item list in a fixed order, which decides the random numbers each
 * part receives, and reprices one item last. The buy functions share one path: shopCheck decides,
 * pay takes the gold, the sold flag closes the item, and then the deck, relics or belt change.
 * Drawing uses the run passed in but buying uses login_obj(), so both must be the same run for
 * pools and prices to agree.
 */
#include "core/shop.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/deck.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "framework/globals.h"

namespace vm {

namespace {

// Dividing by 2.0 keeps the half that ceil needs: 75 gives 37.5, then 38.
int ceilHalf(int price) { return static_cast<int>(std::ceil(price / 2.0)); }

int rarityOf(const Table& rec) { return static_cast<int>(rec.integer(k::rarity, 0)); }

// Up to kShopCardDraws draws of a tag the stock does not hold yet; "" when
// every draw repeated one (or the list is empty).
std::string drawNewTag(const std::vector<std::string>& list, const std::vector<std::string>& taken, Rng& gen) {
  // An empty list has no valid range 1..size, so it returns before touching the generator.
  if (list.empty()) return "";
  for (int i = 0; i < kShopCardDraws; ++i) {
    const std::string& tag = list[static_cast<std::size_t>(gen.range(1, static_cast<std::int64_t>(list.size())) - 1)];
    if (std::find(taken.begin(), taken.end(), tag) == taken.end()) return tag;
  }
  return "";
}

// The caller passes the same taken list for both card groups, so a tag from the first group cannot
// return in the second.
void addCards(ShopStock& stock, const Catalogue& c, const std::vector<std::string>& list, int count, bool colourless,
              std::vector<std::string>& taken, Rng& gen) {
  for (int slot = 0; slot < count; ++slot) {
    std::string tag = drawNewTag(list, taken, gen);
    if (tag.empty()) continue;
    // Marked before the lookup, so a tag without a catalogue record costs one slot at most and is
    // not drawn again.
    taken.push_back(tag);
    ConstTableRef rec = c.findCard(tag);
    if (!rec) continue;
    ShopItem it;
    it.kind = ShopItem::Kind::Card;
    it.colourless = colourless;
    it.card = copyCardForRun(rec);
    it.tag = tag;
    int r = rarityOf(*rec);
    // Rarity multiplies a single draw: rarity 2 gives 50..110, and a colourless card adds 60..100
    // to that.
    it.price = static_cast<int>(gen.range(20, 50) + gen.range(15, 30) * r);
    if (colourless) it.price += static_cast<int>(gen.range(30, 50) * r);
    stock.items.push_back(std::move(it));
  }
}

void dropFromRelicPool(Table& run, const std::string& tag) {
  TableRef pool = run.tbl(k::rloot);
  if (!pool) return;
  auto& items = pool->mutableItems();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const Value& v) { return v.isString() && v.asString() == tag; }),
              items.end());
}

// Does not test the gold itself; callers must have passed shopCheck first.
void pay(int price) {
  const TableRef& run = login_obj();
  run->set(k::money, run->num(k::money) - price);
}

}  // namespace

std::vector<std::string> colourlessList(const Catalogue& c) {
  std::vector<std::string> list;
  for (const Value& v : c.cards->items()) {
    const Table* card = v.tablePtr();
    if (!card || card->str(k::class_) != "none") continue;
    int r = rarityOf(*card);
    // A missing rarity reads as 0 and would otherwise earn four entries, more than the three of
    // rarity 1.
    if (r < 1) continue;
    for (int i = 0; i < 4 - r; ++i) list.push_back(card->str(k::tag));
  }
  return list;
}

int removalPrice(Table& run) {
  if (!run.get(k::removecard_cost).isNumber()) run.set(k::removecard_cost, kRemovalCost);
  if (!run.get(k::removecard_inc).isNumber()) run.set(k::removecard_inc, kRemovalRise);
  return static_cast<int>(run.integer(k::removecard_cost));
}

int reducedPrice(ShopItem::Kind kind, int price, Rng& gen) {
  // A removal at 75 halves to 38, so a draw of 45 leaves 38 and a draw of 24 gives 24. The draw is
  // spent even when the half wins.
  if (kind == ShopItem::Kind::Card || kind == ShopItem::Kind::Removal)
    return std::min(ceilHalf(price), static_cast<int>(gen.range(20, 50)));
  return ceilHalf(price);
}

ShopStock drawShopStock(Table& run, const Catalogue& c, Rng& gen) {
  ShopStock stock;
  TableRef pool = runListField(run, k::cloot);
  std::vector<std::string> classList;
  for (const Value& v : pool->items())
    if (v.isString()) classList.push_back(v.asString());
  std::vector<std::string> taken;
  addCards(stock, c, classList, kShopClassCards, false, taken, gen);
  addCards(stock, c, colourlessList(c), kShopColourlessCards, true, taken, gen);

  ShopItem removal;
  removal.kind = ShopItem::Kind::Removal;
  removal.price = removalPrice(run);
  stock.items.push_back(removal);

  for (const std::string& tag : drawShopShelf(c, run, kShopRelics, gen)) {
    // Runs before the lookup, so a shelved tag leaves the pool even when no relic record is found.
    dropFromRelicPool(run, tag);
    ConstTableRef relic = findRelic(c, tag);
    if (!relic) continue;
    ShopItem it;
    it.kind = ShopItem::Kind::Relic;
    it.tag = tag;
    it.price = shelfPrice(*relic, gen);
    stock.items.push_back(std::move(it));
  }

  for (int slot = 0; slot < kShopPotions; ++slot) {
    ConstTableRef potion = randomPotion(c, gen);
    if (!potion) break;
    ShopItem it;
    it.kind = ShopItem::Kind::Potion;
    it.tag = potion->str(k::tag);
    it.price = 20 + 25 * rarityOf(*potion) + static_cast<int>(gen.range(0, 10));
    stock.items.push_back(std::move(it));
  }

  if (!stock.items.empty()) {
    // With all seven card slots filled these five are the class cards; the removal comes within
    // reach only when at least three card slots stayed empty.
    auto firstFive = static_cast<std::int64_t>(std::min<std::size_t>(5, stock.items.size()));
    int at = static_cast<int>(gen.range(1, firstFive)) - 1;
    ShopItem& it = stock.items[static_cast<std::size_t>(at)];
    it.price = reducedPrice(it.kind, it.price, gen);
    it.reduced = true;
    stock.reducedAt = at;
  }
  return stock;
}

bool affordable(const Table& run, int price) { return price <= run.num(k::money); }

bool potionBeltFull(const Table& run) {
  ConstTableRef belt = run.tbl(k::potions);
  auto held = static_cast<double>(belt ? belt->size() : 0);
  return held >= run.num(k::potions_max, 3);
}

ShopResult shopCheck(const Table& run, const ShopItem& item) {
  // Tested first, so an item already bought reports Gone even when the gold left would not cover
  // it.
  if (item.sold) return ShopResult::Gone;
  if (!affordable(run, item.price)) return ShopResult::TooPoor;
  if (item.kind == ShopItem::Kind::Potion && potionBeltFull(run)) return ShopResult::NoRoom;
  return ShopResult::Bought;
}

ShopResult buyShopCard(ShopItem& item) {
  ShopResult r = shopCheck(*login_obj(), item);
  if (r != ShopResult::Bought) return r;
  pay(item.price);
  item.sold = true;
  addCardObj(item.card);
  return r;
}

ShopResult buyShopRemoval(ShopItem& item, const TableRef& card) {
  const TableRef& run = login_obj();
  ShopResult r = shopCheck(*run, item);
  if (r != ShopResult::Bought) return r;
  TableRef deck = run->tbl(k::deck);
  // Compares addresses, not tags, so of two equal cards only the chosen one counts, and a copy of
  // a deck card is refused before payment.
  if (!card || !deck || std::none_of(deck->items().begin(), deck->items().end(),
                                     [&](const Value& v) { return v.tablePtr() == card.get(); }))
    return ShopResult::Gone;
  pay(item.price);
  item.sold = true;
  // Called for its side effect: both stored numbers must exist before they are added.
  removalPrice(*run);
  // Starts from the stored price, not the one paid: a 75 removal reduced to 30 still makes the
  // next one 100.
  run->set(k::removecard_cost, run->num(k::removecard_cost) + run->num(k::removecard_inc));
  removeCardObj(card);
  return r;
}

ShopResult buyShopRelic(ShopItem& item, RunFace* face) {
  ShopResult r = shopCheck(*login_obj(), item);
  if (r != ShopResult::Bought) return r;
  pay(item.price);
  item.sold = true;
  addRelic(item.tag, face);
  return r;
}

ShopResult buyShopPotion(ShopItem& item) {
  const TableRef& run = login_obj();
  ShopResult r = shopCheck(*run, item);
  if (r != ShopResult::Bought) return r;
  pay(item.price);
  item.sold = true;
  runListField(*run, k::potions)->push(item.tag);
  return r;
}

}  // namespace vm
