/*
 * Turns the attribute values found across the catalogue into rows from which a player edits own
 * cards, potions and relics. openWorkbench() gathers the values as texts, writes the reference
 * file, loads the three own lists and shows the first card. From then on a tapped text goes
 * through editTarget() to the right table of the shown record and through valueOfText() to a typed
 * value. The rows are one list shared by all records, while the values belong to each record.
 * Edits stay in memory until save() writes the three lists.
 */
#include "core/editor.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/rule_text.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

namespace {

// Deeper records are cut in the reference text (the catalogue's records
// are far shallower; a cycle ends here).
constexpr int kBraceDepth = 64;

// Decides whether braceText() may write a key bare: ASCII letters, digits and underscores, not
// starting with a digit. So dmg stands as it is, while 2x becomes [2x].
bool plainName(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The delimiter is chosen after looking at the whole text: say "hi" becomes 'say "hi"', but a text
// that also holds a single quote keeps double quotes outside and gets a backslash before each
// inner one.
std::string quoted(const std::string& text) {
  std::string body;
  body.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\n')
      body += "\\n";
    else
      body += c;
  }
  bool dq = body.find('"') != std::string::npos, sq = body.find('\'') != std::string::npos;
  if (dq && !sq) return "'" + body + "'";
  std::string out = "\"";
  for (char c : body) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Declared ahead because braceValue() and braceInto() call each other for nested tables.
void braceInto(const Value& v, std::string& out, int depth);

// A nil inside the list part reaches the default case and is written out, so that the elements
// after it keep their positions.
void braceValue(const Value& v, std::string& out, int depth) {
  switch (v.type()) {
    case Value::Type::Table: braceInto(v, out, depth + 1); break;
    case Value::Type::String: out += quoted(v.asString()); break;
    case Value::Type::Bool: out += v.asBool() ? "true" : "false"; break;
    case Value::Type::Number: out += formatJsonNumber(v.asNumber()); break;
    default: out += "nil"; break;
  }
}

void braceInto(const Value& v, std::string& out, int depth) {
  out += '{';
  const Table* t = v.tablePtr();
  if (t && depth <= kBraceDepth) {
    bool first = true;
    // Called only after an entry has passed its skip test, so a skipped function or nil leaves no
    // stray comma.
    auto sep = [&] {
      if (!first) out += ',';
      first = false;
    };
    for (const Value& item : t->items()) {
      if (item.isFunction()) continue;
      sep();
      braceValue(item, out, depth);
    }
    for (const auto& [key, val] : t->fields()) {
      if (val.isFunction() || val.isNil()) continue;
      sep();
      if (plainName(key.str()))
        out += key.str();
      else
        out += "[" + key.str() + "]";
      out += '=';
      braceValue(val, out, depth);
    }
  }
  out += '}';
}

std::string joined(const std::set<std::string>& values, const char* sep) {
  std::string out;
  for (const std::string& v : values) {
    if (!out.empty()) out += sep;
    out += v;
  }
  return out;
}

// An entry that is no table counts as no condition, so its attribute is listed with the plain
// stats.
const Table* conditionOf(const Table& conditions, const std::string& attr) {
  const Value* v = conditions.find(Key(attr));
  return v ? v->tablePtr() : nullptr;
}

// The condition part of step "conditions and relic conditions": the play,
// and the event when both are there.
void addCondition(ParamCatalogue& params, const Table& cond) {
  const Table* play = cond.get(k::play).tablePtr();
  if (play) addParamRecord(params, *play);
  if (play && cond.has(k::event)) {
    std::string t = paramValueText(cond.get(k::event));
    params[k::event.str()].insert(t);
  }
}

// The empty `onUpgrade` gives edits under the upgraded mark a table to land in; without it
// editTarget() would return null and tapValue() would refuse.
TableRef card(const char* tag, int rarity, int ctype, const char* range, int energy) {
  TableRef c = Table::make();
  c->set(k::tag, tag);
  c->set(k::class_, "none");
  c->set(k::rarity, rarity);
  c->set(k::ctype, ctype);
  c->set(k::range, range);
  c->set(k::energy, energy);
  c->set(k::onUpgrade, Table::make());
  return c;
}

TableRef potion(const std::string& tag) {
  TableRef p = Table::make();
  p->set(k::tag, tag);
  p->set(k::class_, "none");
  p->set(k::rarity, 1);
  p->set(k::ctype, CTYPE_POTION);
  p->set(k::range, "enemy");
  p->set(k::dmg, 20);
  return p;
}

// Edits of a relic land in `condition` and `condition.play`, so both tables have to exist from the
// start.
TableRef relic(const std::string& tag) {
  TableRef r = Table::make();
  r->set(k::tag, tag);
  r->set(k::rarity, 0);
  r->set(k::scin, 109);
  r->set(k::ctype, "relic");
  TableRef play = Table::make();
  play->set(k::range, "self");
  TableRef cond = Table::make();
  cond->set(k::event, "battle_won");
  cond->set(k::play, play);
  r->set(k::condition, cond);
  return r;
}

// Builds new tables on each call, so edits to one set of defaults do not show up in another.
TableRef defaultsOf(OwnKind kind) {
  switch (kind) {
    case OwnKind::Card: return defaultOwnCards();
    case OwnKind::Potion: return defaultOwnPotions();
    case OwnKind::Relic: return defaultOwnRelics();
  }
  return Table::make();
}

const char* fileOf(OwnKind kind) {
  switch (kind) {
    case OwnKind::Card: return kMyCardsFile;
    case OwnKind::Potion: return kMyPotionsFile;
    case OwnKind::Relic: return kMyRelicsFile;
  }
  return kMyCardsFile;
}

}  // namespace

// ---- the parameter catalogue ------------------------------------------------------

std::string paramValueText(const Value& v) {
  // Gathered values and a record's own value both pass through here, because rowValues() finds the
  // current value by comparing these texts.
  switch (v.type()) {
    case Value::Type::Table: return dumpJson(v);
    case Value::Type::Bool: return v.asBool() ? "true" : "false";
    case Value::Type::Number: return formatJsonNumber(v.asNumber());
    case Value::Type::String: return v.asString();
    default: return "";
  }
}

void addParamRecord(ParamCatalogue& params, const Table& record) {
  for (const auto& [key, val] : record.fields()) {
    // `onUpgrade` is skipped as an attribute because gatherParams() adds its contents as a record
    // of their own.
    if (key == k::tag || key == k::onUpgrade || val.isNil() || val.isFunction()) continue;
    params[key.str()].insert(paramValueText(val));
  }
}

ParamCatalogue gatherParams(Catalogue& c) {
  ParamCatalogue params;
  if (c.cards)
    for (const Value& v : c.cards->items()) {
      const Table* card = v.tablePtr();
      if (!card) continue;
      addParamRecord(params, *card);
      // Upgrade values join the same sets as base values: a card with `energy` 2 and an upgrade to
      // 1 contributes both "1" and "2".
      if (const Table* up = card->get(k::onUpgrade).tablePtr()) addParamRecord(params, *up);
    }
  // Only the moves are gathered here; the enemy's own fields do not become attributes.
  for (const Value& v : c.member("enemies")->items()) {
    const Table* enemy = v.tablePtr();
    const Table* moves = enemy ? enemy->get(k::cards).tablePtr() : nullptr;
    if (!moves) continue;
    for (const Value& m : moves->items())
      if (const Table* move = m.tablePtr()) addParamRecord(params, *move);
  }
  if (c.pets)
    for (const auto& [tag, v] : c.pets->fields()) {
      const Table* pet = v.tablePtr();
      if (!pet) continue;
      for (const Key* part : {&k::passive, &k::active})
        if (const Table* play = pet->get(*part).tablePtr()) addParamRecord(params, *play);
    }
  if (c.conditions)
    for (const auto& [tag, v] : c.conditions->fields())
      if (const Table* cond = v.tablePtr()) addCondition(params, *cond);
  for (const Value& v : c.member("relics")->items()) {
    const Table* r = v.tablePtr();
    const Table* cond = r ? r->get(k::condition).tablePtr() : nullptr;
    if (cond) addCondition(params, *cond);
  }
  return params;
}

void dropAllyRanges(ParamCatalogue& params) {
  // find() is used instead of operator[] so that a catalogue without any `range` does not gain an
  // empty entry.
  auto it = params.find(k::range.str());
  if (it == params.end()) return;
  for (const char* v : {"ally", "owner", "party"}) it->second.erase(v);
}

// ---- the reference file -------------------------------------------------------------

std::string braceText(const Value& v) {
  std::string out;
  braceInto(v, out, 0);
  return out;
}

std::string prmsText(const ParamCatalogue& params, const Table& conditions) {
  std::vector<std::string> lines = {"[stats]", "[values - values already on other cards]"};
  for (const auto& [attr, values] : params) {
    // Conditions are held back for the two sections below. Those sections also walk `params`, so a
    // condition that no gathered record uses is not listed at all.
    if (conditionOf(conditions, attr)) continue;
    std::string hint = get_txt(attr + "_hint");
    if (std::optional<std::string> name = get_txt_force(attr))
      lines.push_back(attr + "\t\"" + *name + "\"\t" + hint);
    else
      lines.push_back(attr + "\t" + hint);
    lines.push_back("\t\tvalues:\t" + joined(values, ", "));
    lines.emplace_back();
  }
  // Two passes over the same sorted attributes: first the conditions that have `expire`, whatever
  // its value, then those without it.
  for (bool expiring : {true, false}) {
    lines.emplace_back();
    lines.emplace_back();
    lines.emplace_back(expiring ? "[conditions]" : "[powers]");
    for (const auto& [attr, values] : params) {
      const Table* cond = conditionOf(conditions, attr);
      if (!cond || cond->has(k::expire) != expiring) continue;
      lines.push_back(attr + "\t" + get_txt(attr) + "\t" + get_txt(attr + "_hint"));
      lines.push_back(std::string("\t") + (expiring ? "condition:" : "power:") + "\t" +
                      braceText(Value::readOnly(conditions.tbl(Key(attr)))));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

// ---- the own records ----------------------------------------------------------------

TableRef& OwnRecords::list(OwnKind kind) {
  switch (kind) {
    case OwnKind::Potion: return mypotions;
    case OwnKind::Relic: return myitems;
    default: return mycards;
  }
}
// The other overload only picks a member and writes nothing, so casting the const away here
// changes no record.
const TableRef& OwnRecords::list(OwnKind kind) const { return const_cast<OwnRecords*>(this)->list(kind); }

TableRef defaultOwnCards() {
  TableRef l = Table::make();
  l->push(card("New Attack", 1, CTYPE_ATTACK, "enemy", 0));
  l->push(card("New Skill", 2, CTYPE_SKILL, "self", 1));
  l->push(card("New Power", 3, CTYPE_POWER, "self", 2));
  return l;
}
TableRef defaultOwnPotions() { return Table::list({potion("Potion1 ")}); }
TableRef defaultOwnRelics() { return Table::list({relic("Relic 1")}); }

TableRef newOwnCard() { return card("New Attack", 1, CTYPE_ATTACK, "enemy", 0); }
TableRef newOwnPotion(std::size_t n) { return potion("Potion " + std::to_string(n)); }
TableRef newOwnRelic(std::size_t n) { return relic("Relic " + std::to_string(n)); }

TableRef ownListFromText(const std::optional<std::string>& text, OwnKind kind) {
  if (!text || text->empty()) return defaultsOf(kind);
  std::optional<Value> v = parseJson(*text);
  const Table* t = v ? v->tablePtr() : nullptr;
  // Only an array counts: its list part, and no named members.
  bool array = t && t->fieldCount() == 0 && (t->size() > 0 || t->readAsArray);
  // An empty table passes only with `readAsArray` set, so a saved empty list stays empty while an
  // empty object falls back to the defaults.
  if (!array) {
    log(std::string("editor: ") + fileOf(kind) + " is no list of records; the defaults instead");
    return defaultsOf(kind);
  }
  TableRef out = Table::make();
  out->readAsArray = true;
  std::size_t dropped = 0;
  for (const Value& item : t->items()) {
    // A table with a list part is no record: of [{"tag":"A"},[1,2],5] only the first entry is kept
    // and `dropped` becomes 2. Later records move up, and the next save writes the list without
    // the dropped entries.
    if (item.isTable() && item.tablePtr()->size() == 0)
      out->push(item);
    else
      ++dropped;
  }
  if (dropped) log(std::string("editor: ") + fileOf(kind) + ": " + std::to_string(dropped) + " entries are no records");
  return out;
}

OwnRecords loadOwnRecords() {
  OwnRecords own;
  // Each file is judged alone, so an unreadable one brings in the defaults for its own kind and
  // leaves the other two lists as read.
  for (OwnKind kind : {OwnKind::Card, OwnKind::Potion, OwnKind::Relic})
    own.list(kind) = ownListFromText(loadFile(fileOf(kind)), kind);
  return own;
}

bool saveOwnRecords(const OwnRecords& own) {
  bool ok = true;
  for (OwnKind kind : {OwnKind::Card, OwnKind::Potion, OwnKind::Relic}) {
    const TableRef& l = own.list(kind);
    if (l) l->readAsArray = true;  // an empty list stays a list
    // saveFile() stands left of `&&` so that it still runs after an earlier failure: a card file
    // that fails does not keep potions and relics from being written.
    ok = saveFile(fileOf(kind), dumpJson(l ? Value(l) : Value(Table::make()))) && ok;
  }
  return ok;
}

// ---- rows, values and the picker ---------------------------------------------------

Value valueOfText(std::string_view text) {
  // The JSON form of a number: "-3" and "1.5e2" (150) match, while "007", "+5" and ".5" stay
  // texts. It is static so that the regex is built once.
  static const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  std::string s(text);
  if (s == "true") return true;
  if (s == "false") return false;
  if (std::regex_match(s, number)) {
    double d = std::strtod(s.c_str(), nullptr);
    // A text such as "1e999" matches the pattern but overflows to infinity, which JSON cannot
    // express, so it is kept as text.
    if (std::isfinite(d)) return d;
    return s;
  }
  if (!s.empty() && (s[0] == '{' || s[0] == '[')) {
    if (std::optional<Value> v = parseJson(s)) return *v;
  }
  return s;
}

// Workbench::rows starts as a copy of this list, so rows added to or removed from a workbench
// leave it alone.
const std::vector<std::string>& basicRows() {
  static const std::vector<std::string> rows = {k::class_.str(), k::rarity.str(), k::ctype.str(), k::energy.str(),
                                                k::range.str()};
  return rows;
}

bool isBasicRow(std::string_view attr) {
  const auto& b = basicRows();
  return std::find(b.begin(), b.end(), attr) != b.end();
}

const std::array<std::string, kPickerLists>& pickerHints() {
  static const std::array<std::string, kPickerLists> hints = {
      "simple", "expire==nil (powers or one time bonuses)", "expire==1 (conditions that decreased every turn)",
      "expire>1 (conditions for one turn)"};
  return hints;
}

TableRef Workbench::shownRecord() const {
  if (!shown) return nullptr;
  const TableRef& l = own.list(shown->kind);
  if (!l || shown->index >= l->size()) return nullptr;
  // `index` counts from 0 but Table::at() from 1, so index 0 reads at(1). The result is the record
  // held in `own`, not a copy: what is set on it is what save() writes.
  Value v = l->at(shown->index + 1);
  return v.isTable() ? v.asTable() : nullptr;
}

bool Workbench::show(OwnRef ref) {
  const TableRef& l = own.list(ref.kind);
  // The checks come before `shown` changes, so a failed call leaves the earlier record on screen.
  if (!l || ref.index >= l->size() || !l->at(ref.index + 1).isTable()) return false;
  shown = ref;
  // The search keeps the row from being added twice. As the rows are shared, cards and potions
  // shown later list it too.
  if (ref.kind == OwnKind::Relic && std::find(rows.begin(), rows.end(), k::event.str()) == rows.end())
    rows.push_back(k::event.str());
  // What the previews read as defaults is stored, as the card view does
  // for a card.
  TableRef rec = shownRecord();
  // The defaults go into the record itself, so merely showing a potion or a relic can change what
  // save() stores.
  if (ref.kind == OwnKind::Potion) writeRuleTextDefaults(*rec, false);
  if (ref.kind == OwnKind::Relic)
    if (TableRef cond = rec->tbl(k::condition))
      if (TableRef play = cond->tbl(k::play)) writeRuleTextDefaults(*play, false);
  return true;
}

std::vector<std::string> Workbench::shownRows() const {
  std::vector<std::string> out;
  // With nothing shown the rows are those of a card. The filter below works on a copy, so the
  // skipped rows are back when a card is shown again.
  bool card = !shown || shown->kind == OwnKind::Card;
  for (const std::string& r : rows) {
    if (!card && (r == k::ctype.str() || r == k::energy.str())) continue;
    out.push_back(r);
  }
  return out;
}

std::vector<RowValue> Workbench::rowValues(const std::string& attr) const {
  std::vector<RowValue> out;
  auto it = params.find(attr);
  if (it == params.end()) return out;
  // Stays empty when no record is shown or the record lacks the attribute; then no value is marked
  // as current.
  std::optional<std::string> own;
  if (TableRef rec = shownRecord())
    if (const Value* v = rec->find(Key(attr))) own = paramValueText(*v);
  bool event = attr == k::event.str();
  std::size_t j = 0;
  for (const std::string& text : it->second) {
    // `j` counts all values of the row, not just the tables: for 2, [1] and {"a":1}, in this
    // order, the labels are "2", "a2" and "t3".
    ++j;
    RowValue rv;
    rv.text = text;
    if (event) {
      rv.label = std::to_string(j);
    } else if (!text.empty() && text[0] == '{') {
      rv.label = "t" + std::to_string(j);
    } else if (!text.empty() && text[0] == '[') {
      rv.label = "a" + std::to_string(j);
    } else {
      rv.label = text;
    }
    rv.hinted = rv.label != text;
    rv.current = own && *own == text;
    out.push_back(std::move(rv));
  }
  return out;
}

TableRef Workbench::editTarget(const std::string& attr) const {
  TableRef rec = shownRecord();
  if (!rec) return nullptr;
  // shownRecord() found a record, so `shown` is known to be set here.
  switch (shown->kind) {
    case OwnKind::Card: return mark == EditMark::Upgraded ? rec->tbl(k::onUpgrade) : rec;
    case OwnKind::Potion: return rec;
    case OwnKind::Relic: {
      TableRef cond = rec->tbl(k::condition);
      if (!cond) return nullptr;
      return attr == k::event.str() ? cond : cond->tbl(k::play);
    }
  }
  return nullptr;
}

bool Workbench::tapValue(const std::string& attr, std::string_view text) {
  TableRef target = editTarget(attr);
  if (!target) return false;
  // A JSON text is decoded anew on each tap, so the record gets a table of its own and shares
  // nothing with the catalogue entry the text came from.
  target->set(Key(attr), valueOfText(text));
  return true;
}

bool Workbench::removeRow(const std::string& attr) {
  if (isBasicRow(attr)) return false;
  auto it = std::find(rows.begin(), rows.end(), attr);
  // Tested before the record is touched, so an attribute without a row changes nothing.
  if (it == rows.end()) return false;
  // A relic's key always leaves its play, the "event" row's too.
  TableRef target = editTarget(shown && shown->kind == OwnKind::Relic ? std::string() : attr);
  // Only the shown record loses the key, and a card under the upgraded mark loses it only from
  // `onUpgrade`. The row goes for all records, whose stored values remain. Without a target the
  // row still goes.
  if (target) target->remove(Key(attr));
  rows.erase(it);
  return true;
}

bool Workbench::addRow(const std::string& attr) {
  // Only the row is added; the record gets no value until tapValue() is called for it.
  if (std::find(rows.begin(), rows.end(), attr) != rows.end()) return false;
  rows.push_back(attr);
  return true;
}

std::array<std::vector<std::string>, kPickerLists> Workbench::pickerLists() const {
  std::array<std::vector<std::string>, kPickerLists> lists;
  for (const auto& [attr, values] : params) {
    if (std::find(rows.begin(), rows.end(), attr) != rows.end()) continue;
    const Value* c = conditions ? conditions->find(Key(attr)) : nullptr;
    const Table* cond = c ? c->tablePtr() : nullptr;
    if (!cond) {
      lists[0].push_back(attr);
      continue;
    }
    // An `expire` of 1 goes to lists[2] and one of 3 to lists[3]; with 0 or a text the attribute
    // appears in none of the lists.
    const Value* e = cond->find(k::expire);
    if (!e) {
      lists[1].push_back(attr);
    } else if (e->isNumber() && e->asNumber() == 1) {
      lists[2].push_back(attr);
    } else if (e->isNumber() && e->asNumber() > 1) {
      lists[3].push_back(attr);
    }
  }
  return lists;
}

void Workbench::setMark(EditMark m) {
  // show() does not reset the mark, so it carries over to the next record; editTarget() ignores it
  // for potions and relics.
  mark = m;
  markChosen = true;
}

void Workbench::addRecord(OwnKind kind) {
  // A reference into `own`, so a list created here for a null slot is kept.
  TableRef& l = own.list(kind);
  if (!l) l = Table::make();
  switch (kind) {
    case OwnKind::Card: l->push(newOwnCard()); break;
    // The number is taken before the push: with one potion in the list the new one is "Potion 2".
    case OwnKind::Potion: l->push(newOwnPotion(l->size() + 1)); break;
    case OwnKind::Relic: l->push(newOwnRelic(l->size() + 1)); break;
  }
}

bool Workbench::save() const { return saveOwnRecords(own); }

Workbench openWorkbench(Catalogue& c) {
  Workbench w;
  w.params = gatherParams(c);
  w.conditions = c.conditions;
  // Stands in for null conditions; each attribute is then listed under the stats.
  static const Table none;
  // Has to run before dropAllyRanges(), since the reference text includes the ally ranges that the
  // rows leave out. A failed write does not stop the editor from opening.
  saveFile(kPrmsFile, prmsText(w.params, c.conditions ? *c.conditions : none));
  dropAllyRanges(w.params);
  w.own = loadOwnRecords();
  // With an empty card list this returns false and `shown` stays empty, so tapValue() returns
  // false until a record is shown.
  w.show({OwnKind::Card, 0});
  return w;
}

}  // namespace vm
