// The unit view: the display of one figure (a combatant of the battle, an
// orb circling its owner, a hero preview on the start screen). It draws an
// animated figure of an art set of the art library (the base sprite and the
// overlay parts the set has: hair, scin, extra1..extra3, all in step),
// faces one of eight directions (three of them drawn mirrored), plays the
// named actions ("idle", "go", "attack", "death"), takes colour filters per
// part, and shows a row of status icons under the feet with the stacks it
// is given (their values belong to the rules; the view only shows them).
//
//   auto v = vm::UnitView::create("warrior", 1, record, scene->buttons, statuses);
//   v->setDir(10, 10);          // faces down-right: "s" drawn mirrored
//   v->setAct("attack");
//   v->setStack(statuses->indexOf("weak"), 2);
//   v->refreshStatuses();
//
// Coordinates are field units (the battle field is scaled by the GUI scale);
// the view's origin is the figure's feet.
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "art/ostrelArt.h"
#include "framework/btn.h"
#include "framework/tavikWidgets.h"
#include "framework/value.h"
#include "platform/display.h"
#include "platform/sheet.h"

namespace vm {

namespace battle {
class StatTable;
}

// The stacks a view has icons for, in icon order: armor, dex, nextCards,
// then the condition tags in the catalogue's order (the battle's stat
// numbering, so a stack's index is its stat id).
struct StatusEntry {
  std::string name;
  const Table* record = nullptr;  // the condition record; null for a built-in stack
  bool hidden = false;            // not listed (unless a debug build, or the two named exceptions)
  bool showNumber = true;         // `number` false: the icon shows no count
  bool stance = false;            // placed before the others
  std::string icon;               // the picture of its icon
};

class StatusList {
 public:
  std::vector<StatusEntry> entries;
  // The battle's stats that are shown (the built-in three and every condition).
  static std::shared_ptr<const StatusList> fromStats(const battle::StatTable& stats);
  // Only the built-in three (previews).
  static std::shared_ptr<const StatusList> builtIn();
  std::size_t indexOf(std::string_view name) const;  // size() when none
  std::size_t size() const { return entries.size(); }
};
using StatusListRef = std::shared_ptr<const StatusList>;

// The picture of a status icon: "image/mini/_<name>.png" ("_book" for the
// queued next-turn plays), or the generic icon when it is missing or the
// build does not show status pictures.
std::string statusIconPath(const std::string& name);

class UnitView : public platform::Group {
 public:
  // gType: the art set id; gid: the side; unitObj: the record the figure is
  // made from (a preview passes an empty one); buttons: the screen's list,
  // which receives a hover target per status icon shown.
  static std::shared_ptr<UnitView> create(const std::string& gType, int gid, TableRef unitObj,
                                          const BtnList& buttons, StatusListRef statuses = nullptr);
  // What create does, for the views built on this one (the combatant).
  void init(const std::string& gType, int gid, TableRef unitObj, const BtnList& buttons, StatusListRef statuses);

  // ---- what the rest of the game reads ------------------------------------
  std::string gType;
  int gid = 1;
  art::SetObj* set = nullptr;
  double h = 50;      // the figure's height (field units)
  double s = 10 / 300.0;  // walking speed: 30 * s field units a frame
  double zScale = 1;  // the scale of the figure (orbs 0.5); mirrored: -zScale
  std::string act = "idle", dir = "n";
  std::string lastSet;        // the animation set last started ("idle_s")
  std::string utype = "unit";  // "pet" for an orb
  int stuned = 0;              // above 0: action changes are ignored
  bool dead = false;           // no animation change takes effect
  bool casted = false;         // the attack acted now is the special one
  TableRef filters;            // the colour filters last applied (empty after removeFilters)
  double hpbarW = 70;

  platform::GroupRef stsmc;  // the status row, at (0, 28)
  platform::ImageRef shadow;

  // ---- actions and directions ---------------------------------------------
  void setAct(const std::string& action);
  // Faces the direction of (dx, dy) (screen y down) and chooses the
  // animation again.
  void setDir(double dx, double dy);
  // The direction index of a vector: 1..9 over nw, w, sw, s, se, e, ne, n, nw.
  static int dirIndex(double dx, double dy);
  bool spritePlaying() const;
  // The parts present: "base", "scin", "hair", "extra1".."extra3", in that order.
  std::vector<std::pair<std::string, platform::SpriteRef>> getSprites() const;
  void applyFilters(const TableRef& filterSet);
  void removeFilters();
  platform::SpriteRef getBody() const { return base_; }
  const TableRef& getObj() const { return obj_; }
  // The length of an animation of this figure in its current direction
  // ("attack", "death"), in ms; 0 when it has none.
  double animationMs(const std::string& action) const;

  // ---- status icons -----------------------------------------------------------
  const StatusListRef& statusList() const { return statuses_; }
  double stack(std::size_t index) const { return index < stacks_.size() ? stacks_[index] : 0; }
  // Sets the value an icon shows (refreshStatuses redraws).
  void setStack(std::size_t index, double value);
  // All values at once (by index); false when nothing changed.
  bool setStacks(const std::vector<double>& values);
  void refreshStatuses();
  void clearStatuses();
  // The icons shown now, in placement order: their stack names and places.
  struct ShownIcon {
    std::string name;
    double x, y;
    std::string count;  // the count text ("" with `number` false)
  };
  std::vector<ShownIcon> shownIcons() const;
  // The hint of an icon: its name and explanation, or, while its stack is
  // not 0, the condition's rule text at that value.
  std::string iconHint(std::size_t index) const;

 private:
  struct Icon {
    platform::GroupRef g;
    platform::ImageRef img;
    OutlinedTextRef txt;
    BtnRef btn;
  };
  void makeSprites();
  void chooseAnimation();
  Icon& iconOf(std::size_t index);

  TableRef obj_;
  BtnList buttons_;
  StatusListRef statuses_;
  platform::SpriteRef base_;
  std::vector<std::pair<std::string, platform::SpriteRef>> parts_;  // in drawing order, base first
  std::vector<double> stacks_;
  std::unordered_map<std::size_t, Icon> icons_;
  bool statusesCleared_ = false;
};
using UnitViewRef = std::shared_ptr<UnitView>;

}  // namespace vm
