/*
 * Puts the run record back to its defaults and starts a run for a hero. login_ini writes what
 * comes from the hero first, then goes through login_restart to resetRun, and at the end seeds the
 * generator and opens the run. resetRun works on the table it is given, while login_ini and
 * login_restart act on the global record from login_obj(). Wins are counted separately, from the
 * profile statistics.
 */
#include "core/run_reset.h"

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/hooks.h"

namespace vm {

namespace {

// The fields the reset gives a plain value: the run modes and the bonus
// fields with their reset values.
const std::vector<std::pair<Key, Value>>& resetValues() {
  // Holds plain numbers and flags only. Lists and maps are made anew in resetRun, since a table
  // kept in this static list would be shared by successive runs.
  static const std::vector<std::pair<Key, Value>> values = {
      {k::potions_max, 3},        {k::energymax, 3},         {k::hpmaxex, 0},
      // run modes
      {k::sandbox, false},        {k::daily, false},         {k::ascend, false},
      {k::cheat, false},
      // bonus fields
      {k::cardsreward, 3},        {k::cardonbattle, 1},      {k::elitelootitems, 1},
      {k::treasureextrarelic, 0}, {k::cardontreasure, 0},    {k::emptychest, 0},
      {k::easyenemies, 0},        {k::extraenergy, 0},       {k::exhaust_fail, 0},
      {k::lives, 0},              {k::money_bonus, 0},       {k::money_heals, 0},
      {k::relicstoheal, false},   {k::potionless, false},    {k::consume, false},
      {k::colorblind, false},     {k::curses_negated, 0},    {k::autoupgradeattacks, false},
      {k::autoupgradeskills, false}, {k::autoupgradepowers, false}, {k::restheal, 0},
      {k::resthealper5cards, 0},  {k::removeatrest, false},  {k::norest, false},
      {k::nosmith, false},        {k::forgerest, false},     {k::removecard_cost, 75},
      {k::removecard_inc, 25},    {k::hiddentreasure, 0},    {k::hiddennoenemies, 0},
      {k::str, 0},                {k::voodoo, 0},            {k::poisonadd, 0},
  };
  return values;
}

}  // namespace

TableRef emptyRunList() {
  TableRef t = Table::make();
  // An empty table has no entries to show whether it is a list or a map, so the flag says it.
  t->readAsArray = true;
  return t;
}

TableRef runListField(Table& record, const Key& key) {
  TableRef t = record.tbl(key);
  if (!t) {
    t = emptyRunList();
    // The new list is stored before it is returned, so that what the caller adds ends up in the
    // record.
    record.set(key, t);
  }
  return t;
}

Rng& runRng() {
  static Rng r(freshSeed());
  return r;
}

void resetRun(Table& run, bool dead) {
  for (const auto& [k, v] : resetValues()) run.set(k, v);
  run.set(k::potions, emptyRunList());
  run.set(k::eloot, emptyRunList());
  TableRef map = Table::make();
  map->set(k::lvl, 1);
  map->set(k::width, 800);
  map->set(k::height, 300);
  map->set(k::points, emptyRunList());
  run.set(k::map, map);
  run.set(k::dead, dead);
  // These fields are removed rather than set to a default, so a later test for their presence
  // finds nothing.
  run.remove(k::_ordinaldate);
  run.remove(k::handicaps);
  run.remove(k::_cleandeck);
  run.remove(k::submitted);
  run.set(k::mods, emptyRunList());
  run.set(k::herobonus, Table::make());
  run.set(k::enemiesbonus, Table::make());
  // The counters the rest relics raise at rests.
  for (const Value& v : relics()->items()) {
    // The counters are found through the whole relic list, owned or not, so a new rest relic needs
    // no entry here. Only the keys of `login` matter: a condition value of 5 still sets its
    // counter to 0.
    const Table* relic = v.tablePtr();
    if (!relic || !relic->has(k::rest)) continue;
    ConstTableRef cond = relic->tbl(k::condition);
    ConstTableRef login = cond ? cond->tbl(k::login) : nullptr;
    if (!login) continue;
    for (const auto& [k, unused] : login->fields()) run.set(k, 0);
  }
}

void login_restart(bool dead) {
  resetRun(*login_obj(), dead);
  settings()->set(k::hideRelics, false);
}

void login_ini(const Table& hero) {
  Table& run = *login_obj();
  // The hit points may be written as a text holding a number.
  Value hp = hero.get(k::hp);
  // Text that does not begin with a number gives 0. The result goes to both hp and hpmax, so the
  // hero starts at full health.
  double points = hp.isNumber() ? hp.asNumber() : std::strtod(hp.asString().c_str(), nullptr);
  run.set(k::hp, points);
  run.set(k::hpmax, points);
  for (const Key& key : {k::tag, k::money, k::scin, k::class_}) run.set(key, hero.get(key));

  TableRef tags = Table::make();
  // The label list becomes a map for lookup by name: "a", "b" turn into a = true, b = true.
  // Entries that are not text are skipped.
  if (ConstTableRef labels = hero.tbl(k::tags))
    for (const Value& l : labels->items())
      if (l.isString()) tags->set(Key(l.asString()), true);
  run.set(k::tags, tags);

  TableRef deck = emptyRunList();
  if (ConstTableRef tags = hero.tbl(k::deck)) {
    for (const Value& t : tags->items()) {
      // A tag listed twice gives two separate run copies, so a change to one card leaves its twin
      // alone. An entry that is not text is reported like an unknown tag.
      ConstTableRef card = t.isString() ? catalogue().findCard(t.asString()) : nullptr;
      if (!card) {
        show_msg("missing card:" + t.toDisplay());
        continue;
      }
      deck->push(copyCardForRun(*card));
    }
  }
  run.set(k::deck, deck);
  run.set(k::relics, Table::make());
  login_restart();
  runRng().seed(freshSeed());
  openRun();
}

int get_wins_by_classes() {
  std::set<std::string> won;  // a class counts once, however many heroes share it
  for (const Value& h : heroes()->items())
    if (const Table* hero = h.tablePtr())
      if (getLoginStat("wins" + hero->str(k::class_)) > 0) won.insert(hero->str(k::class_));
  return static_cast<int>(won.size());
}

}  // namespace vm
