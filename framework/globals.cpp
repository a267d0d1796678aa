/*
 * Hands out four program-wide tables, each made on the first call and kept for good, and stores
 * the language listeners as callable values in a list inside vell().
 */
#include "globals.h"

namespace vm {

const TableRef& save_obj() {
  static const TableRef t = Table::make();
  return t;
}

const TableRef& login_obj() {
  static const TableRef t = Table::make();
  return t;
}

const TableRef& settings() {
  static const TableRef t = Table::make();
  return t;
}

void replaceContents(Table& target, const Table& source) {
  // Without this test, clearing the target would empty the source before anything is copied.
  if (&target == &source) return;
  target.clear();
  for (const auto& [k, v] : source.fields()) target.set(k, v);
  for (const auto& v : source.items()) target.push(v);
  target.readAsArray = source.readAsArray;
}

const TableRef& vell() {
  static const TableRef t = Table::make();
  return t;
}

void addLangListener(std::function<void()> fn) {
  static const Key langs("langs");
  TableRef list = vell()->tbl(langs);
  if (!list) {
    list = Table::make();
    vell()->set(langs, list);
  }
  // Wrapped as a Value because the list is an ordinary table; the wrapper ignores its arguments
  // and returns nothing.
  list->push(Value(Function([fn = std::move(fn)](const Args&) {
    if (fn) fn();
    return Value();
  })));
}

void exeLangListeners() {
  TableRef list = vell()->tbl("langs");
  if (!list) return;
  // A listener may register another; walk a copy of the list as it stands.
  TableRef now = list->listCopy();
  for (const auto& f : now->items()) f.call();
}

}  // namespace vm
