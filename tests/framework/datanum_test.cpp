// The one clamp for numbers read from data.
#include "framework/datanum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(DataNumbers, ClampedBeforeTheyBecomeIntegersAndNaNGivesTheFallback) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v;
    int want;
  } cases[] = {
      {5.9, 5}, {-5.9, -5}, {1e300, 100}, {-1e300, -100}, {inf, 100}, {-inf, -100}, {nan, 7}, {100, 100}, {-100, -100},
  };
  for (const auto& c : cases) EXPECT_EQ(vm::fromData(c.v, -100, 100, 7), c.want) << c.v;
  // A fallback outside the range is itself clamped; wide integer types too.
  EXPECT_EQ(vm::fromData(nan, 0, 10, 50), 10);
  EXPECT_EQ(vm::fromData(1e30, std::int64_t{0}, INT64_MAX, std::int64_t{0}), INT64_MAX);
  EXPECT_EQ(vm::fromData(1e30, 0u, 4000000000u, 0u), 4000000000u);
  EXPECT_DOUBLE_EQ(vm::fromData(0.25, 0.0, 1.0, 0.0), 0.25);
  EXPECT_FLOAT_EQ(vm::fromData(1e300, -1e6f, 1e6f, 0.f), 1e6f);
}

}  // namespace
