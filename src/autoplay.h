// Plays the game through its screens as a player would. At every calm
// moment (no scene change under way, the last input a few frames old) the
// player of the current scene, found by the scene's name, chooses one
// input: a tap or a drag at screen coordinates, or a key. The input goes
// through the platform's input path like the mouse's, one step a frame, so
// the screens see nothing but a player. A window of the modal stack is
// answered first (its own player, else its question's OK, else its
// enabled buttons in turn, so that a choice is followed by its OK; a window
// whose buttons are not enabled yet is waited for).
// Battles choose their cards by the battle simulator's greedy policy.
//
//   vm::Autoplay play(seed, [](const std::string& line) { std::puts(line.c_str()); });
//   while (!play.finished()) vm::platform::frame();
//   play.result();    // "end screen reached: ..." or why it stopped
//
// Each scene visited prints a line ("scene: start"); the play ends at the
// end screen, on a scene without a player, or when a scene stops moving
// (the same scene for kStallInputs inputs, or kFrameLimit frames in all).
//
// The screens' modules add the players of their scenes:
//
//   vm::addScenePlayer("shop", [](vm::LocalGroup& scene, vm::Autoplay& ap)
//       -> std::optional<vm::AutoInput> { ... return vm::tapOn(leaveBtn, "leave"); });
//
// A player returns nothing to wait a moment (an animation, a fade).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "framework/modal.h"
#include "framework/rng.h"
#include "platform/app.h"

namespace vm {

struct AutoInput {
  enum class Kind { Tap, Drag, Key };
  Kind kind = Kind::Tap;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string key;
  int steps = 6;     // a drag's moves, one a frame
  std::string what;  // for the log: "tap play"
};

// A tap at a button's position (null when it has none or is disabled).
std::optional<AutoInput> tapOn(const BtnRef& b, std::string what);
std::optional<AutoInput> tapAt(double x, double y, std::string what);
std::optional<AutoInput> dragFrom(double x0, double y0, double x1, double y1, std::string what);
std::optional<AutoInput> pressKey(const std::string& key, std::string what);

class Autoplay;
using ScenePlayer = std::function<std::optional<AutoInput>(LocalGroup& scene, Autoplay& ap)>;
using ModalPlayer = std::function<std::optional<AutoInput>(ModalWindow& window, Autoplay& ap)>;
// Registers the player of a scene name (a later one replaces it).
void addScenePlayer(const std::string& sceneName, ScenePlayer player);
// Window players are asked in the order added; the first answer counts.
void addModalPlayer(ModalPlayer player);

class Autoplay {
 public:
  static constexpr int kCalmFrames = 12;      // frames after an input before the next
  static constexpr int kStallInputs = 600;    // inputs on one visit of a scene
  static constexpr std::int64_t kFrameLimit = 3'000'000;

  // seed: the runs' starts and every choice the players draw. out: one
  // line per scene and the result (null: nothing printed).
  explicit Autoplay(std::uint64_t seed, std::function<void(const std::string&)> out = nullptr);
  ~Autoplay();
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  bool finished() const { return finished_; }
  bool reachedEnd() const { return reachedEnd_; }
  const std::string& result() const { return result_; }
  const std::vector<std::string>& visited() const { return visited_; }
  std::uint64_t seed() const { return seed_; }
  Rng& gen() { return gen_; }
  std::int64_t frames() const { return frames_; }
  int inputsOnScene() const { return inputsOnScene_; }
  int framesOnScene() const { return framesOnScene_; }

  // A player ends the play (the end screen, a dead end).
  void finish(std::string result, bool reachedEnd = false);
  void print(const std::string& line) const;

  // A scene name the play stops at when it is reached (none: plays on),
  // on its stopAtVisit-th visit.
  std::string stopAt;
  int stopAtVisit = 1;

  // Memory of the players for one visit of a scene (cleared on a new scene).
  std::map<std::string, double> visit;
  // Memory over the whole play (battles won, events seen ...).
  std::map<std::string, double> run;

  // One frame's work (the frame hook calls it).
  void step();

 private:
  void feed(const AutoInput& in);
  std::uint64_t seed_;
  Rng gen_;
  std::function<void(const std::string&)> out_;
  platform::HookId hook_ = 0;
  std::vector<std::function<void()>> pending_;  // the input's steps, one a frame
  std::weak_ptr<LocalGroup> scene_;
  std::vector<std::string> visited_;
  std::string result_;
  bool finished_ = false, reachedEnd_ = false;
  int calm_ = 0;
  int inputsOnScene_ = 0, framesOnScene_ = 0;
  std::int64_t frames_ = 0;
};

// The players of every screen of a run (the menu, the start screen, the
// map, events, battles, the point screens, the end screen); the program
// and the tests call it once.
void installAutoplayPlayers();

}  // namespace vm
