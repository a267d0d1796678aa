/*
 * Helpers for tables, time texts, distances and hit tests, strings and on/off values. The table
 * functions see a table as one sequence, its list positions counted from 1 and then its named
 * fields; length gives the size of that sequence and entryAt reads from it, and the random picks,
 * key lists and re-sorting build on the two. Random functions draw from the generator the caller
 * passes in.
 */
#include "tavikHelper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "log.h"
#include "rng.h"
#include "tavikLang.h"
#include "value_json.h"

namespace vm {

// ---- lists and keyed tables ------------------------------------------------

namespace table {

TableRef shuffle(const TableRef& list, Rng& gen) {
  if (!list) return list;
  auto& items = list->mutableItems();
  for (std::size_t n = items.size(); n >= 2; --n) {
    // The draw runs from 1 to n, hence the -1 on both indexes. Each round settles the last open
    // place and may leave an item where it is; the caller's own list is changed and returned.
    auto k = static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(n)));
    std::swap(items[n - 1], items[k - 1]);
  }
  return list;
}

Value random(const TableRef& list, Rng& gen) {
  if (!list || list->size() == 0) return Value();
  return list->at(static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(list->size()))));
}

// The i-th entry (0-based) in traversal order: list positions, then fields.
static std::pair<Value, Value> entryAt(const Table& t, std::size_t i) {
  // With 3 list items and 2 fields, i = 0 to 2 gives the keys 1 to 3, and i = 3 gives the first
  // field under its name. The caller must keep i below length(t).
  if (i < t.size()) return {Value(static_cast<double>(i + 1)), t.items()[i]};
  const auto& f = t.fields()[i - t.size()];
  return {Value(f.first.str()), f.second};
}

Value randomByIndex(const TableRef& t, Rng& gen) {
  std::size_t n = length(t);
  if (n == 0) return Value();
  return entryAt(*t, static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(n))) - 1).second;
}

Value randomByIndexEx(const TableRef& t, Rng& gen) {
  std::size_t n = length(t);
  if (n == 0) return Value();
  auto e = entryAt(*t, static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(n))) - 1);
  return Table::list({e.first, e.second});
}

Value randomByAttr(const TableRef& list, const Key& field, const Value& value, Rng& gen) {
  if (!list || list->size() == 0) return Value();
  // Each try is an independent draw, so an entry can come up more than once. The cap ends the
  // search when nothing matches, and the result is then nil.
  for (int i = 0; i < 500; ++i) {
    Value v = random(list, gen);
    if (v.get(field) == value) return v;
  }
  return Value();
}

TableRef clone(const TableRef& list) { return list ? list->listCopy() : Table::make(); }
TableRef cloneByAttr(const TableRef& t) { return t ? t->shallowCopy() : Table::make(); }

TableRef cloneEx(const TableRef& list, const std::function<Value(const Value&)>& fn) {
  TableRef out = Table::make();
  if (list)
    for (const auto& v : list->items()) out->push(fn(v));
  return out;
}

TableRef keys(const TableRef& t) {
  TableRef out = Table::make();
  if (!t) return out;
  for (std::size_t i = 0; i < length(t); ++i) out->push(entryAt(*t, i).first);
  return out;
}

TableRef keysEx(const TableRef& t, const TableRef& exclude) {
  TableRef out = Table::make();
  if (!t) return out;
  for (std::size_t i = 0; i < length(t); ++i) {
    Value k = entryAt(*t, i).first;
    // Entries are excluded by key, not by value: a field "gold" in exclude, whatever non-nil value
    // it holds, drops the key "gold".
    if (!exclude || exclude->getAny(k).isNil()) out->push(k);
  }
  return out;
}

std::size_t length(const TableRef& t) { return t ? t->size() + t->fieldCount() : 0; }

std::size_t count(const TableRef& list, const Value& value) {
  if (!list) return 0;
  return static_cast<std::size_t>(std::count(list->items().begin(), list->items().end(), value));
}

void purge(const TableRef& t) {
  if (t) t->clear();
}

void superrandomswap(const TableRef& t, const Key& field, const TableRef& values, Rng& gen) {
  if (!t || !values) return;
  // Matching records trade places only among their own keys, and all other entries stay put. They
  // are collected before anything is written, since writing would overwrite records not yet read.
  // If keys 2, 5 and 7 hold a, b and c and the draws are 3, 1, 1, then a goes to 7, b to 2 and c
  // to 5.
  std::vector<Value> keyList, records;
  for (std::size_t i = 0; i < length(t); ++i) {
    auto [k, v] = entryAt(*t, i);
    if (values->containsItem(v.get(field))) {
      keyList.push_back(k);
      records.push_back(v);
    }
  }
  std::size_t next = 0;
  while (!keyList.empty()) {
    auto pick = static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(keyList.size()))) - 1;
    Value k = keyList[pick];
    keyList.erase(keyList.begin() + static_cast<std::ptrdiff_t>(pick));
    t->setAny(k, records[next++]);
  }
}

static void addInto(Table& t, double d, std::string_view excluded, int depth) {
  if (depth > 64) return;  // a cycle: stop rather than run forever
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The excluded name holds at every depth, and list positions are compared as text, so "2"
    // skips the second item of each nested list too.
    if (excluded == formatNumber(static_cast<double>(i + 1))) continue;
    Value& v = t.mutableItems()[i];
    if (v.isNumber()) {
      double old = v.asNumber();
      v = old + d;
      log(formatNumber(static_cast<double>(i + 1)) + " " + formatNumber(old) + " " + formatNumber(old + d));
    } else if (Table* sub = v.tablePtr()) {
      addInto(*sub, d, excluded, depth + 1);
    }
  }
  // Fields are changed through set() so the table's index stays right.
  std::vector<std::pair<Key, double>> changes;
  for (const auto& [k, v] : t.fields()) {
    if (k.str() == excluded) continue;
    if (v.isNumber()) {
      changes.emplace_back(k, v.asNumber());
    } else if (Table* sub = t.writable(v)) {
      addInto(*sub, d, excluded, depth + 1);
    }
  }
  // The writes wait until the loop above has ended, so the fields do not change while they are
  // being walked.
  for (const auto& [k, old] : changes) {
    t.set(k, old + d);
    log(k.str() + " " + formatNumber(old) + " " + formatNumber(old + d));
  }
}

void add(const TableRef& t, double d, std::string_view excluded) {
  log("<add>");
  if (t) addInto(*t, d, excluded, 0);
  log("</add>");
}

TableRef resortEx(const TableRef& t, const Key& field, bool force) {
  static const Key idKey("id");
  TableRef out = Table::make();
  if (!t) return out;
  std::vector<Value> sorted, rest;
  for (std::size_t i = 0; i < length(t); ++i) {
    auto [k, v] = entryAt(*t, i);
    if (Table* r = v.tablePtr()) {
      // The old key is stored as "id" in the record itself, so the records of the source table
      // change too. Entries that are not tables are left out of the result.
      r->set(idKey, k);
      (r->has(field) ? sorted : rest).push_back(v);
    }
  }
  // A stable sort keeps records with equal values in their traversal order.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Value& a, const Value& b) {
    Value x = a.get(field), y = b.get(field);
    if (x.isNumber() && y.isNumber()) return x.asNumber() < y.asNumber();
    if (x.isString() && y.isString()) return x.asString() < y.asString();
    return x.isNumber() && !y.isNumber();  // mixed kinds: numbers first
  });
  for (auto& v : sorted) out->push(v);
  if (force)
    for (auto& v : rest) out->push(v);
  return out;
}

}  // namespace table

void addVal(const TableRef& record, const Key& field, double n) {
  if (record) record->add(field, n);
}

// ---- clocks -------------------------------------------------------------------


std::int64_t getSeconds() {
  // This is the system's wall clock, so it can jump when the system time is changed.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Splits the seconds into days, hours, minutes and seconds and joins the parts above zero. 93784
// leaves 7384 after 1 day, 184 after 2 hours and 4 after 3 minutes, so the numbers shown are 01,
// 02, 03 and 04, each followed by its unit text; with simple only the day part remains.
std::string get_time_txt(double s, bool simple) {
  if (!std::isfinite(s)) s = 0;
  double d = std::floor(s / (24 * 60 * 60));
  s -= d * 24 * 60 * 60;
  double h = std::floor(s / 3600);
  s -= h * 3600;
  double m = std::floor(s / 60);
  double sec = s - m * 60;
  const double counts[4] = {d, h, m, sec};
  const char* ids[4] = {"days_sc", "hours_sc", "minutes_sc", "seconds_sc"};
  std::string out;
  bool added = false;
  for (int i = 0; i < 4; ++i) {
    // The seconds are shown even at zero when no other part was, so 0 gives "00" with its unit and
    // not an empty text.
    if (!(counts[i] > 0 || (i == 3 && !added))) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02.0f", std::floor(counts[i]));
    if (added) out += ", ";
    out += buf;
    out += get_txt(ids[i]);
    added = true;
    if (simple) break;
  }
  return out;
}

// ---- geometry -------------------------------------------------------------------

double get_dd(Point a, Point b) { return get_dd_ex(a.x, a.y, b.x, b.y); }
// The result is the squared distance, which saves the root when distances are only compared;
// limits must be squared as well.
double get_dd_ex(double x1, double y1, double x2, double y2) {
  return (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
}
Dist distanceEx(double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  return {std::sqrt(dx * dx + dy * dy), dx, dy};
}
Dist distance(Point a, Point b) { return distanceEx(a.x, a.y, b.x, b.y); }
// The first member holds the squared distance here, while distance() puts the real one there.
Dist getDD(Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  return {dx * dx + dy * dy, dx, dy};
}
// The larger of the two axis distances: from (0, 0) to (3, -7) it is 7.
double getRD(Point a, Point b) { return std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)); }

// The rectangle is given by its centre, and points exactly on its edge do not count as hits.
bool hit_test_rec_ex(double cx, double cy, double w, double h, double x, double y) {
  return x > cx - w / 2 && x < cx + w / 2 && y > cy - h / 2 && y < cy + h / 2;
}
bool hit_test_rec(const std::optional<Point>& pos, double w, double h, double x, double y) {
  return pos && hit_test_rec_ex(pos->x, pos->y, w, h, x, y);
}
// dd is the squared radius, so a radius of 20 is passed as 400. A missing position is never hit.
bool hit_test(const std::optional<Point>& pos, double dd, double x, double y) {
  return pos && get_dd_ex(pos->x, pos->y, x, y) < dd;
}
// Zero counts as positive, so the result is never 0.
double sign(double n) { return n < 0 ? -1 : 1; }
// Gives the shorter way round from b to a: 3 and -3 differ by 6, which becomes about -0.28. Only
// one turn is corrected, so both angles should lie within the same full turn.
double dAngleRadian(double a, double b) {
  double d = a - b;
  if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  else if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return d;
}

// ---- strings ----------------------------------------------------------------------

std::vector<std::string> string_split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    if (!s.empty()) out.emplace_back(s);
    return out;
  }
  // "[...]" or "[...]+": a character class (a run of them with "+").
  bool cls = sep.size() >= 3 && sep.front() == '[' &&
             (sep.back() == ']' || (sep.size() >= 4 && sep.substr(sep.size() - 2) == "]+"));
  std::string chars;
  bool run = false;
  if (cls) {
    // The characters between the brackets are taken literally, so a dash is just a dash and not a
    // range.
    run = sep.back() == '+';
    chars = std::string(sep.substr(1, sep.size() - (run ? 3 : 2)));
  }
  // Finds the next separator at or after pos: its start and length.
  auto next = [&](std::size_t pos, std::size_t& len) -> std::size_t {
    if (!cls) {
      len = sep.size();
      return s.find(sep, pos);
    }
    std::size_t at = s.find_first_of(chars, pos);
    if (at == std::string_view::npos) return at;
    std::size_t end = at + 1;
    // With "[, ]+" the text "a, b" gives "a" and "b"; without the plus, the comma and the space
    // separate one by one and leave an empty piece between them.
    if (run) {
      end = s.find_first_not_of(chars, at);
      if (end == std::string_view::npos) end = s.size();
    }
    len = end - at;
    return at;
  };
  std::size_t pos = 0, len = 0;
  for (std::size_t at; (at = next(pos, len)) != std::string_view::npos; pos = at + len) {
    // A separator at the very start makes no empty piece and one at the end adds none, but empty
    // pieces in between are kept: ",a,,b," split at "," gives "a", "" and "b".
    if (!(at == 0 && pos == 0)) out.emplace_back(s.substr(pos, at - pos));
  }
  if (pos < s.size()) out.emplace_back(s.substr(pos));
  return out;
}

std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // If the byte at the cut continues a character, the cut moves back to that character's first
  // byte, so no character is split. A two-byte character with a limit of 1 gives an empty text.
  std::size_t cut = maxBytes;
  // Continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

// Only the number 0 gives false; nil and an empty string give true, so this is not the truthy()
// test used by the next two.
bool numberToBoolean(const Value& v) { return !(v.isNumber() && v.asNumber() == 0); }
std::string booleanToSwitch(const Value& v) { return v.truthy() ? "on" : "off"; }
int booleanToNumber(const Value& v) { return v.truthy() ? 1 : 0; }

// ---- the helper namespace -----------------------------------------------------------

const TableRef& tavik() {
  // Made at the first call and shared by all callers, so what one of them stores in it the others
  // see.
  static const TableRef t = [] {
    TableRef ns = Table::make();
    ns->set("cashedItemsPerEvents", Table::make());
    ns->set("cashedConsPerEvents", Table::make());
    return ns;
  }();
  return t;
}

}  // namespace vm
