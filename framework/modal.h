// The modal stack: windows that trap input (the pick window, the pause
// window, the question window, the battle's decision windows).
//
// A window opened with openModal() is drawn above the scene and above every
// window opened before it, and below the overlays (hint bar, toasts,
// loading curtain). While any window is open, the scene's pointer input
// layer does nothing: no hover, taps, drags, wheel, secondary button or
// keys reach the scene or a window below the top one. The top window alone
// gets them, by the same pointer rules as a scene (framework/pointer.h):
// hover and taps on its buttons, and its actEscape (Escape or Back),
// actSpace, actRight and onScroll. Its cover, a black rectangle over the
// whole screen at the opacity given (0 by default: invisible but
// touchable), takes every touch that misses the window's own objects.
//
//   auto w = vm::openModal(0.5);
//   auto bg = vm::platform::newRect(w->group, 640, 360, 400, 200);
//   auto ok = vm::newBtn(bg); ok->w = 400; ok->h = 200;
//   ok->onAct([w] { w->close(); });
//   w->buttons->push_back(ok);
//   w->actEscape = [w] { w->close(); };
//
// A window closes with close() (onClose runs once, after it left the
// stack), or when the scene changes (every window goes with the scene that
// was shown, onClose included). A window whose objects were taken off the
// display by someone else leaves the stack silently.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "framework/btn.h"
#include "framework/pointer.h"
#include "platform/display.h"

namespace vm {

class ModalWindow {
 public:
  platform::GroupRef group;  // the window's objects go here (content space)
  platform::RectRef cover;   // the full-screen cover below them
  BtnList buttons = newBtnList();

  std::function<void()> actEscape;  // Escape or Back (the key counts as handled)
  std::function<void()> actSpace;
  std::function<void()> actRight;   // the secondary mouse button was pressed
  std::function<void(double dy)> onScroll;
  std::function<void()> onClose;    // once, after the window left the stack

  // Takes the window off the display and the stack; a second call does
  // nothing.
  void close();
  bool isOpen() const { return open_; }
  bool isTop() const;

 private:
  friend struct ModalStackAccess;
  platform::GroupRef root_;  // cover + group
  PointerTracker input_;
  bool open_ = true;
};
using ModalRef = std::shared_ptr<ModalWindow>;

// Opens a window on top of the stack; dim is the cover's opacity.
ModalRef openModal(double dim = 0);
// The top window, or null.
ModalRef topModal();
std::size_t modalCount();
// True while a window is open: the scene's input layer leaves input alone.
bool inputTrapped();
// Closes every window, the top one first (the scene switcher calls it).
void closeAllModals();
// The open window whose objects hold obj (obj itself or one of its
// parents is a window's group), or null: a window found in a control
// layer's slot is closed through it.
ModalRef modalOf(const platform::DisplayObject& obj);

}  // namespace vm
