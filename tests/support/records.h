// Test helpers for records: collecting the reports of writes to read-only
// records.
#pragma once

#include <string>
#include <vector>

#include "framework/value.h"

namespace vmtest {

// While it lives, writes to read-only records are collected (the key
// written, "[list]" for the list part) instead of failing the test.
class CollectFrozenWrites {
 public:
  CollectFrozenWrites() {
    writes().clear();
    before_ = vm::Table::onFrozenWrite([](const std::string& key) { writes().push_back(key.empty() ? "[list]" : key); });
  }
  ~CollectFrozenWrites() { vm::Table::onFrozenWrite(before_); }
  CollectFrozenWrites(const CollectFrozenWrites&) = delete;
  CollectFrozenWrites& operator=(const CollectFrozenWrites&) = delete;

  static std::vector<std::string>& writes() {
    static std::vector<std::string> w;
    return w;
  }

 private:
  vm::Table::FrozenWriteHandler before_ = nullptr;
};

}  // namespace vmtest
