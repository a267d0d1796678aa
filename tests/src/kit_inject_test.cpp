// The pointer input layer on a scene: hover and its tie rules, disabled and
// hidden buttons, hints, the tap threshold, drag and drop, the secondary
// button, the wheel and the keys, and the end of its listeners after a
// scene change.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/director.h"
#include "framework/tavikHints.h"
#include "platform/events.h"
#include "src/injectScrGUI.h"
#include "support/testkit.h"

namespace {

using vm::platform::newRect;

struct Scene {
  vm::LocalGroupRef g;
  std::vector<std::string> calls;

  // A button: a rectangle centred at (x, y) with a w x h hit box.
  vm::BtnRef button(const std::string& name, double x, double y, double w = 100, double h = 60) {
    auto r = newRect(g, x, y, w, h);
    r->setFillColor(0.3f, 0.3f, 0.4f);
    auto b = vm::newBtn(r);
    b->w = w;
    b->h = h;
    b->onOver = [this, name] { calls.push_back("over " + name); };
    b->onOut = [this, name] { calls.push_back("out " + name); };
    b->act = [this, name](std::optional<vm::PointerPos> p) {
      calls.push_back("act " + name + (p ? " at " + std::to_string(int(p->x)) : ""));
      return true;
    };
    g->buttons->push_back(b);
    return b;
  }
};

class Inject : public ::testing::Test {
 protected:
  void SetUp() override {
    vm::setupHints();
    vm::director().reset();
    vm::director().registerScreen("tests/inject", [this](const vm::Value&) {
      auto g = std::make_shared<vm::LocalGroup>();
      g->name = "inject";
      auto bg = newRect(g, 640, 360, 1280, 720);  // taps on empty space count
      bg->setFillColor(0.1f, 0.1f, 0.1f);
      s.g = g;
      return g;
    });
    vm::director().changeScene("tests/inject");
  }
  void TearDown() override { vm::director().reset(); }
  void injectNow() { vm::inject(s.g, s.g->buttons); }

  vmtest::Kit kit;
  Scene s;
};

TEST_F(Inject, NearestButtonWinsAndLaterWinsATie) {
  auto a = s.button("a", 100, 100);
  auto b = s.button("b", 130, 100);
  auto c = s.button("c", 140, 300);
  auto d = s.button("d", 100, 300);
  struct Case {
    double x, y;
    vm::BtnRef want;
  } cases[] = {
      {110, 100, a},        // inside both; a is nearer
      {125, 100, b},        // inside both; b is nearer
      {120, 300, d},        // inside both, equal distance: the later one
      {179, 100, b},        // only b's box
      {180, 100, nullptr},  // b's edge does not count
      {500, 500, nullptr},
  };
  for (auto& k : cases) EXPECT_EQ(vm::hoverTest(*s.g->buttons, k.x, k.y), k.want) << k.x << "," << k.y;
  // A radius replaces the box.
  d->r = 10;
  EXPECT_EQ(vm::hoverTest(*s.g->buttons, 109, 300), d);
  EXPECT_EQ(vm::hoverTest(*s.g->buttons, 111, 300), c);
}

TEST_F(Inject, DisabledHiddenAndRemovedButtons) {
  auto a = s.button("a", 100, 100);
  struct Case {
    const char* what;
    std::function<void()> set;
    bool target;
  } cases[] = {
      {"enabled", [&] {}, true},
      {"disabled", [&] { a->disabled = true; }, false},
      {"operation giving nothing", [&] { a->disabledFn = [] { return vm::Value(); }; }, false},
      {"operation giving false", [&] { a->disabledFn = [] { return vm::Value(false); }; }, true},
      {"operation giving 0", [&] { a->disabledFn = [] { return vm::Value(0); }; }, false},
      {"invisible", [&] { a->obj->isVisible = false; }, false},
  };
  for (auto& c : cases) {
    a->disabled = false;
    a->disabledFn = nullptr;
    a->obj->isVisible = true;
    c.set();
    EXPECT_EQ(vm::hoverTest(*s.g->buttons, 100, 100) == a, c.target) << c.what;
  }
  // Only the button's own flag counts: a visible button in a hidden group.
  auto holder = vm::platform::newGroup(s.g);
  auto inner = vm::newBtn(newRect(holder, 400, 400, 50, 50));
  inner->w = inner->h = 50;
  s.g->buttons->push_back(inner);
  holder->isVisible = false;
  EXPECT_EQ(vm::hoverTest(*s.g->buttons, 400, 400), inner);
  // A removed button leaves the screen's own list at the next test.
  inner->obj->removeSelf();
  EXPECT_EQ(s.g->buttons->size(), 2u);
  EXPECT_EQ(vm::hoverTest(*s.g->buttons, 400, 400), nullptr);
  EXPECT_EQ(s.g->buttons->size(), 1u);
}

TEST_F(Inject, HoverShowsHintsAndKeepsTheLastOneOverAButtonWithout) {
  auto a = s.button("a", 200, 200);
  a->hint = "First";
  auto b = s.button("b", 400, 200);
  injectNow();
  auto& h = vm::hintGroup();
  kit.hover(200, 200);
  ASSERT_TRUE(h.tfHint);
  EXPECT_EQ(h.tfHint->text(), "First");
  EXPECT_TRUE(h.tfHint->isVisible);
  EXPECT_TRUE(a->selected);
  kit.hover(400, 200);  // b has no hint: the first stays
  EXPECT_EQ(h.tfHint->text(), "First");
  EXPECT_TRUE(h.tfHint->isVisible);
  EXPECT_FALSE(a->selected);
  EXPECT_TRUE(b->selected);
  kit.hover(800, 600);  // off every button
  EXPECT_FALSE(h.tfHint->isVisible);
  // The new button is marked before the old one is left.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"over a", "over b", "out a", "out b"}));
  // A hint that another owner showed stays when the pointer leaves.
  vm::addHint(std::string("From a window"));
  kit.hover(810, 600);
  EXPECT_TRUE(h.tfHint->isVisible);
}

TEST_F(Inject, ReleaseWithin24PixelsIsAClick) {
  s.button("a", 300, 300, 200, 200);
  injectNow();
  struct Case {
    double dx;
    bool click;
  } cases[] = {{0, true}, {23, true}, {24, false}, {60, false}};
  for (auto& c : cases) {
    s.calls.clear();
    kit.press(300, 300);
    kit.move(300 + c.dx / 2, 300);
    kit.release(300 + c.dx, 300);
    bool clicked = false;
    for (auto& call : s.calls) clicked |= call.rfind("act a", 0) == 0;
    EXPECT_EQ(clicked, c.click) << c.dx;
    kit.frame();
  }
  // The click gets the last pointer position, and onOut follows act.
  s.calls.clear();
  kit.tap(310, 300);
  auto at = std::find(s.calls.begin(), s.calls.end(), "act a at 310");
  ASSERT_NE(at, s.calls.end());
  ASSERT_NE(at + 1, s.calls.end());
  EXPECT_EQ(*(at + 1), "out a");
}

TEST_F(Inject, DragMovesTheButtonAndDropsAfterTheClick) {
  auto card = s.button("card", 200, 400, 80, 120);
  card->dragable = true;
  card->lockedY = true;
  int moves = 0;
  card->onPick = [&] { s.calls.push_back("pick"); };
  card->onMove = [&] { ++moves; };
  card->onDrop = [&] { s.calls.push_back("drop"); };
  injectNow();
  kit.press(200, 400);
  EXPECT_TRUE(card->draging);
  EXPECT_EQ(s.g->getDraging(), card);
  for (int i = 1; i <= 5; ++i) kit.move(200 + 40 * i, 400 + 10 * i);
  EXPECT_DOUBLE_EQ(card->obj->x, 400);
  EXPECT_DOUBLE_EQ(card->obj->y, 400);  // locked
  EXPECT_GE(moves, 5);  // at most once per frame: the press frame and five moves
  EXPECT_LE(moves, 6);
  kit.release(400, 450);
  EXPECT_FALSE(card->draging);
  EXPECT_EQ(s.g->getDraging(), nullptr);
  EXPECT_EQ(s.calls.back(), "drop");
  for (auto& c : s.calls) EXPECT_NE(c.rfind("act", 0), 0u) << "a long drag is no click";

  // A tap on a draggable button: pick, act, drop.
  s.calls.clear();
  kit.tap(400, 400);
  std::vector<std::string> order;
  for (auto& c : s.calls)
    if (c == "pick" || c == "drop" || c.rfind("act", 0) == 0) order.push_back(c.substr(0, 4));
  EXPECT_EQ(order, (std::vector<std::string>{"pick", "act ", "drop"}));
}

TEST_F(Inject, SecondaryButtonWheelAndKeys) {
  int rights = 0, escapes = 0, spaces = 0;
  std::vector<double> scrolls;
  s.g->actRight = [&] { ++rights; };
  s.g->onScroll = [&](double dy) { scrolls.push_back(dy); };
  injectNow();
  // Held across several mouse events: one call.
  vm::platform::injectMouseButton(500, 500, 3, true);
  kit.frame();
  kit.move(510, 500);
  kit.move(520, 500);
  vm::platform::injectMouseButton(520, 500, 3, false);
  kit.frame();
  EXPECT_EQ(rights, 1);
  kit.rightClick(500, 500);
  EXPECT_EQ(rights, 2);

  kit.wheel(500, 500, 0);
  EXPECT_TRUE(scrolls.empty());
  kit.wheel(500, 500, 3);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_NE(scrolls[0], 0);

  auto keyDown = [](const std::string& name) {
    vm::platform::Event e;
    e.name = "key";
    e.phase = "down";
    e.keyName = name;
    return vm::platform::events::dispatch(e);
  };
  EXPECT_FALSE(keyDown("escape"));  // no hook: not handled
  s.g->actEscape = [&] { ++escapes; };
  s.g->actSpace = [&] { ++spaces; };
  EXPECT_TRUE(keyDown("escape"));
  EXPECT_TRUE(keyDown("back"));
  EXPECT_TRUE(keyDown("space"));
  EXPECT_FALSE(keyDown("a"));
  EXPECT_EQ(escapes, 2);
  EXPECT_EQ(spaces, 1);
  kit.key("space");  // through the platform's own key path
  EXPECT_EQ(spaces, 2);
}

TEST_F(Inject, ListenersOfAReplacedSceneEndAtTheirNextEvent) {
  int oldEscapes = 0;
  s.g->actEscape = [&] { ++oldEscapes; };
  injectNow();
  std::size_t before = vm::platform::events::count();
  auto old = s.g;
  vm::director().changeScene("tests/inject");  // a fresh instance
  EXPECT_TRUE(old->dead);
  vm::platform::Event e;
  e.name = "key";
  e.phase = "down";
  e.keyName = "escape";
  EXPECT_FALSE(vm::platform::events::dispatch(e));  // before the next frame
  EXPECT_EQ(oldEscapes, 0);
  kit.frame();
  EXPECT_EQ(vm::platform::events::count(), before - 3);
}

}  // namespace
