/*
 * Generates an act's map of linked points and hands it to the run. map_rebuild heals the run,
 * makes sure a map record exists and calls buildActMap, which resets the record and lets a Builder
 * fill it. For a full act the Builder lays out the points first, then changes their types by
 * swaps, gives visible elites new squads and last adds the diagonal links; the position index,
 * filled as points are added, answers the neighbour lookups of the later steps. All chance comes
 * from one generator passed along by reference, so an added, dropped or moved draw changes what is
 * drawn after it.
 */
#include "core/act_map.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "content/data_enemies.h"
#include "content/keys.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "framework/globals.h"

namespace vm {

namespace {

constexpr int kSquadRedraws = 500;
constexpr std::array<int, kMapRows> kRowTy = {-150, -50, 50, 150};

// The grid position index: (tx, ty) -> point, for columns 0..17 and the
// five lines the generator uses (the four rows and the boss's line).
class PositionIndex {
 public:
  void clear() { cells_.fill(nullptr); }
  void put(int tx, int ty, Table* p) {
    if (int i = slot(tx, ty); i >= 0) cells_[static_cast<std::size_t>(i)] = p;
  }
  Table* at(int tx, int ty) const {
    int i = slot(tx, ty);
    return i >= 0 ? cells_[static_cast<std::size_t>(i)] : nullptr;
  }

 private:
  static constexpr int kCols = kBossColumn + 2;
  // Five lines per column, so tx 300 and ty 50 give 3 * 5 + 3 = 18. Off-grid positions give -1,
  // which put ignores and at turns into null; callers can therefore look past the map's edges
  // without checking.
  static int slot(int tx, int ty) {
    if (tx < 0 || tx % 100 != 0 || tx / 100 >= kCols) return -1;
    int line;
    switch (ty) {
      case -150: line = 0; break;
      case -50: line = 1; break;
      case 0: line = 2; break;
      case 50: line = 3; break;
      case 150: line = 4; break;
      default: return -1;
    }
    return (tx / 100) * 5 + line;
  }
  std::array<Table*, kCols * 5> cells_{};
};

struct Builder {
  Table& map;
  TableRef points;
  int act;
  const ActMapSources& src;
  Rng& gen;
  PositionIndex index;

  Table* add(int id, const char* type, int lvl, int column, int ty, bool hidden, int nxt1) {
    const std::string ptype = type;
    const int tx = 100 * column;
    map.set(k::width, std::max(map.num(k::width), static_cast<double>(tx + 100)));
    // This overrides the caller's level only for points created with these types. One that becomes
    // an elite or quest in swap keeps the level of its column, so an elite in column 12 of act 2
    // has level 3.
    if (ptype == "boss" || ptype == "elite" || ptype == "quest") lvl = act;
    TableRef p = Table::make();
    p->set(k::id, id);
    p->set(k::ptype, ptype);
    p->set(k::lvl, lvl);
    p->set(k::xi, column);
    p->set(k::tx, tx);
    p->set(k::ty, ty);
    p->set(k::x, tx + gen.range(-16, 16));
    p->set(k::y, ty + gen.range(-16, 16));
    if (nxt1 > 0) p->set(k::nxt1, nxt1);
    p->set(k::hidden, hidden);
    points->push(p);
    index.put(tx, ty, p.get());
    TableRef squad;
    if (ptype == "battle") squad = chooseSquad(src.parties, lvl, 201, 201, gen);
    else if (ptype == "elite") squad = chooseSquad(src.elites, lvl, 201, 101, gen);
    else if (ptype == "boss") squad = chooseSquad(src.bosses, lvl, 201, 101, gen);
    if (squad) p->set(k::party, squad);
    return p.get();
  }

  Table* neighbour(const Table& p, int dx) const {
    return index.at(static_cast<int>(p.num(k::tx)) + 100 * dx, static_cast<int>(p.num(k::ty)));
  }

  enum class Hide { All, First, None };
  // Picks up to `count` points at random and retypes them. Each candidate is taken out when drawn,
  // even if it is turned down for having a neighbour of the new type, so none is tried twice and
  // fewer than `count` may change.
  void swap(const char* from, const char* to, int count, int fromColumn, Hide hide) {
    std::vector<Table*> candidates;
    for (const Value& v : points->items()) {
      Table* p = points->writable(v);
      if (p->str(k::ptype) == from && p->num(k::xi) >= fromColumn) candidates.push_back(p);
    }
    const std::string toType = to;
    const bool fights = toType == "battle" || toType == "elite";
    int hiddenLeft = hide == Hide::All ? count : hide == Hide::First ? 1 : 0;
    for (int pass = 0; count > 0 && pass < 501; ++pass) {
      if (candidates.empty()) {
        --count;
        continue;
      }
      auto at = candidates.begin() + (gen.upTo(static_cast<std::int64_t>(candidates.size())) - 1);
      Table* p = *at;
      candidates.erase(at);
      bool besideOne = false;
      for (int dx : {-1, 1})
        if (const Table* n = neighbour(*p, dx); n && n->str(k::ptype) == toType) besideOne = true;
      if (besideOne) continue;
      p->set(k::ptype, toType);
      p->set(k::hidden, hiddenLeft > 0);
      if (hiddenLeft > 0) --hiddenLeft;
      if (!fights) p->remove(k::party);
      --count;
    }
  }

  void shortAct() {
    add(1, "shop", act, 1, 0, false, 2);
    add(2, "elite", act, 2, 0, false, 3);
    add(3, "boss", act, 3, 0, false, 0);
  }

  void fullAct() {
    add(1, "boss", act, kBossColumn, 0, false, 0);
    int id = 2;
    for (int ty : kRowTy) {
      int hiddenRun = 0;  // hidden points side by side just before this one
      for (int col = 1; col <= kMapColumns; ++col, ++id) {
        const int lvl = col <= kTreasureColumn ? act : act + 1;
        const int next = col == kMapColumns ? 1 : id + 1;
        Table* p;
        if (col == 1) p = add(id, "battle", lvl, col, ty, false, next);
        else if (col == kTreasureColumn) p = add(id, "treasure", lvl, col, ty, false, next);
        else if (col == kMapColumns) p = add(id, "rest", lvl, col, ty, false, next);
        else {
          bool hidden = gen.range(0, 2) == 0;
          if (hiddenRun >= 3) hidden = false;
          p = add(id, "battle", lvl, col, ty, hidden, next);
        }
        hiddenRun = p->flag(k::hidden) ? hiddenRun + 1 : 0;
      }
    }

    // Quests come first because four of the later swaps draw from them, using up to 6 + 4 + 4 + 1
    // = 15.
    swap("battle", "quest", static_cast<int>(gen.range(19, 21)), 2, Hide::All);
    swap("quest", "rest", static_cast<int>(gen.range(5, 6)), 3, Hide::None);
    swap("battle", "elite", static_cast<int>(gen.range(4, 5)), 3, Hide::First);
    swap("quest", "shop", static_cast<int>(gen.range(3, 4)), 2, Hide::First);
    swap("quest", "treasure", static_cast<int>(gen.range(3, 4)), 2, Hide::All);
    swap("quest", "forge", src.forgerest ? 0 : 1, 2, Hide::None);

    // Visible elites fight an elite squad; a hidden one keeps its battle's.
    std::vector<Table*> visibleElites;
    for (const Value& v : points->items()) {
      Table* p = points->writable(v);
      if (p->str(k::ptype) != "elite" || p->flag(k::hidden)) continue;
      visibleElites.push_back(p);
      if (TableRef squad = chooseSquad(src.elites, static_cast<int>(p->num(k::lvl)), 301, 201, gen))
        p->set(k::party, squad);
    }
    if (src.skull && !visibleElites.empty())
      visibleElites[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(visibleElites.size())) - 1)]
          ->set(k::skull, true);

    for (int col = 1; col <= kMapColumns; ++col) {
      for (int ty : kRowTy) {
        Table* p = index.at(100 * col, ty);
        if (!p || gen.unit() <= 0.6) continue;
        // From the outer rows this can point off the grid, as -150 - 100 = -250 does; the lookups
        // then give null and no link is made.
        const int target = gen.unit() > 0.5 ? ty - 100 : ty + 100;
        const Table* beside = index.at(100 * col, target);
        const Table* rowNext = index.at(100 * (col + 1), ty);
        // Rows are handled in rising ty, so only a link towards the row before can meet one
        // already made: if column 3 at -150 leads to column 4 at -50, then column 3 at -50 may not
        // lead to column 4 at -150. The break also ends this column for the rows still to come.
        if (beside && rowNext && beside->get(k::nxt2) == rowNext->get(k::id)) break;  // the links would cross
        if (const Table* q = index.at(100 * (col + 1), target)) p->set(k::nxt2, q->get(k::id));
      }
    }
  }
};

}  // namespace

TableRef chooseSquad(const ConstTableRef& list, int wanted, int firstDrop, int nextDrop, Rng& gen) {
  if (!list || list->size() == 0) return nullptr;
  auto draw = [&] { return list->at(static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(list->size())))).asTable(); };
  ConstTableRef squad = draw();
  // With firstDrop 301 and nextDrop 201 the wanted level falls at most once, since 301 + 201 = 502
  // is past the limit; with 201 and 101 it can fall at redraws 201, 302 and 403. The limit makes
  // the loop end even when no squad has the level.
  for (int redraws = 0; redraws < kSquadRedraws && !(squad && squad->num(k::lvl) == wanted);) {
    squad = draw();
    ++redraws;
    if (redraws == firstDrop || (redraws > firstDrop && (redraws - firstDrop) % nextDrop == 0)) --wanted;
  }
  return squad ? squad->deepCopy() : nullptr;
}

ActMapSources actMapSources() {
  const Table& run = *login_obj();
  ActMapSources s;
  s.parties = parties();
  s.elites = elites();
  s.bosses = bosses();
  s.ascend = run.flag(k::ascend);
  s.forgerest = run.flag(k::forgerest);
  s.skull = save_obj()->flag(k::act4) && !ownsRelic(run, "Skull Green");
  return s;
}

void buildActMap(Table& map, int lvl, const ActMapSources& sources, Rng& gen) {
  TableRef points = runListField(map, k::points);
  points->mutableItems().clear();
  map.set(k::lvl, lvl);
  map.set(k::tag, "act" + std::to_string(lvl) + "_tag");
  map.remove(k::point);
  // add only ever widens the map, so a width left from the last act must be reset: a full act ends
  // at 1600 + 100 = 1700, the short one at 400.
  map.set(k::width, 100);
  Builder b{map, points, lvl, sources, gen, {}};
  b.index.clear();
  if (lvl == 4 && !sources.ascend) b.shortAct();
  else b.fullAct();
  map.set(k::height, 500);
}

void map_rebuild(int lvl) {
  Table& run = *login_obj();
  run.set(k::hp, run.get(k::hpmax));
  run.set(k::eloot, emptyRunList());
  TableRef map = run.tbl(k::map);
  if (!map) {
    map = Table::make();
    run.set(k::map, map);
  }
  buildActMap(*map, lvl, actMapSources(), runRng());
}

}  // namespace vm
