/*
 * Gives the run its relics, takes them away and applies what they do. Ownership is a mark per tag
 * in the run record's relics map, while the effects are read from the catalogue by that tag.
 * addRelic sets the mark, then applies the login bonus through handleLoginObj and hands the quest
 * to the installed runner; handleEvent does the same with the conditions of owned relics when
 * their event comes. Other functions read the same marks for the count, the consume hint and the
 * removal of unknown relics.
 */
#include "core/relics.h"

#include <vector>

#include "content/data_relics.h"
#include "content/keys.h"
#include "core/deck.h"
#include "core/loot.h"
#include "core/main.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikLang.h"
#include "framework/tavikXML.h"

namespace vm {

namespace {

// Puts an empty map into a run that has none, so the result is never null and writes through it
// reach the run.
TableRef runRelics(Table& run) {
  TableRef set = run.tbl(k::relics);
  if (!set) {
    set = Table::make();
    run.set(k::relics, set);
  }
  return set;
}

// Without an installed runner the quest is skipped with a log line, and the caller carries on with
// the relic's other effects.
void runQuest(const ConstTableRef& quest, RunFace* face) {
  if (!quest) return;
  if (RelicQuestRunner& run = relicQuestRunner()) run(quest, face);
  else log("relic quest: no action interpreter to apply it");
}

// Merges a map into another: numbers add up, anything else replaces.
void mergeAdding(Table& into, const Table& from) {
  for (const auto& [key, v] : from.fields()) {
    const Value* cur = into.find(key);
    if (cur && cur->isNumber() && v.isNumber()) into.set(key, cur->asNumber() + v.asNumber());
    else into.set(key, v);
  }
}

}  // namespace

RelicQuestRunner& relicQuestRunner() {
  static RelicQuestRunner runner;
  return runner;
}

bool ownsRelic(const Table& run, std::string_view tag) {
  ConstTableRef set = run.tbl(k::relics);
  return set && !tag.empty() && set->flag(Key(tag));
}

bool ownsRelic(std::string_view tag) { return ownsRelic(*login_obj(), tag); }

bool addRelic(std::string_view rid, RunFace* face) {
  if (rid.empty()) return false;
  Table& run = *login_obj();
  // Comes before the ownership test, so a relic already owned is still marked; a sandbox run marks
  // none.
  if (!run.flag(k::sandbox)) markUnlocked("item_", rid);
  if (ownsRelic(run, rid)) {
    show_msg("error:this relic already taken");
    return false;
  }
  ConstTableRef relic = findRelic(catalogue(), rid);
  if (!relic) {
    show_msg("cant_find:" + std::string(rid));
    return false;
  }
  // The mark stands before the bonus and the quest run, so a quest that asks addRelic for this
  // same relic is refused.
  runRelics(run)->set(Key(rid), true);
  if (relic->flag(k::skull)) addRunStat("skulls");
  if (ConstTableRef login = relic->tbl(k::login)) handleLoginObj(*login, face);
  ConstTableRef condition = relic->tbl(k::condition);
  if (condition && condition->str(k::event) == k::consume.str()) run.set(k::consume, true);
  // Only the mark of the replaced relic goes; what its bonus added to the run stays.
  if (const Value* replaced = relic->find(k::relicupgrade); replaced && replaced->isString())
    runRelics(run)->remove(Key(replaced->asString()));
  runQuest(relic->tbl(k::quest), face);
  if (ConstTableRef cards = relic->tbl(k::cards)) {
    const TableRef tags = cards->listCopy();
    for (const Value& tag : tags->items())
      if (tag.isString()) addCard(tag.asString());
  }
  return true;
}

bool removeRelic(std::string_view rid, RunFace* /*face*/) {
  Table& run = *login_obj();
  if (!ownsRelic(run, rid)) return false;
  runRelics(run)->remove(Key(rid));
  return true;
}

// A number adds to a number the run already holds, anything else is written over the field: money
// 100 with a bonus of 20 becomes 120, while a field the run lacks simply takes the bonus's value.
void handleLoginObj(const Table& obj, RunFace* face) {
  Table& run = *login_obj();
  // A copy of the fields: a bonus applied to the run record itself stays whole.
  const std::vector<Table::Field> fields = obj.fields();
  for (const auto& [key, v] : fields) {
    const Value* cur = run.find(key);
    if (v.isNumber() && cur && cur->isNumber()) {
      run.set(key, cur->asNumber() + v.asNumber());
      // A raised maximum heals by the same amount: hp 60 of 80 with a bonus of 10 becomes 70 of
      // 90.
      if (key == k::hpmax) {
        run.set(k::hp, run.num(k::hp) + v.asNumber());
        if (!run.get(k::hpmaxex).isNumber()) run.set(k::hpmaxex, run.num(k::hpmax));
        run.set(k::hpmaxex, run.num(k::hpmaxex) + v.asNumber());
      }
    } else {
      run.set(key, v);
    }
    if (key == k::shop_remove_card) {
      run.set(k::removecard_cost, 50);
      run.set(k::removecard_inc, 0);
    }
    if (key == k::colorblind) fillCardLoot();
  }
  if (!face) return;
  // Capped before the refreshes, so that the display gets the final hp. With a null face neither
  // the cap nor the refreshes run.
  if (run.num(k::hp) > run.num(k::hpmax)) run.set(k::hp, run.num(k::hpmax));
  face->refreshRelics();
  face->moneyRefresh();
  face->hpRefresh();
}

// The list of tags is fixed at the start: a relic gained on the way does not act in this event,
// and one lost on the way still does.
void handleEvent(const Key& etype, RunFace* face) {
  Table& run = *login_obj();
  TableRef set = run.tbl(k::relics);
  if (!set) return;
  // The owned tags as they stand: a quest may gain or lose relics.
  std::vector<std::string> owned;
  for (const auto& [tag, v] : set->fields())
    if (v.truthy()) owned.push_back(tag.str());
  const Catalogue& cat = catalogue();
  for (const std::string& tag : owned) {
    ConstTableRef relic = findRelic(cat, tag);
    ConstTableRef condition = relic ? relic->tbl(k::condition) : nullptr;
    if (!condition || condition->str(k::event) != etype.str()) continue;
    if (ConstTableRef login = condition->tbl(k::login)) handleLoginObj(*login, face);
    runQuest(condition->tbl(k::quest), face);
  }
}

// Sums the login and quest fields of the owned consume relics into fresh tables, so the
// catalogue's own sums stay as they are: two relics with money 5 and 10 give 15. With no such
// relic only the tag is left.
TableRef consumeHintRecord() {
  TableRef rec = Table::make();
  rec->set(k::tag, "Consume");
  TableRef set = login_obj()->tbl(k::relics);
  if (!set) return rec;
  const Catalogue& cat = catalogue();
  for (const auto& [tag, v] : set->fields()) {
    if (!v.truthy()) continue;
    ConstTableRef relic = findRelic(cat, tag.str());
    ConstTableRef condition = relic ? relic->tbl(k::condition) : nullptr;
    if (!condition || condition->str(k::event) != k::consume.str()) continue;
    for (const Key& part : {k::login, k::quest}) {
      ConstTableRef from = condition->tbl(part);
      if (!from) continue;
      TableRef into = rec->tbl(part);
      if (!into) {
        into = Table::make();
        rec->set(part, into);
      }
      mergeAdding(*into, *from);
    }
  }
  return rec;
}

// Counts the entries that hold true itself, the value addRelic writes.
int getRelicCount() {
  TableRef set = login_obj()->tbl(k::relics);
  int n = 0;
  if (set)
    for (const auto& [tag, v] : set->fields())
      if (v == Value(true)) ++n;
  return n;
}

// Tries the player's nickname, then the name belonging to the relic's art, then the name of its
// own tag. The art is asked when relicNames is on or was never set.
std::string getRelicName(const Table& robj) {
  const std::string tag = robj.str(k::tag);
  const std::string nickName = "item_nick_" + tag;  // the player's own name, kept per relic
  const Value nick = save_obj()->get(Key(nickName));
  if (nick.isString() && !nick.asString().empty()) return nick.asString();
  Value names = settings()->get(k::relicNames);
  if (names.truthy() || names.isNil()) {
    if (const Value* scin = robj.find(k::scin); scin && !scin->isNil())
      if (TableRef art = get_xml_by_attr(arts_xml(), "type", scin->toDisplay()))
        if (TableRef props = art->tbl(k::properties); props && props->has(k::tag))
          return get_name(props->str(k::tag));
  }
  return get_name(tag);
}

std::string getRelicNameByRid(std::string_view rid) {
  ConstTableRef relic = findRelic(catalogue(), rid);
  if (!relic) {
    show_msg("cant_find:" + std::string(rid));
    return "unknow(" + std::string(rid) + ")";
  }
  return getRelicName(*relic);
}

int dropUnknownRelics(Table& run) {
  TableRef set = run.tbl(k::relics);
  if (!set) return 0;
  const Catalogue& cat = catalogue();
  // Gathered first, because removing entries from the map while walking it could break the loop.
  std::vector<Key> gone;
  for (const auto& [tag, v] : set->fields())
    if (!findRelic(cat, tag.str())) gone.push_back(tag);
  for (const Key& tag : gone) {
    log("run: the relic \"" + tag.str() + "\" is in no installed content; it leaves the run");
    set->remove(tag);
  }
  return static_cast<int>(gone.size());
}

}  // namespace vm
