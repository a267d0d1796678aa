// The tutorial queue: short contextual tutorials. A screen that meets a
// situation worth explaining queues a few steps; they are shown one at a
// time in a small titled window at the top centre, and a step may point
// at a control of the screen with a rotating glow that follows it. A step
// is completed by tapping its window, or the control it points at; its
// completion is marked in the profile ("tutorial_<step>" = 1 in
// `unlocks`) and it is never shown again.
//
//   auto& q = vm::tutorials();
//   if (q.list.empty()) {
//     vm::TutorialStep first, second;
//     first.title = second.title = "undecidedloot";
//     second.high = "eloot";
//     q.push(first);
//     q.push(second);
//     q.restep();
//     q.setScene(scene);
//     q.step();
//   }
//   vm::links()["eloot"] = lootButton;    // the control a step glows over
//
// Steps are numbered by restep: runs of equal titles 1, 2, 3 ..., a title
// that comes back after another starts again at 1 (so a step id is shared
// with the first run of its title, and with its mark).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "platform/display.h"

namespace vm {

struct TutorialStep {
  std::string title;                  // the window's title text id, and the base of the id
  std::optional<std::string> high;    // a key of links(): the control to glow over
  bool glow = false;                  // with high: the window is tappable too
  std::function<void(TutorialStep&)> callback;  // run when completed or skipped
  std::string step;                   // "<title>_<n>", set by restep
};
using TutorialStepRef = std::shared_ptr<TutorialStep>;

// The controls a step can point at, by key ("start_hero_<i>", "eloot").
std::map<std::string, std::weak_ptr<Btn>>& links();

// Appends obj to the scene's buttons with a w x h hit box (default: the
// object's own size) and, unless over is false, hover brightening on body.
BtnRef iniBtn(LocalGroup& scene, const platform::ObjRef& obj, std::optional<double> w = std::nullopt,
              std::optional<double> h = std::nullopt, platform::ObjRef body = nullptr, bool over = true);

class Tutorials {
 public:
  std::vector<TutorialStepRef> list;  // the first one is the current one

  void push(TutorialStep s) { list.push_back(std::make_shared<TutorialStep>(std::move(s))); }
  void restep();
  void setScene(const LocalGroupRef& scene);
  // Shows the first step not yet completed (completed ones are dropped on
  // the way, their callbacks run).
  void step();
  // Completes the current step (with a title: only when the current step
  // has that title).
  void done(const std::optional<std::string>& title = std::nullopt);
  void redraw();
  // Everything forgotten (tests; a first-launch tutorial empties the list).
  void clear();

  // What is shown.
  TutorialStepRef current() const { return current_; }
  platform::GroupRef window() const { return window_; }
  platform::GroupRef glowGroup() const { return glow_; }
  BtnRef windowButton() const { return windowBtn_; }

 private:
  void removeWindow();
  void removeGlow();
  void follow();
  std::weak_ptr<LocalGroup> scene_;
  TutorialStepRef current_;
  platform::GroupRef window_, glow_;
  BtnRef windowBtn_;
  std::uint64_t follower_ = 0;
  std::weak_ptr<Btn> lit_;  // the control that carries actTut
};

// The one queue of the game.
Tutorials& tutorials();

// The mark of a step in the profile.
bool tutorialMarked(const std::string& step);

}  // namespace vm
