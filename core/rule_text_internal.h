// Shared by the rule-text files: the text lookups with the missing-text
// probe, number and value forms, and one description's state as it walks
// down nested records.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/rule_text.h"
#include "framework/value.h"

namespace vm {
// Tells the live probe that an id has no text.
void noteMissingText(std::string_view id);
}  // namespace vm

namespace vm::rt {

// ---- texts -------------------------------------------------------------------
// The text the current language holds, or the one English holds: an id
// "the language has". A language without its own translation of a text
// takes the English one, also where the choice between two ids depends on
// which one exists.
const std::string* cur(std::string_view id);  // current language only
const std::string* eng(std::string_view id);  // English only
const std::string* has(std::string_view id);  // current, else English
// The first of the ids the current language has, else the first English
// has: its position and text ({-1, null} for none).
std::pair<int, const std::string*> firstOf(std::initializer_list<std::string_view> ids);
// The current language's text, else English, else the id itself (noted
// with the probe).
std::string txt(std::string_view id);
// The translated display name of a tag.
std::string name(std::string_view tag);
// Replaces every occurrence of `what`.
void replace(std::string& s, std::string_view what, std::string_view with);
inline std::string with(std::string s, std::string_view what, std::string_view value) {
  replace(s, what, value);
  return s;
}

// ---- numbers and values ------------------------------------------------------
// Shortest form, at most 14 significant digits.
std::string num(double d);
// A value as the texts write it: numbers as above, flags "true"/"false",
// texts as they are; nothing and tables give "".
std::string valueText(const Value& v);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// A list of names as a text lists them: each name once, where it first
// stands, with its count in the phrasing of "name_times_VAL" when it
// stands more than once ("Plasma Hare x3" instead of the name three times).
std::vector<std::string> counted(const std::vector<std::string>& names);
// The phrases are written in small letters, as they read inside a list; a
// whole text starts with a capital (ASCII letters only).
std::string capitalised(std::string s);

// ---- one description ----------------------------------------------------------
struct Ctx {
  const RuleUnit* hero = nullptr;
  Multiplier multy;
  RuleHints* hints = nullptr;
  const RuleUnit* enemy = nullptr;
  RuleExclude* exclude = nullptr;
  int depth = 0;
  // The cost and extra X a next-turn record takes over from its card.
  const Value* energy = nullptr;
  const Value* extraX = nullptr;
};

// The cost facts of the record being described.
struct XCost {
  bool isX = false;
  std::string count;  // "X" or "X+<extraX>"
};
XCost xCostOf(const Table& rec, const Ctx& c);

// The phrase list of a record (the whole order of the card text).
std::vector<std::string> phrases(const Table& rec, const Ctx& c);
std::string describe(const Table& rec, const Ctx& c);
// A record alone (no hero, no enemy, fresh hints and exclude set), in
// small letters: a part of a longer text.
std::string describeAlone(const Table& rec);
// A nested record: the hero and the multiplier go down, the enemy never;
// the hint list only `withHints` (else a list of its own); the exclude set
// always, so a condition met again is not expanded again.
std::string nested(const Table& rec, const Ctx& c, bool withHints);
std::string nested(const Value& rec, const Ctx& c, bool withHints);

// The phrase of one condition with a value (relic_text.cpp).
std::string conditionPhrase(std::string_view attr, const Value& val, const Table* record, double valRnd, bool force,
                            RuleExclude* exclude, int depth);

// The phrases the sub-records add at their steps.
void onEventPhrases(const Table& rec, const Ctx& c, std::vector<std::string>& out);
void onPetPhrases(const Table& rec, const Ctx& c, std::vector<std::string>& out);
void onConditionsPhrases(const Table& rec, const Ctx& c, std::vector<std::string>& out);
void choicePhrase(const Table& rec, const Key& key, const Ctx& c, std::vector<std::string>& out);
void selectorPhrases(const Table& rec, const Ctx& c, std::vector<std::string>& out);  // hand, onUse, onDraw
void ifDrawPhrase(const Table& rec, const Ctx& c, std::vector<std::string>& out);
void makerAndTriggerPhrases(const Table& rec, const Ctx& c,
                            std::vector<std::string>& out);  // step of addCards ... after
void nextTurnPhrases(const Table& rec, const Ctx& c, std::vector<std::string>& out);
void rndPhrase(const Table& rec, const Ctx& c, std::vector<std::string>& out);

// The parts of a run-bonus (login) map, one per key (relic_text.cpp).
void loginParts(const Table& login, std::vector<std::string>& parts);

// The action descriptions of a table, appended to `out` (core/action_text.h).
void actionPhrases(const Table& item, std::vector<std::string>& out, std::string_view prefix);

}  // namespace vm::rt
