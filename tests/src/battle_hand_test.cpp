// The battle hand through the scene switcher: a seeded run of the shipped
// hero, cards put into the battle's hand, played by injected drags and taps
// onto the combatants, checked on the battle, the row and the drawn frame.
#include "battle_fixture.h"

#include "battle/piles.h"
#include "battle/hand.h"
#include "battle/stacks.h"
#include "core/card_pick.h"
#include "core/question.h"
#include "core/scrTutorial.h"
#include "framework/modal.h"
#include "framework/tavikLang.h"
#include "framework/tavikMsgs.h"
#include "framework/value_json.h"
#include "src/battleHand.h"

using namespace vm;
using vmtest::BattleScreenFixture;

namespace {

// Both records are parsed by give() into a fresh card. The numbers matter to the checks: each
// costs 1 energy, so one play takes exactly one point, and the guard's 5 armor is read back from
// the hero as it stands.
constexpr const char* kStrike = R"({"tag": "Test Strike", "ctype": 1, "energy": 1, "range": "enemy", "dmg": 6})";
constexpr const char* kGuard = R"({"tag": "Test Guard", "ctype": 2, "energy": 1, "range": "self", "armor": 5})";

// A test calls fight() first, because h() and the other helpers go through bs, which is null until
// the battle has opened. From then on cards are put straight into the battle's piles, frames run
// so that the row catches up, and the injected pointer acts on the views' real positions.
class HandFixture : public BattleScreenFixture {
 protected:
  void fight(const char* squad = "Goblin Pack") {
    startRun();
    ASSERT_GT(open(pointOf("battle", 1, squad)), 0);
    ASSERT_GE(untilPlayer(), 0);
    // The dealt cards need this time to reach their slots. The first test compares view positions
    // with slot positions right after fight(), and cardAt() reads wherever a view happens to be.
    kit.advance(3000);
    ASSERT_TRUE(handOf(*bs));
  }
  BattleHand& h() { return *handOf(*bs); }
  // A card of the record put into the battle's hand; the row rebuilt.
  battle::CardId give(const std::string& json) {
    auto v = parseJson(json);
    EXPECT_TRUE(v && v->tablePtr()) << json;
    TableRef rec = v->asTable();
    battle::Card c = battle::makeCard(b(), rec);
    // The pile keeps its own copy of the card, so it is the id that links the local card, the one
    // in the hand and its view. That is why the tests pass ids around and not cards.
    b().piles.hand.push_back(c);
    battle::refreshHand(b());
    b().dirty.hand = true;
    // A caller usually drags the card at once, so its view must exist and be at rest before the id
    // is handed back.
    kit.advance(2600);
    return c.id;
  }
  // Cards leave by having their record marked dead and then being swept out by cleanHand. Tests
  // that count the views or the choices in a window call this first, so that the cards dealt at
  // the start do not add to the number.
  void clearHand() {
    for (battle::Card& c : b().piles.hand) c.rec->set(k::dead, true);
    battle::cleanHand(b());
    b().dirty.hand = true;
    kit.frames(3);
  }
  std::pair<double, double> cardAt(battle::CardId id) {
    HandCard* c = h().viewOf(id);
    // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that returns
    // a value. A missing view is recorded as a failure and the point stays at 0, 0.
    EXPECT_TRUE(c);
    double x = 0, y = 0;
    if (c) c->view->localToContent(0, 0, x, y);
    return {x, y};
  }
  battle::UnitId firstEnemy() {
    for (battle::UnitId u : b().units)
      if (b().unit(u).side != battle::kPlayerSide && !b().unit(u).dead) return u;
    return battle::kNoUnit;
  }
  void dragTo(battle::CardId id, std::pair<double, double> to) {
    auto [x, y] = cardAt(id);
    kit.drag(x, y, to.first, to.second, 8);
  }
  bool inHand(battle::CardId id) {
    // Starting from None means a card that is in no pile reads as not in the hand. A false answer
    // therefore does not tell whether the card was discarded or left the battle altogether.
    battle::Pile p = battle::Pile::None;
    b().piles.find(id, &p);
    return p == battle::Pile::Hand;
  }
  // A point of the field as far as can be from every combatant.
  std::pair<double, double> emptySpot() {
    std::pair<double, double> best{0, 0};
    double bestD = -1;
    // Tries a grid of points 20 apart and keeps the one whose nearest combatant is farthest away.
    // Distances stay squared, as only their order counts: with combatants at 100 and 400 the point
    // scores 100. Starting bestD at -1 lets the first point win over nothing.
    for (double x = contentW * 0.1; x < contentW * 0.9; x += 20)
      for (double y = bs->eymin; y < bs->eymax; y += 20) {
        double d = 1e18;
        for (battle::UnitId u : b().units) {
          auto [ux, uy] = h().unitCentre(u);
          d = std::min(d, (ux - x) * (ux - x) + (uy - y) * (uy - y));
        }
        if (d > bestD) {
          bestD = d;
          best = {x, y};
        }
      }
    return best;
  }
  bool toasted(const std::string& id) {
    const std::string want = get_txt(id);
    if (ToastList* l = toastList())
      for (const ToastRef& t : l->toasts())
        if (t->txt.find(want) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(HandFixture, TheRowHoldsAViewPerLiveCardInItsSlots) {
  fight();
  const std::size_t n = b().piles.liveInHand();
  ASSERT_GT(n, 0u);
  ASSERT_EQ(h().cards.size(), n);
  const double tw = std::min(104 * scaleGraphics * cardScaleMin(), contentW / (n + 1.0));
  for (std::size_t k = 0; k < n; ++k) {
    const HandCard& c = *h().cards[k];
    EXPECT_EQ(c.id, b().piles.hand[k].id);
    // The row is centred on the screen. With five cards the offsets are -2, -1, 0, 1 and 2 slot
    // widths, since k - 2.5 + 0.5 runs from -2 to 2.
    EXPECT_NEAR(c.homeX, contentW / 2 + (k - n / 2.0 + 0.5) * tw, 1e-6);
    EXPECT_NEAR(c.homeY, contentH - 88 * scaleGraphics * cardScaleMin(), 1e-6);
    EXPECT_NEAR(c.view->x, c.homeX, 1e-3) << "card " << k << " reached its slot";
    EXPECT_TRUE(c.active);
  }
  // Ten cards: the slots squeeze to the screen.
  for (int i = 0; i < 12; ++i) {
    // Twelve cards join those already dealt. They are pushed directly and the row is refreshed
    // once after the loop, where give() would wait 2600 ms for each of them.
    battle::Card c = battle::makeCard(b(), parseJson(kStrike)->asTable());
    b().piles.hand.push_back(c);
  }
  battle::refreshHand(b());
  b().dirty.hand = true;
  kit.advance(4000);
  const double m = static_cast<double>(b().piles.liveInHand());
  ASSERT_EQ(h().cards.size(), b().piles.liveInHand());
  const double tw2 = std::min(104 * scaleGraphics * cardScaleMin(), contentW / (m + 1));
  EXPECT_NEAR(h().cards[1]->homeX - h().cards[0]->homeX, tw2, 1e-6);
  // Squeezed slots are contentW / (m + 1) wide, which puts the first centre exactly one slot from
  // the left edge and the last one slot from the right. With 17 cards that is 1/18 and 17/18 of
  // the width.
  EXPECT_GT(h().cards.front()->homeX, 0);
  EXPECT_LT(h().cards.back()->homeX, contentW);
  kit.frame();
  kit.screenshot("battle_full_hand.png");
}

TEST_F(HandFixture, DraggingAnAttackOntoAnEnemyPlaysItAndTheCardFliesOut) {
  fight();
  battle::CardId strike = give(kStrike);
  const battle::UnitId enemy = firstEnemy();
  ASSERT_NE(enemy, battle::kNoUnit);
  const double hp = b().hp(enemy), energy = b().energy;
  // While it is dragged near the enemy, its marker is green.
  auto [x, y] = cardAt(strike);
  auto to = h().unitCentre(enemy);
  kit.press(x, y);
  // Press, moves and release are sent separately here, because the target and the marker colours
  // exist only while the card is still being dragged.
  for (int i = 1; i <= 8; ++i) kit.move(x + (to.first - x) * i / 8, y + (to.second - y) * i / 8);
  ASSERT_TRUE(h().viewOf(strike)->tar);
  EXPECT_EQ(*h().viewOf(strike)->tar, enemy);
  ASSERT_TRUE(h().markers.count(enemy));
  EXPECT_EQ(tintOf(*h().markers[enemy]), Tint::Green);
  for (auto& [u, m] : h().markers) {
    // Markers in another sequence are passed over: the colour is checked just for the other
    // combatants whose marker is in its attack_over state.
    if (u != enemy && m->sequence() == "attack_over") {
      EXPECT_EQ(tintOf(*m), Tint::Red);
    }
  }
  kit.frame();
  kit.screenshot("battle_drag_marker.png");
  kit.release(to.first, to.second);
  EXPECT_FALSE(inHand(strike));
  EXPECT_LT(b().hp(enemy), hp);
  EXPECT_EQ(b().energy, energy - 1);
  EXPECT_FALSE(h().viewOf(strike));
  kit.advance(700);
  EXPECT_EQ(h().cards.size(), b().piles.liveInHand());
}

TEST_F(HandFixture, SkillsPowersAndXCostsPlayOnTheirTargets) {
  fight();
  clearHand();
  const battle::UnitId hero = b().hero;
  // A skill dropped on the hero.
  battle::CardId guard = give(kGuard);
  // Energy is set by hand so that a refusal for cost cannot hide what the drop itself does.
  b().energy = 3;
  dragTo(guard, h().unitCentre(hero));
  EXPECT_FALSE(inHand(guard));
  EXPECT_EQ(b().stat(hero, k::armor), 5);
  // A power lifted onto the field anywhere plays on the hero and leaves the battle.
  battle::CardId power =
      give(R"({"tag": "Test Might", "ctype": 3, "energy": 1, "range": "self", "str": 2})");
  dragTo(power, {contentW / 2, contentH / 2});
  kit.frames(5);
  // Stricter than inHand(): the power must be in no pile at all, while the guard above only has to
  // have left the hand.
  EXPECT_FALSE(b().piles.find(power));
  EXPECT_EQ(b().stat(hero, Key("str")), 2);
  // An X card takes every point of energy.
  b().energy = 3;
  battle::CardId x = give(R"({"tag": "Test Volley", "ctype": 1, "energy": "x", "range": "enemy", "dmg": 1})");
  const battle::UnitId enemy = firstEnemy();
  const double hp = b().hp(enemy);
  dragTo(x, h().unitCentre(enemy));
  kit.frames(5);
  EXPECT_FALSE(inHand(x));
  EXPECT_EQ(b().energy, 0);
  // Three energy at 1 damage should cost the enemy 3 hit points. Armor it has left loosens the
  // bound: from 20 hit points, 17 or less must remain with no armor, 19 or less with 2.
  EXPECT_LE(b().hp(enemy), hp - 3 + b().stat(enemy, k::armor));
}

TEST_F(HandFixture, ACardThatAsksAChoiceOpensThePickWindowWhichAnswers) {
  fight();
  clearHand();
  battle::CardId a = give(kStrike);
  battle::CardId c = give(kStrike);
  battle::CardId sift = give(
      R"({"tag": "Test Sift", "ctype": 2, "energy": 0, "range": "self",
          "onUse": {"action": "discard", "target": "hand", "amount": 1, "filter": ["ctype", "all", false]}})");
  dragTo(sift, h().unitCentre(b().hero));
  kit.advance(1500);
  EXPECT_FALSE(inHand(sift));
  ASSERT_EQ(modalCount(), 1u) << "the choice opened a window";
  auto w = std::dynamic_pointer_cast<PickMc>(windowSlot(*bs->facemc).open());
  ASSERT_TRUE(w);
  // The two strikes are all there is to choose from, because clearHand() emptied the hand and the
  // sift has left it by the time the window opens.
  ASSERT_EQ(w->views.size(), 2u);
  double px = 0, py = 0;
  // The views follow the order of the hand, so index 1 is the second strike, c, and a must
  // survive.
  w->views[1]->localToContent(0, 0, px, py);
  kit.tap(px, py);
  kit.advance(500);
  EXPECT_EQ(modalCount(), 0u);
  EXPECT_TRUE(inHand(a));
  EXPECT_FALSE(inHand(c)) << "the tapped card was discarded";
  EXPECT_EQ(h().cards.size(), 1u);
  // A pile button shows its pile in a window only to look at.
  double dx = 0, dy = 0;
  bs->drawBtn.g->localToContent(0, 0, dx, dy);
  kit.tap(dx, dy);
  kit.advance(600);
  auto pile = std::dynamic_pointer_cast<PickMc>(windowSlot(*bs->facemc).open());
  ASSERT_TRUE(pile);
  EXPECT_EQ(pile->views.size(), b().piles.draw.size());
  kit.key("escape");
  kit.frames(3);
  EXPECT_EQ(modalCount(), 0u);
}

TEST_F(HandFixture, RefusedCardsGoBackToTheirSlots) {
  fight();
  battle::CardId strike = give(kStrike);
  // The same pointer is used after every drop, so the test also relies on a refused card keeping
  // its HandCard.
  HandCard* c = h().viewOf(strike);
  // Released over nothing: back home, nothing spent.
  const double energy = b().energy;
  dragTo(strike, emptySpot());
  EXPECT_TRUE(inHand(strike));
  kit.advance(400);
  EXPECT_NEAR(c->view->x, c->homeX, 1e-3);
  EXPECT_NEAR(c->view->y, c->homeY, 1e-3);
  EXPECT_EQ(b().energy, energy);
  EXPECT_FALSE(c->disable);
  // Too expensive: the toast, and it stays.
  b().energy = 0;
  dragTo(strike, h().unitCentre(firstEnemy()));
  kit.frames(2);
  EXPECT_TRUE(inHand(strike));
  EXPECT_TRUE(toasted("not_enought_energy"));
  kit.advance(400);
  EXPECT_NEAR(c->view->x, c->homeX, 1e-3);
  // An attack on the hero is no target of it: it comes back too.
  b().energy = 3;
  // With the energy back at 3 the cost is no obstacle, which leaves the wrong target as the reason
  // for the refusal.
  dragTo(strike, h().unitCentre(b().hero));
  EXPECT_TRUE(inHand(strike));
  kit.advance(400);
  // A short tap in drag mode does nothing visible.
  auto [gx, gy] = cardAt(strike);
  kit.tap(gx, gy);
  kit.advance(400);
  EXPECT_TRUE(inHand(strike));
  EXPECT_FALSE(h().held);
  EXPECT_NEAR(c->view->x, c->homeX, 1e-3);
}

TEST_F(HandFixture, InTapModeATappedCardIsHeldUntilACombatantOrEscape) {
  // Set before the battle opens and put back at the end, since the settings are shared with the
  // tests that run later.
  settings()->set(Key("dragAndDrop"), false);
  fight();
  battle::CardId strike = give(kStrike);
  auto [x, y] = cardAt(strike);
  kit.tap(x, y);
  ASSERT_TRUE(h().held);
  EXPECT_EQ(h().held->id, strike);
  // Escape lets it go; the next tap holds it again.
  kit.key("escape");
  EXPECT_FALSE(h().held);
  EXPECT_TRUE(inHand(strike));
  kit.advance(400);
  // The old coordinates still hit the card because the 400 ms before gave it time to settle in its
  // slot again.
  kit.tap(x, y);
  ASSERT_TRUE(h().held);
  const battle::UnitId enemy = firstEnemy();
  const double hp = b().hp(enemy);
  auto [ex, ey] = bs->screenPoint(enemy, 0, -20);
  kit.tap(ex, ey);
  kit.advance(400);
  EXPECT_FALSE(inHand(strike));
  EXPECT_LT(b().hp(enemy), hp);
  settings()->set(Key("dragAndDrop"), true);
}

TEST_F(HandFixture, HoveringAnEnemyCountsTheCardsAgainstIt) {
  fight();
  clearHand();
  battle::CardId strike = give(kStrike);
  const battle::UnitId enemy = firstEnemy();
  battle::addStat(b(), enemy, k::vulnerable, 2, enemy);
  kit.frames(3);
  const std::string plain = h().viewOf(strike)->view->dtxt->text();
  auto [ex, ey] = bs->screenPoint(enemy, 0, -20);
  kit.hover(ex, ey);
  kit.frames(2);
  const std::string against = h().viewOf(strike)->view->dtxt->text();
  // Only a difference is asked for, which keeps the test independent of how much vulnerable adds.
  // The last check wants the first text back, so the number shown while hovering must not stick to
  // the card.
  EXPECT_NE(plain, against) << plain;
  kit.hover(contentW / 2, 10);
  kit.frames(2);
  EXPECT_EQ(h().viewOf(strike)->view->dtxt->text(), plain);
}

TEST_F(HandFixture, AWideRowScrollsByATouchOverTheEnemyBand) {
  settings()->set(Key("fitAllCards"), true);
  fight();
  ASSERT_TRUE(h().fitAllCards);
  for (int i = 0; i < 20; ++i) {
    battle::Card c = battle::makeCard(b(), parseJson(kStrike)->asTable());
    b().piles.hand.push_back(c);
  }
  battle::refreshHand(b());
  b().dirty.hand = true;
  kit.advance(5000);
  const double n = static_cast<double>(h().cards.size());
  const double tw = 104 * scaleGraphics * cardScaleMin();
  ASSERT_TRUE(h().handXbol);
  EXPECT_NEAR(h().cards[1]->homeX - h().cards[0]->homeX, tw, 1e-6) << "full slots";
  // The scroll range is the part of the row that does not fit, plus 20. A row of 2000 on a screen
  // 1280 wide would give 740.
  EXPECT_NEAR(h().handXmax - h().handXmin, n * tw - contentW + 20, 1e-6);
  ASSERT_FALSE(tutorials().list.empty());
  EXPECT_EQ(tutorials().list.front()->title, "fitallcards");
  // A touch over the enemies moves the row, within its limits.
  const double y = emptySpot().second, x = contentW - 80;
  // A pull almost as wide as the screen has to stop at handXmax. The shorter pull after it starts
  // from that limit and must move the row by exactly its own 60.
  kit.drag(60, y, contentW - 60, y, 6);
  EXPECT_NEAR(h().handX, h().handXmax, 1e-6);
  EXPECT_NEAR(h().cards[0]->view->x, h().cards[0]->homeX, 1e-6);
  kit.drag(x, y, x - 60, y, 3);
  EXPECT_NEAR(h().handX, h().handXmax - 60, 1e-6);
  // A touch that begins on the cards does not scroll.
  const double at = h().handX;
  auto [cx, cy] = cardAt(h().cards.back()->id);
  (void)cx;
  // This drag starts at the height of the cards, outside the band over the enemies, so handX has
  // to stay where it was.
  kit.drag(contentW / 2, cy, contentW / 2 + 40, cy - 5, 3);
  kit.advance(400);
  EXPECT_NEAR(h().handX, at, 1e-6);
  tutorials().clear();
  settings()->set(Key("fitAllCards"), false);
}
