/*
 * Turns texts and numbers into record keys. The fixed names are gathered once from the header's
 * macro list, and lookup by text goes through a map built over that same list. Numbered names come
 * from small tables, one per function, filled on that function's first call. A number outside its
 * table still gives a key, made on that call.
 */
#include "keys.h"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include "triggers.h"

namespace vm::k {

const std::vector<Key>& all() {
  static const std::vector<Key> keys = {
#define VM_LIST_KNOWN_KEY(name) name,
      VM_KNOWN_KEYS(VM_LIST_KNOWN_KEY)
#undef VM_LIST_KNOWN_KEY
          class_,
  };
  return keys;
}

const Key* known(std::string_view name) {
  // Built on the first lookup. The stored pointers lead into the static vector behind all(), which
  // never changes once made, so callers may keep them.
  static const std::unordered_map<std::string_view, const Key*> byName = [] {
    std::unordered_map<std::string_view, const Key*> m;
    for (const Key& key : all()) m.emplace(key.str(), &key);
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

namespace {
template <class Make, std::size_t... I>
std::array<Key, sizeof...(I)> makeKeys(Make make, std::index_sequence<I...>) {
  return {Key(make(static_cast<int>(I)))...};
}
// Keys of a pattern over 0..N-1, made once; a number outside gives a key
// made on the call.
template <std::size_t N, class Make>
Key fromTable(int i, Make make) {
  // This table belongs to one pair of N and Make, so two calls passing the same functor type and N
  // would share it.
  static const std::array<Key, N> made = makeKeys(make, std::make_index_sequence<N>());
  if (i >= 0 && static_cast<std::size_t>(i) < N) return made[static_cast<std::size_t>(i)];
  return Key(make(i));
}
}  // namespace

// Each function keeps its own table: the lambda type differs per call site.
Key seatMark(int seat) {
  return fromTable<9>(seat, [](int i) { return "_p" + std::to_string(i); });
}
Key played(int c) {
  return fromTable<6>(c, [](int i) { return trig::played(i); });
}
Key enemy_played(int c) {
  return fromTable<6>(c, [](int i) { return trig::enemy_played(i); });
}
Key played_cards(int n) {
  return fromTable<7>(n, [](int i) { return trig::played_cards(i); });
}
Key played_ctype_x(int c, int n) {
  // Both numbers are checked before they are packed into one index. Otherwise c = 1, n = 7 would
  // become 13, the slot of c = 2, n = 1, and return the wrong key.
  if (c < 0 || c > 5 || n < 0 || n > 5) return Key(trig::played_ctype_x(c, n));
  return fromTable<36>(c * 6 + n, [](int i) { return trig::played_ctype_x(i / 6, i % 6); });
}
Key addedCtype(int c) {
  return fromTable<6>(c, [](int i) { return trig::addedCtype(i); });
}
Key cards_game_of(int c) {
  return fromTable<6>(c, [](int i) { return trig::cards_game_of(i); });
}
Key cards_turn_of(int c) {
  return fromTable<6>(c, [](int i) { return trig::cards_turn_of(i); });
}
Key card_type_played(int c) {
  return fromTable<6>(c, [](int i) { return trig::card_type_played(i); });
}
Key card_type_hand(int c) {
  return fromTable<6>(c, [](int i) { return trig::card_type_hand(i); });
}
Key mod_10(const Key& tag) { return Key(trig::mod_10(tag.str())); }
Key summoned(std::string_view petTag) { return Key(trig::summoned(petTag)); }

}  // namespace vm::k
