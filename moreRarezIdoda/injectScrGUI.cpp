/*
 * Feeds pointer input to a button list through three listeners that share one heap-held State. The
 * mouse listener stores the position and sets a flag, and the frame listener turns that into at
 * most one hoverAt a frame, while touches call hoverAt at once. Hovering and acting both ask
 * buttonAt for their target, and buttonAt erases entries from the list it is given, so even a
 * lookup changes the shared list.
 */
#include "moreRarezIdoda/injectScrGUI.h"

#include <cmath>

#include "framework/tavikHints.h"
#include "platform/events.h"

namespace vm::more {

namespace {

bool onDisplay(const Btn& b) { return b.obj && !b.obj->isRemoved() && b.obj->onStage(); }

// A disabledFn that answers anything but a boolean leaves the button enabled.
bool disabled(const Btn& b) {
  if (b.disabled) return true;
  if (!b.disabledFn) return false;
  Value v = b.disabledFn();
  return v.isBool() && v.asBool();
}

struct State {
  // Weak, because the group's touch listener holds this State: a strong reference would close a
  // cycle.
  std::weak_ptr<LocalGroup> group;
  BtnList buttons;
  std::optional<PointerPos> mouse;
  bool moved = false;
  bool secondaryDown = false;
  platform::ListenerId mouseId = 0, frameId = 0;

  bool gone() const {
    auto g = group.lock();
    return !g || g->isRemoved() || !g->onStage();
  }
};

}  // namespace

BtnRef buttonAt(std::vector<BtnRef>& buttons, double x, double y) {
  BtnRef best;
  double bestDd = 0;
  // Walking down lets an erase shift only entries already visited. With the strict `<` below, an
  // equal distance keeps the later entry.
  for (std::size_t i = buttons.size(); i-- > 0;) {
    BtnRef b = buttons[i];
    if (!b || !onDisplay(*b)) {
      buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (disabled(*b)) continue;
    double bx = 0, by = 0;
    b->obj->localToContent(0, 0, bx, by);
    double dx = x - bx, dy = y - by, dd = dx * dx + dy * dy;
    bool hit = false;
    // A radius rules out the box, even on a miss. A box of w 100 reaches 50 to each side, edge
    // included.
    if (b->r) hit = dd <= *b->r * *b->r;
    else if (b->w && b->h) hit = 2 * std::abs(dx) <= *b->w && 2 * std::abs(dy) <= *b->h;
    if (hit && (!best || dd < bestDd)) {
      best = b;
      bestDd = dd;
    }
  }
  return best;
}

void hoverAt(std::vector<BtnRef>& buttons, double x, double y) {
  BtnRef found = buttonAt(buttons, x, y);
  if (found && !found->selected) {
    found->selected = true;
    if (found->onOver) found->onOver();
    if (found->hint) addHint(found->hint, std::string("map"));
  }
  std::vector<BtnRef> others = buttons;  // onOut may change the list
  for (auto& b : others)
    if (b && b != found && b->selected) {
      b->selected = false;
      if (b->onOut) b->onOut();
    }
  if (!found) removeHint(std::string("map"));
}

void inject(const LocalGroupRef& group, const BtnList& buttons) {
  auto st = std::make_shared<State>();
  st->group = group;
  st->buttons = buttons ? buttons : newBtnList();

  group->addTouchListener([st](platform::Event& e) {
    BtnList keep = st->buttons;  // an action may replace the list
    auto& list = *keep;
    if (e.phase == "began" || e.phase == "moved") {
      hoverAt(list, e.x, e.y);
      return false;
    }
    hoverAt(list, e.x, e.y);
    // Looked up again, since the callbacks run by hoverAt may have changed or disabled buttons.
    BtnRef b = buttonAt(list, e.x, e.y);
    if (!b) return false;
    bool handled = b->act ? b->act(PointerPos{e.x, e.y}) : false;
    b->selected = false;
    if (b->onOut) b->onOut();
    return handled;
  });

  // Clearing the ids makes a second call harmless.
  auto end = [](State& s) {
    if (s.mouseId) platform::events::remove("mouse", s.mouseId);
    if (s.frameId) platform::events::remove("enterFrame", s.frameId);
    s.mouseId = s.frameId = 0;
  };
  st->mouseId = platform::events::add("mouse", [st, end](platform::Event& e) {
    if (st->gone()) {
      end(*st);
      return false;
    }
    if (!st->mouse || st->mouse->x != e.x || st->mouse->y != e.y) st->moved = true;
    st->mouse = PointerPos{e.x, e.y};
    // Only the change from up to down counts, so holding the button calls actRight once.
    bool pressed = e.isSecondaryButtonDown && !st->secondaryDown;
    st->secondaryDown = e.isSecondaryButtonDown;
    if (pressed)
      if (auto g = st->group.lock(); g && g->actRight) g->actRight();
    return false;
  });
  st->frameId = platform::events::add("enterFrame", [st, end](platform::Event&) {
    if (st->gone()) {
      end(*st);
      return false;
    }
    if (st->moved && st->mouse) {
      BtnList keep = st->buttons;
      hoverAt(*keep, st->mouse->x, st->mouse->y);
    }
    st->moved = false;
    return false;
  });
}

}  // namespace vm::more
