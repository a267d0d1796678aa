// The clocks. getTimer() is milliseconds since the application started,
// monotonic. In headless running (and in tests) it is a fixed step of one
// frame per frame loop, so runs are reproducible; otherwise it is the real
// monotonic clock, read once per frame (the frame's time) and live between.
#pragma once

#include <cstdint>

namespace vm::platform {

double getTimer();
// Wall-clock seconds since the epoch.
double getSeconds();

namespace clock {
// Fixed step in ms per frame (0 = real time).
void setFixedStep(double ms);
double fixedStep();
// Starts the frame: advances the fixed clock (or samples the real one).
// Returns the frame's time.
double beginFrame();
// Back to 0 (tests).
void reset();
}  // namespace clock

}  // namespace vm::platform
