// The reward chests through the scene switcher: a seeded battle won by a
// card played through the battle's command, its chests laid out by the kind
// of battle, opened by injected taps, paying once, and the leave button.
#include "battle_fixture.h"

#include "battle/battle_end.h"
#include "battle/hand.h"
#include "battle/piles.h"
#include "core/card_pick.h"
#include "core/question.h"
#include "core/relics.h"
#include "framework/modal.h"
#include "framework/value_json.h"
#include "src/autoplay.h"
#include "src/battleChests.h"

using namespace vm;
using vmtest::BattleScreenFixture;

namespace {

class ChestFixture : public BattleScreenFixture {
 protected:
  BattleChests& c() { return *chestsOf(*bs); }
  // Opens the point and wins it with one blow to every enemy.
  void win(const vm::TableRef& point) {
    ASSERT_GT(open(point), 0);
    ASSERT_GE(untilPlayer(), 0);
    kit.frames(10);
    TableRef rec = parseJson(R"({"tag": "Test Doom", "ctype": 1, "energy": 0, "range": "enemies", "dmg": 9999})")->asTable();
    battle::Card card = battle::makeCard(b(), rec);
    b().piles.hand.push_back(card);
    battle::refreshHand(b());
    battle::UnitId enemy = battle::kNoUnit;
    for (battle::UnitId u : b().units)
      if (b().unit(u).side != battle::kPlayerSide) enemy = u;
    ASSERT_EQ(battle::tryPlay(b(), card.id, enemy), battle::PlayResult::Played);
    for (int i = 0; i < 3000 && !bs->leaveBtn; ++i) kit.frame();
    ASSERT_TRUE(bs->leaveBtn) << "no victory";
    kit.frames(5);
  }
  std::pair<double, double> at(const ChestView& ch) {
    double x = 0, y = 0;
    ch.g->localToContent(0, 0, x, y);
    return {x, y};
  }
  void tapChest(const ChestView& ch) {
    auto [x, y] = at(ch);
    kit.tap(x, y);
  }
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const ChestRef& ch : c().chests) out.push_back(ch->kind);
    return out;
  }
  std::size_t deckSize() {
    ConstTableRef d = std::as_const(*login_obj()).tbl(k::deck);
    return d ? d->size() : 0;
  }
  void leaveTap() {
    double x = 0, y = 0;
    bs->leaveBtn->obj->localToContent(0, 0, x, y);
    kit.tap(x, y);
  }
};

}  // namespace

TEST_F(ChestFixture, ANormalVictoryLaysOutACardAndAGoldChestThatPayOnce) {
  startRun();
  win(pointOf("battle", 1, "Goblin Pack"));
  ASSERT_EQ(kinds(), (std::vector<std::string>{"card", "standart"}));
  kit.screenshot("battle_chests.png");
  // The chests stand in the enemy area, apart.
  auto [x0, y0] = at(*c().chests[0]);
  auto [x1, y1] = at(*c().chests[1]);
  EXPECT_GT(x0, contentW / 3);
  EXPECT_GT(x1, x0 + 40);
  EXPECT_GT(y0, bs->eymin);
  EXPECT_LT(y0, bs->eymax);
  // Gold: paid at the tap, once.
  const double money = login_obj()->num(k::money);
  tapChest(*c().chests[1]);
  EXPECT_TRUE(c().chests[1]->opened);
  const double paid = login_obj()->num(k::money) - money;
  EXPECT_GE(paid, 10);
  EXPECT_LE(paid, 20);
  tapChest(*c().chests[1]);
  kit.advance(1600);
  EXPECT_EQ(login_obj()->num(k::money), money + paid);
  // Cards: the pick window over the offered cards; the tapped one joins the deck.
  ChestView& cards = *c().chests[0];
  ASSERT_TRUE(cards.list);
  ASSERT_GT(cards.list->size(), 1u);
  const std::size_t deck = deckSize();
  tapChest(cards);
  auto w = std::dynamic_pointer_cast<PickMc>(windowSlot(*bs->facemc).open());
  ASSERT_TRUE(w);
  kit.advance(1200);
  kit.screenshot("battle_chest_cards.png");
  double px = 0, py = 0;
  w->views[0]->localToContent(0, 0, px, py);
  kit.tap(px, py);
  kit.advance(700);
  EXPECT_EQ(deckSize(), deck + 1);
  EXPECT_TRUE(cards.opened);
  EXPECT_EQ(modalCount(), 0u);
  tapChest(cards);
  EXPECT_FALSE(windowSlot(*bs->facemc).open());
  EXPECT_EQ(deckSize(), deck + 1);
  // Nothing closed: the leave button leaves, no undecided reward.
  const std::size_t before = std::as_const(*login_obj()).tbl(k::eloot) ? std::as_const(*login_obj()).tbl(k::eloot)->size() : 0;
  leaveTap();
  kit.advance(1500);
  ConstTableRef eloot = std::as_const(*login_obj()).tbl(k::eloot);
  EXPECT_EQ(eloot ? eloot->size() : 0, before);
}

TEST_F(ChestFixture, AnUnopenedCardChestWaitsOnTheMapAndLeavingOpensTheGoldFirst) {
  startRun();
  win(pointOf("battle", 1, "Goblin Pack"));
  ASSERT_EQ(c().chests.size(), 2u);
  // Cancel on the card window closes the chest again, with the same offer.
  ChestView& cards = *c().chests[0];
  TableRef offered = cards.list;
  tapChest(cards);
  auto w = std::dynamic_pointer_cast<PickMc>(windowSlot(*bs->facemc).open());
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->options.empty());
  w->options.back()->act(std::nullopt);  // "cancel"
  kit.frames(3);
  EXPECT_FALSE(cards.opened);
  // The first tap on the leave button opens the gold chest; the second leaves.
  const double money = login_obj()->num(k::money);
  leaveTap();
  EXPECT_TRUE(c().chests[1]->opened);
  EXPECT_GT(login_obj()->num(k::money), money);
  EXPECT_FALSE(cards.opened);
  const std::size_t built = standIns.built.size();
  leaveTap();
  kit.advance(1500);
  ASSERT_GT(standIns.built.size(), built);
  EXPECT_EQ(standIns.built.back().module, "src/screenMap");
  ConstTableRef eloot = std::as_const(*login_obj()).tbl(k::eloot);
  ASSERT_TRUE(eloot);
  ASSERT_EQ(eloot->size(), 1u);
  const Table* l = eloot->at(1).tablePtr();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->str(k::ltype), "card");
  EXPECT_EQ(l->num(k::amount), 1);
  EXPECT_EQ(std::as_const(*l).tbl(k::list).get(), offered.get());
}

TEST_F(ChestFixture, AnEliteVictoryGivesItsRelicOnceThroughTheFlyingIcon) {
  startRun();
  login_obj()->set(k::emptychest, 0);
  win(pointOf("elite", 1));
  auto ks = kinds();
  ASSERT_FALSE(ks.empty());
  EXPECT_EQ(ks.front(), "relic");
  EXPECT_EQ(std::count(ks.begin(), ks.end(), "standart"), 1);
  ChestView& relic = *c().chests.front();
  ASSERT_EQ(relic.relics.size(), 1u);
  const std::string tag = relic.relics.front();
  EXPECT_FALSE(ownsRelic(tag));
  tapChest(relic);
  ASSERT_EQ(c().relicIcons.size(), 1u);
  kit.advance(600);
  kit.screenshot("battle_chest_relic.png");
  double ix = 0, iy = 0;
  c().relicIcons.front()->localToContent(0, 0, ix, iy);
  kit.tap(ix, iy);
  EXPECT_TRUE(ownsRelic(tag));
  EXPECT_TRUE(c().relicIcons.empty());
  tapChest(relic);
  EXPECT_TRUE(c().relicIcons.empty());
}

TEST_F(ChestFixture, RelicChoiceWithTheHealRowAndGoldWithItsBonus) {
  EXPECT_EQ(BattleChests::goldWithBonus(15, 25), 19);
  EXPECT_EQ(BattleChests::goldWithBonus(10, 25), 13);
  EXPECT_EQ(BattleChests::goldWithBonus(17, 0), 17);
  startRun();
  login_obj()->set(k::relicstoheal, true);
  win(pointOf("elite", 1));
  ChestView& relic = *c().chests.front();
  ASSERT_EQ(relic.kind, "relic");
  login_obj()->set(k::hp, 10);
  tapChest(relic);
  ASSERT_TRUE(c().relicWindow) << "a heal row makes it a choice";
  kit.frames(2);
  kit.screenshot("battle_chest_choice.png");
  // Cancel closes the chest again.
  c().relicWindow->close();
  EXPECT_FALSE(relic.opened);
  tapChest(relic);
  ASSERT_TRUE(c().relicWindow);
  // The rows' buttons: the relic, then the heal row; then OK and cancel.
  auto& btns = *c().relicWindow->buttons;
  ASSERT_EQ(btns.size(), 4u);
  btns[1]->act(std::nullopt);
  btns[2]->act(std::nullopt);
  EXPECT_FALSE(c().relicWindow);
  EXPECT_EQ(login_obj()->num(k::hp), 10 + std::ceil(login_obj()->num(k::hpmax) * 0.3));
  EXPECT_TRUE(relic.opened);
}

TEST_F(ChestFixture, ATreasurePointLaysItsChestsOutAtOnce) {
  startRun();
  vm::TableRef point = vm::Table::make();
  point->set("ptype", "treasure");
  point->set("lvl", 1);
  ASSERT_GT(open(point), 0);
  kit.advance(1500);
  ASSERT_TRUE(b().ended);
  ASSERT_TRUE(bs->leaveBtn);
  auto ks = kinds();
  ASSERT_FALSE(ks.empty());
  EXPECT_EQ(std::count(ks.begin(), ks.end(), "standart"), 1);
  EXPECT_GE(std::count(ks.begin(), ks.end(), "relic"), 1);
  // Leaving opens them one by one, then goes.
  const std::size_t built = standIns.built.size();
  for (int i = 0; i < 6 && standIns.built.size() == built; ++i) {
    leaveTap();
    kit.advance(300);
  }
  for (const ChestRef& ch : c().chests) EXPECT_TRUE(ch->opened || ch->card);
}

// The autoplay answers a window that wants a choice and then its OK (the
// relic choice): tapping the first row again and again never closed it.
TEST_F(ChestFixture, TheAutoplayTakesARowOfTheRelicChoiceAndItsOk) {
  startRun();
  login_obj()->set(k::relicstoheal, true);
  win(pointOf("elite", 1));
  ChestView& relic = *c().chests.front();
  ASSERT_EQ(relic.kind, "relic");
  tapChest(relic);
  ASSERT_TRUE(c().relicWindow);
  Autoplay ap(5);
  for (int i = 0; i < 400 && c().relicWindow; ++i) kit.frame();
  EXPECT_FALSE(c().relicWindow) << "the window is still open";
  EXPECT_TRUE(relic.opened);
  EXPECT_FALSE(ap.finished()) << ap.result();
}
