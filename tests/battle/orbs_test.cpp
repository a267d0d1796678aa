// Orbs: summoning one a frame, the slot limit, evoking, passive plays at
// their owner's events, the label and the placement.
#include <gtest/gtest.h>

#include <cmath>

#include "arena.h"
#include "battle/orbs.h"

namespace {

using namespace vmtest;

// Checks the life of orbs frame by frame, on an arena with three orb kinds of its own. A summon is
// requested with addPet and takes effect in a later tick, so the tests advance an exact number of
// frames and then read the hero's list of pets, oldest first, and the stacks left behind. Passive
// and active records have different numbers, which lets block or lost HP tell which of them
// played. The petsmax stack sets the slots and has to be given before summoning.
struct OrbArena : Arena {
  OrbArena() {
    cat.pets = rec(R"({
      "lightning": {"tag": "lightning", "event": "turnEnd", "scin": "fox", "gfx": "blast",
                    "passive": {"range": "rnd", "dmg": 3, "rangeEnemies": "electrodynamics"},
                    "active": {"range": "rnd", "dmg": 8, "rangeEnemies": "electrodynamics"}},
      "frost": {"tag": "frost", "event": "turnEnd", "scin": "sheep", "gfx": "exp_blue",
                "passive": {"range": "owner", "armorToTarget": 2}, "active": {"range": "owner", "armorToTarget": 5}},
      "shadow": {"tag": "shadow", "event": "turnEnd", "scin": "ram", "gfx": "blood_drop", "shadowcharge": 6,
                 "passive": {"range": "self", "shadowcharge": 6},
                 "active": {"range": "minhp", "dmgByAttrFromSource": "shadowcharge", "dtype": 3}}})");
    con("petsmax", R"({"hidden": true})");
    con("shadowcharge", R"({"hidden": true})");
    con("add_pet_count");
    // A status that answers "add_pet" by adding one add_pet_count, so the count tells how often
    // the event fired on the hero.
    con("add_pet_seen", R"({"event": "add_pet", "play": {"range": "self", "add_pet_count": 1}})");
    start();
    bt::installOrbs(b());
  }
  std::vector<bt::UnitId> pets() { return b().unit(hero()).pets; }
  // One letter for each orb in list order: "flf" is frost, lightning, frost.
  std::string tags() {
    std::string s;
    for (bt::UnitId p : pets()) s += b().unit(p).record->str("tag").substr(0, 1);
    return s;
  }
  // Ticks exactly n frames; running until quiet would skip the states in between that the tests
  // look at.
  void frames(int n) {
    for (int i = 0; i < n; ++i) b().tick();
  }
};

TEST(Orbs, SummonsComeOneAFrameAndTheFourthEvokesTheOldest) {
  OrbArena a;
  a.set(a.hero(), "petsmax", 3);
  a.set(a.hero(), "add_pet_seen", 1);
  // All three are requested in the same frame, yet the checks below see them arrive singly.
  for (const char* p : {"frost", "frost", "lightning"}) bt::addPet(a.b(), a.hero(), p);
  a.frames(1);
  EXPECT_EQ(a.tags(), "f");
  a.frames(1);
  EXPECT_EQ(a.tags(), "ff");
  a.frames(1);
  EXPECT_EQ(a.tags(), "ffl");
  EXPECT_EQ(a.stat(a.hero(), "summoned_frost"), 2);
  bt::addPet(a.b(), a.hero(), "frost");
  a.frames(6);
  // The oldest frost played its active (5 block) once and left; three remain, the new one last.
  EXPECT_EQ(a.tags(), "flf");
  EXPECT_EQ(a.stat(a.hero(), "armor"), 5);
  // The stack counts summons, not orbs present: the evoked frost is still included.
  EXPECT_EQ(a.stat(a.hero(), "summoned_frost"), 3);
  EXPECT_EQ(a.stat(a.hero(), "add_pet_count"), 4);  // "add_pet" at every summon
}

TEST(Orbs, NoSlotsRefusesTheSummon) {
  OrbArena a;
  a.set(a.hero(), "add_pet_seen", 1);
  // petsmax was never given, so the hero has 0 slots.
  bt::addPet(a.b(), a.hero(), "frost");
  a.frames(3);
  EXPECT_TRUE(a.pets().empty());
  EXPECT_EQ(a.stat(a.hero(), "add_pet_count"), 0);
  EXPECT_EQ(a.stat(a.hero(), "summoned_frost"), 0);
  a.b().runUntilQuiet();
  EXPECT_EQ(a.countLines("text 0 petsmax_zero_msg"), 1u);
}

// The frames run as follows: the first places the orb, the next two play its active for 5 block
// each, the fourth removes it and the fifth brings it back.
TEST(Orbs, EvokingTwiceWithResummonThenANewOne) {
  OrbArena a;
  a.set(a.hero(), "petsmax", 3);
  bt::addPet(a.b(), a.hero(), "frost");
  a.frames(1);
  bt::evokeActive(a.b(), a.hero(), 2, true);
  a.frames(2);
  EXPECT_EQ(a.stat(a.hero(), "armor"), 10);  // two active plays
  EXPECT_EQ(a.tags(), "f");                  // not gone yet
  a.frames(1);
  EXPECT_TRUE(a.pets().empty());
  a.frames(1);
  EXPECT_EQ(a.tags(), "f");  // summoned again a frame later
  // The resummoned orb counts as a new summon.
  EXPECT_EQ(a.stat(a.hero(), "summoned_frost"), 2);
}

TEST(Orbs, FewerSlotsPushTheOldestOutWithoutAPlay) {
  OrbArena a;
  a.set(a.hero(), "petsmax", 3);
  for (int i = 0; i < 3; ++i) bt::addPet(a.b(), a.hero(), "frost");
  a.frames(3);
  // Lowering the stack is followed by refreshPets, which compares the orbs with the slots now
  // left.
  a.add(a.hero(), "petsmax", -1);
  bt::refreshPets(a.b());
  a.frames(5);
  EXPECT_EQ(a.pets().size(), 2u);
  // A frost pushed out by the limit does not play its active; an evoked one would have left 5
  // block.
  EXPECT_EQ(a.stat(a.hero(), "armor"), 0);
  // With no slot left every orb leaves, and none is placed (no angle over 0 slots).
  a.set(a.hero(), "petsmax", 0);
  bt::refreshPets(a.b());
  EXPECT_TRUE(a.pets().empty());
  for (const auto& u : a.b().all) {
    EXPECT_FALSE(std::isnan(u->x));
    EXPECT_FALSE(std::isnan(u->y));
  }
}

TEST(Orbs, PassivePlaysAnswerTheOwnersEventAndTheLabelShowsFocus) {
  OrbArena a;
  bt::UnitId f1 = a.enemy(40), f2 = a.enemy(40);
  a.set(a.hero(), "petsmax", 3);
  a.set(a.hero(), "focus", 2);
  bt::addPet(a.b(), a.hero(), "lightning");
  bt::addPet(a.b(), a.hero(), "frost");
  a.frames(2);
  auto label = bt::orbLabel(a.b(), a.pets()[0]);
  ASSERT_TRUE(label);
  // Passive damage 3 plus focus 2.
  EXPECT_EQ(label->number, 5);
  EXPECT_EQ(label->colour, bt::LabelColour::Red);
  EXPECT_EQ(bt::orbLabel(a.b(), a.pets()[1])->colour, bt::LabelColour::Blue);
  bt::fire(a.b(), a.hero(), vm::Key("turnEnd"), a.hero());
  EXPECT_EQ(a.hp(f1) + a.hp(f2), 75);       // one foe took 3 + 2
  EXPECT_EQ(a.stat(a.hero(), "armor"), 4);  // 2 + 2
  bt::fire(a.b(), a.hero(), vm::Key("turn"), a.hero());
  EXPECT_EQ(a.hp(f1) + a.hp(f2), 75);  // not their event
  a.set(a.hero(), "electrodynamics", 1);
  bt::fire(a.b(), a.hero(), vm::Key("turnEnd"), a.hero());
  // With electrodynamics the passive hits both foes for 5, so the total falls from 75 to 65.
  EXPECT_EQ(a.hp(f1) + a.hp(f2), 65);  // every foe
}

TEST(Orbs, AShadowEvokedEarlyDealsItsChargeToTheWeakestAsDirectDamage) {
  OrbArena a;
  bt::UnitId strong = a.enemy(40), weak = a.enemy(20);
  a.set(weak, "armor", 2);
  a.set(a.hero(), "petsmax", 1);
  a.set(a.hero(), "focus", 1);
  bt::addPet(a.b(), a.hero(), "shadow");
  a.frames(1);
  // The label shows the bare charge of 6 even though the hero has focus 1, unlike the lightning
  // label, which includes focus.
  EXPECT_EQ(bt::orbLabel(a.b(), a.pets()[0])->number, 6);
  EXPECT_EQ(bt::orbLabel(a.b(), a.pets()[0])->colour, bt::LabelColour::Orange);
  // Evoked before any turnEnd, so the passive has not added its 6 and the charge is still the
  // starting one.
  bt::evokeActive(a.b(), a.hero(), 1, false);
  a.frames(3);
  EXPECT_EQ(a.hp(strong), 40);
  EXPECT_EQ(a.hp(weak), 15);  // 6 + 1, 2 of it blocked
}

}  // namespace
