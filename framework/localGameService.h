// The game service of our Linux build: no online service exists there, so
// unlocks and best scores are kept by the game itself in the documents file
// "game_services.json" ({"achievements": {id: 1}, "scores": {board: best}}),
// written atomically at every change. Sign-in always works; the account has
// no name (the game then asks the player for one). The leaderboard view
// lists the best scores on the console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/value.h"
#include "platform/gameservices.h"

namespace vm {

class LocalGameService : public platform::GameServices {
 public:
  static constexpr const char* kFile = "game_services.json";

  // Reads the file; a missing or broken file starts empty.
  LocalGameService();

  void start(platform::ServiceCallback done) override;
  void signIn(platform::ServiceCallback done) override;
  void requestAccountName(platform::ServiceCallback done) override;
  void unlockAchievement(const std::string& serviceId, platform::ServiceCallback done) override;
  void submitScore(const std::string& leaderboard, double value, platform::ServiceCallback done) override;
  void showLeaderboards() override;

  bool isUnlocked(const std::string& serviceId) const;
  std::vector<std::string> unlockedIds() const;
  std::optional<double> bestScore(const std::string& leaderboard) const;

 private:
  bool save() const;
  TableRef achievements_;
  TableRef scores_;
};

}  // namespace vm
