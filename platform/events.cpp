/*
 * Keeps one listener list per event name plus an index from listener id to its list, and sends
 * events through the lists. add() fills both; removal, removeAll() and dedupe() must change both
 * together, since count() and keyOf() start from the index while dispatch() walks the lists. Each
 * listener runs inside guard(), so one that throws does not stop the rest. The focus slot is
 * separate state that dispatch() does not read.
 */
#include "platform/events.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "framework/callbacks.h"
#include "platform/display.h"
#include "platform/errors.h"

namespace vm::platform {

namespace {
struct Entry {
  Listener fn;
  const void* key;
};
struct Registry {
  // Lists are never erased (a dispatch may be walking one); emptied ones
  // stay as empty lists.
  std::map<std::string, CallbackList<Entry>> byName;
  // The pointers stay good because std::map never moves its nodes and no name is erased from
  // byName.
  std::unordered_map<ListenerId, CallbackList<Entry>*> listOf;  // id -> its name's list
  ListenerId next = 0;
};
Registry& reg() {
  // Allocated once and never freed, so the registry can still be used while other statics are
  // destroyed at exit.
  static auto* r = new Registry;
  return *r;
}
std::shared_ptr<DisplayObject>& focusRef() {
  static auto* f = new std::shared_ptr<DisplayObject>;
  return *f;
}
}  // namespace

namespace events {

ListenerId add(const std::string& name, Listener fn, const void* key) {
  auto& r = reg();
  // The first id is 1, so 0 names no listener. reset() keeps the counter, so an old id cannot
  // match a newer listener.
  ListenerId id = ++r.next;
  auto& l = r.byName[name];
  l.addWithId(id, {std::move(fn), key});
  r.listOf[id] = &l;
  return id;
}

bool remove(const std::string& name, ListenerId id) {
  auto& r = reg();
  auto it = r.listOf.find(id);
  if (it == r.listOf.end()) return false;
  auto n = r.byName.find(name);
  // An id registered under another name is refused and stays in place: if id 5 belongs to "key",
  // remove("mouse", 5) changes nothing.
  if (n == r.byName.end() || &n->second != it->second) return false;
  r.listOf.erase(it);
  return n->second.remove(id);
}

bool remove(ListenerId id) {
  auto& r = reg();
  auto it = r.listOf.find(id);
  if (it == r.listOf.end()) return false;
  auto* l = it->second;
  r.listOf.erase(it);
  return l->remove(id);
}

std::vector<ListenerId> list(const std::string& name) {
  std::vector<ListenerId> out;
  auto& r = reg();
  auto it = r.byName.find(name);
  if (it != r.byName.end()) it->second.each([&](ListenerId id, const Entry&) { out.push_back(id); });
  return out;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (auto& [n, l] : reg().byName)
    if (!l.empty()) out.push_back(n);
  return out;
}

const void* keyOf(ListenerId id) {
  auto& r = reg();
  auto it = r.listOf.find(id);
  if (it == r.listOf.end()) return nullptr;
  const Entry* e = it->second->find(id);
  return e ? e->key : nullptr;
}

std::size_t count() { return reg().listOf.size(); }

void removeAll(const std::string& name) {
  auto& r = reg();
  auto it = r.byName.find(name);
  if (it == r.byName.end()) return;
  // The index goes first, because clear() loses the ids needed to find its entries.
  it->second.each([&](ListenerId id, const Entry&) { r.listOf.erase(id); });
  it->second.clear();
}

void dedupe() {
  auto& r = reg();
  for (auto& [n, l] : r.byName) {
    std::unordered_set<const void*> seen;
    l.removeIf([&](ListenerId id, const Entry& e) {
      // insert() reports true for a key seen first, which keeps the entry: keys A, B, A lose the
      // third.
      if (!e.key || seen.insert(e.key).second) return false;
      r.listOf.erase(id);
      return true;
    });
  }
}

bool dispatch(Event& e) {
  auto& r = reg();
  auto it = r.byName.find(e.name);
  if (it == r.byName.end() || it->second.empty()) return false;
  // A snapshot walk: listeners added now wait for the next event; removed
  // ones are not called any more. Each listener is called in place.
  const std::string where = e.name;
  bool handled = false;
  it->second.forEach([&](ListenerId, Entry& x) {
    bool h = false;
    // h stays false when the listener throws, so a failed listener does not count as having
    // handled the event.
    guard(where.c_str(), [&] { h = x.fn(e); });
    handled = handled || h;
  });
  return handled;
}

void reset() {
  auto& r = reg();
  for (auto& [n, l] : r.byName) l.clear();
  r.listOf.clear();
}

}  // namespace events

void setFocus(const std::shared_ptr<DisplayObject>& obj) { focusRef() = obj; }
std::shared_ptr<DisplayObject> focus() { return focusRef(); }

}  // namespace vm::platform
