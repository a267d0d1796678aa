#include "battle/clock.h"

#include <algorithm>

namespace vm::battle {

Clock::TaskId Clock::nextFrame(std::function<void()> fn, int* gate) {
  if (gate) ++*gate;
  idle_ = false;
  return tasks_.addWithId(++nextId_, Task{std::move(fn), nullptr, gate});
}

Clock::TaskId Clock::everyFrame(std::function<Step()> fn, int* gate) {
  if (gate) ++*gate;
  idle_ = false;
  return tasks_.addWithId(++nextId_, Task{nullptr, std::move(fn), gate});
}

Clock::TaskId Clock::everyFrameLast(std::function<Step()> fn) {
  idle_ = false;
  ++lastTasks_;
  return tasks_.addWithId(++nextId_, Task{nullptr, std::move(fn), nullptr, true});
}

Clock::TaskId Clock::after(std::int64_t ms, std::function<void()> fn, int* gate) {
  if (gate) ++*gate;
  return deadlines_.addWithId(++nextId_,
                              Deadline{micros_ + std::max<std::int64_t>(0, ms) * 1000, std::move(fn), gate});
}

void Clock::cancel(TaskId id) {
  if (Task* t = tasks_.find(id)) {
    lower(t->gate);
    if (t->last) --lastTasks_;
    tasks_.remove(id);
  } else if (Deadline* d = deadlines_.find(id)) {
    lower(d->gate);
    deadlines_.remove(id);
  }
}

bool Clock::pending(TaskId id) const { return tasks_.contains(id) || deadlines_.contains(id); }

std::optional<std::int64_t> Clock::nextDeadlineMicros() const {
  std::optional<std::int64_t> best;
  deadlines_.each([&](TaskId, const Deadline& d) {
    if (!best || d.atMicros < *best) best = d.atMicros;
  });
  return best;
}

std::optional<std::int64_t> Clock::nextDeadlineMs() const {
  auto us = nextDeadlineMicros();
  if (!us) return std::nullopt;
  return (*us + 999) / 1000;
}

bool Clock::step() {
  ++frame_;
  ++framesRun_;
  micros_ += kFrameMicros;
  bool ran = false;
  // Work started from here on waits for the next frame.
  const TaskId firstNew = nextId_ + 1;

  // Due deadlines, earliest first, then in the order they were set; one
  // that was cancelled by an earlier one of the same frame does not run.
  due_.clear();
  deadlines_.each([&](TaskId id, const Deadline& d) {
    if (id < firstNew && d.atMicros <= micros_) due_.emplace_back(d.atMicros, id);
  });
  std::sort(due_.begin(), due_.end());
  for (const auto& [at, id] : due_) {
    Deadline* d = deadlines_.find(id);
    if (!d) continue;
    auto fn = std::move(d->fn);
    int* gate = d->gate;
    deadlines_.remove(id);
    ran = true;
    fn();
    lower(gate);
  }

  // Frame tasks started before this frame, in start order; the late ones
  // after all the others.
  bool busy = false;
  auto run = [&](bool late) {
    tasks_.forEach([&](TaskId id, Task& t) {
      if (id >= firstNew || t.last != late) return;
      ran = true;
      if (t.once) {
        auto fn = std::move(t.once);
        int* gate = t.gate;
        tasks_.remove(id);
        fn();
        lower(gate);
        return;
      }
      Step s = t.repeat();
      if (s == Step::Busy) busy = true;
      if (s == Step::Done && tasks_.contains(id)) {  // it may have cancelled itself meanwhile
        lower(t.gate);
        if (t.last) --lastTasks_;
        tasks_.remove(id);
      }
    });
  };
  run(false);
  if (lastTasks_ > 0) run(true);
  bool waiting = false;
  tasks_.each([&](TaskId id, const Task& t) {
    if (t.once || id >= firstNew) waiting = true;
  });
  idle_ = !busy && !waiting;
  return ran;
}

bool Clock::quiet() const { return idle_ && deadlines_.empty(); }

bool Clock::advance() {
  step();
  if (!idle_) return true;
  auto target = nextDeadlineMicros();
  if (!target) return false;
  // Jump to the frame just before the one that reaches the deadline.
  std::int64_t frames = (*target - micros_ + kFrameMicros - 1) / kFrameMicros;
  if (frames > 1) {
    frame_ += frames - 1;
    micros_ += (frames - 1) * kFrameMicros;
  }
  return true;
}

}  // namespace vm::battle
