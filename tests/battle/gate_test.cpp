// The play gate and the player's other commands: targets, play rules,
// refusals, costs (X, temporary costs, free casts), the double-play stacks,
// payment, where the card goes; potions and the end of the turn.
#include <gtest/gtest.h>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

TEST(Gate, CostsAndExtraPlays) {
  struct Case {
    const char* name;
    const char* card;
    const char* hero;  // the hero's stacks
    double energy;
    bt::PlayResult result;
    double hits;        // HP the foe lost (1 a hit)
    double energyLeft;
    const char* after;  // the hero's stacks afterwards
  };
  // An X play repeats by the energy spent plus both extras, 3 + 1 + 1 = 5 hits. Doubling stacks
  // add plays but no cost: doubletap and doubleplay make 1 + 1 + 1 = 3 plays for one payment of 1.
  // The payment never goes below zero, as the two cases show in which the play itself empties the
  // energy first.
  const Case cases[] = {
      {"X: energy, extrax and extraX", R"({"ctype": 1, "energy": "x", "extraX": 1, "range": "enemy", "dmg": 1})",
       R"({"extrax": 1})", 3, bt::PlayResult::Played, 5, 0, "{}"},
      {"X with nothing to spend", R"({"ctype": 1, "energy": "x", "range": "enemy", "dmg": 1})", "{}", 0,
       bt::PlayResult::Played, 0, 0, "{}"},
      {"X is never played twice", R"({"ctype": 1, "energy": "x", "range": "enemy", "dmg": 1})",
       R"({"doubletap": 1, "doubleplay": 1})", 2, bt::PlayResult::Played, 2, 0, R"({"doubletap": 1, "doubleplay": 1})"},
      {"doubletap and doubleplay: three plays, one payment", R"({"ctype": 1, "energy": 1, "range": "enemy", "dmg": 1})",
       R"({"doubletap": 1, "doubleplay": 1})", 3, bt::PlayResult::Played, 3, 2, R"({"doubletap": 0, "doubleplay": 0})"},
      {"doubleheavytap only above cost 1", R"({"ctype": 1, "energy": 1, "range": "enemy", "dmg": 1})",
       R"({"doubleheavytap": 1})", 3, bt::PlayResult::Played, 1, 2, R"({"doubleheavytap": 1})"},
      {"doubleheavytap on a heavy attack", R"({"ctype": 1, "energy": 2, "range": "enemy", "dmg": 1})",
       R"({"doubleheavytap": 1, "doubleskill": 1})", 3, bt::PlayResult::Played, 2, 1,
       R"({"doubleheavytap": 0, "doubleskill": 1})"},
      {"freeattack pays for an attack", R"({"ctype": 1, "energy": 2, "range": "enemy", "dmg": 1})",
       R"({"freeattack": 1})", 0, bt::PlayResult::Played, 1, 0, R"({"freeattack": 0})"},
      {"freecast goes first", R"({"ctype": 1, "energy": 2, "range": "enemy", "dmg": 1})",
       R"({"freecast": 1, "freeattack": 1})", 1, bt::PlayResult::Played, 1, 1, R"({"freecast": 0, "freeattack": 1})"},
      {"a temporary cost of 0 wins over the cost",
       R"({"ctype": 1, "energy": 3, "energyTemp": 0, "range": "enemy", "dmg": 1})", "{}", 0, bt::PlayResult::Played, 1,
       0, "{}"},
      {"cost until played", R"({"ctype": 1, "energy": 3, "energyTillUse": 1, "range": "enemy", "dmg": 1})", "{}", 2,
       bt::PlayResult::Played, 1, 1, "{}"},
      {"not enough energy", R"({"ctype": 1, "energy": 2, "range": "enemy", "dmg": 1})", "{}", 1,
       bt::PlayResult::NoEnergy, 0, 1, "{}"},
      {"a play that drains the energy pays what is left",
       R"({"ctype": 2, "energy": 2, "range": "enemy", "drainEnergy": true})", "{}", 3, bt::PlayResult::Played, 0, 0,
       "{}"},
      {"a play that multiplies the energy by 0", R"({"ctype": 2, "energy": 1, "range": "enemy", "energyMlt": 0})", "{}",
       3, bt::PlayResult::Played, 0, 0, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.start();
    bt::UnitId foe = a.enemy(100);
    a.stacks(a.hero(), c.hero);
    a.b().energy = c.energy;
    bt::CardId id = a.give(c.card);
    EXPECT_EQ(bt::tryPlay(a.b(), id, foe), c.result);
    // The attacks deal 1 a hit to a foe of 100 HP, so the HP lost is the number of hits and the
    // foe outlives every case.
    EXPECT_EQ(100 - a.hp(foe), c.hits);
    EXPECT_EQ(a.b().energy, c.energyLeft);
    vm::TableRef after = rec(c.after);
    // Only the stacks named in the case are compared. A stack that must not be spent is therefore
    // listed with its old value, as doubleskill is for an attack.
    for (const auto& [k, v] : after->fields()) EXPECT_EQ(a.stat(a.hero(), k.str()), v.asNumber()) << k.str();
    if (c.result == bt::PlayResult::Played) {
      EXPECT_EQ(a.where(id), bt::Pile::Draw);
      // An X card carries its repeats in "times" while it is played. The value has to be back at 0
      // afterwards, or the next play would start from the old count.
      if (vm::isX(a.cardRec(id)->get("energy"))) {
        EXPECT_EQ(a.cardRec(id)->num("times"), 0);
      }
      // The cost that lasts until the card is played ends with this play. A refused play does not
      // come through here.
      EXPECT_FALSE(a.cardRec(id)->has("energyTillUse"));
    } else {
      EXPECT_EQ(a.where(id), bt::Pile::Hand);
      EXPECT_EQ(a.toasts(), std::vector<std::string>{"not_enought_energy"});
    }
  }
}

TEST(Gate, RefusalsShowTheirToastsAndSpendNothing) {
  struct Case {
    const char* name;
    const char* card;
    const char* hero;
    bool onFoe;  // aimed at the foe, else at the hero
    bt::PlayResult result;
    std::vector<std::string> toasts;
  };
  // The fifth case fixes the order of the checks. The rule and the silence are both looked at and
  // each shows its toast, the rule first and as the result, even though a self card aimed at the
  // foe has no valid target. A wrong target alone is refused without a toast.
  const Case cases[] = {
      {"silenced skill",
       R"({"ctype": 2, "energy": 1, "range": "self", "armor": 5})",
       R"({"silenceskills": 1})",
       false,
       bt::PlayResult::Silenced,
       {"silenceskills_hint"}},
      {"entangled attack",
       R"({"ctype": 1, "energy": 1, "range": "enemy", "dmg": 5})",
       R"({"entangled": 2})",
       true,
       bt::PlayResult::Entangled,
       {"entangled_hint"}},
      {"unplayable",
       R"({"ctype": 5, "energy": 1, "range": "self", "playable": "unplayable"})",
       "{}",
       false,
       bt::PlayResult::Rule,
       {"rule_unplayable_hint"}},
      {"the last card rule with another card in hand",
       R"({"ctype": 2, "energy": 1, "range": "self", "playable": "lastcard"})",
       "{}",
       false,
       bt::PlayResult::Rule,
       {"rule_lastcard_hint"}},
      {"a rule refuses also away from every target",
       R"({"ctype": 2, "energy": 1, "range": "self", "playable": "unplayable"})",
       R"({"silenceskills": 1})",
       true,
       bt::PlayResult::Rule,
       {"rule_unplayable_hint", "silenceskills_hint"}},
      {"a self card on the foe",
       R"({"ctype": 2, "energy": 1, "range": "self", "armor": 5})",
       "{}",
       true,
       bt::PlayResult::NoTarget,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.start();
    bt::UnitId foe = a.enemy(100);
    a.stacks(a.hero(), c.hero);
    bt::CardId id = a.give(c.card);
    // The second card makes the "lastcard" rule fail, and it is there in the other cases too,
    // where it changes nothing.
    a.give(R"({"tag": "Other", "ctype": 2, "energy": 0, "range": "self"})");
    EXPECT_EQ(bt::tryPlay(a.b(), id, c.onFoe ? foe : a.hero()), c.result);
    EXPECT_EQ(a.toasts(), c.toasts);
    EXPECT_EQ(a.b().energy, 3);
    EXPECT_EQ(a.where(id), bt::Pile::Hand);
    EXPECT_EQ(a.stat(a.hero(), "armor"), 0);
  }
  // An untargetable foe is no target.
  Arena a;
  a.start();
  bt::UnitId foe = a.enemy(100);
  a.set(foe, "untargetable", 1);
  bt::CardId id = a.give(R"({"ctype": 1, "energy": 1, "range": "enemy", "dmg": 5})");
  // The foe is missing from the list of targets, and aiming at it anyway gives a result and a
  // toast of its own instead of the silent NoTarget.
  EXPECT_TRUE(bt::targetsFor(a.b(), id).empty());
  EXPECT_EQ(bt::tryPlay(a.b(), id, foe), bt::PlayResult::Untargetable);
  EXPECT_EQ(a.toasts(), std::vector<std::string>{"untargetable"});
  // With no target left the card does not count as playable, although the energy would pay for it.
  EXPECT_FALSE(bt::playable(a.b(), id));
  EXPECT_EQ(a.b().energy, 3);
}

TEST(Gate, PlayRules) {
  struct Case {
    const char* rule;
    const char* setup;  // "deck" empty draw pile, "harmed", "alone", "attacks", "other attack"
    bool allowed;
  };
  const Case cases[] = {
      {"empydeck", "", false},          {"empydeck", "deck", true},      {"harmed", "", false},
      {"harmed", "harmed", true},        {"lastcard", "", false},         {"lastcard", "alone", true},
      {"attack_hand", "attacks", true}, {"attack_hand", "", false},       {"only_attack", "attacks", false},
      {"only_attack", "", true},        {"anything else", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.setup);
    Arena a;
    // The run's deck needs a card, or the draw pile would be empty from the start and the
    // "empydeck" rule would allow the play without the setup that clears it.
    a.card(R"({"tag": "Deck card", "ctype": 2})").start();
    std::string setup = c.setup;
    if (setup == "deck") a.b().piles.deck.clear();
    if (setup == "harmed") a.set(a.hero(), "harmed", 2);
    bt::CardId id = a.give(std::string(R"({"ctype": 1, "energy": 0, "range": "self", "playable": ")") + c.rule + "\"}");
    if (setup == "attacks") a.give(R"({"ctype": 1, "energy": 0, "range": "self"})");
    // Most setups get a card that is no attack. It makes "lastcard" and "attack_hand" refuse,
    // while "only_attack" still allows the play: that rule looks for other attacks and does not
    // count the card itself.
    if (setup != "alone" && setup != "attacks") a.give(R"({"ctype": 2, "energy": 0, "range": "self"})");
    // A true result means that the rule lets the card be played, despite the name. The rule is
    // asked before tryPlay, because a successful play takes the card out of the hand and changes
    // what the rule would see.
    EXPECT_EQ(bt::ruleOut(a.b(), c.rule, a.hero(), *a.cardRec(id)), c.allowed);
    EXPECT_EQ(bt::tryPlay(a.b(), id, a.hero()) == bt::PlayResult::Played, c.allowed);
  }
}

TEST(Gate, PlayedCardsGoToTheirPiles) {
  Arena a;
  a.start();
  bt::UnitId foe = a.enemy(100);
  a.b().log.traceTriggers = true;
  // All three cards are given before the first play, so the hand becomes empty with the third one.
  // The empty_hand event is checked both before and after that point.
  bt::CardId power = a.give(R"({"tag": "Might", "ctype": 3, "energy": 0, "range": "self", "armor": 1})");
  bt::CardId exhaust = a.give(R"({"tag": "Once", "ctype": 2, "energy": 0, "range": "self", "exhaust": true})");
  bt::CardId attack = a.give(R"({"tag": "Hit", "ctype": 1, "energy": 1, "range": "enemy", "dmg": 3})");
  EXPECT_EQ(bt::tryPlay(a.b(), power, a.hero()), bt::PlayResult::Played);
  EXPECT_EQ(a.where(power), bt::Pile::None);  // a played power leaves the battle
  EXPECT_EQ(bt::tryPlay(a.b(), exhaust, a.hero()), bt::PlayResult::Played);
  EXPECT_EQ(a.where(exhaust), bt::Pile::Trash);
  EXPECT_EQ(a.countLines("event 0 exhausted"), 1u);
  EXPECT_EQ(a.countLines("event 0 empty_hand"), 0u);
  EXPECT_EQ(bt::tryPlay(a.b(), attack, foe), bt::PlayResult::Played);
  EXPECT_EQ(a.where(attack), bt::Pile::Draw);
  EXPECT_EQ(a.countLines("event 0 empty_hand"), 1u);
  // Each of the three plays logs the hero's attack action, also the power and the skill aimed at
  // the hero. The sword_fall effect belongs to the one attack card.
  EXPECT_EQ(a.countLines("action 0 attack"), 3u);
  EXPECT_EQ(a.countLines("effect 0 sword_fall"), 1u);
  EXPECT_EQ(a.stat(a.hero(), "card_played_this_turn"), 3);
  // Not the player's turn, a window open, or over: nothing is played.
  bt::CardId late = a.give(R"({"ctype": 1, "energy": 0, "range": "enemy", "dmg": 3})");
  a.b().turnSide = bt::kEnemySide;
  EXPECT_EQ(bt::tryPlay(a.b(), late, foe), bt::PlayResult::NotNow);
  EXPECT_FALSE(bt::endTurn(a.b()));
  a.b().turnSide = bt::kPlayerSide;
  // An open decision blocks the play even on the player's own turn.
  a.b().openDecision(bt::Decision{}, nullptr);
  EXPECT_EQ(bt::tryPlay(a.b(), late, foe), bt::PlayResult::NotNow);
  EXPECT_EQ(bt::tryPlay(a.b(), 999, foe), bt::PlayResult::NotNow);
  // The decision is still open here, and ending the turn is accepted all the same. The wish is
  // noted in endTurnAsked.
  EXPECT_TRUE(bt::endTurn(a.b()));
  EXPECT_TRUE(a.b().endTurnAsked);
}

TEST(Gate, ExhaustFailureChance) {
  struct Case {
    double fail;
    const char* cls;
    bool exhausted;
  };
  const Case cases[] = {{0, "red", true}, {100, "red", false}, {100, "negative", true}};
  // Chances of 0 and 100 must give the same result whatever the seed, so each case is repeated
  // over five of them.
  for (const Case& c : cases) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(std::to_string(c.fail) + " " + c.cls + " seed " + std::to_string(seed));
      Arena a;
      a.run->set("exhaust_fail", c.fail);
      a.start(seed);
      bt::CardId id = a.give(std::string(R"({"ctype": 2, "energy": 0, "range": "self", "exhaust": true, "class": ")") +
                             c.cls + "\"}");
      EXPECT_EQ(bt::tryPlay(a.b(), id, a.hero()), bt::PlayResult::Played);
      // A failed exhaust sends the card to the pile of ordinary played cards and shows one toast.
      // A card of the class "negative" is exhausted even at a failure chance of 100.
      EXPECT_EQ(a.where(id), c.exhausted ? bt::Pile::Trash : bt::Pile::Draw);
      EXPECT_EQ(a.toasts().size(), c.exhausted ? 0u : 1u);
    }
  }
}

TEST(Gate, PotionsFromTheBelt) {
  Arena a;
  a.con("weak");
  vm::TableRef potion = rec(R"({"tag": "Bottled Fog", "ctype": "potion", "range": "enemies", "weak": 2})");
  // One potion comes from the catalogue, where it goes into both the list and the index by tag,
  // and the other from the player's profile. The belt holds only names, so using a potion has to
  // find its record in either place.
  a.cat.potions->push(potion);
  a.cat.potions_indexes->set(vm::Key("Bottled Fog"), potion);
  vm::Table profile;
  profile.set("potions", rec(R"({"Home Brew": {"tag": "Home Brew", "ctype": "potion", "range": "self", "heal": 5}})"));
  a.run->set("potions", rec(R"(["Home Brew", "Bottled Fog", "Unknown"])"));
  a.run->set("potions_max", 3);
  a.run->set("hp", 50);
  a.start();
  // The battle is given a pointer to the profile and not a copy, so the table has to live as long
  // as potions are used.
  a.b().profile = &profile;
  a.b().log.traceTriggers = true;
  bt::UnitId f1 = a.enemy(30), f2 = a.enemy(30);
  // Slots count from 1. Both refusals must leave the belt as it is, or the uses after them would
  // find other potions in their slots.
  EXPECT_FALSE(bt::usePotion(a.b(), 1, f1));  // a self potion on a foe
  EXPECT_FALSE(bt::usePotion(a.b(), 3, a.hero()));  // no such potion
  EXPECT_TRUE(bt::usePotion(a.b(), 1, a.hero()));
  EXPECT_EQ(a.hp(a.hero()), 55);
  EXPECT_EQ(a.run->tbl("potions")->size(), 2u);
  // Slot 1 now holds Bottled Fog. It is aimed at one foe but has the range "enemies", so both foes
  // end up with 2 weak.
  EXPECT_TRUE(bt::usePotion(a.b(), 1, f2));  // the later ones moved up
  a.settle();
  EXPECT_EQ(a.stat(f1, "weak"), 2);
  EXPECT_EQ(a.stat(f2, "weak"), 2);
  EXPECT_EQ(a.countLines("event 0 potion_used"), 2u);
  EXPECT_EQ(a.countLines("event 0 played_"), 0u);  // no card was played
  EXPECT_EQ(a.countLines("sound potion_enemies"), 1u);
  // The name without a record is all that remains on the belt: a refused use does not remove it.
  EXPECT_EQ(a.run->tbl("potions")->size(), 1u);
  a.b().turnSide = bt::kEnemySide;
  EXPECT_FALSE(bt::usePotion(a.b(), 1, a.hero()));
}

}  // namespace
