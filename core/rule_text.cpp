// The card rule text: the order of phrases, the phrases made from plain
// values (numbers with the damage and block previews, stems, value words,
// status keys, flag words), the text lookups and the number forms. The
// sub-records' phrases are in rule_text_nested.cpp, the condition phrase
// and the relic text in relic_text.cpp.
#include "core/rule_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "battle/battle.h"
#include "battle/combat.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/conditions.h"
#include "content/keys.h"
#include "core/rule_text_internal.h"
#include "framework/globals.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

// ---- the missing-text probe ----------------------------------------------------

namespace {
// Points at the innermost live probe of this thread, or is null when none is alive, so noting a
// missing text costs one test in normal play. Being thread_local, a probe sees only descriptions
// written on its own thread.
thread_local MissingTextProbe* activeProbe = nullptr;
}

// Probes form a stack through `previous_`: the newest one collects and the outer one gets nothing
// until the inner is destroyed. They must therefore be destroyed in reverse order of construction
// and on the thread that made them, which plain local variables give for free.
MissingTextProbe::MissingTextProbe() : previous_(activeProbe) { activeProbe = this; }
MissingTextProbe::~MissingTextProbe() { activeProbe = previous_; }

// An id asked for several times is recorded each time; nothing here removes duplicates.
void noteMissingText(std::string_view id) {
  if (activeProbe) activeProbe->ids_.emplace_back(id);
}

// Reads the battle at the moment of the call, so the unit must not outlive the battle it refers
// to.
double BattleUnit::stat(const Key& name) const { return b_.stat(id_, name); }

namespace rt {

// ---- texts ---------------------------------------------------------------------

namespace {
const std::string* lookup(const Language::TextMap& m, std::string_view id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

// With no current language id both this and `eng` give null, so `txt` then shows the ids
// themselves.
const std::string* cur(std::string_view id) {
  const Language& l = language();
  return l.current_id().empty() ? nullptr : lookup(l.langObj(), id);
}

const std::string* eng(std::string_view id) {
  const Language& l = language();
  return l.current_id().empty() ? nullptr : lookup(l.langObjEn(), id);
}

const std::string* has(std::string_view id) {
  if (const std::string* t = cur(id)) return t;
  return eng(id);
}

// Two full passes, so any text in the current language beats an English one, even for a later id.
// With {"draw2", "drawX"}, where the current language has only "drawX" and English has both, the
// result is index 1. The index tells the caller which id matched; -1 comes with a null pointer.
std::pair<int, const std::string*> firstOf(std::initializer_list<std::string_view> ids) {
  int i = 0;
  for (std::string_view id : ids) {
    if (const std::string* t = cur(id)) return {i, t};
    ++i;
  }
  i = 0;
  for (std::string_view id : ids) {
    if (const std::string* t = eng(id)) return {i, t};
    ++i;
  }
  return {-1, nullptr};
}

// A text that exists but is empty is returned as empty and not noted as missing. `rangeWords` and
// `endOfTurnPass` rely on that to let a language leave a phrase out.
std::string txt(std::string_view id) {
  if (const std::string* t = has(id)) return *t;
  noteMissingText(id);
  return std::string(id);
}

// `get_name` gives the shown text; the lookup before it serves only to tell the probe when the
// name's id is in neither language.
std::string name(std::string_view tag) {
  std::string id = get_name_id(tag);
  if (!has(id)) noteMissingText(id);
  return get_name(tag);
}

// Replaces every occurrence in one pass from left to right. Inserted text is not searched again,
// so `with` may contain `what` without looping.
void replace(std::string& s, std::string_view what, std::string_view with) {
  // An empty `what` would be found again at the same position for ever.
  if (what.empty()) return;
  std::size_t pos = s.find(what);
  if (pos == std::string::npos) return;
  std::string out;
  std::size_t from = 0;
  while (pos != std::string::npos) {
    out.append(s, from, pos - from);
    out.append(with);
    from = pos + what.size();
    pos = s.find(what, from);
  }
  out.append(s, from, std::string::npos);
  // `s` stays untouched until here, so the views passed in may point into it while the result is
  // built.
  s = std::move(out);
}

// ---- numbers and values --------------------------------------------------------

std::string num(double d) { return formatNumber(d); }

// Nil and tables give an empty string, which `describe` and `join` drop when it stands alone as a
// part.
std::string valueText(const Value& v) {
  switch (v.type()) {
    case Value::Type::Bool:
      return v.asBool() ? "true" : "false";
    case Value::Type::Number:
      return num(v.asNumber());
    case Value::Type::String:
      return v.asString();
    default:
      return {};
  }
}

// Folds repeated names into one entry each, in the order of first appearance: {"A", "B", "A"}
// gives "A" written through `name_times_VAL` with the count 2, then plain "B". Empty names are
// skipped. The linear search suits the short lists it gets.
std::vector<std::string> counted(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int>> seen;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == n; });
    if (it != seen.end())
      ++it->second;
    else
      seen.emplace_back(n, 1);
  }
  std::vector<std::string> out;
  out.reserve(seen.size());
  for (const auto& [n, count] : seen)
    out.push_back(count == 1 ? n : with(with(txt("name_times_VAL"), "NAME", n), "VAL", std::to_string(count)));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  bool first = true;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!first) out += sep;
    out += p;
    first = false;
  }
  return out;
}

// Touches only the ASCII letters a to z. The first byte of a multi-byte UTF-8 letter lies outside
// that range, so such text is left whole.
std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// The context's energy and extra X, when set, take precedence over the record's own fields. An
// `extraX` of 2 makes the count "X+2", and 0 leaves plain "X". `count` is filled in even when the
// cost is not X, so callers test `isX` first.
XCost xCostOf(const Table& rec, const Ctx& c) {
  XCost x;
  x.isX = isX(c.energy ? *c.energy : rec.get(k::energy));
  double extra = c.extraX ? c.extraX->asNumber() : rec.num(k::extraX);
  x.count = extra != 0 ? "X+" + num(extra) : "X";
  return x;
}

namespace {

using Out = std::vector<std::string>;

// Only nil, the number 0 and the null mark count as absent. A boolean or a string passes, which is
// how `numberPhrase` comes to show a key's word without a number.
bool absentOrZero(const Value* v) {
  return !v || v->isNil() || (v->isNumber() && v->asNumber() == 0) || isNullMark(*v);
}

// The run deck's extra damage for a card of `addDmgByCard`.
double runDeckExtraDamage(const Table& rec) {
  // Without a run or without a deck in it the extra damage is 0.
  const TableRef& run = login_obj();
  ConstTableRef deck = run ? run->tbl(k::deck) : nullptr;
  return deck ? getAddDmg(*deck, rec) : 0;
}

// ---- number phrases -------------------------------------------------------------

void numberPhrase(const Table& rec, const Key& key, const char* hint, const Ctx& c, const XCost& x, Out& out) {
  const Value* v = rec.find(key);
  // A zero leaves neither a phrase nor a hint behind.
  if (absentOrZero(v)) return;
  if (hint) c.hints->push_back(hint);
  std::string label = key.str();
  // The two target keys borrow the words of `heal` and `armor`; `label` is only the text id from
  // here on, while `key` still decides the arithmetic.
  if (key == k::healTarget) label = "heal";
  if (key == k::armorToTarget) label = "armor";
  if (key == k::dmg && damageType(rec) == DTYPE_TRUE) {
    label = "dmg_true";
    c.hints->push_back("dmg_true");
  }
  if (!v->isNumber()) {  // a flag: the key's word alone
    out.push_back(txt(label));
    return;
  }
  double val = v->asNumber();
  // The preview comes before the multiplier, so it is the landed amount that gets multiplied. It
  // is asked for even without combatants, because it also adds the upgrade levels of the record.
  if (key == k::dmg) val = previewDamage(rec, c.hero, c.enemy);
  if (key == k::armor && c.hero) val = previewBlock(rec, c.hero);
  if (c.multy.number) val *= *c.multy.number;
  // Strength multiplication is written as a factor, such as the word for `str` followed by " x2".
  // It uses the record's own number and returns before ranges, X costs and `times` apply.
  if (key == k::strMlt) {
    out.push_back(txt("str") + " x" + num(v->asNumber()));
    return;
  }
  std::string shown = num(val);
  // A random extra turns the number into a range: a shown value of 5 with an extra of 3 reads
  // "5-8".
  if (const Value* r = rec.find(key.rnd()); r && r->isNumber() && r->asNumber() != 0)
    shown += "-" + num(val + r->asNumber());
  // On a card of X cost the X count takes the place of the record's `times`. The key's own
  // `_times` text is preferred, else the general `con_times` is built around the key's word. With
  // damage 6 and `extraX` 1, VAL becomes 6 and TIMES becomes "X+1". `harm` is excepted and falls
  // through to the ordinary form below.
  if (x.isX && key != k::harm) {
    std::string id = label + "_times";
    std::string text;
    if (const std::string* t = has(id))
      text = *t;
    else
      text = with(txt("con_times"), "CON", txt(label));
    replace(text, "VAL", shown);
    replace(text, "TIMES", x.count);
    out.push_back(std::move(text));
    return;
  }
  // `times` belongs to the whole record, so it shows on each of its number phrases: damage 6 with
  // `times` 3 reads "6x3" and the word. A missing value counts as 1.
  double times = rec.num(k::times, 1);
  if (times > 1)
    out.push_back(shown + "x" + num(times) + " " + txt(label));
  else
    out.push_back(shown + " " + txt(label));
}

// ---- stem phrases -----------------------------------------------------------------

void stemPhrase(const Table& rec, const Key& key, const char* hint, const Ctx& c, const XCost& x, Out& out) {
  const Value* v = rec.find(key);
  // Unlike a number phrase, a stem accepts 0, because the value is part of the text id and "draw0"
  // may have a text of its own.
  if (!v || v->isNil()) return;
  std::string generic = key.str() + "X";
  // The X count fills the generic text and the record's own value is not shown.
  if (x.isX) {
    out.push_back(with(txt(generic), "VAL", x.count));
    return;
  }
  std::string vt = v->isNumber() && c.multy.number ? num(v->asNumber() * *c.multy.number) : valueText(*v);
  std::string stem = key.str() + vt;
  // A value can have a text written just for it. For `draw` 2, "draw2" is shown as it stands,
  // while "drawX" gets 2 in place of VAL. When neither exists, `txt` notes "draw2" as missing and
  // shows that id.
  auto [which, text] = firstOf({stem, generic});
  if (which == 0)
    out.push_back(*text);
  else if (which == 1)
    out.push_back(with(*text, "VAL", vt));
  else
    out.push_back(txt(stem));
  if (hint) c.hints->push_back(hint);
}

// ---- value phrases ------------------------------------------------------------------

void valuePhrase(const Table& rec, const Key& key, const Ctx& c, Out& out) {
  // Each key has its own form here, and a key without a branch yields nothing. To show a new key,
  // add a branch and also a call at the right place in `phrases`.
  const Value* v = rec.find(key);
  if (!v || v->isNil()) return;
  const std::string vt = valueText(*v);
  if (key == k::deckToEnergy) {
    out.push_back(with(txt("deckToEnergy"), "VAL", vt));
  } else if (key == k::hpmax) {
    // Shown as the run bonus of the same name is, with its sign.
    out.push_back(with(txt("login_hpmax"), "VAL", v->isNumber() && v->asNumber() > 0 ? "+" + vt : vt));
  } else if (key == k::label) {
    out.push_back(vt);
  } else if (key == k::strX) {
    // 1 is the value assumed by default, so only a higher one is worth a phrase.
    if (v->asNumber() > 1) out.push_back(with(txt("strX_hint"), "X", vt));
  } else if (key == k::cursesAdd) {
    out.push_back(with(txt("curse_add_txt"), "ATTR", txt(vt)));
  } else if (key == k::dmgByAttrFromSource) {
    double times = rec.num(k::times, 1);
    if (c.hero) {
      // With a hero the total is worked out: an attribute of 4, `times` 2 and strength 3 show 4 *
      // 2 + 3 = 11 in brackets after the phrase. Without a hero there is nothing to read the
      // attribute from, so only the wording is given.
      double total = c.hero->stat(Key(vt)) * times + c.hero->stat(k::str);
      out.push_back(with(txt("dmgByAttrFromSource"), "VAL", txt(vt)) + " (" + num(total) + " " + txt("dmg") + ")");
    } else if (times > 1) {
      out.push_back(with(with(txt("dmgByAttrFromSourceTimes"), "VAL", txt(vt)), "TIMES", num(times)));
    } else {
      out.push_back(with(txt("dmgByAttrFromSource"), "VAL", txt(vt)));
    }
  } else if (key == k::dmgByAttrFromTarget) {
    out.push_back("Deal damage equal to enemy " + txt(vt));
  } else if (key == k::harmByAttr) {
    // The source loses these hit points: the words say so.
    out.push_back("Lose HP equal to " + txt(vt));
  } else if (key == k::ignore) {
    out.push_back(txt("ignore" + vt));
  } else if (key == k::getAddDmgByAttr) {
    // The text id is put together from the values of `list`, `attr` and `val`, so each combination
    // used in content needs its own text. `dmg` only fills the placeholder.
    if (ConstTableRef t = v->asTable())
      out.push_back(with(
          txt("getAddDmgByAttr_" + valueText(t->get(k::list)) + valueText(t->get(k::attr)) + valueText(t->get(k::val))),
          "VAL", valueText(t->get(k::dmg))));
  } else if (key == k::nulify) {
    out.push_back(txt("nulify") + " " + txt(vt));
  } else if (key == k::missingHP) {
    if (ConstTableRef t = v->asTable()) {
      // `val` is a fraction shown as a percentage: 0.25 is written 25. A record with both `attr`
      // and `dmg` gets both phrases.
      if (t->has(k::attr))
        out.push_back(with(with(txt("missing_hp_to_attr"), "VAL", num(t->num(k::val) * 100)), "ATTR",
                           txt(valueText(t->get(k::attr)))));
      if (t->has(k::dmg))
        out.push_back(
            with(with(txt("missing_hp_to_dmg"), "VAL", num(t->num(k::val) * 100)), "DMG", valueText(t->get(k::dmg))));
    }
  } else if (key == k::consumePain) {
    ConstTableRef t = v->asTable();
    if (t && t->has(k::attr)) {
      // The text names the amount consumed for one point gained, the inverse of `val`: 0.5 shows
      // 2. A zero shows "0" instead of being divided by.
      double per = t->num(k::val);
      out.push_back(with(with(txt("consume_pain_txt"), "XXX", per != 0 ? num(1 / per) : "0"), "ATTR",
                         txt(valueText(t->get(k::attr)))));
      c.hints->push_back("pain");
    }
  } else if (key == k::addDmgByCard) {
    if (ConstTableRef t = v->asTable()) {
      // The table is read by position: entry 1 fills VAL, entry 2 is the damage per match.
      // Dividing the deck's total by it recovers the number of matches, so a total of 6 at 2 each
      // reads "2x3". A damage of 0 skips the division.
      double d = t->at(2).asNumber();
      double n = d != 0 ? runDeckExtraDamage(rec) / d : 0;
      std::string text = txt("addDmgByCard");
      replace(text, "VAL", valueText(t->at(1)));
      replace(text, "DMG", num(d));
      replace(text, "TOTAL", num(d) + "x" + num(n));
      out.push_back(std::move(text));
    }
  } else if (key == k::dmgByEnemiesCount) {
    out.push_back(with(txt("dmgByEnemiesCount"), "DMG", vt));
  } else if (key == k::playable) {
    out.push_back(txt("rule_" + vt + "_hint"));
  } else if (key == k::discount) {
    out.push_back(txt("discount_by_" + vt));
  }
}

// ---- summons ---------------------------------------------------------------------------

void summonsPhrase(const Table& rec, const Ctx& c, const XCost& x, Out& out) {
  ConstTableRef list = rec.tbl(k::pets);
  if (!list) return;
  c.hints->push_back("evoke");
  // The multiplier is cut down to a whole number between 0 and 100, which bounds the loop below;
  // 2.7 summons twice. An X text carries no number and counts as one.
  int repeats = c.multy.number ? static_cast<int>(std::max(0.0, std::min(*c.multy.number, 100.0))) : 1;
  std::vector<std::string> names;
  const ConstTableRef& pets = catalogue().pets;
  for (const Value& petName : list->items()) {
    std::string pn = valueText(petName);
    ConstTableRef pet = pets ? pets->tbl(Key(pn)) : nullptr;
    for (int r = 0; r < repeats; ++r) {
      // A pet the catalogue does not know is still listed, by its tag's text, but gets no passive
      // or active hints.
      if (!pet) {
        names.push_back(txt(pn));
        continue;
      }
      std::string scin = pet->str(k::scin, pn);
      names.push_back(txt(scin));
      c.hints->push_back(scin + "_passive");
      c.hints->push_back(scin + "_active");
      Language& lang = language();
      struct Side {
        const char* suffix;
        const Key* key;
        const char* word;
      };
      for (const Side& side : {Side{"_passive", &k::passive, "passive"}, Side{"_active", &k::active, "evoke"}}) {
        std::string id = scin + side.suffix;
        // A hint text already present in the current language is kept, which makes the
        // registration happen once per pet art. English is not consulted, so an English text alone
        // does not stop it.
        if (cur(id + "_hint")) continue;
        lang.addCurWord(id, txt(scin) + " - " + txt(side.word));
        // The registered text outlives this description, so it is written without hero, enemy or
        // multiplier; otherwise one battle's numbers would stay in it. The raised depth and the
        // shared exclude set still travel down, so a pet whose play summons again comes to an end.
        // Its hints go to a throwaway list.
        Ctx alone;
        alone.depth = c.depth + 1;
        alone.exclude = c.exclude;
        RuleHints none;
        alone.hints = &none;
        ConstTableRef play = pet->tbl(*side.key);
        // A pet without this play registers an empty text.
        lang.addCurWord(id + "_hint", play ? capitalised(describe(*play, alone)) : std::string());
      }
    }
  }
  std::string text = with(txt("summons_VAL"), "VAL", join(counted(names), ", "));
  if (x.isX) text += with(txt("_times"), "TIMES", x.count);
  out.push_back(std::move(text));
}

// ---- flags -------------------------------------------------------------------------------

void flagPhrases(const Table& rec, const Ctx& c, Out& out) {
  if (rec.flag(k::armorFromDraw)) {
    out.push_back(txt("armorFromDraw"));
    c.hints->push_back("armorFromDraw");
  }
  // The value of these keys is part of the text id, so each value needs a text of its own.
  for (const Key* key : {&k::event, &k::eventAll, &k::rewriteOnUseAction})
    if (const Value* v = rec.find(*key); v && v->truthy()) out.push_back(txt(key->str() + valueText(*v)));
  for (const Key* key :
       {&k::onlyKeepZero, &k::cleanse, &k::shuffle, &k::innate, &k::vamp, &k::vamparmor, &k::exhaust, &k::endTurn,
        &k::ethereal, &k::retain, &k::suicide, &k::escape, &k::unlimited, &k::evokeReSummon, &k::drainEnergy}) {
    const Value* v = rec.find(*key);
    if (!v || !v->truthy()) continue;
    // For `escape` being truthy is not enough; its value must also read as true through `asBool`.
    if (*key == k::escape && !v->asBool()) continue;
    out.push_back(txt(key->str()));
    c.hints->push_back(key->str());
  }
}

void rangeWords(const Table& rec, Out& out) {
  // Only these four ranges add words; any other, or none, leaves the phrase list as it is. A
  // record that gives armor or summons pets is worded "for each enemy" instead of "to enemies".
  const std::string range = rec.str(k::range);
  if (range == "rnd" || range == "rndmiss" || range == "minhp") {
    out.push_back(txt("to_" + range));
  } else if (range == "enemies") {
    if (!absentOrZero(rec.find(k::armor)) || rec.has(k::pets))
      out.push_back(txt("for_each_enemy"));
    else if (std::string t = txt("to_enemies"); !t.empty())
      out.push_back(t);
  }
}

// Keeps the end-of-turn words on the first phrase that has them and strips the "<words>: " prefix
// from the later ones, so two such effects read as one list under a single heading.
void endOfTurnPass(Out& out) {
  const std::string e = txt("event_turnEnd");
  // An empty text would be found in every phrase, and a bare ": " would then be cut from them.
  if (e.empty()) return;
  const std::string prefix = e + ": ";
  int seen = 0;
  for (std::string& p : out) {
    if (p.find(e) == std::string::npos) continue;
    if (++seen > 1) replace(p, prefix, "");
  }
}

}  // namespace

// ---- status keys ------------------------------------------------------------------------------

namespace {

// `phrases` writes these three as numbers already, so a condition phrase would show them twice.
// Their hints are still collected in `statusPhrases`, because the test comes after them.
bool onlyNumberPhrase(const Key& tag) { return tag == k::str || tag == k::strNext || tag == k::poison; }

void statusPhrases(const Table& rec, const Ctx& c, const XCost& x, Out& out) {
  const ConstTableRef& conditions = catalogue().conditions;
  if (!conditions) return;
  // Any field whose name is a condition tag counts as a status, in the order the record holds its
  // fields. Tables are passed over, so a nested record under such a name is not taken for a number
  // of stacks.
  for (const auto& [key, v] : rec.fields()) {
    if (absentOrZero(&v) || v.isTable()) continue;
    ConstTableRef con = conditions->tbl(key);
    if (!con) continue;
    c.hints->push_back(key.str());
    if (con->flag(k::stance)) c.hints->push_back("stance");
    if (onlyNumberPhrase(key)) continue;
    Value shown = v;
    if (v.isNumber() && c.multy.number) shown = v.asNumber() * *c.multy.number;
    // On an X card the stacks become a text: 2 stacks with a count of "X" give "2*X", while 1
    // stack gives just "X". From here on the value is a string, one of the X forms `Multiplier`
    // describes.
    if (x.isX) {
      std::string s = x.count;
      if (shown.isNumber() && shown.asNumber() > 1) s = num(shown.asNumber()) + "*" + s;
      shown = s;
    }
    out.push_back(conditionPhrase(key.str(), shown, con.get(), rec.num(key.rnd()), false, c.exclude, c.depth));
  }
}

}  // namespace

// ---- the order of phrases -------------------------------------------------------------------

namespace {

// The keys of one kind of phrase, in the order of the text, with the
// keyword each adds to the hint list.
struct KeyHint {
  // Only the address of the key is kept, so building these tables at startup does not depend on
  // the keys having been constructed yet.
  const Key* key;
  const char* hint;
};
// The order of rows is the order of the phrases in the text. `str` and `strNext` are missing on
// purpose: `phrases` handles them as a pair right after this table.
const KeyHint kNumbers[] = {{&k::harmToBlock, nullptr},
                            {&k::dmg, nullptr},
                            {&k::poison, nullptr},
                            {&k::heal, nullptr},
                            {&k::healTarget, "heal"},
                            {&k::armor, "armor"},
                            {&k::armorToTarget, "armor"},
                            {&k::vulnerableSelf, nullptr},
                            {&k::woundsToDeck, nullptr},
                            {&k::woundsToHand, nullptr},
                            {&k::harm, "harm"}};
// Kept apart from `kNumbers` because the strength phrases stand between the two groups.
const KeyHint kMoreNumbers[] = {{&k::dex, "dex"},
                                {&k::strMlt, "str"},
                                {&k::feed, "feed"},
                                {&k::scry, "scry"},
                                {&k::armorFromEnergyMax, nullptr},
                                {&k::hpleft, nullptr},
                                {&k::armorPerCardInHand, nullptr}};
// A key listed here needs a text named after the key plus "X", or one for each value it takes.
const KeyHint kStems[] = {{&k::draw, nullptr},
                          {&k::potion, nullptr},
                          {&k::peek, nullptr},
                          {&k::energyAdd, nullptr},
                          {&k::poisonMlt, "poison"},
                          {&k::drawPlayExhaust, nullptr},
                          {&k::chooseOneRandom, nullptr},
                          {&k::armorMlt, nullptr},
                          {&k::charmMlt, "charm"},
                          {&k::battlefervorMlt, "battlefervor"},
                          {&k::energyMlt, nullptr},
                          {&k::deckToDmg, nullptr},
                          {&k::drawToDmg, nullptr},
                          {&k::drawUntil, nullptr},
                          {&k::evoke, nullptr},
                          {&k::evokePassive, nullptr}};

}  // namespace

// The order of the calls below is the order of the text, so moving one changes how every card
// reads. `c.hints` must point to a list, since the helpers write to it without a test;
// `describeAlone`, `nested` and `getCardDesc` see to that.
std::vector<std::string> phrases(const Table& rec, const Ctx& c) {
  Out out;
  // The outermost record has depth 0 and each nested one adds 1, so depth 12 is still described
  // and 13 gives nothing. This ends records that lead back to themselves.
  if (c.depth > kRuleTextDepth) return out;
  const XCost x = xCostOf(rec, c);

  // 1. numbers
  for (const KeyHint& n : kNumbers) numberPhrase(rec, *n.key, n.hint, c, x, out);

  // 2. strength, for this turn only or as numbers
  const Value* strNext = rec.find(k::strNext);
  // Strength that the next turn takes back exactly is shown as one temporary change. `str` 2 with
  // `strNext` -2 uses `strAddOnce` with 2, and `str` -2 with `strNext` 2 uses `strRmvOnce` with 2.
  // Any other pair gets two separate number phrases.
  const Value* str = rec.find(k::str);
  if (strNext && strNext->isNumber() && str && str->isNumber() && str->asNumber() == -strNext->asNumber() &&
      str->asNumber() != 0) {
    double s = str->asNumber();
    if (s < 0)
      out.push_back(with(txt("strRmvOnce"), "VAL", num(-s)));
    else
      out.push_back(with(txt("strAddOnce"), "VAL", num(s)));
  } else {
    numberPhrase(rec, k::str, "str", c, x, out);
    numberPhrase(rec, k::strNext, "str", c, x, out);
  }

  // 3. more numbers
  for (const KeyHint& n : kMoreNumbers) numberPhrase(rec, *n.key, n.hint, c, x, out);

  // 4.
  onEventPhrases(rec, c, out);

  // 5. stems
  for (const KeyHint& n : kStems) stemPhrase(rec, *n.key, n.hint, c, x, out);

  // 6. values and summons
  valuePhrase(rec, k::deckToEnergy, c, out);
  valuePhrase(rec, k::hpmax, c, out);
  valuePhrase(rec, k::label, c, out);
  summonsPhrase(rec, c, x, out);

  // 7.
  onPetPhrases(rec, c, out);

  // 8.
  for (const Key* key : {&k::strX, &k::cursesAdd, &k::dmgByAttrFromSource, &k::dmgByAttrFromTarget, &k::harmByAttr})
    valuePhrase(rec, *key, c, out);

  // 9., 10.
  statusPhrases(rec, c, x, out);
  // Runs after the event and status phrases, whose repeated prefixes it joins; phrases added
  // further down keep their wording.
  endOfTurnPass(out);

  // 11. - 13.
  valuePhrase(rec, k::ignore, c, out);
  onConditionsPhrases(rec, c, out);
  choicePhrase(rec, k::choose, c, out);
  // A random choice of cards takes the place of the words for the target range.
  if (rec.has(k::rndCards))
    choicePhrase(rec, k::rndCards, c, out);
  else
    rangeWords(rec, out);

  // 14. - 18.
  valuePhrase(rec, k::getAddDmgByAttr, c, out);
  selectorPhrases(rec, c, out);
  valuePhrase(rec, k::nulify, c, out);
  ifDrawPhrase(rec, c, out);
  valuePhrase(rec, k::missingHP, c, out);
  valuePhrase(rec, k::consumePain, c, out);

  // 19.
  makerAndTriggerPhrases(rec, c, out);

  // 20.
  for (const Key* key : {&k::addDmgByCard, &k::dmgByEnemiesCount, &k::playable, &k::discount})
    valuePhrase(rec, *key, c, out);

  // 21. - 23.
  nextTurnPhrases(rec, c, out);
  flagPhrases(rec, c, out);
  rndPhrase(rec, c, out);
  return out;
}

// Phrases are joined by commas; a phrase that is a whole sentence (a play rule) is followed by the
// next one as a sentence of its own, so no ".," shows.
std::string describe(const Table& rec, const Ctx& c) {
  // A phrase ending in a full stop starts a new sentence: "Rule." followed by "exhaust" gives
  // "Rule. Exhaust", where other phrases give "a, b". The very first letter is left as it is,
  // since the result may be placed inside a longer text.
  std::string out;
  for (const std::string& p : phrases(rec, c)) {
    if (p.empty()) continue;
    if (out.empty())
      out = p;
    else if (out.back() == '.')
      out += " " + capitalised(p);
    else
      out += ", " + p;
  }
  return out;
}

// Describes a record with no combatants and no multiplier; the hints are collected only because
// the helpers need a list, then dropped.
std::string describeAlone(const Table& rec) {
  RuleHints hints;
  RuleExclude exclude;
  Ctx c;
  c.hints = &hints;
  c.exclude = &exclude;
  return describe(rec, c);
}

// The energy, extra X and enemy of the outer card are not handed down. The inner record is thus
// judged by its own cost, and its damage is previewed without a target. Hero, multiplier and the
// exclude set do travel on. With `withHints` false its keywords go to a local list and never reach
// the card view.
std::string nested(const Table& rec, const Ctx& c, bool withHints) {
  Ctx n;
  n.hero = c.hero;
  n.multy = c.multy;
  RuleHints own;
  n.hints = withHints ? c.hints : &own;
  n.exclude = c.exclude;
  n.depth = c.depth + 1;
  return describe(rec, n);
}

std::string nested(const Value& rec, const Ctx& c, bool withHints) {
  const Table* t = rec.tablePtr();
  return t ? nested(*t, c, withHints) : std::string();
}

}  // namespace rt

// ---- the operation ------------------------------------------------------------------------------

std::string getCardDesc(const Table& rec, const RuleUnit* hero, const Multiplier& multy, RuleHints* hints,
                        const RuleUnit* enemy, RuleExclude* exclude) {
  // Local lists stand in for those the caller left out, so the code below never meets a null
  // pointer. They live until the text is finished.
  RuleHints ownHints;
  RuleExclude ownExclude;
  rt::Ctx c;
  c.hero = hero;
  c.multy = multy;
  c.hints = hints ? hints : &ownHints;
  c.enemy = enemy;
  c.exclude = exclude ? exclude : &ownExclude;
  // Only the finished text gets its capital here; nested descriptions come from `describe`
  // directly and stay fit for the middle of a sentence.
  return rt::capitalised(rt::describe(rec, c));
}

double previewDamage(const Table& rec, const RuleUnit* hero, const RuleUnit* enemy) {
  double v = rec.num(k::dmg);
  // Level 1 is the base: damage 6 with 3 per upgrade at level 3 starts from 6 + 3 * 2 = 12.
  if (rec.has(k::dmgPerUpgrade)) v += rec.num(k::dmgPerUpgrade) * static_cast<double>(cardLevel(rec) - 1);
  if (hero) {
    const Value* cost = rec.find(k::energy);
    double blade = hero->stat(k::wristblade);
    // The bonus needs a cost that is present and is the number 0; a card with no cost field or
    // with an X cost does not get it.
    if (cost && cost->isNumber() && cost->asNumber() == 0 && cardType(rec) == CTYPE_ATTACK && blade > 0) v += blade;
  }
  // Wrath on either side doubles the damage, and on both sides still only doubles it. Together
  // with the hero's `divine` the factor is 6. Both act on the base including the blade bonus,
  // before `hitAmount` brings in strength: (6 + 4) * 2 = 20.
  if ((hero && hero->stat(k::wrath) > 0) || (enemy && enemy->stat(k::wrath) > 0)) v *= 2;
  if (hero && hero->stat(k::divine) > 0) v *= 3;
  // The braces below fill the struct by position, so their order must match the member order of
  // `HitSource`, and likewise for `HitTarget`. An absent combatant is passed as null instead of as
  // a struct of zeros.
  battle::HitSource source;
  if (hero)
    source = {hero->stat(k::str), hero->stat(k::dmgOnce), hero->stat(k::weak), hero->stat(k::dmgmultiply),
              hero->stat(k::armorpiercing)};
  battle::HitTarget target;
  if (enemy)
    target = {enemy->stat(k::intangible), enemy->stat(k::vulnerable), enemy->stat(k::vulnerability),
              enemy->stat(k::armor), enemy->stat(k::charm)};
  return battle::hitAmount(v, cardStrX(rec), damageType(rec), hero ? &source : nullptr, enemy ? &target : nullptr);
}

double previewBlock(const Table& rec, const RuleUnit* hero) {
  double v = rec.num(k::armor);
  // Without a hero there is no dexterity or frailty to apply, so the record's plain number is
  // shown.
  if (!hero) return v;
  return battle::blockAmount(v, cardDexX(rec), hero->stat(k::dex), hero->stat(k::frail));
}

}  // namespace vm
