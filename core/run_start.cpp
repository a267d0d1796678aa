/*
 * Turns a hero record into a running game: start_game resets the global run, builds act one and
 * hands out relics, then passes a tree of options to show_event. StartOptionDraw picks the
 * standard options and blends drawbacks into the larger ones; welcomeEvent hangs them, the
 * modifiers and the gated modes under one top list. The choices share one generator, so the order
 * of draws is part of a replayable run. welcomeSlot keeps the last tree until forgetWelcomeEvent
 * cuts its circular references.
 */
#include "core/run_start.h"

#include <cmath>

#include "content/catalogue.h"
#include "content/data_events.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/hero_select.h"
#include "core/loot.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikLang.h"

namespace vm {

namespace {

// A malus merge leaves the option's size at 0; a size a pack wrote oddly
// (a fraction, a huge number) stops after this many merges.
constexpr int kMaxMerges = 8;

TableRef newList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

std::string notEnoughXp() { return notEnoughText("xp"); }

ModeGate openGate() { return {}; }
ModeGate closedGate(std::string hint) { return {false, std::move(hint)}; }

}  // namespace

TableRef backOption(const TableRef& top) {
  TableRef back = Table::make();
  back->set(k::txt, "[Back]");
  back->set(k::actions, top);
  return back;
}

DailyHooks& dailyHooks() {
  static DailyHooks hooks;
  return hooks;
}

namespace {

TableRef*& welcomeSlot() {
  // Kept for the whole program run on purpose: the last event's lists hold
  // each other until the next run start undoes that.
  static TableRef* slot = new TableRef();
  return slot;
}

// Takes the handle on the top list out of a list's [Back] option. Reference counting alone would
// not free lists that hold each other. A null list, as for modes without actions, is skipped.
void unloop(const TableRef& list) {
  if (!list) return;
  for (const Value& v : list->items())
    if (const Table* o = v.tablePtr(); o && o->str(k::txt) == "[Back]") list->writable(v)->remove(k::actions);
}

}  // namespace

// A bound below 1 becomes 1, so at least one draw is made and pick never stays at 0. used_ has one
// slot more than the list because positions count from 1: three records give slots 0 to 3, slot 0
// unused.
StartOptionDraw::StartOptionDraw(ConstTableRef startups, Rng& gen, int bound)
    : list_(std::move(startups)), gen_(gen), bound_(bound < 1 ? 1 : bound) {
  if (!list_) list_ = newList();
  used_.assign(list_->size() + 1, false);
  for (std::size_t i = 1; i <= list_->size(); ++i)
    if (const Table* t = list_->at(i).tablePtr(); t && t->num(k::lvl, 0) < 0) maluses_.push_back(i);
}

bool StartOptionDraw::used(std::size_t position) const { return position < used_.size() && used_[position]; }

// The drawn record stays untouched: the shallow copy takes the label and the merges, while used_
// remembers the position.
TableRef StartOptionDraw::addEventOption(int level) {
  std::size_t n = list_->size();
  if (n == 0) return nullptr;
  std::size_t pick = 0;
  lastDraws_ = 0;
  // A fit ends the loop early; otherwise pick keeps the last draw, even one used already or of
  // another size, so the caller still gets an option.
  for (int i = 0; i < bound_; ++i) {
    ++lastDraws_;
    pick = static_cast<std::size_t>(gen_.upTo(static_cast<std::int64_t>(n)));
    const Table* t = list_->at(pick).tablePtr();
    if (t && t->num(k::lvl, 0) == level && !used_[pick]) break;
  }
  const Table* drawn = list_->at(pick).tablePtr();
  TableRef option = drawn ? drawn->shallowCopy() : Table::make();
  option->set(k::txt, "[" + std::to_string(++made_) + "]");
  // An option of size 2 looks for a malus of -2 and reaches 0 in one merge. If the draws ran out
  // on a -1 instead, the size is 1 and a second pass looks for a -1. A negative size also ends the
  // loop.
  for (int merges = 0; option->num(k::lvl, 0) > 0 && merges < kMaxMerges; ++merges)
    if (!curseEvent(*option)) break;
  used_[pick] = true;
  return option;
}

bool StartOptionDraw::curseEvent(Table& option) {
  if (maluses_.empty()) return false;
  double size = option.num(k::lvl, 0);
  std::size_t pick = 0;
  int draws = 0;
  for (int i = 0; i < bound_; ++i) {
    ++draws;
    // upTo counts from 1, the vector from 0, hence the -1. maluses_ holds only positions of
    // tables, so the dereference below needs no null test.
    pick = maluses_[static_cast<std::size_t>(gen_.upTo(static_cast<std::int64_t>(maluses_.size()))) - 1];
    const Table& m = *list_->at(pick).tablePtr();
    if (!used_[pick] && m.num(k::lvl, 0) == -size && !startupsClash(option, m)) break;
  }
  lastDraws_ = draws;
  const Table& malus = *list_->at(pick).tablePtr();
  TableRef merged = mergeStartup(option, malus);
  replaceContents(option, *merged);
  used_[pick] = true;
  return true;
}

std::vector<TableRef> standardOptions(const ConstTableRef& startups, Rng& gen, int bound) {
  StartOptionDraw draw(startups, gen, bound);
  std::vector<TableRef> out;
  // Drawn before the options, so it is the first number this function takes from the generator;
  // moving it would change what a replayed seed gives.
  int fifth = static_cast<int>(gen.upTo(2));
  for (int level : {0, 0, 1, 1, fifth})
    if (TableRef o = draw.addEventOption(level)) out.push_back(o);
  return out;
}

ModeGate dailyGate(const GateInputs& in) {
  if (!in.dailyBuilt) return closedGate(get_txt("under_construction"));
  return in.classLevel >= 1 ? openGate() : closedGate(notEnoughXp());
}

// The act lock is tested first, so a class of level 5 with act 4 closed gets the lock as its hint,
// not the missing experience.
ModeGate ascendGate(const GateInputs& in) {
  if (!in.act4) return closedGate(get_txt("act4_is_locked"));
  return in.classLevel >= 3 ? openGate() : closedGate(notEnoughXp());
}

ModeGate sandboxGate(const GateInputs& in) { return in.classLevel >= 2 ? openGate() : closedGate(notEnoughXp()); }

ModeGate customGate(const GateInputs&) { return closedGate(get_txt("under_construction")); }

GateInputs gateInputsFor(const std::string& heroClass) {
  GateInputs in;
  in.classLevel = static_cast<int>(getLoginStat(heroClass + "_lvl"));
  in.act4 = save_obj()->flag(k::act4);
  in.dailyBuilt = static_cast<bool>(dailyHooks().dailyList);
  return in;
}

TableRef welcomeEvent(const std::vector<TableRef>& standard, const ConstTableRef& customs, const GateInputs& gates,
                      Rng& gen) {
  TableRef top = newList();
  TableRef standardList = newList();
  for (const TableRef& o : standard) standardList->push(o);

  TableRef customList = newList();
  // One number is drawn per modifier table even while the Custom mode is closed, so the length of
  // this list affects later draws of the run.
  if (customs)
    for (const Value& v : customs->items()) {
      const Table* mod = v.tablePtr();
      if (!mod) continue;
      // Each modifier is offered with even chance.
      if (gen.unit() <= 0.5) continue;
      TableRef copy = mod->shallowCopy();
      copy->set(k::txt, "[" + mod->str(k::tag) + "]");
      customList->push(copy);
    }

  auto mode = [&](const std::string& txt, const ModeGate& gate) {
    TableRef o = Table::make();
    o->set(k::txt, txt);
    if (!gate.enabled) {
      o->set(k::disabled, true);
      o->set(k::hint, gate.hint);
    }
    top->push(o);
    return o;
  };
  mode("[Standard] " + get_txt("mode_standart_hint"), openGate())->set(k::actions, standardList);
  TableRef daily = mode("[Daily Climb] " + get_txt("mode_daily_hint"), dailyGate(gates));
  if (gates.dailyBuilt && dailyHooks().dailyList)
    if (TableRef list = dailyHooks().dailyList(top)) daily->set(k::actions, list);
  mode("[" + get_txt("ascend") + "] " + get_txt("ascend_hint"), ascendGate(gates))->set(k::ascend, true);
  TableRef custom = mode("[Custom] " + get_txt("mode_custom_hint"), customGate(gates));
  custom->set(k::cheat, true);
  custom->set(k::actions, customList);
  mode("[" + get_txt("sandbox") + "] " + get_txt("sandbox_hint"), sandboxGate(gates))->set(k::sandbox, true);

  standardList->push(backOption(top));
  customList->push(backOption(top));

  TableRef event = Table::make();
  event->set(k::tag, "Welcome");
  event->set(k::avatar, "maid");
  event->set(k::actions, top);
  return event;
}

TableRef lastWelcomeEvent() { return *welcomeSlot(); }

void forgetWelcomeEvent() {
  TableRef& held = *welcomeSlot();
  if (!held) return;
  if (TableRef top = held->tbl(k::actions))
    for (const Value& v : top->items())
      if (Table* o = top->writable(v)) unloop(o->tbl(k::actions));
  held.reset();
}

std::optional<std::uint64_t>& nextRunSeed() {
  static std::optional<std::uint64_t> seed;
  return seed;
}

void start_game(const Table& hero, std::optional<std::uint64_t> seed) {
  if (!seed && nextRunSeed()) {
    seed = nextRunSeed();
    nextRunSeed().reset();
  }
  forgetWelcomeEvent();
  Table& run = *login_obj();
  login_ini(hero);
  // login_ini seeds the generator itself, so a replay seed must come after it and before the first
  // draw below.
  if (seed) runRng().seed(*seed);
  if (hero.str(k::state) == "hidden") run.set(k::sandbox, true);
  fillCardLoot();
  run.set(k::rloot, newList());
  run.set(k::stats, Table::make());
  // Set before gateInputsFor reads the flag, so a third winning class meets Ascend's act 4
  // condition in this very run start.
  if (get_wins_by_classes() > 2) save_obj()->set(k::act4, true);
  map_rebuild(1);

  if (ConstTableRef relics = hero.tbl(k::relics))
    for (const Value& r : relics->items())
      if (r.isString()) addRelic(r.asString());
  Rng& gen = runRng();
  std::vector<TableRef> standard = standardOptions(startups(), gen);

  TableRef event = welcomeEvent(standard, customs(), gateInputsFor(run.str(k::class_)), gen);
  *welcomeSlot() = event;
  log("run start: " + run.str(k::tag) + " (" + run.str(k::class_) + ")");
  show_event(nullptr, event);
  // The day's request runs at every run start, whatever mode is picked.
  if (dailyHooks().dailyRequest) dailyHooks().dailyRequest();
}

}  // namespace vm
