/*
 * Turns condition records into typed settings and works out which condition stacks an effect
 * record gives. readConObj copies one catalogue entry into a ConObj, and the tag lists name fixed
 * groups of conditions. ConditionIndex maps key identities to entry positions, so
 * conditionStacksOf can start from the few keys of a record instead of trying every condition.
 * Where the catalogue has no index, conditionStacksByWalk does the same work by walking the whole
 * table. Both paths visit matching entries in table order, because each amount may draw from the
 * shared Rng.
 */
#include "conditions.h"

#include <algorithm>
#include <cstdint>

#include "keys.h"

namespace vm {

ConObj readConObj(const Table& e) {
  ConObj c;
  c.event = e.str(k::event);
  c.event2 = e.str(k::event2);
  c.play = e.tbl(k::play);
  c.once = e.flag(k::once);
  // A missing or non-numeric expire leaves hasExpire unset by this code, so an expiry of 0 stays
  // distinct from having none.
  if (const Value* x = e.find(k::expire); x && x->isNumber()) {
    c.hasExpire = true;
    c.expire = x->asNumber();
  }
  c.expireAtEnd = e.flag(k::expireAtEnd);
  c.debuff = e.flag(k::debuff);
  c.voodoo = e.flag(k::voodoo);
  c.targetSource = e.str(k::target) == "source";
  c.onAdd = e.tbl(k::onAdd);
  c.onExpire = e.tbl(k::onExpire);
  c.stance = e.get(k::stance);
  c.intend = e.flag(k::intend);
  c.refreshallintends = e.flag(k::refreshallintends);
  c.damageable = e.flag(k::damageable);
  c.callback = e.str(k::callback);
  c.hidden = e.flag(k::hidden);
  // msg and number are on unless the record turns them off, so here a missing key means true.
  c.msg = e.boolean(k::msg, true);
  c.number = e.boolean(k::number, true);
  c.hinted = e.flag(k::hinted);
  return c;
}

// The tag becomes part of the file name: "poison" gives "image/mini/_poison.png".
std::string conditionIcon(std::string_view tag) { return "image/mini/_" + std::string(tag) + ".png"; }
std::string conditionHintId(std::string_view tag) { return std::string(tag) + "_hint"; }

const std::vector<std::string_view>& generalConditionTags() {
  static const std::vector<std::string_view> t = {
      "money", "str",  "wristblade", "pain",     "harmed",     "attacked",    "damaged",     "weak",
      "frail", "spike", "boss",      "minion",   "drawless",   "drawpower",   "drawonpower", "armorpiercing"};
  return t;
}

const std::vector<std::string_view>& engineBoundConditionTags() {
  static const std::vector<std::string_view> t = {
      "poison",      "vulnerable",  "vulnerability", "artifact",   "intangible",    "barricade",
      "blur",        "charm",       "charmdouble",   "demon",      "wrath",         "divine",
      "frozen",      "confuse",     "entangled",     "silenceskills", "blinded",    "untargetable",
      "sleep",       "shifted",     "strNext",       "stealmoney", "dmgmultiply",   "doubletap",
      "doubleskill", "doublepower", "doubleplay",    "doubleheavytap", "preventdmg", "freecast",
      "freeattack",  "energysave",  "retaincards",   "retainhand", "cheapretainer", "rebound",
      "upgradenewtempcards", "extrax", "healing",    "scryAdd",    "corruption",    "candleblue",
      "candlered",   "revive",      "lifelink",      "corpseexplosion", "shield",   "protect"};
  return t;
}

const std::vector<std::string_view>& namedConditionTags() {
  static const std::vector<std::string_view> t = {"interrupt", "ignoreHarm", "battlefervor", "focus",
                                                  "petsmax",   "electrodynamics", "maximumpain", "invincible",
                                                  "voodoo"};
  return t;
}

}  // namespace vm

#include "card_obj.h"
#include "catalogue.h"

namespace vm {

namespace {
bool targetsSource(const Table& entry) {
  const Value* t = entry.find(k::target);
  return t && t->isString() && t->asString() == "source";
}
// Multiplying spreads the pointer's bits upwards and the shift keeps only the top ones, so the
// result is already below the table size and needs no mask.
std::size_t slotHash(const void* key, unsigned shift) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift);
}
}  // namespace

// Entries are stored in the table's field order, and their positions later stand for that order.
// Values that are not tables get no position. The index keeps raw pointers to the records, so
// these must outlive it.
ConditionIndex::ConditionIndex(const Table& conditions)
    : source_(&conditions), version_(conditions.fieldsVersion()) {
  for (const auto& [tag, v] : conditions.fields())
    if (const Table* entry = v.tablePtr()) entries_.push_back({tag, entry});
  std::size_t size = 16;
  // bits stays the base-2 logarithm of size, which slotHash relies on. With 100 entries size grows
  // from 16 to 1024, the first power of two not below 800, bits reaches 10 and the shift is 54.
  unsigned bits = 4;
  while (size < entries_.size() * 8) size *= 2, ++bits;
  slots_.assign(size, Slot{});
  shift_ = 64 - bits;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    slotOf(entries_[i].tag.id())->asTag = static_cast<int>(i);
    // One slot can carry both roles, when a key is a condition's tag and also another tag's
    // companion. Two keys per entry fill at most a quarter of the slots.
    slotOf(entries_[i].tag.rnd().id())->asCompanion = static_cast<int>(i);
  }
}

// Finds the key's slot or claims the first empty one, probing onwards and wrapping at the end. The
// loop has no other exit, so the table must keep empty slots.
ConditionIndex::Slot* ConditionIndex::slotOf(const void* key) {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slotHash(key, shift_);; i = (i + 1) & mask) {
    if (slots_[i].key == key) return &slots_[i];
    if (!slots_[i].key) {
      slots_[i].key = key;
      return &slots_[i];
    }
  }
}

// Lookup without claiming: an empty slot proves the key absent, since insertion would have used
// it.
const ConditionIndex::Slot* ConditionIndex::findSlot(const void* key) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slotHash(key, shift_);; i = (i + 1) & mask) {
    if (slots_[i].key == key) return &slots_[i];
    if (!slots_[i].key) return nullptr;
  }
}

std::pair<int, int> ConditionIndex::positionsOf(const Key& key) const {
  const Slot* s = findSlot(key.id());
  return s ? std::pair<int, int>{s->asTag, s->asCompanion} : std::pair<int, int>{-1, -1};
}

std::vector<StackChange> conditionStacksByWalk(const Table& conditions, const Table& record, Rng& gen) {
  std::vector<StackChange> out;
  bool anyRnd = false;
  for (const auto& [key, v] : record.fields()) {
    const std::string& n = key.str();
    // Companion lookups are skipped for records with no key ending in "Rnd"; the bare name "Rnd"
    // does not count.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "Rnd") == 0) anyRnd = true;
  }
  for (const auto& [tag, v] : conditions.fields()) {
    const Table* entry = v.tablePtr();
    if (!entry) continue;
    if (!record.has(tag) && !(anyRnd && record.has(tag.rnd()))) continue;
    double amount = getStatCountingRnd(record, tag, gen);
    if (amount == 0) continue;
    out.push_back({tag.str(), amount, targetsSource(*entry), tag});
  }
  return out;
}

std::vector<StackChange> conditionStacksOf(const Catalogue& cat, const Table& record, Rng& gen) {
  const ConditionIndex* index = cat.conditionIndex();
  if (!index) return conditionStacksByWalk(*cat.conditions, record, gen);
  // The positions of the entries the record's own keys name, then the rule
  // in the map's walk order (the random draws of the counting rule too).
  int found[32];
  // The first 32 positions stay on the stack; only further ones go to the vector.
  std::size_t n = 0;
  std::vector<int> more;
  auto note = [&](int pos) {
    if (pos < 0) return;
    if (n < 32) found[n++] = pos;
    else more.push_back(pos);
  };
  for (const auto& field : record.fields()) {
    auto [asTag, asCompanion] = index->positionsOf(field.first);
    note(asTag);
    note(asCompanion);
  }
  std::vector<StackChange> out;
  // Testing n alone is enough, as more receives nothing until found is full.
  if (n == 0) return out;
  if (!more.empty()) {
    more.insert(more.end(), found, found + n);
    std::sort(more.begin(), more.end());
    // A record holding both a tag and its companion notes the same position twice. Without this
    // step the condition would be counted, and its random amount drawn, twice.
    more.erase(std::unique(more.begin(), more.end()), more.end());
  } else {
    std::sort(found, found + n);
    n = static_cast<std::size_t>(std::unique(found, found + n) - found);
  }
  // Taken only after sorting and merging, since growing the vector would invalidate the pointer.
  const int* begin = more.empty() ? found : more.data();
  const int* end = more.empty() ? found + n : more.data() + more.size();
  for (const int* p = begin; p != end; ++p) {
    const ConditionIndex::Entry& e = index->entries()[static_cast<std::size_t>(*p)];
    double amount = getStatCountingRnd(record, e.tag, gen);
    if (amount == 0) continue;
    out.push_back({e.tag.str(), amount, targetsSource(*e.record), e.tag});
  }
  return out;
}

}  // namespace vm
