// The windows a control layer (a screen's facemc) holds in its one window
// slot (windowSlot, core/question.h): the pick window, the pause window and
// the windows of screens. Each is a window of the modal stack, so while one
// is open the screen below gets no input.
//
//   auto w = std::make_shared<vm::FaceWindow>();
//   w->modal = vm::openModal(0);
//   w->modal->group->insert(w);
//   vm::holdWindow(facemc, w);       // the layer's window now
//   vm::closeHeldWindow(facemc);     // from outside: onCloseExt, then gone
#pragma once

#include <functional>
#include <memory>

#include "core/question.h"
#include "framework/director.h"
#include "framework/modal.h"
#include "platform/display.h"

namespace vm {

class FaceWindow : public platform::Group {
 public:
  ModalRef modal;                   // its place in the modal stack
  std::function<void()> onCloseExt;  // run when it is closed from outside
  // Takes the window away at once: off the display and the stack, without
  // its own close handling (onClose, animations).
  virtual void dismiss();
};
using FaceWindowRef = std::shared_ptr<FaceWindow>;

// Puts the window into the layer's slot (a window held there before is
// replaced in the slot, not closed).
void holdWindow(const platform::Group& layer, const platform::ObjRef& window);
// Empties the slot when it still holds this window.
void releaseWindow(const platform::Group& layer, const platform::DisplayObject* window);
// Closes the layer's window from outside: its onCloseExt first (a window
// of ours), then it leaves the display and the stack without its own close
// handling; a question window closes without running either of its
// actions. False when the slot held none.
bool closeHeldWindow(const platform::Group& layer);

// The scene an object lies in (the nearest LocalGroup above it), or null.
LocalGroup* sceneOf(const platform::DisplayObject& obj);

}  // namespace vm
