// The battle's run services served by the run logic: what a battle asks of
// the run (relics and cards gained, loot for chests and reward windows,
// experience, statistics) goes to the global run through the operations of
// core/loot.h, core/deck.h, core/relics.h and core/hero_levels.h.
//
//   vm::GameRunServices services;
//   BattleContext ctx{..., .services = &services};
#pragma once

#include "battle/ports.h"

namespace vm {

class GameRunServices : public battle::RunServices {
 public:
  void addRelic(std::string_view tag) override;
  void addCardToRunDeck(const TableRef& card) override;
  // "card": a card reward of `count` (getCardLoot; level 1-3 asks that
  // rarity, 0 any); "relic": `count` relics of a chest of that level
  // (levels 1-3 that tier or lower, 4 the boss tier only); "potion":
  // `count` random potions; each a copy of its catalogue record. What the
  // pools cannot give is left out.
  std::vector<TableRef> drawLoot(std::string_view kind, int level, int count) override;
  // A card reward of `count` from the card pool (getCardLoot(count)).
  std::vector<TableRef> cardLoot(int count) override;
  // Experience for the run's hero class.
  void addExperience(double amount) override;
  // Counted in the profile and in the run.
  void countStatistic(std::string_view id, double delta) override;
  // The profile's statistics (addLoginStat ...) and the run's (addRunStat ...).
  void countProfileStatistic(std::string_view id, double delta) override;
  void countRunStatistic(std::string_view id, double delta) override;
  void setProfileStatistic(std::string_view id, double value) override;
  void setRunStatistic(std::string_view id, double value) override;
  double profileStatistic(std::string_view id) override;
  double runStatistic(std::string_view id) override;
  // Through the game's achievements object (nothing without one).
  void unlockAchievement(int number) override;
  // The profile's `diamonds`.
  void addDiamonds(int count) override;
  // map_rebuild(act).
  void nextAct(int act) override;
};

}  // namespace vm
