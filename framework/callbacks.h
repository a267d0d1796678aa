// CallbackList<T>: an id-keyed list of entries (callbacks with what goes
// with them) that may change while it is being walked. It backs the
// platform's timers, tweens, frame hooks and event listeners, and the rules'
// schedulers; it has no display, sound or network in it.
//
//   vm::CallbackList<std::function<void()>> hooks;
//   auto id = hooks.add([] { ... });
//   hooks.forEach([](auto id, auto& fn) { fn(); });   // a snapshot walk
//   hooks.remove(id);
//
// Rules of the walk (forEach): it visits the entries present when it began,
// in the order they were added. An entry removed meanwhile (by the visitor
// itself or by anyone else) is not visited any more; one added meanwhile
// waits for the next walk. A removed entry's payload stays alive until no
// walk is running, so a callback may remove itself while it runs (outside a
// walk it goes at once). Walks may nest (a callback may start another walk
// of the same list). Payloads must be default-constructible.
//
// Costs: add is O(1), remove and find O(log n) (ids only grow, so the list
// stays sorted by id), a walk O(n) however many entries go or come during
// it; removed entries are swept out once no walk is running.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace vm {

template <class T>
class CallbackList {
 public:
  using Id = std::uint64_t;

  CallbackList() = default;
  CallbackList(const CallbackList&) = delete;
  CallbackList& operator=(const CallbackList&) = delete;

  // Appends the entry; its id is larger than every id given before.
  Id add(T payload) {
    Id id = ++next_;
    items_.push_back({id, true, false, std::move(payload)});
    ++live_;
    return id;
  }

  // Appends the entry under an id of the caller's (lists that share one
  // id counter); it must be larger than every id this list has seen.
  Id addWithId(Id id, T payload) {
    if (id <= next_) id = next_ + 1;
    next_ = id;
    items_.push_back({id, true, false, std::move(payload)});
    ++live_;
    return id;
  }

  // Removes the entry; false when it is not (or no longer) in the list.
  bool remove(Id id) {
    Item* it = findItem(id);
    if (!it) return false;
    kill(*it);
    sweep();
    return true;
  }

  // Removes every entry the predicate picks (pred(id, payload)); returns
  // how many.
  template <class Pred>
  std::size_t removeIf(Pred&& pred) {
    std::size_t n = 0;
    for (auto& it : items_)
      if (it.alive && pred(it.id, static_cast<const T&>(it.payload))) {
        kill(it);
        ++n;
      }
    if (n) sweep();
    return n;
  }

  void clear() {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].alive) kill(items_[i]);
    sweep();
  }

  bool contains(Id id) const { return findItem(id) != nullptr; }
  // The payload, or null when the entry is gone.
  T* find(Id id) {
    Item* it = findItem(id);
    return it ? &it->payload : nullptr;
  }
  const T* find(Id id) const {
    const Item* it = findItem(id);
    return it ? &it->payload : nullptr;
  }
  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // The snapshot walk: visit(id, payload&) for every entry present now.
  template <class Visit>
  void forEach(Visit&& visit) {
    std::size_t n = items_.size();
    ++walking_;
    struct Done {
      CallbackList* l;
      ~Done() {
        if (--l->walking_ == 0) l->releaseHeld();
        l->sweep();
      }
    } done{this};
    for (std::size_t i = 0; i < n; ++i) {
      Item& it = items_[i];  // a deque: appending keeps this reference valid
      if (it.alive) visit(it.id, it.payload);
    }
  }

  // Every live entry in order, read only (no callbacks should run here).
  template <class Visit>
  void each(Visit&& visit) const {
    for (const auto& it : items_)
      if (it.alive) visit(it.id, it.payload);
  }

 private:
  struct Item {
    Id id;
    bool alive;
    bool released;  // the payload of a removed entry is gone
    T payload;
  };

  Item* findItem(Id id) { return const_cast<Item*>(static_cast<const CallbackList*>(this)->findItem(id)); }
  const Item* findItem(Id id) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), id, [](const Item& a, Id b) { return a.id < b; });
    if (it == items_.end() || it->id != id || !it->alive) return nullptr;
    return &*it;
  }
  void kill(Item& it) {
    it.alive = false;
    --live_;
    ++dead_;
    if (walking_ == 0)
      release(it);
    else
      ++held_;
  }
  // The payload goes at once (its captures are freed as with an erase); the
  // slot goes at the next sweep. Destroying the payload may call back into
  // this list, so the slot is settled first.
  void release(Item& it) {
    it.released = true;
    T gone = std::move(it.payload);
    it.payload = T{};
  }
  // Payloads of entries removed during a walk go once the walks are over.
  void releaseHeld() {
    if (held_ == 0) return;
    held_ = 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (!items_[i].alive && !items_[i].released) release(items_[i]);
  }
  // Sweeps the removed entries out once no walk runs and they make up a
  // good part of the list (so many removals cost O(n) together, not each).
  void sweep() {
    if (walking_ > 0 || dead_ == 0) return;
    if (dead_ < 32 && dead_ * 4 < items_.size()) return;
    std::deque<Item> old;
    old.swap(items_);
    dead_ = 0;
    for (auto& it : old)
      if (it.alive) items_.push_back(std::move(it));
  }

  std::deque<Item> items_;
  Id next_ = 0;
  std::size_t live_ = 0;
  std::size_t dead_ = 0;
  std::size_t held_ = 0;
  int walking_ = 0;
};

}  // namespace vm
