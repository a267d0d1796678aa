// Helpers for the game core's scene tests: stand-in screens registered
// under the real module names, and a sound backend that records what plays.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/director.h"
#include "framework/tavikSounds.h"

namespace vmtest {

// What the sound player was asked to play (ids from "sounds/<id>.<ext>").
class SoundRecorder : public vm::SoundBackend {
 public:
  struct Log {
    std::vector<std::string> played;  // "music:<id>", "ambience:<id>", "effect:<id>"
    int stops = 0;
  };
  explicit SoundRecorder(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  Handle load(const std::string& path, bool) override {
    std::string id = path.substr(path.rfind('/') + 1);
    return std::make_shared<std::string>(id.substr(0, id.rfind('.')));
  }
  int play(const Handle& h, vm::SoundKind kind, int) override {
    const char* k = kind == vm::SoundKind::Music ? "music:" : kind == vm::SoundKind::Ambience ? "ambience:" : "effect:";
    log_->played.push_back(k + *std::static_pointer_cast<std::string>(h));
    return next_++;
  }
  void stop(int) override { ++log_->stops; }
  void setVolume(double) override {}
  double volume() const override { return 1; }

 private:
  std::shared_ptr<Log> log_;
  int next_ = 1;
};

// The sound player with the recorder and the start-up's sounds registered
// (restoreSounds() at tear-down gives the next test the real player back:
// the recorder keeps no volume).
inline std::shared_ptr<SoundRecorder::Log> recordSounds() {
  auto log = std::make_shared<SoundRecorder::Log>();
  vm::resetSounds(std::make_unique<SoundRecorder>(log));
  vm::registerStartupMusic();
  vm::registerStartupEffects();
  return log;
}
inline void restoreSounds() { vm::resetSounds(nullptr); }

// Stand-in screens: each build is recorded with its parameters; a screen
// may register arrival work through onBuild.
struct StandIns {
  struct Built {
    std::string module;
    vm::Value prms;
    vm::LocalGroupRef scene;
  };
  std::vector<Built> built;
  std::map<std::string, std::function<void(vm::LocalGroup&)>> onBuild;

  // Registers module -> a scene of that name.
  void add(const std::string& module, const std::string& name) {
    vm::director().registerScreen(module, [this, module, name](const vm::Value& prms) {
      auto g = std::make_shared<vm::LocalGroup>();
      g->name = name;
      built.push_back({module, prms, g});
      if (auto it = onBuild.find(module); it != onBuild.end()) it->second(*g);
      return g;
    });
  }
  // Every screen an entry operation opens.
  void addAll() {
    for (auto& [m, n] : std::vector<std::pair<std::string, std::string>>{
             {"src/screenMenu", "menu"},     {"src/screenStart", "start"}, {"src/screenMap", "map"},
             {"src/screenBattle", "battle"}, {"src/screenEvent", "event"}, {"src/screenRest", "rest"},
             {"src/screenShop", "shop"},     {"src/screenForge", "forge"}, {"src/screenMini", "mini"},
             {"src/screenSkulls", "skulls"}, {"src/screenEnd", "end"},     {"src/screenLobby", "lobby"},
             {"moreRarezIdoda/ScreenMore", "more"}})
      add(m, n);
  }
  std::size_t count(const std::string& module) const {
    std::size_t n = 0;
    for (auto& b : built) n += b.module == module;
    return n;
  }
};

}  // namespace vmtest
