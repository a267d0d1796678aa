// Touch routing: phases, propagation to what lies beneath, group listeners,
// focus; mouse, wheel, secondary button and keys through the SDL event path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/text.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// Sends taps, drags, wheel turns and keys through the test kit and checks which listeners hear
// them, in what order and with what values. Log makes listeners that note "who:phase" and return a
// fixed answer; that answer decides whether a touch goes on to what lies beneath. The last test
// changes a tree of groups step by step and repeats the hit test after each change.
struct Log {
  std::vector<std::string> lines;
  TouchListener make(const std::string& who, bool handled) {
    // who and handled are copied into the listener, but the log is reached by pointer, so it must
    // outlive the touches it records.
    return [this, who, handled](Event& e) {
      lines.push_back(who + ":" + e.phase);
      return handled;
    };
  }
};

TEST(Touch, PhasesAndPositionsOfATap) {
  vmtest::Kit kit;
  auto r = newRect(kit.stage(), 200, 200, 100, 100);
  std::vector<Event> got;
  r->addTouchListener([&](Event& e) {
    got.push_back(e);
    return true;
  });
  kit.drag(180, 190, 220, 210, 2);
  // Two steps make two moves: began, moved, moved, ended.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].phase, "began");
  EXPECT_EQ(got[1].phase, "moved");
  EXPECT_EQ(got[3].phase, "ended");
  EXPECT_DOUBLE_EQ(got[3].x, 220);
  EXPECT_DOUBLE_EQ(got[3].y, 210);
  // The start stays at the press point through the whole touch, while x and y follow the pointer.
  EXPECT_DOUBLE_EQ(got[3].xStart, 180);
  EXPECT_DOUBLE_EQ(got[3].yStart, 190);
  EXPECT_EQ(got[0].target, r);
}

// A touch goes from the topmost object to its group, then to what lies below. With top false and
// middle true it visits top, group and middle and stops before bottom. The release takes the same
// route again.
TEST(Touch, PropagatesUntilAListenerReturnsTrue) {
  struct Case {
    bool topHandles, middleHandles;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, true, {"top:began", "top:ended"}},
      {false, true, {"top:began", "group:began", "middle:began", "top:ended", "group:ended", "middle:ended"}},
      {false, false,
       {"top:began", "group:began", "middle:began", "bottom:began", "top:ended", "group:ended", "middle:ended",
        "bottom:ended"}},
  };
  for (const auto& c : cases) {
    vmtest::Kit kit;
    Log log;
    auto bottom = newRect(kit.stage(), 100, 100, 200, 200);
    auto middle = newRect(kit.stage(), 100, 100, 150, 150);
    auto g = newGroup(kit.stage());
    auto top = newRect(g, 100, 100, 50, 50);
    newRect(g, 100, 100, 40, 40)->isVisible = false;  // hidden: never hit
    bottom->addTouchListener(log.make("bottom", true));
    middle->addTouchListener(log.make("middle", c.middleHandles));
    g->addTouchListener(log.make("group", false));
    top->addTouchListener(log.make("top", c.topHandles));
    kit.tap(100, 100);
    EXPECT_EQ(log.lines, c.expected) << c.topHandles << c.middleHandles;
  }
}

TEST(Touch, GroupIsAskedOnceWhenSeveralChildrenAreHit) {
  vmtest::Kit kit;
  Log log;
  auto g = newGroup(kit.stage());
  newRect(g, 100, 100, 50, 50);
  newRect(g, 100, 100, 80, 80);
  g->addTouchListener(log.make("group", false));
  kit.tap(100, 100);
  // Both children lie under the point, yet there is one line per phase, not two.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"group:began", "group:ended"}));
}

TEST(Touch, MovesAreRoutedWhereThePointerIsUnlessFocused) {
  vmtest::Kit kit;
  Log log;
  auto a = newRect(kit.stage(), 100, 100, 100, 100);
  auto b = newRect(kit.stage(), 400, 100, 100, 100);
  a->addTouchListener(log.make("a", true));
  b->addTouchListener(log.make("b", true));
  kit.drag(100, 100, 400, 100, 1);
  // The single step lands on b, so b gets the move and the release without a "began", and a hears
  // nothing more.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:began", "b:moved", "b:ended"}));
  log.lines.clear();
  auto c = newRect(kit.stage(), 700, 100, 100, 100);
  c->addTouchListener([&](Event& e) {
    log.lines.push_back("c:" + e.phase);
    // Focus is taken while "began" is handled, so the move and release that follow go to c
    // although the pointer is then over b.
    if (e.phase == "began") setFocus(e.target);
    return true;
  });
  kit.drag(700, 100, 400, 100, 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"c:began", "c:moved", "c:ended"}));
  EXPECT_EQ(focus(), nullptr);  // released with the touch
}

TEST(Touch, FocusedObjectRemovedGetsCancelled) {
  vmtest::Kit kit;
  Log log;
  auto c = newRect(kit.stage(), 100, 100, 100, 100);
  c->addTouchListener([&](Event& e) {
    log.lines.push_back("c:" + e.phase);
    if (e.phase == "began") setFocus(e.target);
    return true;
  });
  // A press without a release keeps the touch open, so the removal falls in the middle of it.
  kit.press(100, 100);
  c->removeSelf();
  kit.move(120, 100);
  kit.release(120, 100);
  // The move and release after the removal add nothing: "cancelled" is the last phase c hears.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"c:began", "c:cancelled"}));
}

TEST(Touch, ListenerRemovingItsObjectDuringTheTouchIsSafe) {
  vmtest::Kit kit;
  int below = 0;
  auto under = newRect(kit.stage(), 100, 100, 100, 100);
  under->addTouchListener([&](Event&) {
    ++below;
    return false;
  });
  auto over = newRect(kit.stage(), 100, 100, 100, 100);
  over->addTouchListener([&](Event& e) {
    e.target->removeSelf();
    // False lets the touch go on to the object beneath even though this one has just been removed.
    return false;
  });
  kit.tap(100, 100);
  EXPECT_EQ(below, 2);  // began reached it; ended found only it
  EXPECT_TRUE(over->isRemoved());
}

TEST(Input, MouseWheelSecondaryButtonAndKeys) {
  vmtest::Kit kit;
  std::vector<Event> mouse;
  std::vector<std::string> keys;
  events::add("mouse", [&](Event& e) {
    mouse.push_back(e);
    return false;
  });
  events::add("key", [&](Event& e) {
    keys.push_back(e.keyName + ":" + e.phase);
    // Claiming escape does not hold back its "up" phase, nor the keys after it.
    return e.keyName == "escape";
  });
  kit.hover(300, 200);
  ASSERT_FALSE(mouse.empty());
  EXPECT_DOUBLE_EQ(mouse.back().x, 300);
  EXPECT_DOUBLE_EQ(mouse.back().y, 200);
  EXPECT_FALSE(mouse.back().isPrimaryButtonDown);
  mouse.clear();
  kit.wheel(300, 200, 40);  // one notch towards the player
  ASSERT_FALSE(mouse.empty());
  EXPECT_DOUBLE_EQ(mouse.back().scrollY, 40);
  kit.wheel(300, 200, -80);
  // Twice the size and the other sign: two notches away from the player.
  EXPECT_DOUBLE_EQ(mouse.back().scrollY, -80);
  EXPECT_DOUBLE_EQ(mouse.back().x, 300);
  mouse.clear();
  kit.rightClick(10, 20);
  bool sawDown = false;
  // A click sends both a press and a release, so any event may show the button down, but the last
  // one must show it up.
  for (auto& e : mouse) sawDown = sawDown || e.isSecondaryButtonDown;
  EXPECT_TRUE(sawDown);
  EXPECT_FALSE(mouse.back().isSecondaryButtonDown);
  for (const char* k : {"escape", "back", "space", "a", "z", "enter"}) kit.key(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"escape:down", "escape:up", "back:down", "back:up", "space:down",
                                            "space:up", "a:down", "a:up", "z:down", "z:up", "enter:down",
                                            "enter:up"}));
}

TEST(Input, RightButtonAloneIsNoTouch) {
  vmtest::Kit kit;
  int touches = 0;
  // The rectangle is centred on the click, so a count of zero cannot come from missing it.
  newRect(kit.stage(), 10, 20, 50, 50)->addTouchListener([&](Event&) {
    ++touches;
    return true;
  });
  kit.rightClick(10, 20);
  EXPECT_EQ(touches, 0);
}

}  // namespace

namespace {

// Groups whose kept bounds miss a point are passed over; every change below
// a group (moves, scales, sizes, texts, children coming and going) drops
// those bounds, so the hit test still finds exactly the objects under the
// point.
TEST(Touch, HitTestingPassesOverGroupsAndFollowsEveryChange) {
  vmtest::Kit kit;
  using namespace vm::platform;
  auto outer = newGroup(kit.stage());
  auto inner = newGroup(outer);
  inner->x = 100;
  inner->y = 100;
  auto rect = newRect(inner, 0, 0, 20, 20);  // covers 90..110 on the stage
  auto label = newText(inner, "i", 300, 100, "main", 12);
  // Only the number of objects hit is compared, so each point is chosen to lie over one object or
  // none.
  auto hits = [](double x, double y) { return hitObjects(x, y).size(); };
  ASSERT_EQ(hits(100, 100), 1u);
  ASSERT_EQ(hits(200, 200), 0u);  // the bounds are kept now
  // The changes add up, so their order matters. At scale 2 the rectangle's centre is at x 400;
  // width 100 spreads it over 300..500, so 490 hits. Anchor 0 then puts its left edge at 400 and
  // its right at 600, so 590 hits. Turned by 90 degrees at scale 1, the point (200, 200) lands on
  // (-200, 200).
  struct Case {
    const char* what;
    std::function<void()> change;
    double x, y;
    std::size_t want;
  } cases[] = {
      {"a leaf moves", [&] { rect->x = 100; }, 200, 100, 1},
      {"its group moves", [&] { inner->y = 200; }, 200, 200, 1},
      {"the outer group scales", [&] { outer->setScale(2); }, 400, 400, 1},
      {"a leaf grows", [&] { rect->setWidth(100); }, 490, 400, 1},
      {"its anchor moves", [&] { rect->anchorX = 0; }, 590, 400, 1},
      {"a turned group", [&] { outer->setScale(1); outer->rotation = 90; }, -200, 200, 1},
      {"a child comes", [&] { outer->rotation = 0; newRect(outer, 1000, 600, 10, 10); }, 1000, 600, 1},
      {"a text grows", [&] { label->setText(std::string(60, 'W')); }, 420, 300, 1},
      {"a child goes", [&] { rect->removeSelf(); }, 250, 200, 0},
      {"all children go", [&] { outer->removeAllChildren(); }, 1000, 600, 0},
  };
  for (const auto& c : cases) {
    // The hit test of the previous case may have kept bounds again, so each change has to drop
    // them anew.
    c.change();
    EXPECT_EQ(hits(c.x, c.y), c.want) << c.what;
  }
}

}  // namespace
