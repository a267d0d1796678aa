// The shop's stock, prices, reduced price and purchases on seeded runs.
#include "core/shop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "content/data_relics.h"
#include "core/relics.h"
#include "points_fixture.h"

using namespace vm;
using Kind = ShopItem::Kind;

namespace {

// Each helper works on the run and catalogue of the points fixture, so what a draw gives depends
// on the seed and on what the test has put into the run before it.
class Shop : public vmtest::PointsFixture {
 protected:
  // The generator is built afresh for each call, so two draws with one seed differ only if the run
  // changed between them. A draw does change it: the relics it shelves leave the run's pool.
  ShopStock draw(std::uint64_t seed) {
    Rng gen(seed);
    return drawShopStock(*run, catalogue(), gen);
  }
  static int count(const ShopStock& s, Kind kind) {
    return static_cast<int>(std::count_if(s.items.begin(), s.items.end(), [&](const ShopItem& i) { return i.kind == kind; }));
  }
  // The pointer leads into the stock itself, so a purchase through it marks the stocked item as
  // sold. It is null when the kind is absent, and it must not outlive the stock.
  ShopItem* first(ShopStock& s, Kind kind) {
    for (auto& i : s.items)
      if (i.kind == kind) return &i;
    return nullptr;
  }
  // A card carries its own record, while relics and potions are looked up in the catalogue by tag.
  // The removal has no rarity and gives 0, which its fixed range ignores.
  int rarity(const ShopItem& it) const {
    if (it.kind == Kind::Card) return static_cast<int>(it.card->integer(k::rarity));
    if (it.kind == Kind::Relic) return static_cast<int>(findRelic(catalogue(), it.tag)->integer(k::rarity));
    if (it.kind == Kind::Potion) return static_cast<int>(catalogue().findPotion(it.tag)->integer(k::rarity));
    return 0;
  }
  // The unreduced price range of an item.
  std::pair<int, int> range(const ShopItem& it) const {
    int r = rarity(it);
    switch (it.kind) {
      case Kind::Card:
        // Rarity 1 gives 35 to 80 for a class card and 65 to 130 for a colourless one; rarity 2
        // gives 50 to 110 and 110 to 210.
        return it.colourless ? std::pair{20 + 45 * r, 50 + 80 * r} : std::pair{20 + 15 * r, 50 + 30 * r};
      case Kind::Removal: return {75, 75};
      // Rarity 6 stands outside the formula, which would put it at 350 to 400. Rarity 1 follows
      // it, with 100 to 150.
      case Kind::Relic: return r == 6 ? std::pair{100, 200} : std::pair{50 + 50 * r, 100 + 50 * r};
      case Kind::Potion: return {20 + 25 * r, 30 + 25 * r};
    }
    return {0, 0};
  }
};

}  // namespace

TEST_F(Shop, SeededStocksHoldTheirFormPricesAndOneReducedPrice) {
  std::set<std::string> relicsSeen;
  for (std::uint64_t seed : {1ull, 2ull, 3ull, 17ull, 99ull, 1234ull, 5555ull, 65536ull}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    fillRelicLoot();
    ShopStock s = draw(seed);
    // Order: 5 class cards, 2 colourless, removal, 3 relics, 3 potions.
    ASSERT_EQ(s.items.size(), 14u);
    std::vector<Kind> kinds;
    for (auto& i : s.items) kinds.push_back(i.kind);
    std::vector<Kind> want = {Kind::Card, Kind::Card, Kind::Card, Kind::Card,  Kind::Card,  Kind::Card,  Kind::Card,
                              Kind::Removal, Kind::Relic, Kind::Relic, Kind::Relic, Kind::Potion, Kind::Potion, Kind::Potion};
    EXPECT_EQ(kinds, want);
    std::set<std::string> cardTags;
    for (int i = 0; i < 7; ++i) {
      const ShopItem& it = s.items[i];
      cardTags.insert(it.tag);
      EXPECT_EQ(it.card->str(k::class_), i < 5 ? "red" : "none") << it.tag;
      EXPECT_EQ(it.colourless, i >= 5);
      EXPECT_NE(it.card, catalogue().findCard(it.tag)) << "the stock holds its own copy";
    }
    EXPECT_EQ(cardTags.size(), 7u) << "no card offered twice";
    // Exactly one reduced price, on a class card (all seven cards stand).
    ASSERT_GE(s.reducedAt, 0);
    EXPECT_LT(s.reducedAt, 5);
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      const ShopItem& it = s.items[i];
      // The item's own flag and the index in the stock must agree at each position, which also
      // rules out a second reduced item.
      EXPECT_EQ(it.reduced, static_cast<int>(i) == s.reducedAt);
      auto [lo, hi] = range(it);
      if (it.reduced) {
        // Halves round up, and the cap can lower both ends. A class card of rarity 1, 35 to 80
        // unreduced, must land in 18 to 40; one of rarity 2, 50 to 110, in 20 to 50.
        EXPECT_GE(it.price, std::min(20, (lo + 1) / 2)) << it.tag;
        EXPECT_LE(it.price, std::min(50, (hi + 1) / 2)) << it.tag;
      } else {
        EXPECT_GE(it.price, lo) << it.tag;
        EXPECT_LE(it.price, hi) << it.tag;
      }
    }
    // Shelved relics: never held, never tiers 0, 4, 5, no gold bonus, no
    // label the run lacks; each leaves the relic pool.
    for (auto& it : s.items) {
      if (it.kind != Kind::Relic) continue;
      relicsSeen.insert(it.tag);
      EXPECT_TRUE(std::set<std::string>({"Tier One", "Tier Two", "Tier Three", "Shop Lamp", "Barbell", "Night Lamp",
                                         "Dream Cap"})
                      .count(it.tag))
          << it.tag;
      for (const auto& v : run->tbl(k::rloot)->items()) EXPECT_NE(v.asString(), it.tag);
    }
    // The same seed meets the same shop.
    fillRelicLoot();
    ShopStock again = draw(seed);
    ASSERT_EQ(again.items.size(), s.items.size());
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      EXPECT_EQ(again.items[i].tag, s.items[i].tag);
      EXPECT_EQ(again.items[i].price, s.items[i].price);
    }
    EXPECT_EQ(again.reducedAt, s.reducedAt);
  }
  EXPECT_GE(relicsSeen.size(), 5u) << "the shelf varies with the seed";
}

TEST_F(Shop, ThinPoolsLeaveSlotsEmptyAndMoveTheReduction) {
  struct Case {
    const char* name;
    std::vector<std::string> pool;  // cloot
    std::size_t cards;              // cards in stock
  };
  // The expected count is the number of distinct tags that have a card, plus the two colourless
  // cards. Red One stands twice in the first pool but counts once, so 2 + 2 cards are stocked and
  // three class slots stay empty.
  const Case cases[] = {
      {"two distinct tags", {"Red One", "Red One", "Red Two"}, 2 + 2},
      {"one tag", {"Red One"}, 1 + 2},
      {"empty pool", {}, 0 + 2},
      {"a tag without a card", {"Gone Card", "Red One"}, 1 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRef pool = Table::make();
    pool->readAsArray = true;
    for (auto& t : c.pool) pool->push(t);
    run->set(k::cloot, pool);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      ShopStock s = draw(seed);
      std::size_t cards = static_cast<std::size_t>(count(s, Kind::Card));
      EXPECT_EQ(cards, c.cards);
      std::set<std::string> tags;
      for (auto& i : s.items)
        if (i.kind == Kind::Card) tags.insert(i.tag);
      EXPECT_EQ(tags.size(), cards) << "a repeated tag leaves its slot empty";
      // The index counts places in the stock, not class cards. With an empty pool the colourless
      // cards move up to 0 and 1 and the removal to 2, so the same five places reach past the
      // cards.
      EXPECT_LT(s.reducedAt, 5);
    }
  }
  // With fewer than five cards the reduction can fall on the removal, a
  // relic or a potion: half the price, the removal also at most 20..50.
  run->set(k::cloot, Table::make());
  std::set<Kind> reducedKinds;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    ShopStock s = draw(seed);
    const ShopItem& it = s.items[static_cast<std::size_t>(s.reducedAt)];
    reducedKinds.insert(it.kind);
    if (it.kind == Kind::Removal) {
      EXPECT_GE(it.price, 20);
      // Half of 75 is 37.5, which rounds up to 38 and stays below the cap of fifty.
      EXPECT_LE(it.price, 38);
    }
  }
  EXPECT_TRUE(reducedKinds.count(Kind::Removal));
  EXPECT_TRUE(reducedKinds.count(Kind::Relic));
}

TEST_F(Shop, ReducedPricesHalveAndCapCardsAtFifty) {
  struct Case {
    Kind kind;
    int price, lo, hi;
  };
  // Equal bounds demand an exact price: 35 halves to 17.5 and becomes 18, 151 becomes 76. A card
  // at 140 would halve to 70, above the cap, so it may land from 20 to 50, while a relic at 200
  // keeps its full half of 100.
  const Case cases[] = {
      {Kind::Card, 140, 20, 50}, {Kind::Card, 35, 18, 18},   {Kind::Removal, 75, 20, 38},
      {Kind::Relic, 151, 76, 76}, {Kind::Potion, 55, 28, 28}, {Kind::Relic, 200, 100, 100},
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      Rng gen(seed);
      int p = reducedPrice(c.kind, c.price, gen);
      EXPECT_GE(p, c.lo) << c.price;
      EXPECT_LE(p, c.hi) << c.price;
    }
  }
}

TEST_F(Shop, TheShelfSkipsWhatItMayNotShelveAndEndsEarlyWhenNothingFits) {
  // Held: every relic the shelf may take but one.
  hold({"Tier One", "Tier Two", "Tier Three", "Barbell", "Night Lamp", "Dream Cap"});
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    ShopStock s = draw(seed);
    // This must stop the test on failure, because the next line follows the pointer from first,
    // which is null when no relic was shelved.
    ASSERT_EQ(count(s, Kind::Relic), 1);
    EXPECT_EQ(first(s, Kind::Relic)->tag, "Shop Lamp");
  }
  // With the poison label the labelled relic joins the shelf sometimes.
  TableRef labels = Table::make();
  labels->set(Key("poison"), true);
  run->set(k::tags, labels);
  // One sighting in twenty seeds is enough, since the label only admits the relic to the choice
  // and does not promise it a place.
  bool labelled = false;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    ShopStock s = draw(seed);
    for (auto& i : s.items) labelled |= i.tag == "Poison Vial";
  }
  EXPECT_TRUE(labelled);
}

TEST_F(Shop, PurchasesWithEnoughAndTooLittleGold) {
  deckOf({"Strike", "Strike", "Ironbreak"});
  // Two places make the belt full in the case that starts with two potions, so 500 gold still ends
  // in NoRoom.
  run->set(k::potions_max, 2);
  struct Case {
    Kind kind;
    int gold;
    int beltBefore;
    ShopResult want;
  };
  const Case cases[] = {
      {Kind::Card, 500, 0, ShopResult::Bought},   {Kind::Card, 10, 0, ShopResult::TooPoor},
      {Kind::Relic, 500, 0, ShopResult::Bought},  {Kind::Relic, 10, 0, ShopResult::TooPoor},
      {Kind::Potion, 500, 0, ShopResult::Bought}, {Kind::Potion, 10, 0, ShopResult::TooPoor},
      {Kind::Potion, 500, 2, ShopResult::NoRoom}, {Kind::Removal, 500, 0, ShopResult::Bought},
      {Kind::Removal, 10, 0, ShopResult::TooPoor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.gold);
    deckOf({"Strike", "Strike", "Ironbreak"});
    hold({});
    // A bought removal raises the stored cost, so without this reset the last case would start
    // from the 100 left by the one before it.
    run->remove(k::removecard_cost);
    run->remove(k::removecard_inc);
    TableRef beltList = Table::make();
    for (int i = 0; i < c.beltBefore; ++i) beltList->push("Small Draught");
    run->set(k::potions, beltList);
    fillRelicLoot();
    ShopStock s = draw(7);
    ShopItem& it = *first(s, c.kind);
    run->set(k::money, c.gold);
    int price = it.price;
    // No case expects Gone from the first purchase, so a kind the switch failed to handle would
    // show up as a mismatch.
    ShopResult r = ShopResult::Gone;
    TableRef removed = deckCard(2);
    switch (c.kind) {
      case Kind::Card: r = buyShopCard(it); break;
      case Kind::Relic: r = buyShopRelic(it); break;
      case Kind::Potion: r = buyShopPotion(it); break;
      case Kind::Removal: r = buyShopRemoval(it, removed); break;
    }
    EXPECT_EQ(r, c.want);
    bool bought = r == ShopResult::Bought;
    EXPECT_EQ(run->num(k::money), bought ? c.gold - price : c.gold);
    EXPECT_EQ(it.sold, bought);
    switch (c.kind) {
      case Kind::Card:
        EXPECT_EQ(deck()->size(), bought ? 4u : 3u);
        if (bought) {
          // Deck positions start at 1, so the new card stands at 4, behind the three dealt above.
          // The comparison is by identity: the stock's own copy goes into the deck.
          EXPECT_EQ(deck()->at(4).asTable(), it.card);
        }
        break;
      case Kind::Relic: EXPECT_EQ(ownsRelic(it.tag), bought); break;
      // The bool adds 1 for a purchase and 0 for a refusal, so a full belt stays at two.
      case Kind::Potion: EXPECT_EQ(belt().size(), static_cast<std::size_t>(c.beltBefore + bought)); break;
      case Kind::Removal:
        EXPECT_EQ(deck()->size(), bought ? 2u : 3u);
        EXPECT_EQ(run->num(k::removecard_cost), bought ? 100 : 75);
        if (bought) {
          EXPECT_EQ(deckTags(), (std::vector<std::string>{"Strike", "Ironbreak"})) << "that very record left";
        }
        break;
    }
    // An item sells once.
    run->set(k::money, 1000);
    if (bought && c.kind == Kind::Card) {
      EXPECT_EQ(buyShopCard(it), ShopResult::Gone);
    }
  }
}

TEST_F(Shop, RemovalCostsSeventyFiveThenRisesUnlessTheBonusFixesItAtFifty) {
  // Each of the four visits below removes one card, so the deck needs at least four.
  deckOf({"Strike", "Strike", "Strike", "Strike"});
  auto visitAndRemove = [&] {
    ShopStock s = draw(3);
    ShopItem& it = *first(s, Kind::Removal);
    // A reduced removal is reported as -1, so it fails the comparison instead of passing for a
    // listed price.
    int listed = it.reduced ? -1 : it.price;
    EXPECT_EQ(buyShopRemoval(it, deckCard(1)), ShopResult::Bought);
    return listed;
  };
  EXPECT_EQ(visitAndRemove(), 75);
  EXPECT_EQ(visitAndRemove(), 100);
  EXPECT_EQ(visitAndRemove(), 125);
  TableRef bonus = Table::make();
  bonus->set(k::shop_remove_card, true);
  handleLoginObj(*bonus);
  // Three purchases have raised the cost by 25 each, to 150, yet the bonus lists 50, and buying at
  // that price leaves it at 50.
  EXPECT_EQ(visitAndRemove(), 50);
  EXPECT_EQ(run->num(k::removecard_cost), 50);
}
