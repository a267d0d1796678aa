// The package's own pointer input: which button a point finds, taps that
// act wherever the touch ends, hover by the mouse once a frame, the
// secondary button, and listeners that end with their group.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/tavikHints.h"
#include "moreRarezIdoda/injectScrGUI.h"
#include "platform/events.h"
#include "support/testkit.h"

using namespace vm;

namespace {

struct Scene {
  LocalGroupRef group = std::make_shared<LocalGroup>();
  std::vector<std::string> log;

  Scene() { platform::stage()->insert(group); }
  BtnRef add(const std::string& name, double x, double y, double w, double h) {
    auto r = platform::newRect(group, x, y, w, h);
    BtnRef b = newBtn(r);
    b->w = w;
    b->h = h;
    b->onAct([this, name] { log.push_back("act " + name); });
    b->onOver = [this, name] { log.push_back("over " + name); };
    b->onOut = [this, name] { log.push_back("out " + name); };
    group->buttons->push_back(b);
    return b;
  }
};

TEST(MoreInput, TheNearestEnabledButtonUnderThePointWins) {
  vmtest::Kit kit;
  Scene s;
  BtnRef a = s.add("a", 100, 100, 100, 100);
  BtnRef b = s.add("b", 140, 100, 100, 100);
  BtnRef c = s.add("c", 400, 100, 40, 40);
  c->w.reset();
  c->h.reset();
  c->r = 30;
  BtnRef gone = s.add("gone", 100, 100, 100, 100);
  gone->obj->removeSelf();
  auto& list = *s.group->buttons;
  struct Row {
    double x, y;
    BtnRef expected;
  };
  const Row rows[] = {
      {105, 100, a},      // nearer a's centre
      {135, 100, b},      // nearer b's
      {120, 100, b},      // equally near: the later entry
      {60, 100, a},       // only a holds it
      {425, 100, c},      // inside the radius
      {425, 125, nullptr},  // outside it
      {300, 300, nullptr},
  };
  for (const Row& r : rows) EXPECT_EQ(more::buttonAt(list, r.x, r.y), r.expected) << r.x << "," << r.y;
  EXPECT_EQ(list.size(), 3u);  // the removed entry left the list

  b->disabledFn = [] { return Value(true); };
  EXPECT_EQ(more::buttonAt(list, 135, 100), a);
  b->disabledFn = [] { return Value(1); };  // only a true answer disables
  EXPECT_EQ(more::buttonAt(list, 135, 100), b);
  b->disabledFn = nullptr;
  b->disabled = true;
  EXPECT_EQ(more::buttonAt(list, 135, 100), a);
}

TEST(MoreInput, ATouchActsOnTheButtonWhereItEndsAndTheMouseHovers) {
  vmtest::Kit kit;
  Scene s;
  platform::newRect(s.group, 640, 360, 1280, 720)->toBack();  // the screen's background takes touches
  s.add("a", 200, 200, 80, 80);
  s.add("b", 900, 200, 80, 80)->hint = "the b button";
  int rights = 0;
  s.group->actRight = [&rights] { ++rights; };
  setupHints();
  more::inject(s.group, s.group->buttons);

  kit.drag(200, 200, 900, 200, 10);  // no threshold: the release acts where it lands
  EXPECT_EQ(s.log.front(), "over a");
  EXPECT_NE(std::find(s.log.begin(), s.log.end(), "act b"), s.log.end());
  EXPECT_EQ(std::find(s.log.begin(), s.log.end(), "act a"), s.log.end());

  s.log.clear();
  kit.hover(902, 201);
  EXPECT_EQ(s.log, std::vector<std::string>{"over b"});
  EXPECT_EQ(hintGroup().utype, std::optional<std::string>("map"));
  kit.hover(903, 202);  // still on b: nothing new
  kit.hover(600, 600);
  EXPECT_EQ(s.log, (std::vector<std::string>{"over b", "out b"}));

  kit.rightClick(600, 600);
  kit.rightClick(600, 600);
  EXPECT_EQ(rights, 2);

  std::size_t before = platform::events::count();
  s.group->removeSelf();
  kit.hover(10, 10);
  kit.frame();
  EXPECT_EQ(platform::events::count(), before - 2);  // the mouse and frame listeners ended
}

}  // namespace
