// Timers: performWithDelay(ms, fn, iterations). fn runs inside the error
// boundary from the frame loop, once the delay has passed (at the first
// frame at or after it); iterations 0 or below means for ever. A timer never
// fires in the frame it was started in when its delay is above 0.
//
//   auto t = vm::platform::timer::performWithDelay(500, [] { ... });
//   vm::platform::timer::cancel(t);
#pragma once

#include <cstdint>
#include <functional>

namespace vm::platform::timer {

using TimerId = std::uint64_t;
TimerId performWithDelay(double ms, std::function<void()> fn, int iterations = 1);
// True when the timer was still pending.
bool cancel(TimerId id);
bool pending(TimerId id);
std::size_t count();
// Runs the due timers (called by the frame loop with the frame's time).
void update(double now);
void cancelAll();

}  // namespace vm::platform::timer
