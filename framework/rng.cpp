/*
 * Implements the generator behind battles, runs and presentation: a seed is stretched into four
 * state words, next() advances them, and range() and unit() shape its output.
 */
#include "rng.h"

#include <atomic>
#include <chrono>

namespace vm {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Rng::seed_(std::uint64_t s) {
  // xoshiro would stay at zero forever from an all-zero state; splitmix cannot yield four zeros in
  // a row, so seed 0 works too.
  for (auto& w : s_) w = splitmix(s);
}

// xoshiro256**
std::uint64_t Rng::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::int64_t Rng::range(std::int64_t lo, std::int64_t hi) {
  if (hi <= lo) return lo;
  const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
  if (span == 0) return static_cast<std::int64_t>(next());
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // For span 6, UINT64_MAX % 6 is 3, so limit is 2^64 - 4, a multiple of 6, and the four draws
  // from there up are repeated.
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return lo + static_cast<std::int64_t>(r % span);
}

// The top 53 bits over 2^53 fit a double exactly, so 1.0 is never reached.
double Rng::unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

Rng& presentationRng() {
  static Rng r;
  return r;
}

std::uint64_t freshSeed() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                    (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  return splitmix(x);
}

}  // namespace vm
