/*
 * Arms the potion slots of the top bar for dragging in battle and uses a potion on the unit it is
 * dropped on. iniPotions pairs each slot button with the belt entry of the same number; pick then
 * finds the candidates, move the nearest one in reach, and drop calls use or slides the button
 * back. Markers and unit centres come from the battle hand, and without one no target is found. A
 * successful use redraws the bar and builds the slots anew.
 */
#include "src/battlePotions.h"

#include <algorithm>

#include "battle/commands.h"
#include "battle/play.h"
#include "content/keys.h"
#include "core/top_bar.h"
#include "framework/globals.h"
#include "framework/tavikScale.h"
#include "src/battleHand.h"
#include "src/screenBattle.h"

namespace vm {

using battle::UnitId;
namespace tw = platform::tween;

BattlePotions::BattlePotions(BattleScene& scene) : s(scene) {}

bool BattlePotions::disabled(const PotionSlot& p) const {
  if (gone_ || !s.battle || !p.record) return true;
  const battle::Battle& b = *s.battle;
  return p.disable || b.turnSide != battle::kPlayerSide || b.ended || s.popup != nullptr;
}

void BattlePotions::iniPotions() {
  slots.clear();
  TopBar* bar = topBarOf(*s.facemc);
  if (!bar || !s.battle || gone_) return;
  battle::Battle& b = *s.battle;
  if (!save_obj()->tbl(k::potions)) save_obj()->set(k::potions, Table::make());
  ConstTableRef belt = std::as_const(*login_obj()).tbl(k::potions);
  int i = 0;
  for (const BtnRef& btn : bar->potionSlots) {
    // Slots count from 1, as the belt table does, and this number is what use passes to the
    // battle.
    ++i;
    auto p = std::make_shared<PotionSlot>();
    p->id = i;
    p->btn = btn;
    p->homeX = btn->obj->x;
    p->homeY = btn->obj->y;
    if (belt && belt->size() >= static_cast<std::size_t>(i) && belt->at(static_cast<std::size_t>(i)).isString())
      p->record = battle::potionRecord(b, belt->at(static_cast<std::size_t>(i)).asString());
    slots.push_back(p);
    // An empty slot is kept in the list but not armed. Handlers from an earlier run hold only a
    // weak reference to their old slot, so they do nothing once it is gone.
    if (!p->record) continue;
    std::weak_ptr<PotionSlot> weak = p;
    btn->dragable = true;
    btn->disabledFn = [this, weak] {
      auto me = weak.lock();
      return Value(!me || disabled(*me));
    };
    btn->onPick = [this, weak] {
      if (auto me = weak.lock(); me && !gone_) pick(*me);
    };
    btn->onMove = [this, weak] {
      if (auto me = weak.lock(); me && !gone_) move(*me);
    };
    btn->onDrop = [this, weak] {
      if (auto me = weak.lock(); me && !gone_) drop(me);
    };
  }
}

void BattlePotions::redraw(bool trim) {
  if (gone_) return;
  if (TopBar* bar = topBarOf(*s.facemc)) {
    if (trim)
      bar->refreshPotions();
    else
      refreshPotions(*bar);
  }
  // Must follow the drawing, because the buttons and their home positions are read from the bar.
  iniPotions();
}

void BattlePotions::pick(PotionSlot& p) {
  battle::Battle& b = *s.battle;
  battle::Targets t = battle::targetsFor(b, b.hero, *p.record);
  p.candidates = t.units;
  p.range = t.range;
  tw::cancelAll(p.btn->obj.get());
  if (BattleHand* h = handOf(s)) h->markersOn(p.candidates);
}

void BattlePotions::move(PotionSlot& p) {
  battle::Battle& b = *s.battle;
  double cx = 0, cy = 0;
  p.btn->obj->localToContent(0, 0, cx, cy);
  p.tar.reset();
  BattleHand* h = handOf(s);
  const double r = 55 * scaleGraphics;
  // The reach is 55 units at scale 1, as for cards. Unlike a card, a potion that hits all must
  // still be dropped near one of its candidates.
  double best = r * r;
  for (UnitId u : p.candidates) {
    if (!b.valid(u) || !s.viewOf(u) || !h) continue;
    auto [ux, uy] = h->unitCentre(u);
    const double d = (ux - cx) * (ux - cx) + (uy - cy) * (uy - cy);
    if (d < best) {
      best = d;
      p.tar = u;
    }
  }
  const bool all = p.range == k::enemies || p.range == k::rnd || p.range == k::rndmiss;
  if (h) h->paint(p.candidates, p.tar, all);
}

void BattlePotions::drop(const PotionSlotRef& p) {
  p->disable = true;
  move(*p);
  BattleHand* h = handOf(s);
  // After a successful use disable stays set, since redraw has already put new slots in place of
  // this one.
  if (p->tar && use(p->id, *p->tar)) {
    if (h) h->markersOff();
    return;
  }
  if (h) h->markersOff();
  std::weak_ptr<PotionSlot> weak = p;
  if (p->btn->onOut) p->btn->onOut();
  tw::to(p->btn->obj, {{tw::Prop::X, p->homeX}, {tw::Prop::Y, p->homeY}},
         tw::Params(200, tw::Easing::InQuad, [weak](platform::DisplayObject&) {
           if (auto me = weak.lock()) me->disable = false;
         }));
}

bool BattlePotions::use(int slot, UnitId target) {
  if (gone_ || !s.battle) return false;
  if (!battle::usePotion(*s.battle, slot, target)) return false;
  // The redraw below takes care of the changed belt, so the mark is cleared here.
  s.battle->dirty.potions = false;
  s.refreshEnergy();
  redraw();
  return true;
}

void BattlePotions::teardown() {
  if (gone_) return;
  gone_ = true;
  for (const PotionSlotRef& p : slots)
    if (p->btn && p->btn->obj) tw::cancelAll(p->btn->obj.get());
  // Dropping the slots also lets the weak references in the button handlers expire.
  slots.clear();
}

void installBattlePotions(BattleScene& s) {
  auto p = std::make_shared<BattlePotions>(s);
  s.potionView = p;
  // The top bar must already be in s.facemc; without it no slot is armed until a later redraw
  // finds one.
  p->iniPotions();
  BattlePotions* pp = p.get();
  // The belt changed by an effect (a potion given in battle): drawn and armed again.
  s.potions = [pp] { pp->redraw(true); };
  if (auto sc = s.scene.lock()) {
    auto prev = sc->removeAll;
    // Runs teardown first, then whatever removeAll was set before.
    sc->removeAll = [pp, prev] {
      pp->teardown();
      if (prev) prev();
    };
  }
}

BattlePotions* potionsOf(const BattleScene& scene) { return scene.potionView.get(); }

}  // namespace vm
