// Shared pieces of the fuzz targets: a record comparison that checks every
// number exactly, and a fresh folder for targets that read files.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/value.h"

namespace vmfuzz {

// A fault the target found: the message goes to the log and the input is
// kept by libFuzzer as a crash.
[[noreturn]] inline void fault(std::string_view what) {
  std::fprintf(stderr, "fuzz fault: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Same kind and content all the way down (depth bounded by the readers).
inline bool sameRecord(const vm::Value& a, const vm::Value& b, int depth = 0) {
  if (a.type() != b.type()) return false;
  if (depth > 600) return false;
  switch (a.type()) {
    case vm::Value::Type::Number: {
      double x = a.asNumber(), y = b.asNumber();
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case vm::Value::Type::Table: {
      const vm::Table& s = *a.tablePtr();
      const vm::Table& t = *b.tablePtr();
      if (s.size() != t.size() || s.fieldCount() != t.fieldCount()) return false;
      for (std::size_t i = 1; i <= s.size(); ++i)
        if (!sameRecord(s.at(i), t.at(i), depth + 1)) return false;
      for (const auto& [k, v] : s.fields()) {
        const vm::Value* w = t.find(k);
        if (!w || !sameRecord(v, *w, depth + 1)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

// A folder of its own under /dev/shm (memory: the writer's fsync is cheap)
// or the system's temporary folder.
inline std::string scratchDir(const std::string& what) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                             : std::filesystem::temp_directory_path();
  std::filesystem::path dir = base / ("vellmoor-fuzz-" + what + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

}  // namespace vmfuzz
