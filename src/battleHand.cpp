/*
 * Keeps a row of card views in step with the battle's hand and turns drags and taps on them into
 * plays. rebuild matches views to live cards and passes on to place, which works out the slots and
 * slides each view home; a view takes input only once activate has run on it. A drag goes through
 * pick, move and drop, while tap mode parks the card in held until tapUnit or escape finishes it.
 * Both ways end in dropEx, which asks the battle and sends the view to flyOut or flyHome.
 * Callbacks that act on the hand hold their card weakly and stop once teardown has set gone_.
 */
#include "src/battleHand.h"

#include <algorithm>
#include <cmath>

#include "art/ostrelArt.h"
#include "battle/card_actions.h"
#include "battle/commands.h"
#include "battle/play.h"
#include "content/keys.h"
#include "core/scrTutorial.h"
#include "framework/globals.h"
#include "framework/modal.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/events.h"
#include "src/screenBattle.h"

namespace vm {

using battle::UnitId;
namespace tw = platform::tween;

namespace {

double U(double design) { return design * scaleGraphics; }

// Cards whose target the player does not choose: they may be dropped
// anywhere over the field once lifted out of the row.
bool untargeted(const Key& range) {
  return range == k::self || range == k::enemies || range == k::rnd || range == k::rndmiss || range == k::owner;
}
// Cards that hit every candidate, or any one of them.
bool hitsAll(const Key& range) { return range == k::enemies || range == k::rnd || range == k::rndmiss; }

}  // namespace

// The marker's picture is red; green is its hue turned.
void tint(platform::DisplayObject& marker, Tint t) {
  if (t == Tint::Green) {
    marker.setFillEffect("hue");
    // Red lies at 0 degrees on the hue circle and green at 120, so one picture serves both
    // colours.
    if (auto* e = marker.fillEffect()) e->set("angle", 120);
  } else {
    marker.removeFillEffect();
  }
}

Tint tintOf(const platform::DisplayObject& marker) {
  // The colour is read back from the effect itself: a hue effect of any angle counts as green, no
  // effect or another kind as red.
  const platform::FillEffect* e = marker.fillEffect();
  return e && e->kind == "hue" ? Tint::Green : Tint::Red;
}

BattleHand::BattleHand(BattleScene& scene) : s(scene) {
  handX = handXmin = handXmax = contentW / 2;
  // Read once: place branches on this copy and installBattleHand adds the scroll listener by it,
  // so changing the setting later does nothing to this hand.
  fitAllCards = settings()->boolean(Key("fitAllCards"));
}

HandCard* BattleHand::viewOf(battle::CardId id) const {
  // The pointer is borrowed from cards and stays good only until the card leaves the row through
  // rebuild, remake or flyOut.
  for (const HandCardRef& c : cards)
    if (c->id == id) return c.get();
  return nullptr;
}

bool BattleHand::disabled(const HandCard& c) const {
  if (gone_ || !s.battle) return true;
  const battle::Battle& b = *s.battle;
  // A held card blocks the whole row, itself included, until tapUnit, escape or a rebuild lets go
  // of it.
  return c.disable || b.turnSide != battle::kPlayerSide || b.ended || s.windowOpen() || s.popup != nullptr ||
         held != nullptr;
}

std::pair<double, double> BattleHand::unitCentre(UnitId u) const {
  WarriorView* v = s.viewOf(u);
  // A view 80 high gives an offset of -40, half its height; a unit without a view gets -25.
  return s.screenPoint(u, 0, v ? -v->h / 2 : -25);
}

// ---- the rebuild ---------------------------------------------------------------------------

HandCardRef BattleHand::make(const battle::Card& card) {
  battle::Battle& b = *s.battle;
  auto c = std::make_shared<HandCard>();
  c->id = card.id;
  c->view = createCardMC(s.handmc, card.rec, std::make_shared<BattleUnit>(b, b.hero));
  // The start: where the effect that gave the card put it, else the draw pile.
  Table& rec = *card.rec;
  if (rec.has(k::sx) && rec.has(k::sy)) {
    c->view->x = rec.num(k::sx);
    c->view->y = rec.num(k::sy);
    // The start position is used up here; if remake builds this card again later, it starts from
    // the draw pile button.
    rec.remove(k::sx);
    rec.remove(k::sy);
  } else if (s.deckBtn.g) {
    c->view->x = s.deckBtn.g->x;
    c->view->y = s.deckBtn.g->y;
  }
  c->btn = newBtn(c->view);
  c->btn->w = U(70);
  c->btn->h = U(80);
  // The button belongs to the card and stores this function, so a strong reference would be a
  // cycle that keeps both alive.
  std::weak_ptr<HandCard> weak = c;
  c->btn->disabledFn = [this, weak] {
    auto me = weak.lock();
    return Value(!me || disabled(*me));
  };
  return c;
}

void BattleHand::activate(const HandCardRef& c) {
  // place calls this after every slide, so the guard keeps the button from being pushed onto
  // s.buttons twice. It also means disable is cleared here only the first time; after a drop that
  // is left to flyHome.
  if (c->active || gone_) return;
  c->active = true;
  std::weak_ptr<HandCard> weak = c;
  auto with = [this, weak](auto fn) {
    return [this, weak, fn] {
      if (auto me = weak.lock(); me && !gone_) fn(me);
    };
  };
  c->btn->onAct([] {});
  c->btn->dragable = true;
  c->disable = false;
  c->btn->onOver = with([this](const HandCardRef& me) { over(*me); });
  c->btn->onOut = with([this](const HandCardRef& me) { out(*me); });
  c->btn->onPick = with([this](const HandCardRef& me) { pick(*me); });
  c->btn->onMove = with([this](const HandCardRef& me) { move(*me); });
  c->btn->onDrop = with([this](const HandCardRef& me) { drop(me); });
  s.buttons->push_back(c->btn);
}

void BattleHand::rebuild(bool force) {
  if (gone_ || !s.battle) return;
  battle::Battle& b = *s.battle;
  ++rebuilds;
  if (b.turnSide == battle::kPlayerSide && b.turn != turnSeen_) {
    // Only the first rebuild of a player turn recentres the row; later ones in the same turn keep
    // the place the player scrolled to.
    turnSeen_ = b.turn;
    handX = contentW / 2;
  }
  // Views of cards that left the hand (or died in it) go.
  auto live = [&](battle::CardId id) {
    for (const battle::Card& c : b.piles.hand)
      if (c.id == id) return !c.rec->flag(k::dead);
    return false;
  };
  // Walks backwards because erase returns the element after the removed one, which has been
  // checked already. With A, B, C and B gone, C is checked, B erased, and the next step back lands
  // on A.
  for (auto it = cards.end(); it != cards.begin();) {
    --it;
    if (live((*it)->id)) continue;
    HandCardRef c = *it;
    // Left set, this would keep disabled true for every remaining card.
    if (held == c) held = nullptr;
    c->view->hideExtraHints(true);
    tw::cancelAll(c->view.get());
    tw::cancelAll(c->view->body.get());
    if (c->btn->draging) markersOff();
    c->view->removeSelf();
    it = cards.erase(it);
  }
  // New cards get views; the row takes the hand's order.
  std::vector<HandCardRef> row;
  for (const battle::Card& card : b.piles.hand) {
    if (card.rec->flag(k::dead)) continue;
    // A card that stays keeps its view, with its position and input state, so only new cards come
    // in from their start position.
    HandCard* have = viewOf(card.id);
    HandCardRef c;
    if (have) {
      for (const HandCardRef& r : cards)
        if (r.get() == have) c = r;
    } else {
      c = make(card);
    }
    row.push_back(c);
  }
  cards = std::move(row);
  place(force);
}

void BattleHand::place(bool force) {
  if (gone_ || !s.battle) return;
  battle::Battle& b = *s.battle;
  const double n = static_cast<double>(cards.size());
  const double minScale = cardScaleMin();
  double tw = 104 * scaleGraphics * minScale;
  if (fitAllCards) {
    // Take a screen 1000 wide and a row of 1500: handX may run from 240 to 760. At 760 the left
    // end of the row stands at 10, at 240 the right end at 990, so either end can be scrolled
    // fully into sight.
    const double row = n * tw;
    handXmin = contentW / 2 - (row - contentW) / 2 - 10;
    handXmax = contentW / 2 + (row - contentW) / 2 + 10;
    handXbol = contentW < row;
    if (handXbol) fitTutorial();
    if (!handXbol) handX = contentW / 2;
    // When the row is narrower than the screen the two limits change places (a row of 600 on 1000
    // gives 690 and 310), and std::clamp needs the lower one first.
    handX = std::clamp(handX, std::min(handXmin, handXmax), std::max(handXmin, handXmax));
  } else {
    // Dividing by one more than the number of cards leaves half a slot free at each side: 9 cards
    // on a width of 1000 get at most 100 each and fill 900. It also keeps an empty hand from
    // dividing by zero.
    tw = std::min(tw, contentW / (n + 1));
    handXbol = false;
  }
  const RuleUnit* enemy = nullptr;
  // Owns the unit that enemy points to, so it has to live until the loop below is done.
  std::unique_ptr<BattleUnit> hov;
  if (hovered && b.valid(*hovered)) {
    hov = std::make_unique<BattleUnit>(b, *hovered);
    enemy = hov.get();
  }
  const double y = contentH - 88 * scaleGraphics * minScale;
  for (std::size_t k = 0; k < cards.size(); ++k) {
    HandCard& c = *cards[k];
    // Slots are centred on handX: three cards stand at -1, 0 and 1 slot widths from it, four at
    // -1.5, -0.5, 0.5 and 1.5.
    c.homeX = handX + (static_cast<double>(k) - n / 2 + 0.5) * tw;
    c.homeY = y;
    c.view->update(enemy);
    out(c);
    // A dragged or held card gets its new slot and texts but is not moved; flyHome later takes it
    // to the updated home.
    if (c.btn->draging || (held && held.get() == &c)) continue;
    c.view->setScale(1);
    if (c.ani) tw::cancel(c.ani);
    c.ani = 0;
    glow(c);
    HandCardRef ref = cards[k];
    if (force) {
      c.view->x = c.homeX;
      c.view->y = c.homeY;
      activate(ref);
    } else {
      std::weak_ptr<HandCard> weak = ref;
      const double kk = static_cast<double>(k);
      // Cards further right arrive later: the first takes 300 ms, the second 500, the third 700
      // after a wait of 50, the fourth 900 after 100. A new card takes input only when its own
      // slide has ended.
      tw::Params p(300 + kk * 200, tw::Easing::OutQuad, [this, weak](platform::DisplayObject&) {
        if (auto me = weak.lock(); me && !gone_) {
          me->ani = 0;
          activate(me);
        }
      });
      p.delay = std::max(0.0, (kk - 1) * 50);
      c.ani = tw::to(c.view, {{tw::Prop::X, c.homeX}, {tw::Prop::Y, c.homeY}, {tw::Prop::XScale, 1}, {tw::Prop::YScale, 1}},
                     p);
    }
    // Sent back one after another, the cards end up with the leftmost on top and each next one
    // under its left neighbour.
    c.view->toBack();
  }
}

void BattleHand::glow(HandCard& c) {
  battle::Battle& b = *s.battle;
  const Table& rec = *c.view->card_obj;
  const Value* ifSelf = rec.find(k::ifSelf);
  const Value* rule = rec.find(k::playable);
  const bool hasIf = ifSelf && ifSelf->tablePtr();
  const bool hasRule = rule && rule->isString();
  // A card with neither condition never has its emitter touched. An ifSelf that is no table or a
  // playable that is no string counts as missing.
  if (!hasIf && !hasRule) return;
  bool on = false;
  if (hasIf) on = battle::tryIfStatement(b, *ifSelf->tablePtr(), b.hero);
  // One condition is enough: the playable rule is asked only when ifSelf did not hold.
  if (!on && hasRule) on = battle::ruleOut(b, rule->asString(), b.hero, rec);
  c.view->emitter(on);
}

void BattleHand::remake() {
  for (const HandCardRef& c : cards) {
    c->view->hideExtraHints(true);
    tw::cancelAll(c->view.get());
    tw::cancelAll(c->view->body.get());
    c->view->removeSelf();
  }
  // With the row empty, rebuild finds no view to reuse and makes each one anew. The new cards
  // start inactive and slide in before they can be picked.
  cards.clear();
  held = nullptr;
  markersOff();
  rebuild(false);
}

void BattleHand::fitTutorial() {
  // tutorialAsked_ is set only after all the checks have passed, so an open window or a busy
  // tutorial queue just puts this off to a later place with a row wider than the screen.
  if (tutorialAsked_ || modalCount() > 0) return;
  Tutorials& q = tutorials();
  if (!q.list.empty() || tutorialMarked("fitallcards_1")) return;
  tutorialAsked_ = true;
  for (int i = 0; i < 3; ++i) q.push(TutorialStep{"fitallcards", std::nullopt, false, {}, {}});
  q.restep();
  if (auto sc = s.scene.lock()) q.setScene(sc);
  q.step();
}

bool BattleHand::scrollTouch(const platform::Event& e) {
  if (gone_) return false;
  if (e.phase == "began") {
    // Whether a touch scrolls is settled where it begins; a finger that enters the band later does
    // not move the row.
    scrollArmed_ = handXbol && e.y > s.eymin && e.y < s.eymax && !held;
    scrollLastX_ = e.x;
    return false;
  }
  if (!scrollArmed_) return false;
  if (e.phase == "moved") {
    const double dx = e.x - scrollLastX_;
    // Updated even when the row is at its limit, so dragging on past the end is not saved up and
    // turning back scrolls at once.
    scrollLastX_ = e.x;
    const double before = handX;
    handX = std::clamp(handX + dx, std::min(handXmin, handXmax), std::max(handXmin, handXmax));
    // A forced place sets the cards straight into their slots, so the row follows the finger
    // instead of starting new slides.
    if (handX != before) place(true);
    return false;
  }
  scrollArmed_ = false;
  return false;
}

// ---- hover -------------------------------------------------------------------------------------

void BattleHand::over(HandCard& c) {
  if (!c.view->parent()) return;
  c.view->toFront();
  c.view->ntxt->setTextColor(1, 0.5f, 0.5f);
  if (c.bodyAni) tw::cancel(c.bodyAni);
  const double mx = cardScaleMax(), mn = cardScaleMin();
  CardMc* v = c.view.get();
  std::weak_ptr<CardMc> wv = c.view;
  // The body is scaled and raised, not the view, so this can run while place slides the view to
  // its slot. With scales 1.5 and 1 and a scaleGraphics of 1 the body rises by 36.
  c.bodyAni = tw::to(c.view->body,
                     {{tw::Prop::XScale, mx}, {tw::Prop::YScale, mx}, {tw::Prop::Y, -72 * scaleGraphics * (mx - mn)}},
                     tw::Params(300, tw::Easing::OutQuad, [wv](platform::DisplayObject&) {
                       // The hints wait for the zoom to finish, and the view may have been removed
                       // by then.
                       if (auto view = wv.lock(); view && !view->isRemoved()) view->showExtraHints();
                     }));
  (void)v;
}

void BattleHand::out(HandCard& c) {
  // place calls this for every card, and a card in the player's hand must keep its size.
  if (c.btn->draging || (held && held.get() == &c)) return;
  c.view->ntxt->setTextColor(c.view->c.r, c.view->c.g, c.view->c.b);
  if (c.bodyAni) tw::cancel(c.bodyAni);
  const double mn = cardScaleMin();
  c.bodyAni = tw::to(c.view->body, {{tw::Prop::XScale, mn}, {tw::Prop::YScale, mn}, {tw::Prop::Y, 0}},
                     tw::Params(200, tw::Easing::InQuad));
  c.view->hideExtraHints();
}

void BattleHand::hover(std::optional<UnitId> enemy) {
  // Stored before the checks so that the next place counts the texts against the same enemy.
  hovered = enemy;
  if (gone_ || !s.battle) return;
  battle::Battle& b = *s.battle;
  std::unique_ptr<BattleUnit> unit;
  if (enemy && b.valid(*enemy)) unit = std::make_unique<BattleUnit>(b, *enemy);
  for (const HandCardRef& c : cards) c->view->update(unit.get());
}

// ---- drag and tap --------------------------------------------------------------------------------

void BattleHand::pick(HandCard& c) {
  battle::Battle& b = *s.battle;
  c.view->hideExtraHints();
  battle::Targets t = battle::targetsFor(b, b.hero, *c.view->card_obj);
  c.candidates = t.units;
  c.range = t.range;
  markersOn(c.candidates);
  // A slide still running would pull the card away from the finger. The ids are zeroed as their
  // tweens are gone.
  tw::cancelAll(c.view.get());
  tw::cancelAll(c.view->body.get());
  c.ani = c.bodyAni = 0;
  c.lifted = false;
  // In tap mode a picked card counts as tapped until move sees it lifted, so dragging it onto a
  // target still works there.
  if (!settings()->boolean(Key("dragAndDrop"), true)) c.holded = true;
}

void BattleHand::move(HandCard& c) {
  battle::Battle& b = *s.battle;
  double cx = 0, cy = 0;
  // Distances are taken in screen coordinates, the ones unitCentre returns, not in those of the
  // row's group.
  c.view->localToContent(0, 0, cx, cy);
  c.tar.reset();
  const double mx = cardScaleMax(), mn = cardScaleMin();
  // With a cardScaleMax of 1.5 the card counts as lifted once it is more than 75 above its slot.
  c.lifted = c.view->y < c.homeY - 50 * mx;
  const double aim = c.lifted ? mn / 2 : mx;
  // Each call goes a quarter of the way left: from 1.5 towards 0.5 the scale becomes 1.25, then
  // 1.0625. The zoom therefore follows the number of move calls, not time.
  const double sc = c.view->body->xScale + (aim - c.view->body->xScale) / 4;
  if (c.lifted) c.holded = false;
  c.view->body->setScale(sc);
  const double r = 55 * scaleGraphics;
  // Squared distances spare the root. At scale 1 the limit is 3025, so a unit 30 across and 40
  // down (2500) is in reach; the nearest such unit wins.
  double best = r * r;
  for (UnitId u : c.candidates) {
    if (!b.valid(u) || !s.viewOf(u)) continue;
    auto [ux, uy] = unitCentre(u);
    const double d = (ux - cx) * (ux - cx) + (uy - cy) * (uy - cy);
    if (d < best) {
      best = d;
      c.tar = u;
    }
  }
  // A card whose target is not chosen plays once it is lifted onto the field.
  if (!c.tar && c.lifted && untargeted(c.range) && !c.candidates.empty() && cy < s.eymax) c.tar = c.candidates.front();
  paint(c.candidates, c.tar, hitsAll(c.range) || (c.tar && untargeted(c.range)));
}

void BattleHand::drop(const HandCardRef& c) {
  c->disable = true;
  // Looks for the target once more at the place of release, so the result does not hang on the
  // last move event.
  move(*c);
  if (c->holded) {
    // Tap mode: the card waits in its slot, zoomed, for a combatant's tap.
    tw::cancelAll(c->view.get());
    c->view->x = c->homeX;
    c->view->y = c->homeY;
    c->view->body->setScale(cardScaleMax());
    held = c;
    c->view->showExtraHints();
    return;
  }
  dropEx(c);
}

bool BattleHand::tapUnit(UnitId u) {
  if (!held || gone_) return false;
  HandCardRef c = held;
  // Cleared before the flight so that a second tap on a unit cannot deliver the same card again.
  held = nullptr;
  auto [ux, uy] = unitCentre(u);
  std::weak_ptr<HandCard> weak = c;
  c->ani = tw::to(c->view, {{tw::Prop::X, ux}, {tw::Prop::Y, uy}},
                  tw::Params(200, tw::Easing::Linear, [this, weak, u](platform::DisplayObject&) {
                    auto me = weak.lock();
                    if (!me || gone_) return;
                    me->ani = 0;
                    me->holded = false;
                    move(*me);
                    // The unit may have shifted during the flight and be out of reach, so the
                    // tapped one still counts if it is a candidate. Otherwise the card goes to the
                    // battle without a target.
                    if (!me->tar && std::find(me->candidates.begin(), me->candidates.end(), u) != me->candidates.end())
                      me->tar = u;
                    dropEx(me);
                  }));
  return true;
}

bool BattleHand::escape() {
  if (!held || gone_) return false;
  HandCardRef c = held;
  held = nullptr;
  c->holded = false;
  move(*c);
  // Has to come after move, which may just have chosen a target.
  c->tar.reset();
  dropEx(c);
  return true;
}

void BattleHand::dropEx(const HandCardRef& c) {
  battle::Battle& b = *s.battle;
  // A card dropped on nothing is still passed to tryPlay, with kNoUnit, so accepting or refusing
  // is left to the battle.
  const UnitId target = c->tar.value_or(battle::kNoUnit);
  const battle::PlayResult r = battle::tryPlay(b, c->id, target);
  c->view->hideExtraHints(true);
  if (r == battle::PlayResult::Played)
    flyOut(c);
  else
    flyHome(c);
  markersOff();
}

battle::PlayResult BattleHand::playOn(battle::CardId id, UnitId target) {
  if (!s.battle) return battle::PlayResult::NoCard;
  for (const HandCardRef& c : cards)
    if (c->id == id) {
      c->tar = target;
      const battle::PlayResult r = battle::tryPlay(*s.battle, id, target);
      if (r == battle::PlayResult::Played) flyOut(c);
      return r;
    }
  // A card that has no view in the row is still put to the battle, only without a flight.
  return battle::tryPlay(*s.battle, id, target);
}

void BattleHand::flyHome(const HandCardRef& c) {
  tw::cancelAll(c->view.get());
  std::weak_ptr<HandCard> weak = c;
  c->ani = tw::to(c->view, {{tw::Prop::X, c->homeX}, {tw::Prop::Y, c->homeY}},
                  tw::Params(200, tw::Easing::InQuad, [this, weak](platform::DisplayObject&) {
                    if (auto me = weak.lock(); me && !gone_) {
                      me->ani = 0;
                      // Cleared on landing, not at the start, so the card cannot be picked again
                      // in mid flight.
                      me->disable = false;
                      out(*me);
                    }
                  }));
}

// The played card leaves the row: into the control layer where it lies,
// then up, fading and shrinking.
void BattleHand::flyOut(const HandCardRef& c) {
  auto it = std::find(cards.begin(), cards.end(), c);
  if (it != cards.end()) cards.erase(it);
  if (held == c) held = nullptr;
  CardMcRef v = c->view;
  tw::cancelAll(v.get());
  tw::cancelAll(v->body.get());
  double cx = 0, cy = 0;
  v->localToContent(0, 0, cx, cy);
  s.facemc->insert(v);
  v->x = cx;
  v->y = cy;
  v->hideExtraHints(true);
  flying_.erase(std::remove_if(flying_.begin(), flying_.end(), [](const CardMcRef& f) { return f->isRemoved(); }),
                flying_.end());
  flying_.push_back(v);
  tw::to(v, {{tw::Prop::Alpha, 0}, {tw::Prop::Y, cy - U(50)}, {tw::Prop::XScale, 0.25}, {tw::Prop::YScale, 0.25}},
         tw::Params(500, tw::Easing::OutQuad, [](platform::DisplayObject& o) { o.removeSelf(); }));
}

// ---- markers ---------------------------------------------------------------------------------------

void BattleHand::markersOn(const std::vector<UnitId>& units) {
  auto& art = art::game_art();
  battle::Battle& b = *s.battle;
  for (UnitId u : units) {
    if (!b.valid(u)) continue;
    // Markers are placed in the field's own coordinates, since they go into s.gamemc; the screen
    // points of unitCentre would not fit here.
    const double x = b.unit(u).x, y = b.unit(u).y - 34;
    platform::SpriteRef& m = markers[u];
    // A marker faded out earlier is reused. One that was removed or cannot take the sequence is
    // replaced below.
    if (m && !m->isRemoved() && m->setSequence("attack_over")) {
      m->x = x;
      m->y = y;
      tint(*m, Tint::Red);
      m->play();
      continue;
    }
    if (m) m->removeSelf();
    m = art ? art->addGfxByID(s.gamemc, x, y, "attack_over", 1) : nullptr;
    if (m)
      tint(*m, Tint::Red);
    else
      markers.erase(u);
  }
}

void BattleHand::paint(const std::vector<UnitId>& all, std::optional<UnitId> tar, bool allGreen) {
  for (UnitId u : all) {
    auto it = markers.find(u);
    if (it == markers.end() || !it->second) continue;
    // Without a target every marker is red, even with allGreen. With candidates 3 and 5 and target
    // 5, only 5 turns green, or both with allGreen.
    const bool green = tar && (allGreen || *tar == u);
    tint(*it->second, green ? Tint::Green : Tint::Red);
  }
}

void BattleHand::markersOff() {
  // The sprites stay in the map for markersOn to use again. The sequence test keeps a marker that
  // is already fading from starting over.
  for (auto& [u, m] : markers)
    if (m && !m->isRemoved() && m->sequence() == "attack_over") {
      tint(*m, Tint::Red);
      if (m->setSequence("attack_off")) m->play();
    }
}

void BattleHand::teardown() {
  if (gone_) return;
  gone_ = true;
  for (const HandCardRef& c : cards) {
    tw::cancelAll(c->view.get());
    tw::cancelAll(c->view->body.get());
  }
  // Played cards have left cards, so their flights can only be reached through this list.
  for (const CardMcRef& f : flying_) tw::cancelAll(f.get());
  flying_.clear();
  held = nullptr;
}

void installBattleHand(BattleScene& s) {
  auto h = std::make_shared<BattleHand>(s);
  // The scene owns the hand through handView, while the functions below keep a bare pointer; they
  // may be called only as long as handView holds this hand.
  s.handView = h;
  BattleHand* hp = h.get();
  s.hand.refresh = [hp] { hp->rebuild(false); };
  s.hand.remake = [hp] { hp->remake(); };
  s.hand.hover = [hp](std::optional<UnitId> u) { hp->hover(u); };
  s.hand.tapUnit = [hp](UnitId u) { return hp->tapUnit(u); };
  s.hand.escape = [hp] { return hp->escape(); };
  if (auto sc = s.scene.lock()) {
    if (hp->fitAllCards)
      sc->addTouchListener([weak = std::weak_ptr<BattleHand>(h)](platform::Event& e) {
        auto me = weak.lock();
        return me ? me->scrollTouch(e) : false;
      });
    auto prev = sc->removeAll;
    sc->removeAll = [hp, prev] {
      // The hand stops its tweens before the earlier removeAll runs, which is kept and called
      // after it.
      hp->teardown();
      if (prev) prev();
    };
  }
}

BattleHand* handOf(const BattleScene& scene) { return scene.handView.get(); }

}  // namespace vm
