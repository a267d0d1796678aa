// JSON at the edges: files and network. Inside the game everything is a
// vm::Value; these turn texts into values and back.
//
// Stored forms are kept exact: a number reads back as the same number.
// Whole numbers are written without ".0" (as integers below 2^63), other
// numbers in the shortest form that reads back the same; NaN is written as
// null and infinities as the largest finite number; a table with only a list part is an array,
// any other a JSON object; an empty table is written as it was read ({} or
// []). Texts are kept as bytes; a byte sequence that is not valid UTF-8 is
// written with each bad byte replaced by U+FFFD, so a save never fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "value.h"

namespace vm {

// The display form of a number, for texts the player sees and console
// lines: whole numbers below 1e15 as integers, others with 14 significant
// digits (like printf's %.14g).
std::string formatNumber(double d);
// The exact form the JSON writer uses.
std::string formatJsonNumber(double d);

// The deepest nesting of arrays and objects the writer writes and the
// reader accepts.
inline constexpr std::size_t kMaxJsonDepth = 512;

struct JsonError {
  std::string message;
  std::size_t offset = 0;
};

// Parses one JSON document. On a syntax error, or nesting deeper than
// kMaxJsonDepth, gives nothing and, when err is given, the reason. JSON null
// reads as nothing (an absent key).
std::optional<Value> parseJson(std::string_view text, JsonError* err = nullptr);

// indent < 0: compact; otherwise pretty with that many blanks a level.
// Functions are left out; a table nested deeper than kMaxJsonDepth levels
// (a cycle) is cut there and written as null.
std::string dumpJson(const Value& v, int indent = -1);

}  // namespace vm
