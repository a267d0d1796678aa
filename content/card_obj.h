// The card record: one flat keyed table (vm::Table) that is the data form of
// every game effect — cards, potions, enemy moves, the plays of conditions,
// relics and pets, and every nested effect record. A present key means the
// effect does this thing; an absent key means its default.
//
// This header holds the constants the records use, the readers that give a
// key its default, the counting rule, the upgrade rule and the copies a run
// or a battle takes of a catalogue record. Records keep every key the code
// does not know; nothing here adds keys to a record it only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

// ---- constants -------------------------------------------------------------
inline constexpr int CTYPE_ATTACK = 1;
inline constexpr int CTYPE_SKILL = 2;
inline constexpr int CTYPE_POWER = 3;
inline constexpr int CTYPE_STATUS = 4;
inline constexpr int CTYPE_CURSE = 5;
// Normal damage is the absent `dtype`; DTYPE_NORMAL stands for "no value".
inline constexpr int DTYPE_NORMAL = 0;
inline constexpr int DTYPE_TRUE = 2;
inline constexpr int DTYPE_DIRECT = 3;
// The X cost ("spend all energy"). Data writes it "x"; isX also takes "X".
inline constexpr std::string_view COST_X = "x";
// In an `onUpgrade`: remove this key; as a condition amount: no stacks.
inline constexpr std::string_view VALUE_NULL = "null";
// The card type of potion records.
inline constexpr std::string_view CTYPE_POTION = "potion";
// The highest cost a card shows and keeps.
inline constexpr int MAX_COST = 9;

// The play counter: +1 for every repeat of a play, back to 1 at battle start.
// The battle owns it; it lives here with the other record constants.
std::int64_t& card_counter();

// ---- value tests ---------------------------------------------------------------
inline bool isX(const Value& v) { return v.isString() && (v.asString() == "x" || v.asString() == "X"); }
inline bool isNullMark(const Value& v) { return v.isString() && v.asString() == VALUE_NULL; }
bool isPotion(const Table& rec);  // `ctype` "potion"

// ---- readers with defaults (they never write into the record) ----------------
// `lvl`: absent counts as 1.
std::int64_t cardLevel(const Table& rec);
// `times`: absent counts as 1.
std::int64_t cardTimes(const Table& rec);
// `strX` and `dexX`: absent count as 1.
double cardStrX(const Table& rec);
double cardDexX(const Table& rec);
// The card type: 1..5, or 0 when absent or "potion". An enemy move (asMove)
// that has `dmg` and no `ctype` counts as an attack.
int cardType(const Table& rec, bool asMove = false);
// The damage type: 0 (normal, absent), 2 or 3.
int damageType(const Table& rec);
// The cost: nothing (no cost), a number 0..9 (above 9 reads as 9), or "x".
Value cardEnergy(const Table& rec);
// The cost actually paid: `energyTemp` if set, else `energyTillUse`, else `energy`.
Value costToPay(const Table& rec);
// `range`: absent gives "" for a card (its caller's target), "enemy" for moves.
std::string cardRange(const Table& rec, bool asMove = false);
// A cost above 9 is stored as 9: every path by which a card enters the
// catalogue (its modules, content packs) settles the card's `energy` so.
void storeCardCost(Table& card);

// ---- counting rule ---------------------------------------------------------------
// The value of a numeric key (0 when absent or "null") plus a uniform random
// whole number 0..<key>Rnd inclusive, drawn anew at each call. No draw is
// made when the companion is absent or not above 0.
double getStatCountingRnd(const Table& rec, const Key& key, Rng& gen);
// The lowest and highest value the rule can give (the rule text's "a-b").
std::pair<double, double> countingRange(const Table& rec, const Key& key);

// ---- extra damage counted over a list of cards ----------------------------------
// The number of records of the list whose field `attr` equals `val` (the
// `getAddDmgByAttr` count; the battle passes a pile).
int getAddDmgByAttr(const Table& list, const Key& attr, const Value& val);
// The extra damage of a card's `addDmgByCard` pair (text, n): n for every
// card of the list whose tag, in lower case, contains the text in lower
// case; 0 without the pair. With the run deck, ("Strike", 2) deals 2 more
// for every card named like a strike.
double getAddDmg(const Table& list, const Table& card);

// ---- X cost ------------------------------------------------------------------------
// The repeat count of an X card: the current energy (0 when negative) plus
// the player's `extrax` stacks plus the card's `extraX`.
std::int64_t xRepeats(double energy, double extraxStacks, const Table& card);
// The count as the rule text writes it: "X", or "X+" and `extraX`.
std::string xCountText(const Table& card);

// ---- upgrades ----------------------------------------------------------------------
// Whether the places that offer upgrades list this card: it has `onUpgrade`,
// its level is below 2 or it is `unlimited`, and its class is not "negative".
bool canUpgrade(const Table& card);
// The upgrade rule: a level above 1 without `unlimited` fails and changes
// nothing; otherwise `lvl` rises and each key of `onUpgrade` is written over
// the card ("null" removes the key; `energy` takes "x" when either side is
// "x", else the lower number). Nested records are written as copies of their
// own, so a later in-place change of the card never reaches the upgrade
// record or the catalogue. Returns whether it upgraded.
bool upgradeCard(Table& card);

// ---- copies ---------------------------------------------------------------------------
// The copy a catalogue record becomes when it enters the run (run deck,
// rewards, shop, cards made from a tag) or a battle pile: nothing is shared
// with the source, so upgrades and other in-place changes of the copy —
// nested records included — never reach the catalogue.
TableRef copyCardForRun(const Table& card);
TableRef copyCardForRun(const ConstTableRef& card);

}  // namespace vm
