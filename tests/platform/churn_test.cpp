// A scene that changes under its own feet: listeners, timers and tweens that
// remove, move and add objects while touches, frames and drawing go on. Run
// under the sanitizers, this catches use-after-free and stale references.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/textfield.h"
#include "platform/events.h"
#include "platform/timer.h"
#include "platform/tween.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// Fills the stage with nested groups, rectangles, emitters and text fields, then sends 150 rounds
// of input at them. Touch listeners and a frame listener change the scene through act, while
// timers and finished tweens remove objects in between. The random choices come from one generator
// with a fixed start. The two lists hold on to removed objects, so later steps also work on dead
// handles. At the end the tree is walked from the stage to check what is left.
struct Rnd {
  std::uint64_t s = 12345;
  int upTo(int n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat quickly, so the high 31 are used. n must be above
    // zero.
    return static_cast<int>((s >> 33) % static_cast<std::uint64_t>(n));
  }
};

TEST(Churn, SceneChangedFromInsideListenersTimersAndTweens) {
  vmtest::Kit kit;
  Rnd rnd;
  std::vector<GroupRef> groups{kit.stage()};
  std::vector<ObjRef> all;
  int touches = 0;
  auto pickGroup = [&]() -> GroupRef {
    // The stage is in the list from the start, so there is always something to pick. After five
    // removed groups in a row the stage itself is used.
    for (int tries = 0; tries < 5; ++tries) {
      auto g = groups[static_cast<std::size_t>(rnd.upTo(static_cast<int>(groups.size())))];
      if (!g->isRemoved()) return g;
    }
    return kit.stage();
  };
  auto act = [&](const ObjRef& self) {
    switch (rnd.upTo(6)) {
      case 0: self->removeSelf(); break;
      // The parent takes its other children along, perhaps in the middle of their own touch. If it
      // is the stage, nothing is removed.
      case 1: if (auto p = self->parent()) p->removeSelf(); break;
      // self may already be removed, or may be a group that holds the picked one; insert has to
      // cope with both.
      case 2: pickGroup()->insert(rnd.upTo(4), self); break;
      case 3: newRect(pickGroup(), rnd.upTo(1280), rnd.upTo(720), 80, 80); break;
      // The timer owns a reference, so the object still exists when it fires, though it may have
      // been removed before.
      case 4: timer::performWithDelay(rnd.upTo(50), [self] { self->removeSelf(); }); break;
      default: self->toBack(); break;
    }
  };
  for (int i = 0; i < 300; ++i) {
    if (rnd.upTo(5) == 0) {
      auto g = newGroup(pickGroup());
      g->x = rnd.upTo(200);
      groups.push_back(g);
      all.push_back(g);
      continue;
    }
    auto r = newRect(pickGroup(), rnd.upTo(1280), rnd.upTo(720), 40 + rnd.upTo(200), 40 + rnd.upTo(200));
    r->setFillColor(0.5f, 0.5f, 0.5f, 0.5f);
    all.push_back(r);
    // The object keeps its listener, so a strong reference inside it would be a cycle that never
    // frees.
    std::weak_ptr<DisplayObject> weak = r;
    r->addTouchListener([&, weak](Event& e) {
      ++touches;
      if (auto self = weak.lock()) act(self);
      // Adds a listener further up while this touch is still being handed out. act may have taken
      // the target off its parent, hence the second check.
      if (e.target && e.target->parent()) e.target->parent()->addTouchListener([](Event&) { return false; });
      return rnd.upTo(3) == 0;
    });
    if (rnd.upTo(3) == 0)
      tween::to(r, {{tween::Prop::X, static_cast<double>(rnd.upTo(1280))}, {tween::Prop::Rotation, 90}},
                {static_cast<double>(100 + rnd.upTo(400)), tween::Easing::OutBack, [&](DisplayObject& o) {
                   o.removeSelf();
                 }});
  }
  for (int i = 0; i < 20; ++i) {
    EmitterDef d;
    d.maxParticles = 30;
    auto e = newEmitter(pickGroup(), d);
    e->x = rnd.upTo(1280);
    all.push_back(e);
    auto f = newTextField(pickGroup(), rnd.upTo(1280), rnd.upTo(720), 200, 40);
    all.push_back(f);
  }
  events::add("enterFrame", [&](Event&) {
    // Picks from everything ever listed, removed objects included, on about one frame in four.
    if (rnd.upTo(4) == 0 && !all.empty()) act(all[static_cast<std::size_t>(rnd.upTo(static_cast<int>(all.size())))]);
    return false;
  });
  for (int i = 0; i < 150; ++i) {
    double x = rnd.upTo(1280), y = rnd.upTo(720);
    if (i % 3 == 0)
      kit.drag(x, y, rnd.upTo(1280), rnd.upTo(720), 2);
    else
      kit.tap(x, y);
    if (i % 7 == 0) kit.type("ab");
    if (i % 11 == 0) kit.key("backspace");
  }
  // Longer than the longest tween, 499, and the longest timer, 49, so those pending when the input
  // ends still run.
  kit.advance(600);
  EXPECT_GT(touches, 20);  // the listeners did run (and change the scene)
  // Whatever is left is consistent: every child knows its parent.
  std::vector<GroupRef> stack{kit.stage()};
  // Walks with a list of its own instead of recursion, since groups can nest deeply after so many
  // moves.
  while (!stack.empty()) {
    auto g = stack.back();
    stack.pop_back();
    for (auto& c : g->children()) {
      EXPECT_EQ(c->parent(), g.get());
      EXPECT_FALSE(c->isRemoved());
      if (c->kind == DisplayObject::Kind::Group) stack.push_back(std::static_pointer_cast<Group>(c));
    }
  }
}

}  // namespace
