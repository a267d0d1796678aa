/*
 * Checks that the key constants cover the names the content code uses and that each stands for
 * exactly its own text. The first test gathers names from the key tables, triggers and condition
 * lists and looks each one up; the second goes the other way, from the constants back to their
 * texts. The third compares the functions that make numbered or composed keys with the trigger
 * names they have to match. Nothing is shared between the tests except the constants themselves.
 */
#include "content/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "content/card_keys.h"
#include "content/conditions.h"
#include "content/triggers.h"

using namespace vm;

TEST(KeyConstants, EveryKeyOfTheTablesTriggersAndConditionListsHasOne) {
  // Missing names are collected and reported together, so one run shows every constant still to be
  // added.
  std::vector<std::string_view> missing;
  auto need = [&](std::string_view name) {
    if (!k::known(name)) missing.push_back(name);
  };
  for (const auto* table : {&cardKeys(), &useObjKeys(), &handObjKeys(), &ifStatementKeys(), &createKeys(),
                            &addCardsKeys(), &onConditionsKeys(), &onPetKeys(), &summonKeys(), &conditionKeys(),
                            &petKeys()})
    for (const KeySpec& spec : *table) need(spec.name);
  // The trigger names are listed by hand, unlike the tables above, so a new trigger is covered
  // only once it is entered here.
  for (std::string_view t :
       {trig::battle_start, trig::turn, trig::turnEnd, trig::battle_won, trig::played_any, trig::enemy_played_any,
        trig::dmg, trig::udmg, trig::unblocked_dmg, trig::kill, trig::killed, trig::harm, trig::heal, trig::death,
        trig::revived, trig::debuff, trig::enemy_debuff, trig::voodoo, trig::stanceNew, trig::exhausted,
        trig::discard, trig::shuffle, trig::scry, trig::empty_hand, trig::potion_used, trig::add_pet,
        trig::samecardinhand, trig::str, trig::poison, trig::charm, trig::battlefervor, trig::armor,
        trig::cards_game, trig::consume, trig::cursed, trig::quest, trig::rest, trig::sleep,
        trig::card_type_all_hand})
    need(t);
  for (const auto* tags : {&generalConditionTags(), &engineBoundConditionTags(), &namedConditionTags()})
    for (std::string_view t : *tags) need(t);
  for (std::string_view n : multiplierKeys()) need(n);
  for (std::string_view n : stateComputedKeys()) need(n);
  EXPECT_TRUE(missing.empty()) << "no constant for: " << ::testing::PrintToString(missing);
}

TEST(KeyConstants, AreTheInternedKeysOfTheirTexts) {
  std::unordered_set<Key> distinct;
  for (const Key& key : k::all()) {
    EXPECT_EQ(Key(key.str()), key) << key.str();
    // The address is compared, not just the text: known has to return the very constant held in
    // the list.
    EXPECT_EQ(k::known(key.str()), &key) << key.str();
    distinct.insert(key);
  }
  // Two constants with the same text would be one entry in the set and make it smaller than the
  // list.
  EXPECT_EQ(distinct.size(), k::all().size());
  EXPECT_EQ(k::class_.str(), "class");
  EXPECT_EQ(k::dmg.str(), "dmg");
  EXPECT_EQ(k::dmg.rnd(), Key("dmgRnd"));
  EXPECT_EQ(k::known("dgm"), nullptr);
  TableRef card = Table::record({{"class", "red"}, {"weak", 2}, {"weakRnd", 1}});
  EXPECT_EQ(card->str(k::class_), "red");
  EXPECT_EQ(card->num(k::weak.rnd()), 1);
}

// Both sides end up as keys, so a row fails if the pattern function and the text differ in a
// single character.
TEST(KeyConstants, PatternKeysSpellTheTriggerNames) {
  struct Case {
    Key key;
    std::string text;
  } cases[] = {
      {k::played(1), trig::played(1)},
      {k::played(5), "played_5"},
      {k::played(12), "played_12"},  // outside the table: made on the call
      {k::enemy_played(2), "enemy_played_2"},
      {k::played_cards(6), "played_cards_6"},
      {k::played_ctype_x(3, 5), "played_ctype3_x5"},
      {k::played_ctype_x(1, 2), trig::played_ctype_x(1, 2)},
      {k::addedCtype(4), "addedCtype4"},
      {k::cards_game_of(1), "cards_game_1"},
      {k::cards_turn_of(2), "cards_turn_2"},
      {k::card_type_played(3), "card_type_3_played"},
      {k::card_type_hand(5), "card_type_5_hand"},
      {k::mod_10(k::poison), "poison_mod_10"},
      {k::summoned("frost"), "summoned_frost"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, Key(c.text)) << c.text;
}
