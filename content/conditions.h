// The condition record (`con_obj`) of the `conditions` map: readers with the
// defaults of its keys, and the tag lists the battle and the catalogue use.
// The map itself, with its replace and merge rules and the normalisation of
// condition plays, belongs to the Catalogue (catalogue.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

// A read-only view of one condition entry with its defaults.
struct ConObj {
  std::string event, event2;  // trigger names ("" none)
  TableRef play;              // what a trigger plays
  bool once = false;
  bool hasExpire = false;     // false: a power, it never ticks
  double expire = 0;
  bool expireAtEnd = false;
  bool debuff = false;
  bool voodoo = false;
  bool targetSource = false;  // `target` "source"
  TableRef onAdd, onExpire;
  Value stance;               // nothing: no stance group
  bool intend = false;
  bool refreshallintends = false;
  bool damageable = false;
  std::string callback;
  bool hidden = false;
  bool msg = true;            // false: no floating number
  bool number = true;         // false: no number on the icon
  bool hinted = false;
};
ConObj readConObj(const Table& entry);

// The icon of a condition ("image/mini/_<tag>.png") and its stand-in.
std::string conditionIcon(std::string_view tag);
inline constexpr std::string_view CONDITION_ICON_MISSING = "image/mini/__noico.png";
// The text id of a condition's explanation: "<tag>_hint".
std::string conditionHintId(std::string_view tag);

// The sixteen general entries of the condition module, in its order.
const std::vector<std::string_view>& generalConditionTags();
// The tags the battle, the card view and the card texts read by name; every
// one has an entry in the catalogue.
const std::vector<std::string_view>& engineBoundConditionTags();
// Further tags of other modules that the battle reads by name.
const std::vector<std::string_view>& namedConditionTags();

}  // namespace vm

namespace vm {

class Catalogue;

// The condition-key rule for one application of an effect record: for every
// entry of the catalogue's `conditions`, in the map's fixed walk order, the
// record's amount under the tag by the counting rule ("null", 0 and absent
// give nothing and are left out), and whether it goes to the source (the
// entry's `target` "source") instead of the target.
struct StackChange {
  std::string tag;
  double amount = 0;
  bool toSource = false;
};
std::vector<StackChange> conditionStacksOf(const Catalogue& cat, const Table& record, Rng& gen);

}  // namespace vm
