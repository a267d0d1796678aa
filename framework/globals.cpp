#include "globals.h"

namespace vm {

TableRef& save_obj() {
  static TableRef t = Table::make();
  return t;
}

TableRef& login_obj() {
  static TableRef t = Table::make();
  return t;
}

TableRef& settings() {
  static TableRef t = Table::make();
  return t;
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
