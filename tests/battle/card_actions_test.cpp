// Card actions, hand actions, condition lists, attribute changes and
// if-statements.
#include <gtest/gtest.h>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

// Lists a pile from the bottom up, so the last name is the top card.
std::vector<std::string> tags(const std::vector<bt::Card>& pile) {
  std::vector<std::string> out;
  for (const auto& c : pile) out.push_back(c.rec->str("tag"));
  return out;
}

// A battle with a hand (h1..hN, skills of cost 1; h2 an attack), a draw pile
// (d1..d3, d3 on top) and a discard pile (x1, x2), and a foe.
struct Table3 {
  Arena a;
  bt::UnitId foe = bt::kNoUnit;
  // The conditions, the decision port and the catalogue cards are all in place before start(); the
  // foe and the piles are added to the running battle. Without a port nothing here answers a
  // window, which suits the tests that expect none.
  explicit Table3(int hand = 3, bt::DecisionPort* port = nullptr) {
    a.con("weak");
    a.decisions = port;
    vm::TableRef wound = rec(R"({"tag": "Wound", "class": "negative", "ctype": 4, "playable": "unplayable"})");
    // Each catalogue card goes both into the list and into the index by tag, as one shared record.
    // "transform" names its new card by such a tag.
    a.cat.cards->push(wound);
    a.cat.cards_indexes->set(vm::Key("Wound"), wound);
    vm::TableRef gem = rec(R"({"tag": "Gem", "class": "red", "rarity": 1, "ctype": 2, "energy": 1, "range": "self",
                                "armor": 2, "onUpgrade": {"armor": 5}})");
    a.cat.cards->push(gem);
    a.cat.cards_indexes->set(vm::Key("Gem"), gem);
    a.start();
    foe = a.enemy(100);
    for (int i = 1; i <= 3; ++i)
      a.give(R"({"tag": "d)" + std::to_string(i) + R"(", "ctype": 2, "energy": 1})", bt::Pile::Deck);
    // Mind the names: Pile::Draw is the discard pile, and Pile::Deck is the draw pile. The
    // expected lists in the cases below use the same names.
    for (int i = 1; i <= 2; ++i)
      a.give(R"({"tag": "x)" + std::to_string(i) + R"(", "ctype": 2, "energy": 2})", bt::Pile::Draw);
    // Only h2 has ctype 1, which makes it the one attack. An upgrade takes the cost of a hand card
    // from 1 to 0, and the refund test relies on that.
    for (int i = 1; i <= hand; ++i)
      a.give(R"({"tag": "h)" + std::to_string(i) + R"(", "ctype": )" + (i == 2 ? "1" : "2") +
             R"(, "energy": 1, "onUpgrade": {"energy": 0}})");
  }
  std::vector<std::string> pile(bt::Pile p) { return tags(a.b().piles.of(p)); }
};

using Names = std::vector<std::string>;

TEST(CardActions, PileActionsWithoutAWindow) {
  struct Case {
    const char* name;
    const char* onUse;
    Names hand, deck, draw, trash;
  };
  // No case leaves the player a choice: the amount covers all the candidates, is "all" or "rnd",
  // is limited to the top card, or the filter leaves one card. The random case has a fixed result
  // too, since h1 is the only skill left once the played card is out of the choice.
  const Case cases[] = {
      // The played card is marked played (dead) from its first application: the
      // clean-up after each chosen card already sends it to its pile.
      {"discard two of two other cards: no window",
       R"({"action": "discard", "target": "hand", "amount": 2})",
       {},
       {"d1", "d2", "d3"},
       {"x1", "x2", "h1", "Player", "h2"},
       {}},
      {"a random card of the skills in hand",
       R"({"action": "exhaust", "target": "hand", "amount": "rnd", "filter": ["ctype", 2, true]})",
       {"h2"},
       {"d1", "d2", "d3"},
       {"x1", "x2", "Player"},
       {"h1"}},
      {"every card of the draw pile back to the hand",
       R"({"action": "rehand", "target": "deck", "amount": "all"})",
       {"h1", "h2", "d1", "d2", "d3"},
       {},
       {"x1", "x2", "Player"},
       {}},
      {"the top card of the draw pile",
       R"({"action": "rehand", "target": "deck", "amount": 1, "limit": 1})",
       {"h1", "h2", "d3"},
       {"d1", "d2"},
       {"x1", "x2", "Player"},
       {}},
      {"discard everything but the exhaust pile",
       R"({"action": "discard", "target": "all", "amount": "all"})",
       {},
       {},
       {"d1", "d2", "d3", "x1", "x2", "h1", "h2", "Player"},
       {}},
      {"filtered: only attacks",
       R"({"action": "redeck", "target": "hand", "amount": "all", "filter": ["ctype", 1, true]})",
       {"h1"},
       {"d1", "d2", "d3", "h2"},
       {"x1", "x2", "Player"},
       {}},
      {"a copy of this into the discard pile",
       R"({"action": "copy", "target": "this", "to": "draw"})",
       {"h1", "h2"},
       {"d1", "d2", "d3"},
       {"x1", "x2", "Player", "Player"},
       {}},
      {"this back on top of the draw pile",
       R"({"action": "redeck", "target": "this"})",
       {"h1", "h2"},
       {"d1", "d2", "d3", "Player"},
       {"x1", "x2"},
       {}},
      {"transform: exhausted, the new card in the hand",
       R"({"action": "transform", "target": "hand", "amount": 1, "val": "Gem", "filter": ["tag", "h2", true]})",
       {"h1", "Gem"},
       {"d1", "d2", "d3"},
       {"x1", "x2", "Player"},
       {"h2"}},
      {"copies for the next turn",
       R"({"action": "copy", "target": "hand", "amount": 1, "copies": 2, "nextTurn": true, "filter": ["tag", "h1", true]})",
       {"h1", "h2"},
       {"d1", "d2", "d3"},
       {"x1", "x2", "Player"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table3 t(2);
    // The card under test carries the tag "Player" and costs 0, so energy cannot stop it. It ends
    // in the discard pile after its action, unless the action moves the card itself, as "redeck"
    // with target "this" does.
    bt::CardId played = t.a.give(
        std::string(R"({"tag": "Player", "ctype": 2, "energy": 0, "range": "self", "onUse": )") + c.onUse + "}");
    EXPECT_EQ(bt::tryPlay(t.a.b(), played, t.a.hero()), bt::PlayResult::Played);
    t.a.settle();
    EXPECT_FALSE(t.a.b().windowOpen());
    EXPECT_EQ(t.pile(bt::Pile::Hand), c.hand);
    EXPECT_EQ(t.pile(bt::Pile::Deck), c.deck);
    EXPECT_EQ(t.pile(bt::Pile::Draw), c.draw);
    EXPECT_EQ(t.pile(bt::Pile::Trash), c.trash);
    // Copies for the next turn enter no pile, so the lists above cannot show them. They wait in
    // the hero's nextTurn list, and the nextCards stat shows the same number.
    if (std::string(c.name) == "copies for the next turn") {
      EXPECT_EQ(t.a.b().unit(t.a.hero()).nextTurn.size(), 2u);
      EXPECT_EQ(t.a.stat(t.a.hero(), "nextCards"), 2);
    }
  }
}

TEST(CardActions, ChoicesWaitForTheAnswer) {
  // One answer for each window, used in order, with positions counted from 0. {1} takes the second
  // of the three cards, {0, 1} takes both cards then left, and {0} takes the first of those two.
  bt::ScriptedDecisions answers({{1}, {0, 1}, {0}});
  Table3 t(3, &answers);
  // Turned on before the first play, for the "event 0 exhausted" line counted further down.
  t.a.b().log.traceTriggers = true;
  // One of three hand cards to the top of the draw pile, its cost changed.
  t.a.play(
      R"({"range": "self", "onUse": {"action": "redeck", "target": "hand", "amount": 1, "changePick": {"energy": 0, "tag": "Moved"}}})",
      t.a.hero(), t.a.hero());
  // Playing the card only opens the window; the pick is made during settle(). What the window
  // offers must therefore be checked between the two. ASSERT stops the test here, because the next
  // lines read through the pointer.
  ASSERT_TRUE(t.a.b().openWindow());
  EXPECT_EQ(t.a.b().openWindow()->cards.size(), 3u);
  EXPECT_EQ(t.a.b().openWindow()->minPicks, 1);
  t.a.settle();
  EXPECT_EQ(t.pile(bt::Pile::Deck), (Names{"d1", "d2", "d3", "Moved"}));
  // changePick alters the picked card itself: it arrives on top with its new tag and a cost of 0
  // instead of 1.
  EXPECT_EQ(t.a.b().piles.deck.back().rec->num("energy"), 0);
  // Up to two, not forced; each picked card upgraded.
  t.a.play(R"({"range": "self", "onUse": {"action": "upgrade", "target": "hand", "amount": 2, "force": false}})",
           t.a.hero(), t.a.hero());
  ASSERT_TRUE(t.a.b().openWindow());
  EXPECT_TRUE(t.a.b().openWindow()->upgrade);
  // "force": false lowers the minimum to 0, so the window could be closed without a pick; the
  // forced pick above had a minimum of 1.
  EXPECT_EQ(t.a.b().openWindow()->minPicks, 0);
  t.a.settle();
  for (const bt::Card& c : t.a.b().piles.hand) EXPECT_EQ(c.rec->num("lvl"), 2) << c.rec->str("tag");
  // Refund: an exhausted card's cost comes back.
  t.a.b().energy = 1;
  t.a.play(R"({"range": "self", "onUse": {"action": "exhaust", "target": "hand", "amount": 1, "refund": true}})",
           t.a.hero(), t.a.hero());
  t.a.settle();
  EXPECT_EQ(t.a.b().energy, 1);  // the upgraded card costs 0 now
  EXPECT_EQ(t.a.b().piles.trash.size(), 1u);
  EXPECT_EQ(t.a.countLines("event 0 exhausted"), 1u);
  // Nothing to pick from: the toast, nothing else.
  t.a.play(
      R"({"range": "self", "onUse": {"action": "rehand", "target": "trash", "amount": 1, "filter": ["ctype", 5, true]}})",
      t.a.hero(), t.a.hero());
  // The exhaust pile holds one card, but its ctype is 2 and the filter wants 5. An empty choice
  // opens no window, so no answer is needed.
  EXPECT_EQ(t.a.toasts().back(), "nothing_to_pick_from");
  EXPECT_FALSE(t.a.b().windowOpen());
}

// The battle starts with 3 energy. A card of cost 2 gives 3 + 2 = 5, and an "x" card gives back as
// much as there is, 3 + 3 = 6. The energyTemp of 0 does not lower the refund.
TEST(CardActions, RefundOfAnXCardDoublesTheEnergy) {
  for (const char* cost : {"\"x\"", "2"}) {
    SCOPED_TRACE(cost);
    Arena a;
    a.start();
    // The only card in the hand, so the pick of one needs no window and the refund can be checked
    // without settle().
    a.give(std::string(R"({"tag": "Pick", "ctype": 2, "energyTemp": 0, "energy": )") + cost + "}");
    a.play(R"({"range": "self", "onUse": {"action": "exhaust", "target": "hand", "amount": 1, "refund": true}})",
           a.hero(), a.hero());
    EXPECT_EQ(a.b().energy, std::string(cost) == "2" ? 5 : 6);
  }
}

TEST(CardActions, RecordActionsChangeOnlyBattleCards) {
  Arena a;
  // Added before start(), so the card belongs to the run's deck and the battle draws its own copy
  // of it. As the only card, it is the one drawCards brings to the hand.
  a.card(R"({"tag": "Grower", "ctype": 2, "energy": 1, "range": "self", "armor": 2,
             "onUse": {"action": "plus", "target": "armor", "val": 2, "permanent": true}})");
  a.start();
  bt::drawCards(a.b(), 1);
  bt::CardId id = a.b().piles.hand.at(0).id;
  EXPECT_EQ(bt::tryPlay(a.b(), id, a.hero()), bt::PlayResult::Played);
  // 2 + 2 = 4 on the battle copy. The permanent flag makes the same change to the card in the
  // run's deck, which is read at index 1, the first.
  EXPECT_EQ(a.cardRec(id)->num("armor"), 4);
  EXPECT_EQ(a.run->tbl("deck")->at(1).tablePtr()->num("armor"), 4);
  // A card made in the battle has no run-deck card: only the battle card changes.
  bt::CardId made = a.give(R"({"tag": "Made", "ctype": 2, "energy": 0, "range": "self", "armor": 1,
                               "onUse": {"action": "minus", "target": "armor", "val": 5, "min": 1}})");
  EXPECT_EQ(bt::tryPlay(a.b(), made, a.hero()), bt::PlayResult::Played);
  // 1 - 5 would be -4; the "min" of 1 stops it there.
  EXPECT_EQ(a.cardRec(made)->num("armor"), 1);
  // A shared record (an enemy move, a potion) is left alone.
  vm::TableRef move = rec(R"({"range": "enemy", "dmg": 6, "onUse": {"action": "plus", "target": "dmg", "val": 3}})");
  bt::UnitId foe = a.enemy(50);
  bt::playCard(a.b(), move, a.hero(), foe, true, true);
  EXPECT_EQ(move->num("dmg"), 6);
  // A permanent change keeps the cost of the run-deck card in 0..9, as the battle copy's.
  bt::handleCardsAttrsManipulations(a.b(), a.cardRec(id), *rec(R"({"energy": -5, "permanent": true})"), a.hero(),
                                    a.hero());
  EXPECT_EQ(a.cardRec(id)->num("energy"), 0);
  EXPECT_EQ(a.run->tbl("deck")->at(1).tablePtr()->num("energy"), 0);
  bt::handleCardsAttrsManipulations(a.b(), a.cardRec(id), *rec(R"({"energy": 30, "permanent": true})"), a.hero(),
                                    a.hero());
  EXPECT_EQ(a.cardRec(id)->num("energy"), 9);
  EXPECT_EQ(a.run->tbl("deck")->at(1).tablePtr()->num("energy"), 9);
  // "play": a record applied to the target.
  a.play(R"({"range": "enemy", "onUse": {"action": "play", "play": {"dmg": 7}}})", foe, a.hero());
  EXPECT_EQ(a.hp(foe), 43);
}

// "value" says whether the named type or tag must match (true) or must not (false). The onCount
// record is applied once for each card that qualifies.
TEST(HandActions, DiscardOrExhaustByTypeWithARecordPerCard) {
  struct Case {
    const char* name;
    const char* hand;
    Names left, draw;
    double block;
  };
  // The block shows the count: two non-attacks at 2 armor give 4, one attack gives 1, and three
  // counted cards give 3. The played card is not among them, or the last would be 4. "count" moves
  // nothing, and the case by tag has no onCount, so its block stays 0.
  const Case cases[] = {
      {"exhaust every non-attack", R"({"action": "exhaust", "ctype": 1, "value": false, "onCount": {"armor": 2}})",
       {"h2"}, {"x1", "x2"}, 4},
      {"discard the attacks", R"({"action": "discard", "ctype": 1, "value": true, "onCount": {"armor": 1}})",
       {"h1", "h3"}, {"x1", "x2", "h2"}, 1},
      {"by tag", R"({"action": "discard", "tag": "h3", "value": true})", {"h1", "h2"}, {"x1", "x2", "h3"}, 0},
      {"every card, only counted", R"({"action": "count", "ctype": "all", "value": false, "onCount": {"armor": 1}})",
       {"h1", "h2", "h3"}, {"x1", "x2"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table3 t(3);
    bt::CardId played = t.a.give(std::string(R"({"tag": "P", "ctype": 2, "energy": 0, "range": "self", "hand": )") +
                                 c.hand + "}");
    EXPECT_EQ(bt::tryPlay(t.a.b(), played, t.a.hero()), bt::PlayResult::Played);
    t.a.settle();
    EXPECT_EQ(t.pile(bt::Pile::Hand), c.left);
    Names draw = c.draw;
    // The played card reaches the discard pile after the cards its own action discarded, so it
    // stands last.
    draw.push_back("P");
    EXPECT_EQ(t.pile(bt::Pile::Draw), draw);
    EXPECT_EQ(t.a.stat(t.a.hero(), "armor"), c.block);
  }
}

TEST(ConditionLists, PurgeAddAndPlay) {
  // Two of the three conditions carry the voodoo mark, and "weak" does not. The lists below select
  // by that mark, so "weak" shows that the others are left alone. The hero's hp is set before
  // start().
  auto arena = [](Arena& a) {
    a.con("doll", R"({"voodoo": true, "onExpire": {"range": "self", "heal": 1}})");
    a.con("pin", R"({"voodoo": true, "play": {"range": "enemy", "dmg": 1, "dtype": 3}})");
    a.con("weak");
    a.run->set("hp", 50);
    a.start();
  };
  {  // purge with onStack: 3 stacks, 3 plays after the stack was cleared; onCount once per condition
    Arena a;
    arena(a);
    bt::UnitId foe = a.enemy(100);
    a.set(foe, "doll", 3);
    a.set(foe, "pin", 2);
    a.set(foe, "weak", 2);
    a.play(R"({"range": "enemy", "onConditions": {"attr": "voodoo", "val": true, "action": "purge",
               "onStack": {"dmg": 1, "dtype": 3}, "onCount": {"dmg": 10, "dtype": 3}}})",
           foe, a.hero());
    EXPECT_EQ(a.stat(foe, "doll"), 0);
    EXPECT_EQ(a.stat(foe, "pin"), 0);
    EXPECT_EQ(a.stat(foe, "weak"), 2);
    // Two purged conditions at 10 give 20, and their 3 + 2 stacks at 1 give 5. Both records strike
    // the foe the card was aimed at.
    EXPECT_EQ(a.hp(foe), 100 - 20 - 5);
    EXPECT_EQ(a.hp(foe), 75);
    EXPECT_EQ(a.countLines("hp 1 1 heal"), 0u);  // onExpire plays on the examined unit, full HP
  }
  {  // add, on the source; and play with the stack count
    Arena a;
    arena(a);
    bt::UnitId foe = a.enemy(100);
    a.set(a.hero(), "pin", 2);
    // The card is aimed at the foe, but the range "self" inside onConditions makes the hero's
    // conditions the ones examined. The hero's pin goes from 2 to 2 + 3 = 5.
    a.play(
        R"({"range": "enemy", "onConditions": {"range": "self", "attr": "voodoo", "val": true, "action": "add", "add": 3}})",
        foe, a.hero());
    EXPECT_EQ(a.stat(a.hero(), "pin"), 5);
    a.play(R"({"range": "enemy", "onConditions": {"range": "self", "attr": "voodoo", "val": true, "action": "play"}})",
           foe, a.hero());
    // Pin's own record deals 1 to an enemy and is played with its 5 stacks: 100 - 5 = 95. The hero
    // holds no doll, so nothing else is played.
    EXPECT_EQ(a.hp(foe), 95);
  }
}

// Each case is checked twice: by a direct call, and through a played card whose branch leaves a
// visible mark, 3 armor on the hero if the test holds or 1 damage to the foe if it does not.
TEST(IfStatements, TestsAndBranches) {
  struct Case {
    const char* name;
    const char* test;   // the if-record's tests
    const char* foe;    // the foe's stacks ("hp" too)
    bool holds;
  };
  // Several tests in one record are not joined by "and". Poison 5 with hp 60 fails on hpLess 50,
  // while hp 50 without poison passes, so the later test replaces the earlier result. Both upper
  // hp limits include the limit itself: 50 passes hpLess 50, and 30 passes hpLessEx 30.
  const Case cases[] = {
      {"a stat held", R"({"condition": "weak"})", R"({"weak": 1})", true},
      {"a stat not held", R"({"condition": "weak"})", "{}", false},
      {"more than", R"({"condition": "weak", "more": 1})", R"({"weak": 1})", false},
      {"equal to", R"({"condition": "weak", "val": 2})", R"({"weak": 2})", true},
      {"czero", R"({"czero": "weak"})", "{}", true},
      {"the last test decides", R"({"condition": "poison", "hpLess": 50})", R"({"poison": 5, "hp": 60})", false},
      {"hp at most half, poison or not", R"({"condition": "poison", "hpLess": 50})", R"({"hp": 50})", true},
      {"hpLessEx", R"({"hpLessEx": 30})", R"({"hp": 30})", true},
      {"hpMore", R"({"hpMore": 90})", R"({"hp": 89})", false},
      {"an intent of a unit without intents leaves the result", R"({"condition": "weak", "intend": "dmg"})",
       R"({"weak": 1})", true},
      {"only an intent: false", R"({"intend": "dmg"})", "{}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.con("weak").con("poison").con("vulnerable");
    a.start();
    bt::UnitId foe = a.enemy(100);
    vm::TableRef setup = rec(c.foe);
    for (const auto& [k, v] : setup->fields()) {
      // hp is a field of the unit's record and not a stack of a condition, so it is written there
      // directly.
      if (k.str() == "hp")
        a.b().unit(foe).record->set("hp", v);
      else
        a.set(foe, k.str(), v.asNumber());
    }
    EXPECT_EQ(bt::tryIfStatement(a.b(), *rec(c.test), foe), c.holds);
    std::string json = c.test;
    // Drops the closing brace of the test so that "play" and "otherwise" can be added to the same
    // object. Each test string must therefore end with that brace.
    json.pop_back();
    a.play(R"({"range": "enemy", "ifEnemy": )" + json +
               R"(, "play": {"range": "self", "armor": 3}, "otherwise": {"dmg": 1, "dtype": 3}}})",
           foe, a.hero());
    // The hp the foe had when the card was played: the case's own value, or the full 100.
    double hpBefore = setup->has("hp") ? setup->num("hp") : 100;
    EXPECT_EQ(a.stat(a.hero(), "armor"), c.holds ? 3 : 0);
    EXPECT_EQ(a.hp(foe), c.holds ? hpBefore : hpBefore - 1);
  }
  // A unit showing intents: the flag decides; ifSelf tests the source first.
  Arena a;
  a.con("weak");
  a.start();
  bt::UnitId foe = a.enemy(100);
  // Once a unit shows intents, the test looks for the named one in its list: armor alone fails for
  // "dmg", and adding dmg makes it pass.
  a.b().unit(foe).hasIntends = true;
  a.b().unit(foe).intends = {vm::Key("armor")};
  EXPECT_FALSE(bt::tryIfStatement(a.b(), *rec(R"({"intend": "dmg"})"), foe));
  a.b().unit(foe).intends.push_back(vm::Key("dmg"));
  EXPECT_TRUE(bt::tryIfStatement(a.b(), *rec(R"({"intend": "dmg"})"), foe));
  a.b().unit(foe).dead = true;
  EXPECT_TRUE(bt::tryIfStatement(a.b(), *rec(R"({"condition": "dead", "val": true})"), foe));
  // The foe is brought back before the next card is aimed at it.
  a.b().unit(foe).dead = false;
  a.play(
      R"({"range": "enemy", "ifSelf": {"czero": "weak", "play": {"weak": 1}}, "ifEnemy": {"condition": "weak", "play": {"dmg": 2, "dtype": 3}}})",
      foe, a.hero());
  a.settle();
  EXPECT_EQ(a.stat(foe, "weak"), 1);  // ifSelf's branch (to the target); ifEnemy saw no weak yet
  EXPECT_EQ(a.hp(foe), 100);
}

}  // namespace
