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
  ConstTableRef play;         // what a trigger plays
  bool once = false;
  bool hasExpire = false;     // false: a power, it never ticks
  double expire = 0;
  bool expireAtEnd = false;
  bool debuff = false;
  bool voodoo = false;
  bool targetSource = false;  // `target` "source"
  ConstTableRef onAdd, onExpire;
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
  Key key = Key(tag);  // the tag as a key
};
std::vector<StackChange> conditionStacksOf(const Catalogue& cat, const Table& record, Rng& gen);
// The same rule by a walk over every entry of `conditions`: what
// conditionStacksOf does when the catalogue has no index for its map.
std::vector<StackChange> conditionStacksByWalk(const Table& conditions, const Table& record, Rng& gen);

// Which record keys give stacks of which condition: every entry of a
// `conditions` map in its walk order, and a map from each tag and each
// tag's "<tag>Rnd" companion to the entry's position. The catalogue builds
// it from its map and builds it again when the map changes
// (Catalogue::conditionIndex); the rule then reads only the record's own
// fields.
class ConditionIndex {
 public:
  struct Entry {
    Key tag;
    const Table* record;  // the con_obj
  };
  explicit ConditionIndex(const Table& conditions);

  const std::vector<Entry>& entries() const { return entries_; }
  // Whether the index still describes this map as it is now.
  bool describes(const Table& conditions) const {
    return &conditions == source_ && conditions.fieldsVersion() == version_;
  }
  // The positions of the entries a record key gives stacks of (as the tag
  // itself or as its companion); -1 for none. At most two: a tag "xRnd" is
  // the companion of a condition "x" too.
  std::pair<int, int> positionsOf(const Key& key) const;

 private:
  struct Slot {
    const void* key = nullptr;
    int asTag = -1;
    int asCompanion = -1;
  };
  Slot* slotOf(const void* key);
  const Slot* findSlot(const void* key) const;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  unsigned shift_ = 64;
  const Table* source_ = nullptr;
  std::uint32_t version_ = 0;
};

}  // namespace vm
