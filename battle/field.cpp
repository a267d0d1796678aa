/*
 * Creates combatants and puts them on the field, answers who stands where, and paces the floating
 * texts above them. A new unit's id is its index in b.all; b.units lists who is on the field, and
 * burying moves an id from there to b.deaths. An enemy record is first prepared by addEnemyUnit,
 * then becomes a unit in makeEnemyUnit, which goes through addUnit as the hero does and gives
 * starting stacks with addStat. Texts wait in the unit's own queue until its clock task shows
 * them.
 */
#include "battle/field.h"

#include <algorithm>

#include "battle/combat.h"
#include "battle/coop.h"
#include "content/keys.h"
#include "battle/stacks.h"
#include "content/data_enemies.h"

namespace vm::battle {

UnitId addUnit(Battle& b, TableRef record, int side, double x, double y, std::string art) {
  auto u = std::make_unique<Unit>();
  u->id = static_cast<UnitId>(b.all.size());
  u->side = side;
  u->record = record ? std::move(record) : Table::make();
  u->art = std::move(art);
  u->x = u->tx = x;
  u->y = u->ty = y;
  u->stacks.assign(b.stats.size(), 0.0);
  u->lastTextMs = b.clock.nowMs();
  if (!u->record->has(k::lives)) u->record->set(k::lives, 0);
  // A record with hpmax 50 and hp 42 starts at pain 8. The slot is written directly because the
  // unit is not in b.all yet, so a function taking its id could not find it.
  u->stacks[b.stats.k().pain] = u->record->num(k::hpmax) - u->record->num(k::hp);
  UnitId id = u->id;
  b.all.push_back(std::move(u));
  b.units.push_back(id);
  b.log.emit(EvUnit{id, true});
  refreshHP(b, id);
  return id;
}

UnitId addHero(Battle& b, std::string art) {
  UnitId id = addUnit(b, b.run, kPlayerSide, kFieldWidth / 2 - 140, kFieldHeight / 2, std::move(art));
  Unit& h = b.unit(id);
  h.isHero = true;
  h.energymax = 0;
  b.hero = id;
  if (TableRef bonus = b.run->tbl(k::herobonus))
    for (const auto& [name, v] : bonus->fields())
      if (v.isNumber()) addStat(b, id, name, v.asNumber());
  return id;
}

UnitId addEnemyUnit(Battle& b, TableRef rec, double x, double y, const Arrival& arrival) {
  if (!rec || coopGuest(b)) return kNoUnit;
  if (rec->has(k::hpadd)) {
    rec->set(k::hp, static_cast<double>(rollEnemyHp(*rec, b.rng)));
    rec->remove(k::hpadd);
  }
  // Taken after the roll and before the easyenemies rule: an enemy that rolled 40 then stands at
  // hp 1 of hpmax 40, and addUnit gives it pain 39.
  rec->set(k::hpmax, rec->get(k::hp));
  if (b.run->num(k::easyenemies) > 0) rec->set(k::hp, 1);
  if (TableRef ini = rec->tbl(k::ini)) rec->set(k::ini, ini->listCopy());
  if (TableRef cards = rec->tbl(k::cards)) rec->set(k::cards, cards->listCopy());
  rec->set(k::userId, "enemy" + std::to_string(++b.nextEnemyNumber));
  TableRef bonus = b.run->tbl(k::enemiesbonus);
  if (!bonus) {
    bonus = Table::make();
    b.run->set(k::enemiesbonus, bonus);
  }
  // Must go before the bonus is used: makeEnemyUnit hands every numeric field of it to addStat, so
  // times would be given as a stack too.
  bonus->remove(k::times);
  if (b.coop) {
    if (arrival.adjust) arrival.adjust(*rec);
    b.coop->postUnit(rec, x, y, arrival);
    return kNoUnit;
  }
  return makeEnemyUnit(b, rec, x, y, *bonus);
}

UnitId makeEnemyUnit(Battle& b, TableRef rec, double x, double y, const Table& bonus) {
  std::string art = rec->str(k::scin, "warrior");
  UnitId id = addUnit(b, rec, kEnemySide, x, y, std::move(art));
  addStat(b, id, b.stats.k().armor, rec->num(k::armor));
  // The record's condition keys, in the catalogue's order (a record holds
  // a few fields, the catalogue many conditions).
  std::vector<std::pair<StatId, double>> starting;
  // Collected first and given after the sort, so addStat does not run while the record's fields
  // are being walked and the order does not depend on how the record was written.
  for (const auto& [key, v] : rec->fields()) {
    if (!v.isNumber()) continue;
    StatId s = b.stats.find(key);
    if (s != kNoStat && b.stats.condition(s)) starting.emplace_back(s, v.asNumber());
  }
  std::sort(starting.begin(), starting.end(), [&](const auto& x, const auto& y) {
    return b.stats.condition(x.first) < b.stats.condition(y.first);
  });
  for (const auto& [s, amount] : starting) addStat(b, id, s, amount);
  for (const auto& [name, v] : bonus.fields())
    if (v.isNumber()) addStat(b, id, name, v.asNumber());
  return id;
}

void buryUnit(Battle& b, UnitId u) {
  auto it = std::find(b.units.begin(), b.units.end(), u);
  if (it == b.units.end() || !b.unit(u).dead) return;
  b.units.erase(it);
  b.deaths.push_back(u);  // its figure stays where it fell
}

std::vector<UnitId> enemiesOf(const Battle& b, int side) {
  std::vector<UnitId> out;
  for (UnitId id : b.units)
    if (b.unit(id).side != side) out.push_back(id);
  return out;
}

std::vector<UnitId> unitsOf(const Battle& b, int side) {
  std::vector<UnitId> out;
  for (UnitId id : b.units)
    if (b.unit(id).side == side) out.push_back(id);
  return out;
}

std::vector<UnitId> minionsOf(const Battle& b, int side) {
  std::vector<UnitId> out;
  for (UnitId id : b.units)
    if (b.unit(id).side == side && b.unit(id).stat(b.stats.k().minion) > 0) out.push_back(id);
  return out;
}

std::optional<std::pair<double, double>> nearestFreePlace(const Battle& b, std::optional<double> fx,
                                                          std::optional<double> fy) {
  double x = fx.value_or(b.fieldW * 3 / 4), y = fy.value_or(b.fieldH / 2);
  static constexpr double offsets[] = {80, -80, 160, -160, 240, -240};
  for (double dx : offsets) {
    double cx = x + dx, cy = y;
    bool taken = false;
    for (UnitId id : b.units) {
      const Unit& u = b.unit(id);
      // Compares squared distances, which saves a root. A unit off by (10, 9) gives 181 and blocks
      // the place; one off by (10, 10) gives 200 and does not.
      auto near = [&](double px, double py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) < 200; };
      if (near(u.x, u.y) || (u.walking && near(u.tx, u.ty))) {
        taken = true;
        break;
      }
    }
    if (!taken) return std::make_pair(cx, cy);
  }
  return std::nullopt;
}

// ---- floating texts ---------------------------------------------------------

namespace {

// Kinds that share a merge word: a revival by a life merges with healing.
TextKind mergeClass(TextKind k) { return k == TextKind::Revive ? TextKind::Heal : k; }

bool numeric(TextKind k) {
  switch (k) {
    case TextKind::Damage:
    case TextKind::Poison:
    case TextKind::Harm:
    case TextKind::Heal:
    case TextKind::Revive:
    case TextKind::Stack: return true;
    default: return false;
  }
}

void pumpTexts(Battle& b, UnitId id);

void schedulePump(Battle& b, UnitId id) {
  Unit& u = b.unit(id);
  if (u.texts.empty() || u.textPump) return;  // one pump at a time
  // With the last text at 1000 ms, a pace of 300 and the clock at 1200, the wait is 100 ms. It is
  // zero or negative once the pace has passed.
  std::int64_t wait = u.lastTextMs + b.durations.of(Dur::TextPace) - b.clock.nowMs();
  u.textPump = b.clock.after(wait, [&b, id] { pumpTexts(b, id); });
}

void pumpTexts(Battle& b, UnitId id) {
  Unit& u = b.unit(id);
  // Cleared before the next schedulePump, which takes a nonzero handle for a pump still pending
  // and would leave the rest of the queue waiting.
  u.textPump = 0;
  if (u.texts.empty()) return;
  FloatText t = u.texts.front();
  u.texts.erase(u.texts.begin());
  u.lastTextMs = b.clock.nowMs();
  b.log.emit(EvText{id, t.kind, t.number,
                    t.stat == kNoStat ? std::nullopt : std::optional<Key>(b.stats.name(t.stat))});
  schedulePump(b, id);
}

}  // namespace

void addText(Battle& b, UnitId id, TextKind kind, double number, StatId stat, bool merge) {
  Unit& u = b.unit(id);
  merge = merge && numeric(kind);
  if (merge)
    for (auto it = u.texts.rbegin(); it != u.texts.rend(); ++it)
      if (it->play == b.playNumber && mergeClass(it->kind) == mergeClass(kind) && it->stat == stat) {
        it->number += number;
        return;
      }
  u.texts.push_back({kind, number, stat, merge ? b.playNumber : -1});
  schedulePump(b, id);
}

std::size_t textsWaiting(const Battle& b) {
  std::size_t n = 0;
  for (const auto& u : b.all) n += u->texts.size();
  return n;
}

void clearTexts(Battle& b, UnitId id) {
  Unit& u = b.unit(id);
  u.texts.clear();
  // The pending pump is cancelled and its handle zeroed together: a handle left behind would stop
  // schedulePump from starting one for the next text.
  if (u.textPump) b.clock.cancel(u.textPump);
  u.textPump = 0;
}

void clearFloodedTexts(Battle& b) {
  if (textsWaiting(b) <= 10) return;
  for (const auto& u : b.all) clearTexts(b, u->id);
}

}  // namespace vm::battle
