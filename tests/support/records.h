// Test helpers for records: a matcher of deep equality (the records' own
// == is identity for tables) that names the first difference, and the
// collecting of reports of writes to read-only records. GoogleTest prints
// Values and Tables through vm::PrintTo (framework/value.h).
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "framework/value.h"
#include "framework/value_json.h"

namespace vmtest {

inline vm::Value asValue(const vm::Value& v) { return v; }
inline vm::Value asValue(const vm::TableRef& t) { return vm::Value(t); }
inline vm::Value asValue(const vm::ConstTableRef& t) { return vm::Value::readOnly(t); }

// A table written as JSON in a test; a text that is no JSON object or list
// fails the test and gives an empty table.
inline vm::TableRef tableFromJson(const std::string& text) {
  auto v = vm::parseJson(text);
  EXPECT_TRUE(v && v->isTable()) << text;
  return v && v->isTable() ? v->asTable() : vm::Table::make();
}

// EXPECT_THAT(actual, DeepEquals(expected)): same content, cycles and all;
// a failure names the first place where they differ. Values, tables and
// read-only views on either side.
MATCHER_P(DeepEquals, expected, "has the same content as " + vm::describe(asValue(expected), 200)) {
  std::string diff = vm::firstDifference(asValue(arg), asValue(expected));
  if (!diff.empty()) *result_listener << "differs at " << diff;
  return diff.empty();
}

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
