/*
 * Reads the effect sub-records of cards and other tables into typed structs and answers questions
 * about them: whether a filter or hand record selects a card, whether an if-test holds, which
 * cards a create may yield. The readers report no errors; a field that is missing or of the wrong
 * type leaves a default. The source tables are not modified: where a record has to differ, as in
 * an if-branch or a choice card, a shallow copy is altered. ifHolds gets the unit's values through
 * IfSubject, so nothing here reaches into the battle itself.
 */
#include "effects.h"

#include "card_keys.h"
#include "card_obj.h"
#include "catalogue.h"
#include "keys.h"

namespace vm {

const std::vector<TriggerField>& triggerFields() {
  using M = EffectMode;
  static const std::vector<TriggerField> f = {
      {"once", M::PlayedOnce},   {"after", M::PlayedOnce},  {"nextTurn", M::Played},   {"onDraw", M::PileAction},
      {"onDiscard", M::Played},  {"onExhaust", M::Played},  {"onTurn", M::Played},     {"onEvent", M::Played},
      {"ifDraw", M::Played},     {"rnd", M::Played},        {"rndCards", M::Played},   {"choose", M::Played},
      {"ifEnemy", M::Applied},   {"ifSelf", M::Applied},    {"hand", M::Applied},      {"onUse", M::PileAction},
      {"onPet", M::Played},      {"onConditions", M::Played}, {"onKill", M::Changes},  {"onRetain", M::Changes},
      {"onUpgrade", M::Changes},
  };
  return f;
}

// Returns null for a name that is no trigger field. The pointer leads into the static list, which
// is built once, so it stays valid.
const TriggerField* findTriggerField(std::string_view field) {
  for (const auto& t : triggerFields())
    if (t.field == field) return &t;
  return nullptr;
}

// ---- filter ---------------------------------------------------------------------

bool Filter::passes(const Table& card) const {
  // `want` turns the comparison round: with key `ctype`, value 1 and `want` false, a card of
  // `ctype` 1 fails and one of `ctype` 2 passes.
  if (all) return true;
  return (card.get(Key(key)) == value) == want;
}

// Expects a list of key, value and bool at positions 1 to 3; any other shape yields the default
// Filter. The value "all" passes everything only together with false. With true it is compared
// like an ordinary value.
Filter readFilter(const Value& v) {
  Filter f;
  const Table* t = v.tablePtr();
  if (!t || t->size() < 3 || !t->at(1).isString() || !t->at(3).isBool()) return f;
  f.key = t->at(1).asString();
  f.value = t->at(2);
  f.want = t->at(3).asBool();
  // ["ctype", "all", false] passes every card, as does the value "all" with false.
  f.all = f.value.isString() && f.value.asString() == "all" && !f.want;
  return f;
}

// ---- useObj -----------------------------------------------------------------------

bool UseObj::isPileAction() const { return action != "plus" && action != "minus" && action != "play"; }

UseObj readUseObj(const Table& u) {
  UseObj o;
  // isPileAction is true for whatever is not "plus", "minus" or "play", and that includes an empty
  // action.
  o.action = u.str(k::action);
  o.target = u.str(k::target);
  o.filter = readFilter(u.get(k::filter));
  // Takes a number, "rnd" or "all". Another text or a missing amount keeps the defaults of the
  // struct.
  const Value amount = u.get(k::amount);
  if (amount.isNumber()) {
    o.amount.n = amount.asInt(1);
  } else if (amount.isString() && amount.asString() == "rnd") {
    o.amount.kind = Amount::Kind::Random;
  } else if (amount.isString() && amount.asString() == "all") {
    o.amount.kind = Amount::Kind::All;
  }
  // `force` is on unless the record turns it off, unlike the plain flags below.
  o.force = u.boolean(k::force, true);
  if (const Value* l = u.find(k::limit); l && l->isNumber()) o.limit = l->asInt();
  o.to = u.str(k::to);
  o.val = u.get(k::val);
  o.min = u.num(k::min, 0);
  o.permanent = u.flag(k::permanent);
  o.copies = u.integer(k::copies, 1);
  o.nextTurn = u.flag(k::nextTurn);
  o.changePick = u.tbl(k::changePick);
  o.addPick = u.tbl(k::addPick);
  o.tempRetain = u.flag(k::tempRetain);
  // One key with two meanings: a number goes to `playTimes`, a table to `playRecord`. At most one
  // of them is set.
  const Value play = u.get(k::play);
  if (play.isNumber()) o.playTimes = play.asInt();
  if (play.isTable()) o.playRecord = play.asTable();
  o.onCount = u.tbl(k::onCount);
  o.onNegativeCard = u.tbl(k::onNegativeCard);
  o.refund = u.flag(k::refund);
  return o;
}

// ---- hand_obj ------------------------------------------------------------------------

bool HandObj::selects(const Table& card) const {
  // The final comparison with `value` lets a record name the cards it leaves out. For type "all"
  // `match` is always false, so `value` false selects every card and `value` true selects none.
  bool match;
  if (byTag) {
    match = card.str(k::tag) == tag;
  } else {
    match = !allTypes && cardType(card) == ctype;
  }
  return match == value;
}

HandObj readHandObj(const Table& h) {
  HandObj o;
  o.action = h.str(k::action);
  // A text tag takes precedence: once `byTag` is set, selects() no longer looks at the type.
  if (const Value* t = h.find(k::tag); t && t->isString()) {
    o.byTag = true;
    o.tag = t->asString();
  }
  const Value c = h.get(k::ctype);
  o.allTypes = c.isString() && c.asString() == "all";
  o.ctype = static_cast<int>(c.asInt(0));
  o.value = h.boolean(k::value, true);
  o.onCount = h.tbl(k::onCount);
  return o;
}

// ---- if-records -------------------------------------------------------------------------

namespace {
// The branch as it is played: without if-tests of its own. A copy is made
// when the branch carries them; the shared record is never changed.
ConstTableRef branchWithoutTests(ConstTableRef r) {
  // An absent branch stays null, and a branch without tests is passed on uncopied.
  if (!r || (!r->has(k::ifEnemy) && !r->has(k::ifSelf))) return r;
  // A shallow copy is enough because just two top-level keys are removed. Nested tables may still
  // be shared with the original, so they must not be changed through it.
  TableRef c = r->shallowCopy();
  c->remove(k::ifEnemy);
  c->remove(k::ifSelf);
  return c;
}
}  // namespace

// A statement holds one test, and later reads overwrite earlier ones: `condition`, `czero`,
// `intend`, `hpLess`, `hpLessEx`, `hpMore`. A record with both `condition` and `hpLess` ends up as
// HpLess. Reordering these blocks changes what such a record means.
IfStatement readIfStatement(const Table& r) {
  using T = IfStatement::Test;
  IfStatement s;
  if (const Value* c = r.find(k::condition); c && c->isString()) {
    s.stat = c->asString();
    s.test = T::Condition;
    // A numeric `more` wins over `val`. With neither, the test is simply that the stat is not 0.
    if (const Value* m = r.find(k::more); m && m->isNumber()) {
      s.test = T::ConditionMore;
      s.number = m->asNumber();
    } else if (const Value* v = r.find(k::val)) {
      s.test = T::ConditionVal;
      s.val = *v;
    }
  }
  if (const Value* c = r.find(k::czero); c && c->isString()) {
    s.test = T::Czero;
    s.stat = c->asString();
  }
  if (const Value* c = r.find(k::intend); c && c->isString()) {
    s.test = T::Intend;
    s.stat = c->asString();
  }
  struct NumTest {
    const char* key;
    T test;
  };
  for (NumTest n : {NumTest{"hpLess", T::HpLess}, NumTest{"hpLessEx", T::HpLessEx}, NumTest{"hpMore", T::HpMore}}) {
    if (const Value* v = r.find(Key(n.key)); v && v->isNumber()) {
      s.test = n.test;
      s.number = v->asNumber();
    }
  }
  s.play = branchWithoutTests(r.tbl(k::play));
  s.otherwise = branchWithoutTests(r.tbl(k::otherwise));
  return s;
}

bool ifHolds(const IfStatement& s, const IfSubject& unit) {
  using T = IfStatement::Test;
  // Without a stat callback the value is empty and counts as 0, so Czero holds and Condition does
  // not.
  auto stat = [&](const std::string& name) { return unit.stat ? unit.stat(name) : Value(); };
  // Bools count as 1 or 0; texts and empty values count as 0.
  auto num = [&](const Value& v) { return v.isNumber() ? v.asNumber() : (v.isBool() ? (v.asBool() ? 1.0 : 0.0) : 0.0); };
  switch (s.test) {
    case T::None: return false;
    case T::Condition: return num(stat(s.stat)) != 0;
    case T::ConditionMore: return num(stat(s.stat)) > s.number;
    // The type of `val` decides the comparison: a number compares numerically, so a false stat
    // equals 0; a bool compares truthiness; anything else must be equal as it stands.
    case T::ConditionVal: {
      Value v = stat(s.stat);
      if (s.val.isNumber()) return num(v) == s.val.asNumber();
      if (s.val.isBool()) return v.truthy() == s.val.asBool();
      return v == s.val;
    }
    case T::Czero: return num(stat(s.stat)) == 0;
    case T::Intend: return unit.hasIntent && unit.hasIntent(s.stat);
    // HpLess and HpMore take a percentage of the maximum, HpLessEx a plain number of hit points.
    // The bounds are included: with `hpmax` 80 and number 50, a unit at exactly 40 meets both
    // HpLess and HpMore.
    case T::HpLess: return unit.hp <= unit.hpmax * s.number / 100.0;
    case T::HpLessEx: return unit.hp <= s.number;
    case T::HpMore: return unit.hp >= unit.hpmax * s.number / 100.0;
  }
  return false;
}

// ---- create ------------------------------------------------------------------------------

CreateObj readCreate(const Table& c) {
  CreateObj o;
  o.attr = c.str(k::attr);
  o.val = c.get(k::val);
  o.cls = c.str(k::class_);
  o.count = c.integer(k::count, 1);
  // `pick` and `energyTemp` are set only from a number, so an absent one keeps the struct's own
  // default.
  if (const Value* p = c.find(k::pick); p && p->isNumber()) o.pick = p->asInt();
  o.upgrade = c.flag(k::upgrade);
  if (const Value* e = c.find(k::energyTemp); e && e->isNumber()) o.energyTemp = e->asNumber();
  o.change = c.tbl(k::change);
  o.changeX = c.num(k::changeX, 0);
  o.target = c.str(k::target);
  return o;
}

// The class comes from the create, else from the carrying record, else from the hero. With `attr`
// "class" the create's `val` replaces that result, and a `val` that is no text leaves it as found.
std::string createClass(const Table& create, const Table& carrying, std::string_view heroClass) {
  std::string cls = create.str(k::class_);
  if (cls.empty()) cls = carrying.str(k::class_);
  if (cls.empty()) cls = std::string(heroClass);
  if (create.str(k::attr) == "class") cls = create.get(k::val).asString(cls);
  // A carrying record of class "any" draws from the hero's class, whatever
  // the create names; so does the value "hero" (and "any" itself).
  if (carrying.str(k::class_) == "any" || cls == "any" || cls == "hero") cls = std::string(heroClass);
  return cls;
}

// Returns the matches in catalogue order. The list can be empty, which a caller has to allow for
// before drawing from it.
std::vector<ConstTableRef> createCandidates(const Catalogue& cat, const Table& create, const Table& carrying,
                                            std::string_view heroClass) {
  std::vector<ConstTableRef> out;
  const std::string cls = createClass(create, carrying, heroClass);
  const std::string attr = create.str(k::attr);
  const Value val = create.get(k::val);
  const bool byTag = attr == "tag";
  for (const Value& v : cat.cards->items()) {
    ConstTableRef card = v.asTable();
    if (!card) continue;
    // The class restricts a search by tag too; "all" lifts the restriction.
    if (cls != "all" && card->str(k::class_) != cls) continue;
    // `attr` "class" is left out here because createClass has already worked it into `cls`.
    if (!attr.empty() && attr != "class" && card->get(Key(attr)) != val) continue;
    // Cards with rarity 0 or less, or with none, can be had only by naming their tag.
    if (!byTag && card->num(k::rarity, 0) <= 0) continue;
    out.push_back(card);
  }
  return out;
}

// ---- the rest ------------------------------------------------------------------------------

namespace {
// A missing list gives an empty result, and entries that are not text are dropped.
std::vector<std::string> texts(const ConstTableRef& list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const Value& v : list->items())
    if (v.isString()) out.push_back(v.asString());
  return out;
}
}  // namespace

AddCards readAddCards(const Table& a) {
  AddCards o;
  o.deck = texts(a.tbl(k::deck));
  o.draw = texts(a.tbl(k::draw));
  o.hand = texts(a.tbl(k::hand));
  o.upgrade = a.flag(k::upgrade);
  o.shuffle = a.flag(k::shuffle);
  return o;
}

// Without an `attr` nothing is selected, so an incomplete record does not touch every condition.
bool OnConditions::selects(const Table& entry) const {
  if (attr.empty()) return false;
  return entry.get(Key(attr)) == val;
}

OnConditions readOnConditions(const Table& r) {
  OnConditions o;
  o.onSelf = r.str(k::range) == "self";
  o.attr = r.str(k::attr);
  o.val = r.get(k::val);
  o.action = r.str(k::action);
  o.add = r.num(k::add, 0);
  o.onCount = r.tbl(k::onCount);
  o.onStack = r.tbl(k::onStack);
  return o;
}

OnPet readOnPet(const Table& r) {
  OnPet o;
  o.onCount = r.tbl(k::onCount);
  o.unique = r.flag(k::unique);
  o.evoke = r.flag(k::evoke);
  return o;
}

Summon readSummon(const Table& r) {
  Summon o;
  o.amount = r.integer(k::amount, 1);
  o.list = texts(r.tbl(k::list));
  o.hp = r.flag(k::hp);
  o.min = r.get(k::min);
  return o;
}

OnEvent readOnEvent(const Table& r) {
  OnEvent o;
  o.event = r.str(k::event);
  o.play = r.tbl(k::play);
  return o;
}

// Expects a list of percent and record: [30, {...}] gives `percent` 30 and that table as `record`.
// A shorter list or a percent that is no number yields the default branch.
RndBranch readRnd(const Value& v) {
  RndBranch o;
  const Table* t = v.tablePtr();
  if (!t || t->size() < 2 || !t->at(1).isNumber()) return o;
  o.percent = t->at(1).asNumber();
  o.record = t->at(2).asTable();
  return o;
}

AttrChange readAttrChange(const Table& r) {
  AttrChange o;
  o.onUse = r.tbl(k::onUse);
  o.permanent = r.flag(k::permanent);
  // With `onUse` the numeric fields are ignored and `deltas` stays empty. Otherwise each numeric
  // field becomes a delta, so {dmg 3, energy -1} gives two.
  if (o.onUse) return o;
  for (const auto& [k, v] : r.fields())
    if (v.isNumber()) o.deltas.emplace_back(k, v.asNumber());
  return o;
}

// Without `conditions` the global catalogue's are used. The fixed values below replace whatever
// the entry holds for cost, class, rarity and type, while a tag of its own is kept.
TableRef makeChoiceCard(const Table& entry, const Table* conditions) {
  if (!conditions) conditions = catalogue().conditions.get();
  TableRef c = entry.shallowCopy();
  c->set(k::energy, Value(0));
  c->set(k::class_, Value("none"));
  c->set(k::rarity, Value(0));
  c->set(k::ctype, Value(CTYPE_SKILL));
  if (!entry.has(k::tag)) {
    // Named after its first effect key; play keys (`times`), looks
    // (`gfx_source`) and the like never name it.
    for (const auto& [k, v] : entry.fields()) {
      // A known card key names the card only if it is in the Effect group; an unknown one must be
      // a condition. The loop runs over `entry`, since `c` already carries the added keys and is
      // written to inside it. If no key qualifies, the card stays without a tag.
      const KeySpec* spec = findCardKey(k.str());
      bool effect = spec ? spec->group == KeyGroup::Effect : conditions->has(k);
      if (!effect) continue;
      c->set(k::tag, Value(k.str()));
      break;
    }
  }
  return c;
}

const std::vector<std::string_view>& sharedUseObjNames() {
  static const std::vector<std::string_view> n = {"onUseDiscardRnd",   "onUseDiscardOne",      "onUseDiscardTwo",
                                                  "onUseDiscardThree", "onUseDiscardAllCards", "onUseRedeck"};
  return n;
}

}  // namespace vm
