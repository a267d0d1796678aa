#include "platform/timer.h"

#include <algorithm>

#include "framework/callbacks.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace vm::platform::timer {

namespace {
struct T {
  double delay;
  double due;
  int left;  // <= 0: for ever
  std::function<void()> fn;
};
CallbackList<T>& list() {
  static auto* l = new CallbackList<T>;
  return *l;
}
}  // namespace

TimerId performWithDelay(double ms, std::function<void()> fn, int iterations) {
  ms = std::max(0.0, ms);
  return list().add({ms, getTimer() + ms, iterations, std::move(fn)});
}

bool cancel(TimerId id) { return list().remove(id); }

bool pending(TimerId id) { return list().contains(id); }

std::size_t count() { return list().size(); }

void update(double now) {
  auto& l = list();
  // Timers started by a firing timer wait for a later frame (the walk's
  // snapshot); one cancelled by an earlier one does not fire.
  l.forEach([&](TimerId id, T& t) {
    if (t.due > now) return;
    if (t.left == 1) {
      // The entry stays alive until the walk ends, so its function may run
      // after it is taken off the list.
      l.remove(id);
    } else {
      if (t.left > 1) --t.left;
      t.due += std::max(t.delay, 1e-3);
      if (t.due <= now) t.due = now + std::max(t.delay, 1e-3);
    }
    guard("timer", t.fn);
  });
}

void cancelAll() { list().clear(); }

}  // namespace vm::platform::timer
