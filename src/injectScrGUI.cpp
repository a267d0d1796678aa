#include "src/injectScrGUI.h"

#include "framework/modal.h"
#include "platform/events.h"

namespace vm {

namespace {

// Per injected scene.
struct InjectState {
  std::weak_ptr<LocalGroup> scene;
  PointerTracker input;
  bool trapped = false;  // a window held the input at the last frame
  platform::ListenerId mouseId = 0, frameId = 0, keyId = 0;

  // True (and the global listeners ended) once the scene group is gone.
  bool ended() {
    auto s = scene.lock();
    if (s && !s->isRemoved()) return false;
    if (mouseId) platform::events::remove("mouse", mouseId);
    if (frameId) platform::events::remove("enterFrame", frameId);
    if (keyId) platform::events::remove("key", keyId);
    mouseId = frameId = keyId = 0;
    return true;
  }
  // A window opened above the scene: the hover and a drag end once.
  bool trappedNow() {
    if (!inputTrapped()) {
      trapped = false;
      return false;
    }
    if (!trapped) {
      trapped = true;
      hoverClear(*input.buttons);
      if (BtnRef d = input.drag) {
        d->draging = false;
        input.drag.reset();
        if (d->onDrop) d->onDrop();
      }
    }
    return true;
  }
};

}  // namespace

void inject(const LocalGroupRef& scene, const BtnList& buttons) {
  auto st = std::make_shared<InjectState>();
  st->scene = scene;
  st->input.buttons = buttons ? buttons : newBtnList();
  std::weak_ptr<InjectState> weak = st;

  scene->getDraging = [weak] {
    auto s = weak.lock();
    return s ? s->input.drag : nullptr;
  };
  // The global listeners hold the state until they end themselves.

  // The touch listener lives with the scene group and holds the state.
  scene->addTouchListener([st](platform::Event& e) {
    if (st->trappedNow()) return false;
    return st->input.touch(e);
  });

  st->mouseId = platform::events::add("mouse", [st](platform::Event& e) {
    auto& s = st;
    if (s->ended()) return false;
    if (s->trappedNow()) {
      s->input.secondaryWasDown = e.isSecondaryButtonDown;
      return false;
    }
    auto scene = s->scene.lock();
    if (s->input.mouse(e) && scene->actRight) scene->actRight();
    if (e.scrollY != 0 && scene->onScroll) scene->onScroll(e.scrollY);
    return false;
  });

  st->frameId = platform::events::add("enterFrame", [st](platform::Event&) {
    auto& s = st;
    if (s->ended()) return false;
    if (s->trappedNow()) {
      s->input.moved = false;
      return false;
    }
    s->input.frame();
    return false;
  });

  st->keyId = platform::events::add("key", [st](platform::Event& e) {
    auto& s = st;
    if (s->ended()) return false;
    if (e.phase != "down" || s->trappedNow()) return false;
    auto scene = s->scene.lock();
    if ((e.keyName == "escape" || e.keyName == "back") && scene->actEscape) {
      scene->actEscape();
      return true;
    }
    if (e.keyName == "space" && scene->actSpace) {
      scene->actSpace();
      return true;
    }
    return false;
  });
}

}  // namespace vm
