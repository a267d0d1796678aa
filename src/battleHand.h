// The battle hand: one card view per live card of the battle's hand in a
// row along the bottom edge, rebuilt after every change of the hand, and
// the player's two ways of playing a card: drag it onto a combatant (or,
// for a card whose target is not chosen, up onto the field), or, with the
// setting dragAndDrop off, tap it to hold it and tap the combatant. While a
// card is handled its candidate targets show markers (red, green over the
// one it would hit, all green for a card that hits all or any of them).
// The play itself is the battle's play gate (battle::tryPlay); a refused
// card says why in a toast and flies back to its slot.
//
//   vm::installBattleHand(scene);               // the battle screen does it
//   vm::BattleHand* h = vm::handOf(scene);
//   auto* card = h->viewOf(cardId);             // the view of a hand card
//   double x, y; card->view->localToContent(0, 0, x, y);   // where to press
//   h->playOn(cardId, enemy);                   // what a drop there does
//
// The row: slots of 104 x cardScaleMin units (squeezed to fit the screen,
// or, with fitAllCards, full width and scrolled by a touch over the enemy
// band), centred on handX, which returns to the screen centre at each of
// the player's turns. A hovered card rises and grows to cardScaleMax.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "battle/battle.h"
#include "battle/commands.h"
#include "core/card_view.h"
#include "framework/btn.h"
#include "platform/events.h"
#include "platform/sheet.h"
#include "platform/tween.h"

namespace vm {

class BattleScene;

// One card of the row.
struct HandCard {
  battle::CardId id = 0;
  CardMcRef view;
  BtnRef btn;
  double homeX = 0, homeY = 0;  // its slot (screen units)
  bool active = false;          // it reached its slot once: it takes input
  bool holded = false;          // tap mode: picked and not yet lifted out of the row
  bool disable = true;          // being dropped, held or flying home
  bool lifted = false;          // above its slot by more than the lift distance
  std::optional<battle::UnitId> tar;
  std::vector<battle::UnitId> candidates;
  Key range = Key("self");      // the range its targets come from
  platform::tween::TweenId ani = 0, bodyAni = 0;
};
using HandCardRef = std::shared_ptr<HandCard>;

class BattleHand {
 public:
  explicit BattleHand(BattleScene& scene);

  BattleScene& s;
  std::vector<HandCardRef> cards;  // the row, hand order
  HandCardRef held;                // the card held in tap mode
  double handX = 0, handXmin = 0, handXmax = 0;
  bool handXbol = false;           // the row is wider than the screen
  bool fitAllCards = false;        // read when the battle opens
  std::optional<battle::UnitId> hovered;  // the enemy the texts count against
  std::map<battle::UnitId, platform::SpriteRef> markers;
  int rebuilds = 0;                // what the tests count

  // The rebuild: views of cards gone are removed, new cards get views
  // (from their sx, sy, else from the draw-pile button), then the row is
  // placed (at once with force, else sliding).
  void rebuild(bool force = false);
  void place(bool force);
  // Every view built anew (a new size, new card colours).
  void remake();
  HandCard* viewOf(battle::CardId id) const;

  // The card's texts against an enemy (or none).
  void hover(std::optional<battle::UnitId> enemy);
  // A held card delivered to a combatant (true when one was held).
  bool tapUnit(battle::UnitId u);
  // Escape: a held card goes back (true when one was held).
  bool escape();
  // Plays the card on a unit as a drop there does; the result of the gate.
  battle::PlayResult playOn(battle::CardId id, battle::UnitId target);

  // The screen point a card's distance to a combatant is measured from.
  std::pair<double, double> unitCentre(battle::UnitId u) const;
  bool disabled(const HandCard& c) const;
  // The target markers (the potion slots use them too): shown over the
  // units, red; green over the target (or over all of them); faded out.
  void markersOn(const std::vector<battle::UnitId>& units);
  void paint(const std::vector<battle::UnitId>& all, std::optional<battle::UnitId> tar, bool allGreen);
  void markersOff();
  // The touch that scrolls a wide row (fitAllCards): begun over the enemy band.
  bool scrollTouch(const platform::Event& e);
  void teardown();

 private:
  HandCardRef make(const battle::Card& card);
  void activate(const HandCardRef& c);
  void over(HandCard& c);
  void out(HandCard& c);
  void pick(HandCard& c);
  void move(HandCard& c);
  void drop(const HandCardRef& c);
  void dropEx(const HandCardRef& c);
  void flyHome(const HandCardRef& c);
  void flyOut(const HandCardRef& c);
  void glow(HandCard& c);
  void fitTutorial();
  std::vector<CardMcRef> flying_;  // played cards on their way out
  int turnSeen_ = -1;
  bool scrollArmed_ = false;
  double scrollLastX_ = 0;
  bool tutorialAsked_ = false;
  bool gone_ = false;
};

// A target marker's colour: red over a candidate, green over what the card
// would hit.
enum class Tint { Red, Green };
void tint(platform::DisplayObject& marker, Tint t);
Tint tintOf(const platform::DisplayObject& marker);

// Puts the hand into the battle screen's seams.
void installBattleHand(BattleScene& scene);
BattleHand* handOf(const BattleScene& scene);

}  // namespace vm
