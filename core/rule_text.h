// Rule texts written from records, never stored: the text of a card or of
// any effect record (potions, condition and relic plays, pet plays, run
// bonuses), the phrase of one condition with a value, and the text of a
// relic. A text is a list of short translated phrases joined by ", ", in a
// fixed order of keys; the placeholders of each phrase (VAL, TIMES, CON,
// ATTR, NAME, TAG ...) take the record's values. Given the combatant that
// would play a card and the one it would hit, damage and block are shown as
// they would land, through the battle's own hit and block formulas.
//
//   getCardDesc(card)                     the library, shops, rewards, editor
//   getCardDesc(card, &hero, {}, &hints, &enemy)   the card view in battle
//   getConditionDesc(tag, value, record)  status icons, unit info window
//   getRelicDesc(relic)                   top bar, chests, shop, events
//
// Texts come from the language manager (current language, else English,
// else the id itself). Numbers are written in their shortest form with at
// most 14 significant digits.
//
// Nothing here writes into a record: the defaults a description assumes
// (`times` and `lvl` 1, `strX` 1 with a hero, `copies` 1 of a copy action,
// the X cost of the card for its next-turn record) are read as defaults.
// Owners of a run or battle copy that want them stored call
// writeRuleTextDefaults on their copy; catalogue records stay as loaded.
// The only write is the language's: the texts of a pet's passive and
// active play, registered the first time a card summons it.
//
// A condition whose play names the same condition again is expanded once
// on each road (the exclude set travels down every nested description),
// and nesting deeper than kRuleTextDepth ends with the text written so far.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/value.h"

namespace vm {

namespace battle {
struct Battle;
}

// A combatant as the rule text reads it: its stacks and counters by name
// (0 when it has none).
class RuleUnit {
 public:
  virtual ~RuleUnit() = default;
  virtual double stat(const Key& name) const = 0;
};

// The numeric fields of a record as a combatant (a hero outside a battle,
// tests).
class RecordUnit final : public RuleUnit {
 public:
  explicit RecordUnit(TableRef record) : record_(record ? std::move(record) : Table::make()) {}
  double stat(const Key& name) const override { return record_->num(name); }

 private:
  TableRef record_;
};

// A combatant of a running battle.
class BattleUnit final : public RuleUnit {
 public:
  BattleUnit(const battle::Battle& b, std::uint32_t id) : b_(b), id_(id) {}
  double stat(const Key& name) const override;

 private:
  const battle::Battle& b_;
  std::uint32_t id_;
};

// The multiplier of every number of a description: nothing (1), a number
// (the stacks whose play is described) or one of the X texts "X", "X+<n>",
// "<n>*X" (stacks from a card of cost "x"), which multiplies nothing.
struct Multiplier {
  std::optional<double> number;
  std::string text;
  Multiplier() = default;
  Multiplier(double n) : number(n) {}  // NOLINT: a plain number is a multiplier
  static Multiplier x(std::string t) {
    Multiplier m;
    m.text = std::move(t);
    return m;
  }
  bool given() const { return number.has_value() || !text.empty(); }
};

// Keyword text ids collected for the card view's explanation panels.
using RuleHints = std::vector<std::string>;
// Condition tags already expanded on one road.
using RuleExclude = std::vector<std::string>;

inline constexpr int kRuleTextDepth = 12;

std::string getCardDesc(const Table& rec, const RuleUnit* hero = nullptr, const Multiplier& multy = {},
                        RuleHints* hints = nullptr, const RuleUnit* enemy = nullptr, RuleExclude* exclude = nullptr);

// The phrase of condition `attr` with value `val` (a number or an X text);
// `record` is the condition's record (or nothing), `valRnd` the card's
// random extra, `force` the full text of a condition that is normally only
// named.
std::string getConditionDesc(std::string_view attr, const Value& val, const Table* record, double valRnd = 0,
                             bool force = false, RuleExclude* exclude = nullptr);

// The rule text of a relic and its parts (nothing when the relic has a
// `hint`, whose text replaces everything).
struct RelicText {
  std::string text;
  std::optional<std::vector<std::string>> parts;
};
RelicText getRelicDesc(const Table& relic);
// The rule text of what consuming a reward gives: the relic text of the
// owned relics answering "consume", merged (core/relics.h).
std::string getConsumeHint();

// Writes into a run or battle copy what its description reads as defaults:
// `times` and `lvl` 1 into the record and its nested effect records,
// `strX` 1 where there is damage (when a hero plays it), `copies` 1 into a
// copy action.
void writeRuleTextDefaults(Table& copy, bool withHero);

// The damage and block a record shows (the previews of its `dmg` and
// `armor`), with the combatants that would play it and be hit by it.
double previewDamage(const Table& rec, const RuleUnit* hero, const RuleUnit* enemy);
double previewBlock(const Table& rec, const RuleUnit* hero);

// Text ids a description asked for that neither the current language nor
// English holds, collected while a probe is alive (tests, the content
// check): such an id shows as itself.
class MissingTextProbe {
 public:
  MissingTextProbe();
  ~MissingTextProbe();
  MissingTextProbe(const MissingTextProbe&) = delete;
  MissingTextProbe& operator=(const MissingTextProbe&) = delete;
  const std::vector<std::string>& ids() const { return ids_; }
  void clear() { ids_.clear(); }

 private:
  friend void noteMissingText(std::string_view id);
  std::vector<std::string> ids_;
  MissingTextProbe* previous_;
};

}  // namespace vm
