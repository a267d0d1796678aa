// The effect interpreter's numbers: draws, block, damage and its additions,
// stats, status stacks one frame later, healing, multipliers and energy,
// the next-turn queue and the steps that change stats by copying.
#include <gtest/gtest.h>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

// Checks what one applied card record does to the numbers of a battle. Most of the checks are
// table rows for runCases: stacks are laid on both sides, the record is used once from the hero,
// the battle is settled, and only then are the named values compared. Two further tests drive the
// arena by hand, because one plays the same card twice from the hand and the other has to look
// both before and after the next frame.
struct Case {
  const char* name;
  const char* record;  // applied once (eventable) from the hero
  const char* hero;    // stacks (and "hp") before
  const char* foe;
  bool onHero;         // aimed at the hero, else at the foe
  const char* expect;  // "hero.<stat>", "foe.<stat>", ".hp" for HP, "energy", "hand", "unblocked"
};

// Every row gets a fresh Arena, so no stacks, energy or cards carry over between rows. The fixed
// deck of seven cards and the two foes are part of the expected numbers: changing either shifts
// rows such as deckToDmg, where 7 * 0.5 = 3.5 costs the foe 3 HP.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    // Registered as a debuff, unlike the stats below. The "cleanse everything" row depends on it:
    // weak 2 goes to 0 while poison 4, which has no such mark here, stays. Strength -3 is cleansed
    // for being negative.
    a.con("weak", R"({"debuff": true})");
    for (const char* con : {"str", "vulnerable", "poison", "charm", "battlefervor", "frail", "wrath",
                            "divine", "lockon", "wristblade", "focus", "frozen", "pain", "harmed", "drawless"})
      a.con(con);
    a.con("curse_count");
    // Six cards of ctype 1 whose tags contain "Strike". The row with ["strike", 2] thus deals 1 +
    // 6 * 2 = 13, and matches the tag whatever its case.
    for (int i = 0; i < 6; ++i) a.card(R"({"tag": "Strike )" + std::to_string(i) + R"(", "ctype": 1, "energy": 1})");
    // The one card of ctype 5, which makes cursesAdd give exactly 1 stack.
    a.card(R"({"tag": "Regret", "ctype": 5})");
    // The deck has to be filled before this call, since the draw pile is copied from the run deck
    // here.
    a.start();
    bt::UnitId foe = a.enemy(100);
    // Never aimed at; it makes the opponents two, so dmgByEnemiesCount 3 adds 6 to the 1 damage.
    a.enemy(100);
    auto setup = [&](bt::UnitId u, const char* json) {
      vm::TableRef t = rec(json);
      for (const auto& [k, v] : t->fields()) {
        // HP lives in the unit's record and not among the stacks, so it needs its own way in.
        if (k.str() == "hp")
          a.b().unit(u).record->set("hp", v);
        else
          a.set(u, k.str(), v.asNumber());
      }
    };
    setup(a.hero(), c.hero);
    setup(foe, c.foe);
    double unblocked = bt::useCard(a.b(), rec(c.record), c.onHero ? a.hero() : foe, a.hero(), true);
    // Stacks are not on the unit yet when useCard returns; read before this, foe.vulnerable would
    // still be 0.
    a.settle();
    vm::TableRef expect = rec(c.expect);
    // Values a row does not name go unchecked, so a side effect shows up only where a row lists
    // it.
    for (const auto& [k, v] : expect->fields()) {
      const std::string& key = k.str();
      double got = 0;
      if (key == "energy") got = a.b().energy;
      else if (key == "hand") got = static_cast<double>(a.b().piles.hand.size());
      else if (key == "unblocked") got = unblocked;
      else {
        // A key without the "hero." prefix is read from the foe, whatever stands before its dot.
        bt::UnitId u = key.rfind("hero.", 0) == 0 ? a.hero() : foe;
        std::string stat = key.substr(key.find('.') + 1);
        got = stat == "hp" ? a.hp(u) : a.stat(u, stat);
      }
      // The comparison is exact, so an expected number must already include the interpreter's
      // rounding.
      EXPECT_EQ(got, v.asNumber()) << key;
    }
  }
}

// The rows fix the order of the steps as well as the sums. With wrath, 6 doubles to 12 and
// strength 3 makes 15; adding strength first would give 18. The empowered 5 becomes 8, and
// strength 1 makes 9. Divine and wrath together turn 2 into 2 * 3 * 2 = 12.
TEST(Interpreter, BlockAndDamage) {
  // A few rows hide their arithmetic. Level 3 counts two upgrades: 12 + 2 * 4 = 20. Pain 9 at 0.5
  // gives 4 whole portions, so 4 * 2 = 8 damage, and 8 pain is spent, leaving 1; pain 1 gives none
  // and stays. With armorToTarget the foe ends at 95 HP and 2 block, so that block arrives after
  // the hit of 5.
  runCases({
      {"dex and frail", R"({"armor": 5})", R"({"dex": 2, "frail": 1})", "{}", true, R"({"hero.armor": 5})"},
      {"dexX 0: neither dex nor frail", R"({"armor": 5, "dexX": 0})", R"({"dex": 2, "frail": 1})", "{}", true,
       R"({"hero.armor": 5})"},
      {"block goes to the source", R"({"armor": 3, "dmg": 1})", "{}", "{}", false,
       R"({"hero.armor": 3, "foe.armor": 0})"},
      {"negative dex lowers the block", R"({"armor": 2})", R"({"armor": 5, "dex": -4})", "{}", true,
       R"({"hero.armor": 3})"},
      {"block from harm and from the hand", R"({"harmToBlock": 2, "armorPerCardInHand": 1})", R"({"harmed": 3})", "{}",
       true, R"({"hero.armor": 6})"},
      {"wrath doubles before strength", R"({"dmg": 6})", R"({"wrath": 1, "str": 3})", "{}", false, R"({"foe.hp": 85})"},
      {"empower 4 gives 6", R"({"dmg": 4, "empowerDmgByTargetAttr": "lockon"})", "{}", R"({"lockon": 1})", false,
       R"({"foe.hp": 94})"},
      {"empower 5 gives 8 before strength", R"({"dmg": 5, "empowerDmgByTargetAttr": "lockon"})", R"({"str": 1})",
       R"({"lockon": 1})", false, R"({"foe.hp": 91})"},
      {"the source's block as damage", R"({"dmgByAttrFromSource": "armor"})", R"({"armor": 7, "str": 1})", "{}", false,
       R"({"foe.hp": 92, "unblocked": 8})"},
      {"a stat of the target", R"({"dmgByAttrFromTarget": "poison", "strX": 0})", R"({"str": 4})", R"({"poison": 9})",
       false, R"({"foe.hp": 91})"},
      {"stacks land after the hit", R"({"dmg": 6, "vulnerable": 2})", "{}", "{}", false,
       R"({"foe.hp": 94, "foe.vulnerable": 2})"},
      {"cards of the run deck by tag", R"({"dmg": 1, "addDmgByCard": ["strike", 2]})", "{}", "{}", false,
       R"({"foe.hp": 87})"},
      {"cards of a pile by a field",
       R"({"dmg": 0, "getAddDmgByAttr": {"list": "deck", "attr": "ctype", "val": 1, "dmg": 3}})", "{}", "{}", false,
       R"({"foe.hp": 82})"},
      {"the draw pile and the discard pile", R"({"dmg": 0, "deckToDmg": 0.5, "drawToDmg": 2})", "{}", "{}", false,
       R"({"foe.hp": 97})"},
      {"per upgrade", R"({"dmg": 12, "dmgPerUpgrade": 4, "lvl": 3})", "{}", "{}", false, R"({"foe.hp": 80})"},
      {"per opponent", R"({"dmg": 1, "dmgByEnemiesCount": 3})", "{}", "{}", false, R"({"foe.hp": 93})"},
      {"wristblade on a cost-0 attack", R"({"dmg": 2, "energy": 0, "ctype": 1})", R"({"wristblade": 3})", "{}", false,
       R"({"foe.hp": 95})"},
      {"no wristblade on a skill", R"({"dmg": 2, "energy": 0, "ctype": 2})", R"({"wristblade": 3})", "{}", false,
       R"({"foe.hp": 98})"},
      {"divine triples", R"({"dmg": 2})", R"({"divine": 1, "wrath": 1})", "{}", false, R"({"foe.hp": 88})"},
      {"missing HP as stacks and hits", R"({"missingHP": {"val": 0.5, "attr": "weak", "dmg": 1}})", R"({"hp": 70})",
       "{}", false, R"({"foe.weak": 5, "foe.hp": 95})"},
      {"pain consumed", R"({"consumePain": {"val": 0.5, "dmg": 2}})", R"({"pain": 9})", "{}", false,
       R"({"foe.hp": 92, "hero.pain": 1})"},
      {"no pain to consume", R"({"consumePain": {"val": 0.5, "dmg": 2}})", R"({"pain": 1})", "{}", false,
       R"({"foe.hp": 100, "hero.pain": 1})"},
      {"block for the target and from damage", R"({"dmg": 5, "armorToTarget": 2, "armorFromUdmg": 1})", "{}", "{}",
       false, R"({"foe.armor": 2, "hero.armor": 5, "foe.hp": 95})"},
      {"block from the discard pile", R"({"armorFromDraw": 3})", "{}", "{}", true, R"({"hero.armor": 0})"},
      {"dex of the target", R"({"dex": -2})", "{}", "{}", false, R"({"foe.dex": -2})"},
  });
}

// Hero HP starts at 80 of 80 and energy at 3; the expected values build on both. heal 5 runs
// before healUp 70: 50 goes to 55 and is then filled to 70, where the other order would end at 75.
TEST(Interpreter, HealthStatsAndEnergy) {
  // Fractions again end in whole numbers. hpPer 0.25 takes a quarter of the current 90 HP, and
  // 67.5 is left as 67. deckToEnergy 3 gives one energy for every three cards in the draw pile, so
  // seven cards add 2 and 3 becomes 5.
  runCases({
      {"heal and healUp", R"({"heal": 5, "healUp": 70})", R"({"hp": 50})", "{}", true, R"({"hero.hp": 70})"},
      {"healTarget", R"({"healTarget": 4})", "{}", R"({"hp": 90})", false, R"({"foe.hp": 94})"},
      {"hpmax", R"({"hpmax": 5})", "{}", "{}", false, R"({"hero.hp": 85})"},
      {"hpPer below 1 harms", R"({"hpPer": 0.25})", "{}", R"({"hp": 90})", false, R"({"foe.hp": 67})"},
      {"hpPer above 1 heals", R"({"hpPer": 1.5})", "{}", R"({"hp": 50})", false, R"({"foe.hp": 75})"},
      {"hpleft", R"({"hpleft": true})", "{}", "{}", false, R"({"foe.hp": 1})"},
      {"vulnerableSelf at once", R"({"vulnerableSelf": 2})", "{}", "{}", false, R"({"hero.vulnerable": 2})"},
      {"cleanse everything", R"({"cleanse": true})", "{}", R"({"weak": 2, "str": -3, "poison": 4})", false,
       R"({"foe.weak": 0, "foe.str": 0, "foe.poison": 4})"},
      {"cleanse one stat", R"({"cleanse": "weak"})", "{}", R"({"weak": 2, "str": -3})", false,
       R"({"foe.weak": 0, "foe.str": -3})"},
      {"curses of the run deck", R"({"cursesAdd": "curse_count"})", "{}", "{}", false, R"({"foe.curse_count": 1})"},
      {"strength multiplied", R"({"strMlt": 2})", "{}", R"({"str": 3})", false, R"({"foe.str": 6})"},
      {"block multiplied is the source's", R"({"armorMlt": 2})", R"({"armor": 4})", R"({"armor": 5})", false,
       R"({"hero.armor": 8, "foe.armor": 5})"},
      {"poison multiplied", R"({"poisonMlt": 3})", "{}", R"({"poison": 2})", false, R"({"foe.poison": 6})"},
      {"charm only when held", R"({"charmMlt": 2, "battlefervorMlt": 2})", "{}", R"({"battlefervor": 3})", false,
       R"({"foe.charm": 0, "foe.battlefervor": 6})"},
      {"energyAdd on the hero", R"({"energyAdd": 2})", "{}", "{}", true, R"({"energy": 5})"},
      {"energyAdd of the player's attack on a foe", R"({"energyAdd": 2})", "{}", "{}", false, R"({"energy": 5})"},
      {"energyMlt whoever the target", R"({"energyMlt": 2})", "{}", "{}", false, R"({"energy": 6})"},
      {"energy from the draw pile", R"({"deckToEnergy": 3})", "{}", "{}", true, R"({"energy": 5})"},
      {"energy never below 0", R"({"energyAdd": -9})", "{}", "{}", true, R"({"energy": 0})"},
      {"drain", R"({"drainEnergy": true})", "{}", "{}", true, R"({"energy": 0})"},
      {"draws", R"({"draw": 2})", "{}", "{}", true, R"({"hand": 2})"},
      {"draws up to", R"({"drawUntil": 3})", "{}", "{}", true, R"({"hand": 3})"},
      {"a frozen source draws nothing, the rest applies", R"({"draw": 2, "armor": 1})", R"({"frozen": 1})", "{}", true,
       R"({"hand": 0, "hero.armor": 1})"},
      {"drawless takes one", R"({"draw": 2})", R"({"drawless": 3})", "{}", true, R"({"hand": 1})"},
      {"a copied stat", R"({"cloneAttr": {"attrFrom": "poison", "attrTo": "weak"}})", "{}", R"({"poison": 4})", false,
       R"({"foe.weak": 4})"},
      {"stacks for the source's side of a card", R"({"str": 2, "weak": 1})", "{}", "{}", false,
       R"({"foe.str": 2, "foe.weak": 1})"},
      {"the counting rule", R"({"weak": 1, "weakRnd": 0, "poisonRnd": 0})", "{}", "{}", false, R"({"foe.weak": 1})"},
  });
}

// The same card hits a foe that survives and then one that dies, so the rewards can be told apart
// from the effects of merely playing it.
TEST(Interpreter, OnKillOnlyOnADeadTarget) {
  Arena a;
  a.card(
      R"({"tag": "Tally", "ctype": 1, "energy": 1, "range": "enemy", "dmg": 8, "onKill": {"dmg": 3, "permanent": true}, "feed": 2})");
  a.start();
  bt::UnitId tough = a.enemy(100), weak = a.enemy(5);
  bt::drawCards(a.b(), 1);
  // The id is kept because the card changes piles between the plays, and its place in a pile would
  // not stay valid.
  bt::CardId id = a.b().piles.hand.at(0).id;
  EXPECT_EQ(bt::tryPlay(a.b(), id, tough), bt::PlayResult::Played);
  EXPECT_EQ(a.cardRec(id)->num("dmg"), 8);
  EXPECT_EQ(a.b().hpmax(a.hero()), 80);
  // The played card lies in `draw`, which is the discard pile. It is copied to the hand first and
  // erased second, because find needs it to be in a pile still.
  a.b().piles.hand.push_back(*a.b().piles.find(id));
  std::erase_if(a.b().piles.draw, [&](const bt::Card& c) { return c.id == id; });
  a.cardRec(id)->remove("dead");
  EXPECT_EQ(bt::tryPlay(a.b(), id, weak), bt::PlayResult::Played);
  // The foe had 5 HP against 8 damage, so onKill applies: 8 + 3 = 11.
  EXPECT_EQ(a.cardRec(id)->num("dmg"), 11);
  EXPECT_EQ(a.run->tbl("deck")->at(1).asTable()->num("dmg"), 11);  // permanent: the run deck too
  EXPECT_EQ(a.b().hpmax(a.hero()), 82);
}

TEST(Interpreter, NextTurnQueueAndEvents) {
  Arena a;
  a.start();
  // Needed before the plays, as the checks below count the event lines in the log.
  a.b().log.traceTriggers = true;
  bt::UnitId foe = a.enemy(100);
  a.play(R"({"range": "enemy", "nextTurn": {"range": "self", "armor": 3}, "event": "spark", "eventAll": "flash"})", foe,
         a.hero());
  // The record was aimed at the foe, yet its nextTurn part waits on the hero, who played it.
  EXPECT_EQ(a.b().unit(a.hero()).nextTurn.size(), 1u);
  EXPECT_EQ(a.stat(a.hero(), "nextCards"), 1);
  // The line names the unit that has the event, the event, and then the other unit, here the hero
  // with id 0.
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " spark 0"), 1u);
  EXPECT_EQ(a.countLines("event 0 flash"), 0u);  // with the stacks, on the next frame
  a.settle();
  EXPECT_EQ(a.countLines("event 0 flash 0"), 1u);
  EXPECT_EQ(a.countLines("event " + std::to_string(foe) + " flash 0"), 1u);
  // A hit that took HP fires "unblocked_dmg" on the source when eventable.
  a.play(R"({"range": "enemy", "dmg": 3})", foe, a.hero(), true);
  EXPECT_EQ(a.countLines("event 0 unblocked_dmg " + std::to_string(foe)), 1u);
  // Ignored stats, "dmg" included: the unit's own hits miss.
  a.play(R"({"range": "enemy", "ignore": "dmg"})", foe, a.hero());
  // Here the foe is the source and the hero the target, so the "dmg" ignored by the foe cancels
  // its 5 damage and the hero keeps all 80 HP.
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 5})"), a.hero(), foe, false, false);
  EXPECT_EQ(a.hp(a.hero()), 80);
}

}  // namespace
