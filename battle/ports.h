// What the battle asks of the world around it, each with a stand-in for
// headless runs and tests:
//   DecisionPort  every modal choice (pick from a pile, choose one of, scry
//                 and peek, retain at the end of the turn, reward windows);
//                 the choice stays pending, holding the turn, until it is
//                 answered through Battle::answer.
//   RunServices   what the battle asks of the game core: relics and cards
//                 for the run, loot draws, experience, statistics and bug
//                 reports.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "battle/battle_events.h"
#include "framework/value.h"

namespace vm::battle {

class Battle;

enum class DecisionKind : std::uint8_t { PickFromPile, ChooseOne, Scry, Peek, Retain, Reward };

// One modal choice. Its options are either battle cards or records (the
// entries of a "choose one of", reward relics); picks are 0-based indices
// into them.
struct Decision {
  DecisionId id = 0;
  DecisionKind kind = DecisionKind::PickFromPile;
  std::vector<CardId> cards;
  std::vector<TableRef> records;
  int minPicks = 0;  // fewer picks are refused
  int maxPicks = 1;
  std::string title;  // text id of the window's title
  bool upgrade = false;  // an upgrade pick: the window shows each card's upgrade
  std::size_t options() const { return cards.size() + records.size(); }
};
using Picks = std::vector<int>;

// The first minPicks options: what a window without a player answers.
Picks fewestPicks(const Decision& d);

class DecisionPort {
 public:
  virtual ~DecisionPort() = default;
  // A window opened; answer now or later through Battle::answer.
  virtual void opened(Battle& b, const Decision& d) = 0;
};

// Answers every window on the next frame: with the scripted answers in turn
// (an answer the window refuses is replaced by the fewest picks), then, when
// they are used up, with the policy, else with the fewest picks.
class ScriptedDecisions : public DecisionPort {
 public:
  using Policy = std::function<Picks(const Battle&, const Decision&)>;
  explicit ScriptedDecisions(std::vector<Picks> answers = {}, Policy policy = nullptr)
      : answers_(std::move(answers)), policy_(std::move(policy)) {}
  void opened(Battle& b, const Decision& d) override;
  std::size_t used() const { return next_; }

 private:
  std::vector<Picks> answers_;
  std::size_t next_ = 0;
  Policy policy_;
};

class RunServices {
 public:
  virtual ~RunServices() = default;
  virtual void addRelic(std::string_view /*tag*/) {}
  virtual void addCardToRunDeck(const TableRef& /*card*/) {}
  // Loot for a chest or a reward window: `count` records of a kind ("card",
  // "relic", "potion") and level.
  virtual std::vector<TableRef> drawLoot(std::string_view /*kind*/, int /*level*/, int /*count*/) { return {}; }
  // Reward cards of the run's card loot pool (`chooseOneRandom`): `count`
  // distinct run copies, as a card reward draws them.
  virtual std::vector<TableRef> cardLoot(int /*count*/) { return {}; }
  // Experience for the run's hero class (it also counts in the run
  // statistic "exp"); the class's level is the profile statistic
  // "<class>_lvl".
  virtual void addExperience(double /*amount*/) {}
  // A statistic counted in the profile and in the run ("kills").
  virtual void countStatistic(std::string_view /*id*/, double /*delta*/) {}
  // Statistics of the profile or of the run alone ("elites", "elites2",
  // "bosses", "act", "wins", "wins<class>", "exp", "<class>_lvl").
  virtual void countProfileStatistic(std::string_view /*id*/, double /*delta*/) {}
  virtual void countRunStatistic(std::string_view /*id*/, double /*delta*/) {}
  virtual void setProfileStatistic(std::string_view /*id*/, double /*value*/) {}
  virtual void setRunStatistic(std::string_view /*id*/, double /*value*/) {}
  virtual double profileStatistic(std::string_view /*id*/) { return 0; }
  virtual double runStatistic(std::string_view /*id*/) { return 0; }
  // A boss squad's achievement, or a hero's for the final boss.
  virtual void unlockAchievement(int /*number*/) {}
  virtual void addDiamonds(int /*count*/) {}
  // A boss fell: the map of the next act is made now (it heals the hero to
  // the maximum and drops the run's undecided card rewards).
  virtual void nextAct(int /*act*/) {}
  // Default: the game's bug reporter (vm::reportBug).
  virtual void reportBug(std::string_view title, std::string_view details);
};

// Remembers every call as a line ("relic Ember Heart", "stat kills 1",
// "bug <title>: <details>", "profile elites 1", "run elites2 1", "set act 2",
// "achievement 3", "diamonds 1", "act 2") and answers loot with nothing.
// It keeps the statistics it was given; experience goes to the run's "exp"
// and raises the level "<heroClass>_lvl" by one for each of `levelUps`
// calls left.
class RecordingServices : public RunServices {
 public:
  std::vector<std::string> calls;
  std::map<std::string, double, std::less<>> profile, runStats;
  std::string heroClass = "red";
  int levelUps = 0;
  void addRelic(std::string_view tag) override;
  void addCardToRunDeck(const TableRef& card) override;
  std::vector<TableRef> drawLoot(std::string_view kind, int level, int count) override;
  void addExperience(double amount) override;
  void countStatistic(std::string_view id, double delta) override;
  void countProfileStatistic(std::string_view id, double delta) override;
  void countRunStatistic(std::string_view id, double delta) override;
  void setProfileStatistic(std::string_view id, double value) override;
  void setRunStatistic(std::string_view id, double value) override;
  double profileStatistic(std::string_view id) override;
  double runStatistic(std::string_view id) override;
  void unlockAchievement(int number) override;
  void addDiamonds(int count) override;
  void nextAct(int act) override;
  void reportBug(std::string_view title, std::string_view details) override;
  std::size_t count(std::string_view prefix) const;
};

}  // namespace vm::battle
