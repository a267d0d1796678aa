// The key tables of the card record and of its nested records: each known
// key with the form of its value and, for the closed ones, its value set.
// The loader's check pass reads them; readers and the editor may too.
#pragma once

#include <string_view>
#include <vector>

#include "framework/value.h"

namespace vm {

enum class KeyForm {
  Any,          // carried along, not checked
  Number,       // any number
  Bool,         // true or false
  BoolOr1,      // true, false or 1 (`vamp`)
  TrueOrTag,    // true or a condition tag (`cleanse`)
  Text,         // any text
  ConditionTag, // the tag of a condition (`cursesAdd`)
  Choice,       // one text of the key's value set
  Energy,       // 0..9 or "x"
  Ctype,        // 1..5 or "potion"
  Dtype,        // 2 or 3
  Rarity,       // 0..3
  Effect,       // a nested effect record
  EffectList,   // a list of effect records (`choose`, `rndCards`)
  RndBranch,    // [percent, effect record]
  UseObj,       // a `useObj` (or the name of a shared one)
  Hand,         // a `hand_obj`
  IfStatement,  // an `if_statement_obj`
  Create,       // a `create` record
  AddCards,     // an `addCards` record (tag lists)
  AddCardsObj,  // an `addCardsObj` record (card records)
  OnConditions, // an `onConditions` record
  OnPet,        // an `onPet` record
  OnEvent,      // {event, play}
  AttrChange,   // `onKill`, `onRetain`: numeric deltas, or {onUse}
  Upgrade,      // `onUpgrade`: a partial card record
  Summon,       // an enemy move's `summon`
  PetList,      // list of pet tags or "random"
  TextList,     // list of texts
  AddDmgByCard, // [text, n]
  AttrCount,    // `getAddDmgByAttr` {list, attr, val, dmg}
  PainRecord,   // `missingHP`, `consumePain` {val, attr, dmg}
  CloneAttr,    // {attrFrom, attrTo}
  Record,       // any table
  Filter,       // [key, value, bool] or "all"
  Amount,       // a number, "rnd" or "all"
  NumberOrText, // `val` of a useObj: a number or a card tag
  NumberOrRecord, // `play` of a useObj: a repeat count, or an effect record
};

// Which part of the card record a key belongs to; it says which record
// forms read the key (a card reads every group but Move, an enemy move
// reads Play, Effect and Move, a relic's play reads Play and Effect ...).
enum class KeyGroup {
  Identity,  // identity and catalogue keys of a card (`class`, `energy` ...)
  Hand,      // hand and pile keys of a card (`exhaust`, `onDraw` ...)
  Play,      // honoured once per play of a whole record (`times`, `once` ...)
  Effect,    // applied to each target on each repeat (`dmg`, `draw` ...)
  Move,      // enemy moves only (`summon`, `suicide` ...)
  Instance,  // written by the game on its copies (`lvl`, `energyTemp` ...)
  Common,    // read wherever a record stands: `tag`, `range`, `ctype`
};

struct KeySpec {
  std::string_view name;
  KeyForm form;
  std::vector<std::string_view> values;  // the value set of a Choice
  bool counting = false;                 // has a <key>Rnd companion
  Value def{};                           // the default an absent key means (nothing: absent/false)
  KeyGroup group = KeyGroup::Effect;     // set for the card record's keys
};

// The keys of a card record (identity, hand, play, effect and instance keys).
const KeySpec* findCardKey(std::string_view name);
const std::vector<KeySpec>& cardKeys();
// The keys of the nested forms.
const std::vector<KeySpec>& useObjKeys();
const std::vector<KeySpec>& handObjKeys();
const std::vector<KeySpec>& ifStatementKeys();
const std::vector<KeySpec>& createKeys();
const std::vector<KeySpec>& addCardsKeys();
const std::vector<KeySpec>& onConditionsKeys();
const std::vector<KeySpec>& onPetKeys();
const std::vector<KeySpec>& summonKeys();
const std::vector<KeySpec>& conditionKeys();  // con_obj
const std::vector<KeySpec>& petKeys();        // petobj
const KeySpec* findKey(const std::vector<KeySpec>& table, std::string_view name);

// The keys that multiply a current stat or the energy (`strMlt` ...), and
// the keys whose value is computed from the battle state at the moment of
// the application (`dmgByAttrFromSource`, `drawToDmg` ...).
const std::vector<std::string_view>& multiplierKeys();
const std::vector<std::string_view>& stateComputedKeys();
// The keys with a <key>Rnd companion (condition tags have one too).
const std::vector<std::string_view>& countingKeys();

// Value sets.
const std::vector<std::string_view>& classValues();      // card classes
const std::vector<std::string_view>& heroClassValues();  // the eight hero classes
const std::vector<std::string_view>& rangeValues();
const std::vector<std::string_view>& pileNames();        // deck, draw, hand, trash, permanent
const std::vector<std::string_view>& useActions();
const std::vector<std::string_view>& pileActions();      // the actions that pick cards
bool inSet(const std::vector<std::string_view>& set, std::string_view v);

}  // namespace vm
