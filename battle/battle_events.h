// The battle's log of what there is to show: typed events appended in the
// order they happen. The screen drains it every frame; tests compare it.
// Everything visual goes through here (hits, stack changes, actions, cards
// moving between piles, effects, floating texts, banners, toasts, sounds);
// rule state is read from the model itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/value.h"

namespace vm::battle {

using UnitId = std::int32_t;
inline constexpr UnitId kNoUnit = -1;
using CardId = std::int32_t;
using DecisionId = std::int32_t;

// The battle piles; None is "no pile" (a new card, or a card leaving the battle).
enum class Pile : std::uint8_t { None, Deck, Draw, Hand, Trash };
const char* pileName(Pile p);

// The floating texts above a combatant.
enum class TextKind : std::uint8_t {
  Damage, Poison, Harm, HarmIgnored, Heal, Revive, HpMax, Stack, Ignored, Prevented, Miss, Interrupted,
  CorpseExplosion, NoPetSlots
};
const char* textKindName(TextKind k);

// How a card moved.
enum class CardMove : std::uint8_t { Created, Drawn, ToHand, OnTop, Moved, Played, Retained, Discarded,
                                     Exhausted, Rebound, LeftBattle, Shuffled };

enum class HpCause : std::uint8_t { Poison, Harm, Heal, Feed, Revive, Life };

enum class LimitKind : std::uint8_t { DispatchDepth, PlaysPerAction, TicksPerBattle };
const char* limitName(LimitKind k);

struct EvDamage {  // a hit: HP lost and the part the block took
  UnitId source, target;
  double amount, blocked;
  int dtype;
};
struct EvHp {  // HP changed other than by a hit
  UnitId unit;
  double delta;
  HpCause cause;
};
struct EvStack {  // a stack changed (also by ticks and direct writes)
  UnitId unit;
  Key stat;
  double delta, value;
};
struct EvAction {  // a combatant started an action ("attack", "death", ...)
  UnitId unit;
  Key action;
};
struct EvUnit {  // a combatant joined the field or left it
  UnitId unit;
  bool joined;
};
struct EvCard {
  CardId card;
  Pile from, to;
  CardMove how;
};
struct EvEffect {  // an effect animation at a combatant
  UnitId unit;
  Key effect;
};
struct EvText {  // a floating text shown now
  UnitId unit;
  TextKind kind;
  double number;
  std::optional<Key> stat;  // the stack of a Stack, Ignored or Prevented text
};
struct EvBanner {  // a turn banner: title and subtitle text ids, and a number for the subtitle
  Key title;
  std::optional<Key> subtitle;
  int number = 0;
};
struct EvToast {  // a toast of a text id, or of a text of its own
  std::shared_ptr<const std::string> text;
};
struct EvSound {
  Key id;
};
struct EvTrigger {  // an event dispatched to a combatant (only with tracing on)
  UnitId unit;
  Key name;
  UnitId target;
};
struct EvLimit {  // a hard limit was reached (also sent as a bug report)
  LimitKind kind;
};
struct EvDecision {  // a modal choice opened or was answered
  DecisionId id;
  bool open;
};
struct EvEnd {  // the verdict: the chests of a victory follow, a defeat ends the run
  bool victory;
};
struct EvCoopCard {  // co-op: a player's hand card played, shown at the screen's centre with its source's class
  UnitId source;
  ConstTableRef card;
};

using BattleEvent = std::variant<EvDamage, EvHp, EvStack, EvAction, EvUnit, EvCard, EvEffect, EvText, EvBanner,
                                 EvToast, EvSound, EvTrigger, EvLimit, EvDecision, EvEnd, EvCoopCard>;

template <class T, class V>
struct EventIndex;
template <class T, class... Ts>
struct EventIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
      if (same[i]) return i;
    return sizeof...(Ts);
  }();
};

// One line per event ("damage 2->3 6 blocked 4 dtype 0").
std::string describe(const BattleEvent& e);

class EventLog {
 public:
  // false: events are only counted (long simulations).
  bool keep = true;
  // Dispatched events are logged as EvTrigger (tests of dispatch order).
  bool traceTriggers = false;

  template <class T>
  void emit(T e) {
    ++counts_[EventIndex<T, BattleEvent>::value];
    if (keep) events_.emplace_back(std::move(e));
  }
  const std::vector<BattleEvent>& events() const { return events_; }
  // Hands the events over: `out` gets them (its old content is dropped)
  // and the log keeps the room of `out`, so draining every frame allocates
  // nothing once both have grown.
  void drainInto(std::vector<BattleEvent>& out) {
    out.clear();
    out.swap(events_);
  }
  std::vector<BattleEvent> drain() { return std::exchange(events_, {}); }
  void clear() { events_.clear(); }
  // How many events of each kind were emitted since the battle began.
  template <class T>
  std::int64_t count() const {
    return counts_[EventIndex<T, BattleEvent>::value];
  }
  // The count of the i-th kind of BattleEvent.
  std::int64_t countAt(std::size_t i) const { return i < counts_.size() ? counts_[i] : 0; }
  // The whole log as text, one event a line.
  std::string text() const;

 private:
  std::vector<BattleEvent> events_;
  std::array<std::int64_t, std::variant_size_v<BattleEvent>> counts_{};
};

}  // namespace vm::battle
