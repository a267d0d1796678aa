// The battle clock: logical frames (ticks) and a virtual time in
// milliseconds, with the work scheduled on them.
//
//   nextFrame  a one-shot task on the next frame ("on the next frame")
//   everyFrame a task run every frame until it answers Done (everyFrameLast:
//              after all the others of the frame)
//   after      a deadline: runs on the first frame whose time has reached it
//
// A frame runs, in this order: the deadlines that are due (earliest first,
// then in the order they were set), then the frame tasks in the order they
// were started. Work started during a frame runs from the next frame on.
// A task may hold a gate: a counter raised while the task is pending and
// lowered when it has run or is cancelled (the battle's counters of pending
// status work and running banners are such gates).
//
// Fast mode: when, after a frame, no one-shot task is waiting and every
// frame task answered Idle, the clock jumps to the frame of the next
// deadline, so a headless battle spends nothing on idle frames while the
// order of everything stays as it would be frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "framework/callbacks.h"

namespace vm::battle {

class Clock {
 public:
  using TaskId = std::uint64_t;
  enum class Step { Busy, Idle, Done };

  // 60 frames a second.
  static constexpr std::int64_t kFrameMicros = 16667;

  std::int64_t frame() const { return frame_; }  // frames elapsed, jumped ones included
  std::int64_t framesRun() const { return framesRun_; }
  std::int64_t nowMs() const { return micros_ / 1000; }

  TaskId nextFrame(std::function<void()> fn, int* gate = nullptr);
  TaskId everyFrame(std::function<Step()> fn, int* gate = nullptr);
  // A frame task that runs after every other task of the frame, so it sees
  // what they did (the turn driver): late tasks run in their start order.
  TaskId everyFrameLast(std::function<Step()> fn);
  TaskId after(std::int64_t ms, std::function<void()> fn, int* gate = nullptr);
  // Cancels a pending task (its gate is lowered); unknown ids are ignored.
  void cancel(TaskId id);
  bool pending(TaskId id) const;

  // One frame. Returns whether anything ran.
  bool step();
  // Whether the last frame was idle: no one-shot task waits and every frame
  // task answered Idle.
  bool idle() const { return idle_; }
  std::optional<std::int64_t> nextDeadlineMs() const;
  // Fast mode: one frame, then, when idle, the jump to the frame before the
  // next deadline. Returns false when nothing is left to run at all (the
  // battle waits for a command).
  bool advance();
  bool quiet() const;  // idle and no deadline left

 private:
  struct Task {
    std::function<void()> once;
    std::function<Step()> repeat;
    int* gate = nullptr;
    bool last = false;
  };
  struct Deadline {
    std::int64_t atMicros = 0;
    std::function<void()> fn;
    int* gate = nullptr;
  };
  static void lower(int* gate) {
    if (gate) --*gate;
  }
  std::optional<std::int64_t> nextDeadlineMicros() const;

  std::int64_t frame_ = 0, framesRun_ = 0, micros_ = 0;
  TaskId nextId_ = 0;  // one counter for both lists
  CallbackList<Task> tasks_;  // in start order
  CallbackList<Deadline> deadlines_;
  std::vector<std::pair<std::int64_t, TaskId>> due_;
  int lastTasks_ = 0;
  bool idle_ = true;
};

}  // namespace vm::battle
