// The scene switcher: release order of the old scene, the stage order after
// a change, the old scene's name, and what a missing or failing screen does.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHints.h"
#include "framework/tavikLoading.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "platform/events.h"
#include "support/testkit.h"

namespace {

// Drives the shared scene switcher through two small screens whose factories record what the
// switcher did. The named screen takes its name from the parameter, or "menu" without one, and
// counts its releases, while the nameless one has neither name nor release hook. Each test asks
// for scene changes, then compares the switcher's state with the stage order and these records.
// The switcher is global, so it is reset before the screens are registered and again after each
// test, since the factories capture the fixture.
class Director : public ::testing::Test {
 protected:
  void SetUp() override {
    vm::director().reset();
    vm::director().registerScreen("tests/named", [this](const vm::Value& prms) {
      auto g = std::make_shared<vm::LocalGroup>();
      g->name = prms.isString() ? prms.asString() : std::string("menu");
      // Sampled here because the state between release and insertion can only be seen while the
      // factory runs.
      duringFactory.push_back(vm::director().getCurrHandler() == nullptr);
      g->removeAll = [this] { ++releases; };
      built.push_back(g);
      return g;
    });
    vm::director().registerScreen("tests/nameless", [this](const vm::Value&) {
      auto g = std::make_shared<vm::LocalGroup>();
      built.push_back(g);
      return g;
    });
  }
  void TearDown() override { vm::director().reset(); }
  // Position among the stage's children, counted from 0 at the back, so a lower number is drawn
  // underneath.
  int index(const vm::platform::ObjRef& o) { return kit.stage()->indexOf(o.get()); }

  vmtest::Kit kit;
  // Owning references keep replaced scenes alive, so a test can still read their flags after they
  // have left the stage.
  std::vector<vm::LocalGroupRef> built;
  std::vector<bool> duringFactory;
  int releases = 0;
};

TEST_F(Director, ReplacingReleasesMarksAndRemovesTheOldScene) {
  auto& d = vm::director();
  d.changeScene("tests/named");
  EXPECT_FALSE(d.getOldSceneName());  // the first change has no old scene
  ASSERT_TRUE(d.backdrop());
  EXPECT_EQ(index(d.backdrop()), 0);
  EXPECT_EQ(index(built[0]), 1);
  EXPECT_DOUBLE_EQ(d.backdrop()->width(), 2560);

  // Kept by hand, since backdrop() returns the new scene's one after the change.
  auto oldBackdrop = d.backdrop();
  // The value reaches the factory as its parameter and names this scene "map", which the next
  // change must report as the old name.
  d.changeScene(vm::Value("map"), "tests/named");  // the same screen: a fresh instance
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(built[0]->dead);
  EXPECT_TRUE(built[0]->isRemoved());
  EXPECT_FALSE(built[0]->removeAll);  // cleared: it can never run twice
  EXPECT_TRUE(duringFactory.back());  // no current scene while the factory ran
  EXPECT_EQ(*d.getOldSceneName(), "menu");
  EXPECT_EQ(d.getCurrHandler(), built[1]);
  EXPECT_TRUE(oldBackdrop->isRemoved());

  d.changeScene("tests/nameless");
  EXPECT_EQ(*d.getOldSceneName(), "map");
  d.changeScene("tests/named");
  EXPECT_FALSE(d.getOldSceneName());  // the nameless scene left no name
  // Only "menu" and "map" counted; the nameless scene has no removeAll, so replacing it adds
  // nothing.
  EXPECT_EQ(releases, 2);
}

// The overlays go up before the first change, so a scene simply appended to the stage would cover
// them. The second change checks that a replacement lands at the same depth.
TEST_F(Director, NewScenesGoUnderEveryOverlay) {
  vm::setupHints();
  auto& toasts = vm::setupToasts();
  vm::setupLoading(vm::mainGroup());
  vm::show_msg("hello");
  vm::show_loading(0);
  auto& d = vm::director();
  d.showSaveBorder();
  d.changeScene("tests/named");
  d.changeScene("tests/named");
  auto scene = d.getCurrHandler();
  EXPECT_EQ(index(d.backdrop()), 0);
  EXPECT_EQ(index(scene), 1);
  EXPECT_LT(index(scene), index(vm::mainGroup()));
  EXPECT_LT(index(vm::mainGroup()), index(toasts.msgs_mc));
  EXPECT_LT(index(toasts.msgs_mc), index(vm::loading_wnd()->group));
  EXPECT_EQ(index(d.border), kit.stage()->numChildren() - 1);
  vm::setToastSink(nullptr);
  vm::hide_loading();
  kit.frames(30);
}

TEST_F(Director, AMissingOrFailingScreenDoesNotCrash) {
  std::vector<std::string> lines;
  // The sink writes to a local vector, so the previous one must be put back before the test
  // returns.
  auto prev = vm::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  auto& d = vm::director();
  d.changeScene("tests/named");
  auto shown = d.getCurrHandler();
  // An unknown name is noticed before anything is released, so the current scene survives, unlike
  // with the throwing factory below.
  d.changeScene("src/screenNowhere");
  EXPECT_EQ(d.getCurrHandler(), shown);  // no change
  EXPECT_FALSE(shown->dead);
  bool said = false;
  for (auto& l : lines) said |= l.find("src/screenNowhere") != std::string::npos;
  EXPECT_TRUE(said);

  // The return type is spelled out because a body that only throws would be deduced as void and
  // not fit a screen factory.
  d.registerScreen("tests/broken", [](const vm::Value&) -> vm::LocalGroupRef { throw std::runtime_error("boom"); });
  d.changeScene("tests/broken");
  EXPECT_TRUE(shown->dead);  // the old scene was already released
  EXPECT_EQ(d.getCurrHandler(), nullptr);
  d.changeScene("tests/named");  // and the game can go on
  EXPECT_NE(d.getCurrHandler(), nullptr);
  vm::setLogSink(prev);
}

TEST_F(Director, SafeBordersAndListenerHousekeeping) {
  auto saved = vm::build();
  vm::build().options_save_border_h = 20;
  vm::build().options_save_border_w = 30;
  vm::scaleGraphics = 2;
  auto& d = vm::director();
  d.showSaveBorder();
  ASSERT_TRUE(d.border);
  ASSERT_EQ(d.border->numChildren(), 4);
  auto top = d.border->child(0), left = d.border->child(2);
  // A border of 20 at scale 2 is 40 high and centred at y 20, so it covers 0 to 40. The sides are
  // 30 * 2 = 60 wide and lose 40 at both ends, 720 - 80 = 640, so the translucent strips do not
  // overlap in the corners.
  EXPECT_DOUBLE_EQ(top->height(), 40);
  EXPECT_DOUBLE_EQ(top->y, 20);
  EXPECT_DOUBLE_EQ(left->width(), 60);
  EXPECT_DOUBLE_EQ(left->height(), 720 - 80);
  EXPECT_DOUBLE_EQ(left->x, 30);
  EXPECT_DOUBLE_EQ(top->alpha, 0.3);
  d.changeScene("tests/named");
  EXPECT_EQ(index(d.border), kit.stage()->numChildren() - 1);
  vm::build() = saved;

  static int marker;
  auto fn = [](vm::platform::Event&) { return false; };
  vm::platform::events::add("resize", fn, &marker);
  vm::platform::events::add("resize", fn, &marker);
  vm::platform::events::add("resize", fn);
  vm::Director::cleanListeners();  // one registration of the same function
  // The two entries with the same function and marker become one; the entry without a marker
  // counts as different, so three registrations leave two.
  EXPECT_EQ(vm::platform::events::list("resize").size(), 2u);
  // Purging goes by event name alone and takes entries with and without a marker.
  vm::Director::purgeListeners("resize");
  EXPECT_TRUE(vm::platform::events::list("resize").empty());
}

}  // namespace
