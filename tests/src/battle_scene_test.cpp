// The battle scene through the scene switcher: a seeded run of the shipped
// hero against squads of the catalogue, driven by the battle's commands and
// by taps and keys, checked on the scene graph and on the drawn frame.
#include "battle_fixture.h"

#include "battle/enemy_moves.h"
#include "battle/field.h"
#include "battle/layout.h"
#include "battle/stacks.h"
#include "core/card_pick.h"
#include "core/pause_window.h"
#include "core/question.h"
#include "core/records.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "framework/modal.h"
#include "platform/app.h"
#include "platform/events.h"

using namespace vm;
using vmtest::BattleScreenFixture;

namespace {

// What a scene may leave behind.
struct Leftovers {
  // These are plain counts, and the stage counts just its direct children. One screen replaced by
  // another therefore compares equal, while one object too many does not.
  int stage = 0;
  std::size_t listeners = 0, timers = 0, tweens = 0, hooks = 0, modals = 0;
  static Leftovers now() {
    // The values fill the members by position, so this list has to keep the order of the
    // declarations above.
    return {platform::stage()->numChildren(), platform::events::count(), platform::timer::count(),
            platform::tween::count(), platform::frameHookCount(), modalCount()};
  }
  bool operator==(const Leftovers&) const = default;
};
// gtest prints both sides of a failed comparison through this operator, which shows at once which
// count differs.
std::ostream& operator<<(std::ostream& o, const Leftovers& l) {
  return o << "stage " << l.stage << " listeners " << l.listeners << " timers " << l.timers << " tweens "
           << l.tweens << " hooks " << l.hooks << " modals " << l.modals;
}

// The texts of a group's outlined texts, deep.
void textsOf(const platform::DisplayObject& o, std::vector<std::string>& out) {
  if (auto* t = dynamic_cast<const OutlinedText*>(&o)) {
    // An outlined text ends the descent, and a hidden one is left out. Only the text's own flag is
    // looked at: a visible text inside a hidden group is still collected.
    if (o.isVisible) out.push_back(t->text);
    return;
  }
  if (auto* g = dynamic_cast<const platform::Group*>(&o))
    for (const auto& c : g->children()) textsOf(*c, out);
}
std::vector<std::string> textsOf(const platform::DisplayObject& o) {
  std::vector<std::string> out;
  textsOf(o, out);
  return out;
}
bool has(const std::vector<std::string>& v, const std::string& s) {
  // Compares whole strings, so a banner has to carry exactly the expected words.
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(BattleScreenFixture, OpensWithTheFieldTheControlsAndAnIntentOverEveryEnemy) {
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  // The loading steps run behind the black cover.
  kit.frame();
  ASSERT_TRUE(bs->cover);
  // The cover must be sampled before untilPlayer() runs, because by the time the player may act it
  // is on its way out. A limit of 26 leaves room for the fade's tint on black.
  auto dark = kit.pixel(640, 100);  // black under the fade's grey
  EXPECT_LE(dark.r, 26);
  EXPECT_LE(dark.g, 26);
  ASSERT_GE(untilPlayer(), 0);
  kit.frames(20);
  EXPECT_FALSE(bs->cover);
  battle::Battle& bt = b();
  // A view per combatant, standing where the layout put it.
  ASSERT_EQ(bs->views.size(), bt.all.size());
  battle::FieldAreas a = bs->areas();
  std::vector<battle::UnitId> enemies;
  for (battle::UnitId u : bt.units)
    if (bt.unit(u).side != 1) enemies.push_back(u);
  ASSERT_GE(enemies.size(), 2u);
  // Computes the row anew with the same layout function, giving one empty optional per enemy.
  // Entry i belongs to enemy i, as both follow the order of bt.units.
  auto row = battle::placeRow(a.enemies, a, std::vector<std::optional<double>>(enemies.size()));
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    WarriorView* v = bs->viewOf(enemies[i]);
    EXPECT_NEAR(v->x, row[i].first, 1e-6);
    // Its intent: the icons and the damage the rules give.
    battle::Intent in = battle::intentOf(bt, enemies[i]);
    ASSERT_TRUE(in.shown);
    ASSERT_TRUE(v->intentRow);
    EXPECT_EQ(v->intentIcons().size(), in.icons.size());
    // An unknown intent shows no number at all, so the expected text is empty there whatever
    // damage the rules have worked out.
    EXPECT_EQ(v->intentText(), in.unknown ? "" : in.damageText());
    if (!in.unknown && in.damage > 0) {
      EXPECT_TRUE(has(textsOf(*v->intentRow), in.damageText()));
    }
    EXPECT_EQ(v->hpTxt->text, formatNumber(bt.hp(enemies[i])) + "/" + formatNumber(bt.hpmax(enemies[i])));
  }
  EXPECT_LT(bs->viewOf(bt.hero)->x, a.players.x1 / scaleGraphics);
  // The controls.
  EXPECT_EQ(bs->deckBtn.count->text, std::to_string(bt.piles.deck.size()));
  // deckBtn counts piles.deck and drawBtn counts piles.draw. The second is still empty on the
  // first turn, and the exhaust button stays hidden until a card lands in its pile.
  EXPECT_EQ(bs->drawBtn.count->text, "0");
  EXPECT_FALSE(bs->trashBtn.g->isVisible);
  EXPECT_EQ(bs->energyTxt->text, "3/3");
  EXPECT_TRUE(bs->turnBtn->obj->isVisible);
  // The hero's bar is drawn in red on the ground.
  double fx = 0, fy = 0;
  // The point lies 20 units along the fill from its origin, so the pixel falls on the bar itself
  // and not on its edge.
  bs->viewOf(bt.hero)->hpFill->localToContent(20, 0, fx, fy);
  auto p = kit.pixel(static_cast<int>(fx), static_cast<int>(fy));
  EXPECT_GT(p.r, 150);
  EXPECT_LT(p.g, 80);
}

TEST_F(BattleScreenFixture, AWholeFightByCommandsAndTapsUntilTheWayBackToTheMap) {
  startRun();
  // Taken after the run has started but before the battle opens, so the run's own setup does not
  // count as something the battle left behind.
  Leftovers before = Leftovers::now();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  battle::Battle& bt = b();
  int turns = 0;
  bool barsShrank = false, sawEnemyBanner = false, sawTurnTwo = false, sawHit = false;
  while (!bt.ended && turns < 30) {
    playWhatFits();
    kit.frames(3);
    for (battle::UnitId u : bt.units)
      if (bt.unit(u).side != 1 && bs->viewOf(u)->hpShare() < 1) barsShrank = true;
    // Either sign of a hit is enough: the text -6, or anything at all in the effects group.
    sawHit |= has(textsOf(*bs->gfxmc), "-" + std::string("6")) || bs->gfxmc->numChildren() > 0;
    if (turns == 1) kit.screenshot("battle_mid.png");
    if (bt.ended) break;
    auto [x, y] = turnButton();
    kit.tap(x, y);
    ++turns;
    // The banners of the two turns.
    for (int i = 0; i < 3000 && !bt.ended && !battle::awaitingPlayer(bt); ++i) {
      // Banners last only a while, so the texts are read on every frame between the tap and the
      // next chance to act. Looking once after the wait would miss them.
      auto texts = textsOf(*bs->facemc);
      sawEnemyBanner |= has(texts, get_txt("turn_enemy"));
      sawTurnTwo |= has(texts, get_txt("turn") + " #2");
      kit.frame();
    }
  }
  ASSERT_TRUE(bt.ended);
  EXPECT_EQ(bt.outcome.verdict, battle::Verdict::Victory);
  EXPECT_TRUE(barsShrank);
  EXPECT_TRUE(sawHit);
  EXPECT_TRUE(sawEnemyBanner);
  // A fight that needed fewer than two taps on the end-turn button is not required to have shown
  // the banner of turn two.
  EXPECT_TRUE(sawTurnTwo || turns < 2);
  kit.frames(90);
  kit.screenshot("battle_victory.png");
  // The end-turn button is gone, the way on is there.
  EXPECT_FALSE(bs->turnBtn->obj->isVisible);
  ASSERT_TRUE(bs->leaveBtn);
  double lx = 0, ly = 0;
  bs->leaveBtn->obj->localToContent(0, 0, lx, ly);
  // Counted beforehand so that the loop can stop as soon as one more map has been built. Each tap
  // gets up to 80 frames for that, and the check after the loop wants exactly one new map.
  std::size_t maps = standIns.count("src/screenMap");
  // Each tap opens the next chest that is no card chest, then one leaves.
  for (int taps = 0; taps < 6 && standIns.count("src/screenMap") == maps; ++taps) {
    kit.tap(lx, ly);
    for (int i = 0; i < 80 && standIns.count("src/screenMap") == maps; ++i) kit.frame();
  }
  EXPECT_EQ(standIns.count("src/screenMap"), maps + 1);
  kit.frames(60);
  // Nothing of the battle is left: the stage holds the map where the menu
  // was, and no listener, timer, tween, hook or window stayed.
  EXPECT_EQ(Leftovers::now(), before);
}

TEST_F(BattleScreenFixture, SpaceEndsTheTurnOnceAndEscapeClosesTheUnitWindow) {
  // Set before the battle opens, as the unit window depends on it. TearDown puts the build flags
  // back to their defaults.
  build().options_cheats = true;
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  battle::Battle& bt = b();
  // A tap on an enemy (a build with the cheats) opens its window: its name,
  // its intents and its statuses.
  battle::UnitId enemy = bt.units.back();
  // Gives the window a status to list, which is then expected as a line starting with the amount 2
  // and the status name.
  battle::addStat(bt, enemy, Key("weak"), 2, enemy);
  kit.frames(2);
  auto [ex, ey] = bs->screenPoint(enemy, 0, -bs->viewOf(enemy)->h / 2);
  kit.tap(ex, ey);
  ASSERT_TRUE(bs->popup);
  EXPECT_EQ(modalCount(), 1u);
  std::vector<std::string> lines;
  for (auto& c : bs->popup->group->children()) {
    // A std::function, because the lambda has to call itself to get down through nested groups.
    std::function<void(const platform::DisplayObject&)> walk = [&](const platform::DisplayObject& o) {
      if (auto* t = dynamic_cast<const platform::Text*>(&o)) lines.push_back(t->text());
      if (auto* g = dynamic_cast<const platform::Group*>(&o))
        for (auto& k : g->children()) walk(*k);
    };
    walk(*c);
  }
  auto starts = [&](const std::string& s) {
    for (auto& l : lines)
      if (l.rfind(s, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(starts(bs->viewOf(enemy)->getNick()));
  EXPECT_TRUE(starts("2 " + get_txt("weak") + " - "));
  for (const Key& f : bt.unit(enemy).intends) EXPECT_TRUE(starts(get_txt(f.str()))) << f.str();
  kit.screenshot("battle_unit_window.png");
  // Escape closes it, and the key the window took opens no pause window.
  kit.key("escape");
  kit.frames(2);
  EXPECT_FALSE(bs->popup);
  // Zero windows covers both halves: the unit window closed, and the same key press did not open
  // the pause window in its place.
  EXPECT_EQ(modalCount(), 0u);
  // While it is open the end-turn button takes no tap: the tap closes the window.
  kit.tap(ex, ey);
  ASSERT_TRUE(bs->popup);
  auto [tx, ty] = turnButton();
  kit.tap(tx, ty);
  kit.frames(2);
  // Side 1 is the player's. The tap landed on the button's position, yet the turn goes on because
  // the open window took it.
  EXPECT_EQ(bt.turnSide, 1);
  EXPECT_FALSE(bs->popup);
  EXPECT_EQ(modalCount(), 0u);
  // Space ends the turn, a second Space in the same turn does nothing more.
  kit.key("space");
  kit.key("space");
  for (int i = 0; i < 20 && bt.turnSide == 1; ++i) kit.frame();
  EXPECT_EQ(bt.turnSide, 2);
  // Still 1 after two presses, so the second Space left the request for turn one as it was.
  EXPECT_EQ(bt.flow.endAskedFor, 1);
  EXPECT_FALSE(bs->turnBtn->obj->isVisible);
}

TEST_F(BattleScreenFixture, FiveEnemiesWithStatusesAndOrbsStandApartOnTheField) {
  startRun();
  // The point is put together by hand because the test needs exactly five enemies, with units
  // named directly instead of a squad looked up in the catalogue.
  TableRef point = Table::make();
  point->set("ptype", "battle");
  TableRef party = Table::make();
  party->set("tag", "Five");
  party->set("lvl", 1);
  party->set("units", Table::list({"Goblin Slinger", "Goblin Sneak", "Goblin Cutter", "Goblin Hacker", "Goblin Guard"}));
  point->set("party", party);
  ASSERT_GT(open(point), 0);
  ASSERT_GE(untilPlayer(), 0);
  battle::Battle& bt = b();
  std::vector<battle::UnitId> enemies;
  for (battle::UnitId u : bt.units)
    if (bt.unit(u).side != 1) enemies.push_back(u);
  ASSERT_EQ(enemies.size(), 5u);
  const char* stacks[] = {"weak", "vulnerable", "poison", "str", "artifact", "thornmail"};
  for (std::size_t i = 0; i < enemies.size(); ++i)
    for (std::size_t j = 0; j <= i; ++j) battle::addStat(bt, enemies[i], Key(stacks[j]), 2 + static_cast<double>(j));
  for (const char* s : {"str", "focus", "regen"}) battle::addStat(bt, bt.hero, Key(s), 3);
  kit.frames(40);
  kit.screenshot("battle_five.png");
  // Every enemy shows its own stacks under it, one icon each.
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    auto shown = bs->viewOf(enemies[i])->shownIcons();
    // At least, not exactly, since an enemy may bring statuses of its own besides those added
    // here.
    EXPECT_GE(shown.size(), i + 1) << i;
  }
  // Neighbours stand at least a slot apart.
  for (std::size_t i = 1; i < enemies.size(); ++i)
    EXPECT_GE(std::abs(bs->viewOf(enemies[i])->x - bs->viewOf(enemies[i - 1])->x), 80 - 1e-6);
}

// Runs without the battle fixture, as floatingText needs only the event. The expected words come
// from get_txt too, so the cases pin down order, sign and spacing and not the translation. Zero is
// the edge case: damage 0 loses its minus, and a stack of 0 gets no plus.
TEST(FloatingTexts, EachKindReadsAsTheCombatantShowsIt) {
  using battle::TextKind;
  struct Case {
    TextKind kind;
    double number;
    const char* stat;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {TextKind::Damage, 12, nullptr, "-12"},
           {TextKind::Damage, 0, nullptr, "0"},
           {TextKind::Poison, 3, nullptr, "-3"},
           {TextKind::Harm, 2, nullptr, "-2"},
           {TextKind::HarmIgnored, 0, nullptr, get_txt("ignored")},
           {TextKind::Heal, 4, nullptr, get_txt("hp") + " +4"},
           {TextKind::Revive, 10, nullptr, get_txt("hp") + " +10"},
           {TextKind::HpMax, 5, nullptr, "+5 " + get_txt("hpmax")},
           {TextKind::Stack, 2, "weak", get_txt("weak") + " +2"},
           {TextKind::Stack, -1, "str", get_txt("str") + " -1"},
           {TextKind::Stack, 0, "str", get_txt("str") + " 0"},
           {TextKind::Ignored, 0, "weak", get_txt("ignored") + ": " + get_txt("weak")},
           {TextKind::Prevented, 0, "frail", get_txt("prevented") + ": " + get_txt("frail")},
           {TextKind::Miss, 0, nullptr, get_txt("miss")},
           {TextKind::Interrupted, 0, nullptr, get_txt("interrupted")},
           {TextKind::CorpseExplosion, 0, nullptr, get_txt("corpseexplosion")},
           {TextKind::NoPetSlots, 0, nullptr, get_txt("petsmax_zero_msg")},
       }) {
    // A null stat becomes an empty optional, which is how the kinds without a status are passed.
    battle::EvText e{0, c.kind, c.number, c.stat ? std::optional<Key>(Key(c.stat)) : std::nullopt};
    EXPECT_EQ(floatingText(e), c.text) << battle::textKindName(c.kind);
  }
}

TEST_F(BattleScreenFixture, TheExhaustPileAppearsWithItsFirstCardAndHoverShowsANameAndAPileHint) {
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  battle::Battle& bt = b();
  const double right = contentW - 30 * scaleGraphics;
  EXPECT_FALSE(bs->trashBtn.g->isVisible);
  EXPECT_DOUBLE_EQ(bs->drawBtn.g->x, right);
  // Moves the card by the battle's own function, without playing it, so the pile's first card is
  // the one thing that changes.
  battle::moveCardTo(bt, bt.piles.hand.front(), battle::Pile::Trash);
  kit.frames(2);
  EXPECT_TRUE(bs->trashBtn.g->isVisible);
  EXPECT_EQ(bs->trashBtn.count->text, "1");
  kit.frames(40);  // the 500 ms slide
  // Forty frames at 60 a second are about 667 ms, longer than the slide, so the button must stand
  // exactly on its final place, 44 scaled units left of the draw button.
  EXPECT_DOUBLE_EQ(bs->trashBtn.g->x, right - 44 * scaleGraphics);
  // Hovering an enemy shows its name; the piles hint what they are.
  battle::UnitId enemy = bt.units.back();
  WarriorView* v = bs->viewOf(enemy);
  EXPECT_FALSE(v->nameTxt->isVisible);
  auto [ex, ey] = bs->screenPoint(enemy, 0, -v->h / 2);
  kit.hover(ex, ey);
  EXPECT_TRUE(v->nameTxt->isVisible);
  EXPECT_EQ(v->nameTxt->text, v->getNick());
  kit.hover(5, 5);
  EXPECT_FALSE(v->nameTxt->isVisible);
  EXPECT_EQ(*bs->deckBtn.btn->hint, get_txt("deck_hint"));
}

TEST_F(BattleScreenFixture, AnEnemysMoveLandsWhenItsAttackAnimationEnds) {
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  battle::Battle& bt = b();
  auto [x, y] = turnButton();
  kit.tap(x, y);
  // Frames from the first enemy's attack to its move, against the length of
  // its figure's animation.
  battle::UnitId actor = battle::kNoUnit;
  // Minus one means not seen yet. Both values are frame numbers of the loop below, and their
  // difference is the delay being measured.
  int attackFrame = -1, landFrame = -1;
  for (int f = 0; f < 600 && landFrame < 0; ++f) {
    kit.frame();
    for (const auto& e : bs->events) {
      // Locks onto the first attack. Later attacks by other enemies fail the kNoUnit test and
      // cannot move the start of the measurement.
      if (auto* a = std::get_if<battle::EvAction>(&e); a && a->action.str() == "attack" && actor == battle::kNoUnit) {
        actor = a->unit;
        attackFrame = f;
      }
      if (actor != battle::kNoUnit && landFrame < 0)
        if (std::get_if<battle::EvDamage>(&e) || std::get_if<battle::EvStack>(&e)) landFrame = f;
    }
  }
  ASSERT_NE(actor, battle::kNoUnit);
  ASSERT_GE(landFrame, 0);
  double ms = bs->viewOf(actor)->animationMs("attack");
  ASSERT_GT(ms, 0);
  EXPECT_EQ(bt.durations.animation(actor, Key("attack")), std::lround(ms));
  // A 500 ms animation should land about 30 frames after it began. Two frames of slack allow for
  // the steps in which time advances.
  EXPECT_NEAR((landFrame - attackFrame) * 1000.0 / 60, ms, 2 * 1000.0 / 60);
}

TEST_F(BattleScreenFixture, ADefeatEndsTheRunOnTheEndScreenAndRecordsIt) {
  startRun();
  // Has to come before the battle opens, so that the hero enters it with a single hit point.
  login_obj()->set("hp", 1);
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  // The end screen is the real one once it is registered, else the stand-in.
  auto onEnd = [] {
    auto cur = vm::director().getCurrHandler();
    return cur && cur->name == "end";
  };
  battle::Verdict verdict = battle::Verdict::None;
  for (int i = 0; i < 6000 && !onEnd(); ++i) {
    if (auto* s = battleSceneOf(*vm::director().getCurrHandler()); s && s->battle) {
      // Copied on every frame, because the battle scene is gone once the end screen is up and its
      // outcome could no longer be read.
      verdict = s->battle->outcome.verdict;
      if (battle::awaitingPlayer(*s->battle)) {
        auto [x, y] = turnButton();
        // No card is played: the hero just passes until the enemies win.
        kit.tap(x, y);
      }
    }
    kit.frame();
  }
  EXPECT_TRUE(onEnd());
  EXPECT_EQ(verdict, battle::Verdict::Defeat);
  EXPECT_TRUE(login_obj()->flag("dead"));
  // Reads the run back from its file, which shows that the death was saved and not merely set in
  // memory.
  auto saved = loadRunFile(login_obj()->str("class"));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->flag("dead"));
}

namespace {

std::pair<double, double> at(const platform::DisplayObject& o) {
  double x = 0, y = 0;
  o.localToContent(0, 0, x, y);
  return {x, y};
}

}  // namespace

TEST_F(BattleScreenFixture, TheTopBarThePauseWindowAndThePileWindowsAreTheRunScreensOwn) {
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  kit.frames(20);
  battle::Battle& bt = b();
  ASSERT_TRUE(bs->bar);
  EXPECT_EQ(topBarOf(*bs->facemc), bs->bar);
  EXPECT_FALSE(bs->bar->hasEnergyBar());  // the energy has its own button
  // Kept for the end of the test, where the bar must show something else once the hero has been
  // hurt.
  const std::string hp0 = bs->bar->hpTxt->text;
  EXPECT_NE(hp0.find(formatNumber(bt.hp(bt.hero))), std::string::npos) << hp0;

  // Escape opens the pause window and closes it again.
  kit.key("escape");
  EXPECT_TRUE(pauseWindowOf(*bs->bar));
  kit.key("escape");
  kit.frames(2);
  EXPECT_FALSE(pauseWindowOf(*bs->bar));

  // A tap on the draw pile shows its cards in pile order, view only.
  auto [dx, dy] = at(*bs->deckBtn.g);
  kit.tap(dx, dy);
  auto pick = std::dynamic_pointer_cast<PickMc>(windowSlot(*bs->facemc).wnd.lock());
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->views.size(), bt.piles.deck.size());
  // Compares the record pointers, so each view must show the very record of the card at that place
  // in the pile, not an equal one.
  for (std::size_t i = 0; i < pick->views.size(); ++i) EXPECT_EQ(pick->views[i]->card_obj, bt.piles.deck[i].rec);
  kit.key("escape");
  // The test's own reference keeps the window object alive, so its closed flag can still be read
  // after the slot has let go of it.
  EXPECT_TRUE(pick->closed);
  EXPECT_FALSE(windowSlot(*bs->facemc).open());
  EXPECT_FALSE(pauseWindowOf(*bs->bar));

  // The enemies' blows show on the bar's hit points.
  auto [tx, ty] = turnButton();
  // Enemies need not attack on their first turn, so up to six turns are passed until the hero has
  // lost something.
  for (int t = 0; t < 6 && bt.hp(bt.hero) == bt.hpmax(bt.hero) && !bt.ended; ++t) {
    kit.tap(tx, ty);
    kit.frames(2);
    ASSERT_GE(untilPlayer(3000), 0);
  }
  kit.frames(2);
  ASSERT_LT(bt.hp(bt.hero), bt.hpmax(bt.hero));
  EXPECT_NE(bs->bar->hpTxt->text, hp0);
  EXPECT_NE(bs->bar->hpTxt->text.find(formatNumber(bt.hp(bt.hero))), std::string::npos);
}

TEST_F(BattleScreenFixture, WithTheEnergyOnTopTheEndTurnButtonKeepsItsPlace) {
  startRun();
  // Set before opening, because it decides whether the scene has an energy button of its own or
  // the top bar shows the energy.
  settings()->set("manaTop", true);
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  kit.frames(20);
  EXPECT_FALSE(bs->energyBtn);
  ASSERT_TRUE(bs->bar->hasEnergyBar());
  // Placing the controls again must work without the energy button and leave the end-turn button
  // at its usual height.
  bs->resize();
  EXPECT_DOUBLE_EQ(bs->turnBtn->obj->y, contentH - 90 * scaleGraphics);
  EXPECT_EQ(bs->bar->mpTxt->text, "3/3");
  settings()->set("manaTop", false);
}

TEST_F(BattleScreenFixture, TheDebugBuildDrawsTheTwoAreasOverTheField) {
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  EXPECT_FALSE(bs->debugAreas);
  build().options_debug = true;
  // The flag was switched on while the battle was already open, so the field is placed again to
  // bring the areas up.
  bs->regroup(false);
  ASSERT_TRUE(bs->debugAreas);
  ASSERT_EQ(bs->debugAreas->numChildren(), 2);
  const battle::FieldAreas a = bs->areas();
  // The order is that of the children: the enemies' area is drawn first, the players' second.
  const battle::Area* want[] = {&a.enemies, &a.players};
  for (int i = 0; i < 2; ++i) {
    const platform::DisplayObject& r = *bs->debugAreas->child(i);
    EXPECT_NEAR(r.x, want[i]->cx(), 0.5);
    EXPECT_NEAR(r.y, want[i]->cy(), 0.5);
    EXPECT_NEAR(r.width(), want[i]->x1 - want[i]->x0, 0.5);
    EXPECT_LT(r.alpha, 1);
  }
  // Placed again, the areas are drawn once, not twice.
  bs->regroup(false);
  EXPECT_EQ(bs->debugAreas->numChildren(), 2);
  build().options_debug = false;
  bs->regroup(false);
  EXPECT_FALSE(bs->debugAreas);
}

TEST_F(BattleScreenFixture, TheFirstBattleOfAProfileOpensOnTheTutorialPages) {
  startRun(false);
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  // Waits for both conditions, because the tutorial must be up once the loading steps are done.
  // The 600 frames are an upper limit.
  for (int i = 0; i < 600 && !(bs->battle->flow.loadingLeft == 0 && pauseWindowOf(*bs->bar)); ++i) kit.frame();
  PauseWindowRef p = pauseWindowOf(*bs->bar);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->panel, PauseWindow::Panel::Tutorial);
  // The profile is marked as soon as the pages are shown, not when they are closed.
  EXPECT_TRUE(save_obj()->flag(k::tutorial1));
  // Closed, it does not come back.
  bs->bar->pause_switch(false);
  kit.frames(5);
  EXPECT_FALSE(pauseWindowOf(*bs->bar));
}

TEST_F(BattleScreenFixture, TheRetainChoiceIsTheCardPickWindowAndTheCardTakenStays) {
  startRun();
  ASSERT_GT(open(pointOf("battle", 1, "Goblin Pack")), 0);
  ASSERT_GE(untilPlayer(), 0);
  battle::Battle& bt = b();
  battle::addStat(bt, bt.hero, Key("retaincards"), 1);
  kit.frames(2);
  // Two cards are needed because the second view is the one tapped below.
  ASSERT_GE(bt.piles.hand.size(), 2u);
  auto [tx, ty] = turnButton();
  kit.tap(tx, ty);
  PickMcRef pick;
  // The window comes up some frames after the tap, so the slot is polled until it holds a card
  // pick window.
  for (int i = 0; i < 30 && !pick; ++i) {
    kit.frame();
    pick = std::dynamic_pointer_cast<PickMc>(windowSlot(*bs->facemc).wnd.lock());
  }
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->views.size(), bt.piles.hand.size());
  EXPECT_FALSE(pick->force);
  kit.advance(2000);  // the cards land
  // The record pointer identifies the card across the turn. Its position is read only after the
  // wait above, when the view has come to rest.
  TableRef kept = pick->views[1]->card_obj;
  auto [cx, cy] = at(*pick->views[1]);
  kit.tap(cx, cy);
  EXPECT_TRUE(pick->closed);
  ASSERT_GE(untilPlayer(3000), 0);
  bool inHand = false;
  // Searches the whole new hand, since the kept card may stand anywhere among those drawn for the
  // next turn.
  for (const battle::Card& c : bt.piles.hand) inHand |= c.rec == kept;
  EXPECT_TRUE(inHand);
}
