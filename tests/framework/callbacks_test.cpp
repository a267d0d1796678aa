// The shared id-keyed callback list: the snapshot walk while entries come
// and go, nested walks, and entries that outlive their removal while they
// run.
#include "framework/callbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fn = std::function<void()>;

TEST(CallbackList, WalkSeesTheEntriesPresentWhenItBeganInOrder) {
  // Each case: what the second of three entries does while it runs, and
  // which entries the walk reaches (then which remain).
  struct Case {
    const char* what;
    std::function<void(vm::CallbackList<Fn>&, std::vector<vm::CallbackList<Fn>::Id>&)> act;
    std::string visited, left;
  };
  std::string log;
  const std::vector<Case> cases = {
      {"nothing", [](auto&, auto&) {}, "abc", "abc"},
      {"removes itself", [](auto& l, auto& ids) { l.remove(ids[1]); }, "abc", "ac"},
      {"removes the next one", [](auto& l, auto& ids) { l.remove(ids[2]); }, "ab", "ab"},
      {"removes the one before", [](auto& l, auto& ids) { l.remove(ids[0]); }, "abc", "bc"},
      {"adds one (waits for the next walk)", [&log](auto& l, auto&) { l.add([&log] { log += 'd'; }); }, "abc",
       "abcd"},
      {"clears the list", [](auto& l, auto&) { l.clear(); }, "ab", ""},
  };
  for (const auto& c : cases) {
    vm::CallbackList<Fn> l;
    std::vector<vm::CallbackList<Fn>::Id> ids;
    log.clear();
    ids.push_back(l.add([&] { log += 'a'; }));
    ids.push_back(l.add([&, act = c.act] {
      log += 'b';
      act(l, ids);
    }));
    ids.push_back(l.add([&] { log += 'c'; }));
    l.forEach([](auto, Fn& f) { f(); });
    EXPECT_EQ(log, c.visited) << c.what;
    log.clear();
    // A walk of the plain entries tells which remain (b only logs now).
    l.each([&](auto id, const Fn&) {
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) log += static_cast<char>('a' + i);
      if (ids.size() < 4 && id > ids.back()) log += 'd';
    });
    EXPECT_EQ(log, c.left) << c.what;
    EXPECT_EQ(l.size(), c.left.size()) << c.what;
  }
}

TEST(CallbackList, AnEntryRemovedWhileItRunsStaysAliveToTheEndOfItsCall) {
  vm::CallbackList<Fn> l;
  auto guardObj = std::make_shared<std::string>("captured");
  std::weak_ptr<std::string> watch = guardObj;
  std::string seen;
  vm::CallbackList<Fn>::Id id = 0;
  id = l.add([&, g = std::move(guardObj)] {
    l.remove(id);
    for (int i = 0; i < 100; ++i) l.add([] {});  // grows the list meanwhile
    seen = *g;                                    // the captures are still there
  });
  l.forEach([](auto, Fn& f) { f(); });
  EXPECT_EQ(seen, "captured");
  EXPECT_FALSE(l.contains(id));
  EXPECT_TRUE(watch.expired()) << "swept once the walk ended";
  EXPECT_EQ(l.size(), 100u);
}

TEST(CallbackList, NestedWalksAndIdsThatKeepGrowing) {
  vm::CallbackList<Fn> l;
  int outer = 0, inner = 0;
  bool nested = false;
  auto a = l.add([&] {
    ++outer;
    if (!nested) {
      nested = true;
      l.forEach([&](auto, Fn&) { ++inner; });  // visits both, calls nothing
    }
  });
  auto b = l.add([&] { ++outer; });
  l.forEach([](auto, Fn& f) { f(); });
  EXPECT_EQ(outer, 2);
  EXPECT_EQ(inner, 2);
  EXPECT_LT(a, b);
  EXPECT_TRUE(l.remove(a));
  EXPECT_FALSE(l.remove(a));
  EXPECT_GT(l.add([] {}), b) << "an id is never given twice";
  // Many removals sweep the list without losing the others or their order.
  vm::CallbackList<int> nums;
  std::vector<vm::CallbackList<int>::Id> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(nums.add(i));
  for (int i = 0; i < 1000; i += 2) nums.remove(ids[static_cast<std::size_t>(i)]);
  EXPECT_EQ(nums.removeIf([](auto, int v) { return v % 3 == 0; }), 167u);
  int last = -1, count = 0;
  nums.each([&](auto, int v) {
    EXPECT_TRUE(v % 2 == 1 && v % 3 != 0);
    EXPECT_GT(v, last);
    last = v;
    ++count;
  });
  EXPECT_EQ(count, 333);
  ASSERT_NE(nums.find(ids[1]), nullptr);
  EXPECT_EQ(*nums.find(ids[1]), 1);
}

}  // namespace
