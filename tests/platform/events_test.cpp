// The global dispatcher: listing, dedupe, and safety when listeners come and
// go during dispatch; the error boundary around listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/events.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

TEST(Dispatcher, ListenersAddedOrRemovedDuringDispatch) {
  vmtest::Kit kit;
  std::vector<std::string> calls;
  // Both ids start at 0 and are captured by reference, because a listener needs an id that exists
  // only once its own add returns. That works as no dispatch happens before the first kit.frame,
  // when both are filled in.
  ListenerId second = 0, self = 0;
  events::add("enterFrame", [&](Event&) {
    calls.push_back("first");
    events::remove("enterFrame", second);  // a later one, removed before its turn
    // Each run of the first listener registers one more, so the length of the list tells how many
    // frames have passed.
    events::add("enterFrame", [&](Event&) {
      calls.push_back("added");
      return false;
    });
    return false;
  });
  second = events::add("enterFrame", [&](Event&) {
    calls.push_back("second");
    return false;
  });
  self = events::add("enterFrame", [&](Event&) {
    calls.push_back("self");
    events::remove("enterFrame", self);  // removes itself while running
    return false;
  });
  kit.frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));
  calls.clear();
  kit.frame();
  // The one added during the first frame runs from the second on (and the
  // first listener adds one more each frame, which waits again).
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
  // Three remain: the first listener, the one added in frame one and the one added in frame two,
  // which has not run yet. The removed "second" and "self" are gone from the list.
  EXPECT_EQ(events::list("enterFrame").size(), 3u);
}

TEST(Dispatcher, RemovingEverythingDuringDispatchStopsTheRest) {
  vmtest::Kit kit;
  int later = 0;
  // The running listener removes itself along with the rest, so the dispatcher has to cope with
  // its list being emptied in the middle of a pass.
  events::add("key", [&](Event&) {
    events::removeAll("key");
    return false;
  });
  events::add("key", [&](Event&) {
    ++later;
    return false;
  });
  kit.key("space");
  EXPECT_EQ(later, 0);
  EXPECT_TRUE(events::list("key").empty());
}

TEST(Dispatcher, ThrowingListenerGoesToTheHookAndOthersStillRun) {
  vmtest::Kit kit;
  std::vector<std::string> errors;
  setUnhandledErrorHook([&](const std::string& m) { errors.push_back(m); });
  int after = 0;
  // The return type is spelled out because a body that only throws would be deduced as void, while
  // a listener returns bool.
  events::add("enterFrame", [](Event&) -> bool { throw std::runtime_error("boom"); });
  events::add("enterFrame", [&](Event&) {
    ++after;
    return false;
  });
  kit.frames(2);
  // The hook holds a reference to the local errors vector, so it is taken off before that vector
  // goes out of scope.
  setUnhandledErrorHook(nullptr);
  EXPECT_EQ(after, 2);
  // Two frames give two errors, so a listener that throws stays registered and is called again.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

TEST(Dispatcher, ListCountNamesAndDedupeByKey) {
  vmtest::Kit kit;
  // Only the addresses of these two matter: they serve as distinct keys.
  static int fnA, fnB;
  auto a1 = events::add("mouse", [](Event&) { return false; }, &fnA);
  events::add("mouse", [](Event&) { return false; }, &fnA);
  events::add("mouse", [](Event&) { return false; }, &fnB);
  events::add("mouse", [](Event&) { return false; });
  events::add("mouse", [](Event&) { return false; });
  // The same key under another event name is no duplicate: dedupe compares within one name, so
  // this one survives.
  events::add("resize", [](Event&) { return false; }, &fnA);
  EXPECT_EQ(events::count(), 6u);
  EXPECT_EQ(events::names(), (std::vector<std::string>{"mouse", "resize"}));
  events::dedupe();
  auto left = events::list("mouse");
  ASSERT_EQ(left.size(), 4u);  // one of fnA kept (the first), fnB, two without key
  EXPECT_EQ(left[0], a1);
  EXPECT_EQ(events::list("resize").size(), 1u);
  EXPECT_EQ(events::keyOf(a1), &fnA);
}

TEST(Dispatcher, ResultIsTrueWhenAnyListenerHandled) {
  vmtest::Kit kit;
  int calls = 0;
  events::add("custom", [&](Event&) {
    ++calls;
    return true;
  });
  events::add("custom", [&](Event&) {
    ++calls;
    return false;
  });
  Event e;
  e.name = "custom";
  EXPECT_TRUE(events::dispatch(e));
  // A true result does not end the pass: the second listener is called although the first has
  // handled the event.
  EXPECT_EQ(calls, 2);
  Event none;
  none.name = "nobody";
  EXPECT_FALSE(events::dispatch(none));
}

}  // namespace

namespace {

TEST(Dispatcher, CaughtErrorsReachUnhandledErrorListenersOnce) {
  vmtest::Kit kit;
  std::vector<std::string> heard;
  int hooked = 0;
  setUnhandledErrorHook([&](const std::string&) { ++hooked; });
  events::add("unhandledError", [&](Event& e) -> bool {
    heard.push_back(e.message);
    throw std::runtime_error("listener fails too");  // goes to the hook, not round again
  });
  guard("timer", [] { throw std::runtime_error("bad step"); });
  setUnhandledErrorHook(nullptr);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "timer: bad step");
  // One call is for the timer's own error and one for the listener's, while heard stays at one
  // entry.
  EXPECT_EQ(hooked, 2);
}

}  // namespace
