// The shop opened through the scene switcher and driven by taps: its stock
// on screen, purchases with enough and too little gold, the removal
// service, the belt's limit and leaving. Screenshots: shop.png,
// shop_question.png.
#include "src/screenShop.h"

#include <cmath>

#include "core/relics.h"
#include "framework/tavikLang.h"
#include "point_screens.h"

using namespace vm;
using Kind = ShopItem::Kind;

namespace {

// Plays shop visits by taps: open() enters the scene, first() finds an item by kind, and its index
// then serves both the stock and the buttons. A purchase runs from the tap through a question to
// its answer, with a deck pick in between for the removal service; the checks then read the gold,
// the deck, the relics or the belt. Gold and belt are set after the entry, so the shop has to read
// them at the tap.
class ShopScreen : public vmtest::PointScreens {
 protected:
  ShopScene& open() {
    scene = enter([] { show_shop(); });
    EXPECT_EQ(sceneName(), "shop");
    ShopScene* s = shopScene(*scene);
    EXPECT_TRUE(s);
    return *s;
  }
  // Gives the lowest index of the kind. Without a match it records a non-fatal failure and falls
  // back to 0.
  std::size_t first(ShopScene& s, Kind kind) {
    for (std::size_t i = 0; i < s.stock.items.size(); ++i)
      if (s.stock.items[i].kind == kind) return i;
    ADD_FAILURE() << "no item of the kind";
    return 0;
  }
  LocalGroupRef scene;
};

}  // namespace

TEST_F(ShopScreen, TheStockStandsOnScreenInItsGrid) {
  ShopScene& s = open();
  ASSERT_EQ(s.stock.items.size(), 14u) << "7 cards, removal, 3 relics, 3 potions";
  // The height decides the scale: 560 units for 2 * 210 = 420 give 1.333.
  EXPECT_NEAR(s.scale, 1.33, 0.005) << "two rows of 210 fit in 720 - 160";
  // Every item's button is on screen, inside the window, apart from the others.
  std::vector<std::pair<double, double>> at;
  for (const BtnRef& b : s.itemButtons) {
    auto [x, y] = where(b);
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 1280);
    EXPECT_GT(y, 40);
    EXPECT_LT(y, 720);
    // Compares only with the buttons already visited, so a pair is measured once.
    for (auto [ox, oy] : at) EXPECT_GT(std::hypot(ox - x, oy - y), 30);
    at.emplace_back(x, y);
    EXPECT_TRUE(b->isEnabled());
  }
  // Cards in two rows of five columns, the removal in the tenth cell.
  EXPECT_NEAR(where(s.itemButtons[0]).second, where(s.itemButtons[4]).second, 0.5);
  // Cards 0 to 4 fill the first row and 5 and 6 begin the second; two cells stay empty, which puts
  // the removal, index 7, in the fifth column.
  EXPECT_NEAR(where(s.itemButtons[7]).first, where(s.itemButtons[4]).first, 0.5);
  EXPECT_GT(where(s.itemButtons[5]).second, where(s.itemButtons[0]).second);
  shot("shop.png");
}

TEST_F(ShopScreen, BuyingACardWithEnoughAndTooLittleGold) {
  ShopScene& s = open();
  std::size_t i = first(s, Kind::Card);
  int price = s.stock.items[i].price;
  // Too little gold: the toast, no window.
  run->set(k::money, price - 1);
  tap(s.itemButtons[i]);
  EXPECT_TRUE(toasted(get_txt("not_enought_money")));
  EXPECT_FALSE(question());
  // Enough: the question, cancel changes nothing, OK buys.
  run->set(k::money, price + 10);
  std::size_t deckBefore = deck()->size();
  tap(s.itemButtons[i]);
  ASSERT_TRUE(question());
  shot("shop_question.png");
  answer(false);
  // The items are disabled while the question is open, so it has to be gone before the next tap.
  kit.frames(20);
  EXPECT_EQ(deck()->size(), deckBefore);
  tap(s.itemButtons[i]);
  answer(true);
  kit.frames(40);
  EXPECT_EQ(run->num(k::money), 10);
  ASSERT_EQ(deck()->size(), deckBefore + 1);
  // A bought card goes to the end of the deck; at() counts from 1, so the size is the last index.
  EXPECT_EQ(deck()->at(deck()->size()).asTable()->str(k::tag), s.stock.items[i].tag);
  EXPECT_FALSE(s.itemButtons[i]->isEnabled()) << "sold";
  EXPECT_NE(std::find(sounds->played.begin(), sounds->played.end(), "effect:shop_buy_card"), sounds->played.end());
}

TEST_F(ShopScreen, BuyingARelicAndAPotionAndTheFullBelt) {
  ShopScene& s = open();
  run->set(k::money, 1000);
  std::size_t r = first(s, Kind::Relic);
  std::string relic = s.stock.items[r].tag;
  tap(s.itemButtons[r]);
  answer(true);
  kit.frames(20);
  EXPECT_TRUE(ownsRelic(relic));
  EXPECT_EQ(run->num(k::money), 1000 - s.stock.items[r].price);

  std::size_t p = first(s, Kind::Potion);
  run->set(k::potions, Table::make());
  run->set(k::potions_max, 1);
  tap(s.itemButtons[p]);
  answer(true);
  kit.frames(20);
  ASSERT_EQ(run->tbl(k::potions)->size(), 1u);
  EXPECT_EQ(run->tbl(k::potions)->at(1).asString(), s.stock.items[p].tag);
  // The belt is full now: the next potion only toasts.
  tap(s.itemButtons[p + 1]);
  EXPECT_TRUE(toasted(get_txt("too_much_potions")));
  EXPECT_FALSE(question());
  EXPECT_EQ(run->tbl(k::potions)->size(), 1u);
}

TEST_F(ShopScreen, TheRemovalServicePicksADeckCardAndRaisesItsPrice) {
  ShopScene& s = open();
  run->set(k::money, 500);
  std::size_t i = first(s, Kind::Removal);
  int price = s.stock.items[i].price;
  std::size_t before = deck()->size();
  // Kept to recognise the card by identity, since several cards may share a tag. The deck counts
  // from 1 and the window from 0, so this card is choice 1 below.
  TableRef second = deck()->writableRef(deck()->at(2));
  tap(s.itemButtons[i]);
  ASSERT_EQ(pickChoices(), before + 1) << "the deck and the cancel option " << modalCount() << " " << toasts.size();
  pickInWindow(1);
  ASSERT_TRUE(question());
  answer(true);
  kit.frames(20);
  EXPECT_EQ(deck()->size(), before - 1);
  for (const auto& v : deck()->items()) EXPECT_NE(v.tablePtr(), second.get()) << "that very card left";
  EXPECT_EQ(run->num(k::money), 500 - price);
  EXPECT_EQ(run->num(k::removecard_cost), 100);
  EXPECT_FALSE(s.itemButtons[i]->isEnabled()) << "once per visit";
  // The cancel option of the window only closes it.
  run->set(k::removecard_cost, 75);
  open();
  ShopScene& again = *shopScene(*scene);
  std::size_t j = first(again, Kind::Removal);
  tap(again.itemButtons[j]);
  // Cancel follows the deck's cards, so its index is the number of choices less one.
  pickInWindow(pickChoices() - 1);
  kit.frames(5);
  EXPECT_FALSE(topModal());
  EXPECT_EQ(deck()->size(), before - 1);
  EXPECT_TRUE(again.itemButtons[j]->isEnabled());
}

TEST_F(ShopScreen, ItemsWaitWhileAWindowIsOpenAndTheExitNeedsTwoTaps) {
  ShopScene& s = open();
  run->set(k::money, 1000);
  tap(s.itemButtons[0]);
  ASSERT_TRUE(question());
  for (const BtnRef& b : s.itemButtons) EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(s.exit->isEnabled());
  answer(false);
  kit.frames(20);
  tap(s.exit);
  // The first tap's request has to outlast these 30 frames, or the second tap would only ask
  // again.
  kit.frames(30);
  EXPECT_EQ(sceneName(), "shop") << "the first tap asks";
  tap(s.exit);
  EXPECT_TRUE(waitFor("map"));
  // Escape leaves at once.
  open();
  kit.key("escape");
  EXPECT_TRUE(waitFor("map"));
}
