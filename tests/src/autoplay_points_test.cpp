// The autoplay's players of the point screens: each screen, entered
// through the scene switcher, is played by injected input until the run is
// back on the map, with what its player chose done to the run.
#include <functional>

#include "framework/value_json.h"
#include "point_screens.h"
#include "src/autoplay.h"

using namespace vm;

namespace {

class AutoplayPoints : public vmtest::PointScreens {
 protected:
  static void SetUpTestSuite() {
    PointScreens::SetUpTestSuite();
    installAutoplayPlayers();
  }
  // Plays the scene shown until the map's stand-in is reached.
  std::string playToMap(const std::function<void()>& show) {
    scene = enter(show);
    Autoplay ap(9);
    ap.stopAt = "map";
    for (int i = 0; i < 20000 && !ap.finished(); ++i) kit.frame();
    visited = ap.visited();
    return ap.result();
  }
  LocalGroupRef scene;
  std::vector<std::string> visited;
};

}  // namespace

TEST_F(AutoplayPoints, EachPointScreenIsLeftForTheMap) {
  struct Case {
    const char* name;
    std::function<void()> show;
  };
  const std::vector<Case> cases = {
      {"shop", [] { show_shop(); }},         {"rest", [] { show_rest(); }},
      {"forge", [] { show_forge(); }},       {"mini", [] { show_mini("wheel"); }},
      {"mini", [] { show_mini("memory"); }}, {"skulls", [] { show_skulls(Value(), Value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startRun();
    std::string result = playToMap(c.show);
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.front(), c.name);
    EXPECT_EQ(visited.back(), "map") << result;
    closeAllModals();
  }
}

TEST_F(AutoplayPoints, TheShopBuysWhatTheGoldPaysForAndTheTavernHealsAWoundedHero) {
  run->set(k::money, 500);
  auto holdings = [this] {
    return dumpJson(run->get(k::deck)) + dumpJson(run->get(k::relics)) + dumpJson(run->get(k::potions));
  };
  std::string before = holdings();
  playToMap([] { show_shop(); });
  ASSERT_EQ(visited.back(), "map");
  EXPECT_LT(run->num(k::money), 500);
  EXPECT_NE(holdings(), before) << "a card, relic or potion bought";

  run->set(k::hp, 5);
  playToMap([] { show_rest(); });
  ASSERT_EQ(visited.back(), "map");
  EXPECT_GT(run->num(k::hp), 5);
}
