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

}  // namespace vm::trig
