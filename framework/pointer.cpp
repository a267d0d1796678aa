/*
 * Turns raw pointer events into hover, drag and click callbacks on a list of buttons. touch() acts
 * on phases at once, while mouse() just records the position and leaves the hover update to
 * frame(). Hover state lives in each button's selected flag, so onOver and onOut run on changes
 * and not at every update.
 */
#include "framework/pointer.h"

#include <cmath>

#include "framework/tavikHints.h"

namespace vm {

namespace {
std::optional<Point> positionOf(const Btn& b) {
  if (!b.obj) return std::nullopt;
  Point p;
  b.obj->localToContent(0, 0, p.x, p.y);
  return p;
}
}  // namespace

BtnRef hoverTest(std::vector<BtnRef>& buttons, double px, double py) {
  BtnRef best;
  double bestDd = 0;
  // Walking backwards lets the erase below leave the entries still to be visited in place.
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
    // Strictly nearer is needed to replace best, so of two buttons at equal distance the later in
    // the list, met first, stays.
    if (best && !(dd < bestDd)) continue;
    bool hit = false;
    // A radius takes precedence over width and height. Distances are squared: r = 30 hits while dd
    // is below 900.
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

namespace {
// Every marked button but keep gets onOut (on a copy: onOut may change the
// list).
void unmarkOthers(std::vector<BtnRef>& buttons, const BtnRef& keep) {
  std::vector<BtnRef> others = buttons;
  for (auto& b : others)
    if (b && b != keep && b->selected) {
      // Cleared before onOut, so a nested hover update from the callback does not call it twice.
      b->selected = false;
      if (b->onOut) b->onOut();
    }
}
}  // namespace

BtnRef hoverUpdate(std::vector<BtnRef>& buttons, double px, double py) {
  BtnRef found = hoverTest(buttons, px, py);
  if (found && !found->selected) {
    found->selected = true;
    if (found->onOver) found->onOver();
    if (found->hint) addHint(found->hint, std::string("map"));
  }
  unmarkOthers(buttons, found);
  if (!found) removeHint(std::string("map"));
  return found;
}

void hoverClear(std::vector<BtnRef>& buttons) {
  unmarkOthers(buttons, nullptr);
  removeHint(std::string("map"));
}

bool PointerTracker::touch(const platform::Event& e) {
  // Taken before lastTouch is overwritten. "began" sets lastTouch too, so the first move is
  // measured from the press point.
  double dx = e.x - lastTouch.x, dy = e.y - lastTouch.y;
  lastTouch = {e.x, e.y};
  BtnList keep = buttons;  // a button's action may replace the list
  auto& list = *keep;
  if (e.phase == "began") {
    BtnRef b = hoverUpdate(list, e.x, e.y);
    if (b && b->dragable) {
      drag = b;
      b->draging = true;
      if (b->onPick) b->onPick();
    }
    press = {e.x, e.y};
    return false;
  }
  if (e.phase == "moved") {
    pointer = PointerPos{e.x, e.y};
    moved = true;
    // The object follows at once, but onMove waits for frame(), so several moves within one frame
    // give one call.
    if (drag)
      drag->move(drag->lockedX ? 0 : dx, drag->lockedY ? 0 : dy);
    else
      hoverUpdate(list, e.x, e.y);
    return false;
  }
  bool handled = false;
  double dist = std::sqrt(get_dd_ex(press.x, press.y, e.x, e.y));
  // Pressed at (100, 100) and released at (110, 110) is about 14.1 away and clicks; exactly 24
  // does not. A dragged button released this close gets its act first and onDrop after.
  if (dist < kTapThreshold) {
    BtnRef b = hoverUpdate(list, e.x, e.y);
    if (b && b->act) {
      // pointer is still empty when no move or mouse event has come yet.
      handled = b->act(pointer);
      b->selected = false;
      if (b->onOut) b->onOut();
      if (b->actTut) b->actTut();
    }
  }
  // The local copy keeps the button alive if its onDrop leads to drag being reset.
  if (BtnRef d = drag) {
    d->draging = false;
    if (d->onDrop) d->onDrop();
  }
  drag.reset();
  return handled;
}

bool PointerTracker::mouse(const platform::Event& e) {
  pointer = PointerPos{e.x, e.y};
  moved = true;
  bool down = e.isSecondaryButtonDown;
  // True on the change from up to down alone, so a held button does not repeat.
  bool pressed = down && !secondaryWasDown;
  secondaryWasDown = down;
  return pressed;
}

void PointerTracker::frame() {
  if (!moved) return;
  if (drag) {
    if (drag->onMove) drag->onMove();
  } else if (pointer) {
    BtnList keep = buttons;
    hoverUpdate(*keep, pointer->x, pointer->y);
  }
  moved = false;
}

}  // namespace vm
