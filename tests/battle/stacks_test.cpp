// The change rule of stacks, ticks, stances and the per-turn ignore set.
#include <gtest/gtest.h>

#include "arena.h"

namespace {

using namespace vmtest;

// Conditions of the table cases below, with the flags the rules read.
Arena& standard(Arena& a) {
  // Each flag here decides a branch of the change rule: "debuff" makes artifact count, "voodoo" on
  // doll adds the holder's voodoo stack, and shift takes a bonus from the stat named like it with
  // "Add" at the end. The callers chain start() after this, so the conditions are in place before
  // the battle begins.
  a.con("weak", R"({"expire": 1, "debuff": true, "expireAtEnd": true})")
      .con("artifact")
      .con("charm")
      .con("charmdouble")
      .con("poison", R"({"debuff": true})")
      .con("doll", R"({"voodoo": true})")
      .con("voodoo")
      .con("shift", R"({"damageable": true, "callback": "onShift"})")
      .con("shiftAdd");
  return a;
}

// The foe holds the stack and the hero is the source, so a case shows which of the two a bonus is
// read from: charmdouble counts on the hero, voodoo, artifact and shiftAdd on the foe.
TEST(Stacks, ChangeRuleTable) {
  struct Case {
    const char* name;
    const char* stat;
    double amount;
    const char* holderStacks;  // JSON map of the holder's stacks before
    const char* sourceStacks;  // of the source (the hero)
    double expected;           // the holder's stack after
    bool result;
  };
  // Worked numbers: charm 3 is doubled to 6, doll 4 plus voodoo 3 makes 7, shift 30 plus shiftAdd
  // 5 makes 35. A blocked change returns false and leaves the stack as it was, so weak stays at 3
  // and does not fall to 2. An amount of 0 still returns true.
  const Case cases[] = {
      {"plain rise", "weak", 2, "{}", "{}", 2, true},
      {"artifact blocks a debuff", "weak", 2, R"({"artifact": 1})", "{}", 0, false},
      {"artifact blocks a falling debuff too", "weak", -1, R"({"weak": 3, "artifact": 1})", "{}", 3, false},
      {"charm doubled by the source's charmdouble", "charm", 3, "{}", R"({"charmdouble": 1})", 6, true},
      {"a doll grows by the holder's voodoo", "doll", 4, R"({"voodoo": 3})", "{}", 7, true},
      {"the Add companion grows every change", "shift", 30, R"({"shiftAdd": 5})", "{}", 35, true},
      {"a stack may go below 0", "str", -3, R"({"str": 1})", "{}", -2, true},
      {"an amount of 0 changes nothing", "weak", 0, R"({"weak": 1})", "{}", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new arena for each case, so that no stack or bonus carries over into the next row.
    Arena a;
    standard(a).start();
    bt::UnitId foe = a.enemy();
    a.stacks(foe, c.holderStacks);
    a.stacks(a.hero(), c.sourceStacks);
    EXPECT_EQ(a.add(foe, c.stat, c.amount, a.hero()), c.result);
    EXPECT_EQ(a.stat(foe, c.stat), c.expected);
  }
}

// Two stacks of artifact are used up by the changes of -1 and 2, whichever way they point. The
// third change finds artifact at 0 and lands in full, giving weak 2.
TEST(Stacks, ArtifactBlocksTwiceThenTheDebuffLandsWithItsEvents) {
  Arena a;
  standard(a).start();
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy();
  a.set(foe, "artifact", 2);
  EXPECT_FALSE(a.add(foe, "weak", -1, a.hero()));
  EXPECT_FALSE(a.add(foe, "weak", 2, a.hero()));
  // A blocked debuff must stay silent on both sides: reactions to these events would otherwise
  // answer a stack that was not given.
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " debuff"), 0u);
  EXPECT_EQ(a.countLines("event " + std::to_string(a.hero()) + " enemy_debuff"), 0u);
  EXPECT_TRUE(a.add(foe, "weak", 2, a.hero()));
  EXPECT_EQ(a.stat(foe, "weak"), 2);
  EXPECT_EQ(a.stat(foe, "artifact"), 0);
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " debuff " + std::to_string(a.hero())), 1u);
  // enemy_debuff reaches the other side only, with the debuffed one as target.
  EXPECT_EQ(a.countLines("event " + std::to_string(a.hero()) + " enemy_debuff " + std::to_string(foe)), 1u);
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " enemy_debuff"), 0u);
  // The texts are counted after the battle has settled; there is one for each of the two blocked
  // changes and none for the one that landed.
  a.settle();
  EXPECT_EQ(a.countLines("text " + std::to_string(foe) + " prevented 0 weak"), 2u);
}

TEST(Stacks, PoisonRemembersItsSourceAndTakesItsBonus) {
  Arena a;
  standard(a).start();
  // The poison bonus is a field of the run and not a stack on a unit, so 3 poison becomes 3 + 2 =
  // 5.
  a.run->set("poisonadd", 2);
  bt::UnitId foe = a.enemy();
  a.add(foe, "poison", 3, a.hero());
  EXPECT_EQ(a.stat(foe, "poison"), 5);
  EXPECT_EQ(a.b().unit(foe).poisonSource, a.hero());
}

// The hero is holder and source at once here. The voodoo bonus is part of the one change, 4 + 3 =
// 7, and the event must come once for it, not once per stack.
TEST(Stacks, DollFiresVoodooOnce) {
  Arena a;
  standard(a).start();
  a.b().log.traceTriggers = true;
  a.set(a.hero(), "voodoo", 3);
  a.add(a.hero(), "doll", 4, a.hero());
  EXPECT_EQ(a.stat(a.hero(), "doll"), 7);
  EXPECT_EQ(a.countLines("event 0 voodoo"), 1u);
}

// An ignored change leaves the stack at 0 and shows a text instead, but an amount of 0 is no
// change and shows none.
TEST(Stacks, IgnoredStatShowsItsTextOnlyForARealChange) {
  Arena a;
  standard(a).start();
  bt::addIgnore(a.b(), a.hero(), vm::Key("weak"));
  a.add(a.hero(), "weak", 0);
  a.settle();
  EXPECT_EQ(a.countLines("text 0 ignored"), 0u);
  a.add(a.hero(), "weak", 2);
  EXPECT_EQ(a.stat(a.hero(), "weak"), 0);
  a.settle();
  EXPECT_EQ(a.countLines("text 0 ignored 0 weak"), 1u);
  // This ends the ignoring set up above, so the same change of 2 that was refused a moment ago now
  // lands.
  bt::turnIgnores(a.b(), a.hero());
  a.add(a.hero(), "weak", 2);
  EXPECT_EQ(a.stat(a.hero(), "weak"), 2);
}

// A change adds its signed amount and may pass below 0, while a tick subtracts its amount from a
// positive stack and stops at 0. Both can end at exactly 0, but the expiry plays for the change
// alone.
TEST(Stacks, ExpiryPlaysOnlyOnAChangeToExactlyZero) {
  struct Case {
    double start, change;
    bool tick;
    double after;
    bool expiryPlayed;
  };
  const Case cases[] = {
      {1, -1, false, 0, true},   // a change of -1 on 1
      {3, -5, false, -2, false}, // leaves -2
      {1, 1, true, 0, false},    // a tick of 1 on 1
      {5, 9999, true, 0, false}, // a tick of 9999 on 5
      {-2, 1, true, -2, false},  // a negative stack is not ticked
      {2, -1, true, 3, false},   // `expire` -1 grows a positive stack
      {0, -1, true, 0, false},   // ... but not a stack of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + (c.tick ? " tick " : " change ") + std::to_string(c.change));
    Arena a;
    // The 2 armor given by onExpire is the probe: the hero holds it afterwards if the expiry
    // played, and 0 if not.
    a.con("ward", R"({"onExpire": {"range": "self", "armor": 2}})").start();
    a.set(a.hero(), "ward", c.start);
    if (c.tick)
      bt::tickStat(a.b(), a.hero(), a.b().stats.find(vm::Key("ward")), c.change);
    else
      a.add(a.hero(), "ward", c.change);
    EXPECT_EQ(a.stat(a.hero(), "ward"), c.after);
    EXPECT_EQ(a.stat(a.hero(), "armor"), c.expiryPlayed ? 2 : 0);
  }
}

// The flag of tickConditions picks the conditions: false ticks those without expireAtEnd, true
// those with it. So weak goes 5, 5, 4 and poison 5, 4, 4; harmed loses 9999 and stops at 0, and
// strong has no expire and stays at 5.
TEST(Stacks, ConditionTicksFollowTheirRecords) {
  Arena a;
  a.con("weak", R"({"expire": 1, "expireAtEnd": true})")
      .con("poison", R"({"expire": 1})")
      .con("harmed", R"({"expire": 9999})")
      .con("strong")  // a power: never ticks
      .start();
  for (const char* s : {"weak", "poison", "harmed", "strong"}) a.set(a.hero(), s, 5);
  bt::tickConditions(a.b(), a.hero(), false);
  EXPECT_EQ(a.stat(a.hero(), "weak"), 5);
  EXPECT_EQ(a.stat(a.hero(), "poison"), 4);
  EXPECT_EQ(a.stat(a.hero(), "harmed"), 0);
  bt::tickConditions(a.b(), a.hero(), true);
  EXPECT_EQ(a.stat(a.hero(), "weak"), 4);
  EXPECT_EQ(a.stat(a.hero(), "poison"), 4);
  EXPECT_EQ(a.stat(a.hero(), "strong"), 5);
}

// Stances exclude each other within one group. Wrath empties calm because both name "mind", while
// focus2 belongs to "other" and keeps its stack.
TEST(Stacks, StanceReplacesTheOtherOfItsGroup) {
  Arena a;
  a.con("calm", R"({"stance": "mind", "onExpire": {"range": "self", "armor": 2}})")
      .con("wrath", R"({"stance": "mind"})")
      .con("focus2", R"({"stance": "other"})")
      .start();
  a.b().log.traceTriggers = true;
  a.set(a.hero(), "calm", 3);
  a.set(a.hero(), "focus2", 1);
  a.add(a.hero(), "wrath", 1, a.hero());
  EXPECT_EQ(a.stat(a.hero(), "calm"), 0);
  EXPECT_EQ(a.stat(a.hero(), "wrath"), 1);
  EXPECT_EQ(a.stat(a.hero(), "focus2"), 1);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 2);  // calm's expiry played
  // calm fell through the change rule (-3), then stanceNew, then wrath rose.
  EXPECT_EQ(a.lines("stack 0 calm"), (std::vector<std::string>{"stack 0 calm 3 = 3", "stack 0 calm -3 = 0"}));
  // The event of the new stance comes first, before the old one is emptied. Calm's fall then fires
  // its own event, the armor of its expiry follows, and stanceNew closes the list. Setting stacks
  // with set() fires no event, or calm and focus2 would show up earlier.
  auto events = a.lines("event 0 ");
  std::vector<std::string> expected = {"event 0 wrath 0", "event 0 calm 0", "event 0 armor 0",
                                       "event 0 stanceNew 0"};
  EXPECT_EQ(events, expected);
}

TEST(Stacks, OnAddPlaysWithTheHolderAsSourceOnlyWithAnAddingUnit) {
  Arena a;
  a.con("marked", R"({"onAdd": {"range": "enemy", "armor": 4}})").start();
  bt::UnitId foe = a.enemy();
  a.add(foe, "marked", 1);  // no adding unit: nothing played
  EXPECT_EQ(a.stat(foe, "armor"), 0);
  // Back to 0, so that the next add makes the condition active anew; onAdd does not play for a
  // stack that is already there.
  a.set(foe, "marked", 0);
  a.add(foe, "marked", 1, a.hero());
  EXPECT_EQ(a.stat(foe, "armor"), 4);  // block goes to its source, the holder
  a.add(foe, "marked", 1, a.hero());   // already active: not again
  EXPECT_EQ(a.stat(foe, "armor"), 4);
}

TEST(Stacks, ModTenEventFiresForEveryMultipleReached) {
  struct Case {
    double from, by;
    int fired;
  };
  // The multiples of ten passed on the way up count, not the start itself: 8 + 25 = 33 passes 10,
  // 20 and 30, 8 + 15 = 23 passes two, 10 + 9 = 19 passes none, and a fall from 12 to 7 fires
  // nothing. With 33 stacks held, three events give 3 * 33 = 99 armor.
  for (const Case& c : {Case{8, 25, 3}, Case{8, 15, 2}, Case{10, 9, 0}, Case{0, 10, 1}, Case{12, -5, 0}}) {
    Arena a;
    a.con("mantra", R"({"event": "mantra_mod_10", "play": {"range": "self", "armor": 1}})").start();
    a.set(a.hero(), "mantra", c.from);
    a.add(a.hero(), "mantra", c.by);
    // Each event plays the reaction once per stack held.
    EXPECT_EQ(a.stat(a.hero(), "armor"), c.fired * (c.from + c.by)) << c.from << " by " << c.by;
  }
}

TEST(Stacks, StatEventFiresOncePerStatWhileAPlayRepeatsOnItsTarget) {
  Arena a;
  a.start();
  a.b().log.traceTriggers = true;
  // The play repeats three times for 1 armor each, so the stack reaches 3 while the event is held
  // to one for that play and target. The two separate adds below bring the count from 1 to 3.
  a.play(R"({"range": "self", "armor": 1})", a.hero(), a.hero(), false, 3);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 3);
  EXPECT_EQ(a.countLines("event 0 armor"), 1u);  // once for the three repeats
  a.add(a.hero(), "armor", 1);
  a.add(a.hero(), "armor", 1);
  EXPECT_EQ(a.countLines("event 0 armor"), 3u);  // outside a play: at every change
}

TEST(Stacks, StacksOfOneRecordLandNextFrameInCatalogueOrder) {
  // Artifact meets the first debuff of the record in catalogue order; the
  // later stance of one group wins.
  Arena a;
  // The order of these calls is the catalogue order the test rests on: vulnerable before weak,
  // calm before wrath.
  a.con("vulnerable", R"({"debuff": true})")
      .con("weak", R"({"debuff": true})")
      .con("artifact")
      .con("calm", R"({"stance": "mind"})")
      .con("wrath", R"({"stance": "mind"})")
      .start();
  bt::UnitId foe = a.enemy();
  a.set(foe, "artifact", 1);
  // The record names weak before vulnerable and wrath before calm, the reverse of the catalogue,
  // so the outcome tells which of the two orders counts.
  a.play(R"({"range": "enemy", "weak": 2, "vulnerable": 2, "wrath": 1, "calm": 1, "dmg": 0})", foe, a.hero());
  EXPECT_EQ(a.stat(foe, "weak"), 0);  // not yet: next frame
  // The gate stands at 1 while the stacks wait for the next frame and returns to 0 once they have
  // landed.
  EXPECT_EQ(a.b().gates.conditions, 1);
  a.b().tick();
  EXPECT_EQ(a.b().gates.conditions, 0);
  EXPECT_EQ(a.stat(foe, "vulnerable"), 0);  // first in catalogue order: blocked
  EXPECT_EQ(a.stat(foe, "weak"), 2);
  EXPECT_EQ(a.stat(foe, "calm"), 0);
  EXPECT_EQ(a.stat(foe, "wrath"), 1);
}

// The amount is the fixed part plus a random whole number from 0 to the Rnd value: 1 + 0, 1 + 1 or
// 1 + 2. The stack is cleared before each round, so that what is read is one gift and not a sum.
TEST(Stacks, CountingRuleAddsItsRandomPart) {
  Arena a;
  a.con("weak").start();
  std::set<double> seen;
  bt::UnitId foe = a.enemy();
  for (int i = 0; i < 60; ++i) {
    a.set(foe, "weak", 0);
    bt::giveConditionStacks(a.b(), *rec(R"({"weak": 1, "weakRnd": 2})"), foe, a.hero());
    seen.insert(a.stat(foe, "weak"));
  }
  EXPECT_EQ(seen, (std::set<double>{1, 2, 3}));
}

// The foe is given as target, but the record's "target": "source" sends the stacks to the hero.
// The voodoo bonus is then read from the hero as the holder: 4 + 3 = 7.
TEST(Stacks, SourceTargetedConditionGoesToThePlayer) {
  Arena a;
  a.con("dollofpain", R"({"voodoo": true, "target": "source"})").con("voodoo").start();
  bt::UnitId foe = a.enemy();
  a.set(a.hero(), "voodoo", 3);
  bt::giveConditionStacks(a.b(), *rec(R"({"dollofpain": 4})"), foe, a.hero());
  EXPECT_EQ(a.stat(foe, "dollofpain"), 0);
  EXPECT_EQ(a.stat(a.hero(), "dollofpain"), 7);
}

TEST(Stacks, BlockDropUnlessKept) {
  for (const char* keeper : {"", "blur", "barricade"}) {
    Arena a;
    a.start();
    a.set(a.hero(), "armor", 6);
    if (*keeper) a.set(a.hero(), keeper, 1);
    // Asking and dropping are two calls, and the caller joins them. With no keeper the 6 armor
    // falls to 0; one stack of blur or of barricade is enough to hold all 6.
    if (!bt::keepsArmor(a.b(), a.hero())) bt::dropArmor(a.b(), a.hero());
    EXPECT_EQ(a.stat(a.hero(), "armor"), *keeper ? 6 : 0) << keeper;
  }
}

TEST(Stacks, BattlesOverOneConditionTableShareWhatItGivesAndSeeItsChanges) {
  Arena a;
  a.con("weak", R"({"expire": 1, "expireAtEnd": true, "debuff": true})");
  a.start();
  bt::StatTable other(a.cat.conditions);
  // The addresses are compared, not the contents: two tables over the same unchanged catalogue
  // must point to one shared set of conditions.
  EXPECT_EQ(&other.conditions(), &a.b().stats.conditions());  // built once
  // A battle's own plain stats stay its own.
  bt::StatId mine = a.b().stats.intern(vm::Key("battleOwnCounter"));
  EXPECT_EQ(other.find(vm::Key("battleOwnCounter")), bt::kNoStat);
  EXPECT_EQ(a.b().stats.name(mine), vm::Key("battleOwnCounter"));
  // The number of a name is shared although the stat itself is not: the other table did not know
  // the name until it interned it here, and then got the number the first battle had.
  EXPECT_EQ(other.intern(vm::Key("battleOwnCounter")), mine);  // the same number in each
  // A changed condition record is seen by the next battle.
  a.con("weak", R"({"expire": 2, "expireAtEnd": true, "debuff": true})");
  bt::StatTable changed(a.cat.conditions);
  // Replacing the record makes the next table build a new set, while the older table keeps the one
  // it began with and still reads expire 1.
  EXPECT_NE(&changed.conditions(), &other.conditions());
  EXPECT_EQ(changed.condition(changed.find(vm::Key("weak")))->c.expire, 2);
  EXPECT_EQ(other.condition(other.find(vm::Key("weak")))->c.expire, 1);
  // A record edited in place must be noticed as well as one replaced by con(). The edit goes
  // through writable(), and the table made after it reads 3.
  vm::Table* weak = a.cat.conditions->writable(a.cat.conditions->get(vm::Key("weak")));
  weak->set("expire", 3);
  bt::StatTable edited(a.cat.conditions);
  EXPECT_EQ(edited.condition(edited.find(vm::Key("weak")))->c.expire, 3);
}

}  // namespace
