// A game service for tests: records every call and answers as told, at once
// or (deferred) when the test calls answerAll().
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/gameservices.h"

namespace vmtest {

class FakeGameServices : public vm::platform::GameServices {
 public:
  vm::platform::ServiceAnswer startAnswer = vm::platform::ServiceAnswer::success();
  vm::platform::ServiceAnswer signInAnswer = vm::platform::ServiceAnswer::success();
  vm::platform::ServiceAnswer accountAnswer = vm::platform::ServiceAnswer::accountName("player", "Ada");
  bool deferred = false;

  std::vector<std::string> calls;  // "start", "signIn", "account", "unlock:<id>", "score:<board>=<v>", "show"

  void start(vm::platform::ServiceCallback done) override { answer("start", startAnswer, std::move(done)); }
  void signIn(vm::platform::ServiceCallback done) override { answer("signIn", signInAnswer, std::move(done)); }
  void requestAccountName(vm::platform::ServiceCallback done) override {
    answer("account", accountAnswer, std::move(done));
  }
  void unlockAchievement(const std::string& id, vm::platform::ServiceCallback done) override {
    answer("unlock:" + id, vm::platform::ServiceAnswer::success(), std::move(done));
  }
  void submitScore(const std::string& board, double v, vm::platform::ServiceCallback done) override {
    answer("score:" + board + "=" + std::to_string(static_cast<long long>(v)), vm::platform::ServiceAnswer::success(), std::move(done));
  }
  void showLeaderboards() override { calls.push_back("show"); }

  // Delivers the answers held back in deferred mode (and those they cause).
  void answerAll() {
    while (!held_.empty()) {
      auto now = std::move(held_);
      held_.clear();
      for (auto& [cb, a] : now)
        if (cb) cb(a);
    }
  }

 private:
  void answer(std::string call, vm::platform::ServiceAnswer a, vm::platform::ServiceCallback done) {
    calls.push_back(std::move(call));
    if (deferred) {
      held_.emplace_back(std::move(done), a);
    } else if (done) {
      done(a);
    }
  }
  std::vector<std::pair<vm::platform::ServiceCallback, vm::platform::ServiceAnswer>> held_;
};

}  // namespace vmtest
