// The card rule text of the sub-records: triggers that play another record,
// the pile, hand and status selectors, the if-statements, the card makers,
// the changes a card makes to itself, and the alternatives. A nested record
// is described by the rule text again (rule_text.cpp).
#include <algorithm>
#include <cctype>
#include <cmath>

#include "content/card_obj.h"
#include "content/keys.h"
#include "core/rule_text_internal.h"
#include "framework/tavikLang.h"

namespace vm::rt {

namespace {

using Out = std::vector<std::string>;

// The cast to unsigned char keeps bytes above 127, as UTF-8 text holds, from reaching std::tolower
// as negative numbers, for which its behaviour is undefined.
std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// A stat named in an if-statement: its display name when the language has
// one (a raw key like "battlefervor" is no text for a player), else as
// written.
std::string statName(const std::string& stat) {
  // Looked up with has() and not txt(), so a stat without a display name falls back to its key
  // without being noted as missing text.
  const std::string* t = has(stat);
  return t ? *t : stat;
}

// ---- use phrases (onUse, onDraw, onKill.onUse) --------------------------------

void usePhrases(const Table& use, std::string_view command, const std::string& prefix, const Ctx& c, Out& out) {
  // Phrases are gathered here first, because one record can give several and the caller's prefix
  // must stand before each of them, as with the kill text from onKillPhrases.
  Out made;
  // Without a target there is no selection to name: the record under `play` is the whole effect
  // and is described in full.
  if (!use.has(k::target)) {
    made.push_back(txt(command) + ": " + nested(use.get(k::play), c, true));
  } else {
    const std::string action = valueText(use.get(k::action));
    const std::string target = valueText(use.get(k::target));
    // The text id is built piece by piece, and the order of the pieces is part of the id. Action
    // "move", target "hand", filter "Chain Riveter", amount 2 and `to` "draw" give
    // "move_hand_chain_riveter_2_to_draw".
    std::string id = action + "_" + target;
    // A filter member is written as a text id would be (a tag "Chain
    // Riveter" as "chain_riveter"), so that every id can exist.
    if (const Value* f = use.find(k::filter)) {
      // A table filter adds one piece for each of the positions 1 to 3, while a text filter adds a
      // single piece.
      if (const Table* ft = f->tablePtr()) {
        for (std::size_t i = 1; i <= 3; ++i) id += "_" + get_name_id(valueText(ft->at(i)));
      } else if (f->isString()) {
        id += "_" + get_name_id(f->asString());
      }
    }
    // Lowering happens before the suffixes below are added, so that "_nextTurn" and the values of
    // amount, `to` and `play` keep their capitals in the id.
    id = lower(std::move(id));
    // An amount of 1, as number or text, is left out: the id without an amount stands for one
    // card.
    if (const Value* a = use.find(k::amount);
        a && !(a->isNumber() && a->asNumber() == 1) && !(a->isString() && a->asString() == "1"))
      id += "_" + valueText(*a);
    if (use.has(k::to)) id += "_to_" + valueText(use.get(k::to));
    // Only a plain `play` value becomes part of the id. A table there is a nested record and has
    // no short written form.
    if (const Value* p = use.find(k::play); p && !p->isTable() && !p->isNil()) id += "_play" + valueText(*p);
    if (action == "copy") {
      if (use.flag(k::nextTurn)) id += "_nextTurn";
      double copies = use.num(k::copies, 1);
      if (copies > 1) id += "_x" + num(copies);
    }
    // has() is used so that an unknown id can still fall through to the value phrase below. Only
    // the last branch asks txt(), which notes the id as missing.
    if (const std::string* t = has(id)) {
      if (action == "change") {
        // One phrase per field written into (changePick) or raised on
        // (addPick) each picked card.
        ConstTableRef pick = use.tbl(k::changePick), add = use.tbl(k::addPick);
        // The size tells afterwards whether a field gave a phrase. If neither table did, the
        // selection text is pushed alone, so the effect does not vanish from the card.
        std::size_t before = made.size();
        if (pick)
          for (const auto& [key, w] : pick->fields())
            made.push_back(*t + ": " + with(txt("change_" + key.str()), "VAL", valueText(w)));
        if (add)
          for (const auto& [key, w] : add->fields())
            made.push_back(*t + ": " + with(txt("addPick_" + key.str()), "VAL", valueText(w)));
        if (made.size() == before) made.push_back(*t);
      } else if (command == "onUse") {
        made.push_back(*t);
      } else {
        made.push_back(txt("onDraw") + ": " + *t);
      }
    } else if (const Value* v = use.find(k::val); v && !v->isNil() && action != "transform") {
      // A positive number gets its sign from the action: 3 reads "-3" for "minus" and "+3"
      // otherwise. Zero, negative numbers and texts stay as valueText writes them.
      std::string shown = valueText(*v);
      if (v->isNumber() && v->asNumber() > 0) shown = (action == "minus" ? "-" : "+") + num(v->asNumber());
      std::string head = txt(command);
      if (use.flag(k::permanent)) head += " (" + txt("permanently") + ")";
      made.push_back(head + ": " + shown + " " + txt(target));
    } else {
      made.push_back(txt(id));
    }
    if (use.has(k::onNegativeCard)) made.push_back(txt("onNegativeCard"));
    if (use.flag(k::refund)) made.push_back(txt("refund_card"));
    if (const Value* oc = use.find(k::onCount); oc && oc->isTable()) {
      // A missing amount counts as one card. "For each" is written only when more than one card,
      // or an amount such as a word, can be picked.
      const Value* a = use.find(k::amount);
      bool single = !a || (a->isNumber() && a->asNumber() == 1) || (a->isString() && a->asString() == "1");
      made.push_back((single ? std::string() : txt("for_each") + ": ") + nested(*oc, c, true));
    }
    if (use.flag(k::tempRetain)) made.push_back(txt("onUseTempRetain"));
  }
  for (std::string& m : made) out.push_back(prefix + m);
}

// ---- changes of the card itself (onKill, onRetain) ----------------------------

std::string attributeChanges(const Table& changes) {
  Out list;
  for (const auto& [key, v] : changes.fields()) {
    // `permanent` is a flag that says how long the changes last; onKillPhrases puts it in the text
    // id, so it must not be listed as a change.
    if (key == k::permanent) continue;
    // A negative number brings its own minus sign, so -2 reads "<name> -2", while 2 reads "<name>
    // +2".
    if (v.isNumber() && v.asNumber() < 0)
      list.push_back(txt(key.str()) + " " + num(v.asNumber()));
    else
      list.push_back(txt(key.str()) + " +" + valueText(v));
  }
  return join(list, ", ");
}

void onKillPhrases(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef kill = rec.tbl(k::onKill);
  if (!kill) return;
  // A use phrase replaces the attribute hint. Without the return, the fields of the same record
  // would also be listed as changes.
  if (ConstTableRef use = kill->tbl(k::onUse)) {
    usePhrases(*use, "onUse", txt("event_kill") + ": ", c, out);
    return;
  }
  std::string id = std::string("onKillHint_") + (kill->boolean(k::permanent) ? "true" : "false");
  out.push_back(with(txt(id), "PRMS", attributeChanges(*kill)));
}

void onRetainPhrase(const Table& rec, Out& out) {
  ConstTableRef retain = rec.tbl(k::onRetain);
  if (!retain) return;
  out.push_back(with(txt("onRetain"), "PRMS", attributeChanges(*retain)));
}

// ---- if-statements --------------------------------------------------------------

bool isZero(const Value& v) { return (v.isNumber() && v.asNumber() == 0) || (v.isString() && v.asString() == "0"); }

// Writes "<head>: <effect>" for one if-statement, and a second phrase when there is an
// alternative. The first key found in the chain below decides the head, so a record holding both
// `more` and `val` is read as `more`.
void ifPhrases(const Table& rec, const Key& key, const Ctx& c, Out& out) {
  ConstTableRef s = rec.tbl(key);
  if (!s) return;
  const bool self = key == k::ifSelf;
  const std::string cond = valueText(s->get(k::condition));
  std::string head;
  // Set only by the three hit point tests: their effect adds its hints to the card's list, while
  // the effect of the other tests gets a list of its own.
  bool hints = false;
  if (const Value* z = s->find(k::czero)) {
    head = txt("ifTarget") + " " + txt("does NOT have") + " " + statName(valueText(*z));
  } else if (const Value* v = s->find(k::hpLessEx)) {
    head = with(txt("ifTargetHpLessEx"), "VAL", valueText(*v));
    hints = true;
  } else if (const Value* v = s->find(k::hpLess)) {
    head = with(txt("ifTargetHpLess"), "VAL", valueText(*v));
    hints = true;
  } else if (const Value* v = s->find(k::hpMore)) {
    head = with(txt("ifTargetHpMore"), "VAL", valueText(*v));
    hints = true;
  } else if (const Value* m = s->find(k::more)) {
    // "More than 0" on oneself has a wording of its own, which needs no number. The same test on
    // the enemy keeps the general text with VAL 0.
    if (self && isZero(*m))
      head = with(txt("ifSelfHaveMoreCONThen0"), "CON", statName(cond));
    else
      head = with(with(txt("ifTargetHaveMoreCONThenVAL"), "VAL", valueText(*m)), "CON", statName(cond));
  } else if (const Value* v = s->find(k::val); v && s->has(k::condition)) {
    // valueText writes a flag as "true", so this matches both the flag and the text "true".
    if (cond == "dead" && valueText(*v) == "true") {
      head = txt("event_kill");
    } else if (self && cond == "played_last_card_ctype") {
      head = with(txt("ifSelfPlayedLast"), "CTYPE", txt("card_type_" + valueText(*v)));
    } else {
      head = with(with(txt(self ? "ifSelfCONequalVAL" : "ifTargetCONequalVAL"), "VAL", valueText(*v)), "CON",
                  statName(cond));
    }
  } else if (const Value* i = s->find(k::intend)) {
    head = txt("ifTargetIntend_" + valueText(*i));
  } else {
    // The last resort uses txt() and not statName(), so a condition without a name is noted as
    // missing text.
    head = with(txt("ifTargetHas"), "CON", txt(cond));
  }
  out.push_back(head + ": " + nested(s->get(k::play), c, hints));
  // The alternative never shares the hint list, even after a hit point test whose main effect
  // does.
  if (const Value* o = s->find(k::otherwise); o && o->isTable())
    out.push_back(txt("otherwise") + ": " + nested(*o, c, false));
}

// ---- card makers --------------------------------------------------------------------

void createPhrase(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef cr = rec.tbl(k::create);
  if (!cr) return;
  const std::string count = cr->has(k::count) ? valueText(cr->get(k::count)) : "1";
  std::string text;
  if (const Value* val = cr->find(k::val)) {
    const std::string attr = valueText(cr->get(k::attr));
    const std::string cls = cr->str(k::class_);
    if (attr == "tag") {
      // The class is glued to the id, so an empty class gives the general text. TAG and TARGET are
      // filled in afterwards; without a target the card goes to the hand.
      text = txt("create_card_by_name_class" + cls);
      replace(text, "TAG", name(valueText(*val)));
      replace(text, "TARGET", txt(cr->has(k::target) ? valueText(cr->get(k::target)) + "_hint" : "hand_hint"));
      if (ConstTableRef change = cr->tbl(k::change); change && change->fieldCount() > 0) {
        // changeX is added to every numeric change: a change of 1 with changeX 2 is written as 3.
        // The text "ENERGY" can't be summed, so it is written as a formula, "<name>=<energy>+2".
        double changeX = cr->num(k::changeX);
        Out parts;
        for (const auto& [key, w] : change->fields()) {
          if (w.isString() && w.asString() == "ENERGY")
            parts.push_back(txt(key.str()) + "=" + txt("energy") + (cr->has(k::changeX) ? "+" + num(changeX) : ""));
          else
            parts.push_back(num(w.asNumber() + changeX) + " " + txt(key.str()));
        }
        text += " (" + join(parts, ", ") + ")";
      }
    } else {
      // For example attr "rarity", val 2 and count 3 give "create_rarity_2_x3"; class "all" and a
      // pick then add "_classAll" and "_pickX".
      std::string id = "create_" + attr + "_" + valueText(*val) + "_x" + count;
      if (cls == "all") id += "_classAll";
      if (cr->has(k::pick)) id += "_pickX";
      text = txt(id);
    }
  } else {
    text = txt("create_class_hero_x" + count);
  }
  // Done after the branches, so that PICK is filled in whichever of them chose the text.
  if (cr->has(k::pick)) replace(text, "PICK", valueText(cr->get(k::pick)));
  if (cr->flag(k::upgrade)) text += " (" + txt("upgraded") + ")";
  if (const Value* e = cr->find(k::energyTemp); e && !e->isNil())
    text += " (" + with(txt("change_energyTemp"), "VAL", valueText(*e)) + ")";
  // Comes last, so that the repetition by X reads as applying to the whole phrase, notes in
  // brackets included.
  if (XCost x = xCostOf(rec, c); x.isX) text += with(txt("_times"), "TIMES", x.count);
  out.push_back(std::move(text));
}

void addCardsPhrases(const Table& rec, Out& out) {
  ConstTableRef add = rec.tbl(k::addCards);
  if (!add) return;
  const bool up = add->flag(k::upgrade);
  // One phrase per pile, always in the order draw, deck, hand, whatever the order in the record.
  for (const Key* pile : {&k::draw, &k::deck, &k::hand}) {
    ConstTableRef list = add->tbl(*pile);
    if (!list) continue;
    Out names;
    // The "+" joins the name before counted() merges equal names, so the count follows the
    // complete upgraded name.
    for (const Value& tag : list->items()) names.push_back(name(valueText(tag)) + (up ? "+" : ""));
    out.push_back(txt("add") + " " + join(counted(names), ", ") + " to " + txt(pile->str() + "_hint"));
  }
}

// Unprefixed triggers are written as bare effects. A value that is not a table is passed over, as
// there is no record to describe.
void triggerPhrase(const Table& rec, const Key& key, bool prefixed, const Ctx& c, Out& out) {
  const Value* v = rec.find(key);
  if (!v || !v->isTable()) return;
  std::string text = nested(*v, c, true);
  out.push_back(prefixed ? txt(key.str()) + ": " + text : text);
}

}  // namespace

// ---- the steps ----------------------------------------------------------------------

void onEventPhrases(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef ev = rec.tbl(k::onEvent);
  if (!ev) return;
  const std::string event = valueText(ev->get(k::event));
  out.push_back(txt("event_" + event) + ": " + nested(ev->get(k::play), c, true));
  if (!c.hero) return;
  // The count towards the next trigger of this turn.
  for (int every : {3, 6}) {
    if (event != "played_cards_" + std::to_string(every)) continue;
    // Shows the progress since the last trigger: 7 cards played with a trigger every 3 give
    // "(1/3)", and 6 give "(0/3)". std::max keeps a negative count from giving a negative
    // remainder.
    double played = c.hero->stat(k::card_played_this_turn);
    out.push_back("(" + num(std::fmod(std::max(0.0, played), every)) + "/" + std::to_string(every) + ")");
  }
}

void onPetPhrases(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef pet = rec.tbl(k::onPet);
  if (!pet) return;
  // A unique pet count takes the id "onPettrue", any other "onPet".
  std::string id = std::string("onPet") + (pet->flag(k::unique) ? "true" : "");
  out.push_back(txt(id) + ": " + nested(pet->get(k::onCount), c, true));
  if (pet->flag(k::evoke)) out.push_back(txt("evokeAll"));
}

void onConditionsPhrases(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef oc = rec.tbl(k::onConditions);
  if (!oc) return;
  const std::string action = valueText(oc->get(k::action));
  const std::string attr = valueText(oc->get(k::attr));
  const std::string val = valueText(oc->get(k::val));
  if (action == "add")
    out.push_back(with(txt("onConditions_add_" + attr + "_" + val), "VAL", valueText(oc->get(k::add))));
  else if (action == "purge" && attr == "stance")
    out.push_back(txt("onConditions_purge_stance"));
  else if (!action.empty())
    out.push_back(txt("onConditions_" + action + "_" + attr + "_" + val));
  else
    out.push_back(txt("onConditions_" + attr + "_" + val));
  if (const Value* count = oc->find(k::onCount); count && count->isTable())
    out.push_back(txt("for_each") + ": " + nested(*count, c, true));
  // `times` is read from the outer record, not from onConditions, and gives a phrase of its own
  // when above 1.
  if (double times = rec.num(k::times, 1); times > 1) out.push_back(with(txt("do_this_VAL_times"), "VAL", num(times)));
}

void choicePhrase(const Table& rec, const Key& key, const Ctx& c, Out& out) {
  ConstTableRef list = rec.tbl(key);
  if (!list) return;
  // The alternatives are joined into one phrase, so that the list of phrases around them can't
  // split a choice into separate effects.
  Out each;
  for (const Value& r : list->items()) each.push_back(nested(r, c, true));
  out.push_back(join(each, " OR "));
}

void selectorPhrases(const Table& rec, const Ctx& c, Out& out) {
  if (ConstTableRef h = rec.tbl(k::hand)) {
    const std::string action = valueText(h->get(k::action));
    const std::string value = valueText(h->get(k::value));
    std::string text;
    // A named card fills the NAME placeholder, so one text serves all tags. A card type is part of
    // the id instead, and each type has its own text.
    if (h->has(k::tag)) {
      text = with(txt("hand_" + action + "_NAME_" + value), "NAME", name(valueText(h->get(k::tag))));
    } else {
      text = txt("hand_" + action + "_" + valueText(h->get(k::ctype)) + "_" + value);
    }
    if (const Value* count = h->find(k::onCount); count && count->isTable())
      text += ", " + txt("for_each_card") + ": " + nested(*count, c, true);
    out.push_back(std::move(text));
  }
  if (ConstTableRef use = rec.tbl(k::onUse)) usePhrases(*use, "onUse", {}, c, out);
  if (ConstTableRef use = rec.tbl(k::onDraw)) usePhrases(*use, "onDraw", {}, c, out);
}

void ifDrawPhrase(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef d = rec.tbl(k::ifDraw);
  if (!d) return;
  std::string head = with(txt("if_draw_card"), "TYPE", txt("card_type_" + valueText(d->get(k::ctype))));
  // Here the effects stand beside `ctype` in the same table, so the table itself is described and
  // not a `play` record.
  out.push_back(head + ": " + nested(*d, c, true));
}

// The order of the calls is the order of the phrases on the card. `once` and `after` go without a
// prefix, so their effects read on from what precedes them.
void makerAndTriggerPhrases(const Table& rec, const Ctx& c, Out& out) {
  addCardsPhrases(rec, out);
  onKillPhrases(rec, c, out);
  onRetainPhrase(rec, out);
  ifPhrases(rec, k::ifSelf, c, out);
  ifPhrases(rec, k::ifEnemy, c, out);
  createPhrase(rec, c, out);
  triggerPhrase(rec, k::onExhaust, true, c, out);
  triggerPhrase(rec, k::onTurn, true, c, out);
  triggerPhrase(rec, k::onDiscard, true, c, out);
  triggerPhrase(rec, k::once, false, c, out);
  triggerPhrase(rec, k::after, false, c, out);
}

void nextTurnPhrases(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef next = rec.tbl(k::nextTurn);
  if (!next) return;
  // The next-turn record counts X as its card does.
  const Value energy = c.energy ? *c.energy : rec.get(k::energy);
  const Value extraX = c.extraX ? *c.extraX : rec.get(k::extraX);
  // Filled by hand because nested() does not pass on a cost. The enemy stays null, so the later
  // effect is not described against the present one.
  Ctx n;
  n.hero = c.hero;
  n.multy = c.multy;
  n.hints = c.hints;
  n.exclude = c.exclude;
  n.depth = c.depth + 1;
  // These point at the local copies above, which must outlive the describe() call below.
  n.energy = &energy;
  n.extraX = &extraX;
  out.push_back(txt("next_turn") + ": " + describe(*next, n));
  // Only the extra part needs this phrase: with extraX 1 it reads "X+1", and with 0 nothing is
  // added.
  if (isX(energy) && extraX.asNumber() != 0)
    out.push_back(with(txt("do_this_VAL_times"), "VAL", "X+" + num(extraX.asNumber())));
}

void rndPhrase(const Table& rec, const Ctx& c, Out& out) {
  ConstTableRef r = rec.tbl(k::rnd);
  // Position 1 holds the chance and position 2 the record, as in "25%: <effect>". With either
  // missing, no phrase is written.
  if (!r || r->size() < 2) return;
  out.push_back(valueText(r->at(1)) + "%: " + nested(r->at(2), c, true));
}

}  // namespace vm::rt
