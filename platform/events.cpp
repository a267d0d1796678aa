#include "platform/events.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "platform/display.h"
#include "platform/errors.h"

namespace vm::platform {

namespace {
struct Entry {
  ListenerId id;
  Listener fn;
  const void* key;
};
struct Registry {
  std::map<std::string, std::vector<Entry>> byName;
  ListenerId next = 0;
};
Registry& reg() {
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
  ListenerId id = ++r.next;
  r.byName[name].push_back({id, std::move(fn), key});
  return id;
}

bool remove(const std::string& name, ListenerId id) {
  auto& r = reg();
  auto it = r.byName.find(name);
  if (it == r.byName.end()) return false;
  auto& v = it->second;
  auto e = std::find_if(v.begin(), v.end(), [id](const Entry& x) { return x.id == id; });
  if (e == v.end()) return false;
  v.erase(e);
  return true;
}

bool remove(ListenerId id) {
  for (auto& [n, v] : reg().byName) {
    auto e = std::find_if(v.begin(), v.end(), [id](const Entry& x) { return x.id == id; });
    if (e != v.end()) {
      v.erase(e);
      return true;
    }
  }
  return false;
}

std::vector<ListenerId> list(const std::string& name) {
  std::vector<ListenerId> out;
  auto& r = reg();
  auto it = r.byName.find(name);
  if (it != r.byName.end())
    for (auto& e : it->second) out.push_back(e.id);
  return out;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (auto& [n, v] : reg().byName)
    if (!v.empty()) out.push_back(n);
  return out;
}

const void* keyOf(ListenerId id) {
  for (auto& [n, v] : reg().byName)
    for (auto& e : v)
      if (e.id == id) return e.key;
  return nullptr;
}

std::size_t count() {
  std::size_t n = 0;
  for (auto& [k, v] : reg().byName) n += v.size();
  return n;
}

void removeAll(const std::string& name) { reg().byName.erase(name); }

void dedupe() {
  for (auto& [n, v] : reg().byName) {
    std::unordered_set<const void*> seen;
    std::vector<Entry> keep;
    for (auto& e : v) {
      if (e.key && !seen.insert(e.key).second) continue;
      keep.push_back(std::move(e));
    }
    v = std::move(keep);
  }
}

bool dispatch(Event& e) {
  auto& r = reg();
  auto it = r.byName.find(e.name);
  if (it == r.byName.end() || it->second.empty()) return false;
  // Snapshot of ids: listeners added now wait for the next event; removed
  // ones are looked up again before each call.
  std::vector<ListenerId> ids;
  ids.reserve(it->second.size());
  for (auto& x : it->second) ids.push_back(x.id);
  bool handled = false;
  for (ListenerId id : ids) {
    auto& v = r.byName[e.name];
    auto f = std::find_if(v.begin(), v.end(), [id](const Entry& x) { return x.id == id; });
    if (f == v.end()) continue;
    Listener fn = f->fn;  // a copy: the listener may remove itself
    bool h = false;
    guard(e.name.c_str(), [&] { h = fn(e); });
    handled = handled || h;
  }
  return handled;
}

void reset() { reg().byName.clear(); }

}  // namespace events

void setFocus(const std::shared_ptr<DisplayObject>& obj) { focusRef() = obj; }
std::shared_ptr<DisplayObject> focus() { return focusRef(); }

}  // namespace vm::platform
