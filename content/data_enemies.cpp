#include "content/data_enemies.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "content/catalogue_check.h"
#include "content/run_content.h"
#include "framework/value_json.h"
#include "content/keys.h"

namespace vm {

TableRef enemies() { return catalogue().member("enemies"); }
TableRef parties() { return catalogue().member("parties"); }
TableRef elites() { return catalogue().member("elites"); }
TableRef bosses() { return catalogue().member("bosses"); }

namespace {
const Key& kTag() { return k::tag; }


bool tagIs(const Value& v, std::string_view tag) {
  Table* t = v.tablePtr();
  if (!t) return false;
  const Value* x = t->find(kTag());
  return x && x->isString() && x->asString() == tag;
}

// A move the battle may change: the record and its nested tables are the
// unit's own, so nothing the battle writes reaches the catalogue.
TableRef copyMove(const Value& move) {
  Table* t = move.tablePtr();
  return t ? t->deepCopy() : Table::make();
}

TableRef copyList(const TableRef& list) {
  TableRef out = Table::make();
  out->readAsArray = true;
  if (list) out->items() = list->items();
  return out;
}

// Redistributes the entries whose `tag` is listed over the positions they
// hold; the other entries keep theirs.
void swapListed(Table& list, const Table& tags, Rng& r) {
  std::vector<std::size_t> slots;
  std::vector<Value> moves;
  for (std::size_t i = 1; i <= list.size(); ++i) {
    Table* m = list.at(i).tablePtr();
    if (!m) continue;
    const Value* t = m->find(kTag());
    if (t && t->isString() && tags.containsItem(*t)) {
      slots.push_back(i);
      moves.push_back(list.at(i));
    }
  }
  std::size_t next = 0;
  while (!slots.empty()) {
    std::size_t k = static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(slots.size()) - 1));
    list.setAt(slots[k], moves[next++]);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// Step 6 of the choice: the move as the battle will play it.
TableRef finishMove(const Value& chosen, Rng& r) {
  TableRef m = copyMove(chosen);
  if (TableRef alts = m->tbl(k::rndCards); alts && alts->size() > 0) {
    Value pick = alts->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(alts->size()))));
    m = copyMove(pick);
  }
  if (!m->has(k::range)) m->set(k::range, "enemy");
  if (m->has(k::dmg) && !m->has(k::ctype)) m->set(k::ctype, 1);
  return m;
}

double summonMin(const Table& move) {
  TableRef s = move.tbl(k::summon);
  return s ? s->num(k::min, 0) : 0;
}
}  // namespace

TableRef getEnemyObjByTag(const Catalogue& c, std::string_view eid, Rng& r) {
  // The catalogue's order stays as loaded: the equal chance among records of
  // one tag comes from a draw over the matches instead of a shuffle of the
  // whole list.
  TableRef list = catalogueList(c, "enemies");
  std::vector<TableRef> hits;
  for (const Value& v : list->items())
    if (tagIs(v, eid)) hits.push_back(v.asTable());
  if (hits.empty()) return nullptr;
  if (hits.size() == 1) return hits.front();
  return hits[static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(hits.size()) - 1))];
}

TableRef getEnemyObjByTag(std::string_view eid, Rng& r) { return getEnemyObjByTag(catalogue(), eid, r); }

TableRef getEnemySquadByTag(const Catalogue& c, std::string_view tag) {
  for (const char* name : {"parties", "elites", "bosses"})
    for (const Value& v : catalogueList(c, name)->items())
      if (tagIs(v, tag)) return v.asTable();
  return nullptr;
}

TableRef getEnemySquadByTag(std::string_view tag) { return getEnemySquadByTag(catalogue(), tag); }

void nameEnemyMoves(Catalogue& c) {
  for (const Value& v : catalogueList(c, "enemies")->items()) {
    Table* e = v.tablePtr();
    if (!e) continue;
    std::string etag = e->str(kTag());
    // A move both lists share is one record: the cards write "ini:<j>" for
    // the j-th opening move, and get that record itself. Moves that only
    // look alike stay records of their own.
    TableRef ini = e->tbl(k::ini), cards = e->tbl(k::cards);
    if (cards) {
      std::vector<Value> kept;
      for (const Value& m : cards->items()) {
        if (!m.isString()) {
          kept.push_back(m);
          continue;
        }
        const std::string& ref = m.asString();
        std::size_t j = 0;
        if (ref.rfind("ini:", 0) == 0) j = static_cast<std::size_t>(std::atoi(ref.c_str() + 4));
        if (ini && j >= 1 && j <= ini->size() && ini->at(j).isTable()) {
          kept.push_back(ini->at(j));
        } else {
          c.issues.push_back(CheckIssue::make(CheckIssue::Kind::MissingTag, c.originOf(e), etag, "cards",
                                              "\"" + ref + "\" names no opening move"));
        }
      }
      cards->items() = std::move(kept);
    }
    for (const char* list : {"ini", "cards"}) {
      TableRef moves = e->tbl(Key(list));
      if (!moves) continue;
      std::string word = std::string(list) == "ini" ? " start" : " card";
      for (std::size_t j = 1; j <= moves->size(); ++j) {
        Table* m = moves->at(j).tablePtr();
        if (m && !m->has(kTag())) m->set(kTag(), etag + word + std::to_string(j));
      }
    }
  }
}

std::int64_t rollEnemyHp(const Table& enemy, Rng& r) {
  std::int64_t hp = enemy.integer(k::hp, 0);
  std::int64_t add = enemy.integer(k::hpadd, 0);
  return add > 0 ? hp + r.range(0, add) : hp;
}

TableRef squadUnitsForBattle(const Catalogue& c, const Table& squad, Rng& r) {
  TableRef out = Table::make();
  out->readAsArray = true;
  TableRef units = squad.tbl(k::units);
  if (!units) return out;
  for (const Value& u : units->items()) {
    TableRef e = getEnemyObjByTag(c, u.asString(), r);
    std::string group = e ? e->str(k::party) : "";
    if (group.empty()) {
      out->push(u);
      continue;
    }
    std::vector<std::string> members;
    for (const Value& v : catalogueList(c, "enemies")->items())
      if (Table* x = v.tablePtr(); x && x->str(k::party) == group) members.push_back(x->str(kTag()));
    out->push(members[static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(members.size()) - 1))]);
  }
  return out;
}

bool onHalfDue(const Table& enemy, double hp, double hpmax, bool alreadyPlayed) {
  return !alreadyPlayed && enemy.has(k::onHalf) && hp > 0 && hp <= hpmax / 2;
}

TableRef leaveMove() { return Table::record({{k::range, "self"}, {k::escaping, true}}); }

EnemyMoveState EnemyMoveState::forEnemy(const Table& enemy) {
  EnemyMoveState st;
  st.ini = copyList(enemy.tbl(k::ini));
  st.cycle = copyList(enemy.tbl(k::cards));
  st.shiftCycle = copyList(enemy.tbl(k::shiftCards));
  return st;
}

void EnemyMoveState::restartShift(const Table& enemy) { shiftCycle = copyList(enemy.tbl(k::shiftCards)); }

TableRef chooseEnemyMove(const Table& enemy, EnemyMoveState& st, const EnemyMoveFacts& f, Rng& r) {
  const Value* order = enemy.find(k::order);
  const bool random = order && order->isBool() && !order->asBool();

  // 1. The special action, once, strictly below its share of hit points.
  if (!st.specialUsed) {
    if (TableRef sa = enemy.tbl(k::specialAction)) {
      double limit = sa->num(k::hp, 0);
      if (f.hpmax > 0 && f.hp * 100.0 / f.hpmax < limit && sa->has(k::card)) {
        st.specialUsed = true;
        return copyMove(sa->get(k::card));
      }
    }
  }

  // 2. The shifted list, while `shifted` is not zero.
  if (f.shifted != 0) {
    TableRef shift = enemy.tbl(k::shiftCards);
    if (shift && shift->size() > 0) {
      if (random) return copyMove(shift->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(shift->size())))));
      if (!st.shiftCycle || st.shiftCycle->size() == 0) st.restartShift(enemy);
      Value first = st.shiftCycle->removeAt(1);
      st.shiftCycle->push(first);
      return copyMove(first);
    }
  }

  // 3. Thieves turn to flight: no chance in turns 1 and 2, certain from 6.
  if (f.stealmoney != 0) {
    if (st.fleeing) return leaveMove();
    if (!st.fleeing && r.unit() < f.turn / 4.0 - 0.5) {
      st.fleeing = true;
      if (TableRef esc = enemy.tbl(k::escape)) {
        if (esc->size() == 0) return leaveMove();
        return copyMove(esc->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(esc->size())))));
      }
      // Without escape moves the regular choice goes on this time.
    }
  }

  // 4. The opening moves, each once.
  if (st.ini && st.ini->size() > 0) return finishMove(st.ini->removeAt(1), r);

  // 5. A regular move.
  TableRef cards = enemy.tbl(k::cards);
  if (!cards || cards->size() == 0) return finishMove(Value(Table::record({{k::range, "self"}})), r);
  if (random) {
    Value drawn;
    for (int tries = 0; tries < 100; ++tries) {
      drawn = cards->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(cards->size()))));
      Table* m = drawn.tablePtr();
      if (!m) continue;
      bool tooMany = m->has(k::summon) && f.minionsOnSide > summonMin(*m);
      bool repeat = !f.pendingTag.empty() && m->str(kTag()) == f.pendingTag;
      if (!tooMany && !repeat) break;
    }
    return finishMove(drawn, r);
  }
  TableRef shuffleTags = enemy.tbl(k::shuffleCards);
  if (!st.cycle || st.cycle->size() == 0) st.cycle = copyList(cards);
  if (!st.started || st.lapPlayed >= st.cycle->size()) {
    if (shuffleTags && shuffleTags->size() > 0) swapListed(*st.cycle, *shuffleTags, r);
    st.lapPlayed = 0;
    st.started = true;
  }
  Value first = st.cycle->removeAt(1);
  st.cycle->push(first);
  ++st.lapPlayed;
  return finishMove(first, r);
}

// ---- check pass -------------------------------------------------------------

void checkEnemies(CheckContext& cx) {
  Catalogue& c = cx.cat;
  TableRef list = c.member("enemies");
  Rng any;  // only whether a record of the tag exists
  auto known = [&](const std::string& tag) { return getEnemyObjByTag(c, tag, any) != nullptr; };
  auto checkMove = [&](const Value& mv, const std::string& file, const std::string& tag, const std::string& path) {
    Table* m = mv.tablePtr();
    if (!m) {
      cx.issue(CheckIssue::Kind::WrongType, file, tag, path, "a move must be a record");
      return;
    }
    cx.checkEffect(*m, file, tag, path, RecordForm::Move);
    if (TableRef s = m->tbl(k::summon)) {
      cx.checkRange(*s, "amount", 1, 5, file, tag, path + ".summon");
      if (TableRef l = s->tbl(k::list)) {
        for (const Value& t : l->items())
          if (!known(t.asString()))
            cx.issue(CheckIssue::Kind::MissingTag, file, tag, path + ".summon.list",
                     "summons \"" + t.asString() + "\", which is no enemy");
      }
    }
    if (TableRef alts = m->tbl(k::rndCards)) {
      for (std::size_t i = 1; i <= alts->size(); ++i)
        if (Table* a = alts->at(i).tablePtr())
          cx.checkEffect(*a, file, tag, path + ".rndCards." + std::to_string(i), RecordForm::Move);
    }
  };
  for (const Value& v : list->items()) {
    Table* e = v.tablePtr();
    if (!e) continue;
    std::string file = c.originOf(e), tag = e->str(kTag());
    if (tag.empty()) cx.issue(CheckIssue::Kind::WrongType, file, "enemy", "tag", "an enemy needs a tag");
    static const std::vector<KeySpec> enemyKeys = {
        {"tag", KeyForm::Text, {}},  {"scin", KeyForm::Text, {}},  {"hp", KeyForm::Number, {}},
        {"hpadd", KeyForm::Number, {}}, {"order", KeyForm::Bool, {}}, {"party", KeyForm::Text, {}},
        {"armor", KeyForm::Number, {}},
    };
    cx.checkRecord(*e, enemyKeys, file, tag, "");
    cx.checkRange(*e, "hp", 1, 9999, file, tag, "");
    cx.checkRange(*e, "hpadd", 0, 99, file, tag, "");
    TableRef cards = e->tbl(k::cards);
    if (!cards || cards->size() == 0)
      cx.issue(CheckIssue::Kind::WrongType, file, tag, "cards", "an enemy needs 1 to 15 moves");
    else if (cards->size() > 15)
      cx.issue(CheckIssue::Kind::OutOfRange, file, tag, "cards", "an enemy has 1 to 15 moves");
    if (TableRef sa = e->tbl(k::specialAction)) cx.checkRange(*sa, "hp", 1, 99, file, tag, "specialAction");
    for (const char* listKey : {"ini", "cards", "shiftCards", "escape"}) {
      if (TableRef l = e->tbl(Key(listKey)))
        for (std::size_t i = 1; i <= l->size(); ++i)
          checkMove(l->at(i), file, tag, std::string(listKey) + "." + std::to_string(i));
    }
    for (const char* one : {"onHalf", "onShift"})
      if (e->has(Key(one))) checkMove(e->get(Key(one)), file, tag, one);
    if (TableRef sa = e->tbl(k::specialAction)) checkMove(sa->get(k::card), file, tag, "specialAction.card");
    for (const auto& [k, val] : e->fields()) {
      static const char* recordKeys[] = {"tag",   "scin",   "hp",           "hpadd",  "cards",        "order",
                                         "ini",   "onHalf", "specialAction", "shiftCards", "onShift", "shuffleCards",
                                         "escape", "party", "armor",        "lvl",    "perks",        "behind"};
      bool rec = false;
      for (const char* rk : recordKeys) rec = rec || k.str() == rk;
      if (rec) continue;
      if (val.isNumber() && !c.conditions->has(k) && !(k.str().size() > 3 && k.str().ends_with("Rnd")))
        cx.issue(CheckIssue::Kind::MissingTag, file, tag, k.str(),
                 "starts with stacks of \"" + k.str() + "\", which no condition has");
      else if (!val.isNumber())
        cx.issue(CheckIssue::Kind::InertKey, file, tag, k.str(), "no rule reads it on an enemy");
    }
  }
  for (const char* name : {"parties", "elites", "bosses"}) {
    for (const Value& v : c.member(name)->items()) {
      Table* p = v.tablePtr();
      if (!p) continue;
      std::string file = c.originOf(p), tag = p->str(kTag());
      const bool boss = std::string_view(name) == "bosses";
      for (const auto& [k, x] : p->fields()) {
        const std::string& n = k.str();
        bool known = n == "tag" || n == "lvl" || n == "units" || (boss && (n == "achievement" || n == "final"));
        if (!known) cx.issue(CheckIssue::Kind::InertKey, file, tag, n, boss ? "no rule reads it" : "only a boss squad has it");
      }
      if (!p->get(k::lvl).isNumber())
        cx.issue(CheckIssue::Kind::WrongType, file, tag, "lvl", "a squad needs its level");
      cx.checkRange(*p, "lvl", 1, 6, file, tag, "");
      cx.checkRange(*p, "achievement", 1, 10, file, tag, "");
      TableRef units = p->tbl(k::units);
      if (!units || units->size() == 0 || units->size() > 5)
        cx.issue(CheckIssue::Kind::WrongType, file, tag, "units", "a squad holds 1 to 5 enemies");
      else
        for (const Value& u : units->items())
          if (!known(u.asString()))
            cx.issue(CheckIssue::Kind::MissingTag, file, tag, "units", "names \"" + u.asString() + "\", which is no enemy");
    }
  }
}

}  // namespace vm
