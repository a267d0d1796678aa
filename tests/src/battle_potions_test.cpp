// Potions in battle through the scene switcher: the top bar's slots dragged
// by injected drags onto the hero and onto an enemy.
#include "battle_fixture.h"

#include "core/top_bar.h"
#include "src/battleHand.h"
#include "src/battlePotions.h"

using namespace vm;
using vmtest::BattleScreenFixture;

namespace {

class PotionFixture : public BattleScreenFixture {
 protected:
  void fight(std::vector<std::string> belt) {
    startRun();
    TableRef list = Table::make();
    list->readAsArray = true;
    for (const std::string& t : belt) list->push(t);
    login_obj()->set(k::potions, list);
    login_obj()->set(k::potions_max, 3);
    ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
    ASSERT_GE(untilPlayer(), 0);
    kit.advance(2500);
    ASSERT_TRUE(potionsOf(*bs));
  }
  BattlePotions& p() { return *potionsOf(*bs); }
  std::pair<double, double> slotAt(int i) {
    double x = 0, y = 0;
    p().slots.at(static_cast<std::size_t>(i - 1))->btn->obj->localToContent(0, 0, x, y);
    return {x, y};
  }
  void dragSlot(int i, std::pair<double, double> to) {
    auto [x, y] = slotAt(i);
    kit.drag(x, y, to.first, to.second, 8);
  }
  battle::UnitId firstEnemy() {
    for (battle::UnitId u : b().units)
      if (b().unit(u).side != battle::kPlayerSide && !b().unit(u).dead) return u;
    return battle::kNoUnit;
  }
  std::size_t beltSize() {
    ConstTableRef l = std::as_const(*login_obj()).tbl(k::potions);
    return l ? l->size() : 0;
  }
};

}  // namespace

TEST_F(PotionFixture, APotionDraggedOntoTheHeroOrAnEnemyIsUsedThere) {
  fight({"Bulwark Tonic", "Firebrand Flask", "Mending Brew"});
  ASSERT_TRUE(topBarOf(*bs->facemc));
  ASSERT_EQ(p().slots.size(), 3u);
  BattleHand& h = *handOf(*bs);
  // A self potion dropped on an enemy is no use: it slides home, kept.
  const battle::UnitId enemy = firstEnemy();
  dragSlot(1, h.unitCentre(enemy));
  EXPECT_EQ(beltSize(), 3u);
  kit.advance(400);
  auto [hx, hy] = slotAt(1);
  EXPECT_NEAR(hx, p().slots[0]->homeX, 1e-3);
  EXPECT_EQ(b().stat(b().hero, k::armor), 0);
  // On the hero: used, gone from the belt, the later ones move up.
  dragSlot(1, h.unitCentre(b().hero));
  EXPECT_EQ(b().stat(b().hero, k::armor), 12);
  ASSERT_EQ(beltSize(), 2u);
  EXPECT_EQ(std::as_const(*login_obj()).tbl(k::potions)->at(1).asString(), "Firebrand Flask");
  ASSERT_TRUE(p().slots[0]->record);
  // The enemy potion, now in slot 1, on the enemy; its marker turns green on the way.
  const double hp = b().hp(enemy);
  auto [x, y] = slotAt(1);
  auto to = h.unitCentre(enemy);
  kit.press(x, y);
  for (int i = 1; i <= 8; ++i) kit.move(x + (to.first - x) * i / 8, y + (to.second - y) * i / 8);
  ASSERT_TRUE(h.markers.count(enemy));
  EXPECT_EQ(tintOf(*h.markers[enemy]), Tint::Green);
  kit.release(to.first, to.second);
  EXPECT_LT(b().hp(enemy), hp);
  EXPECT_EQ(beltSize(), 1u);
  // The empty slots cannot be picked up.
  EXPECT_FALSE(p().slots[2]->btn->dragable);
}

TEST_F(PotionFixture, SlotsRestOnTheEnemiesTurn) {
  fight({"Bulwark Tonic"});
  ASSERT_TRUE(p().slots[0]->btn->isEnabled());
  vm::battle::endTurn(b());
  for (int i = 0; i < 200 && b().turnSide == battle::kPlayerSide; ++i) kit.frame();
  ASSERT_NE(b().turnSide, battle::kPlayerSide);
  EXPECT_FALSE(p().slots[0]->btn->isEnabled());
  EXPECT_FALSE(battle::usePotion(b(), 1, b().hero));
}
