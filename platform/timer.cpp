#include "platform/timer.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"

namespace vm::platform::timer {

namespace {
struct T {
  TimerId id;
  double delay;
  double due;
  int left;  // <= 0: for ever
  std::function<void()> fn;
};
struct State {
  std::vector<T> list;
  TimerId next = 0;
};
State& st() {
  static auto* s = new State;
  return *s;
}
}  // namespace

TimerId performWithDelay(double ms, std::function<void()> fn, int iterations) {
  auto& s = st();
  TimerId id = ++s.next;
  ms = std::max(0.0, ms);
  s.list.push_back({id, ms, getTimer() + ms, iterations, std::move(fn)});
  return id;
}

bool cancel(TimerId id) {
  auto& l = st().list;
  auto it = std::find_if(l.begin(), l.end(), [id](const T& t) { return t.id == id; });
  if (it == l.end()) return false;
  l.erase(it);
  return true;
}

bool pending(TimerId id) {
  auto& l = st().list;
  return std::any_of(l.begin(), l.end(), [id](const T& t) { return t.id == id; });
}

std::size_t count() { return st().list.size(); }

void update(double now) {
  auto& s = st();
  // Timers started by a firing timer wait for a later frame.
  std::vector<TimerId> due;
  for (auto& t : s.list)
    if (t.due <= now) due.push_back(t.id);
  for (TimerId id : due) {
    auto it = std::find_if(s.list.begin(), s.list.end(), [id](const T& t) { return t.id == id; });
    if (it == s.list.end()) continue;  // cancelled by an earlier one
    std::function<void()> fn = it->fn;
    bool last = it->left == 1;
    if (last) {
      s.list.erase(it);
    } else {
      if (it->left > 1) --it->left;
      it->due += std::max(it->delay, 1e-3);
      if (it->due <= now) it->due = now + std::max(it->delay, 1e-3);
    }
    guard("timer", fn);
  }
}

void cancelAll() { st().list.clear(); }

}  // namespace vm::platform::timer
