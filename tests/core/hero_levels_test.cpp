// Experience thresholds of the hero levels and the level-ups they give.
#include "core/hero_levels.h"

#include <gtest/gtest.h>

#include "core/stats.h"
#include "run_fixture.h"

using namespace vm;

TEST(HeroLevels, EveryThresholdIsTheCurveRoundedDownToFives) {
  const std::int64_t want[] = {25, 95, 200, 335, 505, 700, 925, 1180, 1460, 1765};
  for (int lvl = 1; lvl <= 10; ++lvl) EXPECT_EQ(get_lvl_xp(lvl), want[lvl - 1]) << lvl;
  for (int lvl = 1; lvl <= 100; ++lvl) {
    EXPECT_EQ(get_lvl_xp(lvl) % 5, 0) << lvl;
    EXPECT_GT(get_lvl_xp(lvl + 1), get_lvl_xp(lvl)) << lvl;
  }
}

namespace {
class Experience : public vmtest::RunFixture {};
}  // namespace

TEST_F(Experience, LevelsRiseOneAtATimeAboveTheThreshold) {
  struct Step {
    double add;
    double total;
    double lvl;
    bool up;
  } steps[] = {
      {1, 1, 1, true},       // the first experience ever: level 1 whatever the amount
      {94, 95, 1, false},    // level 2 asks more than 95
      {1, 96, 2, true},
      {104, 200, 2, false},  // level 3 asks more than 200
      {100, 300, 3, true},
      {300, 600, 4, true},   // far above level 5's 505: one level per call
      {0, 600, 5, true},
      {0, 600, 5, false},    // level 6 asks more than 700
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.total);
    EXPECT_EQ(addExp("mech", s.add), s.up);
    EXPECT_EQ(getLoginStat("mech_exp"), s.total);
    EXPECT_EQ(getLoginStat("mech_lvl"), s.lvl);
  }
  EXPECT_EQ(getRunStat("exp"), 600);
  EXPECT_EQ(getLoginStat("fire_lvl"), 0);  // another class's level is its own
}
