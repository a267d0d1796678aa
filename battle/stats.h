// The stacks of one battle: every combatant holds one number per stat. The
// stats are numbered once per battle: `armor`, `dex` and `nextCards` first,
// then every condition tag in the catalogue's order (the order of every walk
// over the conditions: stacks given by one record, ticks, cleansing, the
// statuses that answer an event), then the plain counters the rules keep
// (play counters, `healed`, ...). Each condition is read once into a
// ConditionInfo with its flags, its trigger names and its stance group.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/conditions.h"
#include "framework/value.h"

namespace vm::battle {

using StatId = std::uint32_t;
inline constexpr StatId kNoStat = 0xffffffffu;

struct KeyHash {
  std::size_t operator()(const Key& k) const { return k.hash(); }
};

struct ConditionInfo {
  Key tag;
  StatId stat;
  const Table* record;
  ConObj c;
  int stanceGroup = -1;       // index of its stance group, -1 none
  std::optional<Key> mod10;     // its `event` when that is "<tag>_mod_10"
  std::optional<Key> callback;  // the unit-record key played when worn down to 0
};

// The stats the rules read by name.
struct KnownStats {
  StatId armor, dex, nextCards, str, weak, vulnerable, vulnerability, dmgmultiply, armorpiercing, dmgOnce,
      intangible, preventdmg, maximumpain, invincible, untargetable, ignoreHarm, healing, shield, sleep, attacked,
      damaged, pain, harmed, healed, revive, corpseexplosion, minion, poison, artifact, charm, charmdouble, voodoo,
      blur, barricade, shifted, lifelink, wrath, divine, frail, focus, frozen, confuse, drawless, rebound,
      retainhand, cheapretainer, interrupt, money, cards_game, exhausted_turn, exhausted_battle,
      card_played_this_turn, card_type_all_hand,
      wristblade, scryAdd, stealmoney, extrax, freecast, freeattack, silenceskills, entangled, doubleheavytap,
      doubletap, doubleskill, doublepower, doubleplay, corruption, candleblue, candlered, upgradenewtempcards;
  StatId card_type_played[6], card_type_hand[6], cards_game_of[6], cards_turn_of[6];  // by card type 1..5
};

class StatTable {
 public:
  // The stats of a battle over a condition table. What the conditions give
  // (their infos, listeners, ticks, the known stats) is built once per
  // table and shared by every battle over it; a battle adds only the plain
  // stats it interns on its own.
  explicit StatTable(const ConstTableRef& conditions);

  std::size_t size() const { return base_->names.size() + names_.size(); }
  StatId find(const Key& name) const {
    if (auto it = base_->ids.find(name); it != base_->ids.end()) return it->second;
    if (names_.empty()) return kNoStat;
    auto it = ids_.find(name);
    return it == ids_.end() ? kNoStat : it->second;
  }
  // The id of a stat, registering a plain stat the first time.
  StatId intern(const Key& name);
  const Key& name(StatId s) const {
    return s < base_->names.size() ? base_->names[s] : names_[s - base_->names.size()];
  }
  // The condition of a stat, or nothing for a plain stat.
  const ConditionInfo* condition(StatId s) const {
    return s < base_->condOf.size() && base_->condOf[s] >= 0 ? &base_->conds[base_->condOf[s]] : nullptr;
  }
  bool isCondition(const Key& name) const { return condition(find(name)) != nullptr; }
  // The stat named "<stat>Add" whose stack grows every change of this stat.
  StatId addCompanion(StatId s) const { return s < add_.size() ? add_[s] : kNoStat; }

  const std::vector<ConditionInfo>& conditions() const { return base_->conds; }
  // The conditions answering an event by `event` or `event2`, in catalogue
  // order; nothing when none does.
  const std::vector<int>* listeners(const Key& event) const {
    auto it = base_->byEvent.find(event);
    return it == base_->byEvent.end() ? nullptr : &it->second;
  }
  // Conditions that tick at the start / the end of the holder side's turn,
  // that are debuffs, that wear down with lost HP, of each stance group.
  const std::vector<int>& ticksAtStart() const { return base_->ticksAtStart; }
  const std::vector<int>& ticksAtEnd() const { return base_->ticksAtEnd; }
  const std::vector<int>& debuffs() const { return base_->debuffs; }
  const std::vector<int>& damageables() const { return base_->damageables; }
  const std::vector<int>& stanceGroup(int g) const { return base_->stances[g]; }

  const KnownStats& k() const { return base_->known; }

  // What every battle over one condition table shares.
  struct Base {
    std::vector<Key> names;
    std::unordered_map<Key, StatId, KeyHash> ids;
    std::vector<int> condOf;
    std::vector<StatId> add;
    std::vector<ConditionInfo> conds;
    std::unordered_map<Key, std::vector<int>, KeyHash> byEvent;
    std::vector<int> ticksAtStart, ticksAtEnd, debuffs, damageables;
    std::vector<std::vector<int>> stances;
    KnownStats known{};
    ConstTableRef table;  // kept alive: the infos point into its records
  };

 private:
  std::shared_ptr<const Base> base_;
  // The battle's own plain stats, numbered after the base's.
  std::vector<Key> names_;
  std::unordered_map<Key, StatId, KeyHash> ids_;
  std::vector<StatId> add_;  // the base's companions, then the battle's
};

}  // namespace vm::battle
