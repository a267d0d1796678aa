/*
 * Turns logged battle events into text, one line for each. describe() visits the variant with a
 * Describe functor that writes into a stream owned by the call, and EventLog::text() joins those
 * lines for the events the log still holds. Enum values become words through the switches and name
 * tables above it, so the wording of a line depends on these tables staying in step with the
 * enums.
 */
#include "battle/battle_events.h"

#include <sstream>

#include "content/keys.h"

namespace vm::battle {

const char* pileName(Pile p) {
  switch (p) {
    case Pile::None: return "none";
    case Pile::Deck: return "deck";
    case Pile::Draw: return "draw";
    case Pile::Hand: return "hand";
    case Pile::Trash: return "trash";
  }
  return "?";
}

const char* textKindName(TextKind k) {
  // Indexed by the enumerator's value, so the names must keep the order of TextKind. The array
  // takes its size from the list, and the compiler won't notice a missing name.
  static const char* names[] = {"damage", "poison",      "harm",      "harm-ignored", "heal",
                                "revive", "hpmax",       "stack",     "ignored",      "prevented",
                                "miss",   "interrupted", "corpseexplosion", "petsmax_zero_msg"};
  return names[static_cast<int>(k)];
}

const char* limitName(LimitKind k) {
  switch (k) {
    case LimitKind::DispatchDepth: return "dispatch depth";
    case LimitKind::PlaysPerAction: return "plays per action";
    case LimitKind::TicksPerBattle: return "ticks per battle";
  }
  return "?";
}

namespace {

const char* moveName(CardMove m) {
  // Same rule as textKindName: the position in the list is the value of the CardMove, so a new
  // move needs its name at the same place.
  static const char* names[] = {"created", "drawn",   "to-hand",   "on-top",    "moved",       "played",
                                "retained", "discarded", "exhausted", "rebound", "left-battle", "shuffled"};
  return names[static_cast<int>(m)];
}

const char* causeName(HpCause c) {
  static const char* names[] = {"poison", "harm", "heal", "feed", "revive", "life"};
  return names[static_cast<int>(c)];
}

struct Describe {
  // A reference to the caller's stream, which must outlive the visitor. Every alternative of
  // BattleEvent needs an overload below, or std::visit does not compile.
  std::ostringstream& o;
  void operator()(const EvDamage& e) {
    o << "damage " << e.source << "->" << e.target << " " << e.amount << " blocked " << e.blocked << " dtype "
      << e.dtype;
  }
  void operator()(const EvHp& e) { o << "hp " << e.unit << " " << e.delta << " " << causeName(e.cause); }
  void operator()(const EvStack& e) {
    // Doubles use the stream's default format: 3.0 prints as "3", and values are cut to six
    // significant digits.
    o << "stack " << e.unit << " " << e.stat.str() << " " << e.delta << " = " << e.value;
  }
  void operator()(const EvAction& e) { o << "action " << e.unit << " " << e.action.str(); }
  void operator()(const EvUnit& e) { o << "unit " << e.unit << (e.joined ? " joined" : " left"); }
  void operator()(const EvCard& e) {
    o << "card " << e.card << " " << pileName(e.from) << "->" << pileName(e.to) << " " << moveName(e.how);
  }
  void operator()(const EvEffect& e) { o << "effect " << e.unit << " " << e.effect.str(); }
  void operator()(const EvText& e) {
    o << "text " << e.unit << " " << textKindName(e.kind) << " " << e.number;
    if (e.stat) o << " " << e.stat->str();
  }
  void operator()(const EvBanner& e) {
    o << "banner " << e.title.str();
    // The number belongs to the subtitle, so a banner without one prints its title alone.
    if (e.subtitle) o << " " << e.subtitle->str() << " " << e.number;
  }
  // A null text gives an empty one after the word "toast".
  void operator()(const EvToast& e) { o << "toast " << (e.text ? *e.text : std::string()); }
  void operator()(const EvSound& e) { o << "sound " << e.id.str(); }
  void operator()(const EvTrigger& e) { o << "event " << e.unit << " " << e.name.str() << " " << e.target; }
  void operator()(const EvLimit& e) { o << "limit " << limitName(e.kind); }
  void operator()(const EvDecision& e) { o << "decision " << e.id << (e.open ? " open" : " answered"); }
  void operator()(const EvEnd& e) { o << "end " << (e.victory ? "victory" : "defeat"); }
  void operator()(const EvCoopCard& e) {
    o << "co-op card " << e.source << " " << (e.card ? e.card->str(k::tag) : std::string());
  }
};

}  // namespace

std::string describe(const BattleEvent& e) {
  std::ostringstream o;
  std::visit(Describe{o}, e);
  return o.str();
}

std::string EventLog::text() const {
  // Drained or cleared events are absent, and with `keep` off nothing is stored, so the result is
  // then empty.
  std::string out;
  for (const auto& e : events_) {
    out += describe(e);
    out += '\n';
  }
  return out;
}

}  // namespace vm::battle
