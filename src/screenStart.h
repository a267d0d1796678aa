// The start screen (scene "start", module "src/screenStart"): a row of hero
// heads hanging from the top edge, the panel of the hero tapped last, and
// the face layer windows open on.
//
//   vm::show_start();   // from the menu, the end screen, the pause window's exit
//
// A tap on a head fills the panel: the hero's avatar, name (tap to rename),
// starting figures, description and relics, and a row of buttons. An
// unlocked hero's class run file decides them: a live run shows Continue
// (to the map) and Restart (asks, then a new run); otherwise Start begins
// a new run and Continue waits greyed. A run file that cannot be read is
// kept aside with a toast and Start is offered. A locked hero shows
// Unlock for a diamond: with the diamond the hero (and its skin) are
// unlocked and a new run starts at once, or the screen is built again when
// the class already has a live run. Nothing here saves the profile but a
// rename; an unlock is stored with the next save.
//
// The heads that are unlocked open their padlocks one after another,
// 200 ms apart, at every build. With every hero locked, the welcome
// tutorial's first step opens every padlock and its second points at the
// first head.
//
// The exit button, Escape and Back clear the panel, or go to the main menu
// when it is empty. The skin window, the card library, the item list, the
// class scores and the options column come with their own screens; their
// buttons wait greyed until then.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/hero_select.h"
#include "framework/btn.h"
#include "framework/director.h"
#include "framework/tavikWidgets.h"
#include "platform/display.h"

namespace vm {

inline constexpr const char* kStartModule = "src/screenStart";

// A figure the panel's windows show (a unit preview): kept in its idle
// animation while it is displayed.
struct PreviewFigure {
  std::function<bool()> displayed;
  std::function<bool()> playing;
  std::function<void()> idle;
};

struct StartHead {
  ConstTableRef hero;
  std::size_t index = 0;  // position in the hero list, from 1
  bool unlocked = false;
  platform::GroupRef group;
  BarRef plate;
  platform::ImageRef head, padlock, badge;
  BtnRef btn;
};

// What the scene keeps (its `data`), for the screens and the tests.
struct StartScreen {
  std::weak_ptr<LocalGroup> scene;
  platform::GroupRef background, headsmc, avatarbg, facemc;
  HeroRow row;
  std::vector<StartHead> heads;
  std::vector<PreviewFigure> units;
  int sequences = 0;  // padlock openings queued since the last one ended

  BtnRef exitBtn, gearBtn;
  // The panel (empty until a head is tapped).
  ConstTableRef hero;
  RunFileState runState = RunFileState::None;
  platform::ImageRef avatar;
  OutlinedTextRef name;
  BtnRef nameBtn, startBtn, continueBtn, unlockBtn;
  std::vector<BtnRef> iconBtns;  // customization, library, items, scores
  std::vector<platform::ObjRef> statIcons;
  NativeTextRef nameField;

  void tapHead(std::size_t i);  // 0-based in heads
  void onBack();
  void clearPanel();
  void lock(StartHead& h);
  void unlock(StartHead& h);
  void addLockAnimation(StartHead& h);
  bool windowOpen() const;
  bool panelEmpty() const;
};

// What other modules put into the start screen. Fill it before the screen
// is built (the start-up's installers); it is read at every build.
struct StartSlots {
  // The panel's icons by id: "customization" (the skin window), "library",
  // "items", "scores". An action set enables its icon (disabled while a
  // window is open); it gets the screen and the panel's hero.
  std::map<std::string, std::function<void(StartScreen&, const ConstTableRef& hero)>> icons;
  // The options column: the gear's tap opens or closes it (the gear keeps
  // working while a window is open). show_start(true) runs it at once.
  std::function<void(StartScreen&)> optionsColumn;
  // Runs at the end of every build (one unsent score sent again, the
  // daily backups).
  std::vector<std::function<void(StartScreen&)>> onBuilt;
  // Runs after every head tap filled the panel (developer checks).
  std::vector<std::function<void(StartScreen&, const ConstTableRef& hero)>> onHeadTap;
};
StartSlots& startSlots();

LocalGroupRef newScreenStart(const Value& prms);
StartScreen* startScreenOf(const LocalGroup& scene);

// The hero tapped last on the start screen (outlives the screen).
ConstTableRef& chosenHero();

}  // namespace vm
