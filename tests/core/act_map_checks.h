// What every generated act map must hold, as a list of the faults found
// (empty: the map holds). The map tests run it over a few hundred seeds,
// the map sweep benchmark over ten thousand.
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/value.h"

namespace vmtest {

// The map tests fill this by position, so the order of the fields matters: act, shortAct, forge,
// then the three squad lists.
struct ActMapExpect {
  int act = 1;
  bool shortAct = false;   // the three-point fourth act
  bool forge = true;       // the run may have a forge point
  vm::ConstTableRef parties, elites, bosses;
};

// Used for membership tests only: duplicates merge, and a null list gives an empty set, so a squad
// looked up in it counts as a fault.
inline std::set<std::string> squadTags(const vm::ConstTableRef& list) {
  std::set<std::string> tags;
  if (list)
    for (const vm::Value& v : list->items()) tags.insert(v.get("tag").asString());
  return tags;
}

// Faults of form, such as a wrong number of points or an id out of place, return at once, because
// the code after them indexes by id without further checks. The others are collected, so one run
// shows them together.
inline std::vector<std::string> actMapFaults(const vm::Table& map, const ActMapExpect& e) {
  using vm::Table;
  using vm::ConstTableRef;
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) { faults.push_back(what); };
  ConstTableRef points = map.tbl("points");
  if (!points) return {"no points"};
  const std::size_t n = points->size();
  // Slot 0 stays null, so an id is its own index here.
  std::vector<const Table*> byId(n + 1, nullptr);
  for (std::size_t i = 1; i <= n; ++i) {
    const Table* p = points->at(i).tablePtr();
    // With ids equal to the 1-based places in the list, the links nxt1 and nxt2 can be used as
    // indices into byId.
    if (!p || p->num("id") != double(i)) return {"point " + std::to_string(i) + " is not the point of its id"};
    byId[i] = p;
  }
  const std::set<std::string> parties = squadTags(e.parties), elites = squadTags(e.elites),
                              bosses = squadTags(e.bosses);
  auto squad = [](const Table& p) { return p.tbl("party") ? p.tbl("party")->str("tag") : std::string(); };
  if (map.num("height") != 500) fault("height");
  if (map.str("tag") != "act" + std::to_string(e.act) + "_tag") fault("tag");
  if (map.has("point")) fault("a point entered");

  if (e.shortAct) {
    if (n != 3) return {"the short act has " + std::to_string(n) + " points"};
    const char* types[] = {"shop", "elite", "boss"};
    for (int i = 1; i <= 3; ++i) {
      const Table& p = *byId[i];
      // Links run from 1 to 2 to 3; the boss, point 3, must read 0 for nxt1.
      if (p.str("ptype") != types[i - 1] || p.num("xi") != i || p.num("ty") != 0 || p.flag("hidden") ||
          p.has("nxt2") || p.has("skull") || p.num("nxt1") != (i < 3 ? i + 1 : 0))
        fault("short act point " + std::to_string(i));
    }
    if (map.num("width") != 400) fault("width");
    if (!elites.count(squad(*byId[2])) || !bosses.count(squad(*byId[3])) || byId[1]->has("party")) fault("squads");
    return faults;
  }

  // 61 is the boss plus 4 rows of 15 columns. The fixed indices and arrays below rely on this
  // count.
  if (n != 61) return {"a full act has " + std::to_string(n) + " points"};
  if (map.num("width") != 1700) fault("width");
  const Table& boss = *byId[1];
  // The boss has id 1 but stands last, in column 16 behind the 15 of the rows, and no link leaves
  // it.
  if (boss.str("ptype") != "boss" || boss.num("xi") != 16 || boss.num("ty") != 0 || boss.has("nxt1") ||
      boss.has("nxt2") || boss.flag("hidden") || boss.num("lvl") != e.act || !bosses.count(squad(boss)))
    fault("boss");

  const int rowTy[] = {-150, -50, 50, 150};
  // Column 0 is left unused so that col indexes directly.
  const Table* grid[4][16] = {};
  int skulls = 0, hiddenShops = 0, hiddenElites = 0, forges = 0;
  for (int r = 0; r < 4; ++r) {
    for (int col = 1; col <= 15; ++col) {
      // Ids run along a row, then on to the next: row 0 holds 2 to 16, row 1 starts at 17, row 3
      // ends at 61.
      const int id = 2 + r * 15 + col - 1;
      const Table& p = *byId[id];
      grid[r][col] = &p;
      const std::string at = "point " + std::to_string(id) + " (row " + std::to_string(r + 1) + ", column " +
                             std::to_string(col) + "): ";
      const std::string type = p.str("ptype");
      if (p.num("xi") != col || p.num("tx") != 100 * col || p.num("ty") != rowTy[r]) fault(at + "position");
      if (std::fabs(p.num("x") - p.num("tx")) > 16 || std::fabs(p.num("y") - p.num("ty")) > 16) fault(at + "jitter");
      // In column 15, id + 1 would be the first point of the next row, such as 17 after 16, so the
      // last column links to the boss instead.
      if (p.num("nxt1") != (col == 15 ? 1 : id + 1)) fault(at + "nxt1");
      // In act 3, columns 1 to 9 are level 3 and columns 10 to 15 level 4.
      if (p.num("lvl") != (col <= 9 ? e.act : e.act + 1)) fault(at + "level");
      const bool hidden = p.flag("hidden");
      if (col == 1 && (type != "battle" || hidden)) fault(at + "column 1 is a visible battle");
      if (col == 9 && (type != "treasure" || hidden)) fault(at + "column 9 is a visible treasure");
      if (col == 15 && (type != "rest" || hidden)) fault(at + "column 15 is a visible rest");
      if ((type == "rest" || type == "elite") && col < 3) fault(at + type + " before column 3");
      if (type == "quest" && !hidden) fault(at + "a visible quest");
      if (type == "rest" && col < 15 && hidden) fault(at + "a hidden rest");
      if (type == "treasure" && col != 9 && !hidden) fault(at + "a visible treasure made by a swap");
      if (type == "forge" && hidden) fault(at + "a hidden forge");
      if (type == "shop" && hidden) ++hiddenShops;
      if (type == "elite" && hidden) ++hiddenElites;
      if (type == "forge") ++forges;
      if (p.flag("skull")) {
        ++skulls;
        if (type != "elite" || hidden) fault(at + "the skull on no visible elite");
      }
      // Only battle points fight.
      const std::string s = squad(p);
      // A hidden elite must carry a squad of the normal list; only a visible one takes its squad
      // from the elites.
      if (type == "battle" && !parties.count(s)) fault(at + "a battle without a normal squad");
      else if (type == "elite" && !(hidden ? parties : elites).count(s)) fault(at + "an elite's squad");
      else if (type != "battle" && type != "elite" && p.has("party")) fault(at + "a " + type + " with a squad");
    }
  }
  if (skulls > 1) fault("more than one skull");
  if (hiddenShops > 1) fault("more than one hidden shop");
  if (hiddenElites > 1) fault("more than one hidden elite");
  // An upper limit only: a run that may have a forge also passes with none.
  if (forges > (e.forge ? 1 : 0)) fault("forges: " + std::to_string(forges));

  for (int r = 0; r < 4; ++r)
    for (int col = 1; col < 15; ++col) {
      // Hidden points count too, since the types are compared without regard to the flag.
      const std::string a = grid[r][col]->str("ptype"), b = grid[r][col + 1]->str("ptype");
      if (a == b && a != "battle")
        fault("two " + a + " points side by side in row " + std::to_string(r + 1) + " at column " + std::to_string(col));
    }

  // Diagonal links: one column on, one row up or down, never crossing.
  auto rowOf = [&](int id) { return id < 2 ? -1 : (id - 2) / 15; };
  for (int r = 0; r < 4; ++r)
    for (int col = 1; col <= 15; ++col) {
      const Table& p = *grid[r][col];
      if (!p.has("nxt2")) continue;
      const int to = static_cast<int>(p.num("nxt2"));
      const int tr = rowOf(to);
      // From id 2 (row 0, column 1) the one legal target is 18: row 1, column 2. The bound of 61
      // matters for id 47 in the last row: 63 would pass the row and column tests as row 4, column
      // 2, and grid[4] would then be read below. Column 15 can have no diagonal, as the remainder
      // never gives a column 16.
      if (to < 2 || to > 61 || std::abs(tr - r) != 1 || (to - 2) % 15 + 1 != col + 1) {
        fault("point " + std::to_string(int(p.num("id"))) + ": a diagonal link to " + std::to_string(to));
        continue;
      }
      const Table& q = *grid[tr][col];
      // q stands beside p, in the row that p's diagonal goes to. With links 2 to 18 and 17 to 3, q
      // is 17 and its nxt2 equals p's nxt1, 3, so the two cross. Such a pair is reported twice,
      // once from each side.
      if (q.num("nxt2") == p.num("nxt1")) fault("crossing links in column " + std::to_string(col));
    }

  // Every point is reached from a first-column point and leads to the boss.
  std::vector<std::vector<int>> next(62);
  for (int id = 1; id <= 61; ++id)
    for (const char* key : {"nxt1", "nxt2"})
      if (byId[id]->has(key)) next[id].push_back(static_cast<int>(byId[id]->num(key)));
  std::vector<bool> reached(62, false);
  std::vector<int> todo;
  for (int r = 0; r < 4; ++r) todo.push_back(2 + r * 15);
  while (!todo.empty()) {
    int id = todo.back();
    todo.pop_back();
    // Wrong links were noted above but did not end the check, so the range is tested again here.
    // Skipping reached points also ends the walk if links form a loop.
    if (id < 1 || id > 61 || reached[id]) continue;
    reached[id] = true;
    for (int to : next[id]) todo.push_back(to);
  }
  for (int id = 1; id <= 61; ++id)
    if (!reached[id]) fault("point " + std::to_string(id) + " is never reached");
  // The mark spreads back from the boss: column 15 gets it through nxt1, which is 1, then column
  // 14 through column 15.
  std::vector<bool> leads(62, false);
  leads[1] = true;
  for (int col = 15; col >= 1; --col)  // links lead to later columns: walk from the right
    for (int r = 0; r < 4; ++r) {
      const int id = 2 + r * 15 + col - 1;
      for (int to : next[id])
        if (to >= 1 && to <= 61 && leads[to]) leads[id] = true;
    }
  for (int id = 2; id <= 61; ++id)
    if (!leads[id]) fault("point " + std::to_string(id) + " does not lead to the boss");
  return faults;
}

}  // namespace vmtest
