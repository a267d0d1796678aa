#include "core/run_reset.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "core/packs.h"
#include "core/records.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/hooks.h"

namespace vm {

namespace {

TableRef newList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

// The fields the reset gives a plain value: the run modes and the bonus
// fields with their reset values.
const std::vector<std::pair<Key, Value>>& resetValues() {
  static const std::vector<std::pair<Key, Value>> values = {
      {"potions_max", 3},         {"energymax", 3},          {"hpmaxex", 0},
      // run modes
      {"sandbox", false},         {"daily", false},          {"ascend", false},
      {"cheat", false},
      // bonus fields
      {"cardsreward", 3},         {"cardonbattle", 1},       {"elitelootitems", 1},
      {"treasureextrarelic", 0},  {"cardontreasure", 0},     {"emptychest", 0},
      {"easyenemies", 0},         {"extraenergy", 0},        {"exhaust_fail", 0},
      {"lives", 0},               {"money_bonus", 0},        {"money_heals", 0},
      {"relicstoheal", false},    {"potionless", false},     {"consume", false},
      {"colorblind", false},      {"curses_negated", 0},     {"autoupgradeattacks", false},
      {"autoupgradeskills", false}, {"autoupgradepowers", false}, {"restheal", 0},
      {"resthealper5cards", 0},   {"removeatrest", false},   {"norest", false},
      {"nosmith", false},         {"forgerest", false},      {"removecard_cost", 75},
      {"removecard_inc", 25},     {"hiddentreasure", 0},     {"hiddennoenemies", 0},
      {"str", 0},                 {"voodoo", 0},             {"poisonadd", 0},
  };
  return values;
}

const Key& kPotions() { return VM_KEY("potions"); }
const Key& kEloot() { return VM_KEY("eloot"); }
const Key& kMap() { return VM_KEY("map"); }
const Key& kDead() { return VM_KEY("dead"); }
const Key& kMods() { return VM_KEY("mods"); }

}  // namespace

void resetRun(Table& run, bool dead) {
  for (const auto& [k, v] : resetValues()) run.set(k, v);
  run.set(kPotions(), newList());
  run.set(kEloot(), newList());
  run.set(kMap(), Table::record({{"lvl", 1}, {"width", 800}, {"height", 300}, {"points", newList()}}));
  run.set(kDead(), dead);
  run.remove(VM_KEY("_ordinaldate"));
  run.remove(VM_KEY("handicaps"));
  run.remove(VM_KEY("_cleandeck"));
  run.set(kMods(), newList());
  run.set(VM_KEY("herobonus"), Table::make());
  run.set(VM_KEY("enemiesbonus"), Table::make());
  // The counters the rest relics raise at rests.
  for (const Value& v : relics()->items()) {
    const Table* relic = v.tablePtr();
    if (!relic || !relic->has(VM_KEY("rest"))) continue;
    TableRef cond = relic->tbl(VM_KEY("condition"));
    TableRef login = cond ? cond->tbl(VM_KEY("login")) : nullptr;
    if (!login) continue;
    for (const auto& [k, unused] : login->fields()) run.set(k, 0);
  }
}

void login_restart(bool dead) {
  resetRun(*login_obj(), dead);
  settings()->set(VM_KEY("hideRelics"), false);
}

void login_ini(const Table& hero) {
  Table& run = *login_obj();
  // The hit points may be written as a text holding a number.
  Value hp = hero.get(VM_KEY("hp"));
  double points = hp.isNumber() ? hp.asNumber() : std::strtod(hp.asString().c_str(), nullptr);
  run.set(VM_KEY("hp"), points);
  run.set(VM_KEY("hpmax"), points);
  for (const Key& k : {Key("tag"), Key("money"), Key("scin"), Key("class")}) run.set(k, hero.get(k));

  TableRef tags = Table::make();
  if (TableRef labels = hero.tbl(VM_KEY("tags")))
    for (const Value& l : labels->items())
      if (l.isString()) tags->set(Key(l.asString()), true);
  run.set(VM_KEY("tags"), tags);

  TableRef deck = newList();
  if (TableRef tags = hero.tbl(VM_KEY("deck"))) {
    for (const Value& t : tags->items()) {
      TableRef card = t.isString() ? catalogue().findCard(t.asString()) : nullptr;
      if (!card) {
        show_msg("missing card:" + t.toDisplay());
        continue;
      }
      deck->push(copyCardForRun(*card));
    }
  }
  run.set(VM_KEY("deck"), deck);
  run.set(VM_KEY("relics"), Table::make());
  login_restart();
  openRun();
}

int get_wins_by_classes() {
  int n = 0;
  for (const Value& h : heroes()->items())
    if (const Table* hero = h.tablePtr())
      if (getLoginStat("wins" + hero->str(VM_KEY("class"))) > 0) ++n;
  return n;
}

}  // namespace vm
