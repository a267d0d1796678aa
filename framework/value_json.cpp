/*
 * Reads JSON text into Values and writes Values as JSON text. Reading is event driven: parseJson
 * hands a Builder to nlohmann's SAX parser, the Builder fills tables through a stack of open
 * containers, and the finished root is moved out. Writing walks the Value recursively and appends
 * to one string. Both directions count nesting against kMaxJsonDepth, so text the writer makes is
 * never too deep for the reader.
 */
#include "value_json.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace vm {

// NaN and the infinities are dealt with first because JSON has no spelling for them. After that
// 3.0 gives "3" and 0.1 gives "0.1".
std::string formatJsonNumber(double d) {
  if (std::isnan(d)) return "null";
  if (std::isinf(d)) d = d > 0 ? DBL_MAX : -DBL_MAX;
  char buf[40];
  // Whole numbers below 2^63 are exact as integers; every other number is
  // written in the shortest form that reads back to the same double.
  if (std::floor(d) == d && std::fabs(d) < 9.2e18) {
    // The range test above must come before this cast: converting a double outside long long's
    // range is undefined. The bound 9.2e18 lies just under 2^63, about 9.223e18.
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
    return buf;
  }
  // to_chars writes no terminating zero, so the text is cut at res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

std::string formatNumber(double d) {
  if (std::isnan(d)) return "null";
  if (std::isinf(d)) d = d > 0 ? DBL_MAX : -DBL_MAX;
  char buf[40];
  // The limit decides the look of large whole numbers: 123456789012345 prints in full, while 1e15
  // goes through %.14g and prints "1e+15".
  if (std::floor(d) == d && std::fabs(d) < 1e15) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
  } else {
    std::snprintf(buf, sizeof buf, "%.14g", d);
  }
  return buf;
}

namespace {

// Builds Values straight from nlohmann's SAX events (no DOM in between).
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;
  std::size_t errorOffset = 0;
  // Set when open() refuses a level. The parser reports no parse_error in that case, so parseJson
  // needs this flag to tell the two failures apart.
  bool tooDeep = false;

  bool null() override { return put(Value()); }
  bool boolean(bool b) override { return put(Value(b)); }
  bool number_integer(number_integer_t n) override { return put(Value(static_cast<double>(n))); }
  bool number_unsigned(number_unsigned_t n) override { return put(Value(static_cast<double>(n))); }
  bool number_float(number_float_t d, const string_t&) override { return put(Value(d)); }
  bool string(string_t& s) override { return put(Value(std::move(s))); }
  bool binary(binary_t&) override { return put(Value()); }
  bool start_object(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  // Fills the placeholder that open() pushed; the value that follows, nested table or not, is
  // stored under it by put().
  bool key(string_t& k) override {
    keys_.back() = Key(k);
    return true;
  }
  bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    errorOffset = pos;
    return false;
  }

 private:
  struct Frame {
    TableRef t;
    bool array;
  };
  std::vector<Frame> stack_;
  // Arrays get an entry too, though it is never read, so that stack_ and keys_ grow and shrink
  // together.
  std::vector<Key> keys_;  // the key each open object waits to fill

  bool put(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (f.array) {
      // A null inside an array keeps its position as nothing; trailing
      // nothings are dropped like any list end.
      f.t->mutableItems().push_back(std::move(v));
    } else if (!v.isNil()) {
      // A repeated key replaces the earlier value. A null is skipped instead of stored, so
      // {"a":1,"a":null} keeps 1.
      f.t->set(keys_.back(), std::move(v));
    }
    return true;
  }
  bool open(bool array) {
    // Tests the containers already open: with 512 open, the next one is refused. Returning false
    // makes the parser stop.
    if (stack_.size() >= kMaxJsonDepth) {
      tooDeep = true;
      return false;
    }
    TableRef t = Table::make();
    t->readAsArray = array;
    // The new table goes into its parent before its own frame is pushed. The other way round put()
    // would find the new frame on top and store the table in itself.
    put(Value(t));
    stack_.push_back({t, array});
    keys_.emplace_back(std::string_view());
    return true;
  }
  bool close() {
    Frame& f = stack_.back();
    if (f.array) {
      // [1,null,null] ends with one position, while [null,2] keeps both.
      auto& items = f.t->mutableItems();
      while (!items.empty() && items.back().isNil()) items.pop_back();
    }
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
};

void writeString(std::string& out, const std::string& s) {
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // Validate one UTF-8 sequence; copy it whole or replace its first byte.
    std::size_t len = 0;
    unsigned cp = 0;
    // C0, C1, F5 and above, and stray continuation bytes leave len at 0 and so count as bad. For
    // C3 A9, cp starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    // The length test guards the loop below: a sequence cut off at the end of the text must not be
    // read past it.
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok) {
      // Refuses overlong forms, surrogate halves and anything above U+10FFFF. Two-byte forms need
      // no test, as the lowest lead, C2, already gives 0x80.
      if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
          (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        ok = false;
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Steps one byte only, so the rest is judged afresh: E2 82 41 gives two U+FFFD and then "A".
      ++i;
    }
  }
  out.push_back('"');
}

void newline(std::string& out, int indent, int depth) {
  if (indent < 0) return;
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent * depth), ' ');
}

void writeValue(std::string& out, const Value& v, int indent, int depth) {
  switch (v.type()) {
    case Value::Type::Nil:
    case Value::Type::Function: out += "null"; return;
    case Value::Type::Bool: out += v.asBool() ? "true" : "false"; return;
    case Value::Type::Number: out += formatJsonNumber(v.asNumber()); return;
    case Value::Type::String: writeString(out, v.asString()); return;
    case Value::Type::Table: break;
  }
  // depth counts the tables around this one, so levels 0 to 511 are written and the 513th nested
  // table becomes null. This also ends cycles.
  if (depth >= static_cast<int>(kMaxJsonDepth)) {
    out += "null";
    return;
  }
  const Table& t = *v.tablePtr();
  const char* colon = indent < 0 ? ":" : ": ";
  if (t.fieldCount() == 0 && (t.size() > 0 || t.readAsArray)) {
    if (t.size() == 0) {
      out += "[]";
      return;
    }
    out.push_back('[');
    for (std::size_t i = 1; i <= t.size(); ++i) {
      if (i > 1) out.push_back(',');
      newline(out, indent, depth + 1);
      // Holes and functions are written as null here, since leaving one out would move every later
      // position down.
      writeValue(out, t.at(i), indent, depth + 1);
    }
    newline(out, indent, depth);
    out.push_back(']');
    return;
  }
  bool first = true;
  out.push_back('{');
  // A table with both parts writes its list positions as keys "1".."n".
  for (std::size_t i = 1; i <= t.size(); ++i) {
    // Here the key carries the position, so a hole can simply be left out.
    if (t.at(i).isNil() || t.at(i).isFunction()) continue;
    if (!first) out.push_back(',');
    first = false;
    newline(out, indent, depth + 1);
    writeString(out, std::to_string(i));
    out += colon;
    writeValue(out, t.at(i), indent, depth + 1);
  }
  for (const auto& f : t.fields()) {
    if (f.second.isFunction()) continue;
    if (f.second.isNumber() && std::isnan(f.second.asNumber())) continue;
    if (!first) out.push_back(',');
    first = false;
    newline(out, indent, depth + 1);
    writeString(out, f.first.str());
    out += colon;
    writeValue(out, f.second, indent, depth + 1);
  }
  // When every entry was skipped the object stays "{}" on one line.
  if (!first) newline(out, indent, depth);
  out.push_back('}');
}

}  // namespace

// Where the text first opens more than `depth` arrays and objects.
std::size_t offsetPastDepth(std::string_view text, std::size_t depth) {
  // Scans the text again because the Builder gets no byte position when it refuses a level.
  // Brackets inside quoted texts do not count, and a backslash skips the next character so that an
  // escaped quote does not end the text. With depth 1, "[[" gives 1.
  std::size_t open = 0;
  bool inText = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inText) {
      if (c == '\\') ++i;
      else if (c == '"') inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      if (++open > depth) return i;
    } else if (c == ']' || c == '}') {
      if (open) --open;
    }
  }
  return text.size();
}

std::optional<Value> parseJson(std::string_view text, JsonError* err) {
  Builder b;
  // The last argument asks for the whole input to be used up, so text after the document is an
  // error.
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    if (err) {
      if (b.tooDeep) {
        err->offset = offsetPastDepth(text, kMaxJsonDepth);
        err->message = "parse error at byte " + std::to_string(err->offset) + ": nested deeper than " +
                       std::to_string(kMaxJsonDepth) + " levels";
      } else {
        err->message = b.error.empty() ? "invalid JSON" : b.error;
        err->offset = b.errorOffset;
      }
    }
    return std::nullopt;
  }
  // A document that is just null gives an engaged optional holding nothing, which differs from the
  // nullopt of a failure.
  return std::move(b.root);
}

std::string dumpJson(const Value& v, int indent) {
  std::string out;
  writeValue(out, v, indent, 0);
  return out;
}

}  // namespace vm
