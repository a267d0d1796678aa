#include "catalogue_check.h"

#include <cmath>
#include <unordered_set>

#include "card_obj.h"
#include "conditions.h"
#include "framework/value_json.h"
#include "triggers.h"
#include "content/keys.h"

namespace vm {

namespace {
using K = CheckIssue::Kind;

std::string join(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return std::string(path) + "." + std::string(key);
}

std::string typeName(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return "nothing";
    case Value::Type::Bool: return "a flag";
    case Value::Type::Number: return "a number";
    case Value::Type::String: return "the text \"" + v.asString() + "\"";
    case Value::Type::Table: return "a record";
    case Value::Type::Function: return "a function";
  }
  return "?";
}

bool isList(const Value& v) {
  const Table* t = v.tablePtr();
  return t && t->fieldCount() == 0;
}

bool isWhole(const Value& v) { return v.isNumber() && std::floor(v.asNumber()) == v.asNumber(); }

std::vector<std::pair<std::string, CatalogueCheck>>& registry() {
  static std::vector<std::pair<std::string, CatalogueCheck>> r;
  return r;
}

const std::vector<std::string_view> kUseTargets = {"this", "hand", "draw", "deck", "trash", "all", "permanent"};

// Per-pass state: shared records are checked once.
struct PassState {
  std::unordered_set<const Table*> checked;
};
thread_local PassState* gState = nullptr;

const char* formName(RecordForm f) {
  switch (f) {
    case RecordForm::Card: return "a card";
    case RecordForm::Potion: return "a potion";
    case RecordForm::Move: return "an enemy move";
    case RecordForm::Played: return "a play";
    case RecordForm::TypedPlay: return "a play on drawn cards";
    case RecordForm::PlayedOnce: return "a record played once";
    case RecordForm::Applied: return "an applied record";
  }
  return "a record";
}

// The form of the effect record a key of a record of the given key table
// carries.
RecordForm nestedForm(const std::vector<KeySpec>& table, std::string_view key, RecordForm parent) {
  if (&table == &cardKeys()) {
    if (key == "once" || key == "after") return RecordForm::PlayedOnce;
    if (key == "ifDraw") return RecordForm::TypedPlay;
    if (key == "onUpgrade" || key == "addCardsObj") return RecordForm::Card;
    if (key == "rndCards" && parent == RecordForm::Move) return RecordForm::Move;
    return RecordForm::Played;
  }
  if (&table == &ifStatementKeys() || &table == &handObjKeys()) return RecordForm::Applied;
  if (&table == &useObjKeys()) return key == "onNegativeCard" ? RecordForm::Played : RecordForm::Applied;
  return RecordForm::Played;
}
}  // namespace

bool formReads(RecordForm form, const KeySpec& spec) {
  using G = KeyGroup;
  using F = RecordForm;
  switch (spec.group) {
    case G::Common:
      if (spec.name != "ctype") return true;
      return form == F::Card || form == F::Potion || form == F::Move || form == F::TypedPlay;
    case G::Identity:
      if (form == F::Potion)
        return spec.name != "energy" && spec.name != "onUpgrade" && spec.name != "unlimited" &&
               spec.name != "addRelic";
      return form == F::Card;
    case G::Hand:
    case G::Instance:
      return form == F::Card;
    case G::Play:
      if (form == F::PlayedOnce) return spec.name == "harm" || spec.name == "nulify";
      if (form == F::Applied) return spec.name == "nulify";
      return true;
    case G::Effect:
      return true;
    case G::Move:
      return form == F::Move;
  }
  return true;
}

void CheckContext::issue(CheckIssue::Kind kind, std::string_view file, std::string_view tag, std::string_view key,
                         std::string message) {
  issues.push_back(CheckIssue::make(kind, file, tag, key, std::move(message)));
}

void CheckContext::requireCard(std::string_view cardTag, std::string_view file, std::string_view tag,
                               std::string_view key) {
  if (!cat.cards_indexes->has(Key(cardTag)))
    issue(K::MissingTag, file, tag, key, "no card tagged \"" + std::string(cardTag) + "\"");
}

void CheckContext::checkRecord(Table& rec, const std::vector<KeySpec>& table, std::string_view file,
                               std::string_view tag, std::string_view path, bool inert) {
  const std::vector<Table::Field> fields = rec.fields();
  for (const auto& [k, v] : fields) {
    if (const KeySpec* spec = findKey(table, k.str()))
      checkKey(rec, *spec, file, tag, path, nestedForm(table, spec->name, RecordForm::Played));
    else if (inert)
      issue(CheckIssue::Kind::InertKey, file, tag, join(path, k.str()), "a key no rule reads here");
  }
}

void CheckContext::checkTrigger(const Value& name, std::string_view file, std::string_view tag, std::string_view key,
                                bool runEvents) {
  if (!name.isString()) {
    issue(CheckIssue::Kind::WrongType, file, tag, key, "expected a trigger name, found " + typeName(name));
    return;
  }
  const std::string& n = name.asString();
  if (knowsTrigger(n, runEvents)) return;
  issue(CheckIssue::Kind::UnknownTrigger, file, tag, key,
        trig::isRunEvent(n) && !runEvents ? "\"" + n + "\" is a run event, which only relics hear"
                                          : "\"" + n + "\" is no trigger name");
}

bool CheckContext::knowsTrigger(std::string_view name, bool runEvents) const {
  if (trig::isBattleTriggerName(name) || firedEvents.count(std::string(name))) return true;
  const Key key(name);
  if (cat.conditions->has(key) || cat.cards_indexes->has(key)) return true;
  constexpr std::string_view mod = "_mod_10";
  if (name.size() > mod.size() && name.substr(name.size() - mod.size()) == mod &&
      cat.conditions->has(Key(name.substr(0, name.size() - mod.size()))))
    return true;
  if (!runEvents) return false;
  if (trig::isRunEvent(name)) return true;
  for (const Value& v : cat.member("relics")->items())
    if (const Table* r = v.tablePtr(); r && r->str(k::rest) == name) return true;
  return false;
}

void CheckContext::checkRange(const Table& rec, std::string_view key, double lo, double hi, std::string_view file,
                              std::string_view tag, std::string_view path) {
  const Value* v = rec.find(Key(key));
  if (!v || !v->isNumber()) return;
  double n = v->asNumber();
  if (n >= lo && n <= hi) return;
  issue(CheckIssue::Kind::OutOfRange, file, tag, join(path, key),
        formatNumber(n) + " is outside " + formatNumber(lo) + " to " + formatNumber(hi));
}

namespace {
// Checks and repairs one nested useObj.
void checkUseObj(CheckContext& cx, Table& u, std::string_view file, std::string_view tag, std::string_view path) {
  if (gState && !gState->checked.insert(&u).second) return;
  if (!u.has(k::action)) {
    cx.issue(K::WrongType, file, tag, join(path, "action"), "a useObj needs an action");
    return;
  }
  cx.checkRecord(u, useObjKeys(), file, tag, path, true);
  std::string action = u.str(k::action);
  if (action.empty()) return;  // reported above
  const Value* target = u.find(k::target);
  if (inSet(pileActions(), action)) {
    if (!target) {
      cx.issue(K::WrongType, file, tag, join(path, "target"), "a pile action needs a target");
    } else if (!target->isString() || !inSet(kUseTargets, target->asString())) {
      cx.issue(K::UnknownValue, file, tag, join(path, "target"), "no pile " + typeName(*target));
      u.remove(k::target);
    }
  } else if ((action == "plus" || action == "minus") && (!target || !target->isString())) {
    cx.issue(K::WrongType, file, tag, join(path, "target"), "plus and minus need the key to change");
  }
  if (action == "transform") {
    const Value* val = u.find(k::val);
    if (val && val->isString()) cx.requireCard(val->asString(), file, tag, join(path, "val"));
  }
}
}  // namespace

bool CheckContext::checkKey(Table& rec, const KeySpec& spec, std::string_view file, std::string_view tag,
                            std::string_view path, RecordForm nested) {
  const Key key(spec.name);
  const Value* found = rec.find(key);
  if (!found) return true;
  Value v = *found;  // a handle: the pass removes what it refuses, nested keys too
  const std::string where = join(path, spec.name);
  auto wrong = [&](std::string expected) {
    issue(K::WrongType, file, tag, where, "expected " + expected + ", found " + typeName(v));
    rec.remove(key);
    return false;
  };
  auto unknown = [&]() {
    issue(K::UnknownValue, file, tag, where, "unknown value " + typeName(v));
    rec.remove(key);
    return false;
  };
  // A record checked against its own keys.
  auto record = [&](const std::vector<KeySpec>& keys, const char* expected) {
    if (Table* t = v.tablePtr()) {
      checkRecord(*t, keys, file, tag, where, true);
      return true;
    }
    return wrong(expected);
  };
  // The name of a condition of the catalogue.
  auto conditionTag = [&]() {
    if (!cat.conditions->has(Key(v.asString()))) {
      issue(K::MissingTag, file, tag, where, "no condition tagged \"" + v.asString() + "\"");
      rec.remove(key);
      return false;
    }
    return true;
  };
  auto listOfRecords = [&](const Value& list, std::string_view sub) {
    if (!isList(list)) return false;
    std::size_t i = 0;
    for (const Value& item : list.tablePtr()->items()) {
      ++i;
      if (Table* t = inPass(item))
        checkEffect(*t, file, tag, join(sub, std::to_string(i)), nested);
      else
        issue(K::WrongType, file, tag, join(sub, std::to_string(i)), "expected a record, found " + typeName(item));
    }
    return true;
  };

  switch (spec.form) {
    case KeyForm::Any:
      return true;
    case KeyForm::Number:
      return v.isNumber() ? true : wrong("a number");
    case KeyForm::Bool:
      return v.isBool() ? true : wrong("true or false");
    case KeyForm::BoolOr1:
      return (v.isBool() || (v.isNumber() && v.asNumber() == 1)) ? true : wrong("true, false or 1");
    case KeyForm::TrueOrTag:
      if (v.isBool()) return true;
      if (!v.isString()) return wrong("true or a condition tag");
      return conditionTag();
    case KeyForm::Text:
      return v.isString() ? true : wrong("a text");
    case KeyForm::ConditionTag:
      if (!v.isString()) return wrong("a condition tag");
      return conditionTag();
    case KeyForm::Choice:
      if (!v.isString()) return wrong("a text");
      return inSet(spec.values, v.asString()) ? true : unknown();
    case KeyForm::Energy:
      if (isX(v)) return true;
      if (v.isString()) return unknown();
      if (!v.isNumber()) return wrong("a cost 0-9 or \"x\"");
      return (isWhole(v) && v.asNumber() >= 0) ? true : unknown();
    case KeyForm::Ctype:
      if (v.isString()) return v.asString() == CTYPE_POTION ? true : unknown();
      if (!v.isNumber()) return wrong("a card type 1-5 or \"potion\"");
      return (isWhole(v) && v.asNumber() >= CTYPE_ATTACK && v.asNumber() <= CTYPE_CURSE) ? true : unknown();
    case KeyForm::Dtype:
      if (!v.isNumber()) return wrong("a damage type 2 or 3");
      return (v.asNumber() == DTYPE_TRUE || v.asNumber() == DTYPE_DIRECT) ? true : unknown();
    case KeyForm::Rarity:
      if (!v.isNumber()) return wrong("a rarity 0-3");
      return (isWhole(v) && v.asNumber() >= 0 && v.asNumber() <= 3) ? true : unknown();
    case KeyForm::Effect:
      if (Table* t = v.tablePtr()) {
        if (!(gState && gState->checked.count(t))) checkEffect(*t, file, tag, where, nested);
        return true;
      }
      return wrong("an effect record");
    case KeyForm::EffectList:
      return listOfRecords(v, where) ? true : wrong("a list of effect records");
    case KeyForm::RndBranch: {
      const Table* t = v.tablePtr();
      if (!t || t->fieldCount() > 0 || t->size() != 2 || !t->at(1).isNumber() || !t->at(2).isTable())
        return wrong("[percent, effect record]");
      checkEffect(*inPass(t->at(2)), file, tag, join(where, "2"), RecordForm::Played);
      return true;
    }
    case KeyForm::UseObj:
      if (Table* t = v.tablePtr()) {
        checkUseObj(*this, *t, file, tag, where);
        return true;
      }
      return wrong("a useObj record or the name of a shared one");
    case KeyForm::Hand:
      if (Table* t = v.tablePtr()) {
        checkRecord(*t, handObjKeys(), file, tag, where, true);
        if (const Value* c = t->find(k::ctype)) {
          bool ok = (c->isString() && c->asString() == "all") ||
                    (c->isNumber() && c->asNumber() >= CTYPE_ATTACK && c->asNumber() <= CTYPE_CURSE);
          if (!ok) {
            issue(K::UnknownValue, file, tag, join(where, "ctype"), "unknown value " + typeName(*c));
            t->remove(k::ctype);
          }
        }
        return true;
      }
      return wrong("a hand record");
    case KeyForm::IfStatement:
      return record(ifStatementKeys(), "an if record");
    case KeyForm::Create:
      if (Table* t = v.tablePtr()) {
        checkRecord(*t, createKeys(), file, tag, where, true);
        if (t->str(k::attr) == "tag") {
          const Value* val = t->find(k::val);
          if (val && val->isString()) requireCard(val->asString(), file, tag, join(where, "val"));
        }
        return true;
      }
      return wrong("a create record");
    case KeyForm::AddCards:
      if (Table* t = v.tablePtr()) {
        checkRecord(*t, addCardsKeys(), file, tag, where, true);
        for (const char* pile : {"deck", "draw", "hand"}) {
          TableRef list = t->tbl(Key(pile));
          if (!list) continue;
          for (const Value& item : list->items())
            if (item.isString()) requireCard(item.asString(), file, tag, join(where, pile));
        }
        return true;
      }
      return wrong("an addCards record");
    case KeyForm::AddCardsObj:
      if (Table* t = v.tablePtr()) {
        for (const char* pile : {"deck", "draw", "hand"}) {
          const Value* list = t->find(Key(pile));
          if (list && !listOfRecords(*list, join(where, pile))) {
            issue(K::WrongType, file, tag, join(where, pile), "expected a list of card records");
            t->remove(Key(pile));
          }
        }
        return true;
      }
      return wrong("an addCardsObj record");
    case KeyForm::OnConditions:
      return record(onConditionsKeys(), "an onConditions record");
    case KeyForm::OnPet:
      return record(onPetKeys(), "an onPet record");
    case KeyForm::Summon:
      return record(summonKeys(), "a summon record");
    case KeyForm::OnEvent: {
      static const std::vector<KeySpec> keys = {{"event", KeyForm::Text, {}}, {"play", KeyForm::Effect, {}}};
      return record(keys, "an {event, play} record");
    }
    case KeyForm::AttrChange:
      if (Table* t = v.tablePtr()) {
        const std::vector<Table::Field> fields = t->fields();
        for (const auto& [k, d] : fields) {
          if (k == k::onUse) {
            if (Table* u = inPass(d))
              checkUseObj(*this, *u, file, tag, join(where, "onUse"));
            else {
              issue(K::WrongType, file, tag, join(where, "onUse"), "expected a useObj record");
              t->remove(k);
            }
          } else if (k == k::permanent) {
            if (!d.isBool()) {
              issue(K::WrongType, file, tag, join(where, "permanent"), "expected true or false");
              t->remove(k);
            }
          } else if (!d.isNumber()) {
            issue(K::WrongType, file, tag, join(where, k.str()), "expected a number, found " + typeName(d));
            t->remove(k);
          }
        }
        return true;
      }
      return wrong("numeric deltas or {onUse}");
    case KeyForm::Upgrade:
      if (Table* t = v.tablePtr()) {
        checkEffect(*t, file, tag, where, RecordForm::Card, true);
        return true;
      }
      return wrong("an upgrade record");
    case KeyForm::PetList:
      if (!isList(v)) return wrong("a list of pet tags");
      for (const Value& item : v.tablePtr()->items()) {
        if (!item.isString()) {
          issue(K::WrongType, file, tag, where, "expected a pet tag, found " + typeName(item));
        } else if (item.asString() != "random" && !cat.pets->has(Key(item.asString()))) {
          issue(K::MissingTag, file, tag, where, "no pet tagged \"" + item.asString() + "\"");
        }
      }
      return true;
    case KeyForm::TextList:
      if (!isList(v)) return wrong("a list of texts");
      for (const Value& item : v.tablePtr()->items())
        if (!item.isString()) return wrong("a list of texts");
      return true;
    case KeyForm::AddDmgByCard: {
      const Table* t = v.tablePtr();
      if (!t || t->fieldCount() > 0 || t->size() != 2 || !t->at(1).isString() || !t->at(2).isNumber())
        return wrong("[text, number]");
      return true;
    }
    case KeyForm::AttrCount: {
      static const std::vector<KeySpec> keys = {{"list", KeyForm::Choice, {"deck", "draw", "hand", "trash", "permanent"}},
                                                {"attr", KeyForm::Text, {}},
                                                {"val", KeyForm::Any, {}},
                                                {"dmg", KeyForm::Number, {}}};
      return record(keys, "a {list, attr, val, dmg} record");
    }
    case KeyForm::PainRecord: {
      static const std::vector<KeySpec> keys = {
          {"val", KeyForm::Number, {}}, {"attr", KeyForm::Text, {}}, {"dmg", KeyForm::Number, {}}};
      return record(keys, "a {val, attr, dmg} record");
    }
    case KeyForm::CloneAttr: {
      static const std::vector<KeySpec> keys = {{"attrFrom", KeyForm::Text, {}}, {"attrTo", KeyForm::Text, {}}};
      return record(keys, "an {attrFrom, attrTo} record");
    }
    case KeyForm::Record:
      return v.isTable() ? true : wrong("a record");
    case KeyForm::Filter: {
      if (v.isString()) return v.asString() == "all" ? true : unknown();
      const Table* t = v.tablePtr();
      if (!t || t->fieldCount() > 0 || t->size() != 3 || !t->at(1).isString() || !t->at(3).isBool())
        return wrong("[key, value, true or false] or \"all\"");
      return true;
    }
    case KeyForm::Amount:
      if (v.isNumber()) return true;
      if (v.isString()) return (v.asString() == "rnd" || v.asString() == "all") ? true : unknown();
      return wrong("a number, \"rnd\" or \"all\"");
    case KeyForm::NumberOrText:
      return (v.isNumber() || v.isString()) ? true : wrong("a number or a card tag");
    case KeyForm::NumberOrRecord:
      if (v.isNumber()) return true;
      if (Table* t = v.tablePtr()) {
        checkEffect(*t, file, tag, where, nested);
        return true;
      }
      return wrong("a number or an effect record");
  }
  return true;
}

void CheckContext::checkEffect(Table& rec, std::string_view file, std::string_view tag, std::string_view path,
                               RecordForm form, bool upgrade) {
  if (gState && !upgrade) gState->checked.insert(&rec);
  auto inert = [&](const std::string& name, const std::string& why) {
    issue(K::InertKey, file, tag, join(path, name), why);
  };
  const std::vector<Table::Field> fields = rec.fields();
  for (const auto& [k, v] : fields) {
    const std::string& name = k.str();
    if (upgrade && isNullMark(v)) {
      if (name == "energy") {
        issue(K::WrongType, file, tag, join(path, name), "an upgrade never deletes the cost");
        rec.remove(k);
      }
      continue;
    }
    if (const KeySpec* spec = findCardKey(name)) {
      if (!formReads(form, *spec)) inert(name, std::string(formName(form)) + " never reads it");
      checkKey(rec, *spec, file, tag, path, nestedForm(cardKeys(), spec->name, form));
      continue;
    }
    bool isCondition = cat.conditions->has(k);
    if (isCondition) {
      if (!v.isNumber() && !isNullMark(v)) {
        issue(K::WrongType, file, tag, join(path, name), "expected a number of stacks, found " + typeName(v));
        rec.remove(k);
      }
      continue;
    }
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Rnd") == 0) {
      std::string base = name.substr(0, name.size() - 3);
      const KeySpec* bs = findCardKey(base);
      if ((bs && bs->counting) || cat.conditions->has(Key(base))) {
        if (!v.isNumber()) {
          issue(K::WrongType, file, tag, join(path, name), "expected a number, found " + typeName(v));
          rec.remove(k);
        } else if (bs && !formReads(form, *bs)) {
          inert(name, std::string(formName(form)) + " never reads " + base);
        }
        continue;
      }
    }
    if (v.isNumber()) {
      if (reportUnknownStacks)
        issue(K::MissingTag, file, tag, join(path, name), "gives stacks of \"" + name + "\", which no condition has");
    } else {
      inert(name, "a key no rule reads");
    }
  }
}

void registerCatalogueCheck(std::string name, CatalogueCheck check) {
  for (auto& [n, c] : registry())
    if (n == name) {
      c = std::move(check);
      return;
    }
  registry().emplace_back(std::move(name), std::move(check));
}

namespace {
// The names effect records fire: `eventAll` anywhere, `event` in every
// record but the {event, play} listener of `onEvent`.
void gatherFired(const Table& t, bool listener, std::unordered_set<std::string>& out,
                 std::unordered_set<const Table*>& seen) {
  if (!seen.insert(&t).second) return;
  if (!listener)
    if (const Value* e = t.find(k::event); e && e->isString()) out.insert(e->asString());
  if (const Value* e = t.find(k::eventAll); e && e->isString()) out.insert(e->asString());
  for (const auto& [k, v] : t.fields())
    if (const Table* sub = v.tablePtr()) gatherFired(*sub, k == k::onEvent, out, seen);
  for (const Value& v : t.items())
    if (const Table* sub = v.tablePtr()) gatherFired(*sub, false, out, seen);
}

std::unordered_set<std::string> firedByRecords(Catalogue& c) {
  std::unordered_set<std::string> out;
  std::unordered_set<const Table*> seen;
  auto walk = [&](const Value& v) {
    if (const Table* t = v.tablePtr()) gatherFired(*t, false, out, seen);
  };
  for (const char* list : {"cards", "potions"})
    for (const Value& v : c.member(list)->items()) walk(v);
  for (const auto& [k, v] : c.conditions->fields())
    if (const Table* e = v.tablePtr())
      for (const char* key : {"play", "onAdd", "onExpire"}) walk(e->get(Key(key)));
  for (const auto& [k, v] : c.pets->fields())
    if (const Table* p = v.tablePtr())
      for (const char* key : {"passive", "active"}) walk(p->get(Key(key)));
  for (const Value& v : c.member("relics")->items())
    if (const Table* r = v.tablePtr())
      if (ConstTableRef cond = r->tbl(k::condition)) walk(cond->get(k::play));
  for (const Value& v : c.member("enemies")->items())
    if (const Table* e = v.tablePtr())
      for (const char* key : {"ini", "cards", "shiftCards", "escape", "onHalf", "onShift", "specialAction"})
        walk(e->get(Key(key)));
  return out;
}
}  // namespace

namespace {
std::vector<CheckIssue> runPass(Catalogue& c, bool packsOnly) {
  CheckContext cx(c);
  cx.packsOnly = packsOnly;
  cx.firedEvents = firedByRecords(c);
  PassState state;
  PassState* outer = gState;
  gState = &state;

  // The shared useObj records.
  for (const auto& [k, v] : c.useObjs->fields()) {
    if (!cx.inScope(v.tablePtr())) continue;
    if (Table* u = inPass(v))
      checkUseObj(cx, *u, c.originOf(u), k.str(), "");
    else
      cx.issue(K::WrongType, "", k.str(), "", "a shared useObj must be a record");
  }

  // Cards and potions.
  for (const char* listName : {"cards", "potions"}) {
    TableRef list = c.member(listName);
    std::size_t i = 0;
    for (const Value& v : list->items()) {
      ++i;
      if (!cx.inScope(v.tablePtr())) continue;
      Table* rec = inPass(v);
      if (!rec) {
        cx.issue(K::WrongType, "", std::string(listName) + "[" + std::to_string(i) + "]", "",
                 "expected a record, found " + typeName(v));
        continue;
      }
      std::string file = c.originOf(rec);
      const Value* tag = rec->find(k::tag);
      std::string tagText = (tag && tag->isString()) ? tag->asString() : "";
      if (tagText.empty()) {
        cx.issue(K::WrongType, file, std::string(listName) + "[" + std::to_string(i) + "]", "tag",
                 "a record needs a tag");
        tagText = std::string(listName) + "[" + std::to_string(i) + "]";
      }
      cx.checkEffect(*rec, file, tagText, "",
                     std::string_view(listName) == "potions" ? RecordForm::Potion : RecordForm::Card);
      if (const Value* e = rec->find(k::onEvent); e && e->isTable())
        if (const Value* n = e->tablePtr()->find(k::event)) cx.checkTrigger(*n, file, tagText, "onEvent.event");
      if (rec->has(k::woundsToDeck) || rec->has(k::woundsToHand))
        cx.requireCard("Wound", file, tagText, rec->has(k::woundsToDeck) ? "woundsToDeck" : "woundsToHand");
      if (std::string_view(listName) == "potions") {
        const Value* r = rec->find(k::rarity);
        if (r && r->isNumber() && r->asNumber() != 1 && r->asNumber() != 2)
          cx.issue(K::UnknownValue, file, tagText, "rarity", "a potion's rarity is 1 or 2");
        const Value* ct = rec->find(k::ctype);
        if (!ct || !isPotion(*rec))
          cx.issue(K::UnknownValue, file, tagText, "ctype", "a potion's ctype is \"potion\"");
      }
    }
  }

  // Conditions.
  for (const auto& [k, v] : c.conditions->fields()) {
    if (!cx.inScope(v.tablePtr())) continue;
    Table* entry = inPass(v);
    if (!entry) {
      cx.issue(K::WrongType, "", k.str(), "", "a condition must be a record");
      continue;
    }
    cx.checkRecord(*entry, conditionKeys(), c.originOf(entry), k.str(), "", true);
    for (const char* key : {"event", "event2"})
      if (const Value* n = entry->find(Key(key))) cx.checkTrigger(*n, c.originOf(entry), k.str(), key);
  }

  // Pets.
  for (const auto& [k, v] : c.pets->fields()) {
    if (!cx.inScope(v.tablePtr())) continue;
    Table* pet = inPass(v);
    if (!pet) continue;  // reported by the loader
    cx.checkRecord(*pet, petKeys(), c.originOf(pet), k.str(), "", true);
  }

  for (auto& [name, check] : registry()) check(cx);

  gState = outer;
  return std::move(cx.issues);
}
}  // namespace

std::vector<CheckIssue> checkCatalogue(Catalogue& c) { return runPass(c, false); }

std::vector<CheckIssue> checkPackRecords(Catalogue& c) {
  // The pass takes faulty keys out of the records it reports.
  Table::SharedWrite write("the check of the content packs' records");
  return runPass(c, true);
}

void reportIssues(const std::vector<CheckIssue>& issues) {
  for (const CheckIssue& i : issues) reportDataError("catalogue data error", i.text());
}

}  // namespace vm
