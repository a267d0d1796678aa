/*
 * Spells the numbered trigger names, works out which counter events a card play sets off, and
 * tests whether a text is a battle trigger name. The builders format whatever number they get,
 * while the recogniser accepts only its listed digit ranges, so played(7) gives a text that
 * isBattleTriggerName rejects. A change to a range has to be made in the counter loops and in the
 * recogniser alike.
 */
#include "triggers.h"

namespace vm::trig {

std::string played(int ctype) { return "played_" + std::to_string(ctype); }
std::string played_cards(int n) { return "played_cards_" + std::to_string(n); }
std::string played_ctype_x(int ctype, int n) {
  return "played_ctype" + std::to_string(ctype) + "_x" + std::to_string(n);
}
std::string enemy_played(int ctype) { return "enemy_played_" + std::to_string(ctype); }
std::string mod_10(std::string_view tag) { return std::string(tag) + "_mod_10"; }
std::string addedCtype(int ctype) { return "addedCtype" + std::to_string(ctype); }
std::string cards_game_of(int ctype) { return "cards_game_" + std::to_string(ctype); }
std::string cards_turn_of(int ctype) { return "cards_turn_" + std::to_string(ctype); }
std::string summoned(std::string_view petTag) { return "summoned_" + std::string(petTag); }
std::string card_type_played(int ctype) { return "card_type_" + std::to_string(ctype) + "_played"; }
std::string card_type_hand(int ctype) { return "card_type_" + std::to_string(ctype) + "_hand"; }

std::vector<std::string> playedEvents(int ctype) { return {played(ctype), std::string(played_any)}; }

// An event is due whenever its n divides the count. The sixth play of a turn gives played_cards_1,
// 2, 3 and 6, and if it is the third of type 2, played_ctype2_x1 and x3 follow. The tests for a
// count above 0 matter because 0 % n is 0 and would set off every event.
std::vector<std::string> playedCountEvents(int playsThisTurn, int ctype, int playsOfTypeThisTurn) {
  std::vector<std::string> out;
  for (int n = 1; n <= 6; ++n)
    if (playsThisTurn > 0 && playsThisTurn % n == 0) out.push_back(played_cards(n));
  for (int n = 1; n <= 5; ++n)
    if (playsOfTypeThisTurn > 0 && playsOfTypeThisTurn % n == 0) out.push_back(played_ctype_x(ctype, n));
  return out;
}

bool isRunEvent(std::string_view name) {
  return name == consume || name == cursed || name == quest || name == rest || name == sleep;
}

namespace {
// "<prefix><digit lo..hi><rest>" with rest checked by the caller.
bool digitAfter(std::string_view name, std::string_view prefix, char lo, char hi, std::string_view* rest = nullptr) {
  // The name must be longer than the prefix, so that there is a digit position to read below.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  char d = name[prefix.size()];
  if (d < lo || d > hi) return false;
  std::string_view r = name.substr(prefix.size() + 1);
  if (rest) {
    *rest = r;
    return true;
  }
  // Without rest the digit must end the name: "played_12" leaves "2" and does not match.
  return r.empty();
}
}  // namespace

bool isBattleTriggerName(std::string_view name) {
  static const std::string_view fixed[] = {
      battle_start, turn,     turnEnd,  battle_won, played_any, enemy_played_any, dmg,       udmg,
      unblocked_dmg, kill,    killed,   harm,       heal,       death,            revived,   debuff,
      enemy_debuff, voodoo,   stanceNew, exhausted, discard,    shuffle,          scry,      empty_hand,
      potion_used,  add_pet,  samecardinhand, str,  poison,     charm,            battlefervor, armor,
      "dex",        cards_game};
  for (std::string_view f : fixed)
    if (name == f) return true;
  std::string_view rest;
  if (digitAfter(name, "played_", '1', '5') || digitAfter(name, "enemy_played_", '1', '5') ||
      digitAfter(name, "addedCtype", '1', '5') || digitAfter(name, "cards_game_", '1', '5') ||
      digitAfter(name, "cards_turn_", '1', '5') || digitAfter(name, "played_cards_", '1', '6'))
    return true;
  // "played_ctype3_x2" leaves "_x2" to check here. The length test comes first so that rest[2]
  // exists.
  if (digitAfter(name, "played_ctype", '1', '5', &rest))
    return rest.size() == 3 && rest.substr(0, 2) == "_x" && rest[2] >= '1' && rest[2] <= '5';
  return false;
}

}  // namespace vm::trig
