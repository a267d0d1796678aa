// New generators for battles and runs get seeds that differ even when made
// in one moment.
#include "framework/rng.h"

#include <gtest/gtest.h>

#include <set>

using namespace vm;

TEST(Generators, FreshSeedsDiffer) {
  std::set<std::uint64_t> seeds;
  for (int i = 0; i < 1000; ++i) seeds.insert(freshSeed());
  EXPECT_EQ(seeds.size(), 1000u);
}
