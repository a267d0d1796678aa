// Keys made the way the hosted database's push makes them: 20 characters of
// "-0-9A-Z_a-z", the first 8 the time in milliseconds, the rest random, so
// keys sort by the time they were made. Ids that come from the database
// (users, games, log entries) are checked with isPushId before they go into
// a path or a query. Header only, no SDL or network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/rng.h"

namespace vm {

inline constexpr std::string_view kPushChars = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

// 1..maxLength characters of the push alphabet: never empty, never a "/",
// "." or anything else a path or a query could be bent with.
inline bool isPushId(std::string_view id, std::size_t maxLength = 64) {
  if (id.empty() || id.size() > maxLength) return false;
  for (char c : id)
    if (kPushChars.find(c) == std::string_view::npos) return false;
  return true;
}

// A new key for the time nowMs (ms since 1970), its random part from gen.
inline std::string newPushId(std::int64_t nowMs, Rng& gen) {
  std::string id(20, '-');
  auto t = static_cast<std::uint64_t>(nowMs < 0 ? 0 : nowMs);
  for (int i = 7; i >= 0; --i) {
    id[static_cast<std::size_t>(i)] = kPushChars[t % 64];
    t /= 64;
  }
  for (std::size_t i = 8; i < 20; ++i) id[i] = kPushChars[gen.next() % 64];
  return id;
}

}  // namespace vm
