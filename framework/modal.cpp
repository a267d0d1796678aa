/*
 * Keeps the open windows in one stack and gives input to the top one. openModal() builds a root
 * with cover and group, pushes the window and adds the shared mouse, frame and key listeners,
 * which go again with the last window. Touches come through the root's own listener instead, and
 * both ways feed the window's PointerTracker. The shared listeners first purge windows that have
 * left the display, so a stage reset cannot leave a dead window holding the input.
 */
#include "framework/modal.h"

#include <algorithm>
#include <vector>

#include "framework/tavikHints.h"
#include "framework/tavikScale.h"
#include "platform/errors.h"
#include "platform/events.h"

namespace vm {

struct ModalStackAccess {
  static platform::GroupRef& root(ModalWindow& w) { return w.root_; }
  static PointerTracker& input(ModalWindow& w) { return w.input_; }
  static bool& open(ModalWindow& w) { return w.open_; }
};

namespace {
using A = ModalStackAccess;

struct Stack {
  std::vector<ModalRef> windows;  // bottom first
  platform::GroupRef layer;       // on the stage, below the overlay root
  platform::ListenerId mouseId = 0, frameId = 0, keyId = 0;
};
Stack& st() {
  // Never freed, so code that runs during program exit can still reach the stack.
  static auto* s = new Stack;
  return *s;
}

void removeListeners();

// Windows whose objects went off the display (a stage reset, a screen that
// removed them) leave the stack without a word: there is nobody to tell.
void dropGone() {
  auto& s = st();
  auto gone = [](const ModalRef& w) {
    if (!A::root(*w)->isRemoved() && A::root(*w)->onStage()) return false;
    A::open(*w) = false;
    w->onClose = nullptr;
    return true;
  };
  if (std::none_of(s.windows.begin(), s.windows.end(), [](const ModalRef& w) {
        return A::root(*w)->isRemoved() || !A::root(*w)->onStage();
      }))
    return;
  s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(), gone), s.windows.end());
  if (s.windows.empty()) removeListeners();
}

void removeListeners() {
  auto& s = st();
  if (s.mouseId) platform::events::remove("mouse", s.mouseId);
  if (s.frameId) platform::events::remove("enterFrame", s.frameId);
  if (s.keyId) platform::events::remove("key", s.keyId);
  s.mouseId = s.frameId = s.keyId = 0;
}

void addListeners() {
  auto& s = st();
  // mouseId stands for all three listeners: they are added together, and removeListeners() zeroes
  // them together.
  if (s.mouseId) return;
  s.mouseId = platform::events::add("mouse", [](platform::Event& e) {
    dropGone();
    ModalRef w = topModal();
    if (!w) return false;
    // Runs even without an actRight, because the tracker also records the pointer position that
    // frame() uses for hover.
    bool pressed = A::input(*w).mouse(e);
    if (pressed && w->actRight) w->actRight();
    if (e.scrollY != 0 && w->onScroll) w->onScroll(e.scrollY);
    return false;
  });
  s.frameId = platform::events::add("enterFrame", [](platform::Event&) {
    dropGone();
    if (ModalRef w = topModal()) A::input(*w).frame();
    return false;
  });
  s.keyId = platform::events::add("key", [](platform::Event& e) {
    dropGone();
    ModalRef w = topModal();
    if (!w || e.phase != "down") return false;
    if ((e.keyName == "escape" || e.keyName == "back") && w->actEscape) {
      w->actEscape();
      return true;
    }
    if (e.keyName == "space" && w->actSpace) {
      w->actSpace();
      return true;
    }
    return false;
  });
}

platform::GroupRef layer() {
  auto& s = st();
  auto stage = platform::stage();
  if (!s.layer || s.layer->isRemoved()) s.layer = platform::newGroup(nullptr);
  // Just below the overlay root when there is one, else on top.
  auto overlays = mainGroup();
  if (overlays && overlays->parent() == stage.get()) {
    int at = stage->indexOf(overlays.get());
    int mine = s.layer->parent() == stage.get() ? stage->indexOf(s.layer.get()) : -1;
    // A layer already below the overlay root stays where it is; a missing or higher one goes in at
    // the root's own index.
    if (mine < 0 || mine > at) stage->insert(mine >= 0 && mine < at ? at - 1 : at, s.layer);
  } else if (s.layer->parent() != stage.get()) {
    stage->insert(s.layer);
  }
  return s.layer;
}
}  // namespace

bool ModalWindow::isTop() const { return open_ && topModal().get() == this; }

void ModalWindow::close() {
  if (!open_) return;
  // Cleared before any callback runs, so an onOut or onClose that calls close() again returns at
  // once.
  open_ = false;
  auto& s = st();
  // Holds the window alive to the end of this method: the stack may own the last reference, and
  // members are still used after the erase.
  ModalRef keep;
  for (auto it = s.windows.begin(); it != s.windows.end(); ++it)
    if (it->get() == this) {
      keep = *it;
      s.windows.erase(it);
      break;
    }
  hoverClear(*input_.buttons);
  input_.drag.reset();
  if (root_ && !root_->isRemoved()) root_->removeSelf();
  if (s.windows.empty()) removeListeners();
  if (onClose) {
    // Moved out first, so the running function stays intact whatever the handler does to onClose.
    auto fn = std::move(onClose);
    onClose = nullptr;
    platform::guard("modal onClose", fn);
  }
}

ModalRef openModal(double dim) {
  dropGone();
  auto& s = st();
  // The window below loses the pointer: its hovered buttons get onOut, and a drag in progress ends
  // without onDrop.
  if (ModalRef below = topModal()) {
    hoverClear(*A::input(*below).buttons);
    A::input(*below).drag.reset();
  }
  auto w = std::make_shared<ModalWindow>();
  auto root = platform::newGroup(layer());
  A::root(*w) = root;
  A::input(*w).buttons = w->buttons;
  double cw = contentW > 0 ? contentW : platform::contentWidth();
  double ch = contentH > 0 ? contentH : platform::contentHeight();
  w->cover = platform::newRect(root, cw / 2, ch / 2, cw * 2, ch * 2);
  w->cover->setFillColor(0, 0, 0, 1);
  w->cover->alpha = std::clamp(dim, 0.0, 1.0);
  // At the default dim of 0 the cover is fully transparent and must still catch touches.
  w->cover->isHitTestable = true;
  w->group = platform::newGroup(root);
  // The window owns root and root owns the listener, so a strong reference here would be a cycle
  // that keeps both alive.
  std::weak_ptr<ModalWindow> weak = w;
  // Every touch that reaches the window stops here; only the top window acts.
  root->addTouchListener([weak](platform::Event& e) {
    ModalRef self = weak.lock();
    if (!self || !self->isTop()) return true;
    A::input(*self).buttons = self->buttons;  // the window may have replaced its list
    A::input(*self).touch(e);
    return true;
  });
  s.windows.push_back(w);
  addListeners();
  return w;
}

ModalRef topModal() {
  auto& s = st();
  return s.windows.empty() ? nullptr : s.windows.back();
}

// Counts without purging, so a window taken off the display is included until the next dropGone().
std::size_t modalCount() { return st().windows.size(); }

bool inputTrapped() {
  // Purging first gives the scene its input back as soon as the last window's objects are gone.
  dropGone();
  return !st().windows.empty();
}

// Climbs from obj to the stage, comparing each parent with the windows' groups. The cover hangs on
// the root beside the group, so it gives null.
ModalRef modalOf(const platform::DisplayObject& obj) {
  for (const platform::DisplayObject* o = &obj; o; o = o->parent())
    for (const ModalRef& w : st().windows)
      if (w->group.get() == o) return w;
  return nullptr;
}

void closeAllModals() {
  auto& s = st();
  // Looks at the stack afresh each round, because an onClose may close or open windows; one opened
  // there is closed too.
  while (!s.windows.empty()) {
    ModalRef w = s.windows.back();
    w->close();
  }
}

}  // namespace vm
