// The nested records of the card record: pile actions (`useObj`), hand
// selections (`hand_obj`), if-records, `create`, `addCards`, `filter`,
// `onConditions`, `onPet`, `summon`, attribute changes and the trigger and
// branch fields. Each reader gives the record's keys with their defaults and
// never writes into the record (nested records are shared and read-only).
// Carrying them out belongs to the battle.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/value.h"

namespace vm {

class Catalogue;

// How a nested effect record runs.
enum class EffectMode {
  Played,      // everything a card honours: play keys, range, effect keys, stacks
  PlayedOnce,  // range, effect keys, stacks, `harm` once and `nulify`
  Applied,     // effect keys and stacks only, once, to one unit
  PileAction,  // a useObj
  Changes,     // `onKill`/`onRetain` deltas, `onUpgrade`
};
// The trigger and branch fields that carry records, with the way each runs
// (`once` and `after` PlayedOnce, `onDiscard` Played, `ifEnemy` Applied ...).
struct TriggerField {
  std::string_view field;
  EffectMode mode;
};
const std::vector<TriggerField>& triggerFields();
const TriggerField* findTriggerField(std::string_view field);

// ---- filter ------------------------------------------------------------------
// [key, value, bool]: a card passes when (its value of key equals value)
// equals bool. "all", nothing or a malformed filter pass every card.
struct Filter {
  bool all = true;
  std::string key;
  Value value;
  bool want = true;
  bool passes(const Table& card) const;
};
Filter readFilter(const Value& v);

// ---- useObj --------------------------------------------------------------------
struct Amount {
  enum class Kind { Count, Random, All } kind = Kind::Count;
  std::int64_t n = 1;  // for Count
};
struct UseObj {
  std::string action;
  std::string target;  // a pile, "this", "all"; for plus/minus the key to change
  Filter filter;
  Amount amount;
  bool force = true;
  std::optional<std::int64_t> limit;
  std::string to;
  Value val;
  double min = 0;
  bool permanent = false;
  std::int64_t copies = 1;
  bool nextTurn = false;
  ConstTableRef changePick, addPick;
  bool tempRetain = false;
  std::int64_t playTimes = 0;  // pile actions: each picked card played that many times
  ConstTableRef playRecord;         // action "play": the record applied to the target
  ConstTableRef onCount, onNegativeCard;
  bool refund = false;

  bool isPileAction() const;  // picks cards (every action but plus, minus, play)
};
UseObj readUseObj(const Table& u);

// ---- hand_obj -----------------------------------------------------------------
struct HandObj {
  std::string action;   // "discard" or "exhaust"
  bool byTag = false;
  std::string tag;
  bool allTypes = false;  // `ctype` "all"
  int ctype = 0;
  bool value = true;  // absent counts as true
  ConstTableRef onCount;
  // Whether a live hand card (not the played one) is selected.
  bool selects(const Table& card) const;
};
HandObj readHandObj(const Table& h);

// ---- if_statement_obj -----------------------------------------------------------
struct IfStatement {
  enum class Test { None, Condition, ConditionMore, ConditionVal, Czero, Intend, HpLess, HpLessEx, HpMore };
  Test test = Test::None;  // decided by the last test key present, in the order of this enum
  std::string stat;        // condition / czero / intend
  double number = 0;       // more / hpLess / hpLessEx / hpMore
  Value val;
  ConstTableRef play, otherwise;  // without ifEnemy and ifSelf of their own
};
IfStatement readIfStatement(const Table& r);
// The tested unit, as the battle sees it.
struct IfSubject {
  std::function<Value(std::string_view)> stat;         // a stat's value (nothing: 0)
  double hp = 0, hpmax = 0;
  std::function<bool(std::string_view)> hasIntent;  // nothing: no shown intent
};
bool ifHolds(const IfStatement& s, const IfSubject& unit);

// ---- create --------------------------------------------------------------------
struct CreateObj {
  std::string attr;  // "" any card
  Value val;
  std::string cls;   // the create's own `class` ("" none)
  std::int64_t count = 1;
  std::optional<std::int64_t> pick;
  bool upgrade = false;
  std::optional<double> energyTemp;
  ConstTableRef change;
  double changeX = 0;
  std::string target;  // "" the hand
};
CreateObj readCreate(const Table& c);
// The class the candidates must have ("all": any class).
std::string createClass(const Table& create, const Table& carrying, std::string_view heroClass);
// The catalogue cards a create may make, in list order: of the class, with
// attr equal to val, and of rarity above 0 unless it selects by tag.
std::vector<ConstTableRef> createCandidates(const Catalogue& cat, const Table& create, const Table& carrying,
                                       std::string_view heroClass);

// ---- addCards ---------------------------------------------------------------------
struct AddCards {
  std::vector<std::string> deck, draw, hand;
  bool upgrade = false;
  bool shuffle = false;
};
AddCards readAddCards(const Table& a);

// ---- onConditions, onPet, summon, onEvent, rnd --------------------------------------
struct OnConditions {
  bool onSelf = false;  // `range` "self": examine the source, else the target
  std::string attr;
  Value val;
  std::string action;  // "purge", "add", "play" or ""
  double add = 0;
  ConstTableRef onCount, onStack;
  // Whether a condition entry is acted on (its `attr` equals `val`).
  bool selects(const Table& conditionEntry) const;
};
OnConditions readOnConditions(const Table& r);

struct OnPet {
  ConstTableRef onCount;
  bool unique = false;
  bool evoke = false;
};
OnPet readOnPet(const Table& r);

struct Summon {
  std::int64_t amount = 1;
  std::vector<std::string> list;
  bool hp = false;
  Value min;
};
Summon readSummon(const Table& r);

struct OnEvent {
  std::string event;
  ConstTableRef play;
};
OnEvent readOnEvent(const Table& r);

struct RndBranch {
  double percent = 0;
  ConstTableRef record;  // nothing when malformed
};
RndBranch readRnd(const Value& v);

// `onKill`, `onRetain`: numeric deltas with an optional `permanent`, or one `onUse`.
struct AttrChange {
  ConstTableRef onUse;
  std::vector<std::pair<Key, double>> deltas;
  bool permanent = false;
};
AttrChange readAttrChange(const Table& r);

// The pick card a `choose` entry is shown as: a copy of the entry with cost
// 0, class "none", rarity 0 and card type skill, and, when it has no tag,
// the name of its first effect key as tag (a key of the card record's
// effect group, or a tag of `conditions`: nothing means the game's
// catalogue). The entry itself is not changed.
TableRef makeChoiceCard(const Table& entry, const Table* conditions = nullptr);

// The names of the six shared useObj records.
const std::vector<std::string_view>& sharedUseObjNames();

}  // namespace vm
