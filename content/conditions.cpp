#include "conditions.h"

#include "keys.h"

namespace vm {

ConObj readConObj(const Table& e) {
  ConObj c;
  c.event = e.str(k::event);
  c.event2 = e.str(k::event2);
  c.play = e.tbl(k::play);
  c.once = e.flag(k::once);
  if (const Value* x = e.find(k::expire); x && x->isNumber()) {
    c.hasExpire = true;
    c.expire = x->asNumber();
  }
  c.expireAtEnd = e.flag(k::expireAtEnd);
  c.debuff = e.flag(k::debuff);
  c.voodoo = e.flag(k::voodoo);
  c.targetSource = e.str(k::target) == "source";
  c.onAdd = e.tbl(k::onAdd);
  c.onExpire = e.tbl(k::onExpire);
  c.stance = e.get(k::stance);
  c.intend = e.flag(k::intend);
  c.refreshallintends = e.flag(k::refreshallintends);
  c.damageable = e.flag(k::damageable);
  c.callback = e.str(k::callback);
  c.hidden = e.flag(k::hidden);
  c.msg = e.boolean(k::msg, true);
  c.number = e.boolean(k::number, true);
  c.hinted = e.flag(k::hinted);
  return c;
}

std::string conditionIcon(std::string_view tag) { return "image/mini/_" + std::string(tag) + ".png"; }
std::string conditionHintId(std::string_view tag) { return std::string(tag) + "_hint"; }

const std::vector<std::string_view>& generalConditionTags() {
  static const std::vector<std::string_view> t = {
      "money", "str",  "wristblade", "pain",     "harmed",     "attacked",    "damaged",     "weak",
      "frail", "spike", "boss",      "minion",   "drawless",   "drawpower",   "drawonpower", "armorpiercing"};
  return t;
}

const std::vector<std::string_view>& engineBoundConditionTags() {
  static const std::vector<std::string_view> t = {
      "poison",      "vulnerable",  "vulnerability", "artifact",   "intangible",    "barricade",
      "blur",        "charm",       "charmdouble",   "demon",      "wrath",         "divine",
      "frozen",      "confuse",     "entangled",     "silenceskills", "blinded",    "untargetable",
      "sleep",       "shifted",     "strNext",       "stealmoney", "dmgmultiply",   "doubletap",
      "doubleskill", "doublepower", "doubleplay",    "doubleheavytap", "preventdmg", "freecast",
      "freeattack",  "energysave",  "retaincards",   "retainhand", "cheapretainer", "rebound",
      "upgradenewtempcards", "extrax", "healing",    "scryAdd",    "corruption",    "candleblue",
      "candlered",   "revive",      "lifelink",      "corpseexplosion", "shield",   "protect"};
  return t;
}

const std::vector<std::string_view>& namedConditionTags() {
  static const std::vector<std::string_view> t = {"interrupt", "ignoreHarm", "battlefervor", "focus",
                                                  "petsmax",   "electrodynamics", "maximumpain", "invincible",
                                                  "voodoo"};
  return t;
}

}  // namespace vm

#include "card_obj.h"
#include "catalogue.h"

namespace vm {

std::vector<StackChange> conditionStacksOf(const Catalogue& cat, const Table& record, Rng& gen) {
  std::vector<StackChange> out;
  bool anyRnd = false;
  for (const auto& [k, v] : record.fields()) {
    const std::string& n = k.str();
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "Rnd") == 0) anyRnd = true;
  }
  for (const auto& [tag, v] : cat.conditions->fields()) {
    const Table* entry = v.tablePtr();
    if (!entry) continue;
    if (!record.has(tag) && !(anyRnd && record.has(tag.rnd()))) continue;
    double amount = getStatCountingRnd(record, tag, gen);
    if (amount == 0) continue;
    out.push_back({tag.str(), amount, entry->str(k::target) == "source"});
  }
  return out;
}

}  // namespace vm
