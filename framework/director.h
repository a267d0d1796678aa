// Scenes: the scene contract LocalGroup and the scene switcher director().
//
// Exactly one scene fills the screen at a time. A screen module is a
// factory registered under its module name ("src/screenMap"); its factory
// builds the scene's group and returns it. changeScene releases the shown
// scene (removeAll once, dead set, group removed), builds the new one and
// keeps the stage in order: backdrop, scene, overlays, safe-border overlay.
//
//   vm::director().registerScreen("src/screenMap", [](const vm::Value&) {
//     auto g = std::make_shared<vm::LocalGroup>();
//     g->name = "map";
//     ... build, fill g->buttons, inject(g, g->buttons) ...
//     return g;
//   });
//   vm::director().changeScene("src/screenMap");
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

// The group a screen's factory returns, with the hooks others call on it.
class LocalGroup : public platform::Group {
 public:
  std::optional<std::string> name;  // "menu", "map", "battle" ...
  BtnList buttons = newBtnList();   // the scene's pointer targets, in drawing order

  std::function<void()> removeAll;       // release; called at most once
  bool dead = false;                     // set when the scene is replaced
  std::function<void()> onCloseHandler;  // the fading change started
  std::function<void()> actEscape;       // Escape or Back went down
  std::function<void()> actSpace;        // Space went down
  std::function<void()> actRight;        // the secondary mouse button was pressed
  std::function<void(double dy)> onScroll;
  std::function<BtnRef()> getDraging;       // added by the pointer input layer
  std::function<void()> refreshDebugInfo;  // added by the fading scene change

  // Work the screen does once when the player arrives (healing at the
  // tavern, counting a rest, run events, a score submission, saving and
  // uploading): the fading entry runs it right after the build, in the
  // order given; a rebuild for a new screen size builds the scene again
  // without it. Screens register it from their factory.
  std::vector<std::function<void()>> arrivalWork;
  void onArrival(std::function<void()> fn) { arrivalWork.push_back(std::move(fn)); }
  // Lays the scene out again for a new screen size without rebuilding it
  // (the battle); a scene without it is rebuilt.
  std::function<void()> resize;

  std::any data;  // the screen's own state
};
using LocalGroupRef = std::shared_ptr<LocalGroup>;

using ScreenFactory = std::function<LocalGroupRef(const Value& prms)>;

class Director {
 public:
  // The screen registry: module name -> factory (a later one replaces).
  void registerScreen(const std::string& moduleName, ScreenFactory factory);
  bool hasScreen(const std::string& moduleName) const;

  // Replaces the current scene by the one the named module builds. An
  // unknown module logs a console line and changes nothing. A factory that
  // fails (throws or returns nothing) leaves no current scene.
  //
  // Asked for while a frame runs its callbacks (a tap, a key, a timer, a
  // tween's end, a frame listener, a network answer), the change takes
  // place at the end of that frame, before it is drawn: the listener that
  // asked finishes with the old scene still shown, and so does everything
  // else called in that dispatch. Outside a frame it takes place at once.
  // Several changes asked for in one frame take place in turn, in order.
  // shown, when given, is called with the new scene right after it is in
  // place (not when the change fails).
  using Shown = std::function<void(const LocalGroupRef&)>;
  void changeScene(const Value& prs, const std::string& moduleName, Shown shown = {});
  void changeScene(const std::string& moduleName, Shown shown = {}) {
    changeScene(Value(), moduleName, std::move(shown));
  }
  // A change waits for the end of the frame.
  bool changePending() const { return !pending_.empty(); }

  LocalGroupRef getCurrHandler() const { return current_; }
  const std::optional<std::string>& getOldSceneName() const { return oldName_; }

  // Developer aid: the console safe borders as a translucent overlay.
  void showSaveBorder();
  platform::GroupRef border;

  // Removes every listener of the event name from the global dispatcher.
  static void purgeListeners(const std::string& eventName);
  // Keeps one registration of each function per event name.
  static void cleanListeners();

  platform::ObjRef backdrop() const { return backdrop_; }

  // Forgets the scenes and the registry (tests).
  void reset();

 private:
  void changeNow(const Value& prs, const std::string& moduleName, const Shown& shown);
  void runPending();
  struct Pending {
    Value prs;
    std::string moduleName;
    Shown shown;
  };
  std::vector<Pending> pending_;
  std::map<std::string, ScreenFactory> screens_;
  LocalGroupRef current_;
  std::optional<std::string> oldName_;
  platform::ObjRef backdrop_;
};

Director& director();

}  // namespace vm
