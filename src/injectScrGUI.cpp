#include "src/injectScrGUI.h"

#include <cmath>

#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "platform/events.h"

namespace vm {

namespace {

std::optional<Point> positionOf(const Btn& b) {
  if (!b.obj) return std::nullopt;
  Point p;
  b.obj->localToContent(0, 0, p.x, p.y);
  return p;
}

// Per injected scene.
struct InjectState {
  std::weak_ptr<LocalGroup> scene;
  BtnList buttons;
  BtnRef drag;
  Point lastTouch;  // 0,0
  Point press;      // 0,0
  std::optional<PointerPos> pointer;
  bool moved = false;
  bool secondaryWasDown = false;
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
};

}  // namespace

BtnRef hoverTest(std::vector<BtnRef>& buttons, double px, double py) {
  BtnRef best;
  double bestDd = 0;
  for (std::size_t i = buttons.size(); i-- > 0;) {
    BtnRef b = buttons[i];
    if (!b || !b->obj || b->obj->isRemoved()) {
      buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    auto pos = positionOf(*b);
    if (!pos) continue;
    double dd = get_dd_ex(pos->x, pos->y, px, py);
    if (!b->isEnabled()) continue;
    if (best && !(dd < bestDd)) continue;
    bool hit = false;
    if (b->r)
      hit = dd < *b->r * *b->r;
    else if (b->w && b->h)
      hit = hit_test_rec_ex(pos->x, pos->y, *b->w, *b->h, px, py);
    if (hit) {
      best = b;
      bestDd = dd;
    }
  }
  return best;
}

BtnRef hoverUpdate(std::vector<BtnRef>& buttons, double px, double py) {
  BtnRef found = hoverTest(buttons, px, py);
  if (found && !found->selected) {
    found->selected = true;
    if (found->onOver) found->onOver();
    if (found->hint) addHint(found->hint, std::string("map"));
  }
  // A copy: onOut may change the list.
  std::vector<BtnRef> others = buttons;
  for (auto& b : others)
    if (b && b != found && b->selected) {
      b->selected = false;
      if (b->onOut) b->onOut();
    }
  if (!found) removeHint(std::string("map"));
  return found;
}

void inject(const LocalGroupRef& scene, const BtnList& buttons) {
  auto st = std::make_shared<InjectState>();
  st->scene = scene;
  st->buttons = buttons ? buttons : newBtnList();
  std::weak_ptr<InjectState> weak = st;

  scene->getDraging = [weak] {
    auto s = weak.lock();
    return s ? s->drag : nullptr;
  };
  // The global listeners hold the state until they end themselves.

  // The touch listener lives with the scene group and holds the state.
  scene->addTouchListener([st](platform::Event& e) {
    double dx = e.x - st->lastTouch.x, dy = e.y - st->lastTouch.y;
    st->lastTouch = {e.x, e.y};
    auto& list = *st->buttons;
    if (e.phase == "began") {
      BtnRef b = hoverUpdate(list, e.x, e.y);
      if (b && b->dragable) {
        st->drag = b;
        b->draging = true;
        if (b->onPick) b->onPick();
      }
      st->press = {e.x, e.y};
      return false;
    }
    if (e.phase == "moved") {
      st->pointer = PointerPos{e.x, e.y};
      st->moved = true;
      if (st->drag)
        st->drag->move(st->drag->lockedX ? 0 : dx, st->drag->lockedY ? 0 : dy);
      else
        hoverUpdate(list, e.x, e.y);
      return false;
    }
    bool handled = false;
    double dist = std::sqrt(get_dd_ex(st->press.x, st->press.y, e.x, e.y));
    if (dist < kTapThreshold) {
      BtnRef b = hoverUpdate(list, e.x, e.y);
      if (b && b->act) {
        handled = b->act(st->pointer);
        b->selected = false;
        if (b->onOut) b->onOut();
        if (b->actTut) b->actTut();
      }
    }
    if (BtnRef d = st->drag) {
      d->draging = false;
      if (d->onDrop) d->onDrop();
    }
    st->drag.reset();
    return handled;
  });

  st->mouseId = platform::events::add("mouse", [st](platform::Event& e) {
    auto& s = st;
    if (s->ended()) return false;
    s->pointer = PointerPos{e.x, e.y};
    s->moved = true;
    auto scene = s->scene.lock();
    bool down = e.isSecondaryButtonDown;
    if (down && !s->secondaryWasDown && scene->actRight) scene->actRight();
    s->secondaryWasDown = down;
    if (e.scrollY != 0 && scene->onScroll) scene->onScroll(e.scrollY);
    return false;
  });

  st->frameId = platform::events::add("enterFrame", [st](platform::Event&) {
    auto& s = st;
    if (s->ended()) return false;
    if (s->moved) {
      if (s->drag) {
        if (s->drag->onMove) s->drag->onMove();
      } else if (s->pointer) {
        hoverUpdate(*s->buttons, s->pointer->x, s->pointer->y);
      }
      s->moved = false;
    }
    return false;
  });

  st->keyId = platform::events::add("key", [st](platform::Event& e) {
    auto& s = st;
    if (s->ended()) return false;
    if (e.phase != "down") return false;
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
