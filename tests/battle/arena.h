// A small battle for tests: a catalogue written by the test (conditions,
// relics, enemies), a run record, recorded run services and the battle.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/card_actions.h"
#include "battle/combat.h"
#include "battle/commands.h"
#include "battle/hand.h"
#include "battle/dispatch.h"
#include "battle/field.h"
#include "battle/piles.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "battle/turn_flow.h"
#include "content/catalogue.h"
#include "framework/value_json.h"

namespace vmtest {

namespace bt = vm::battle;

// A record from JSON text.
inline vm::TableRef rec(const std::string& json) {
  auto v = vm::parseJson(json);
  EXPECT_TRUE(v && v->isTable()) << json;
  return v && v->isTable() ? v->asTable() : vm::Table::make();
}

struct Arena {
  vm::Catalogue cat;
  vm::TableRef run = rec(R"({"tag": "Red", "class": "red", "hp": 80, "hpmax": 80, "hpmaxex": 0, "money": 99,
                             "deck": [], "relics": {}, "energymax": 3, "drawPower": 5, "drawPowerStart": 0})");
  bt::RecordingServices services;
  std::unique_ptr<bt::Battle> battle;
  bt::DecisionPort* decisions = nullptr;
  bt::Limits limits;
  vm::TableRef mapPoint;          // the point open() fights
  vm::ConstTableRef heroRecord;   // the hero record open() hands over

  // ---- before the battle starts -----------------------------------------
  Arena& con(const std::string& tag, const std::string& json = "{}") {
    cat.conditions->set(vm::Key(tag), rec(json));
    return *this;
  }
  Arena& relic(const std::string& tag, const std::string& conditionJson, bool held = true) {
    vm::TableRef r = vm::Table::make();
    r->set("tag", tag);
    r->set("condition", rec(conditionJson));
    cat.member("relics")->push(r);
    cat.member("relics_indexes")->set(vm::Key(tag), r);
    if (held) run->tbl("relics")->set(vm::Key(tag), true);
    return *this;
  }
  Arena& enemyRecord(const std::string& json) {
    cat.member("enemies")->push(rec(json));
    return *this;
  }
  Arena& card(const std::string& json) {
    run->tbl("deck")->push(rec(json));
    return *this;
  }
  bt::Battle& start(std::uint64_t seed = 7) {
    bt::BattleContext ctx;
    ctx.catalogue = &cat;
    ctx.run = run;
    ctx.seed = seed;
    ctx.services = &services;
    ctx.decisions = decisions;
    ctx.limits = limits;
    ctx.mapPoint = mapPoint;
    ctx.heroRecord = heroRecord;
    battle = std::make_unique<bt::Battle>(std::move(ctx));
    return *battle;
  }
  // A normal battle against a squad of enemy tags (their records written
  // with enemyRecord), or the map point of `pointJson`.
  Arena& squad(const std::vector<std::string>& tags, const std::string& ptype = "battle") {
    vm::TableRef units = vm::Table::make();
    units->readAsArray = true;
    for (const auto& t : tags) units->push(t);
    mapPoint = rec(R"({"lvl": 1})");
    mapPoint->set("ptype", ptype);
    vm::TableRef party = rec(R"({"tag": "Squad", "lvl": 1})");
    party->set("units", units);
    mapPoint->set("party", party);
    return *this;
  }
  Arena& point(const std::string& pointJson) {
    mapPoint = rec(pointJson);
    return *this;
  }
  // The battle opened through the turn flow and run to the player's first turn.
  bt::Battle& open(std::uint64_t seed = 7) {
    start(seed);
    bt::openBattle(*battle);
    bt::runUntilPlayer(*battle);
    return *battle;
  }
  // Ends the player's turn and runs to the player's next one (or the verdict).
  void nextTurn() {
    bt::endTurn(*battle);
    bt::runUntilPlayer(*battle);
  }

  // ---- during the battle ------------------------------------------------
  bt::Battle& b() { return *battle; }
  bt::UnitId hero() { return battle->hero; }
  // An enemy of `hp` HP; `extra` holds further JSON members of its record
  // (its tag is "Foe" unless they name one).
  bt::UnitId enemy(double hp = 40, const std::string& extra = "") {
    vm::TableRef r = rec("{" + extra + "}");
    if (!r->has("tag")) r->set("tag", "Foe");
    r->set("hp", hp);
    auto place = bt::nearestFreePlace(*battle);
    return bt::addEnemyUnit(*battle, r, place ? place->first : 0, place ? place->second : 0);
  }
  double stat(bt::UnitId u, const std::string& name) { return battle->stat(u, vm::Key(name)); }
  double hp(bt::UnitId u) { return battle->hp(u); }
  void set(bt::UnitId u, const std::string& name, double v) {
    bt::setStack(*battle, u, battle->stats.intern(vm::Key(name)), v);
  }
  // Sets the stacks of a JSON map ({"str": 3, "weak": 1}).
  void stacks(bt::UnitId u, const std::string& json) {
    vm::TableRef t = rec(json);
    for (const auto& [k, v] : t->fields()) set(u, k.str(), v.asNumber());
  }
  bool add(bt::UnitId u, const std::string& name, double v, bt::UnitId source = bt::kNoUnit) {
    return bt::addStat(*battle, u, vm::Key(name), v, source);
  }
  void play(const std::string& json, bt::UnitId target, bt::UnitId source, bool eventable = false, int times = 1) {
    bt::playCard(*battle, rec(json), target, source, false, eventable, times);
  }
  // A battle card of a record put into the hand (no hand events); its id.
  bt::CardId give(const std::string& json, bt::Pile to = bt::Pile::Hand) {
    bt::Card c = bt::makeCard(*battle, rec(json));
    battle->piles.of(to).push_back(c);
    bt::refreshHand(*battle);
    return c.id;
  }
  vm::TableRef cardRec(bt::CardId id) {
    bt::Card* c = battle->piles.find(id);
    return c ? c->rec : nullptr;
  }
  bt::Pile where(bt::CardId id) {
    bt::Pile p = bt::Pile::None;
    battle->piles.find(id, &p);
    return p;
  }
  // The text of every toast so far.
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& e : battle->log.events())
      if (const auto* t = std::get_if<bt::EvToast>(&e); t && t->text) out.push_back(*t->text);
    return out;
  }
  // Runs the frames until nothing is left to run.
  void settle() { battle->runUntilQuiet(); }

  // The log lines that start with a prefix ("stack 0 dex").
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : battle->log.events()) {
      std::string s = bt::describe(e);
      if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
    }
    return out;
  }
  std::size_t countLines(const std::string& prefix) const { return lines(prefix).size(); }
};

}  // namespace vmtest
