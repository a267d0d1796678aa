// The trigger names: one flat vocabulary shared by conditions, relics, pets
// and hand cards with `onEvent`. The battle fires them and the data listens
// to them, so the battle names every trigger through these constants and
// builders, never as a bare text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vm::trig {

// Battle events.
inline constexpr std::string_view battle_start = "battle_start";
inline constexpr std::string_view turn = "turn";
inline constexpr std::string_view turnEnd = "turnEnd";
inline constexpr std::string_view battle_won = "battle_won";
inline constexpr std::string_view played_any = "played_any";
inline constexpr std::string_view enemy_played_any = "enemy_played_any";
inline constexpr std::string_view dmg = "dmg";
inline constexpr std::string_view udmg = "udmg";
inline constexpr std::string_view unblocked_dmg = "unblocked_dmg";
inline constexpr std::string_view kill = "kill";
inline constexpr std::string_view killed = "killed";
inline constexpr std::string_view harm = "harm";
inline constexpr std::string_view heal = "heal";
inline constexpr std::string_view death = "death";
inline constexpr std::string_view revived = "revived";
inline constexpr std::string_view debuff = "debuff";
inline constexpr std::string_view enemy_debuff = "enemy_debuff";
inline constexpr std::string_view voodoo = "voodoo";
inline constexpr std::string_view stanceNew = "stanceNew";
inline constexpr std::string_view exhausted = "exhausted";
inline constexpr std::string_view discard = "discard";
inline constexpr std::string_view shuffle = "shuffle";
inline constexpr std::string_view scry = "scry";
inline constexpr std::string_view empty_hand = "empty_hand";
inline constexpr std::string_view potion_used = "potion_used";
inline constexpr std::string_view add_pet = "add_pet";
inline constexpr std::string_view samecardinhand = "samecardinhand";
// Stat events fired by the multipliers (`strMlt`, `poisonMlt`, `charmMlt`,
// `battlefervorMlt`, `armorMlt`).
inline constexpr std::string_view str = "str";
inline constexpr std::string_view poison = "poison";
inline constexpr std::string_view charm = "charm";
inline constexpr std::string_view battlefervor = "battlefervor";
inline constexpr std::string_view armor = "armor";
// The battle's play counters (plain stats unless the catalogue gives entries).
inline constexpr std::string_view cards_game = "cards_game";

// Run events: sent to relics only, never to conditions.
inline constexpr std::string_view consume = "consume";
inline constexpr std::string_view cursed = "cursed";
inline constexpr std::string_view quest = "quest";
inline constexpr std::string_view rest = "rest";
inline constexpr std::string_view sleep = "sleep";

// Patterns.
std::string played(int ctype);                   // "played_<c>", c 1..5
std::string played_cards(int n);                 // "played_cards_<n>", n 1..6
std::string played_ctype_x(int ctype, int n);    // "played_ctype<c>_x<n>", n 1..5
std::string enemy_played(int ctype);             // "enemy_played_<c>"
std::string mod_10(std::string_view tag);        // "<tag>_mod_10"
std::string addedCtype(int ctype);               // "addedCtype<c>"
std::string cards_game_of(int ctype);            // "cards_game_<c>"
std::string cards_turn_of(int ctype);            // "cards_turn_<c>"
std::string summoned(std::string_view petTag);   // "summoned_<pet>" (a stat and its event)
// The stat names that count cards: "card_type_<c>_played", "card_type_<c>_hand",
// "card_type_all_hand".
std::string card_type_played(int ctype);
std::string card_type_hand(int ctype);
inline constexpr std::string_view card_type_all_hand = "card_type_all_hand";

// The played-card events a typed play fires on its player, in firing order
// ("played_<c>", "played_any"), and the counter events for the count of
// typed plays this turn and of plays of that type this turn.
std::vector<std::string> playedEvents(int ctype);
std::vector<std::string> playedCountEvents(int playsThisTurn, int ctype, int playsOfTypeThisTurn);

// The run events (relics only).
bool isRunEvent(std::string_view name);

// The battle's own trigger names and patterns: every fixed name of the
// vocabulary, "played_<c>", "played_cards_<n>", "played_ctype<c>_x<n>",
// "enemy_played_<c>", "addedCtype<c>", the play counters and the stats
// `armor` and `dex`. Names that depend on the catalogue (condition tags and
// their "_mod_10" events, card tags, the names records fire through `event`
// and `eventAll`) are the check pass's to add.
bool isBattleTriggerName(std::string_view name);

}  // namespace vm::trig
