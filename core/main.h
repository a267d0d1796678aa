// The start-up: the chunk that runs once before the first frame (build
// flags, the helper library, the XML reader, the language manager with the
// eleven languages, the global records at their defaults), then sixteen
// start-up steps run one per frame behind the loading curtain; the last one
// opens the main menu.
//
// Steps that belong to modules not built yet stand as named, empty slots;
// those modules fill them with setStep (1-based, in the table's order).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/value.h"

namespace vm {

struct StartOptions {
  std::string documents;  // --documents DIR: where the player's files live
};

// Reads the options the start-up owns (--documents DIR, --documents=DIR)
// and leaves every other argument to its own reader.
StartOptions parseStartOptions(int argc, char** argv);

// The start-up chunk; a second call does nothing.
void startUp(const StartOptions& options = {});
bool startedUp();

class StartupSteps {
 public:
  struct Step {
    std::string name;
    std::function<void()> run;
  };
  // Puts the sixteen steps in place (names and the parts that exist).
  void reset();
  void setStep(std::size_t n, std::function<void()> fn);
  const std::vector<Step>& steps() const { return steps_; }
  // Runs the next step; false once every step has run.
  bool runOne();
  std::size_t done() const { return next_; }
  std::size_t total() const { return steps_.size(); }
  double progress() const { return steps_.empty() ? 1 : double(next_) / double(steps_.size()); }
  bool finished() const { return next_ >= steps_.size(); }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};
StartupSteps& startupSteps();

// The hero records of the content packs, for the profile migration of the
// eighth step (set by the content-pack loader).
std::function<TableRef()>& startupHeroes();

}  // namespace vm
