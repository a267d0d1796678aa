#include "battle/stats.h"

#include "content/keys.h"
#include "content/triggers.h"

namespace vm::battle {

StatTable::StatTable(const Table& conditions) {
  intern(k::armor);
  intern(k::dex);
  intern(k::nextCards);
  std::vector<Value> stanceValues;
  for (const auto& [tag, v] : conditions.fields()) {
    const Table* rec = v.tablePtr();
    if (!rec) continue;
    StatId s = intern(tag);
    if (condOf_[s] >= 0) continue;  // armor or dex given a record: keep the first place
    ConditionInfo ci{tag, s, rec, readConObj(*rec), -1, std::nullopt, std::nullopt};
    if (!ci.c.callback.empty()) ci.callback = Key(ci.c.callback);
    int index = static_cast<int>(conds_.size());
    if (!ci.c.stance.isNil()) {
      int g = -1;
      for (std::size_t i = 0; i < stanceValues.size(); ++i)
        if (stanceValues[i] == ci.c.stance) g = static_cast<int>(i);
      if (g < 0) {
        g = static_cast<int>(stanceValues.size());
        stanceValues.push_back(ci.c.stance);
        stances_.emplace_back();
      }
      ci.stanceGroup = g;
      stances_[g].push_back(index);
    }
    if (!ci.c.event.empty() && ci.c.event == k::mod_10(tag).str()) ci.mod10 = k::mod_10(tag);
    if (!ci.c.event.empty()) byEvent_[Key(ci.c.event)].push_back(index);
    if (!ci.c.event2.empty() && ci.c.event2 != ci.c.event) byEvent_[Key(ci.c.event2)].push_back(index);
    if (ci.c.hasExpire) (ci.c.expireAtEnd ? ticksAtEnd_ : ticksAtStart_).push_back(index);
    if (ci.c.debuff) debuffs_.push_back(index);
    if (ci.c.damageable) damageables_.push_back(index);
    condOf_[s] = index;
    conds_.push_back(std::move(ci));
  }
  auto& kn = known_;
  namespace n = ::vm::k;
  kn.armor = find(n::armor);
  kn.dex = find(n::dex);
  kn.nextCards = find(n::nextCards);
  kn.str = intern(n::str);
  kn.weak = intern(n::weak);
  kn.vulnerable = intern(n::vulnerable);
  kn.vulnerability = intern(n::vulnerability);
  kn.dmgmultiply = intern(n::dmgmultiply);
  kn.armorpiercing = intern(n::armorpiercing);
  kn.dmgOnce = intern(n::dmgOnce);
  kn.intangible = intern(n::intangible);
  kn.preventdmg = intern(n::preventdmg);
  kn.maximumpain = intern(n::maximumpain);
  kn.invincible = intern(n::invincible);
  kn.untargetable = intern(n::untargetable);
  kn.ignoreHarm = intern(n::ignoreHarm);
  kn.healing = intern(n::healing);
  kn.shield = intern(n::shield);
  kn.sleep = intern(n::sleep);
  kn.attacked = intern(n::attacked);
  kn.damaged = intern(n::damaged);
  kn.pain = intern(n::pain);
  kn.harmed = intern(n::harmed);
  kn.healed = intern(n::healed);
  kn.revive = intern(n::revive);
  kn.corpseexplosion = intern(n::corpseexplosion);
  kn.minion = intern(n::minion);
  kn.poison = intern(n::poison);
  kn.artifact = intern(n::artifact);
  kn.charm = intern(n::charm);
  kn.charmdouble = intern(n::charmdouble);
  kn.voodoo = intern(n::voodoo);
  kn.blur = intern(n::blur);
  kn.barricade = intern(n::barricade);
  kn.shifted = intern(n::shifted);
  kn.lifelink = intern(n::lifelink);
  kn.wrath = intern(n::wrath);
  kn.divine = intern(n::divine);
  kn.frail = intern(n::frail);
  kn.focus = intern(n::focus);
  kn.frozen = intern(n::frozen);
  kn.confuse = intern(n::confuse);
  kn.drawless = intern(n::drawless);
  kn.rebound = intern(n::rebound);
  kn.retainhand = intern(n::retainhand);
  kn.cheapretainer = intern(n::cheapretainer);
  kn.interrupt = intern(n::interrupt);
  kn.money = intern(n::money);
  kn.cards_game = intern(n::cards_game);
  kn.exhausted_turn = intern(n::exhausted_turn);
  kn.exhausted_battle = intern(n::exhausted_battle);
  kn.card_played_this_turn = intern(n::card_played_this_turn);
  kn.card_type_all_hand = intern(n::card_type_all_hand);
  kn.wristblade = intern(n::wristblade);
  kn.scryAdd = intern(n::scryAdd);
  kn.stealmoney = intern(n::stealmoney);
  kn.extrax = intern(n::extrax);
  kn.freecast = intern(n::freecast);
  kn.freeattack = intern(n::freeattack);
  kn.silenceskills = intern(n::silenceskills);
  kn.entangled = intern(n::entangled);
  kn.doubleheavytap = intern(n::doubleheavytap);
  kn.doubletap = intern(n::doubletap);
  kn.doubleskill = intern(n::doubleskill);
  kn.doublepower = intern(n::doublepower);
  kn.doubleplay = intern(n::doubleplay);
  kn.corruption = intern(n::corruption);
  kn.candleblue = intern(n::candleblue);
  kn.candlered = intern(n::candlered);
  kn.upgradenewtempcards = intern(n::upgradenewtempcards);
  kn.card_type_played[0] = kn.card_type_hand[0] = kn.cards_game_of[0] = kn.cards_turn_of[0] = kNoStat;
  for (int c = 1; c <= 5; ++c) {
    kn.card_type_played[c] = intern(k::card_type_played(c));
    kn.card_type_hand[c] = intern(k::card_type_hand(c));
    kn.cards_game_of[c] = intern(k::cards_game_of(c));
    kn.cards_turn_of[c] = intern(k::cards_turn_of(c));
  }
  for (StatId s = 0; s < names_.size(); ++s) linkCompanion(s);
  built_ = true;
}

StatId StatTable::intern(const Key& name) {
  auto it = ids_.find(name);
  if (it != ids_.end()) return it->second;
  StatId s = static_cast<StatId>(names_.size());
  names_.push_back(name);
  ids_.emplace(name, s);
  condOf_.push_back(-1);
  add_.push_back(kNoStat);
  if (built_) {  // after construction: link the newcomer both ways
    linkCompanion(s);
    const std::string& n = name.str();
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "Add") == 0) {
      StatId base = find(Key(std::string_view(n).substr(0, n.size() - 3)));
      if (base != kNoStat) add_[base] = s;
    }
  }
  return s;
}

void StatTable::linkCompanion(StatId s) {
  auto it = ids_.find(Key(names_[s].str() + "Add"));
  add_[s] = it == ids_.end() ? kNoStat : it->second;
}

}  // namespace vm::battle
