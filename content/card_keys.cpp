/*
 * Holds the vocabulary of card data as constant tables: each entry pairs a key's name with the
 * form its value takes and, where there is one, its value set, default and group. The tables are
 * built once during static initialisation, from top to bottom, so the value sets stand above the
 * tables that copy them. After that nothing changes, and the functions at the end hand out
 * references to the tables or pointers into them. Lookups go by exact name: through a hash index
 * for the card record, by a linear walk for nested records.
 */
#include "card_keys.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace vm {

namespace {
using F = KeyForm;

// Eight hero classes first, then three values that are not a hero's. The hero list below repeats
// the eight by hand, so a new hero class goes into both, and also into the `class` set of
// kCreateKeys, which is written out separately.
const std::vector<std::string_view> kClasses = {"red",  "green", "blue", "violet", "blood", "fire",
                                                "voodoo", "mech", "none", "negative", "any"};
const std::vector<std::string_view> kHeroClasses = {"red", "green", "blue", "violet",
                                                    "blood", "fire", "voodoo", "mech"};
// Only a Choice is held to this set. `rangeEnemies` and the `range` of an onConditions record have
// the form Text, so these texts do not bind them.
const std::vector<std::string_view> kRanges = {"self", "enemy", "enemies", "rnd", "rndmiss", "minhp",
                                               "owner", "party", "ally", "revive"};
// Serves the `to` of a useObj and the `target` of a create record. An addCards record uses pile
// names as its keys instead, and lists only deck, draw and hand.
const std::vector<std::string_view> kPiles = {"deck", "draw", "hand", "trash", "permanent"};
// The full action set of a useObj. kPileActions below is the same list, in the same order, without
// plus, minus and play; an action that picks cards has to be added to both, or the two sets
// disagree.
const std::vector<std::string_view> kActions = {"copy",   "upgrade", "redeck",     "rehand", "discard", "exhaust",
                                                "energyZero", "change", "transform", "plus", "minus", "play"};
const std::vector<std::string_view> kPileActions = {"copy",    "upgrade",    "redeck", "rehand",
                                                    "discard", "exhaust", "energyZero", "change", "transform"};
const std::vector<std::string_view> kUseTargets = {"this", "hand", "draw", "deck", "trash", "all", "permanent"};

// The card record's keys are written group by group.
std::vector<KeySpec> inGroup(KeyGroup g, std::vector<KeySpec> keys) {
  // The keys come in by value, so the stamp lands on this function's own copy. It is what lets the
  // entries below leave the group out: an unstamped entry would keep KeySpec's default and count
  // as Effect.
  for (KeySpec& k : keys) k.group = g;
  return keys;
}
// An initializer_list gives const access only, so the entries are copied, not moved. Their order
// is kept, and with it the order in which countingKeys lists its names.
std::vector<KeySpec> joinGroups(std::initializer_list<std::vector<KeySpec>> groups) {
  std::vector<KeySpec> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

// Each entry reads name, form, value set, counting, default, so a key with a default but no
// companion must spell out the `false` in between. A missing `times` stands for 1 and a missing
// `extraX` for 0. Several blocks share the Effect group; the split among them helps the reader and
// leaves no trace in the table. A name must appear once across all blocks: findCardKey would keep
// the first entry of a repeated name, while a walk over cardKeys would still meet both.
const std::vector<KeySpec> kCardKeys = joinGroups({
    // read wherever a record stands: its name, whom it acts on, its card
    // type (a card's, a move's, the type an `ifDraw` matches)
    inGroup(KeyGroup::Common, {
      {"tag", F::Text, {}},
      {"range", F::Choice, kRanges},
      {"ctype", F::Ctype, {}},
    }),
    // identity and catalogue keys
    inGroup(KeyGroup::Identity, {
      {"class", F::Choice, kClasses},
      {"rarity", F::Rarity, {}},
      {"energy", F::Energy, {}},
      {"onUpgrade", F::Upgrade, {}},
      {"unlimited", F::Bool, {}},
      {"addRelic", F::Bool, {}},
      {"label", F::Text, {}},
      {"icon", F::Text, {}},
      {"hue", F::Number, {}},
      {"author", F::Text, {}},
      {"timestamp", F::Number, {}},
      {"_likes", F::Number, {}},
      {"_merged", F::Number, {}},
      // a curse that "remove every curse" may not take away when false
      {"escape", F::Bool, {}},
    }),
    // hand and pile keys
    inGroup(KeyGroup::Hand, {
      {"playable", F::Choice, {"unplayable", "harmed", "lastcard", "attack_hand", "empydeck", "only_attack"}},
      {"discount", F::Choice, {"attacked", "harmed", "played_ctype3", "discard"}},
      {"exhaust", F::Bool, {}},
      {"ethereal", F::Bool, {}},
      {"retain", F::Bool, {}},
      {"innate", F::Bool, {}},
      {"extraX", F::Number, {}, false, Value(0)},
      {"onRetain", F::AttrChange, {}},
      {"rewriteOnUseAction", F::Choice, {"rehand", "discard", "redeck", "exhaust"}},
      {"onDraw", F::UseObj, {}},
      {"onDiscard", F::Effect, {}},
      {"onExhaust", F::Effect, {}},
      {"onTurn", F::Effect, {}},
      {"onEvent", F::OnEvent, {}},
    }),
    // play keys
    inGroup(KeyGroup::Play, {
      {"times", F::Number, {}, false, Value(1)},
      {"once", F::Effect, {}},
      {"after", F::Effect, {}},
      {"scry", F::Number, {}},
      {"onUse", F::UseObj, {}},
      {"money", F::Number, {}},
      {"choose", F::EffectList, {}},
      {"peek", F::Number, {}},
      {"harm", F::Number, {}, true},
      {"harmByAttr", F::Text, {}},
      {"vamp", F::BoolOr1, {}},
      {"vamparmor", F::Bool, {}},
      {"nulify", F::Text, {}},
      {"gfx_target", F::Text, {}},
      {"gfx_source", F::Text, {}},
      {"skipTurnAct", F::Bool, {}},
      {"endTurn", F::Bool, {}},
    }),
    // drawing
    inGroup(KeyGroup::Effect, {
      {"draw", F::Number, {}, true},
      {"drawUntil", F::Number, {}},
      {"chooseOneRandom", F::Number, {}},
      {"ifDraw", F::Effect, {}},
      {"onlyKeepZero", F::Bool, {}},
    }),
    // armor
    inGroup(KeyGroup::Effect, {
      {"armor", F::Number, {}, true},
      {"dexX", F::Number, {}, false, Value(1)},
      {"harmToBlock", F::Number, {}},
      {"armorPerCardInHand", F::Number, {}},
      {"armorToTarget", F::Number, {}},
      {"armorFromUdmg", F::Number, {}},
      {"armorFromEnergyMax", F::Number, {}},
      {"armorFromDraw", F::Number, {}},
      {"armorMlt", F::Number, {}},
    }),
    // damage
    inGroup(KeyGroup::Effect, {
      {"dmg", F::Number, {}, true},
      {"strX", F::Number, {}, false, Value(1)},
      {"dtype", F::Dtype, {}},
      {"addDmgByCard", F::AddDmgByCard, {}},
      {"getAddDmgByAttr", F::AttrCount, {}},
      {"drawToDmg", F::Number, {}},
      {"deckToDmg", F::Number, {}},
      {"dmgPerUpgrade", F::Number, {}},
      {"dmgByEnemiesCount", F::Number, {}},
      {"dmgByAttrFromSource", F::Text, {}},
      {"dmgByAttrFromTarget", F::Text, {}},
      {"empowerDmgByTargetAttr", F::Text, {}},
      {"missingHP", F::PainRecord, {}},
      {"consumePain", F::PainRecord, {}},
      {"hpPer", F::Number, {}},
      {"hpleft", F::Bool, {}},
    }),
    // health
    inGroup(KeyGroup::Effect, {
      {"heal", F::Number, {}, true},
      {"healTarget", F::Number, {}, true},
      {"healUp", F::Number, {}},
      {"hpmax", F::Number, {}},
      {"feed", F::Number, {}},
      {"onKill", F::AttrChange, {}},
    }),
    // stats, conditions and events
    inGroup(KeyGroup::Effect, {
      {"dex", F::Number, {}},
      {"vulnerableSelf", F::Number, {}},
      {"strMlt", F::Number, {}},
      {"poisonMlt", F::Number, {}},
      {"charmMlt", F::Number, {}},
      {"battlefervorMlt", F::Number, {}},
      {"cleanse", F::TrueOrTag, {}},
      {"cursesAdd", F::ConditionTag, {}},
      {"cloneAttr", F::CloneAttr, {}},
      {"ignore", F::Text, {}},
      {"event", F::Text, {}},
      {"eventAll", F::Text, {}},
      {"onConditions", F::OnConditions, {}},
    }),
    // energy and turn
    inGroup(KeyGroup::Effect, {
      {"energyAdd", F::Number, {}, true},
      {"energyMlt", F::Number, {}},
      {"deckToEnergy", F::Number, {}},
      {"drainEnergy", F::Bool, {}},
      {"stealturn", F::Bool, {}},
      {"nextTurn", F::Effect, {}},
    }),
    // cards and piles
    inGroup(KeyGroup::Effect, {
      {"hand", F::Hand, {}},
      {"addCards", F::AddCards, {}},
      {"addCardsObj", F::AddCardsObj, {}},
      {"create", F::Create, {}},
      {"woundsToDeck", F::Number, {}},
      {"woundsToHand", F::Number, {}},
      {"drawPlayExhaust", F::Number, {}},
      {"potion", F::Number, {}},
      {"shuffle", F::Bool, {}},
    }),
    // branches
    inGroup(KeyGroup::Effect, {
      {"rnd", F::RndBranch, {}},
      {"rndCards", F::EffectList, {}},
      {"ifSelf", F::IfStatement, {}},
      {"ifEnemy", F::IfStatement, {}},
    }),
    // pets
    inGroup(KeyGroup::Effect, {
      {"pets", F::PetList, {}},
      {"evoke", F::Number, {}},
      {"evokeReSummon", F::Bool, {}},
      {"evokePassive", F::Number, {}},
      {"onPet", F::OnPet, {}},
      {"rangeEnemies", F::Text, {}},
    }),
    // enemy moves
    inGroup(KeyGroup::Move, {
      {"summon", F::Summon, {}},
      {"suicide", F::Bool, {}},
      {"escaping", F::Bool, {}},
      {"superanimation", F::Bool, {}},
    }),
    // instance keys
    inGroup(KeyGroup::Instance, {
      {"lvl", F::Number, {}, false, Value(1)},
      {"id", F::Any, {}},
      {"tempID", F::Any, {}},
      {"dead", F::Any, {}},
      {"exhausted", F::Any, {}},
      {"removed", F::Any, {}},
      {"energyTemp", F::Energy, {}},
      {"energyTillUse", F::Energy, {}},
      {"tempRetain", F::Any, {}},
      {"hold", F::Any, {}},
      {"sx", F::Number, {}},
      {"sy", F::Number, {}},
    }),
});

// Absence does not simply mean off here: a missing `force` means true, a missing `amount` or
// `copies` means 1. As in the other nested tables, no group is set, so each entry carries the
// default Effect and that field says nothing about it.
const std::vector<KeySpec> kUseObjKeys = {
    {"action", F::Choice, kActions},
    {"target", F::Text, {}},  // a pile or a numeric key; checked with the action
    {"filter", F::Filter, {}},
    {"amount", F::Amount, {}, false, Value(1)},
    {"force", F::Bool, {}, false, Value(true)},
    {"limit", F::Number, {}},
    {"to", F::Choice, kPiles},
    {"val", F::NumberOrText, {}},
    {"min", F::Number, {}, false, Value(0)},
    {"permanent", F::Bool, {}},
    {"copies", F::Number, {}, false, Value(1)},
    {"nextTurn", F::Bool, {}},
    {"changePick", F::Record, {}},
    {"addPick", F::Record, {}},
    {"tempRetain", F::Bool, {}},
    {"play", F::NumberOrRecord, {}},
    {"onCount", F::Effect, {}},
    {"onNegativeCard", F::Effect, {}},
    {"refund", F::Bool, {}},
};

// A missing `value` means true, so a reader has to look for an explicit false. The two actions are
// written out here and not taken from kActions, so a new useObj action does not reach this record
// by itself.
const std::vector<KeySpec> kHandKeys = {
    {"action", F::Choice, {"discard", "exhaust"}},
    {"ctype", F::Any, {}},  // a card type or "all"; checked by the pass
    {"tag", F::Text, {}},
    {"value", F::Bool, {}, false, Value(true)},
    {"onCount", F::Effect, {}},
};

// `play` and `otherwise` are effect records, which may hold `ifSelf` or `ifEnemy` again, so
// conditions can nest. An entry names a form instead of pointing at another table, so this nesting
// makes no cycle between the tables.
const std::vector<KeySpec> kIfKeys = {
    {"condition", F::Text, {}},
    {"more", F::Number, {}},
    {"val", F::Any, {}},
    {"czero", F::Text, {}},
    {"intend", F::Choice, {"dmg", "armor", "buff", "curse", "statuses", "exit"}},
    {"hpLess", F::Number, {}},
    {"hpLessEx", F::Number, {}},
    {"hpMore", F::Number, {}},
    {"play", F::Effect, {}},
    {"otherwise", F::Effect, {}},
};

// `class` takes two texts that kClasses lacks, all and hero, so neither can be the class of a card
// itself. `energyTemp` is a plain number here, while the card's key of that name has the Energy
// form and may also be "x".
const std::vector<KeySpec> kCreateKeys = {
    {"attr", F::Text, {}},
    {"val", F::Any, {}},
    {"class", F::Choice, {"red", "green", "blue", "violet", "blood", "fire", "voodoo", "mech", "none",
                          "negative", "any", "all", "hero"}},
    {"count", F::Number, {}, false, Value(1)},
    {"pick", F::Number, {}},
    {"upgrade", F::Bool, {}},
    {"energyTemp", F::Number, {}},
    {"change", F::Record, {}},
    {"changeX", F::Number, {}, false, Value(0)},
    {"target", F::Choice, kPiles},
};

// The same names mean other things in the card record, where `hand` is a nested record and `draw`
// a number. A key therefore has to be looked up in the table of the record it stands in.
const std::vector<KeySpec> kAddCardsKeys = {
    {"deck", F::TextList, {}},
    {"draw", F::TextList, {}},
    {"hand", F::TextList, {}},
    {"upgrade", F::Bool, {}},
    {"shuffle", F::Bool, {}},
};

// `add` plays two parts: it is one of the texts `action` may hold, and a numeric key of its own.
// The numeric key has no default, so the table keeps a missing one apart from 0.
const std::vector<KeySpec> kOnConditionsKeys = {
    {"range", F::Text, {}},
    {"attr", F::Text, {}},
    {"val", F::Any, {}},
    {"action", F::Choice, {"purge", "add", "play"}},
    {"add", F::Number, {}},
    {"onCount", F::Effect, {}},
    {"onStack", F::Effect, {}},
};

// `evoke` is a yes or no here but a number in the card record, so the two cannot share an entry.
const std::vector<KeySpec> kOnPetKeys = {
    {"onCount", F::Effect, {}},
    {"unique", F::Bool, {}},
    {"evoke", F::Bool, {}},
};

// `amount` is a number only, while the `amount` of a useObj may also be "rnd" or "all". `hp` has
// the form Any, so its reader has to cope with whatever type it finds.
const std::vector<KeySpec> kSummonKeys = {
    {"amount", F::Number, {}, false, Value(1)},
    {"list", F::TextList, {}},
    {"hp", F::Any, {}},
    {"min", F::Number, {}},
};

// `once` is a bool here and an effect record in the card table. `target` is a Choice with a single
// text, so the key either says source or is left out. The entries of form Any are listed to make
// their names known, not to restrict their values.
const std::vector<KeySpec> kConditionKeys = {
    {"event", F::Text, {}},
    {"event2", F::Text, {}},
    {"play", F::Effect, {}},
    {"once", F::Bool, {}},
    {"expire", F::Number, {}},
    {"expireAtEnd", F::Bool, {}},
    {"debuff", F::Bool, {}},
    {"voodoo", F::Bool, {}},
    {"target", F::Choice, {"source"}},
    {"onAdd", F::Effect, {}},
    {"onExpire", F::Effect, {}},
    {"stance", F::Any, {}},
    {"intend", F::Bool, {}},
    {"refreshallintends", F::Bool, {}},
    {"damageable", F::Bool, {}},
    {"callback", F::Text, {}},
    {"hidden", F::Bool, {}},
    {"msg", F::Bool, {}},
    {"number", F::Bool, {}},
    {"hinted", F::Bool, {}},
    {"affecting", F::Any, {}},
    {"super", F::Any, {}},
    {"_forcedhint", F::Any, {}},
};

// `event` has no default, so a pet without it is not taken by this table to mean either of the two
// texts. `passive` and `active` are effect records and lead back to the card record's keys.
const std::vector<KeySpec> kPetKeys = {
    {"tag", F::Text, {}},
    {"event", F::Choice, {"turnEnd", "turn"}},
    {"scin", F::Text, {}},
    {"gfx", F::Text, {}},
    {"passive", F::Effect, {}},
    {"active", F::Effect, {}},
    {"shadowcharge", F::Number, {}},
};

}  // namespace

// These hand out the tables themselves, not copies, so a pointer or reference into one stays good
// while the program runs. Code in another file's static initialisation must not rely on them, as
// the tables may not be built yet.
const std::vector<KeySpec>& cardKeys() { return kCardKeys; }
const std::vector<KeySpec>& useObjKeys() { return kUseObjKeys; }
const std::vector<KeySpec>& handObjKeys() { return kHandKeys; }
const std::vector<KeySpec>& ifStatementKeys() { return kIfKeys; }
const std::vector<KeySpec>& createKeys() { return kCreateKeys; }
const std::vector<KeySpec>& addCardsKeys() { return kAddCardsKeys; }
const std::vector<KeySpec>& onConditionsKeys() { return kOnConditionsKeys; }
const std::vector<KeySpec>& onPetKeys() { return kOnPetKeys; }
const std::vector<KeySpec>& summonKeys() { return kSummonKeys; }
const std::vector<KeySpec>& conditionKeys() { return kConditionKeys; }
const std::vector<KeySpec>& petKeys() { return kPetKeys; }

// The result points into the table passed in and lives only as long as that table, so a temporary
// vector would leave it dangling. Null means the name is not listed.
const KeySpec* findKey(const std::vector<KeySpec>& table, std::string_view name) {
  for (const auto& k : table)
    if (k.name == name) return &k;
  return nullptr;
}

// Companion keys are not entries of the table: `dmg` is found, `dmgRnd` gives null. A caller that
// meets such a name has to match it through countingKeys.
const KeySpec* findCardKey(std::string_view name) {
  // Built at the first call and then kept. The map holds views of the names and pointers into
  // kCardKeys, so it is right only because that vector never changes or moves its entries.
  static const std::unordered_map<std::string_view, const KeySpec*> index = [] {
    std::unordered_map<std::string_view, const KeySpec*> m;
    for (const auto& k : kCardKeys) m.emplace(k.name, &k);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

const std::vector<std::string_view>& classValues() { return kClasses; }
const std::vector<std::string_view>& heroClassValues() { return kHeroClasses; }
const std::vector<std::string_view>& rangeValues() { return kRanges; }
const std::vector<std::string_view>& pileNames() { return kPiles; }
const std::vector<std::string_view>& useActions() { return kActions; }
const std::vector<std::string_view>& pileActions() { return kPileActions; }

// Kept by hand: a new key of this kind has to be added here as well as to kCardKeys. The local
// static is built on first use, so unlike the tables above it does not depend on the order of
// static initialisation.
const std::vector<std::string_view>& multiplierKeys() {
  static const std::vector<std::string_view> k = {"strMlt", "armorMlt", "poisonMlt", "charmMlt", "battlefervorMlt",
                                                  "energyMlt"};
  return k;
}

// Also kept by hand. The forms differ: `dmgByAttrFromSource`, `dmgByAttrFromTarget` and
// `harmByAttr` hold a text and the others a number, so a caller cannot read the whole list as
// numbers.
const std::vector<std::string_view>& stateComputedKeys() {
  static const std::vector<std::string_view> k = {
      "dmgByAttrFromSource", "dmgByAttrFromTarget", "dmgByEnemiesCount", "harmByAttr",  "dmgPerUpgrade",
      "armorPerCardInHand",  "drawToDmg",           "deckToDmg",         "harmToBlock", "armorFromUdmg",
      "armorFromEnergyMax",  "armorFromDraw",       "deckToEnergy"};
  return k;
}

// Derived from the `counting` flag, so setting the flag on an entry is enough. In table order this
// gives harm, draw, armor, dmg, heal, healTarget, energyAdd.
const std::vector<std::string_view>& countingKeys() {
  static const std::vector<std::string_view> k = [] {
    std::vector<std::string_view> out;
    for (const auto& s : kCardKeys)
      if (s.counting) out.push_back(s.name);
    return out;
  }();
  return k;
}

// The comparison is exact, case included: "Red" is not in the class set. An empty set contains
// nothing, so the `values` of an entry that is not a Choice give false for any text.
bool inSet(const std::vector<std::string_view>& set, std::string_view v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

}  // namespace vm
