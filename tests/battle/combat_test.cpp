// Damage with its modifiers and block, poison, harm, healing, death and the
// ways back.
#include <gtest/gtest.h>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

// Registers by name the conditions that the damage code looks at, with no record of their own, and
// returns the same arena so that a test can chain further con() calls before start(). A test that
// needs a condition with a record, such as a debuff flag or a death handler, adds it after this
// call.
Arena& damageConditions(Arena& a) {
  for (const char* c : {"str", "weak", "vulnerable", "vulnerability", "dmgmultiply", "armorpiercing", "intangible",
                        "preventdmg", "wrath", "divine", "untargetable", "shield", "sleep", "attacked", "damaged",
                        "pain", "revive", "minion", "corpseexplosion", "poison", "ignoreHarm", "healing", "harmed"})
    a.con(c);
  return a;
}

// Each row gets a fresh arena, so no stack or counter carries over to the next. The rows fix the
// order of the steps: multipliers and strength first, then block, then the cap at the HP left.
TEST(Combat, HitTable) {
  struct Case {
    const char* name;
    const char* record;    // played from the hero on the foe
    const char* attacker;  // the hero's stacks
    const char* defender;  // the foe's stacks
    // hpLost is checked twice, as the value useCard returns and as the drop from the foe's 20 HP,
    // so it is the loss after block and cap, not the rolled damage.
    double hpLost, blockLeft;
  };
  // Fractions are dropped. Row one: (6 + 3) * 0.75 * 1.5 = 10.125, less 4 block, loses 6. Divine:
  // 2 * 2 * 3 = 12. Armor piercing adds 25 percent, 12.5, and 1 block leaves 11. Intangible cuts
  // the hit to 1 before block, so 3 armor goes down to 2 and no HP is lost.
  const Case cases[] = {
      {"strength, weak, vulnerable and block", R"({"dmg": 6})", R"({"str": 3, "weak": 1})",
       R"({"vulnerable": 1, "armor": 4})", 6, 0},
      {"wrath doubles before strength", R"({"dmg": 6})", R"({"str": 3, "weak": 1, "wrath": 1})",
       R"({"vulnerable": 1})", 16, 0},  // (12 + 3) * 0.75 * 1.5 = 16.875
      {"divine triples after wrath", R"({"dmg": 2})", R"({"wrath": 1, "divine": 1})", "{}", 12, 0},
      {"true damage ignores block", R"({"dmg": 10, "dtype": 2})", R"({"str": 5})", R"({"armor": 5})", 10, 5},
      {"direct damage: block only", R"({"dmg": 3, "dtype": 3})", R"({"str": 5, "weak": 1})",
       R"({"armor": 2, "vulnerable": 1})", 1, 0},
      {"direct damage takes dmgmultiply", R"({"dmg": 5, "dtype": 3})", R"({"dmgmultiply": 2})", "{}", 10, 0},
      {"armor piercing against block", R"({"dmg": 10})", R"({"armorpiercing": 25})", R"({"armor": 1})", 11, 0},
      {"vulnerability in percent", R"({"dmg": 10})", "{}", R"({"vulnerability": 50})", 15, 0},
      {"negative strength stops at 0", R"({"dmg": 3})", R"({"str": -5})", "{}", 0, 0},
      {"strX 0 ignores strength", R"({"dmg": 3, "strX": 0})", R"({"str": 5})", "{}", 3, 0},
      {"intangible takes 1", R"({"dmg": 40})", R"({"str": 5})", R"({"intangible": 1})", 1, 0},
      {"intangible behind block takes 0", R"({"dmg": 40})", "{}", R"({"intangible": 1, "armor": 3})", 0, 2},
      {"a hit caps at the HP left", R"({"dmg": 50})", "{}", "{}", 20, 0},
      {"untargetable loses nothing", R"({"dmg": 9})", "{}", R"({"untargetable": 1})", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    damageConditions(a).start();
    bt::UnitId foe = a.enemy(20);
    a.stacks(a.hero(), c.attacker);
    a.stacks(foe, c.defender);
    double unblocked = bt::useCard(a.b(), rec(c.record), foe, a.hero(), true);
    EXPECT_EQ(unblocked, c.hpLost);
    EXPECT_EQ(a.hp(foe), 20 - c.hpLost);
    EXPECT_EQ(a.stat(foe, "armor"), c.blockLeft);
    // The counters are read only in rows that lose HP. They follow the capped loss: the 50 damage
    // row must count 20 as damaged and as pain, while attacked counts the hit itself.
    if (c.hpLost > 0) {
      EXPECT_EQ(a.stat(foe, "damaged"), c.hpLost);
      EXPECT_EQ(a.stat(foe, "pain"), c.hpLost);
      EXPECT_EQ(a.stat(foe, "attacked"), 1);
    }
  }
}

// Prevention comes before block. The first two hits use up one stack each and leave the 3 armor
// alone; only the third reaches it.
TEST(Combat, PreventionCancelsTwoHitsAndKeepsTheBlock) {
  Arena a;
  damageConditions(a).start();
  bt::UnitId foe = a.enemy(30);
  a.set(foe, "preventdmg", 2);
  a.set(foe, "armor", 3);
  for (int i = 0; i < 3; ++i) bt::takeDmg(a.b(), foe, 5, 1, 0, a.hero(), true);
  EXPECT_EQ(a.stat(foe, "preventdmg"), 0);
  EXPECT_EQ(a.hp(foe), 28);  // the third hit: 5 minus 3 block
  EXPECT_EQ(a.stat(foe, "armor"), 0);
}

TEST(Combat, MissWhenTheAttackerIgnoresDamage) {
  Arena a;
  damageConditions(a).start();
  bt::UnitId foe = a.enemy(30);
  // The ignore is put on the attacker, not on the target: a unit that ignores "dmg" deals none,
  // and the miss text is shown on unit 0, the hero.
  bt::addIgnore(a.b(), a.hero(), vm::Key("dmg"));
  EXPECT_EQ(bt::takeDmg(a.b(), foe, 9, 1, 0, a.hero(), true), 0);
  a.settle();
  EXPECT_EQ(a.countLines("text 0 miss"), 1u);
}

TEST(Combat, HitWakesASleeperAndWearsAShield) {
  Arena a;
  damageConditions(a).start();
  bt::UnitId foe = a.enemy(30);
  a.set(foe, "sleep", 2);
  a.set(foe, "shield", 5);
  a.set(foe, "armor", 10);
  // This hit takes the armor from 10 to 6. Only damage that gets past block wakes the sleeper, so
  // the next hit of 10 does it with 4 to spare. Over both hits the shield loses a single stack.
  bt::takeDmg(a.b(), foe, 4, 1, 0, a.hero(), true);  // all blocked
  EXPECT_EQ(a.stat(foe, "sleep"), 2);
  bt::takeDmg(a.b(), foe, 10, 1, 0, a.hero(), true);
  EXPECT_EQ(a.stat(foe, "sleep"), 0);
  EXPECT_TRUE(a.b().unit(foe).wakingUp);
  EXPECT_EQ(a.stat(foe, "shield"), 4);
}

TEST(Combat, HitEventsAfterDeathAndRevival) {
  Arena a;
  damageConditions(a).start();
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy(5);
  bt::takeDmg(a.b(), foe, 9, 1, 0, a.hero(), true);
  std::string f = std::to_string(foe);
  auto events = a.lines("event ");
  // The order matters to handlers: death is settled first, with the kill credited to the hero
  // (unit 0), and only then do the hit's own dmg and udmg events fire. The whole list is compared,
  // so an extra event fails the test too.
  std::vector<std::string> expected = {"event " + f + " death " + f, "event 0 kill " + f, "event " + f + " killed 0",
                                       "event " + f + " dmg 0", "event " + f + " udmg 0"};
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(a.b().unit(foe).dead);
  EXPECT_EQ(a.hp(foe), 0);
  EXPECT_EQ(a.services.count("stat kills 1"), 1u);
}

TEST(Combat, RevivalByStackAndByRunLife) {
  {
    Arena a;
    damageConditions(a).start();
    a.b().log.traceTriggers = true;
    bt::UnitId foe = a.enemy(5);
    // The revive stack is used up whole, and the revived event takes the place of death, so death
    // handlers do not run for a unit that comes back this way.
    a.set(foe, "revive", 5);
    bt::takeDmg(a.b(), foe, 8, 1, 0, a.hero(), false);
    EXPECT_FALSE(a.b().unit(foe).dead);
    EXPECT_EQ(a.hp(foe), 5);
    EXPECT_EQ(a.stat(foe, "revive"), 0);
    EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " revived"), 1u);
    EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " death"), 0u);
  }
  {
    Arena a;
    // Run values are set before start(), because the hero enters the battle with them. The hit of
    // 10 kills at 3 HP, the one life is spent and the hero returns with 40, half of its 80. The
    // next hit of 50 finds no life left.
    a.run->set("lives", 1);
    a.run->set("hp", 3);
    damageConditions(a).start();
    bt::UnitId foe = a.enemy(5);
    bt::takeDmg(a.b(), a.hero(), 10, 1, 0, foe, false);
    EXPECT_FALSE(a.b().unit(a.hero()).dead);
    EXPECT_EQ(a.hp(a.hero()), 40);
    EXPECT_EQ(a.run->num("lives"), 0);
    bt::takeDmg(a.b(), a.hero(), 50, 1, 0, foe, false);
    EXPECT_TRUE(a.b().unit(a.hero()).dead);
  }
}

TEST(Combat, DeathHandlerThatHealsKeepsItAliveAndTheNextHitsOfTheFrameTakeNothing) {
  Arena a;
  damageConditions(a).con("secondwind", R"({"event": "death", "play": {"range": "self", "heal": 10}})").start();
  bt::UnitId foe = a.enemy(6);
  a.set(foe, "secondwind", 1);
  a.play(R"({"range": "enemy", "dmg": 8, "times": 2})", foe, a.hero(), true);
  EXPECT_FALSE(a.b().unit(foe).dead);
  EXPECT_EQ(a.hp(foe), 6);  // healed to 6 (its max), the second hit took nothing
  // The protection after a return from death lasts for the frame. Without this tick the hit below
  // would still belong to the same frame and take nothing.
  a.b().tick();
  bt::takeDmg(a.b(), foe, 2, 1, 0, a.hero(), false);
  EXPECT_EQ(a.hp(foe), 4);  // next frame it loses HP again
}

// The handler changes stacks on a unit that is already at 0 HP. That must not start its death
// again: one death event is allowed, and a loop would show as the dispatch depth limit being hit.
// Nothing heals the foe, so it stays dead.
TEST(Combat, DeathHandlerChangingStacksDoesNotReenterItsDeath) {
  Arena a;
  damageConditions(a).con("grudge", R"({"event": "death", "play": {"range": "self", "dex": -1, "armor": 2}})").start();
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy(3);
  a.set(foe, "grudge", 1);
  bt::takeDmg(a.b(), foe, 5, 1, 0, a.hero(), false);
  EXPECT_TRUE(a.b().unit(foe).dead);
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " death"), 1u);
  EXPECT_FALSE(a.b().limitHit(bt::LimitKind::DispatchDepth));
}

TEST(Combat, PoisonIgnoresBlockAndCreditsThePoisoner) {
  Arena a;
  damageConditions(a).start();
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy(5);
  // The stack is added with the hero as its source, which is how the later death by poison finds
  // whom to credit. The hero gets its kill event, but the foe gets no killed event, unlike a death
  // by a hit.
  a.add(foe, "poison", 7, a.hero());
  a.set(foe, "armor", 10);
  EXPECT_EQ(bt::doPoison(a.b(), foe, 7), 7);  // poison is not capped at the HP left
  EXPECT_TRUE(a.b().unit(foe).dead);
  EXPECT_EQ(a.countLines("event 0 kill " + std::to_string(foe)), 1u);
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " killed"), 0u);
  EXPECT_EQ(a.stat(foe, "armor"), 10);
  EXPECT_EQ(a.stat(foe, "pain"), 0);  // poison is not pain
}

TEST(Combat, IntangibleTakesOneFromPoisonAndHarm) {
  Arena a;
  damageConditions(a).start();
  // One stack covers both losses, so neither call uses it up: 80 - 1 - 1 = 78.
  a.set(a.hero(), "intangible", 1);
  EXPECT_EQ(bt::doPoison(a.b(), a.hero(), 9), 1);
  EXPECT_EQ(bt::harm(a.b(), a.hero(), 9), 1);
  EXPECT_EQ(a.hp(a.hero()), 78);
}

TEST(Combat, HarmTable) {
  struct Case {
    const char* name;
    const char* stacks;
    // The result tells two kinds of nothing apart: -1 when the unit ignores harm, 0 when a
    // prevention stack cancelled it.
    double dmg, result, hpLost;
  };
  const Case cases[] = {
      {"plain harm", "{}", 4, 4, 4},
      {"ignored", R"({"ignoreHarm": 1})", 4, -1, 0},
      {"prevented", R"({"preventdmg": 1})", 4, 0, 0},
      {"block does not absorb it", R"({"armor": 10})", 4, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    damageConditions(a).start();
    a.stacks(a.hero(), c.stacks);
    EXPECT_EQ(bt::harm(a.b(), a.hero(), c.dmg), c.result);
    EXPECT_EQ(a.hp(a.hero()), 80 - c.hpLost);
    EXPECT_EQ(a.stat(a.hero(), "harmed"), c.hpLost);
    // Harm counts as pain, where poison does not.
    EXPECT_EQ(a.stat(a.hero(), "pain"), c.hpLost);
  }
}

TEST(Combat, HealingTable) {
  struct Case {
    double hp, healing, val, healed;
  };
  // The stack is a percentage added to the heal, fractions are dropped, and the maximum of 80 caps
  // the result. 10 at +50 is 15, of which only 5 fit at 75 HP; 5 at -50 is 2.5, so 2.
  for (const Case& c : {Case{75, 50, 10, 5}, Case{80, 0, 10, 0}, Case{40, 50, 10, 15}, Case{40, -50, 5, 2}}) {
    Arena a;
    a.run->set("hp", c.hp);
    damageConditions(a).start();
    a.set(a.hero(), "healing", c.healing);
    bt::heal(a.b(), a.hero(), c.val);
    EXPECT_EQ(a.hp(a.hero()), c.hp + c.healed);
    EXPECT_EQ(a.stat(a.hero(), "healed"), c.healed);
    a.settle();
    EXPECT_EQ(a.countLines("text 0 heal " + vm::formatNumber(c.healed)), 1u);  // also a heal of 0
  }
}

TEST(Combat, FeedRaisesMaximumAndTheRunsGain) {
  Arena a;
  damageConditions(a).start();
  bt::feed(a.b(), a.hero(), 7);
  // The current HP rises together with the maximum, 80 + 7, and hpmaxex keeps the gained part
  // apart from the maximum.
  EXPECT_EQ(a.hp(a.hero()), 87);
  EXPECT_EQ(a.run->num("hpmax"), 87);
  EXPECT_EQ(a.run->num("hpmaxex"), 7);
}

TEST(Combat, WornDownStacksAndTheirCallback) {
  Arena a;
  // The callback names a field of the enemy's own record, and the play found there runs when the
  // stack reaches 0.
  damageConditions(a).con("shift", R"({"damageable": true, "callback": "onShift"})").start();
  bt::UnitId foe = a.enemy(100, R"("onShift": {"range": "self", "armor": 9})");
  a.set(foe, "shift", 30);
  a.set(foe, "armor", 3);
  bt::takeDmg(a.b(), foe, 15, 1, 0, a.hero(), false);
  EXPECT_EQ(a.stat(foe, "shift"), 18);  // 12 after block
  // Poison wears the stack down as well: 20 against the 18 left stops at 0 and plays the callback,
  // which gives 9 armor. The harm that follows finds no stack, so a second callback would show as
  // more than 9.
  bt::doPoison(a.b(), foe, 20);
  EXPECT_EQ(a.stat(foe, "shift"), 0);
  EXPECT_EQ(a.stat(foe, "armor"), 9);  // the callback played once
  bt::harm(a.b(), foe, 5);
  EXPECT_EQ(a.stat(foe, "armor"), 9);
}

TEST(Combat, MaximumPainCapsTheLossByInvincible) {
  Arena a;
  damageConditions(a).con("maximumpain").con("invincible").start();
  bt::UnitId foe = a.enemy(100);
  // With maximumpain present, invincible is the HP the foe may still lose. The first hit takes 10
  // of the 12, the second only the 2 left, so 100 goes to 88.
  a.set(foe, "maximumpain", 1);
  a.set(foe, "invincible", 12);
  bt::takeDmg(a.b(), foe, 10, 1, 0, a.hero(), false);
  bt::takeDmg(a.b(), foe, 10, 1, 0, a.hero(), false);
  EXPECT_EQ(a.hp(foe), 88);
  EXPECT_EQ(a.stat(foe, "invincible"), 0);
}

TEST(Combat, DeathPaysGoldPlaysOnDeadAndSendsMinionsAway) {
  Arena a;
  damageConditions(a).start();
  bt::UnitId thief = a.enemy(5, R"("onDead": {"range": "self", "dex": 1})");
  bt::UnitId minion = a.enemy(5);
  // The minion is tied to the thief by its master field. When the master dies, the minion is given
  // an escaping move instead of dying with it.
  a.b().unit(minion).master = thief;
  a.set(minion, "minion", 1);
  a.set(thief, "money", 15);
  bt::takeDmg(a.b(), thief, 9, 1, 0, a.hero(), false);
  // The run starts with 99 gold, and the thief's money stack of 15 is paid on top.
  EXPECT_EQ(a.run->num("money"), 114);
  EXPECT_EQ(a.stat(thief, "dex"), 1);
  ASSERT_TRUE(a.b().unit(minion).nextMove);
  EXPECT_TRUE(a.b().unit(minion).nextMove->flag("escaping"));
  bt::takeDmg(a.b(), minion, 9, 1, 0, a.hero(), false);
  EXPECT_EQ(a.services.count("stat kills"), 1u);  // the minion counts no kill
}

TEST(Combat, CorpseExplosionHitsItsOwnSide) {
  Arena a;
  damageConditions(a).start();
  bt::UnitId bomb = a.enemy(10);
  bt::UnitId near = a.enemy(30);
  // The blast is worth the bomb's 10 HP, not the 20 of the hit that killed it. With the hero's
  // strength counted it would be 15, and near would end at 19.
  a.set(bomb, "corpseexplosion", 1);
  a.set(a.hero(), "str", 5);   // the first opponent's strength does not count
  a.set(near, "armor", 4);
  bt::takeDmg(a.b(), bomb, 20, 1, 0, a.hero(), false);
  EXPECT_EQ(a.hp(near), 24);  // 10 minus 4 block
  EXPECT_EQ(a.hp(a.hero()), 80);
}

TEST(Combat, CleanseAndTheft) {
  Arena a;
  // Weak is registered again, now with the debuff flag. A cleanse with a key removes that one
  // stack; without a key it clears the debuffs and also strength and dexterity below 0.
  damageConditions(a).con("frail", R"({"debuff": true})").con("weak", R"({"debuff": true})").start();
  for (auto [s, v] : {std::pair{"weak", 2.0}, {"frail", 1.0}, {"str", -2.0}, {"dex", -1.0}}) a.set(a.hero(), s, v);
  bt::cleanse(a.b(), a.hero(), vm::Key("frail"));
  EXPECT_EQ(a.stat(a.hero(), "frail"), 0);
  EXPECT_EQ(a.stat(a.hero(), "weak"), 2);
  bt::cleanse(a.b(), a.hero());
  EXPECT_EQ(a.stat(a.hero(), "weak"), 0);
  EXPECT_EQ(a.stat(a.hero(), "str"), 0);
  EXPECT_EQ(a.stat(a.hero(), "dex"), 0);

  bt::UnitId foe = a.enemy(10);
  EXPECT_EQ(bt::stolen(a.b(), foe, 5), 0);  // a record without gold
  // The return value is what was really taken, so asking for 150 yields the 99 the run holds and
  // leaves it at 0, never below.
  EXPECT_EQ(bt::stolen(a.b(), a.hero(), 150), 99);
  EXPECT_EQ(a.run->num("money"), 0);
}

}  // namespace
