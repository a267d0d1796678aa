/*
 * Looks up enemies and squads by tag, rolls their hit points and group members, and chooses the
 * move an enemy plays each turn. EnemyMoveState carries the choice from turn to turn: it holds
 * lists of the unit's own, which chooseEnemyMove consumes or rotates while the catalogue's lists
 * stay as they are. nameEnemyMoves has to run on a catalogue before moves are read, since until
 * then a card may be the text "ini:<j>" instead of a record. The second half is the check pass:
 * checkEnemies reports faulty enemies and squads, compares what a move's name promises with what
 * its keys do, and ends with a comparison of elite squads across levels.
 */
#include "content/data_enemies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "content/card_keys.h"
#include "content/card_obj.h"
#include "content/catalogue_check.h"
#include "content/run_content.h"
#include "framework/value_json.h"
#include "content/keys.h"

namespace vm {

ConstTableRef enemies() { return catalogue().member("enemies"); }
ConstTableRef parties() { return catalogue().member("parties"); }
ConstTableRef elites() { return catalogue().member("elites"); }
ConstTableRef bosses() { return catalogue().member("bosses"); }

namespace {
const Key& kTag() { return k::tag; }


// A value that is no table, or whose tag is missing or no string, matches nothing, so list entries
// can be passed in without testing them first.
bool tagIs(const Value& v, std::string_view tag) {
  const Table* t = v.tablePtr();
  if (!t) return false;
  const Value* x = t->find(kTag());
  return x && x->isString() && x->asString() == tag;
}

// A move the battle may change: the record and its nested tables are the
// unit's own, so nothing the battle writes reaches the catalogue.
TableRef copyMove(const Value& move) {
  // A value that is no table gives a new empty record instead of null, so finishMove can write its
  // defaults into the result without a test.
  const Table* t = move.tablePtr();
  return t ? t->deepCopy() : Table::make();
}

// A list of the unit's own whose entries are the catalogue's moves.
TableRef copyList(const ConstTableRef& list) {
  // Only the list is new, so entries may be removed, moved and pushed here, but a move must go
  // through copyMove before it is changed. A null list gives an empty one, which callers treat as
  // having no moves.
  TableRef out = Table::make();
  out->readAsArray = true;
  if (list) out->mutableItems() = list->items();
  return out;
}

// Redistributes the entries whose `tag` is listed over the positions they
// hold; the other entries keep theirs.
void swapListed(Table& list, const Table& tags, Rng& r) {
  // With moves A, B, C, D and A, C, D listed, the positions are 1, 3, 4. If A draws 3, C draws 1
  // and D gets the remaining 4, the list becomes C, B, A, D.
  std::vector<std::size_t> slots;
  std::vector<Value> moves;
  for (std::size_t i = 1; i <= list.size(); ++i) {
    const Table* m = list.at(i).tablePtr();
    // An entry that is no record or has no text tag cannot be listed and keeps its position.
    if (!m) continue;
    const Value* t = m->find(kTag());
    if (t && t->isString() && tags.containsItem(*t)) {
      slots.push_back(i);
      moves.push_back(list.at(i));
    }
  }
  std::size_t next = 0;
  while (!slots.empty()) {
    // Each collected move draws one of the positions still free, and erasing that position keeps
    // two moves from landing on it. Both vectors have the same length, so `next` runs out just
    // when the positions do.
    std::size_t k = static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(slots.size()) - 1));
    list.setAt(slots[k], moves[next++]);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// Step 6 of the choice: the move as the battle will play it.
TableRef finishMove(const Value& chosen, Rng& r) {
  // A move with `rndCards` is only a choice: the drawn alternative replaces the whole record, and
  // the outer tag, range and damage do not carry over.
  TableRef m = copyMove(chosen);
  if (TableRef alts = m->tbl(k::rndCards); alts && alts->size() > 0) {
    Value pick = alts->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(alts->size()))));
    m = copyMove(pick);
  }
  // The defaults come after the draw so that a chosen alternative gets them too. For `ctype` the
  // presence of `dmg` counts, not its amount, and values the move brings itself are kept.
  if (!m->has(k::range)) m->set(k::range, "enemy");
  if (m->has(k::dmg) && !m->has(k::ctype)) m->set(k::ctype, 1);
  return m;
}

// The number of minions above which the random choice rejects this move. Without a `summon` record
// or a `min` in it the result is 0, so a single minion is enough to reject it.
double summonMin(const Table& move) {
  ConstTableRef s = move.tbl(k::summon);
  return s ? s->num(k::min, 0) : 0;
}
}  // namespace

// Gives null when no enemy has the tag. The generator is used only when two or more records share
// it, so looking up a unique tag leaves the sequence of random numbers untouched.
ConstTableRef getEnemyObjByTag(const Catalogue& c, std::string_view eid, Rng& r) {
  // The catalogue's order stays as loaded: the equal chance among records of
  // one tag comes from a draw over the matches instead of a shuffle of the
  // whole list.
  ConstTableRef list = catalogueList(c, "enemies");
  std::vector<ConstTableRef> hits;
  for (const Value& v : list->items())
    if (tagIs(v, eid)) hits.push_back(v.asTable());
  if (hits.empty()) return nullptr;
  if (hits.size() == 1) return hits.front();
  return hits[static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(hits.size()) - 1))];
}

ConstTableRef getEnemyObjByTag(std::string_view eid, Rng& r) { return getEnemyObjByTag(catalogue(), eid, r); }

// The lists are searched in a fixed order and the first match wins, so a tag used both by a party
// and by a boss squad gives the party. Null means no squad has it.
ConstTableRef getEnemySquadByTag(const Catalogue& c, std::string_view tag) {
  for (const char* name : {"parties", "elites", "bosses"})
    for (const Value& v : catalogueList(c, name)->items())
      if (tagIs(v, tag)) return v.asTable();
  return nullptr;
}

ConstTableRef getEnemySquadByTag(std::string_view tag) { return getEnemySquadByTag(catalogue(), tag); }

// Works on each enemy in two steps: first the text references in `cards` become records, then
// moves without a tag are given one. The order matters because the number in a given name counts
// the list after unresolved references have been dropped.
void nameEnemyMoves(Catalogue& c) {
  for (const Value& v : c.member("enemies")->items()) {
    Table* e = inPass(v);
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
        // Text without the "ini:" prefix leaves j at 0, and so does "ini:x", because atoi finds no
        // digits. A negative number turns into a huge unsigned one. The bounds test below rejects
        // all of these.
        const std::string& ref = m.asString();
        std::size_t j = 0;
        if (ref.rfind("ini:", 0) == 0) j = static_cast<std::size_t>(std::atoi(ref.c_str() + 4));
        if (ini && j >= 1 && j <= ini->size() && ini->at(j).isTable()) {
          kept.push_back(ini->at(j));
        } else {
          // An unresolved reference is reported and left out of `kept`, so the moves behind it
          // move up by one position.
          c.issues.push_back(CheckIssue::make(CheckIssue::Kind::MissingTag, c.originOf(e), etag, "cards",
                                              "\"" + ref + "\" names no opening move"));
        }
      }
      cards->mutableItems() = std::move(kept);
    }
    for (const char* list : {"ini", "cards"}) {
      TableRef moves = e->tbl(Key(list));
      if (!moves) continue;
      std::string word = std::string(list) == "ini" ? " start" : " card";
      for (std::size_t j = 1; j <= moves->size(); ++j) {
        // The third card of an enemy "rat" becomes "rat card3" and its first opening move "rat
        // start1"; a tag the move already has is kept. givenName recognises exactly this form, so
        // the two have to change together.
        Table* m = moves->writable(moves->at(j));
        if (m && !m->has(kTag())) m->set(kTag(), etag + word + std::to_string(j));
      }
    }
  }
}

// Both ends of the range are possible: hp 40 with hpadd 5 gives 40 to 45. With hpadd missing, zero
// or negative the result is hp itself and nothing is drawn.
std::int64_t rollEnemyHp(const Table& enemy, Rng& r) {
  std::int64_t hp = enemy.integer(k::hp, 0);
  std::int64_t add = enemy.integer(k::hpadd, 0);
  return add > 0 ? hp + r.range(0, add) : hp;
}

// Turns the squad's unit list into a new list of tags for one battle. A unit whose enemy has a
// `party` stands for that whole group and is replaced by a drawn member; others pass through
// unchanged. A squad without `units` gives an empty list.
TableRef squadUnitsForBattle(const Catalogue& c, const Table& squad, Rng& r) {
  TableRef out = Table::make();
  out->readAsArray = true;
  ConstTableRef units = squad.tbl(k::units);
  if (!units) return out;
  for (const Value& u : units->items()) {
    ConstTableRef e = getEnemyObjByTag(c, u.asString(), r);
    // An unknown tag is treated like an enemy without a group and stays in the list as written.
    std::string group = e ? e->str(k::party) : "";
    if (group.empty()) {
      out->push(u);
      continue;
    }
    // The list cannot be empty at the draw, because the enemy just found belongs to the group
    // itself. Each unit draws on its own, so two units of one group may become the same enemy, and
    // a tag held by two records of the group counts twice.
    std::vector<std::string> members;
    for (const Value& v : catalogueList(c, "enemies")->items())
      if (const Table* x = v.tablePtr(); x && x->str(k::party) == group) members.push_back(x->str(kTag()));
    out->push(members[static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(members.size()) - 1))]);
  }
  return out;
}

// Exactly half is enough: 20 of 40 is due, and of 41 it is 20 (not above 20.5) but not 21. A unit
// at 0 hit points is never due, and the caller has to remember whether the move was already
// played.
bool onHalfDue(const Table& enemy, double hp, double hpmax, bool alreadyPlayed) {
  return !alreadyPlayed && enemy.has(k::onHalf) && hp > 0 && hp <= hpmax / 2;
}

TableRef leaveMove() { return Table::record({{k::range, "self"}, {k::escaping, true}}); }

// Each unit needs a state of its own from here, since two units sharing one would use up each
// other's opening moves and advance each other's cycle.
EnemyMoveState EnemyMoveState::forEnemy(const Table& enemy) {
  EnemyMoveState st;
  st.ini = copyList(enemy.tbl(k::ini));
  st.cycle = copyList(enemy.tbl(k::cards));
  st.shiftCycle = copyList(enemy.tbl(k::shiftCards));
  return st;
}

// Puts the shifted rotation back to its first move; chooseEnemyMove calls it as well when the list
// is empty.
void EnemyMoveState::restartShift(const Table& enemy) { shiftCycle = copyList(enemy.tbl(k::shiftCards)); }

// Tries the sources of a move in a fixed order and returns the first that applies, so an earlier
// one outranks the later ones: a special action comes before opening moves that are still waiting.
// The result is a new record the battle may change. Only the opening and regular moves go through
// finishMove; the earlier steps return a plain copy or the leaving move. Calling this advances
// `st`, so it must be called once for each move wanted, not to peek.
TableRef chooseEnemyMove(const Table& enemy, EnemyMoveState& st, const EnemyMoveFacts& f, Rng& r) {
  const Value* order = enemy.find(k::order);
  // Only an explicit `order` of false means random choice. Without the key, or with a value that
  // is no bool, the moves are played in their listed order.
  const bool random = order && order->isBool() && !order->asBool();

  // 1. The special action, once, strictly below its share of hit points.
  if (!st.specialUsed) {
    if (ConstTableRef sa = enemy.tbl(k::specialAction)) {
      double limit = sa->num(k::hp, 0);
      // The limit is a percentage: at 50, an enemy with 24 of 50 hit points (48) qualifies and one
      // with 25 does not. The test of `hpmax` comes first to keep the division from dividing by
      // zero.
      if (f.hpmax > 0 && f.hp * 100.0 / f.hpmax < limit && sa->has(k::card)) {
        // Marked as used only here, where a card is really returned, so a turn above the limit
        // does not spend the action.
        st.specialUsed = true;
        return copyMove(sa->get(k::card));
      }
    }
  }

  // 2. The shifted list, while `shifted` is not zero.
  if (f.shifted != 0) {
    ConstTableRef shift = enemy.tbl(k::shiftCards);
    if (shift && shift->size() > 0) {
      // The random draw reads the catalogue's list and leaves the rotation in `shiftCycle` where
      // it was.
      if (random) return copyMove(shift->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(shift->size())))));
      if (!st.shiftCycle || st.shiftCycle->size() == 0) st.restartShift(enemy);
      // The played move goes to the back, so the list keeps its length and repeats in the same
      // order: A, B, C becomes B, C, A. The later regular cycle rotates in the same way.
      Value first = st.shiftCycle->removeAt(1);
      st.shiftCycle->push(first);
      return copyMove(first);
    }
  }

  // 3. Thieves turn to flight: no chance in turns 1 and 2, certain from 6.
  if (f.stealmoney != 0) {
    // Once flight has begun, each later choice that gets this far is the leaving move, without
    // another draw.
    if (st.fleeing) return leaveMove();
    // The chance is 0.25 in turn 3, 0.5 in turn 4 and 0.75 in turn 5. It is drawn anew each turn
    // until it succeeds.
    if (!st.fleeing && r.unit() < f.turn / 4.0 - 0.5) {
      st.fleeing = true;
      // The turn in which flight begins plays one random escape move, and the unit leaves on a
      // later choice. An escape list that is present but empty makes it leave at once.
      if (ConstTableRef esc = enemy.tbl(k::escape)) {
        if (esc->size() == 0) return leaveMove();
        return copyMove(esc->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(esc->size())))));
      }
      // Without escape moves the regular choice goes on this time.
    }
  }

  // 4. The opening moves, each once.
  if (st.ini && st.ini->size() > 0) return finishMove(st.ini->removeAt(1), r);

  // 5. A regular move.
  ConstTableRef cards = enemy.tbl(k::cards);
  // An enemy without regular moves still gets a record, one that only aims at itself, so the
  // caller never receives null.
  if (!cards || cards->size() == 0) return finishMove(Value(Table::record({{k::range, "self"}})), r);
  if (random) {
    Value drawn;
    // The limit guards against an endless loop when no move fits, as for an enemy whose only move
    // is the pending one. After 100 tries the last draw is played even though it breaks the rules
    // below.
    for (int tries = 0; tries < 100; ++tries) {
      drawn = cards->at(static_cast<std::size_t>(r.range(1, static_cast<std::int64_t>(cards->size()))));
      const Table* m = std::as_const(drawn).tablePtr();
      if (!m) continue;
      // With a `min` of 1, a summoning move is still accepted beside one minion and rejected
      // beside two.
      bool tooMany = m->has(k::summon) && f.minionsOnSide > summonMin(*m);
      // Keeps the same move from coming twice in a row, by comparing tags. An empty pending tag
      // blocks nothing.
      bool repeat = !f.pendingTag.empty() && m->str(kTag()) == f.pendingTag;
      if (!tooMany && !repeat) break;
    }
    return finishMove(drawn, r);
  }
  ConstTableRef shuffleTags = enemy.tbl(k::shuffleCards);
  if (!st.cycle || st.cycle->size() == 0) st.cycle = copyList(cards);
  // A lap is as many choices as the cycle has moves. Because each played move goes to the back,
  // the list is in its starting order again when the lap ends. Shuffling only at that point lets
  // each entry be played once a lap; shuffling in the middle could repeat one and skip another.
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

namespace {
// A key counts only if it holds a number and the catalogue has a condition of that name; otherwise
// the amount is 0, so callers can simply test for more than 0.
double stack(const Table& m, const Catalogue& c, const Key& key) {
  const Value* v = m.find(key);
  return (v && v->isNumber() && c.conditions->has(key)) ? v->asNumber() : 0;
}

bool selfRange(const Table& m) {
  std::string r = cardRange(m, true);
  return r == "self" || r == "party" || r == "ally";
}

// The parts of a move played on its mover (the move itself when it aims at
// its own side, and its `once` and `after` when these do).
std::vector<const Table*> selfParts(const Table& m) {
  // The pointers lead into `m` and its nested records, so they are valid only as long as the move
  // is. The nested parts need the range "self" written out, while the move itself may also aim at
  // "party" or "ally".
  std::vector<const Table*> out;
  if (selfRange(m)) out.push_back(&m);
  for (const Key* part : {&k::once, &k::after})
    if (const Value* v = m.find(*part))
      if (const Table* t = v->tablePtr(); t && t->str(k::range) == "self") out.push_back(t);
  return out;
}
}  // namespace

// With alternatives, each of them has to deal damage, since only one is drawn and it may be any.
// The outer record's own damage is ignored, because finishMove drops that record.
bool moveDealsDamage(const Table& m) {
  if (ConstTableRef alts = m.tbl(k::rndCards); alts && alts->size() > 0) {
    for (const Value& a : alts->items())
      if (!a.tablePtr() || !moveDealsDamage(*a.tablePtr())) return false;
    return true;
  }
  if (m.num(k::dmg, 0) > 0 || m.num(k::dmg.rnd(), 0) > 0) return true;
  // For these sources of damage the mere presence of the key counts, whatever its value.
  for (const Key* from : {&k::dmgByAttrFromSource, &k::dmgByAttrFromTarget, &k::missingHP, &k::consumePain,
                          &k::drawToDmg, &k::deckToDmg, &k::dmgByEnemiesCount})
    if (m.has(*from)) return true;
  return false;
}

// Here one acting alternative is enough, unlike in moveDealsDamage, where each must qualify. A
// move with alternatives is judged by them alone.
bool moveActs(const Table& m, const Catalogue& c) {
  if (ConstTableRef alts = m.tbl(k::rndCards); alts && alts->size() > 0) {
    for (const Value& a : alts->items())
      if (a.tablePtr() && moveActs(*a.tablePtr(), c)) return true;
    return false;
  }
  // Keys that only shape how the rest acts, or how it looks.
  static const std::vector<std::string_view> shaping = {"tag",        "range",    "ctype",        "times",
                                                        "gfx_target", "gfx_source", "superanimation", "strX",
                                                        "dexX",       "dtype",    "rangeEnemies", "onlyKeepZero"};
  for (const auto& [key, v] : m.fields()) {
    const std::string& n = key.str();
    if (inSet(shaping, n)) continue;
    // A key set to 0 or false has no effect and must not make an idle move look active.
    if (v.isNumber() && v.asNumber() == 0) continue;
    if (v.isBool() && !v.asBool()) continue;
    // A nested record counts by what it does itself: an `once` that holds only a range does not
    // make the move act.
    if ((key == k::once || key == k::after) && v.tablePtr()) {
      if (moveActs(*v.tablePtr(), c)) return true;
      continue;
    }
    // A known card key is decided by its group alone. Only keys that findCardKey does not know are
    // looked up as conditions.
    if (const KeySpec* spec = findCardKey(n)) {
      if (spec->group == KeyGroup::Effect || spec->group == KeyGroup::Play || spec->group == KeyGroup::Move)
        return true;
      continue;
    }
    if (c.conditions->has(key) && v.isNumber()) return true;
  }
  return false;
}

namespace {
// What a word in a move's name obliges the move to do. moveWords assigns the promise, keeps tests
// it and promiseText gives the wording, so a new value needs an entry in each.
enum class Promise { Attack, Guard, Poison, Buff, Debuff, Summon, Drain };

// The words a move's name may hold and what each promises the move does.
const std::vector<std::pair<std::string_view, Promise>>& moveWords() {
  using P = Promise;
  // The words must be lower case and are compared whole with those from wordsOf: "bolt" matches
  // "Hex Bolt" but not "Bolts".
  static const std::vector<std::pair<std::string_view, Promise>> words = {
      {"bite", P::Attack},   {"gnaw", P::Attack},    {"nip", P::Attack},     {"scratch", P::Attack},
      {"claw", P::Attack},   {"slash", P::Attack},   {"strike", P::Attack},  {"smash", P::Attack},
      {"bash", P::Attack},   {"cleave", P::Attack},  {"gouge", P::Attack},   {"stomp", P::Attack},
      {"lunge", P::Attack},  {"rend", P::Attack},    {"pounce", P::Attack},  {"ravage", P::Attack},
      {"skewer", P::Attack}, {"flurry", P::Attack},  {"lash", P::Attack},    {"bolt", P::Attack},
      {"blow", P::Attack},   {"swipe", P::Attack},   {"shot", P::Attack},    {"volley", P::Attack},
      {"arrow", P::Attack},  {"stab", P::Attack},    {"thrust", P::Attack},  {"slam", P::Attack},
      {"maul", P::Attack},   {"chop", P::Attack},    {"gore", P::Attack},    {"trample", P::Attack},
      {"crush", P::Attack},  {"impale", P::Attack},  {"pierce", P::Attack},  {"sting", P::Attack},
      {"hack", P::Attack},   {"whip", P::Attack},    {"jab", P::Attack},     {"kick", P::Attack},
      {"punch", P::Attack},  {"blast", P::Attack},   {"haymaker", P::Attack}, {"quake", P::Attack},
      {"spit", P::Attack},   {"wall", P::Guard},     {"brace", P::Guard},    {"guard", P::Guard},
      {"shield", P::Guard},  {"bulwark", P::Guard},  {"hide", P::Guard},     {"bark", P::Guard},
      {"ward", P::Guard},    {"block", P::Guard},    {"parry", P::Guard},    {"fortify", P::Guard},
      {"shell", P::Guard},   {"carapace", P::Guard}, {"aegis", P::Guard},    {"harden", P::Guard},
      {"venom", P::Poison},  {"poison", P::Poison},  {"toxic", P::Poison},   {"plague", P::Poison},
      {"cry", P::Buff},      {"rally", P::Buff},     {"roar", P::Buff},      {"vow", P::Buff},
      {"rage", P::Buff},     {"enrage", P::Buff},    {"chant", P::Buff},     {"rite", P::Buff},
      {"hex", P::Debuff},    {"curse", P::Debuff},   {"weaken", P::Debuff},  {"jinx", P::Debuff},
      {"summon", P::Summon}, {"call", P::Summon},    {"conjure", P::Summon}, {"spawn", P::Summon},
      {"drain", P::Drain},   {"leech", P::Drain},    {"siphon", P::Drain},   {"feast", P::Drain},
  };
  return words;
}

// Each text follows the quoted move name in moveNameFault and therefore starts with a verb.
const char* promiseText(Promise p) {
  switch (p) {
    case Promise::Attack: return "promises an attack, but deals no damage";
    case Promise::Guard: return "promises a guard: armour for itself and no attack";
    case Promise::Poison: return "promises poison, but gives none";
    case Promise::Buff: return "promises to strengthen its own side, but gives it nothing";
    case Promise::Debuff: return "promises to weaken its target, but gives it nothing harmful";
    case Promise::Summon: return "promises a summons, but calls nobody";
    case Promise::Drain: return "promises to drain life, but heals nothing";
  }
  return "";
}

bool keeps(const Table& m, const Catalogue& c, Promise p) {
  switch (p) {
    case Promise::Attack:
      return moveDealsDamage(m);
    case Promise::Guard: {
      // Damage of any kind breaks the promise of a guard, even when the move also gives armour.
      if (moveDealsDamage(m)) return false;
      for (const Table* t : selfParts(m)) {
        if (t->num(k::armor, 0) > 0 || t->num(k::armorToTarget, 0) > 0) return true;
        for (const Key* g : {&k::shield, &k::protect, &k::barricade, &k::blur, &k::intangible, &k::artifact})
          if (stack(*t, c, *g) > 0) return true;
      }
      return false;
    }
    // Poison counts on the move itself or in its `once` or `after` part, whichever side the part
    // aims at.
    case Promise::Poison:
      if (stack(m, c, k::poison) > 0) return true;
      for (const Key* part : {&k::once, &k::after})
        if (ConstTableRef t = m.tbl(*part); t && stack(*t, c, k::poison) > 0) return true;
      return false;
    case Promise::Buff:
      for (const Table* t : selfParts(m)) {
        for (const Key* gain : {&k::armor, &k::dex, &k::heal, &k::healUp})
          if (t->num(*gain, 0) > 0) return true;
        // A positive amount of a condition strengthens unless its entry is flagged as a debuff; an
        // entry that is no record counts as strengthening.
        for (const auto& [key, v] : t->fields())
          if (v.isNumber() && v.asNumber() > 0 && c.conditions->has(key)) {
            TableRef entry = c.conditions->tbl(key);
            if (!entry || !entry->flag(k::debuff)) return true;
          }
      }
      return false;
    case Promise::Debuff: {
      // A move aimed at its own side cannot weaken a target, whatever its keys hold.
      if (selfRange(m)) return false;
      if (m.has(k::addCards) || m.num(k::dex, 0) < 0) return true;
      for (const auto& [key, v] : m.fields()) {
        if (!v.isNumber() || !c.conditions->has(key)) continue;
        TableRef entry = c.conditions->tbl(key);
        // There are two ways to weaken through conditions: a positive amount of one flagged as a
        // debuff, or a negative amount of `str`, which needs no flag.
        if ((entry && entry->flag(k::debuff) && v.asNumber() > 0) || (key == k::str && v.asNumber() < 0))
          return true;
      }
      return false;
    }
    case Promise::Summon:
      return m.has(k::summon);
    case Promise::Drain:
      return m.flag(k::vamp) || m.num(k::vamp, 0) > 0 || m.num(k::heal, 0) > 0 ||
             m.num(k::healUp, 0) > 0;
  }
  return true;
}

// The lower-case words of a name.
std::vector<std::string> wordsOf(std::string_view name) {
  // Only the letters a to z in either case form words; digits, spaces, hyphens and bytes outside
  // ASCII end one. "Hex-Bolt 2" gives "hex" and "bolt".
  std::vector<std::string> out;
  std::string w;
  for (char ch : name) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
      w += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// A name the loader gave ("<enemy> card<j>", "<enemy> start<j>") says nothing.
bool givenName(std::string_view move, std::string_view enemy) {
  // For the enemy "rat", "rat card12" is a given name, while "rat card" (no digits) and "rat
  // card2b" (more than digits) are not.
  for (std::string_view word : {" card", " start"}) {
    std::string head = std::string(enemy) + std::string(word);
    if (move.size() > head.size() && move.substr(0, head.size()) == head &&
        move.find_first_not_of("0123456789", head.size()) == std::string_view::npos)
      return true;
  }
  return false;
}
}  // namespace

// True only for a text tag that nameEnemyMoves did not make up. A move without a tag is not named.
bool namedMove(const Table& move, std::string_view enemyTag) {
  const Value* t = move.find(kTag());
  return t && t->isString() && !givenName(t->asString(), enemyTag);
}

// Returns the first fault as text, or "" for none. A name the loader gave is never at fault.
// Idleness is tested before the promises, so a named move without effect is reported as doing
// nothing, and `mayWait` lets it pass.
std::string moveNameFault(const Table& move, const Catalogue& c, std::string_view enemyTag, bool mayWait) {
  if (!namedMove(move, enemyTag)) return "";
  const std::string name = move.str(kTag());
  if (!moveActs(move, c)) return mayWait ? "" : "\"" + name + "\" does nothing";
  const Value* t = move.find(kTag());
  // Each known word must be kept: "Venom Bite" has to give poison and also deal damage. The words
  // are tested in the order of the name, and the first broken one ends the search.
  for (const std::string& w : wordsOf(t->asString()))
    for (const auto& [word, promise] : moveWords())
      if (w == word && !keeps(move, c, promise)) return "\"" + t->asString() + "\" " + promiseText(promise);
  return "";
}

// Adds up the average hit points of the squad's units and finds the biggest single move among
// them. Units whose tag is unknown are skipped, so the figures are then those of the remaining
// ones.
SquadFigures squadFigures(const Catalogue& c, const Table& squad) {
  SquadFigures f;
  Rng any;
  ConstTableRef units = squad.tbl(k::units);
  if (!units) return f;
  for (const Value& u : units->items()) {
    ConstTableRef e = u.isString() ? getEnemyObjByTag(c, u.asString(), any) : nullptr;
    if (!e) continue;
    // Half of `hpadd` is the average of what rollEnemyHp adds: hp 40 with hpadd 5 counts as 42.5.
    f.hp += e->num(k::hp, 0) + e->num(k::hpadd, 0) / 2;
    std::vector<Value> moves;
    for (const Key* list : {&k::ini, &k::cards, &k::shiftCards})
      if (ConstTableRef l = e->tbl(*list)) moves.insert(moves.end(), l->items().begin(), l->items().end());
    if (ConstTableRef sa = e->tbl(k::specialAction)) moves.push_back(sa->get(k::card));
    // The loop goes by index because alternatives are appended to `moves` while it runs, which
    // would invalidate iterators. They are then visited in their turn, including alternatives
    // nested in them.
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const Table* m = moves[i].tablePtr();
      if (!m) continue;
      // Repeated hits count together: `dmg` 6 with a cardTimes of 3 is a hit of 18.
      f.biggestHit = std::max(f.biggestHit, m->num(k::dmg, 0) * static_cast<double>(cardTimes(*m)));
      if (ConstTableRef alts = m->tbl(k::rndCards))
        moves.insert(moves.end(), alts->items().begin(), alts->items().end());
    }
  }
  return f;
}

namespace {
// Makes two comparisons for hit points and biggest hit: the average of a level's elites against
// that of the elites before it, and each elite squad against the average normal squad of its own
// level. An equal figure is an issue too.
void checkEliteCurve(CheckContext& cx) {
  Catalogue& c = cx.cat;
  struct Level {
    std::vector<std::pair<const Table*, SquadFigures>> elites;
    double normalHp = 0, normalHit = 0;
    int normals = 0;
  };
  // The map is sorted by level, which the walk below relies on to compare each level with a lower
  // one. A squad without a level is counted under 0.
  std::map<int, Level> levels;
  for (const Value& v : c.member("elites")->items())
    if (const Table* p = v.tablePtr())
      levels[static_cast<int>(p->integer(k::lvl, 0))].elites.emplace_back(p, squadFigures(c, *p));
  for (const Value& v : c.member("parties")->items())
    if (const Table* p = v.tablePtr()) {
      Level& l = levels[static_cast<int>(p->integer(k::lvl, 0))];
      SquadFigures f = squadFigures(c, *p);
      l.normalHp += f.hp;
      l.normalHit += f.biggestHit;
      ++l.normals;
    }
  using K = CheckIssue::Kind;
  const Level* before = nullptr;
  int beforeLvl = 0;
  for (const auto& [lvl, l] : levels) {
    // A level without elites is skipped and does not become `before`: with elites in levels 1, 2
    // and 4, level 4 is compared with level 2. It also keeps the averages from dividing by zero.
    if (l.elites.empty()) continue;
    double hp = 0, hit = 0;
    for (const auto& [p, f] : l.elites) {
      hp += f.hp;
      hit += f.biggestHit;
    }
    hp /= static_cast<double>(l.elites.size());
    hit /= static_cast<double>(l.elites.size());
    std::string file = c.originOf(l.elites.front().first), name = "elite squads of level " + std::to_string(lvl);
    if (before) {
      double bhp = 0, bhit = 0;
      for (const auto& [p, f] : before->elites) {
        bhp += f.hp;
        bhit += f.biggestHit;
      }
      bhp /= static_cast<double>(before->elites.size());
      bhit /= static_cast<double>(before->elites.size());
      std::string than = " is not above the " + formatNumber(std::round(bhp * 10) / 10) + " of level " +
                         std::to_string(beforeLvl);
      // The comparison uses the exact averages; only the text is rounded to one decimal.
      if (hp <= bhp)
        cx.issue(K::EliteCurve, file, name, "hp", "their average " + formatNumber(std::round(hp * 10) / 10) + than);
      if (hit <= bhit)
        cx.issue(K::EliteCurve, file, name, "biggest hit",
                 "their average " + formatNumber(std::round(hit * 10) / 10) + " is not above the " +
                     formatNumber(std::round(bhit * 10) / 10) + " of level " + std::to_string(beforeLvl));
    }
    // Without normal squads on the level there is no average to compare with, and dividing by
    // their number would be a division by zero.
    if (l.normals > 0) {
      double nhp = l.normalHp / l.normals, nhit = l.normalHit / l.normals;
      for (const auto& [p, f] : l.elites) {
        std::string tag = p->str(kTag());
        if (f.hp <= nhp)
          cx.issue(K::EliteCurve, file, tag, "hp",
                   formatNumber(f.hp) + " is not above the normal squads' average " + formatNumber(std::round(nhp * 10) / 10));
        if (f.biggestHit <= nhit)
          cx.issue(K::EliteCurve, file, tag, "biggest hit",
                   formatNumber(f.biggestHit) + " is not above the normal squads' average " +
                       formatNumber(std::round(nhit * 10) / 10));
      }
    }
    before = &l;
    beforeLvl = lvl;
  }
}
}  // namespace

// Checks the enemies first, then the squads that name them, then the elite curve. A fault is added
// as an issue and the pass goes on, so one run can report many.
void checkEnemies(CheckContext& cx) {
  if (cx.packsOnly) return;  // content packs bring no enemies or squads
  Catalogue& c = cx.cat;
  TableRef list = c.member("enemies");
  Rng any;  // only whether a record of the tag exists
  auto known = [&](const std::string& tag) { return getEnemyObjByTag(c, tag, any) != nullptr; };
  // checkMove captures this by reference, so it has to be set for each enemy before its moves are
  // checked; a value left from the previous enemy would allow or forbid idle moves wrongly.
  bool sleeping = false;  // the enemy being checked starts asleep
  auto checkMove = [&](const Value& mv, const std::string& file, const std::string& tag, const std::string& path) {
    Table* m = inPass(mv);
    if (!m) {
      cx.issue(CheckIssue::Kind::WrongType, file, tag, path, "a move must be a record");
      return;
    }
    cx.checkEffect(*m, file, tag, path, RecordForm::Move);
    std::string fault = moveNameFault(*m, c, tag, sleeping);
    if (!fault.empty()) cx.issue(CheckIssue::Kind::MoveName, file, tag, path, fault);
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
      // Positions in paths count from 1, as the lists do: the first alternative of the second card
      // is "cards.2.rndCards.1".
      for (std::size_t i = 1; i <= alts->size(); ++i)
        if (Table* a = inPass(alts->at(i)))
          cx.checkEffect(*a, file, tag, path + ".rndCards." + std::to_string(i), RecordForm::Move);
    }
  };
  for (const Value& v : list->items()) {
    Table* e = inPass(v);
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
    // The value is the percentage of hit points that chooseEnemyMove compares with.
    if (TableRef sa = e->tbl(k::specialAction)) cx.checkRange(*sa, "hp", 1, 99, file, tag, "specialAction");
    // Only a sleeping enemy may spend a turn on a move that does nothing
    // (its intent then shows the unknown move); every other enemy acts each
    // turn, if only to set up (block, strengthen, weaken, summon).
    sleeping = stack(*e, c, k::sleep) > 0;
    for (const char* listKey : {"ini", "cards", "shiftCards", "escape"}) {
      if (TableRef l = e->tbl(Key(listKey)))
        for (std::size_t i = 1; i <= l->size(); ++i) {
          std::string path = std::string(listKey) + "." + std::to_string(i);
          checkMove(l->at(i), file, tag, path);
          const Table* m = l->at(i).tablePtr();
          // Only moves without a name of their own are reported here. For a named one,
          // moveNameFault has already said that it does nothing, so the same move is not reported
          // twice.
          if (m && !sleeping && !moveActs(*m, c) && !namedMove(*m, tag))
            cx.issue(CheckIssue::Kind::IdleMove, file, tag, path, "a move that does nothing, of an enemy that is not asleep");
        }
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
      // Other numbers on an enemy are its starting stacks, so the key must be a condition or end
      // in "Rnd", the companion form. The length test keeps a bare "Rnd" from passing.
      if (val.isNumber() && !c.conditions->has(k) && !(k.str().size() > 3 && k.str().ends_with("Rnd")))
        cx.issue(CheckIssue::Kind::MissingTag, file, tag, k.str(),
                 "starts with stacks of \"" + k.str() + "\", which no condition has");
      else if (!val.isNumber())
        cx.issue(CheckIssue::Kind::InertKey, file, tag, k.str(), "no rule reads it on an enemy");
    }
  }
  for (const char* name : {"parties", "elites", "bosses"}) {
    for (const Value& v : c.member(name)->items()) {
      const Table* p = v.tablePtr();
      if (!p) continue;
      std::string file = c.originOf(p), tag = p->str(kTag());
      const bool boss = std::string_view(name) == "bosses";
      for (const auto& [k, x] : p->fields()) {
        const std::string& n = k.str();
        // `achievement` and `final` are accepted on boss squads only; on a party or elite squad
        // they are reported like unknown keys.
        bool known = n == "tag" || n == "lvl" || n == "units" || (boss && (n == "achievement" || n == "final"));
        if (!known) cx.issue(CheckIssue::Kind::InertKey, file, tag, n, boss ? "no rule reads it" : "only a boss squad has it");
      }
      if (!p->get(k::lvl).isNumber())
        cx.issue(CheckIssue::Kind::WrongType, file, tag, "lvl", "a squad needs its level");
      cx.checkRange(*p, "lvl", 1, 6, file, tag, "");
      cx.checkRange(*p, "achievement", 1, 10, file, tag, "");
      ConstTableRef units = p->tbl(k::units);
      // The tags are looked up only when the number of units is in range, so a squad of the wrong
      // size gives that one issue about its units.
      if (!units || units->size() == 0 || units->size() > 5)
        cx.issue(CheckIssue::Kind::WrongType, file, tag, "units", "a squad holds 1 to 5 enemies");
      else
        for (const Value& u : units->items())
          if (!known(u.asString()))
            cx.issue(CheckIssue::Kind::MissingTag, file, tag, "units", "names \"" + u.asString() + "\", which is no enemy");
    }
  }
  // Runs last: squadFigures silently skips unknown units, which the loop above has reported by
  // now.
  checkEliteCurve(cx);
}

}  // namespace vm
