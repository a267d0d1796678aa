// The game service of the platform: sign-in, the player's account name,
// achievement unlocks, leaderboard scores and the service's own leaderboard
// view. The achievements module talks only to this interface; a build plugs
// in its backend (our Linux build: a local game service kept in the
// documents folder; tests: a fake that records every call).
//
// Answers come back through the callbacks, always on the game thread; a
// backend may answer at once (inside the call) or on a later frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vm::platform {

struct ServiceAnswer {
  bool ok = false;
  int code = 0;          // the service's error code when not ok
  std::string message;   // the service's error text when not ok
  std::string name;      // account-name answers: the answer's own name
  std::string account;   // account-name answers: the player's account name

  static ServiceAnswer success() {
    ServiceAnswer a;
    a.ok = true;
    return a;
  }
  static ServiceAnswer failure(int code, std::string message) {
    ServiceAnswer a;
    a.code = code;
    a.message = std::move(message);
    return a;
  }
  static ServiceAnswer accountName(std::string name, std::string account) {
    ServiceAnswer a = success();
    a.name = std::move(name);
    a.account = std::move(account);
    return a;
  }
};

using ServiceCallback = std::function<void(const ServiceAnswer&)>;

class GameServices {
 public:
  virtual ~GameServices() = default;

  // Starts the connection once, at application start.
  virtual void start(ServiceCallback done) = 0;
  // A sign-in the player asked for.
  virtual void signIn(ServiceCallback done) = 0;
  // Asks for the signed-in player's account name.
  virtual void requestAccountName(ServiceCallback done) = 0;
  // Sends an unlock (completion 100) of the achievement with the service id.
  virtual void unlockAchievement(const std::string& serviceId, ServiceCallback done) = 0;
  // Sends a score to the leaderboard with the service id.
  virtual void submitScore(const std::string& leaderboard, double value, ServiceCallback done) = 0;
  // Opens the service's own leaderboard view.
  virtual void showLeaderboards() = 0;
};

// The backend of the running build; null when the build has none.
std::shared_ptr<GameServices> gameServices();
void setGameServices(std::shared_ptr<GameServices> services);

}  // namespace vm::platform
