/*
 * Tracks one window per control layer in that layer's slot and, on closing from outside, takes it
 * off both the display and the modal stack.
 */
#include "core/face_window.h"

namespace vm {

void FaceWindow::dismiss() {
  if (!isRemoved()) removeSelf();
  if (modal) {
    // Emptied first so that close() finds no handler to run.
    modal->onClose = nullptr;
    modal->close();
  }
}

void holdWindow(const platform::Group& layer, const platform::ObjRef& window) {
  WindowSlot& slot = windowSlot(layer);
  slot._msg_bol = false;
  slot.wnd = window;
}

void releaseWindow(const platform::Group& layer, const platform::DisplayObject* window) {
  WindowSlot& slot = windowSlot(layer);
  if (slot.wnd.lock().get() == window) {
    slot.wnd.reset();
    slot._msg_bol = false;
  }
}

bool closeHeldWindow(const platform::Group& layer) {
  WindowSlot& slot = windowSlot(layer);
  platform::ObjRef w = slot.open();
  // The slot is emptied before onCloseExt runs, so a window the callback puts there stays held;
  // `w` keeps the old one alive.
  slot.wnd.reset();
  slot._msg_bol = false;
  if (!w) return false;
  if (auto fw = std::dynamic_pointer_cast<FaceWindow>(w)) {
    if (fw->onCloseExt) {
      // The copy stays valid even if the callback reassigns onCloseExt.
      auto ext = fw->onCloseExt;
      ext();
    }
    fw->dismiss();
    return true;
  }
  if (auto q = std::dynamic_pointer_cast<MsgMc>(w)) {
    q->closed = true;
    if (!q->isRemoved()) q->removeSelf();
    if (q->modal) q->modal->close();
    return true;
  }
  ModalRef m = modalOf(*w);
  if (!w->isRemoved()) w->removeSelf();
  if (m) m->close();
  return true;
}

LocalGroup* sceneOf(const platform::DisplayObject& obj) {
  for (const platform::DisplayObject* o = &obj; o; o = o->parent())
    if (auto* g = dynamic_cast<const LocalGroup*>(o)) return const_cast<LocalGroup*>(g);
  return nullptr;
}

}  // namespace vm
