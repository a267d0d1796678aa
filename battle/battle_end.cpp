/*
 * Decides when a battle is over, pays out a victory and chooses where the player goes afterwards.
 * checkGameEnd counts the units left on each side; on a win it fires the event, then builds the
 * loot, then gives experience. That order matters, because the loot step raises the run's act
 * after a boss and both the experience and the later leaveRoute read the raised number. Results go
 * to the battle's outcome, the run record and the run services.
 */
#include "battle/battle_end.h"

#include <algorithm>
#include <array>
#include <utility>

#include "battle/dispatch.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

// The heroes whose final-boss victory is an achievement of their own.
constexpr std::array<std::pair<std::string_view, int>, 6> kHeroAchievements{{
    {"Frontier", 11}, {"Miss Fortune", 12}, {"Shiva", 13}, {"Demon", 14}, {"Blood Mage", 15}, {"Shaman", 16}}};

// The order matters: leaveRoute names the first one missing, and skullThatSticks picks by
// position.
constexpr std::array<std::string_view, 3> kSkulls{"Skull Blue", "Skull Red", "Skull Green"};

// Empty without a map point, which the callers treat as neither elite nor boss.
std::string ptypeOf(const Battle& b) { return b.mapPoint ? b.mapPoint->str(k::ptype) : std::string(); }

// A run value the rewards read, written back with its default when absent.
double runValue(Battle& b, const Key& key, double fallback) {
  // Only an absent value gets the default; a stored 0 stays 0 and gives no chests of that kind.
  if (!b.run->has(key)) b.run->set(key, fallback);
  return b.run->num(key);
}

void setRunAct(Battle& b, int act) {
  TableRef map = b.run->tbl(k::map);
  if (!map) {
    map = Table::make();
    b.run->set(k::map, map);
  }
  map->set(k::lvl, act);
}

// A relic listed with a false value counts as not owned.
bool owns(const Battle& b, std::string_view relic) {
  ConstTableRef relics = std::as_const(*b.run).tbl(k::relics);
  if (!relics) return false;
  const Value* v = relics->find(Key(relic));
  return v && v->truthy();
}

// An elite also passes through the ordinary branch at the end. With default run values and a skull
// on the point, the list is relic 3 1, skull 3 1, card 0, standart 2.
void victoryLoot(Battle& b) {
  RunServices& s = b.services();
  std::vector<Chest>& loot = b.outcome.loot;
  if (b.coop) {  // a co-op victory gives card rewards only
    for (int i = 0, n = static_cast<int>(runValue(b, k::cardonbattle, 1)); i < n; ++i) loot.push_back({"card", 0, std::nullopt});
    return;
  }
  const std::string ptype = ptypeOf(b);
  ConstTableRef squad = b.mapPoint ? std::as_const(*b.mapPoint).tbl(k::party) : nullptr;
  int act = runAct(b);
  if (ptype == "elite") {
    for (int i = 0, n = static_cast<int>(runValue(b, k::elitelootitems, 1)); i < n; ++i) loot.push_back({"relic", 3, 1});
    s.countProfileStatistic("elites", 1);
    // Without a squad level the act stands in, capped at 3, so an elite in act 5 counts under
    // "elites3".
    int level = squad && squad->has(k::lvl) ? static_cast<int>(squad->num(k::lvl)) : std::min(act, 3);
    s.countRunStatistic("elites" + std::to_string(level), 1);
    if (b.mapPoint->flag(k::skull)) {
      loot.push_back({"skull", 3, 1});
      // Removed once paid, so the same map point cannot give the skull again.
      b.mapPoint->remove(k::skull);
    }
  }
  if (ptype == "boss") {
    loot.push_back({"relics", 4, 3});
    // From here on `act` is the next one: beating the boss of act 3 makes it 4, which is what the
    // test for a win below looks for.
    act += 1;
    s.nextAct(act);
    setRunAct(b, act);
    loot.push_back({"card", 2, 3});
    loot.push_back({"boss", 2, std::nullopt});
    s.countRunStatistic("bosses", 1);
    s.countProfileStatistic("bosses", 1);
    s.setProfileStatistic("act", act);
    if (squad && squad->has(k::achievement)) s.unlockAchievement(static_cast<int>(squad->num(k::achievement)));
    if (squad && squad->flag(k::final)) {
      const std::string hero = b.run->str(k::tag);
      for (const auto& [tag, number] : kHeroAchievements)
        if (hero == tag) s.unlockAchievement(number);
    }
    if (act > 3) {
      s.countProfileStatistic("wins", 1);
      s.countProfileStatistic("wins" + b.run->str(k::class_), 1);
    }
  } else {
    for (int i = 0, n = static_cast<int>(runValue(b, k::cardonbattle, 1)); i < n; ++i) loot.push_back({"card", 0, std::nullopt});
    loot.push_back({"standart", 2, std::nullopt});
  }
}

void experience(Battle& b) {
  if (b.run->flag(k::sandbox) || b.run->flag(k::cheat)) return;
  RunServices& s = b.services();
  const std::string level = b.run->str(k::class_) + "_lvl";
  // Read before anything is added, since a level gain is found by comparing it with the value
  // afterwards.
  const double before = s.profileStatistic(level);
  // After a boss this is the raised act, so the first boss pays 2; from act 3 on it stays at 3.
  s.addExperience(std::min(runAct(b), 3));
  if (ptypeOf(b) == "boss") {
    // The experience of the run since the last boss, this battle's included, is paid once more.
    s.addExperience(s.runStatistic("exp"));
    // Cleared so that the next boss pays only for what is earned from now on.
    s.setRunStatistic("exp", 0);
  }
  const double after = s.profileStatistic(level);
  if (after <= before) return;
  b.outcome.levelUp = true;
  b.log.emit(EvEffect{b.hero, k::levelup});
  // Reaching level 6 gives a diamond, level 7 does not.
  if (static_cast<long long>(after) % 3 == 0) {
    b.outcome.diamond = true;
    s.addDiamonds(1);
  }
}

void verdict(Battle& b, Verdict v) {
  b.ended = true;
  b.outcome.verdict = v;
  b.flow.endTurnShown = false;
  b.log.emit(EvEnd{v == Verdict::Victory});
}

}  // namespace

int runAct(const Battle& b) {
  ConstTableRef map = std::as_const(*b.run).tbl(k::map);
  return map ? static_cast<int>(map->num(k::lvl, 1)) : 1;
}

bool checkGameEnd(Battle& b) {
  // True here does not mean there is a verdict; `outcome.verdict` tells. As verdict() sets `ended`
  // first, a nested call during the victory event stops here and the loot is built once.
  if (b.ended || b.gates.handling > 0 || b.flow.loadingLeft > 0 || b.flow.startPending) return true;
  int players = 0, enemies = 0;
  for (UnitId id : b.units) (b.unit(id).side == kPlayerSide ? players : enemies) += 1;
  if (players == 0) {
    b.run->set(k::dead, true);
    verdict(b, Verdict::Defeat);
    return true;
  }
  if (enemies == 0) {
    verdict(b, Verdict::Victory);
    // Fired before the loot is built, so run values changed by its listeners still count.
    fire(b, b.hero, k::battle_won, b.hero);
    victoryLoot(b);
    experience(b);
    return true;
  }
  return false;
}

Leave leaveRoute(Battle& b, int classesWithWins) {
  // Comes first, so a point with its own reward skips the boss rules whatever its type.
  if (b.mapPoint && b.mapPoint->tbl(k::reward)) return Leave{LeaveTo::Reward, 0, {}};
  if (ptypeOf(b) != "boss") return Leave{LeaveTo::Map, 0, {}};
  const int act = runAct(b);
  const bool ascend = b.run->flag(k::ascend);
  const bool act4 = b.profile && b.profile->flag(k::act4);
  // `act` is already raised: a normal run gets here after the boss of act 3 or later, an ascend
  // run after every boss.
  if (act > 3 || ascend) {
    if (!act4) {
      b.run->set(k::dead, true);
      return Leave{LeaveTo::SkullsThenEnd, 0, {}};
    }
    for (std::string_view skull : kSkulls)
      if (!owns(b, skull)) {
        // An ascend run that lacks a skull after its first boss (act now 2) goes on; from act 3
        // the missing skull ends it.
        if (ascend && act < 3) return Leave{LeaveTo::HelpingHand, 0, std::string(skull)};
        b.run->set(k::dead, true);
        return Leave{LeaveTo::SkullMissing, 0, std::string(skull)};
      }
  }
  // A normal run at act 4 with all three skulls passes this test and the next, and returns to the
  // map.
  if (act > 4 || ascend) return Leave{LeaveTo::NextAct, 0, {}};
  // Without a profile the stored count is 0, so one class with a win is enough to open the gate.
  if (!act4 && classesWithWins != static_cast<int>(b.profile ? b.profile->num(k::winsByClass) : 0))
    return Leave{LeaveTo::Skulls, classesWithWins, {}};
  return Leave{LeaveTo::Map, 0, {}};
}

// The second draw happens only when the first fails, giving chances of 1/2, 1/4 and 1/4 and using
// one or two numbers of the generator.
std::string skullThatSticks(Rng& gen) {
  if (gen.unit() < 0.5) return std::string(kSkulls[0]);
  if (gen.unit() < 0.5) return std::string(kSkulls[1]);
  return std::string(kSkulls[2]);
}

}  // namespace vm::battle
