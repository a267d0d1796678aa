// A combatant on the battle field: a unit view with what a fighter shows.
// Its hit points bar under the feet (frame, fill and the "hp/hpmax" text),
// its name (shown while the pointer is over it), the row of intent icons
// of its prepared move above its head with the damage the move will deal,
// and a hit area for the pointer. An orb is made the same way at half size
// with a number above it instead of a bar.
//
// The combatant shows the battle's state; it changes none of it. The battle
// screen makes one per combatant of the battle, feeds it the values and
// gives its pointer hooks their meaning.
//
//   auto w = vm::WarriorView::create(art, side, record, buttons, statuses);
//   w->setHP(24, 30);
//   w->setIntent({"dmg1"}, "6x2", false);
//   w->adjustXY(endTurnYInField);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/tavikWidgets.h"
#include "units/objUnit.h"

namespace vm {

class WarriorView : public UnitView {
 public:
  enum class Kind { Combatant, Orb };
  static std::shared_ptr<WarriorView> create(const std::string& gType, int gid, TableRef unitObj,
                                             const BtnList& buttons, StatusListRef statuses = nullptr,
                                             Kind kind = Kind::Combatant);

  Kind kind = Kind::Combatant;
  int unitId = -1;  // the battle's id of the combatant

  // ---- the HP bar and the name -------------------------------------------------------
  BarRef hpFrame;
  platform::RectRef hpFill;
  OutlinedTextRef hpTxt, nameTxt;
  // "hp" until the first refresh.
  void setHP(double hp, double hpmax);
  double hpShare() const { return hpShare_; }
  void setName(const std::string& name);
  const std::string& getNick() const { return nick_; }
  void showName(bool shown);

  // ---- intents ----------------------------------------------------------------------------
  platform::GroupRef intentRow;  // null while no move is shown
  // The icons of the row ("image/moves/<icon>.png"), the text on the damage
  // icon (or ""), and whether the row shows "unknow" alone. No icons: no row.
  void setIntent(const std::vector<std::string>& icons, const std::string& damageText);
  const std::vector<std::string>& intentIcons() const { return intentIcons_; }
  const std::string& intentText() const { return intentText_; }

  // ---- an orb's number ---------------------------------------------------------------------
  OutlinedTextRef sctxt;
  void setLabel(const std::string& text, float r, float g, float b);

  // ---- the field ----------------------------------------------------------------------------
  BtnRef btn;  // the hit area (100 x 180 units around the figure)
  // Moves the bar and the status row up to the end-turn button's height
  // when the figure stands lower than it (y of the button in field units).
  void adjustXY(double buttonY);
  // Hides the intent row and everything of the bar and the status row (a
  // dead combatant).
  void clear();
  bool cleared() const { return cleared_; }

  // Where the displayed figure stands and walks to (field units).
  double tx = 0, ty = 0;
  bool walking = false;

 private:
  void build();
  std::string nick_;
  double hpShare_ = 1;
  std::vector<std::string> intentIcons_;
  std::string intentText_;
  bool cleared_ = false;
};
using WarriorViewRef = std::shared_ptr<WarriorView>;

}  // namespace vm
