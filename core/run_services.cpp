/*
 * Carries out the run services by handing each call to the module that owns the matter: deck,
 * relics, loot, levels, statistics, achievements or map. The methods work on the global run and
 * profile records rather than on members. drawLoot does the most, turning three kinds of loot into
 * one list of records, and cardLoot is its short form for cards.
 */
#include "core/run_services.h"

#include "content/card_obj.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/deck.h"
#include "core/act_map.h"
#include "core/hero_levels.h"
#include "core/loot.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/tavikAchievements.h"

namespace vm {

// The vm:: is needed: inside the method the bare name would find the method itself and call it
// without end.
void GameRunServices::addRelic(std::string_view tag) { vm::addRelic(tag); }

void GameRunServices::addCardToRunDeck(const TableRef& card) { addCardObj(card); }

std::vector<TableRef> GameRunServices::drawLoot(std::string_view kind, int level, int count) {
  std::vector<TableRef> out;
  if (kind == "card") {
    std::optional<int> rarity;
    // A level below 1 leaves the rarity unset, which is how cardLoot asks for cards without naming
    // one.
    if (level >= 1) rarity = level;
    if (TableRef cards = getCardLoot(count, rarity))
      for (const Value& c : cards->items()) out.push_back(cards->writableRef(c));
  } else if (kind == "relic") {
    // A draw that finds no relic is skipped, so the list can be shorter than `count`. The deep
    // copy keeps later changes away from the catalogue record.
    for (int i = 0; i < count; ++i)
      if (auto tag = getRelicLoot(level, level == 4))
        if (ConstTableRef relic = findRelic(catalogue(), *tag)) out.push_back(relic->deepCopy());
  } else if (kind == "potion") {
    // The level plays no part for potions. Drawing from runRng() lets a seeded run repeat the same
    // potions.
    for (int i = 0; i < count; ++i)
      if (ConstTableRef potion = randomPotion(catalogue(), runRng())) out.push_back(copyCardForRun(*potion));
  }
  return out;
}

std::vector<TableRef> GameRunServices::cardLoot(int count) { return drawLoot("card", 0, count); }

void GameRunServices::addExperience(double amount) { addExp(login_obj()->str(k::class_), amount); }

void GameRunServices::countStatistic(std::string_view id, double delta) {
  // Counts twice on purpose: once for the profile, which outlasts the run, and once for the run.
  addLoginStat(id, delta);
  addRunStat(id, delta);
}

void GameRunServices::countProfileStatistic(std::string_view id, double delta) { addLoginStat(id, delta); }
void GameRunServices::countRunStatistic(std::string_view id, double delta) { addRunStat(id, delta); }
void GameRunServices::setProfileStatistic(std::string_view id, double value) { setLoginStat(id, value); }
void GameRunServices::setRunStatistic(std::string_view id, double value) { setRunStat(id, value); }
double GameRunServices::profileStatistic(std::string_view id) { return getLoginStat(id); }
double GameRunServices::runStatistic(std::string_view id) { return getRunStat(id); }

void GameRunServices::unlockAchievement(int number) {
  // Without an achievement object the call does nothing.
  if (const auto& ach = itemAchievement()) ach->createAchievement(number);
}

void GameRunServices::addDiamonds(int count) {
  // The count is kept in the profile and not in the run record, so resetRun leaves it alone.
  const TableRef& profile = save_obj();
  profile->set(k::diamonds, profile->num(k::diamonds) + count);
}

void GameRunServices::nextAct(int act) { map_rebuild(act); }

}  // namespace vm
