// The start-up: the chunk that runs once before the first frame (build
// flags, the helper library, the XML reader, the language manager with the
// eleven languages, the catalogue and the content packs, the screen's frame,
// the achievements, the global records at their defaults with no run open,
// the size handling), then sixteen start-up steps run one per frame behind
// the loading curtain with a progress bar:
//
//    1-4  nothing (the curtain fades in, the art library loads)
//    5    the bug reporter            11  the more-games feed
//    6    the resize listener         12  music and ambience streams
//    7    settings, profile, scores   13  sound effects
//    8    the profile migration       14  the system-event listener
//    9    status bar and gestures     15  the curtain hides
//   10    the unit and relic art table 16 the main menu, then the language
//                                         listeners
//
// With a window (or the headless frame) the step runner is a frame hook:
// one step per frame from the first frame after the chunk, gone on the
// frame after the last. The menu is built by the fade, 17 frames after
// step 16. Without a display (unit tests) the steps are run by hand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/value.h"

namespace vm {

struct StartOptions {
  std::string documents;     // --documents DIR: where the player's files live
  bool multiplayer = false;  // --multiplayer: the build flag options_multiplayer (the co-op lobby)
};

// Reads the options the start-up owns (--documents DIR, --documents=DIR,
// --multiplayer) and leaves every other argument to its own reader.
StartOptions parseStartOptions(int argc, char** argv);

// The start-up chunk; a second call does nothing.
void startUp(const StartOptions& options = {});
bool startedUp();
// Lets the next startUp run again (tests that start the game twice).
void allowStartUpAgain();

class StartupSteps {
 public:
  struct Step {
    std::string name;
    std::function<void()> run;
  };
  // Puts the sixteen steps in place.
  void reset();
  void setStep(std::size_t n, std::function<void()> fn);
  const std::vector<Step>& steps() const { return steps_; }
  // Runs the next step (a step that fails is reported and counts as run);
  // false once every step has run.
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

// The step runner's progress bar in the loading curtain, while it exists.
double startupBarShare();

// The development simulator (VELLMOOR_SIMULATOR=1): developer tools that
// run only there, not behind the build flags.
bool simulatorEnvironment();

// Step 10's tables: the root element of "data/units.xml" and its child
// "arts" (the relic art table relic names come from); null before.
const TableRef& units_xml();
const TableRef& arts_xml();

// Step 11 asks this for the more-games feed (the more-games module sets it).
std::function<void()>& moreGamesLoader();

// The art library's hook, called once when its loading has ended: debug
// toasts for enemies without a translated skin, the leaderboard ids of the
// build, the map events' messages.
void onArtLoaded();

// Adds "summoned_<pet>" texts to the current language (not in debug
// builds); registered as a language listener by the start-up.
void addPetNames();

// The system events: exit removes the listener, resume asks for the
// immersive mode again, start and suspend do nothing (nothing is saved).
void addSystemListener();

}  // namespace vm
