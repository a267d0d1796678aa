// Potions in battle: the top bar's potion slots (core/top_bar.h draws them)
// are armed for dragging. A filled slot picked up shows the markers over
// the potion's targets; dropped near one (within 55 units) the potion is
// used there through the battle's command (battle::usePotion: played from
// the hero, "potion_used" fired, the tag taken off the belt), and the slots
// are drawn and armed again; dropped anywhere else it slides home. The
// slots take no drag on the enemies' turn, after the verdict or while the
// unit window is open. A tag no catalogue or profile potion knows cannot be
// dragged.
//
//   vm::BattlePotions* p = vm::potionsOf(scene);
//   p->slots[0]->btn                    // the first slot's button (drag it)
//   p->use(1, enemy);                   // what a drop on the enemy does
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "battle/battle.h"
#include "framework/btn.h"
#include "platform/tween.h"

namespace vm {

class BattleScene;

struct PotionSlot {
  int id = 0;  // 1..potions_max
  BtnRef btn;
  ConstTableRef record;  // null for an empty slot or an unknown tag
  double homeX = 0, homeY = 0;
  bool disable = false;
  std::optional<battle::UnitId> tar;
  std::vector<battle::UnitId> candidates;
  Key range = Key("self");
};
using PotionSlotRef = std::shared_ptr<PotionSlot>;

class BattlePotions {
 public:
  explicit BattlePotions(BattleScene& scene);
  BattleScene& s;
  std::vector<PotionSlotRef> slots;

  // Arms the slots the top bar shows now.
  void iniPotions();
  // The slots drawn again (the belt changed; with trim one tag over the
  // limit is dropped first, as the top bar does after a gain), then armed.
  void redraw(bool trim = false);
  // Uses the potion of a slot on a unit as a drop there does.
  bool use(int slot, battle::UnitId target);
  bool disabled(const PotionSlot& p) const;
  void teardown();

 private:
  void pick(PotionSlot& p);
  void move(PotionSlot& p);
  void drop(const PotionSlotRef& p);
  bool gone_ = false;
};

// Arms the battle top bar's potion slots; they are drawn and armed again
// at every change of the belt.
void installBattlePotions(BattleScene& scene);
BattlePotions* potionsOf(const BattleScene& scene);

}  // namespace vm
