// The loading curtain: a black full-screen cover with a text near the
// bottom, shown while the game loads or waits. After its time-out it turns
// into an error notice that a tap or any key closes.
//
//   vm::setupLoading(vm::mainGroup());   // the curtain goes on top of the stage
//   vm::show_loading();                  // 13 s time-out, 0.5 s fade-in
//   vm::hide_loading([] { ... });        // 0.3 s fade-out, then the action
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/text.h"
#include "platform/timer.h"

namespace vm {

struct LoadingCurtain {
  platform::GroupRef group;
  platform::TextRef dtxt;      // the main text
  platform::TextRef subtxt;    // the error notice's second line
  bool dead = false;           // hiding
  bool errorNotice = false;    // the time-out turned it into the notice
  platform::ListenerId keyListener = 0;
  platform::timer::TimerId timer = 0;
};
using LoadingRef = std::shared_ptr<LoadingCurtain>;

// The curtain is put on top of the parent group's parent (the stage).
void setupLoading(const platform::GroupRef& parentGroup);
// The curtain while one is shown (also while it is hiding), else null.
LoadingRef loading_wnd();

void show_loading(double ttl = 13000, double appeartime = 500);
void loading_set_text(const std::string& text);
void hide_loading(std::function<void()> act = {});

}  // namespace vm
