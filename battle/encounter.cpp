/*
 * Sets up the opposing side when a battle opens. encounter takes one of three ways: chests for a
 * treasure point, the squad stored on the point, or a squad drawn by kind and level. Both squad
 * ways turn tags into catalogue records and pass a copy of each to place, which finds a spot and
 * makes the unit. The draws share the battle's random generator, so their order affects the
 * results. The hero's starting stacks are a separate step that encounter does not call.
 */
#include "battle/encounter.h"

#include <algorithm>
#include <limits>

#include "battle/field.h"
#include "battle/interpreter.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/data_enemies.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/run_content.h"

namespace vm::battle {

namespace {

// The act the run is in (its map's level), 1 when it has no map.
int actOf(const Battle& b) {
  ConstTableRef map = std::as_const(*b.run).tbl(k::map);
  return map ? static_cast<int>(map->num(k::lvl, 1)) : 1;
}

const char* listOf(std::string_view ptype) {
  if (ptype == "boss") return "bosses";
  if (ptype == "elite") return "elites";
  return "parties";
}

// With squads of levels 1, 2 and 4, a wanted level of 3 picks among those of level 2, and a wanted
// level of 0 falls back to level 1. A list without any tables gives nothing.
ConstTableRef drawFrom(Battle& b, const ConstTableRef& list, int wanted) {
  std::vector<ConstTableRef> squads;
  for (const Value& v : list->items())
    if (ConstTableRef s = v.asTable()) squads.push_back(s);
  if (squads.empty()) return nullptr;
  int best = std::numeric_limits<int>::min(), lowest = std::numeric_limits<int>::max();
  for (const auto& s : squads) {
    int l = static_cast<int>(s->num(k::lvl));
    lowest = std::min(lowest, l);
    if (l <= wanted) best = std::max(best, l);
  }
  // `best` still holds its starting minimum when no squad is at or below the wanted level.
  const int level = best == std::numeric_limits<int>::min() ? lowest : best;
  std::erase_if(squads, [&](const ConstTableRef& s) { return static_cast<int>(s->num(k::lvl)) != level; });
  return squads[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(squads.size())) - 1)];
}

void place(Battle& b, TableRef record, bool skull) {
  auto at = nearestFreePlace(b);
  // On a field with no free place the enemy stands three quarters across and halfway down.
  double x = at ? at->first : kFieldWidth * 3 / 4, y = at ? at->second : kFieldHeight / 2;
  UnitId u = addEnemyUnit(b, std::move(record), x, y);
  if (u == kNoUnit || !skull) return;
  // Each enemy gets its own draw, so one skull squad can mix both stacks.
  if (b.rng.unit() > 0.5)
    addStat(b, u, k::shield, 5);
  else
    addStat(b, u, k::protect, 4);
}

void checkEasyEnemy(Battle& b) {
  // A counter at zero or below is left alone.
  if (double n = b.run->num(k::easyenemies); n > 0) b.run->set(k::easyenemies, n - 1);
}

// The order of the pushes is the order of the chests. With `treasureextrarelic` at 2 there are two
// relic chests and the counter drops to 1; `cardontreasure` is only read here, not used up.
void treasure(Battle& b) {
  std::vector<Chest>& loot = b.outcome.loot;
  if (b.run->num(k::cardontreasure) > 0) loot.push_back({"card", 0, std::nullopt});
  if (!b.run->has(k::treasureextrarelic)) b.run->set(k::treasureextrarelic, 0);
  if (double extra = b.run->num(k::treasureextrarelic); extra > 0) {
    loot.push_back({"relic", 3, 1});
    b.run->set(k::treasureextrarelic, extra - 1);
  }
  loot.push_back({"standart", 2, 1});
  loot.push_back({"relic", 3, 1});
  b.ended = true;
  b.flow.endTurnShown = false;
}

}  // namespace

void heroStartingStacks(Battle& b) {
  const UnitId h = b.hero;
  if (h == kNoUnit) return;
  if (ConstTableRef relics = std::as_const(*b.run).tbl(k::relics))
    for (const auto& [tag, held] : relics->fields()) {
      // A relic key can stay in the map with a false value, which does not count as held.
      if (!held.truthy()) continue;
      ConstTableRef r = findRelic(b.cat, tag.str());
      if (!r || !r->has(k::rest)) continue;
      ConstTableRef cond = r->tbl(k::condition);
      ConstTableRef login = cond ? cond->tbl(k::login) : nullptr;
      if (!login) continue;
      // Only the keys of the login table matter: the amount comes from the run's value of the same
      // name, not from the table.
      for (const auto& [name, unused] : login->fields()) addStat(b, h, name, b.run->num(name), h);
    }
  if (b.heroRecord)
    if (ConstTableRef cs = b.heroRecord->tbl(k::conditions))
      for (const auto& [name, v] : cs->fields())
        if (v.isNumber()) addStat(b, h, name, v.asNumber(), h);
}

ConstTableRef drawSquad(Battle& b, std::string_view ptype, int wanted) {
  const char* own = listOf(ptype);
  if (ConstTableRef squad = drawFrom(b, catalogueList(b.cat, own), wanted)) return squad;
  b.services().reportBug("data error", std::string("no squads in ") + own);
  for (const char* other : {"parties", "elites", "bosses"})
    if (ConstTableRef squad = drawFrom(b, catalogueList(b.cat, other), wanted)) return squad;
  return nullptr;
}

void encounter(Battle& b) {
  const Table* point = b.mapPoint.get();
  const std::string ptype = point ? point->str(k::ptype) : std::string();
  // Returns before the countdown at the end, so a treasure point uses up no easy enemy.
  if (ptype == "treasure") {
    treasure(b);
    return;
  }
  const bool skull = point && point->flag(k::skull);
  if (ConstTableRef squad = point ? point->tbl(k::party) : nullptr) {
    const std::string squadTag = squad->str(k::tag);
    TableRef tags = squadUnitsForBattle(b.cat, *squad, b.rng);
    for (const Value& t : tags->items()) {
      ConstTableRef e = t.isString() ? getEnemyObjByTag(b.cat, t.asString(), b.rng) : nullptr;
      if (!e) {
        std::string what = "cant find enemy: " + t.toDisplay() + "/" + squadTag;
        toast(b, "error: " + what);
        b.services().reportBug(what, squadTag);
        // Only the unknown tag is dropped; the rest of the squad is still placed.
        continue;  // the battle goes on without it
      }
      // The copy keeps changes to the unit's own top-level fields, such as its hit points, out of
      // the shared catalogue record.
      place(b, e->shallowCopy(), skull);
    }
  } else {
    // A level on the point counts even when it is 0; only a point without one falls back to the
    // act.
    int wanted = point && point->has(k::lvl) ? static_cast<int>(point->num(k::lvl)) : actOf(b);
    if (ConstTableRef squad = drawSquad(b, ptype, wanted))
      if (ConstTableRef units = squad->tbl(k::units))
        for (const Value& t : units->items())
          if (ConstTableRef e = t.isString() ? getEnemyObjByTag(b.cat, t.asString(), b.rng) : nullptr)
            place(b, e->shallowCopy(), skull);
  }
  checkEasyEnemy(b);
}

}  // namespace vm::battle
