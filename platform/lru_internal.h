// A small cache that drops the entry used longest ago once it holds more
// than its limit (inside platform/ only).
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace vm::platform::detail {

template <class V>
class LruCache {
 public:
  explicit LruCache(std::size_t limit) : limit_(limit) {}
  // The value, or a default one when absent.
  V get(const std::string& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return V{};
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(const std::string& k, V v) {
    auto it = index_.find(k);
    if (it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.emplace_front(k, std::move(v));
    index_[k] = order_.begin();
    while (order_.size() > limit_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  void clear() {
    index_.clear();
    order_.clear();
  }
  std::size_t size() const { return order_.size(); }

 private:
  std::size_t limit_;
  std::list<std::pair<std::string, V>> order_;
  std::unordered_map<std::string, typename std::list<std::pair<std::string, V>>::iterator> index_;
};

}  // namespace vm::platform::detail
