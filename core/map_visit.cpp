/*
 * Answers the map hub's questions and makes its changes directly on the run's tables, drawing
 * nothing. Points refer to each other by id, and pointIndexById turns an id into a list position
 * for the search for open points. For a move, resolvePointType has to run before enterPoint,
 * because enterPoint clears the hidden mark that the draw depends on. The id enterPoint stores is
 * what playablePoints follows on its next call.
 */
#include "core/map_visit.h"

#include "content/catalogue.h"
#include "content/data_events.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/run_content.h"
#include "core/deck.h"
#include "core/run_reset.h"
#include "core/stats.h"
#include "framework/tavikLang.h"

namespace vm {

namespace {

bool sameId(const Value& a, const Value& b) {
  // Nil matches nothing, not even nil, so an absent link cannot find a point that lacks an id.
  if (a.isNil() || b.isNil()) return false;
  if (a.isNumber() && b.isNumber()) return a.asNumber() == b.asNumber();
  // Ids of mixed kinds are compared as text, so a number can match its written form.
  return a.toDisplay() == b.toDisplay();
}

ConstTableRef pointAt(const Table& points, std::size_t i) { return points.at(i).asTable(); }

}  // namespace

// Positions start at 1, which leaves 0 free for "no match"; with duplicate ids the first point
// wins.
std::size_t pointIndexById(const Table& map, const Value& id) {
  ConstTableRef points = map.tbl(k::points);
  if (!points || id.isNil()) return 0;
  for (std::size_t i = 1; i <= points->size(); ++i)
    if (ConstTableRef p = pointAt(*points, i); p && sameId(p->get(k::id), id)) return i;
  return 0;
}

std::vector<std::size_t> playablePoints(const Table& map) {
  std::vector<std::size_t> open;
  ConstTableRef points = map.tbl(k::points);
  if (!points) return open;
  const std::size_t n = points->size();
  // The test is whether a current point is stored, not whether it exists: an id that names no
  // point gives an empty list, not the start points.
  if (!map.has(k::point)) {
    // One slot more than there are points, since positions start at 1 and slot 0 stays unused.
    // With links 1 to 3 and 2 to 3, only slot 3 is set and the result is {1, 2}.
    std::vector<bool> linked(n + 1, false);
    for (std::size_t i = 1; i <= n; ++i) {
      ConstTableRef p = pointAt(*points, i);
      if (!p) continue;
      for (const Key& next : {k::nxt1, k::nxt2})
        if (std::size_t j = pointIndexById(map, p->get(next))) linked[j] = true;
    }
    for (std::size_t i = 1; i <= n; ++i)
      if (pointAt(*points, i) && !linked[i]) open.push_back(i);
    return open;
  }
  std::size_t cur = pointIndexById(map, map.get(k::point));
  if (!cur) return open;
  ConstTableRef p = pointAt(*points, cur);
  // When both links name the same point it is listed once; comparing with the front is enough, as
  // at most one entry is there by then.
  for (const Key& next : {k::nxt1, k::nxt2})
    if (std::size_t j = pointIndexById(map, p->get(next)); j && (open.empty() || open.front() != j))
      open.push_back(j);
  return open;
}

std::string resolvePointType(Table& run, Table& point, Rng& gen) {
  if (!run.has(k::hiddentreasure)) run.set(k::hiddentreasure, 0);
  if (!run.has(k::hiddennoenemies)) run.set(k::hiddennoenemies, 0);
  if (point.flag(k::hidden)) {
    // Every hidden point uses up this draw, even at 0 percent. A point turned into a treasure
    // fails the battle test below, so the second draw is skipped.
    if (gen.unit() < run.num(k::hiddentreasure) / 100) point.set(k::ptype, "treasure");
    if (point.str(k::ptype) == "battle" && gen.unit() < run.num(k::hiddennoenemies) / 100) {
      static const char* kinds[] = {"quest", "quest", "quest", "shop", "treasure"};
      // Three of the five entries are quest: with hiddennoenemies at 50 and even draws, a hidden
      // battle becomes a quest 30 percent of the time.
      point.set(k::ptype, kinds[gen.upTo(5) - 1]);
    }
  }
  return point.str(k::ptype);
}

void enterPoint(Table& map, Table& point) {
  map.set(k::point, point.get(k::id));
  point.set(k::dead, true);
  point.set(k::hidden, false);
  addRunStat("floors");
}

std::string pointModule(const std::string& ptype, const Table& run) {
  if (ptype == "rest") return "src/screenRest";
  if (ptype == "forge") return run.flag(k::forgerest) ? "src/screenRest" : "src/screenForge";
  if (ptype == "quest") return "src/screenEvent";
  if (ptype == "shop") return "src/screenShop";
  // Battles, treasures and any type not named above end up here.
  return "src/screenBattle";
}

const std::vector<std::string>& skullRelics() {
  static const std::vector<std::string> tags = {"Skull Blue", "Skull Red", "Skull Green"};
  return tags;
}

bool giftGreenSkull(Table& run) {
  ConstTableRef map = run.tbl(k::map);
  if (!map || map->num(k::lvl) == 4) return false;
  if (ConstTableRef points = map->tbl(k::points))
    for (const Value& v : points->items())
      if (const Table* p = v.tablePtr(); p && p->flag(k::skull)) return false;
  TableRef relics = run.tbl(k::relics);
  if (!relics) {
    relics = Table::make();
    run.set(k::relics, relics);
  }
  // Index 2 relies on the order in skullRelics; reordering that list would change the relic given.
  Key green(skullRelics()[2]);
  if (relics->flag(green)) return false;
  relics->set(green, true);
  return true;
}

void tidyUndecidedLoot(Table& run) {
  TableRef eloot = runListField(run, k::eloot);
  eloot->readAsArray = true;  // stored as a list, also once emptied
  auto& items = eloot->mutableItems();
  // Entries that are not tables are kept.
  std::erase_if(items, [](const Value& v) {
    const Table* e = v.tablePtr();
    return e && e->flag(k::dead);
  });
  if (!run.has(k::cardsreward)) run.set(k::cardsreward, 3);
}

void markRunUnlocks(const Table& run) {
  if (ConstTableRef deck = run.tbl(k::deck))
    for (const Value& v : deck->items())
      if (const Table* c = v.tablePtr()) markUnlocked("card_", c->str(k::tag));
  // Only a boolean true counts as held; other values are passed over.
  if (ConstTableRef relics = run.tbl(k::relics))
    for (const auto& [tag, held] : relics->fields())
      if (held.isBool() && held.asBool()) markUnlocked("item_", tag.str());
}

// Looks at the tags alone, so a relic stored as false is reported too.
std::vector<std::string> unknownRelics(const Table& run, const Catalogue& cat) {
  std::vector<std::string> gone;
  if (ConstTableRef relics = run.tbl(k::relics))
    for (const auto& [tag, held] : relics->fields())
      if (!findRelic(cat, tag.str())) gone.push_back(tag.str());
  return gone;
}

// From a fresh counter, the first call stores 49, the 50th stores 0 and the 51st returns true. It
// then stays true on each call until the counter is raised again.
bool reviewDue(Table& settings) {
  if (!settings.has(k::reviewrequest)) settings.set(k::reviewrequest, kReviewFirst);
  double n = settings.num(k::reviewrequest);
  if (n > 0) {
    settings.set(k::reviewrequest, n - 1);
    return false;
  }
  return true;
}

ConstTableRef chooseMapEvent(const Catalogue& cat, int act, const std::optional<std::string>& tag, Rng& gen) {
  // Drawn even when a tag is given, so the generator is used either way and an unknown tag still
  // yields this event.
  ConstTableRef drawn = drawEventForAct(cat, act, gen);
  if (tag) {
    ConstTableRef list = catalogueList(cat, "events");
    ConstTableRef named;
    for (const Value& v : list->items())
      if (ConstTableRef e = v.asTable(); e && e->str(k::tag) == *tag) named = e;
    if (named) drawn = named;
  }
  return drawn;
}

}  // namespace vm
