// The game's one dynamic value: nothing, a flag, a number, a text, a table
// or a function. Catalogue records, effect records, action tables, the
// profile, the run and the settings are all tables of these.
//
// A table has keyed fields (string keys, insertion order kept) and a list
// part (positions 1..n). Tables are held by reference: copying a Value that
// holds a table shares the table. Copies of the table itself are explicit
// and the only ones (a Table has no copy constructor or copy assignment):
// listCopy (positions only), shallowCopy (every key, nested tables shared)
// and deepCopy (nothing shared with the source).
//
// A Value is made from nothing, a flag, a number, a text (const char*,
// std::string, std::string_view), a table or a function. A pointer of any
// other kind and a char do not compile.
//
// Reads never insert a key and never throw: a missing key or a value of the
// wrong type gives the caller's default. Storing nothing removes the key.
//
// Const reaches nested tables: a const Table& or a const Value& hands out
// only read-only tables (const Table*, ConstTableRef, const Values), so a
// function given a record to read cannot change what the record holds. A
// copy of a Value is a handle of its own and writes; records the whole game
// shares are therefore also frozen (freeze()) and a write to one is
// reported. Loops over fields() or items() of a table you may change get
// writable nested tables with writable(v) / writableRef(v).
//
// Keys are interned names (class Key). The game's known keys are constants
// in vm::k (content/keys.h): write t.num(k::dmg), not t.num("dmg"). A
// constant costs a pointer compare per field; a key from text hashes the
// text and searches the pool (without a lock once the name is known) at
// every read, and a misspelt text compiles. The counting rule's companion
// of a key is k.rnd() ("dmg" -> "dmgRnd"), made once. The rules code
// (content/, battle/, the run logic of core/) builds no key from literal
// text; a source scan in the tests holds it to that.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vm {

namespace detail {
// One interned name. Made once per distinct text and kept for the whole
// process; its address is the key's identity.
struct KeyData {
  std::string name;
  std::size_t textHash = 0;
  // The counting rule's companion "<name>Rnd", interned on first use.
  mutable std::atomic<const KeyData*> rnd{nullptr};
};
}  // namespace detail

// An interned field name. Comparing and hashing Keys is a pointer
// operation. Building a Key from text hashes the text and finds it in the
// global pool without taking a lock once the name is known; only a name
// never seen before takes the pool's lock to be added.
//
// Code that reads records keeps its keys as constants instead of building
// them from text: the game's known keys (record keys, trigger names,
// condition tags) are constants in vm::k (content/keys.h), so a misspelt
// key does not compile. Each key holds its counting-rule companion:
// k::dmg.rnd() is "dmgRnd", made once and then only read.
class Key {
 public:
  Key(std::string_view name) : d_(intern(name)) {}  // NOLINT: implicit on purpose
  Key(const char* name) : Key(std::string_view(name)) {}
  Key(const std::string& name) : Key(std::string_view(name)) {}

  const std::string& str() const { return d_->name; }
  // The identity of the key: equal for equal keys, distinct otherwise.
  const void* id() const { return d_; }
  bool operator==(const Key& o) const { return d_ == o.d_; }
  bool operator!=(const Key& o) const { return d_ != o.d_; }
  std::size_t hash() const { return std::hash<const void*>()(d_); }
  // The companion key "<name>Rnd" of the counting rule.
  Key rnd() const {
    const detail::KeyData* r = d_->rnd.load(std::memory_order_acquire);
    return r ? Key(r) : makeRnd();
  }

 private:
  explicit Key(const detail::KeyData* d) : d_(d) {}
  static const detail::KeyData* intern(std::string_view name);
  Key makeRnd() const;
  const detail::KeyData* d_;
};

// A key interned once per call site: t.num(VM_KEY("dmg")). Prefer the
// constants of vm::k where the key is a known one.
#define VM_KEY(name) ([]() -> const ::vm::Key& { static const ::vm::Key k_(name); return k_; }())

class Table;
class Value;
using TableRef = std::shared_ptr<Table>;
// A read-only view of a shared table: every nested table read through it is
// read-only too.
using ConstTableRef = std::shared_ptr<const Table>;
using Args = std::vector<Value>;
using Function = std::function<Value(const Args&)>;
using FunctionRef = std::shared_ptr<const Function>;

class Value {
 public:
  enum class Type : std::uint8_t { Nil, Bool, Number, String, Table, Function };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int n) : v_(static_cast<double>(n)) {}
  Value(long n) : v_(static_cast<double>(n)) {}
  Value(long long n) : v_(static_cast<double>(n)) {}
  Value(unsigned n) : v_(static_cast<double>(n)) {}
  Value(unsigned long n) : v_(static_cast<double>(n)) {}
  Value(unsigned long long n) : v_(static_cast<double>(n)) {}
  Value(double n) : v_(n) {}
  Value(float n) : v_(static_cast<double>(n)) {}
  Value(const char* s) : v_(std::string(s)) {}
  // A pointer of any other kind would silently become `true`, and a char a
  // number: neither compiles. Write the text or the number you mean.
  template <class T>
  Value(T*) = delete;
  template <class T, class C>
  Value(T C::*) = delete;
  Value(char) = delete;
  Value(wchar_t) = delete;
  Value(char8_t) = delete;
  Value(char16_t) = delete;
  Value(char32_t) = delete;
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(TableRef t);
  // A Value of a read-only table, for code that reads Values (the JSON
  // writer, comparisons): the result is const, so it hands out no
  // writable table. A read-only view never converts to a Value implicitly.
  static const Value readOnly(const ConstTableRef& t);
  Value(Function f);
  Value(FunctionRef f);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNil() const { return v_.index() == 0; }
  bool isBool() const { return v_.index() == 1; }
  bool isNumber() const { return v_.index() == 2; }
  bool isString() const { return v_.index() == 3; }
  bool isTable() const { return v_.index() == 4; }
  bool isFunction() const { return v_.index() == 5; }

  // The game's truth: nothing and false are false; everything else,
  // 0 and the empty text included, is true.
  bool truthy() const { return !(isNil() || (isBool() && !std::get<bool>(v_))); }
  explicit operator bool() const { return truthy(); }

  // Typed reads with a default for a value of any other type.
  bool asBool(bool def = false) const { return isBool() ? std::get<bool>(v_) : def; }
  double asNumber(double def = 0) const { return isNumber() ? std::get<double>(v_) : def; }
  // The number truncated toward zero; the default for non-numbers and NaN.
  std::int64_t asInt(std::int64_t def = 0) const;
  const std::string& asString() const;  // empty text for non-texts
  std::string asString(std::string_view def) const;
  // The table of a table value, null for others: writable through a Value
  // you may change, read-only through a const one.
  const TableRef& asTable();
  ConstTableRef asTable() const;
  Table* tablePtr() { return isTable() ? std::get<TableRef>(v_).get() : nullptr; }
  const Table* tablePtr() const { return isTable() ? std::get<TableRef>(v_).get() : nullptr; }
  const FunctionRef& asFunction() const;

  // Calls a function value; nothing for any other value.
  Value call(const Args& args = {}) const;

  // Convenience reads through a table value; nothing when this is no table.
  // Read through a const value, what they give is const too.
  Value get(const Key& k);
  const Value get(const Key& k) const;
  Value at(std::size_t pos);  // list position, 1-based
  const Value at(std::size_t pos) const;

  // Same kind and same content: numbers, texts and flags by value, tables
  // and functions by identity.
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

  // A short printable form for console lines ("nil", "true", numbers like
  // the JSON writer, texts as they are, "table: 0x..." for tables).
  std::string toDisplay() const;

 private:
  friend class Table;
  std::variant<std::monostate, bool, double, std::string, TableRef, FunctionRef> v_;
};

class Table {
 public:
  using Field = std::pair<Key, Value>;

  Table() = default;
  // Freeing a table frees the nested tables only it holds level by level,
  // without recursion, so a record of any depth is freed safely.
  ~Table();
  // Copies are explicit (listCopy, shallowCopy, deepCopy): an implicit copy
  // would leave the caller unsure what the copy shares with its source.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  Table(Table&&) noexcept = default;
  // Takes the other table's contents; counts as a change of the fields.
  Table& operator=(Table&& o) noexcept;

  static TableRef make() { return std::make_shared<Table>(); }
  static TableRef list(std::initializer_list<Value> items);
  static TableRef record(std::initializer_list<Field> fields);

  // ---- keyed fields -------------------------------------------------------
  // Reads through a const table give const values: a read-only record hands
  // out no writable nested record.
  const Value* find(const Key& k) const {
    return (keyMask_ & keyBit(k)) ? findField(k) : nullptr;  // most misses end here
  }
  Value get(const Key& k);
  const Value get(const Key& k) const;
  bool has(const Key& k) const { return find(k) != nullptr; }
  // Stores v under k; storing nothing removes the key.
  void set(const Key& k, Value v);
  void remove(const Key& k) { set(k, Value()); }
  const std::vector<Field>& fields() const { return fields_; }
  std::size_t fieldCount() const { return fields_.size(); }
  // Grows at every change of the keyed fields (a key added, replaced or
  // removed): indexes built from a table tell by it that they are stale.
  std::uint32_t fieldsVersion() const { return fieldsVersion_; }

  // Typed reads with defaults (never insert, never throw).
  double num(const Key& k, double def = 0) const;
  std::int64_t integer(const Key& k, std::int64_t def = 0) const;
  std::string str(const Key& k, std::string_view def = "") const;
  bool flag(const Key& k) const;  // truthiness of the field
  bool boolean(const Key& k, bool def = false) const;  // only a real flag counts
  // The nested table of a field; null when absent or not a table.
  TableRef tbl(const Key& k);
  ConstTableRef tbl(const Key& k) const;

  // Adds d to a number field; sets it to d when the field holds no number.
  void add(const Key& k, double d);

  // Generic access by any key value: a whole number 1..n reads the list part,
  // other numbers read the field named by their decimal text.
  Value getAny(const Value& key);
  const Value getAny(const Value& key) const;
  void setAny(const Value& key, Value v);

  // ---- list part (positions 1..n) ---------------------------------------
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty() && fields_.empty(); }
  const Value& at(std::size_t pos) const;  // nothing outside 1..n
  // Position n+1 appends; storing nothing at n shrinks the list; beyond n+1
  // the value is stored as a field named by the number.
  void setAt(std::size_t pos, Value v);
  void push(Value v) {
    if (frozen_) reportFrozenWrite(nullptr);
    list_.push_back(std::move(v));
  }
  void insert(std::size_t pos, Value v);  // 1..n+1; clamps outside
  Value removeAt(std::size_t pos);        // 1..n; nothing outside
  Value pop();                            // removes and returns position n
  const std::vector<Value>& items() const { return list_; }
  // The table of a value read from this table (a field or a list
  // element), writable because this table is: for loops over fields() and
  // items() that change nested records.
  Table* writable(const Value& v) { return const_cast<Table*>(v.tablePtr()); }
  TableRef writableRef(const Value& v) { return v.isTable() ? const_cast<Value&>(v).asTable() : TableRef(); }
  // The list part for changes in place (sorting, moving whole runs).
  std::vector<Value>& mutableItems() {
    if (frozen_) reportFrozenWrite(nullptr);
    return list_;
  }
  bool containsItem(const Value& v) const;

  // ---- copies ------------------------------------------------------------
  TableRef listCopy() const;     // positions 1..n only; elements shared
  TableRef shallowCopy() const;  // every key and position; nested shared
  // Nothing shared with the source: nested tables are copied too; a table
  // reached twice is copied once, so shared structure and cycles survive.
  TableRef deepCopy() const;

  void clear() {
    if (frozen_) reportFrozenWrite(nullptr);
    fields_.clear();
    list_.clear();
    index_.reset();
    keyMask_ = 0;
    ++fieldsVersion_;
  }

  // The JSON writer writes an empty table as {} or [] as it was read;
  // a fresh table writes {}.
  bool readAsArray = false;

  // ---- read-only records ------------------------------------------------
  // Marks this table and every table reachable from it read-only: records
  // that the whole game shares (the catalogue's) once they are built. A
  // later write to one is a fault and is reported (see onFrozenWrite);
  // the write still happens, so play goes on as before. The few writes
  // the rules ask of shared records go through a SharedWrite.
  void freeze();
  bool frozen() const { return frozen_; }
  // Made for the named writes into read-only records (a content pack's
  // cards, the forge's potions ...): while one lives on this thread, writes
  // to read-only tables are not reported.
  class SharedWrite {
   public:
    explicit SharedWrite(const char* why);
    ~SharedWrite();
    SharedWrite(const SharedWrite&) = delete;
    SharedWrite& operator=(const SharedWrite&) = delete;
  };
  // What a report of a write to a read-only table does: the handler gets
  // the key written (empty for the list part). The test build's default
  // prints the key and aborts; other builds print one console line per
  // key. A test main replaces it with a test failure.
  using FrozenWriteHandler = void (*)(const std::string& key);
  static FrozenWriteHandler onFrozenWrite(FrozenWriteHandler h);

 private:
  void reportFrozenWrite(const Key* k) const;
  // One bit of 64 per key: the mask holds the bits of every key present
  // (and maybe of some removed since), so a read of a missing key usually
  // ends at one test instead of a walk over the fields.
  static std::uint64_t keyBit(const Key& k) {
    return std::uint64_t{1} << ((reinterpret_cast<std::uintptr_t>(k.id()) * 0x9E3779B97F4A7C15ull) >> 58);
  }
  void remask();
  const Value* findField(const Key& k) const;
  void takeOrphans(std::vector<TableRef>& out);
  std::uint64_t keyMask_ = 0;
  std::uint32_t fieldsVersion_ = 0;
  bool frozen_ = false;
  void rebuildIndex();

  std::vector<Field> fields_;
  std::vector<Value> list_;
  struct Index;
  struct IndexDeleter {
    void operator()(Index* i) const;
  };
  std::unique_ptr<Index, IndexDeleter> index_;  // built for tables with many fields
};

// ---- comparing and showing records ------------------------------------------
// Same content, where Value's == is identity for tables: numbers (NaN equal
// to NaN), texts and flags by value, functions by identity, tables by their
// keyed fields (in any order) and their list parts (in order). A table met
// again on the same path counts as equal, so cycles end; nothing recurses.
bool deepEqual(const Value& a, const Value& b);
// Where two values first differ ("deck.3.dmg: 6 vs 7", "onUse: no such key
// on the right"), or "" when they are deepEqual.
std::string firstDifference(const Value& a, const Value& b);
// A readable form of a value for messages: texts quoted, nested tables to a
// few levels, cut after maxChars.
std::string describe(const Value& v, std::size_t maxChars = 2000);
// GoogleTest's printers for values and tables (found by argument lookup).
void PrintTo(const Value& v, std::ostream* os);
void PrintTo(const Table& t, std::ostream* os);

}  // namespace vm

template <>
struct std::hash<vm::Key> {
  std::size_t operator()(const vm::Key& k) const noexcept { return k.hash(); }
};
