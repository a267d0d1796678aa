// The end of a battle: the verdict, the loot list by kind of battle, the
// statistics, experience and diamonds, and where leaving a won battle goes.
#include <gtest/gtest.h>

#include "arena.h"
#include "battle/battle_end.h"

namespace {

using namespace vmtest;

// A won battle of a kind: its one enemy already gone from the field.
struct Won : Arena {
  // Sets the point and the run's act and class before start(), and adds no enemy of its own, so
  // win() needs no fight. The act is the map's lvl; the class "red" returns in the names of
  // counters and profile fields, such as winsred and red_lvl.
  explicit Won(const std::string& pointJson, int act = 1) {
    point(pointJson);
    run->set("map", rec("{\"lvl\": " + std::to_string(act) + "}"));
    run->set("class", "red");
    start();
  }
  // Asks for the end check directly instead of ticking the battle. A false return is recorded as a
  // failure without stopping the test, so the checks after it still run.
  void win() { EXPECT_TRUE(bt::checkGameEnd(b())); }
};

TEST(BattleEnd, TheLootListFollowsTheKindOfBattle) {
  struct Case {
    const char* name;
    const char* point;
    const char* run;
    int act;
    std::vector<bt::Chest> loot;
  };
  const Case cases[] = {
      {"a normal battle", R"({"ptype": "battle"})", "{}", 1, {{"card", 0, std::nullopt}, {"standart", 2, std::nullopt}}},
      {"two card chests", R"({"ptype": "battle"})", R"({"cardonbattle": 2})", 1,
       {{"card", 0, std::nullopt}, {"card", 0, std::nullopt}, {"standart", 2, std::nullopt}}},
      {"a skull elite with two relic chests", R"({"ptype": "elite", "skull": true, "party": {"tag": "E", "lvl": 2}})",
       R"({"elitelootitems": 2})", 1,
       {{"relic", 3, 1}, {"relic", 3, 1}, {"skull", 3, 1}, {"card", 0, std::nullopt}, {"standart", 2, std::nullopt}}},
      {"a boss of act 2", R"({"ptype": "boss", "party": {"tag": "B", "lvl": 2}})", "{}", 2,
       {{"relics", 4, 3}, {"card", 2, 3}, {"boss", 2, std::nullopt}}},
  };
  // The loot is compared as a whole list, so the order and repeated chests count. With
  // cardonbattle 2 the card entry stands twice before the standart one; with elitelootitems 2 the
  // relic entry stands twice before the skull.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Won a(c.point, c.act);
    vm::TableRef fields = rec(c.run);
    // These fields are set after start(), so they replace anything start() left under the same
    // key. They must be in the run before win(), which builds the loot from them.
    for (const auto& [k, v] : fields->fields()) a.run->set(k, v);
    a.win();
    EXPECT_EQ(a.b().outcome.verdict, bt::Verdict::Victory);
    EXPECT_EQ(a.b().outcome.loot, c.loot);
    EXPECT_FALSE(a.b().flow.endTurnShown);
    EXPECT_FALSE(a.b().mapPoint->has("skull"));  // a skull is paid out once
  }
}

TEST(BattleEnd, StatisticsTheNextActAndAchievements) {
  {
    SCOPED_TRACE("an elite: the squad's level, else the act up to 3");
    // The squad's lvl 2 wins over act 5, so the counter is elites2. The second elite has no party,
    // and its act 5 is cut to 3, which gives elites3.
    Won a(R"({"ptype": "elite", "party": {"tag": "E", "lvl": 2}})", 5);
    a.win();
    EXPECT_EQ(a.services.count("profile elites 1"), 1u);
    EXPECT_EQ(a.services.count("run elites2 1"), 1u);
    Won b(R"({"ptype": "elite"})", 5);
    b.win();
    EXPECT_EQ(b.services.count("run elites3 1"), 1u);
    EXPECT_EQ(b.run->num("elitelootitems"), 1);  // written back with its default
  }
  {
    SCOPED_TRACE("a boss: the next act first, then the counts of the new act");
    Won a(R"({"ptype": "boss", "party": {"tag": "B", "lvl": 3, "achievement": 7}})", 3);
    a.win();
    const auto& c = a.services.calls;
    // Gives the position of the first matching call. A line that is not there gives the size of
    // the list, so a missing "act 4" fails the comparison below.
    auto at = [&](const std::string& line) { return std::find(c.begin(), c.end(), line) - c.begin(); };
    EXPECT_LT(at("act 4"), at("run bosses 1"));
    EXPECT_EQ(a.run->tbl("map")->num("lvl"), 4);
    EXPECT_EQ(a.services.count("profile bosses 1"), 1u);
    EXPECT_EQ(a.services.count("set act 4"), 1u);
    EXPECT_EQ(a.services.count("achievement 7"), 1u);
    // The win of the run is judged by the raised act: 3 has become 4 here, so both the general and
    // the class counter go up. The boss of act 1 below only reaches act 2 and counts no win.
    EXPECT_EQ(a.services.count("profile wins 1"), 1u);
    EXPECT_EQ(a.services.count("profile winsred 1"), 1u);
  }
  SCOPED_TRACE("the final boss: the hero's own achievement as well");
  // The party's lvl of 4 does not stand in for the act, which is 1 and becomes 2. Two achievements
  // are due: 10 from the party, and 13, which follows from the hero's tag set on the next line.
  Won a(R"({"ptype": "boss", "party": {"tag": "F", "lvl": 4, "achievement": 10, "final": true}})", 1);
  a.run->set("tag", "Shiva");
  a.win();
  EXPECT_EQ(a.services.count("achievement"), 2u);
  EXPECT_EQ(a.services.count("achievement 13"), 1u);
  EXPECT_EQ(a.services.count("profile wins"), 0u);  // act 2 is no win of the run
}

// The experience of a battle follows the act but stops at 3, as act 5 shows. A boss makes two
// payments, its own and then the run's total with its own added: 2 and 10 + 2 = 12 after act 1, 3
// and 5 + 3 = 8 after act 2.
TEST(BattleEnd, ExperienceLevelsAndDiamonds) {
  struct Case {
    const char* name;
    const char* ptype;
    int act;
    double runExp;  // the run's experience since the last boss, before the battle
    // The level is the one before the battle. A diamond depends on the level reached: 2 + 1 = 3
    // gives one, while 3 + 1 = 4 and 4 + 1 = 5 do not.
    int level, levelUps;
    std::vector<std::string> experience;
    bool levelUp, diamond;
  };
  const Case cases[] = {
      {"a normal battle of act 5 gives 3", "battle", 5, 0, 0, 0, {"experience 3"}, false, false},
      {"a boss of act 1 gives 2 (the act is raised first), then the run's", "boss", 1, 10, 0, 0,
       {"experience 2", "experience 12"}, false, false},
      {"a level that is a multiple of 3 gives a diamond", "battle", 1, 0, 2, 1, {"experience 1"}, true, true},
      {"level 4 gives none", "battle", 1, 0, 3, 1, {"experience 1"}, true, false},
      {"a boss raising by its own experience still pays the run's", "boss", 2, 5, 4, 1,
       {"experience 3", "experience 8"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Won a(std::string("{\"ptype\": \"") + c.ptype + "\"}", c.act);
    a.services.runStats["exp"] = c.runExp;
    a.services.profile["red_lvl"] = c.level;
    a.services.levelUps = c.levelUps;
    a.win();
    // Only the experience lines are kept, in the order they were made, so a boss that paid the
    // run's total before its own would fail.
    std::vector<std::string> exp;
    for (const auto& line : a.services.calls)
      if (line.rfind("experience", 0) == 0) exp.push_back(line);
    EXPECT_EQ(exp, c.experience);
    EXPECT_EQ(a.b().outcome.levelUp, c.levelUp);
    EXPECT_EQ(a.b().outcome.diamond, c.diamond);
    EXPECT_EQ(a.services.count("diamonds 1"), c.diamond ? 1u : 0u);
    if (std::string(c.ptype) == "boss") {
      // The payment empties the run's counter, so the same experience is not paid again at the
      // next boss.
      EXPECT_EQ(a.services.runStats["exp"], 0);
    }
  }
  Won sandbox(R"({"ptype": "battle"})");
  sandbox.run->set("sandbox", true);
  sandbox.win();
  EXPECT_EQ(sandbox.services.count("experience"), 0u);
}

TEST(BattleEnd, ADefeatWaitsForTheFallenAndComesFirst) {
  Arena a;
  a.enemyRecord(R"({"tag": "Foe", "hp": 10, "cards": [{"dmg": 1}]})");
  a.squad({"Foe"}).open();
  bt::Battle& b = a.b();
  // Both sides fall in the same frame: the verdict waits for them to leave the field.
  bt::harm(b, 1, 99);
  bt::harm(b, a.hero(), 999);
  b.tick();
  EXPECT_FALSE(b.ended);
  bt::runUntilPlayer(b);
  EXPECT_TRUE(b.ended);
  EXPECT_EQ(b.outcome.verdict, bt::Verdict::Defeat);
  EXPECT_TRUE(b.run->flag("dead"));
  // The enemy is dead too, but a defeat leaves the loot list empty.
  EXPECT_TRUE(b.outcome.loot.empty());
  EXPECT_EQ(a.countLines("end defeat"), 1u);
}

// The route is asked for without win(), so nothing raises the act here. Each case therefore gives
// the act already raised: an "act 3 boss" has 4 in its act column.
TEST(BattleEnd, WhereLeavingAWonBattleGoes) {
  struct Case {
    const char* name;
    const char* point;
    int act;  // the act after the boss
    const char* run;
    const char* profile;
    // Compared with winsByClass in the profile: 1 against 1 is nothing new and leads to the map,
    // while 2 against an absent field leads to the skulls.
    int classesWithWins;
    bt::LeaveTo to;
    // The first skull lacking in the order Blue, Red, Green: a run holding only Blue is told Red,
    // and a run holding none is told Blue.
    const char* skull;
    // The run is marked dead on the routes that end it, SkullsThenEnd and SkullMissing. A helping
    // hand names a missing skull too, but leaves the run alive.
    bool dead;
  };
  const char* skulls = R"({"relics": {"Skull Blue": true, "Skull Red": true, "Skull Green": true}})";
  const Case cases[] = {
      {"a point's own reward", R"({"ptype": "battle", "reward": {"money": 5}})", 1, "{}", "{}", 0, bt::LeaveTo::Reward,
       "", false},
      {"a normal battle", R"({"ptype": "battle"})", 1, "{}", "{}", 0, bt::LeaveTo::Map, "", false},
      {"act 2 boss, same classes", R"({"ptype": "boss"})", 2, "{}", R"({"winsByClass": 1})", 1, bt::LeaveTo::Map, "",
       false},
      {"act 2 boss, a new class won", R"({"ptype": "boss"})", 2, "{}", "{}", 2, bt::LeaveTo::Skulls, "", false},
      {"act 3 boss without act 4: the run is over", R"({"ptype": "boss"})", 4, "{}", "{}", 1,
       bt::LeaveTo::SkullsThenEnd, "", true},
      {"act 3 boss with act 4 and the skulls: the act 4 map", R"({"ptype": "boss"})", 4, skulls, R"({"act4": true})", 1,
       bt::LeaveTo::Map, "", false},
      {"act 3 boss with act 4, a skull missing", R"({"ptype": "boss"})", 4, R"({"relics": {"Skull Blue": true}})",
       R"({"act4": true})", 1, bt::LeaveTo::SkullMissing, "Skull Red", true},
      {"act 4 boss with the skulls: the next act", R"({"ptype": "boss"})", 5, skulls, R"({"act4": true})", 1,
       bt::LeaveTo::NextAct, "", false},
      {"an early ascend boss lacking a skull: a helping hand", R"({"ptype": "boss"})", 2, R"({"ascend": true})",
       R"({"act4": true})", 1, bt::LeaveTo::HelpingHand, "Skull Blue", false},
      {"a later ascend boss lacking a skull ends the run", R"({"ptype": "boss"})", 3, R"({"ascend": true})",
       R"({"act4": true})", 1, bt::LeaveTo::SkullMissing, "Skull Blue", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held in a local declared before the arena, so the record outlives the battle, which is given
    // only the result of get().
    vm::TableRef profile = rec(c.profile);
    Arena a;
    a.point(c.point);
    vm::TableRef fields = rec(c.run);
    for (const auto& [k, v] : fields->fields()) a.run->set(k, v);
    a.run->set("map", rec("{\"lvl\": " + std::to_string(c.act) + "}"));
    a.start();
    a.b().profile = profile.get();
    bt::Leave l = bt::leaveRoute(a.b(), c.classesWithWins);
    EXPECT_EQ(l.to, c.to);
    EXPECT_EQ(l.skull, c.skull);
    EXPECT_EQ(a.run->flag("dead"), c.dead);
    if (c.to == bt::LeaveTo::Skulls) {
      EXPECT_EQ(l.count, c.classesWithWins);
    }
  }
}

}  // namespace
