/*
 * Holds the data of dynamically typed values: nil, booleans, numbers, text, functions and tables
 * that pair named fields with a list counted from 1. Field names are interned once per process, so
 * a table finds a field by comparing addresses, with a bit mask and, in larger tables, a hash
 * index to shorten the search. Values refer to tables by shared pointer, so copying a Value shares
 * its table and only the copy methods of Table make new ones. Destroying, deep copying, freezing
 * and comparing keep their own lists of pending work, so deep nesting does not use up the call
 * stack. A write to a frozen table is reported to a replaceable handler and then still carried out
 * if that handler returns.
 */
#include "value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <deque>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "value_json.h"

namespace vm {

// ---- Key ------------------------------------------------------------------

namespace {
// The pool of interned names: an open-addressing table of pointers that
// readers probe without a lock. Writers (a name never seen before) take the
// mutex, add the name and, when the table is half full, publish a table of
// twice the size. Tables and names are never freed, so a reader that still
// holds an older table reads valid, if incomplete, data; a miss there is
// settled under the lock.
struct KeySlots {
  // A slot holds the name's hash beside it, so a probe reads one cache line
  // and follows the name only when the hashes agree.
  struct Slot {
    std::atomic<std::size_t> hash{0};
    std::atomic<const detail::KeyData*> data{nullptr};
  };
  // n must be a power of two, because mask = n - 1 stands in for the remainder when a probe wraps
  // round.
  explicit KeySlots(std::size_t n) : mask(n - 1), slots(new Slot[n]) {}
  std::size_t mask;
  std::unique_ptr<Slot[]> slots;

  // The probe ends at the first empty slot, which exists because the pool keeps its tables at most
  // half full. The acquire load pairs with the release store in place(): once the pointer is seen,
  // the hash and the name behind it are seen too.
  const detail::KeyData* find(std::string_view name, std::size_t h) const {
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const detail::KeyData* d = slots[i].data.load(std::memory_order_acquire);
      if (!d) return nullptr;
      if (slots[i].hash.load(std::memory_order_relaxed) == h && d->name == name) return d;
    }
  }
  // Needs the pool's mutex, or a table not yet published, and a name that is not in the table,
  // since duplicates are not checked for.
  void place(const detail::KeyData* d) {
    for (std::size_t i = d->textHash & mask;; i = (i + 1) & mask) {
      if (!slots[i].data.load(std::memory_order_relaxed)) {
        // The hash goes in before the pointer. In the other order a reader could see the new
        // pointer beside the old hash and miss a name that is there.
        slots[i].hash.store(d->textHash, std::memory_order_relaxed);
        slots[i].data.store(d, std::memory_order_release);
        return;
      }
    }
  }
};

struct KeyPool {
  std::atomic<KeySlots*> current{nullptr};
  std::mutex m;
  std::vector<std::unique_ptr<KeySlots>> tables;              // every table ever published
  // A deque does not move its elements when it grows at the end, so the pointers in the slots and
  // in the keys stay valid.
  std::deque<detail::KeyData> names;  // every name, in order of arrival, side by side in memory

  KeyPool() {
    tables.push_back(std::make_unique<KeySlots>(4096));
    current.store(tables.back().get(), std::memory_order_release);
  }
  const detail::KeyData* add(std::string_view name, std::size_t h) {
    std::lock_guard<std::mutex> lock(m);
    KeySlots* t = current.load(std::memory_order_relaxed);
    // Looks again under the lock, as another thread may have added the name since the caller's
    // miss. Without this, one name could get two addresses and its keys would no longer match.
    if (const detail::KeyData* d = t->find(name, h)) return d;
    // With 4096 slots, 2048 names fit; the next gives 2049 * 2 = 4098 > 4096 and a table of 8192
    // is made. It is filled before it is published, so readers do not meet a half-built one.
    if ((names.size() + 1) * 2 > t->mask + 1) {
      tables.push_back(std::make_unique<KeySlots>((t->mask + 1) * 2));
      KeySlots* bigger = tables.back().get();
      for (const auto& d : names) bigger->place(&d);
      current.store(bigger, std::memory_order_release);
      t = bigger;
    }
    // The record must be complete before place() publishes it, because readers use it without the
    // lock.
    detail::KeyData& d = names.emplace_back();
    d.name = std::string(name);
    d.textHash = h;
    t->place(&d);
    return &d;
  }
};
KeyPool& keyPool() {
  // Allocated and not deleted, so keys can still be used while other static objects are being
  // destroyed.
  static KeyPool* pool = new KeyPool();  // lives for the whole process
  return *pool;
}

const Value& nilValue() {
  static const Value v;
  return v;
}
const std::string& emptyString() {
  static const std::string s;
  return s;
}
const TableRef& nullTable() {
  static const TableRef t;
  return t;
}
const FunctionRef& nullFunction() {
  static const FunctionRef f;
  return f;
}

// A whole number usable as a list position, or 0.
std::size_t listPosition(const Value& key) {
  if (!key.isNumber()) return 0;
  double d = key.asNumber();
  // Written as !(d >= 1) so that NaN is refused as well. The upper bound lies below 2^53, where a
  // double still holds whole numbers exactly; 3 gives 3, while 2.5, 0 and -1 give 0.
  if (!(d >= 1) || d > 9.0e15 || std::floor(d) != d) return 0;
  return static_cast<std::size_t>(d);
}
}  // namespace

// Equal names give the same pointer on any thread. A name already known is normally found without
// a lock; a miss goes to add(), which settles it.
const detail::KeyData* Key::intern(std::string_view name) {
  KeyPool& pool = keyPool();
  std::size_t h = std::hash<std::string_view>()(name);
  if (const detail::KeyData* d = pool.current.load(std::memory_order_acquire)->find(name, h)) return d;
  return pool.add(name, h);
}

// Interns the name with "Rnd" added, so "hp" gives "hpRnd", and keeps the result on the key's
// record. Two threads doing this at once store the same pointer, so the race is harmless.
Key Key::makeRnd() const {
  const detail::KeyData* r = intern(d_->name + "Rnd");
  d_->rnd.store(r, std::memory_order_release);
  return Key(r);
}

// ---- Value ----------------------------------------------------------------

Value::Value(TableRef t) {
  // A null reference leaves the value as default-constructed, so code that finds a table here can
  // follow its pointer without a null check.
  if (t) v_ = std::move(t);
}
// The variant holds only the mutable kind of pointer, hence the cast. The const on the returned
// Value steers callers to the const overloads, such as the asTable() that gives a ConstTableRef.
const Value Value::readOnly(const ConstTableRef& t) { return Value(std::const_pointer_cast<Table>(t)); }

Value::Value(Function f) {
  // An empty function is not stored, here or in the constructor below, which is why call() can
  // invoke what it finds without testing it.
  if (f) v_ = FunctionRef(std::make_shared<const Function>(std::move(f)));
}
Value::Value(FunctionRef f) {
  if (f && *f) v_ = std::move(f);
}

std::int64_t Value::asInt(std::int64_t def) const {
  if (!isNumber()) return def;
  double d = std::get<double>(v_);
  if (std::isnan(d)) return def;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// The reference points into this Value, or to a shared empty string for other types; do not keep
// it past a change to the Value. Numbers are not turned into text here.
const std::string& Value::asString() const {
  return isString() ? std::get<std::string>(v_) : emptyString();
}

std::string Value::asString(std::string_view def) const {
  return isString() ? std::get<std::string>(v_) : std::string(def);
}

const TableRef& Value::asTable() {
  return isTable() ? std::get<TableRef>(v_) : nullTable();
}

ConstTableRef Value::asTable() const {
  return isTable() ? ConstTableRef(std::get<TableRef>(v_)) : ConstTableRef();
}

const FunctionRef& Value::asFunction() const {
  return isFunction() ? std::get<FunctionRef>(v_) : nullFunction();
}

Value Value::call(const Args& args) const {
  if (!isFunction()) return Value();
  return (*std::get<FunctionRef>(v_))(args);
}

// Gives nil when this is not a table, so lookups can be chained through missing records.
Value Value::get(const Key& k) {
  Table* t = tablePtr();
  return t ? t->get(k) : Value();
}

const Value Value::get(const Key& k) const {
  const Table* t = tablePtr();
  return t ? t->get(k) : Value();
}

Value Value::at(std::size_t pos) {
  Table* t = tablePtr();
  return t ? t->at(pos) : Value();
}

const Value Value::at(std::size_t pos) const {
  const Table* t = tablePtr();
  return t ? t->at(pos) : Value();
}

// Tables and functions are equal only when they are the same object; deepEqual() compares
// contents. NaN is not equal to itself here.
bool Value::operator==(const Value& o) const { return v_ == o.v_; }

std::string Value::toDisplay() const {
  switch (type()) {
    case Type::Nil: return "nil";
    case Type::Bool: return asBool() ? "true" : "false";
    case Type::Number: return formatNumber(asNumber());
    case Type::String: return asString();
    case Type::Table: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "table: %p", static_cast<const void*>(tablePtr()));
      return buf;
    }
    case Type::Function: return "function";
  }
  return "nil";
}

// ---- Table ----------------------------------------------------------------

// Small records are searched linearly (a pointer compare per field, faster
// than hashing); tables with many fields keep a hash index beside the list:
// one flat array of (key, position) slots, at most half full, probed in
// order from the key's slot. Nothing is allocated per key, so building the
// index of a large table costs time in proportion to its fields.
static constexpr std::size_t kIndexFrom = 16;

// Maps a key's address to its place in fields_. A null key marks a free slot, and there is no
// removal: after a field is erased the index is built anew.
struct Table::Index {
  struct Slot {
    const void* key = nullptr;
    std::uint32_t pos = 0;
  };
  std::vector<Slot> slots;
  // Only a starting value. Shifting 64 bits by 64 is undefined and slots is still empty, so
  // reset() must run before find() or put().
  unsigned shift = 64;
  std::size_t used = 0;

  // Keeps the top bits of the product: with 32 slots the shift is 59, which gives 0 to 31.
  std::size_t home(const void* key) const {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  const Slot* find(const void* key) const {
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.key == key) return &s;
      if (!s.key) return nullptr;
    }
  }
  void put(const void* key, std::uint32_t pos) {
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (!s.key || s.key == key) {
        // Only a new key counts towards used; putting a known key again just changes its position.
        if (!s.key) ++used;
        s = {key, pos};
        return;
      }
    }
  }
  // Room for n keys at most half full.
  void reset(std::size_t n) {
    // 16 fields fit in 32 slots; 17 need 34, so the size becomes 64, bits 6 and the shift 58. Size
    // and shift must change together or home() would point outside the array.
    std::size_t size = 32;
    unsigned bits = 5;
    while (size < n * 2) size *= 2, ++bits;
    slots.assign(size, Slot{});
    shift = 64 - bits;
    used = 0;
  }
};

// Defined here because delete needs the complete type of Index.
void Table::IndexDeleter::operator()(Index* i) const { delete i; }

// The address of the interned text identifies the key, as each name is stored once and stays where
// it is.
static const void* keyId(const Key& k) { return &k.str(); }

// Frees nested tables in a loop. Left to the members' own destructors, a long chain of tables
// would recurse once per level and could overflow the stack.
Table::~Table() {
  std::vector<TableRef> orphans;
  takeOrphans(orphans);
  while (!orphans.empty()) {
    TableRef t = std::move(orphans.back());
    orphans.pop_back();
    // As the last owner, t is about to die, so the tables it alone holds are moved to the list
    // first and its own destructor finds none of them.
    if (t.use_count() == 1) t->takeOrphans(orphans);
    // t goes here; the tables it alone held wait in orphans.
  }
}

// Moves out the nested tables that nothing but this table holds.
void Table::takeOrphans(std::vector<TableRef>& out) {
  auto take = [&out](Value& v) {
    if (auto* ref = std::get_if<TableRef>(&v.v_); ref && ref->use_count() == 1) {
      out.push_back(std::move(*ref));
      // A moved-from reference is null, so the value is made nil rather than left as a table
      // without an object.
      v.v_ = std::monostate();
    }
  };
  for (auto& f : fields_) take(f.second);
  for (auto& x : list_) take(x);
}

Table& Table::operator=(Table&& o) noexcept {
  if (this == &o) return *this;
  if (frozen_) reportFrozenWrite(nullptr);
  // Goes past both old versions, 7 and 3 giving 8, so a version noted earlier from either table
  // does not match the new contents. Whether a table is frozen does not move with the contents.
  std::uint32_t version = std::max(fieldsVersion_, o.fieldsVersion_) + 1;
  fields_ = std::move(o.fields_);
  list_ = std::move(o.list_);
  index_ = std::move(o.index_);
  keyMask_ = std::exchange(o.keyMask_, 0);
  readAsArray = o.readAsArray;
  fieldsVersion_ = version;
  o.fields_.clear();
  o.list_.clear();
  ++o.fieldsVersion_;
  return *this;
}

TableRef Table::list(std::initializer_list<Value> items) {
  TableRef t = make();
  // Stores the items as given, so nils are kept, even at the end, unlike with setAt().
  t->list_.assign(items.begin(), items.end());
  return t;
}

TableRef Table::record(std::initializer_list<Field> fields) {
  TableRef t = make();
  // Going through set() means that a repeated key keeps its last value and a nil value adds no
  // field.
  for (const auto& f : fields) t->set(f.first, f.second);
  return t;
}

// The pointer returned goes stale as soon as a field is added or removed.
const Value* Table::findField(const Key& k) const {
  if (index_) {
    const Index::Slot* s = index_->find(keyId(k));
    return s ? &fields_[s->pos].second : nullptr;
  }
  for (const auto& f : fields_)
    if (f.first == k) return &f.second;
  return nullptr;
}

Value Table::get(const Key& k) {
  const Value* v = find(k);
  return v ? *v : Value();
}

const Value Table::get(const Key& k) const {
  const Value* v = find(k);
  return v ? *v : Value();
}

// Needed after an erase, because the later fields have moved down by one. Below kIndexFrom fields
// the index is dropped and findField() scans the list.
void Table::rebuildIndex() {
  if (fields_.size() < kIndexFrom) {
    index_.reset();
    return;
  }
  if (!index_) index_.reset(new Index());
  index_->reset(fields_.size());
  for (std::uint32_t i = 0; i < fields_.size(); ++i) index_->put(keyId(fields_[i].first), i);
}

// Several keys can share a bit, so removing a field cannot simply clear its bit; the mask is
// gathered again from the fields that remain.
void Table::remask() {
  keyMask_ = 0;
  for (const auto& f : fields_) keyMask_ |= keyBit(f.first);
}

// Storing nil removes the field. A clear bit in keyMask_ proves the key absent, while a set bit
// only says it may be present, so the second half has to search.
void Table::set(const Key& k, Value v) {
  if (frozen_) reportFrozenWrite(&k);
  const std::uint64_t bit = keyBit(k);
  if (!(keyMask_ & bit)) {  // a new key: nothing to look for
    if (v.isNil()) return;  // removing a missing key changes nothing
    ++fieldsVersion_;
    keyMask_ |= bit;
    fields_.emplace_back(k, std::move(v));
    // The index starts at the 16th field with 32 slots. The 17th would need (16 + 1) * 2 = 34, so
    // the index is rebuilt with 64.
    if (index_ && (index_->used + 1) * 2 <= index_->slots.size())
      index_->put(keyId(k), static_cast<std::uint32_t>(fields_.size() - 1));
    else if (fields_.size() >= kIndexFrom)
      rebuildIndex();  // grows the index to twice the fields
    return;
  }
  std::size_t at = fields_.size();
  if (index_) {
    if (const Index::Slot* s = index_->find(keyId(k))) at = s->pos;
  } else {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].first == k) {
        at = i;
        break;
      }
  }
  if (at < fields_.size()) {
    ++fieldsVersion_;
    if (v.isNil()) {
      // Erasing keeps the other fields in the order they were added, at the cost of moving those
      // behind.
      fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(at));
      if (index_) rebuildIndex();
      remask();
    } else {
      fields_[at].second = std::move(v);
    }
    return;
  }
  // Another key had set the same bit, so this key is new after all and is added as above.
  if (v.isNil()) return;
  ++fieldsVersion_;
  keyMask_ |= bit;
  fields_.emplace_back(k, std::move(v));
  if (index_ && (index_->used + 1) * 2 <= index_->slots.size())
    index_->put(keyId(k), static_cast<std::uint32_t>(fields_.size() - 1));
  else if (fields_.size() >= kIndexFrom)
    rebuildIndex();  // grows the index to twice the fields
}

// Text is not converted: a field holding "5" gives def.
double Table::num(const Key& k, double def) const {
  const Value* v = find(k);
  return v && v->isNumber() ? v->asNumber() : def;
}

std::int64_t Table::integer(const Key& k, std::int64_t def) const {
  const Value* v = find(k);
  return v ? v->asInt(def) : def;
}

std::string Table::str(const Key& k, std::string_view def) const {
  const Value* v = find(k);
  return v && v->isString() ? v->asString() : std::string(def);
}

bool Table::flag(const Key& k) const {
  const Value* v = find(k);
  return v && v->truthy();
}

// Strict, unlike flag(): a field that holds 1 or text gives def.
bool Table::boolean(const Key& k, bool def) const {
  const Value* v = find(k);
  return v && v->isBool() ? v->asBool() : def;
}

TableRef Table::tbl(const Key& k) {
  const Value* v = find(k);
  return v && v->isTable() ? const_cast<Value*>(v)->asTable() : TableRef();
}

ConstTableRef Table::tbl(const Key& k) const {
  const Value* v = find(k);
  return v ? v->asTable() : ConstTableRef();
}

// A missing or non-numeric field counts as 0, so adding 3 to a text field replaces it with 3.
void Table::add(const Key& k, double d) {
  const Value* v = find(k);
  set(k, Value((v && v->isNumber() ? v->asNumber() : 0.0) + d));
}

Value Table::getAny(const Value& key) {
  const Value v = std::as_const(*this).getAny(key);
  return v;
}

// Whole numbers within the list read the list; other numbers read the field named by their
// formatted text. A text key "2" means the field "2", not position 2, and keys of other types give
// nil.
const Value Table::getAny(const Value& key) const {
  if (key.isString()) return get(Key(key.asString()));
  if (std::size_t p = listPosition(key)) {
    if (p <= list_.size()) return list_[p - 1];
  }
  if (key.isNumber()) return get(Key(formatNumber(key.asNumber())));
  return Value();
}

void Table::setAny(const Value& key, Value v) {
  if (key.isString()) return set(Key(key.asString()), std::move(v));
  if (std::size_t p = listPosition(key)) {
    // Position size + 1 appends. Larger positions fall through and become a named field, so the
    // list gets no gap.
    if (p <= list_.size() + 1) return setAt(p, std::move(v));
  }
  if (key.isNumber()) set(Key(formatNumber(key.asNumber())), std::move(v));
}

// Positions start at 1; anything outside gives a shared nil. The reference lasts only until the
// list changes.
const Value& Table::at(std::size_t pos) const {
  if (pos < 1 || pos > list_.size()) return nilValue();
  return list_[pos - 1];
}

void Table::setAt(std::size_t pos, Value v) {
  if (pos < 1) return;
  // A position further out ends in set(), which makes its own report, so it is left out here to
  // avoid reporting twice.
  if (frozen_ && pos <= list_.size() + 1) reportFrozenWrite(nullptr);
  if (pos <= list_.size()) {
    // Writing nil at the end also drops the nils before it: [a, nil, b] with position 3 cleared
    // becomes [a]. A nil written in the middle stays, so later items keep their positions.
    list_[pos - 1] = std::move(v);
    while (!list_.empty() && list_.back().isNil()) list_.pop_back();
  } else if (pos == list_.size() + 1) {
    if (!v.isNil()) list_.push_back(std::move(v));
  } else {
    set(Key(std::to_string(pos)), std::move(v));
  }
}

// Out-of-range positions are pulled in: 0 becomes 1, and anything past the end appends. Later
// items move up by one, and a nil is stored like any other value.
void Table::insert(std::size_t pos, Value v) {
  if (frozen_) reportFrozenWrite(nullptr);
  if (pos < 1) pos = 1;
  if (pos > list_.size() + 1) pos = list_.size() + 1;
  list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(pos - 1), std::move(v));
}

Value Table::removeAt(std::size_t pos) {
  // A position outside the list changes nothing, so it returns nil before any frozen report; pop()
  // does the same for an empty list.
  if (pos < 1 || pos > list_.size()) return Value();
  if (frozen_) reportFrozenWrite(nullptr);
  Value v = std::move(list_[pos - 1]);
  list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(pos - 1));
  return v;
}

Value Table::pop() {
  if (list_.empty()) return Value();
  if (frozen_) reportFrozenWrite(nullptr);
  Value v = std::move(list_.back());
  list_.pop_back();
  return v;
}

bool Table::containsItem(const Value& v) const {
  for (const auto& x : list_)
    if (x == v) return true;
  return false;
}

// Leaves out the named fields and shares nested tables with the source. Setting readAsArray makes
// an empty copy still show as a list.
TableRef Table::listCopy() const {
  TableRef t = make();
  t->list_ = list_;
  t->readAsArray = true;
  return t;
}

TableRef Table::shallowCopy() const {
  TableRef t = make();
  t->fields_ = fields_;
  t->keyMask_ = keyMask_;
  t->list_ = list_;
  t->index_.reset();
  // The index belongs to one table alone, so the copy builds its own from the copied fields.
  t->rebuildIndex();
  t->readAsArray = readAsArray;
  return t;
}

TableRef Table::deepCopy() const {
  // Each table is copied whole (fields, positions) and then its nested
  // tables are replaced by their copies, from a list of work rather than by
  // recursion; a table reached twice is copied once, so shared structure
  // and cycles survive.
  std::unordered_map<const Table*, TableRef> seen;
  // The plain pointers hold because the source keeps its nested tables alive and seen keeps the
  // copies alive until the walk ends.
  struct Job {
    const Table* src;
    Table* dst;
  };
  TableRef root = make();
  // Entered before the walk, so a cycle leading back to this table finds the new root.
  seen.emplace(this, root);
  std::vector<Job> todo{{this, root.get()}};
  auto copyOf = [&](Value& v) {
    const Table* nested = std::as_const(v).tablePtr();
    if (!nested) return;
    auto it = seen.find(nested);
    if (it != seen.end()) {
      v = Value(it->second);
      return;
    }
    TableRef c = make();
    seen.emplace(nested, c);
    // The copy is still empty here and is filled when its job comes up; references to it can be
    // handed out already.
    todo.push_back({nested, c.get()});
    v = Value(c);
  };
  while (!todo.empty()) {
    Job j = todo.back();
    todo.pop_back();
    j.dst->readAsArray = j.src->readAsArray;
    j.dst->fields_ = j.src->fields_;
    j.dst->keyMask_ = j.src->keyMask_;
    j.dst->list_ = j.src->list_;
    // The copied fields still point at the source's nested tables until copyOf() swaps each one
    // for its copy.
    for (auto& f : j.dst->fields_) copyOf(f.second);
    for (auto& x : j.dst->list_) copyOf(x);
    j.dst->rebuildIndex();
  }
  return root;
}

// ---- read-only records ---------------------------------------------------

namespace {
// Counted per thread, so a SharedWrite on one thread does not silence reports from another. Being
// a count, it also allows scopes within scopes.
thread_local int sharedWrites = 0;

// An empty key stands for a write to the list part. A test build stops the process; otherwise each
// key is printed once per process and the write goes ahead.
void defaultFrozenWrite(const std::string& key) {
  const char* what = key.empty() ? "its list part" : key.c_str();
#ifdef VM_TEST_BUILD
  std::fprintf(stderr, "write to a read-only shared record: %s\n", what);
  std::abort();
#else
  static std::mutex m;
  static std::unordered_set<std::string>* told = new std::unordered_set<std::string>();
  std::lock_guard<std::mutex> lock(m);
  if (told->insert(key).second) std::fprintf(stderr, "write to a read-only shared record: %s\n", what);
#endif
}

std::atomic<Table::FrozenWriteHandler> frozenWriteHandler{&defaultFrozenWrite};
}  // namespace

Table::SharedWrite::SharedWrite(const char*) { ++sharedWrites; }
Table::SharedWrite::~SharedWrite() { --sharedWrites; }

// Returns the previous handler so that a caller can put it back; null selects the default one.
Table::FrozenWriteHandler Table::onFrozenWrite(FrozenWriteHandler h) {
  return frozenWriteHandler.exchange(h ? h : &defaultFrozenWrite);
}

// Returning from here does not stop the write: the callers carry on with it.
void Table::reportFrozenWrite(const Key* k) const {
  if (sharedWrites > 0) return;
  frozenWriteHandler.load()(k ? k->str() : std::string());
}

void Table::freeze() {
  // Iterative: a record of any depth is marked without deep recursion.
  // Tables marked before are walked again: records added to them since
  // (through a SharedWrite) are marked too.
  std::vector<Table*> todo{this};
  // Lets the walk end when tables refer to each other in a circle.
  std::unordered_set<const Table*> seen{this};
  while (!todo.empty()) {
    Table* t = todo.back();
    todo.pop_back();
    t->frozen_ = true;
    for (auto& f : t->fields_)
      if (Table* n = f.second.tablePtr(); n && seen.insert(n).second) todo.push_back(n);
    for (auto& x : t->list_)
      if (Table* n = x.tablePtr(); n && seen.insert(n).second) todo.push_back(n);
  }
}

// ---- comparing and showing records -----------------------------------------

namespace {
void describeInto(std::string& out, const Value& v, int depth, std::size_t maxChars);

void describeTableInto(std::string& out, const Table& t, int depth, std::size_t maxChars) {
  // The depth limit also ends the output for a table that contains itself. Tables with fields, and
  // empty ones, shorten to {...}; pure lists shorten to [...].
  if (depth >= 4) {
    out += t.fieldCount() || !t.size() ? "{...}" : "[...]";
    return;
  }
  // An empty table shows as [] only when it is marked readAsArray. A table with both parts uses
  // braces and numbers its list items, as in {1: "a", name: "b"}.
  bool list = t.fieldCount() == 0 && (t.size() > 0 || t.readAsArray);
  out += list ? "[" : "{";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ", ";
    first = false;
  };
  for (std::size_t i = 1; i <= t.size() && out.size() < maxChars; ++i) {
    sep();
    if (!list) out += std::to_string(i) + ": ";
    describeInto(out, t.at(i), depth + 1, maxChars);
  }
  for (const auto& [k, v] : t.fields()) {
    if (out.size() >= maxChars) break;
    sep();
    out += k.str() + ": ";
    describeInto(out, v, depth + 1, maxChars);
  }
  out += list ? "]" : "}";
}

void describeInto(std::string& out, const Value& v, int depth, std::size_t maxChars) {
  if (out.size() >= maxChars) return;
  switch (v.type()) {
    case Value::Type::String: out += "\"" + v.asString() + "\""; break;
    case Value::Type::Table: describeTableInto(out, *v.tablePtr(), depth, maxChars); break;
    default: out += v.toDisplay(); break;
  }
}

std::string finish(std::string s, std::size_t maxChars) {
  // The limit counts bytes and the dots come on top, so the result can be maxChars + 3 long.
  if (s.size() > maxChars) s = s.substr(0, maxChars) + "...";
  return s;
}
}  // namespace

std::string describe(const Value& v, std::size_t maxChars) {
  std::string out;
  describeInto(out, v, 0, maxChars);
  return finish(std::move(out), maxChars);
}

void PrintTo(const Value& v, std::ostream* os) { *os << describe(v); }

void PrintTo(const Table& t, std::ostream* os) {
  std::string out;
  describeTableInto(out, t, 0, 2000);
  *os << finish(std::move(out), 2000);
}

// Returns an empty string when the values match, otherwise the path of the first difference found
// and both sides. The order of fields and the readAsArray mark are not compared.
std::string firstDifference(const Value& a, const Value& b) {
  // Work waits on a stack; each piece of work knows its place as a node
  // (parent, key), and a path is spelt out only for the difference found.
  struct Node {
    std::size_t parent;
    const Key* key;   // a field, or
    std::size_t pos;  // a list position
  };
  struct Pending {
    const Value* a;
    const Value* b;
    std::size_t node;
  };
  constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  std::vector<Node> nodes;
  // Climbs from the node to the top, so the keys come out last first and are joined in reverse,
  // giving a path such as items.2.name.
  auto where = [&](std::size_t node) {
    std::vector<std::string> keys;
    for (std::size_t n = node; n != kTop; n = nodes[n].parent)
      keys.push_back(nodes[n].key ? nodes[n].key->str() : std::to_string(nodes[n].pos));
    if (keys.empty()) return std::string("the value");
    std::string path;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) path += (path.empty() ? "" : ".") + *it;
    return path;
  };
  auto child = [&](std::size_t parent, const Key* key, std::size_t pos) {
    nodes.push_back({parent, key, pos});
    return nodes.size() - 1;
  };
  std::vector<Pending> todo{{&a, &b, kTop}};
  struct PairHash {
    std::size_t operator()(const std::pair<const Table*, const Table*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  // A pair met before is already compared or waiting on the stack, so skipping it loses no
  // difference and lets cycles end.
  std::unordered_set<std::pair<const Table*, const Table*>, PairHash> seen;
  while (!todo.empty()) {
    Pending p = todo.back();
    todo.pop_back();
    const Value& x = *p.a;
    const Value& y = *p.b;
    if (x.type() != y.type()) return where(p.node) + ": " + describe(x, 80) + " vs " + describe(y, 80);
    switch (x.type()) {
      case Value::Type::Nil: continue;
      case Value::Type::Bool:
      case Value::Type::String:
        if (x != y) return where(p.node) + ": " + describe(x, 80) + " vs " + describe(y, 80);
        continue;
      case Value::Type::Number: {
        double dx = x.asNumber(), dy = y.asNumber();
        // Two NaNs count as equal here, unlike with ==, so a record holding one matches its own
        // copy.
        if (dx != dy && !(std::isnan(dx) && std::isnan(dy)))
          return where(p.node) + ": " + describe(x) + " vs " + describe(y);
        continue;
      }
      case Value::Type::Function:
        if (x.asFunction() != y.asFunction()) return where(p.node) + ": two different functions";
        continue;
      case Value::Type::Table: break;
    }
    const Table* ta = x.tablePtr();
    const Table* tb = y.tablePtr();
    if (ta == tb || !seen.insert({ta, tb}).second) continue;
    if (ta->size() != tb->size())
      return where(p.node) + ": a list of " + std::to_string(ta->size()) + " vs " + std::to_string(tb->size());
    // Missing keys and list lengths are settled before this table's entries are looked into, so
    // they are reported ahead of differing values in it.
    for (const auto& [k, v] : tb->fields())
      if (!ta->find(k)) return where(child(p.node, &k, 0)) + ": no such key on the left";
    std::size_t firstNew = todo.size();
    for (std::size_t i = 1; i <= ta->size(); ++i) todo.push_back({&ta->at(i), &tb->at(i), child(p.node, nullptr, i)});
    for (const auto& [k, v] : ta->fields()) {
      const Value* w = tb->find(k);
      if (!w) return where(child(p.node, &k, 0)) + ": no such key on the right";
      todo.push_back({&v, w, child(p.node, &k, 0)});
    }
    // The stack takes the last first: turn this table's entries round so
    // the first difference found is the first in reading order.
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(firstNew), todo.end());
  }
  return "";
}

// Equal structures are walked in full; the text of a difference is built only when there is one.
bool deepEqual(const Value& a, const Value& b) { return firstDifference(a, b).empty(); }

}  // namespace vm
