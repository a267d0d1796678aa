// The one seedable random generator behind every draw of the game: shuffles,
// loot, the counting rule, enemy moves. Tests fix the seed; the game seeds it
// from the clock at start-up.
#pragma once

#include <cstdint>

namespace vm {

class Rng {
 public:
  explicit Rng(std::uint64_t seed = 0x5eed) { seed_(seed); }
  void seed(std::uint64_t s) { seed_(s); }

  std::uint64_t next();
  // A whole number from lo to hi inclusive, uniform (hi < lo gives lo).
  std::int64_t range(std::int64_t lo, std::int64_t hi);
  // 1..n like the scripting math.random(n); n < 1 gives 1.
  std::int64_t upTo(std::int64_t n) { return range(1, n); }
  // A real number in [0, 1).
  double unit();

 private:
  void seed_(std::uint64_t s);
  std::uint64_t s_[4];
};

// The game's shared generator.
Rng& rng();

}  // namespace vm
