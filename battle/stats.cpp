/*
 * Numbers the stats of a battle and prepares the lookups over its conditions. build walks a
 * condition table once into a Base; shared keeps the latest few under a mutex and hands the same
 * one to later battles as long as the table's signature matches. A StatTable reads that Base
 * without changing it and numbers its own stats after the Base's, so ids from the Base mean the
 * same in each battle that shares it.
 */
#include "battle/stats.h"

#include <deque>
#include <mutex>

#include "content/keys.h"
#include "content/triggers.h"

namespace vm::battle {

namespace {

using Base = StatTable::Base;

// names, condOf and add are indexed by StatId and must grow together. A new stat starts as plain
// (-1) and without a companion; build fills both in later.
StatId internIn(Base& b, const Key& name) {
  auto it = b.ids.find(name);
  if (it != b.ids.end()) return it->second;
  StatId s = static_cast<StatId>(b.names.size());
  b.names.push_back(name);
  b.ids.emplace(name, s);
  b.condOf.push_back(-1);
  b.add.push_back(kNoStat);
  return s;
}

std::shared_ptr<const Base> build(const ConstTableRef& table) {
  auto base = std::make_shared<Base>();
  Base& b = *base;
  b.table = table;
  const Table& conditions = *table;
  internIn(b, k::armor);
  internIn(b, k::dex);
  internIn(b, k::nextCards);
  std::vector<Value> stanceValues;
  for (const auto& [tag, v] : conditions.fields()) {
    const Table* rec = v.tablePtr();
    if (!rec) continue;
    // A record tagged armor gets back the id made above, 0, so it becomes a condition without
    // changing its number.
    StatId s = internIn(b, tag);
    if (b.condOf[s] >= 0) continue;  // armor or dex given a record: keep the first place
    ConditionInfo ci{tag, s, rec, readConObj(*rec), -1, std::nullopt, std::nullopt};
    if (!ci.c.callback.empty()) ci.callback = Key(ci.c.callback);
    // The place this condition takes in conds at the end of the pass. The lists below store it
    // beforehand, so nothing may skip the final push_back in between.
    int index = static_cast<int>(b.conds.size());
    // Groups are numbered by the first appearance of each stance value: values A, B, A give groups
    // 0, 1, 0, and group 0 lists the first and third condition.
    if (!ci.c.stance.isNil()) {
      int g = -1;
      for (std::size_t i = 0; i < stanceValues.size(); ++i)
        if (stanceValues[i] == ci.c.stance) g = static_cast<int>(i);
      if (g < 0) {
        g = static_cast<int>(stanceValues.size());
        stanceValues.push_back(ci.c.stance);
        b.stances.emplace_back();
      }
      ci.stanceGroup = g;
      b.stances[g].push_back(index);
    }
    if (!ci.c.event.empty() && ci.c.event == k::mod_10(tag).str()) ci.mod10 = k::mod_10(tag);
    if (!ci.c.event.empty()) b.byEvent[Key(ci.c.event)].push_back(index);
    // An event2 equal to event is not listed again, or the condition would answer the same event
    // twice.
    if (!ci.c.event2.empty() && ci.c.event2 != ci.c.event) b.byEvent[Key(ci.c.event2)].push_back(index);
    if (ci.c.hasExpire) (ci.c.expireAtEnd ? b.ticksAtEnd : b.ticksAtStart).push_back(index);
    if (ci.c.debuff) b.debuffs.push_back(index);
    if (ci.c.damageable) b.damageables.push_back(index);
    b.condOf[s] = index;
    b.conds.push_back(std::move(ci));
  }
  // Resolved after the conditions, so these names cannot disturb catalogue order: one that is a
  // condition finds its id, the others become plain stats behind them.
  auto& kn = b.known;
  namespace n = ::vm::k;
  auto in = [&](const Key& key) { return internIn(b, key); };
  kn.armor = in(n::armor);
  kn.dex = in(n::dex);
  kn.nextCards = in(n::nextCards);
  kn.str = in(n::str);
  kn.weak = in(n::weak);
  kn.vulnerable = in(n::vulnerable);
  kn.vulnerability = in(n::vulnerability);
  kn.dmgmultiply = in(n::dmgmultiply);
  kn.armorpiercing = in(n::armorpiercing);
  kn.dmgOnce = in(n::dmgOnce);
  kn.intangible = in(n::intangible);
  kn.preventdmg = in(n::preventdmg);
  kn.maximumpain = in(n::maximumpain);
  kn.invincible = in(n::invincible);
  kn.untargetable = in(n::untargetable);
  kn.ignoreHarm = in(n::ignoreHarm);
  kn.healing = in(n::healing);
  kn.shield = in(n::shield);
  kn.sleep = in(n::sleep);
  kn.attacked = in(n::attacked);
  kn.damaged = in(n::damaged);
  kn.pain = in(n::pain);
  kn.harmed = in(n::harmed);
  kn.healed = in(n::healed);
  kn.revive = in(n::revive);
  kn.corpseexplosion = in(n::corpseexplosion);
  kn.minion = in(n::minion);
  kn.poison = in(n::poison);
  kn.artifact = in(n::artifact);
  kn.charm = in(n::charm);
  kn.charmdouble = in(n::charmdouble);
  kn.voodoo = in(n::voodoo);
  kn.blur = in(n::blur);
  kn.barricade = in(n::barricade);
  kn.shifted = in(n::shifted);
  kn.lifelink = in(n::lifelink);
  kn.wrath = in(n::wrath);
  kn.divine = in(n::divine);
  kn.frail = in(n::frail);
  kn.focus = in(n::focus);
  kn.frozen = in(n::frozen);
  kn.confuse = in(n::confuse);
  kn.drawless = in(n::drawless);
  kn.rebound = in(n::rebound);
  kn.retainhand = in(n::retainhand);
  kn.cheapretainer = in(n::cheapretainer);
  kn.interrupt = in(n::interrupt);
  kn.money = in(n::money);
  kn.cards_game = in(n::cards_game);
  kn.exhausted_turn = in(n::exhausted_turn);
  kn.exhausted_battle = in(n::exhausted_battle);
  kn.card_played_this_turn = in(n::card_played_this_turn);
  kn.card_type_all_hand = in(n::card_type_all_hand);
  kn.wristblade = in(n::wristblade);
  kn.scryAdd = in(n::scryAdd);
  kn.stealmoney = in(n::stealmoney);
  kn.extrax = in(n::extrax);
  kn.freecast = in(n::freecast);
  kn.freeattack = in(n::freeattack);
  kn.silenceskills = in(n::silenceskills);
  kn.entangled = in(n::entangled);
  kn.doubleheavytap = in(n::doubleheavytap);
  kn.doubletap = in(n::doubletap);
  kn.doubleskill = in(n::doubleskill);
  kn.doublepower = in(n::doublepower);
  kn.doubleplay = in(n::doubleplay);
  kn.corruption = in(n::corruption);
  kn.candleblue = in(n::candleblue);
  kn.candlered = in(n::candlered);
  kn.upgradenewtempcards = in(n::upgradenewtempcards);
  // Card types start at 1; slot 0 holds kNoStat so that a type can index the arrays directly.
  kn.card_type_played[0] = kn.card_type_hand[0] = kn.cards_game_of[0] = kn.cards_turn_of[0] = kNoStat;
  for (int c = 1; c <= 5; ++c) {
    kn.card_type_played[c] = in(k::card_type_played(c));
    kn.card_type_hand[c] = in(k::card_type_hand(c));
    kn.cards_game_of[c] = in(k::cards_game_of(c));
    kn.cards_turn_of[c] = in(k::cards_turn_of(c));
  }
  // Needs the full list of names, since a companion may be numbered after its stat. It only looks
  // names up: a missing companion is not registered.
  for (StatId s = 0; s < b.names.size(); ++s) {
    auto it = b.ids.find(Key(b.names[s].str() + "Add"));
    b.add[s] = it == b.ids.end() ? kNoStat : it->second;
  }
  return base;
}

// What a condition table holds now: its fields and each record's.
std::uint64_t signature(const Table& t) {
  // Record addresses go into the hash, so a value means something only within the running process.
  std::uint64_t h = 1469598103934665603ull ^ t.fieldsVersion() ^ (t.fieldCount() << 32);
  for (const auto& [tag, v] : t.fields()) {
    const Table* r = v.tablePtr();
    h = (h ^ reinterpret_cast<std::uintptr_t>(r)) * 1099511628211ull;
    h = (h ^ (r ? r->fieldsVersion() : 0)) * 1099511628211ull;
  }
  return h;
}

// The last few tables' bases (each entry keeps its table alive, so an
// address seen again is the same table).
std::shared_ptr<const Base> shared(const ConstTableRef& table) {
  struct Entry {
    const Table* table;
    std::uint64_t signature;
    std::shared_ptr<const Base> base;
  };
  static std::mutex lock;
  static std::deque<Entry> cache;
  const std::uint64_t sig = signature(*table);
  {
    std::lock_guard<std::mutex> g(lock);
    for (const Entry& e : cache)
      if (e.table == table.get() && e.signature == sig) return e.base;
  }
  // Built outside the lock, so other battles are not held up. Two threads may both build the same
  // table; each result stays usable and the later one takes the cache entry.
  std::shared_ptr<const Base> base = build(table);
  std::lock_guard<std::mutex> g(lock);
  // Removes the entry of an older signature, leaving at most one per table. A fifth table then
  // pushes out the entry stored longest ago; battles still using that base hold it themselves.
  std::erase_if(cache, [&](const Entry& e) { return e.table == table.get(); });
  cache.push_front({table.get(), sig, base});
  if (cache.size() > 4) cache.pop_back();
  return base;
}

}  // namespace

// add_ is a copy because intern may link a Base stat to a companion that only this battle has, and
// the Base is shared.
StatTable::StatTable(const ConstTableRef& conditions)
    : base_(shared(conditions ? conditions : ConstTableRef(Table::make()))), add_(base_->add) {}

StatId StatTable::intern(const Key& name) {
  StatId found = find(name);
  if (found != kNoStat) return found;
  // Taken before the push: over a Base of 120 names the first own stat is 120 and sits at
  // names_[0].
  StatId s = static_cast<StatId>(size());
  names_.push_back(name);
  ids_.emplace(name, s);
  // Linked both ways with its "Add" companion.
  StatId companion = find(Key(name.str() + "Add"));
  add_.push_back(companion);
  const std::string& n = name.str();
  // The other direction: when "strAdd" is registered after "str", the entry of "str" is pointed at
  // it here. add_ covers Base and own ids alike, so either kind can be linked.
  if (n.size() > 3 && n.compare(n.size() - 3, 3, "Add") == 0) {
    StatId base = find(Key(std::string_view(n).substr(0, n.size() - 3)));
    if (base != kNoStat) add_[base] = s;
  }
  return s;
}

}  // namespace vm::battle
