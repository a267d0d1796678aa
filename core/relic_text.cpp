// The phrase of one condition with a value, the rule text of a relic, and
// the defaults a description reads, written into a copy for its owner.
#include <algorithm>

#include "content/card_obj.h"
#include "content/conditions.h"
#include "content/keys.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/rule_text_internal.h"
#include "framework/tavikLang.h"

namespace vm {

namespace rt {

namespace {

bool isDoubling(std::string_view attr) {
  for (std::string_view d :
       {"doubleplay", "doubletap", "doubleskill", "doublepower", "dmgmultiply", "doubleheavytap", "preventdmg"})
    if (attr == d) return true;
  return false;
}

// What a trigger name reads as at the head of a phrase.
std::string eventHead(const std::string& event) {
  if (const std::string* t = has("event_" + event)) return *t;
  return with(txt("event_generic"), "EVENT", txt(event));
}

}  // namespace

// Builds the plain phrase of value and name first, then looks for something fuller: the text of
// the condition's play, then of its expiry, then a hint, then a wording for negative values. A
// zero value or a null record stops early, so there is a wording to return in either case.
std::string conditionPhrase(std::string_view attr, const Value& val, const Table* record, double valRnd, bool force,
                            RuleExclude* exclude, int depth) {
  const std::string name(attr);
  const std::string vs = valueText(val);
  std::string base;
  // A record whose number field is present but false reads without its value. Otherwise a random
  // part makes a range: val 2 with valRnd 3 reads "2-5" before the name.
  if (record && record->has(k::number) && !record->flag(k::number))
    base = txt(name);
  else if (valRnd != 0)
    base = vs + "-" + num(val.isNumber() ? val.asNumber() + valRnd : valRnd) + " " + txt(name);
  else
    base = vs + " " + txt(name);

  // Without a set of the caller's, the road starts here: a condition whose
  // play gives it again is still expanded only once.
  RuleExclude road;
  if (!exclude) exclude = &road;
  // A name already in the set gets the plain phrase, which stops a condition that gives itself
  // from expanding forever. Names are not taken out again here, so a set shared between calls
  // expands each condition once over all of them.
  if (std::find(exclude->begin(), exclude->end(), name) != exclude->end()) return base;
  exclude->push_back(name);
  if (depth > kRuleTextDepth) return base;
  const bool hinted = record && record->flag(k::hinted);
  // force lifts only the hinted rule: "vulnerable" stays a plain phrase even when forced.
  if (name == "vulnerable" || (hinted && !force)) return base;
  // The doubling conditions have a sentence per amount; an amount without
  // one is named.
  if (isDoubling(name)) {
    // The id joins name and value: doubletap with 2 looks up "doubletap2".
    const std::string* t = has(name + vs);
    return t ? *t : base;
  }
  const bool nothing = val.isNil() || (val.isNumber() && val.asNumber() == 0) || vs == "null";
  if (nothing || !record) return base;

  Ctx c;
  RuleHints none;
  c.hints = &none;
  c.exclude = exclude;
  c.depth = depth + 1;
  if (ConstTableRef play = record->tbl(k::play)) {
    const std::string event = record->str(k::event);
    std::string head = event == "turn" ? txt(std::string("turn") + (record->flag(k::expireAtEnd) ? "true" : "false"))
                                       : eventHead(event);
    // The condition's amount scales its play; an amount that is text, such as an X, is carried as
    // a symbol instead.
    c.multy = val.isNumber() ? Multiplier(val.asNumber()) : Multiplier::x(vs);
    return head + ": " + describe(*play, c);
  }
  // Unlike a play, the expiry is described with multiplier 1, so the condition's amount does not
  // scale its numbers.
  if (ConstTableRef expire = record->tbl(k::onExpire)) {
    c.multy = Multiplier(1);
    return with(txt("event_expire"), "VAL", describe(*expire, c));
  }
  if (const std::string* t = has(name + "_hint")) return with(*t, "VAL", vs);
  // The plus sign is replaced together with VAL, so an amount of -2 reads "-2" and not "+-2".
  // Positive amounts without a hint keep the plain phrase.
  if (const std::string* t = has(name); t && val.isNumber() && val.asNumber() < 0) return with(*t, "+VAL", vs);
  return base;
}

namespace {

using Out = std::vector<std::string>;

// Takes the wording of actionPhrases when there is any, as one comma-joined part. Only a quest
// without such phrases is read field by field, so the two wordings never mix.
void questParts(const Table& quest, Out& parts) {
  Out phrases;
  actionPhrases(quest, phrases, {});
  if (!phrases.empty()) {
    parts.push_back(join(phrases, ", "));
    return;
  }
  for (const auto& [key, v] : quest.fields()) {
    const std::string ks = key.str();
    if (key == k::proceed) continue;
    if (key == k::relic || key == k::curse || key == k::upgradeskills || key == k::upgradeattacks) {
      parts.push_back(txt("quest_" + ks + valueText(v)));
    } else if (key == k::change) {
      const Table* ch = v.tablePtr();
      ConstTableRef filter = ch ? ch->tbl(k::filter) : nullptr;
      std::string id = "change_deck";
      // The id has three filter places and then the amount, and empty places keep their
      // underscore: no filter and amount 2 give "change_deck____2".
      for (std::size_t i = 1; i <= 3; ++i) id += "_" + (filter ? valueText(filter->at(i)) : std::string());
      id += "_" + (ch ? valueText(ch->get(k::amount)) : std::string());
      parts.push_back(txt(id));
    } else {
      parts.push_back(txt(ks) + " " + valueText(v));
    }
  }
}

}  // namespace

void loginParts(const Table& login, std::vector<std::string>& parts) {
  for (const auto& [key, v] : login.fields()) {
    const std::string ks = key.str(), vs = valueText(v);
    if (key == k::norest || key == k::nosmith) {
      parts.push_back(txt(ks + vs));
      continue;
    }
    // The run bonus's own phrase comes first: "<key>_hint" of a key that
    // is also a condition ("money", "str") explains the condition instead.
    // A number shows its sign: a bonus can lower a value as well.
    const std::string signed_ = v.isNumber() && v.asNumber() > 0 ? "+" + vs : vs;
    // The index tells which id was found. A "_hint" text (1) is taken as it stands, the other two
    // get the signed value for VAL, and with none the key's text and the value stand side by side.
    auto [which, t] = firstOf({"login_" + ks, ks + "_hint", ks});
    if (which == 1)
      parts.push_back(*t);
    else if (which >= 0)
      parts.push_back(with(*t, "VAL", signed_));
    else
      parts.push_back(txt(ks) + ": " + signed_);
  }
}

namespace {

void conditionParts(const Table& relic, const Table& cond, Out& parts) {
  const std::string event = cond.str(k::event);
  if (event.empty()) return;
  if (ConstTableRef play = cond.tbl(k::play)) parts.push_back(eventHead(event) + ": " + describeAlone(*play));
  if (const Value* transfer = cond.find(k::transfer); transfer && transfer->isString()) {
    std::string id = "transfer_" + event + "_" + cond.str(k::range);
    parts.push_back(with(txt(id), "CONDITION", txt(transfer->asString())));
  }
  if (ConstTableRef login = cond.tbl(k::login)) {
    // Only the first field carries the head, as the parts are later joined with commas; the others
    // follow as name and value.
    bool first = true;
    for (const auto& [key, w] : login->fields()) {
      const std::string kt = txt(key.str()), ws = valueText(w);
      if (!first) {
        parts.push_back(kt + ": " + ws);
        continue;
      }
      first = false;
      std::string head = relic.has(k::rest) ? txt("rest_extra") : txt("event_" + event);
      constexpr std::string_view placeholder = "VAL";
      if (kt.find(placeholder) != std::string::npos)
        parts.push_back(head + ": " + with(kt, placeholder, "+" + ws));
      else
        parts.push_back(head + ": +" + ws + " " + kt);
    }
  }
  if (ConstTableRef quest = cond.tbl(k::quest)) {
    Out phrases;
    actionPhrases(*quest, phrases, {});
    parts.push_back(txt("event_" + event) + ": " + join(phrases, ", "));
  }
}

}  // namespace

}  // namespace rt

std::string getConditionDesc(std::string_view attr, const Value& val, const Table* record, double valRnd, bool force,
                             RuleExclude* exclude) {
  return rt::capitalised(rt::conditionPhrase(attr, val, record, valRnd, force, exclude, 0));
}

// A relic's own hint text wins outright and comes back without parts, so a caller must check that
// parts are there before reading them. Otherwise they are collected in a fixed order: replaced
// relic, cards, quest, login, condition.
RelicText getRelicDesc(const Table& relic) {
  using namespace rt;
  if (const Value* hint = relic.find(k::hint); hint && hint->isString() && !hint->asString().empty())
    return {txt(hint->asString()), std::nullopt};
  std::vector<std::string> parts;
  if (const Value* up = relic.find(k::relicupgrade); up && up->isString())
    parts.push_back(with(txt("relicupgradetxt"), "NAME", getRelicNameByRid(up->asString())));
  if (ConstTableRef cards = relic.tbl(k::cards)) {
    bool first = true;
    for (const Value& tag : cards->items()) {
      // Only the first card gets the "Add: ", so two cards read "Add: A, B" once joined.
      parts.push_back((first ? "Add: " : "") + name(valueText(tag)));
      first = false;
    }
  }
  if (ConstTableRef quest = relic.tbl(k::quest)) questParts(*quest, parts);
  if (ConstTableRef login = relic.tbl(k::login)) loginParts(*login, parts);
  if (ConstTableRef cond = relic.tbl(k::condition)) conditionParts(relic, *cond, parts);
  // Empty phrases would leave bare commas in the joined text, and would keep a relic with nothing
  // to say from reaching the fallback hint below.
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  RelicText r;
  r.text = parts.empty() ? txt(get_name_id(relic.str(k::tag)) + "_hint") : capitalised(join(parts, ", "));
  r.parts = std::move(parts);
  return r;
}

std::string getConsumeHint() {
  TableRef rec = consumeHintRecord();
  return rec ? getRelicDesc(*rec).text : std::string();
}

// ---- defaults into a copy ------------------------------------------------------------------

namespace {

void writeDefaults(Table& rec, bool withHero, int depth, const Value* energy, const Value* extraX);

// A nested record of a copy its owner may change.
void writeNested(Table& owner, const Value& v, bool withHero, int depth) {
  if (Table* t = owner.writable(v)) writeDefaults(*t, withHero, depth + 1, nullptr, nullptr);
}

// A copy action without a count makes one copy. The use itself gets no times or lvl; the records
// inside it do.
void writeUse(Table& use, bool withHero, int depth) {
  if (use.str(k::action) == "copy" && !use.has(k::copies)) use.set(k::copies, 1);
  writeNested(use, use.get(k::onCount), withHero, depth);
  writeNested(use, use.get(k::play), withHero, depth);
}

// Fills in the defaults of a record, then of the records nested in the fields listed here; a new
// field that can hold a record must be added to get them too. times, lvl and strX are written only
// where absent, but a given energy or extraX replaces what the record holds.
void writeDefaults(Table& rec, bool withHero, int depth, const Value* energy, const Value* extraX) {
  // Bounds the recursion, also for a record that leads back to itself.
  if (depth > kRuleTextDepth) return;
  if (!rec.has(k::times)) rec.set(k::times, 1);
  if (!rec.has(k::lvl)) rec.set(k::lvl, 1);
  if (withHero && rec.has(k::dmg) && !rec.has(k::strX)) rec.set(k::strX, 1);
  if (energy && !energy->isNil()) rec.set(k::energy, *energy);
  if (extraX && !extraX->isNil()) rec.set(k::extraX, *extraX);
  for (const Key* key : {&k::once, &k::after, &k::onExhaust, &k::onTurn, &k::onDiscard, &k::ifDraw})
    writeNested(rec, rec.get(*key), withHero, depth);
  // The next-turn record takes over the energy and extraX of the record that holds it; a nil one
  // is not written and leaves the nested value alone.
  if (TableRef next = rec.tbl(k::nextTurn)) {
    Value e = rec.get(k::energy), x = rec.get(k::extraX);
    writeDefaults(*next, withHero, depth + 1, &e, &x);
  }
  if (TableRef ev = rec.tbl(k::onEvent)) writeNested(*ev, ev->get(k::play), withHero, depth);
  if (TableRef pet = rec.tbl(k::onPet)) writeNested(*pet, pet->get(k::onCount), withHero, depth);
  if (TableRef r = rec.tbl(k::rnd)) writeNested(*r, r->at(2), withHero, depth);
  for (const Key* key : {&k::choose, &k::rndCards})
    if (TableRef list = rec.tbl(*key))
      for (const Value& v : list->items()) writeNested(*list, v, withHero, depth);
  for (const Key* key : {&k::ifSelf, &k::ifEnemy})
    if (TableRef s = rec.tbl(*key)) {
      writeNested(*s, s->get(k::play), withHero, depth);
      writeNested(*s, s->get(k::otherwise), withHero, depth);
    }
  for (const Key* key : {&k::hand, &k::onConditions})
    if (TableRef s = rec.tbl(*key)) writeNested(*s, s->get(k::onCount), withHero, depth);
  for (const Key* key : {&k::onUse, &k::onDraw})
    if (TableRef use = rec.tbl(*key)) writeUse(*use, withHero, depth);
  if (TableRef kill = rec.tbl(k::onKill))
    if (TableRef use = kill->tbl(k::onUse)) writeUse(*use, withHero, depth);
}

}  // namespace

// Changes the table it is given, nested records included, so pass a copy and not a catalogue
// record. withHero adds strX 1 to records that have dmg but no strX.
void writeRuleTextDefaults(Table& copy, bool withHero) { writeDefaults(copy, withHero, 0, nullptr, nullptr); }

}  // namespace vm
