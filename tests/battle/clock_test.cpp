// The battle clock: frame order, gates, deadlines and the fast mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/clock.h"

namespace {

using vm::battle::Clock;

// A gate counts the work that holds it: it rises when the task is set and falls once the task has
// run. The first frame gives deadline, driver, task1, task2, and the second gives driver, task3.
// The deadline of 0 comes first although it was set last.
TEST(Clock, FrameOrderDeadlinesThenTasksInStartOrder) {
  Clock c;
  std::vector<std::string> order;
  int gate = 0;
  c.everyFrame([&] {
    order.push_back("driver");
    return Clock::Step::Idle;
  });
  c.nextFrame(
      [&] {
        order.push_back("task1");
        c.nextFrame([&] { order.push_back("task3"); });  // started during a frame: the next one
      },
      &gate);
  c.nextFrame([&] { order.push_back("task2"); });
  c.after(0, [&] { order.push_back("deadline"); });
  EXPECT_EQ(gate, 1);
  c.step();
  EXPECT_EQ(gate, 0);
  c.step();
  std::vector<std::string> expected = {"deadline", "driver", "task1", "task2", "driver", "task3"};
  EXPECT_EQ(order, expected);
}

// Time decides first, so 20 runs before both 50s; equal times keep the order in which they were
// set, 2 before 3.
TEST(Clock, DeadlinesByTimeThenBySetting) {
  Clock c;
  std::vector<int> order;
  c.after(50, [&] { order.push_back(2); });
  c.after(20, [&] { order.push_back(1); });
  c.after(50, [&] { order.push_back(3); });
  for (int i = 0; i < 4; ++i) c.step();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Clock, CancelLowersTheGate) {
  Clock c;
  int gate = 0;
  auto t = c.nextFrame([] {}, &gate);
  auto d = c.after(1000, [] {}, &gate);
  auto r = c.everyFrame([] { return Clock::Step::Busy; }, &gate);
  EXPECT_EQ(gate, 3);
  c.cancel(t);
  c.cancel(d);
  c.cancel(r);
  // The gate is already at 0 here, so a second lowering would take it to -1 and fail the check
  // below.
  c.cancel(r);  // twice: once only
  EXPECT_EQ(gate, 0);
  EXPECT_FALSE(c.pending(d));
}

TEST(Clock, RepeatingTaskRunsUntilDone) {
  Clock c;
  int gate = 0, runs = 0;
  // The gate stays up through the two Busy runs and falls with Done on the third. The remaining
  // three steps must not run the task again.
  c.everyFrame([&] { return ++runs == 3 ? Clock::Step::Done : Clock::Step::Busy; }, &gate);
  for (int i = 0; i < 6; ++i) c.step();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(gate, 0);
}

TEST(Clock, FastModeSkipsIdleFramesAndKeepsTheOrder) {
  // The same schedule stepped frame by frame and in fast mode.
  auto run = [](bool fast) {
    Clock c;
    // Each event is kept with its frame number, so comparing the two runs checks the timing as
    // well as the order.
    std::vector<std::pair<std::string, std::int64_t>> seen;
    int polls = 0;
    c.everyFrame([&] {
      ++polls;
      return Clock::Step::Idle;
    });
    c.after(1400, [&] {
      seen.push_back({"banner", c.frame()});
      c.after(300, [&] { seen.push_back({"text", c.frame()}); });
      c.nextFrame([&] { seen.push_back({"next", c.frame()}); });
    });
    c.after(1400, [&] { seen.push_back({"second", c.frame()}); });
    if (fast)
      while (c.advance()) {
      }
    else
      for (int i = 0; i < 200; ++i) c.step();
    return std::make_pair(seen, c.framesRun());
  };
  auto [slow, slowFrames] = run(false);
  auto [fast, fastFrames] = run(true);
  EXPECT_EQ(slow, fast);
  ASSERT_EQ(fast.size(), 4u);
  EXPECT_EQ(fast[0].first, "banner");
  EXPECT_EQ(fast[1].first, "second");
  EXPECT_EQ(fast[2].first, "next");
  // Fast mode runs fewer than 10 frames, yet the numbers agree with the slow run, so frame() also
  // counts the skipped frames. Work for the next frame is not skipped over.
  EXPECT_EQ(fast[2].second, fast[0].second + 1);
  EXPECT_LT(fastFrames, 10);
  EXPECT_EQ(slowFrames, 200);
}

TEST(Clock, FastModeStopsWhenNothingIsLeft) {
  Clock c;
  // A repeating task that reports Idle is not work to wait for, so it neither keeps advance()
  // going nor stops the clock from being quiet.
  c.everyFrame([] { return Clock::Step::Idle; });
  EXPECT_FALSE(c.advance());
  EXPECT_TRUE(c.quiet());
  bool ran = false;
  c.nextFrame([&] { ran = true; });
  EXPECT_FALSE(c.idle());
  EXPECT_FALSE(c.advance());  // the task ran, and nothing is left after it
  EXPECT_TRUE(ran);
  c.after(500, [] {});
  EXPECT_TRUE(c.advance());  // a deadline is left
  EXPECT_FALSE(c.quiet());
}

TEST(Clock, ALateTaskSeesWhatTheFramesOtherTasksDid) {
  Clock c;
  std::vector<std::string> seen;
  int gate = 0;
  // Set before the other tasks but run after them, so it sees the gate at 0 in the same frame.
  c.everyFrameLast([&] {
    seen.push_back("late " + std::to_string(gate));
    return Clock::Step::Idle;
  });
  c.everyFrame([&] { return Clock::Step::Idle; });
  c.nextFrame([&] { seen.push_back("status work"); }, &gate);
  EXPECT_EQ(gate, 1);
  c.step();
  // The work started before the late task still ran first, and the gate it held is down.
  EXPECT_EQ(seen, (std::vector<std::string>{"status work", "late 0"}));
  // Both repeating tasks are still set, but each reported Idle and the single task is done.
  EXPECT_TRUE(c.idle());
  EXPECT_FALSE(c.advance());
}

}  // namespace
