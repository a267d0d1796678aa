// Seedable random generators. Nothing in the game draws from a shared
// generator of the rules: each battle and each run own one `Rng`, seeded
// when they start, and every rule that draws (shuffles, loot, the counting
// rule, enemy moves, table picks) takes the generator it uses as an
// argument, so a seeded battle or run replays the same whatever the
// presentation does. Presentation (sound variants, particles, cosmetic
// picks) draws from presentationRng() alone.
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

// The generator of presentation only (sounds, particles, cosmetic choices);
// the start-up seeds it from the clock, tests may seed it.
Rng& presentationRng();

// A seed for a new battle's or run's generator: the clock mixed with a
// counter, so two generators made in one moment still differ.
std::uint64_t freshSeed();

}  // namespace vm
