/*
 * Gives the time in milliseconds from one of two sources, chosen by g_step: a counter that
 * beginFrame moves on by the step, or the steady clock measured from start().
 */
#include "platform/clock.h"

#include <chrono>

namespace vm::platform {

namespace {
using Steady = std::chrono::steady_clock;
// The first call sets the origin, and reset() assigns a new one through the returned reference.
Steady::time_point& start() {
  static Steady::time_point t = Steady::now();
  return t;
}
double g_step = 0;
double g_fixedNow = 0;
double g_frameNow = 0;
double realMs() { return std::chrono::duration<double, std::milli>(Steady::now() - start()).count(); }
}  // namespace

double getTimer() { return g_step > 0 ? g_fixedNow : realMs(); }

double getSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace clock {
void setFixedStep(double ms) { g_step = ms; }
double fixedStep() { return g_step; }
double beginFrame() {
  if (g_step > 0) {
    g_fixedNow += g_step;
    g_frameNow = g_fixedNow;
  } else {
    g_frameNow = realMs();
  }
  return g_frameNow;
}
void reset() {
  g_fixedNow = 0;
  g_frameNow = 0;
  start() = Steady::now();
}
}  // namespace clock

}  // namespace vm::platform
