// Numbers read from data files (particle definitions, sheet descriptors,
// content records, saves) are clamped through this one helper before they
// become integers, sizes or loop counts: a huge, infinite or not-a-number
// value in a file must never turn into an out-of-range conversion.
//
//   int n = vm::fromData(j["maxParticles"].get<double>(), 0, 10000, 100);
//   double rate = vm::fromData(rateIn, 0.0, 1e5, 0.0);
//
// No display, sound or network in it: every library may include it.
#pragma once

#include <cmath>
#include <type_traits>

namespace vm {

// v clamped to [lo, hi] and given as T; not a number gives fallback
// (itself clamped). For an integer T the value is truncated towards zero
// after clamping, so the conversion is always defined.
template <class T>
T fromData(double v, T lo, T hi, T fallback) {
  static_assert(std::is_arithmetic_v<T>, "numbers only");
  if (hi < lo) hi = lo;
  if (fallback < lo) fallback = lo;
  if (fallback > hi) fallback = hi;
  if (std::isnan(v)) return fallback;
  const double dl = static_cast<double>(lo), dh = static_cast<double>(hi);
  if (v <= dl) return lo;
  if (v >= dh) return hi;
  return static_cast<T>(v);
}

}  // namespace vm
