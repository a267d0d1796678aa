// The run deck's operations: cards joining, counted and removed by tag or
// by record, transformed and upgraded, and the log of recent changes.
#include "core/deck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/card_obj.h"
#include "core/relics.h"
#include "run_fixture.h"

using namespace vm;

namespace {

// Test cards and relics are chosen so that transforms, curses and upgrades have results known
// beforehand. Adding a red or negative card here changes the sets that the transform test expects.
class Deck : public vmtest::RunFixture {
 protected:
  // Red holds five cards, negative two and green one, which fixes what a transform can give.
  // Searing is the one card that is unlimited and whose upgrade both deletes a field
  // ("exhaust":"null") and brings a nested record (onUse); the tests on shared records rest on it.
  std::string cardsJson() const override {
    return R"({"cards":[
      {"tag":"Strike","class":"any","rarity":0,"ctype":1,"dmg":6,"onUpgrade":{"dmg":9}},
      {"tag":"Defend","class":"any","rarity":0,"ctype":2,"armor":5,"onUpgrade":{"armor":8}},
      {"tag":"Slash","class":"red","rarity":1,"ctype":1,"dmg":8,"onUpgrade":{"dmg":11}},
      {"tag":"Brace","class":"red","rarity":1,"ctype":2,"armor":7,"onUpgrade":{"armor":10}},
      {"tag":"Fury","class":"red","rarity":2,"ctype":3,"str":1,"onUpgrade":{"str":2}},
      {"tag":"Stance Dance","class":"red","rarity":2,"ctype":2,"addRelic":true},
      {"tag":"Loner","class":"green","rarity":1,"ctype":1,"dmg":3},
      {"tag":"Doubt","class":"negative","rarity":0,"ctype":5},
      {"tag":"Regret","class":"negative","rarity":0,"ctype":5},
      {"tag":"Searing","class":"red","rarity":3,"ctype":1,"dmg":12,"unlimited":true,
       "onUpgrade":{"dmg":16,"exhaust":"null","onUse":{"action":"draw","amount":1}},"exhaust":true}]})";
  }
  // Dark Idol adds 10 money when a "cursed" event fires, so the tests read the run's money to
  // learn whether the event came.
  std::string relicsJson() const override {
    return R"({"relics":[
      {"tag":"Stance Keeper","rarity":5},
      {"tag":"Dark Idol","rarity":1,"condition":{"event":"cursed","login":{"money":10}}}]})";
  }
  // Deck positions start at 1, so at(size()) is the entry that joined last. A refused card only
  // marks the test as failed and the previous last entry would come back, so tests that expect a
  // refusal call addCard directly.
  TableRef joined(const char* tag) {
    EXPECT_TRUE(addCard(tag)) << tag;
    return deck()->writableRef(deck()->at(deck()->size()));
  }
  std::vector<std::string> deckTags() const {
    std::vector<std::string> tags;
    for (const Value& v : deck()->items()) tags.push_back(v.asTable()->str("tag"));
    return tags;
  }
  // A log entry wraps its card under "obj" beside its own marks, while a deck entry is the card
  // record itself.
  std::vector<std::string> logTags() const {
    std::vector<std::string> tags;
    for (const Value& v : cardsLog()->items()) tags.push_back(v.get("obj").asTable()->str("tag"));
    return tags;
  }
};

}  // namespace

TEST_F(Deck, CardsJoinAsCopiesWithTheirMarksAndEvents) {
  // The money starts at 0 so that the 10 read further down can come only from the curse.
  run->set("money", 0);
  run->set("relics", Table::record({{"Dark Idol", true}}));
  TableRef strike = joined("Strike");
  // Handles compare by record, not by content: the run must hold a copy, or changing a card in the
  // deck would change the catalogue.
  EXPECT_NE(strike, card("Strike"));
  // The library mark is stored under "card_" and the tag in lower case.
  EXPECT_EQ(save_obj()->tbl("unlocks")->get("card_strike"), Value(2));
  EXPECT_EQ(logTags(), (std::vector<std::string>{"Strike"}));

  // A curse fires "cursed" at the owned relics.
  joined("Doubt");
  EXPECT_EQ(run->num("money"), 10);

  // A card that brings a relic: the relic comes with it.
  joined("Stance Dance");
  EXPECT_TRUE(ownsRelic("Stance Keeper"));
  // The second Stance Dance still joins, as the tag list at the end shows twice; only its relic is
  // refused, with a toast.
  joined("Stance Dance");
  EXPECT_EQ(toasts, (std::vector<std::string>{"error:this relic already taken"}));

  // A sandbox run writes no library marks; an unknown tag is left out.
  run->set("sandbox", true);
  // Slash has not joined before in this test, so a mark for it could come only from this sandbox
  // join.
  joined("Slash");
  EXPECT_FALSE(save_obj()->tbl("unlocks")->has("card_slash"));
  EXPECT_FALSE(addCard("Nope"));
  EXPECT_EQ(toasts.back(), "missing card:Nope");
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Strike", "Doubt", "Stance Dance", "Stance Dance", "Slash"}));
}

TEST_F(Deck, NegatedCursesStayOutUntilTheNegationsAreUsedUp) {
  run->set("money", 0);
  run->set("relics", Table::record({{"Dark Idol", true}}));
  run->set("curses_negated", 2);
  // Each refused curse uses up one negation, 2 to 1 to 0, and the third curse joins and pays the
  // 10 money.
  EXPECT_FALSE(addCard("Doubt"));
  EXPECT_FALSE(addCard("Regret"));
  EXPECT_EQ(run->num("money"), 0);  // no event for a refused curse
  EXPECT_TRUE(addCard("Doubt"));
  EXPECT_EQ(run->num("money"), 10);
  EXPECT_EQ(run->num("curses_negated"), 0);
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Doubt"}));
  // Regret was only refused here, so this shows that a refused curse leaves no library mark
  // either.
  EXPECT_FALSE(save_obj()->tbl("unlocks")->has("card_regret"));
  // A run record without the field counts it 0.
  run->remove("curses_negated");
  EXPECT_TRUE(addCard("Regret"));
  // Read with get to see the stored value itself: joining a curse writes the number 0 back into a
  // record that had lost the field.
  EXPECT_EQ(run->get("curses_negated"), Value(0));
}

// Each flag takes one ctype: attacks 1 (Slash), skills 2 (Brace), powers 3 (Fury). The three cards
// join under each flag, so a flag that reached a second type would fail too.
TEST_F(Deck, AutoUpgradesTakeTheirCardType) {
  struct Case {
    const char* flag;
    const char* upgraded;
  } cases[] = {{"autoupgradeattacks", "Slash"}, {"autoupgradeskills", "Brace"}, {"autoupgradepowers", "Fury"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    // A fresh run for each case, or the flag of the case before would still be set and upgrade a
    // second card.
    resetRun(*run, false);
    run->set(c.flag, true);
    for (const char* tag : {"Slash", "Brace", "Fury"}) {
      TableRef card = joined(tag);
      // A card that was not upgraded may have no "lvl" field, so the default of 1 stands in for
      // it.
      EXPECT_EQ(card->num("lvl", 1), std::string(tag) == c.upgraded ? 2 : 1) << tag;
    }
  }
}

TEST_F(Deck, CountingAndRemovingByTagAndByRecord) {
  TableRef first = joined("Strike");
  joined("Defend");
  TableRef second = joined("Strike");
  joined("Strike");
  EXPECT_EQ(countCardsByTag("Strike"), 3);
  // An unknown tag removes nothing and returns 0; the size of 4 confirms that the deck is
  // untouched.
  EXPECT_EQ(removeCardByTag("Nothing"), 0);
  EXPECT_EQ(deck()->size(), 4u);

  // Two copies of one card are two entries: the picked record goes.
  EXPECT_TRUE(removeCardObj(second));
  EXPECT_FALSE(removeCardObj(second));
  EXPECT_FALSE(removeCardObj(copyCardForRun(*first)));  // equal, but another record
  // The first Strike keeps its place, so removal went by record and did not take the first card
  // with a matching tag.
  EXPECT_EQ(deck()->at(1).asTable(), first);
  EXPECT_EQ(countCardsByTag("Strike"), 2);

  // Removal by tag takes every copy and returns how many went: three joined, one left by record,
  // two remain.
  EXPECT_EQ(removeCardByTag("Strike"), 2);
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Defend"}));
}

// Each case gives a card, whether the upgrade is accepted, and the whole record expected after it.
// With energy 2 and an upgrade to 3 the call still succeeds and sets lvl 2, but the cost stays 2.
TEST_F(Deck, UpgradesFollowTheRule) {
  struct Case {
    const char* name;
    const char* card;
    bool ok;
    const char* after;
  } cases[] = {
      {"a first upgrade", R"({"tag":"A","dmg":6,"onUpgrade":{"dmg":9}})", true, R"({"tag":"A","dmg":9,"lvl":2})"},
      {"level 2 without unlimited", R"({"tag":"A","lvl":2,"dmg":9,"onUpgrade":{"dmg":12}})", false,
       R"({"tag":"A","lvl":2,"dmg":9})"},
      {"x stays x", R"({"tag":"A","energy":"x","onUpgrade":{"energy":1}})", true, R"({"tag":"A","energy":"x","lvl":2})"},
      {"a cost never rises", R"({"tag":"A","energy":2,"onUpgrade":{"energy":3}})", true, R"({"tag":"A","energy":2,"lvl":2})"},
      {"a cost falls", R"({"tag":"A","energy":2,"onUpgrade":{"energy":1}})", true, R"({"tag":"A","energy":1,"lvl":2})"},
      {"a cost becomes x", R"({"tag":"A","energy":1,"onUpgrade":{"energy":"x"}})", true,
       R"({"tag":"A","energy":"x","lvl":2})"},
      {"null deletes", R"({"tag":"A","exhaust":true,"onUpgrade":{"exhaust":"null"}})", true, R"({"tag":"A","lvl":2})"},
      {"unlimited goes on", R"({"tag":"A","lvl":3,"unlimited":true,"dmg":1,"onUpgrade":{"dmg":5}})", true,
       R"({"tag":"A","lvl":4,"unlimited":true,"dmg":5})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableRef card = vmtest::parseRecord(c.card);
    EXPECT_EQ(upgradeCard(card, nullptr), c.ok);
    // The rows in "after" leave out onUpgrade, so it is dropped here whether or not the upgrade
    // kept it.
    card->remove("onUpgrade");
    TableRef want = vmtest::parseRecord(c.after);
    for (const auto& [k, v] : want->fields()) EXPECT_EQ(card->get(k), v) << k.str();
    // Equal field counts together with the loop above make this an exact comparison: a field left
    // over, such as an "exhaust" not deleted, would show here.
    EXPECT_EQ(card->fieldCount(), want->fieldCount());
  }
}

TEST_F(Deck, AnUpgradeSharesNoNestedRecordWithTheCatalogue) {
  // Counts the redraws asked of it. Its onScreen switch lets the test tell an upgrade that works
  // from one that also updates the view.
  struct View : DeckCardView {
    int updates = 0;
    bool onScreen = true;
    bool shown() const override { return onScreen; }
    void update() override { ++updates; }
  } view;
  TableRef a = joined("Searing");
  TableRef b = joined("Searing");
  // The two joins were logged, so the log is emptied to let the last check count upgrades alone.
  clearCardsLog();
  EXPECT_TRUE(upgradeCard(a, &view, true));
  EXPECT_TRUE(upgradeCard(b, nullptr, false));
  EXPECT_FALSE(a->has("exhaust"));
  EXPECT_EQ(a->num("dmg"), 16);
  TableRef onUse = a->tbl("onUse");
  ASSERT_TRUE(onUse);
  // The nested onUse must be copied for each upgrade. Setting a's amount to 5 below has to leave 1
  // both in b and in the catalogue.
  EXPECT_NE(onUse, b->tbl("onUse"));
  EXPECT_NE(onUse, card("Searing")->tbl("onUpgrade")->tbl("onUse"));
  onUse->set("amount", 5);
  EXPECT_EQ(card("Searing")->tbl("onUpgrade")->tbl("onUse")->num("amount"), 1);
  EXPECT_EQ(b->tbl("onUse")->num("amount"), 1);
  EXPECT_TRUE(card("Searing")->flag("exhaust"));
  // The unlimited card goes on; only the upgrade asked to be logged is.
  EXPECT_TRUE(upgradeCard(a, &view, false));
  EXPECT_EQ(a->num("lvl"), 3);
  EXPECT_EQ(view.updates, 2);
  view.onScreen = false;
  // With the view off screen the upgrade still succeeds, and only the update is skipped.
  EXPECT_TRUE(upgradeCard(a, &view, false));
  EXPECT_EQ(view.updates, 2);
  EXPECT_EQ(cardsLog()->size(), 1u);
}

TEST_F(Deck, TransformTurnsTheRecordIntoAnotherCardOfItsClass) {
  struct Case {
    const char* from;
    std::set<std::string> into;
  } cases[] = {
      {"Strike", {"Slash", "Brace", "Fury", "Stance Dance", "Searing"}},  // "any": the run's class
      {"Slash", {"Brace", "Fury", "Stance Dance", "Searing"}},
      {"Doubt", {"Regret"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    deck()->mutableItems().clear();
    // A Defend on each side puts the tested card at position 2, so the check in the loop shows
    // that the record is changed in place and not moved to the end.
    joined("Defend");
    TableRef card = joined(c.from);
    joined("Defend");
    std::set<std::string> seen;
    // If five candidates are drawn evenly, the chance that a given one is missing after 200 rounds
    // is 0.8 to the power 200, so a missing tag points to the rule and not to luck.
    for (int i = 0; i < 200; ++i) {
      // The transform overwrote these fields, so each round restores them. Otherwise the next
      // round would start from the card just made, and the starting card could rightly come up.
      card->set("lvl", 2);
      card->set("tag", c.from);
      // The local variable card hides the fixture's method of that name, hence this->.
      card->set("class", this->card(c.from)->str("class"));
      ASSERT_TRUE(transformCard(card));
      seen.insert(card->str("tag"));
      EXPECT_FALSE(card->has("lvl"));  // the level went with the other fields
      EXPECT_EQ(deck()->at(2).asTable(), card);
    }
    // Equal sets check both ways: no card outside the class comes up, nor the starting card, and
    // no candidate is left out.
    EXPECT_EQ(seen, c.into);
  }
}

TEST_F(Deck, ATransformedCardJoinsTheAutoUpgradesAndIsLogged) {
  run->set("autoupgradeattacks", true);
  run->set("autoupgradeskills", true);
  run->set("autoupgradepowers", true);
  // This copy was not put in the deck, so the test also shows that a transform works on a record
  // outside it.
  TableRef t = copyCardForRun(*card("Slash"));
  struct View : DeckCardView {
    int updates = 0;
    void update() override { ++updates; }
  } view;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(transformCard(t, &view));
    // It stays 2 in each round, not 3 or 4, because the transform drops the old level before the
    // auto-upgrade raises the new card. Stance Dance has no onUpgrade and must still reach 2.
    EXPECT_EQ(t->num("lvl"), 2) << t->str("tag");
  }
  EXPECT_EQ(view.updates, 20);
  // One entry for each transform: the auto-upgrade inside it adds none of its own.
  EXPECT_EQ(cardsLog()->size(), 20u);
  // A nested record of the new card is the run's own.
  t->clear();
  // A tag and a class are enough to transform a record. The loop below then repeats until chance
  // brings Searing, whose catalogue record has the nested onUpgrade to compare.
  t->set("tag", "Strike");
  t->set("class", "any");
  while (t->str("tag") != "Searing") ASSERT_TRUE(transformCard(t));
  EXPECT_NE(t->tbl("onUpgrade"), card("Searing")->tbl("onUpgrade"));
}

TEST_F(Deck, ACardWithNoOtherOfItsClassStaysAsItIs) {
  TableRef loner = joined("Loner");
  // The level is set so that a transform which cleared the record before finding no candidate
  // would be noticed.
  loner->set("lvl", 2);
  EXPECT_FALSE(transformCard(loner));
  EXPECT_EQ(loner->str("tag"), "Loner");
  EXPECT_EQ(loner->num("lvl"), 2);
  EXPECT_TRUE(logged("transform: no other card of the class \"green\""));
}

TEST_F(Deck, TheLogKeepsOnlyForcedEntriesWhenCleared) {
  TableRef a = joined("Strike");
  // The second argument marks the entry as forced. The same record is now in the log twice, once
  // from joining and once forced.
  addCardAni(a, true);
  joined("Defend");
  EXPECT_EQ(logTags(), (std::vector<std::string>{"Strike", "Strike", "Defend"}));
  clearCardsLog();
  ASSERT_EQ(cardsLog()->size(), 1u);
  // The entry kept is the forced one and still points at the deck's own record, not at a copy.
  EXPECT_EQ(cardsLog()->at(1).get("obj").asTable(), a);
  EXPECT_EQ(cardsLog()->at(1).get("force"), Value(true));
}
