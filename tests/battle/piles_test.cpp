// The battle piles: the draw pile from the run deck, drawing, refills, the
// hand's events, moves and where a card goes when it leaves the hand.
#include <gtest/gtest.h>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

// Cards of the run deck named c1..cn (ctype 2, cost 1) plus `extra` members.
Arena& deckOf(Arena& a, int n, const std::string& extra = "") {
  // The cards enter the run deck in order, so the last one, c<n>, is on top of the draw pile and
  // is drawn first.
  for (int i = 1; i <= n; ++i)
    a.card(R"({"tag": "c)" + std::to_string(i) + R"(", "ctype": 2, "energy": 1)" + (extra.empty() ? "" : ", " + extra) +
           "}");
  return a;
}

// Tags in pile order, from the bottom to the top, so a whole pile can be compared in one check.
std::vector<std::string> tags(const std::vector<bt::Card>& pile) {
  std::vector<std::string> out;
  for (const auto& c : pile) out.push_back(c.rec->str("tag"));
  return out;
}

// Covers what is shared between the run deck and the battle and what is not: counters are written
// to the run's own cards, while the battle plays with copies.
TEST(Piles, DrawPileCopiesTheRunDeck) {
  Arena a;
  deckOf(a, 3);
  vm::TableRef runDeck = a.run->tbl("deck");
  // Given before the start to show that an existing count survives, while the missing one on c1 is
  // filled with 1.
  runDeck->writable(runDeck->at(2))->set("times", 2);
  a.start();
  auto& deck = a.b().piles.deck;
  EXPECT_EQ(tags(deck), (std::vector<std::string>{"c1", "c2", "c3"}));
  const vm::Table& run1 = *a.run->tbl("deck")->at(1).asTable();
  EXPECT_EQ(run1.num("tempID"), 1);
  EXPECT_EQ(run1.num("times"), 1);  // written into the run deck
  EXPECT_EQ(a.run->tbl("deck")->at(2).asTable()->num("times"), 2);
  // Different records, not two references to one; otherwise the dead mark set below would follow
  // the card out of the battle.
  EXPECT_NE(deck[0].rec.get(), a.run->tbl("deck")->at(1).tablePtr());
  EXPECT_EQ(deck[0].rec->str("id"), "c1");
  deck[0].rec->set("dead", true);  // marks stay on the battle copy
  EXPECT_FALSE(run1.has("dead"));
}

TEST(Piles, DrawTakesTheTopAndRefillsFromTheDiscardPile) {
  Arena a;
  deckOf(a, 4).start();
  a.b().log.traceTriggers = true;
  auto& p = a.b().piles;
  // `deck` is the draw pile and `draw` the discard pile. These two lines put all four cards in the
  // discard pile, which forces a refill at the next draw.
  p.draw = p.deck;
  p.deck.clear();
  bt::drawCard(a.b());
  EXPECT_EQ(a.countLines("event 0 shuffle"), 1u);
  EXPECT_EQ(p.hand.size(), 1u);
  // Four cards were shuffled back and one of them drawn.
  EXPECT_EQ(p.deck.size(), 3u);
  EXPECT_TRUE(p.draw.empty());
  // Both piles empty: nothing drawn, yet the refill and its event happen.
  p.deck.clear();
  bt::drawCard(a.b());
  EXPECT_EQ(p.hand.size(), 1u);
  EXPECT_EQ(a.countLines("event 0 shuffle"), 2u);
}

// The relic's draw runs inside the shuffle event of the first draw. If it shuffled the empty piles
// again, it would set itself off without end, so exactly one shuffle is expected.
TEST(Piles, DrawAnsweringTheShuffleOfEmptyPilesEnds) {
  // A relic that draws on every shuffle, with both piles empty.
  Arena a;
  a.relic("Wind Chime", R"({"event": "shuffle", "play": {"range": "self", "draw": 1}})").start();
  a.b().log.traceTriggers = true;
  bt::drawCard(a.b());
  EXPECT_EQ(a.countLines("event 0 shuffle"), 1u);
  EXPECT_FALSE(a.b().limitHit(bt::LimitKind::DispatchDepth));
  EXPECT_EQ(a.services.count("bug"), 0u);
  // With cards to refill from, the answer's draw takes one of them.
  Arena c;
  deckOf(c, 3).relic("Wind Chime", R"({"event": "shuffle", "play": {"range": "self", "draw": 1}})").start();
  auto& p = c.b().piles;
  p.draw = p.deck;
  p.deck.clear();
  bt::drawCard(c.b());
  // One card from the relic's draw and one from the draw that caused the shuffle.
  EXPECT_EQ(p.hand.size(), 2u);
}

// No count means the turn's own draw of 5, which adds drawPowerStart on turn 1: 5 + 2 = 7. A given
// count gets no such bonus. Any number of drawless stacks takes one card: 2 with three stacks
// still draws 1.
TEST(Piles, DrawCountTable) {
  struct Case {
    const char* name;
    int turn, drawPowerStart;
    std::optional<int> count;
    double drawless;
    std::size_t drawn;
  };
  const Case cases[] = {
      {"turn draw", 2, 2, std::nullopt, 0, 5},
      {"turn 1 adds the start bonus", 1, 2, std::nullopt, 0, 7},
      {"an effect's draw on turn 1", 1, 2, 2, 0, 2},
      {"drawless takes exactly one", 2, 0, 2, 3, 1},
      {"drawless on the turn draw", 2, 0, std::nullopt, 1, 4},
      {"drawless on one card", 2, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.run->set("drawPowerStart", c.drawPowerStart);
    // Ten cards cover the largest draw of 7, so no row runs into a refill.
    deckOf(a, 10).con("drawless").start();
    a.b().turn = c.turn;
    a.set(a.hero(), "drawless", c.drawless);
    bt::drawCards(a.b(), c.count);
    EXPECT_EQ(a.b().piles.hand.size(), c.drawn);
  }
}

// c8 to c10 lie above the innate cards and have to be passed over. Five of the seven innate ones
// are taken from the top down, and the cards left behind keep their order.
TEST(Piles, InnateDrawTakesTheTopmostInnateCards) {
  Arena a;
  for (int i = 1; i <= 10; ++i)
    a.card(R"({"tag": "c)" + std::to_string(i) + R"(", "ctype": 2)" + (i <= 7 ? R"(, "innate": true)" : "") + "}");
  a.start();
  bt::drawCards(a.b(), 5, true);
  EXPECT_EQ(tags(a.b().piles.hand), (std::vector<std::string>{"c7", "c6", "c5", "c4", "c3"}));
  EXPECT_EQ(tags(a.b().piles.deck), (std::vector<std::string>{"c1", "c2", "c8", "c9", "c10"}));
}

// The cost is random, so the test checks its range. It starts as "x" to show that even a cost that
// is no number is replaced by one.
TEST(Piles, ConfusedDrawGivesACostFromZeroToFour) {
  Arena a;
  a.card(R"({"tag": "blast", "ctype": 1, "energy": "x"})").con("confuse").start();
  a.set(a.hero(), "confuse", 1);
  bt::drawCard(a.b());
  vm::Value cost = a.b().piles.hand[0].rec->get("energy");
  ASSERT_TRUE(cost.isNumber());
  EXPECT_GE(cost.asNumber(), 0);
  EXPECT_LE(cost.asNumber(), 4);
}

TEST(Piles, OnlyKeepZeroMarksCostlyCardsDead) {
  Arena a;
  a.card(R"({"tag": "free", "ctype": 2, "energy": 0})").card(R"({"tag": "dear", "ctype": 3, "energy": 2})").start();
  // The last argument is the rule under test: drawn cards that cost more than 0 are marked dead,
  // and the next cleanHand throws them out.
  bt::drawCards(a.b(), 2, false, nullptr, true);
  auto& hand = a.b().piles.hand;
  ASSERT_EQ(hand.size(), 2u);
  EXPECT_TRUE(hand[0].rec->flag("dead"));  // "dear", a power, on top
  EXPECT_FALSE(hand[1].rec->flag("dead"));
  bt::cleanHand(a.b());
  // A power marked dead by a draw rule reaches the discard pile.
  EXPECT_EQ(tags(a.b().piles.draw), (std::vector<std::string>{"dear"}));
  // The mark is cleared on arrival; a card still carrying it would be thrown out again after its
  // next draw.
  EXPECT_FALSE(a.b().piles.draw[0].rec->flag("dead"));
}

TEST(Piles, WhereALeavingCardGoes) {
  struct Case {
    const char* name;
    const char* card;
    // Kept apart from the dead mark, because a power leaves the battle only when it was really
    // played.
    bool played;
    double rebound;
    bt::Pile expected;  // None: it leaves the battle
  };
  // The rows also set precedence: exhausted goes before rebound, and retain holds a card only
  // while it has not been played.
  const Case cases[] = {
      {"played power leaves the battle", R"({"ctype": 3, "dead": true})", true, 0, bt::Pile::None},
      {"power marked dead by a hand action", R"({"ctype": 3, "dead": true})", false, 0, bt::Pile::Draw},
      {"played attack", R"({"ctype": 1, "dead": true})", true, 0, bt::Pile::Draw},
      {"exhausted", R"({"ctype": 1, "dead": true, "exhausted": true})", true, 1, bt::Pile::Trash},
      {"rebound", R"({"ctype": 1, "dead": true})", true, 1, bt::Pile::Deck},
      {"retained", R"({"ctype": 1, "retain": true})", false, 1, bt::Pile::Hand},
      {"a played retain card is not retained", R"({"ctype": 1, "retain": true, "dead": true})", true, 0,
       bt::Pile::Draw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.con("rebound").start();
    a.set(a.hero(), "rebound", c.rebound);
    // The card is made but put in no pile, so wherever it is found afterwards is the work of
    // handlePlayedCard.
    bt::Card card = bt::makeCard(a.b(), rec(c.card));
    card.played = c.played;
    bt::handlePlayedCard(a.b(), card);
    bt::Pile where;
    bt::Card* found = a.b().piles.find(card.id, &where);
    // For the played power this expects find to report None when no pile holds the card.
    EXPECT_EQ(where, c.expected);
    if (found) {
      EXPECT_FALSE(found->rec->flag("dead"));
    }
    // A rebound stack is spent only when it redirects a card; the exhausted and the retained card
    // leave it at 1.
    bool usedRebound = c.expected == bt::Pile::Deck;
    EXPECT_EQ(a.stat(a.hero(), "rebound"), usedRebound ? 0 : c.rebound);
  }
}

// One hand holds every way a card can end the turn, because the outcomes affect each other: the
// rebound stack must pass over the held, retained and exhausted cards and catch the plain one.
TEST(Piles, EndOfTurnDiscard) {
  Arena a;
  a.con("retainhand").con("cheapretainer").con("rebound");
  a.card(R"({"tag": "keep1", "ctype": 2, "energy": 3, "retain": true})")
      .card(R"({"tag": "ghost", "ctype": 2, "ethereal": true, "onTurn": {"range": "self", "dex": 1}})")
      .card(R"({"tag": "held", "ctype": 2, "ethereal": true, "hold": true})")
      .card(R"({"tag": "keep2", "ctype": 2, "energy": "x", "tempRetain": true})")
      .card(R"({"tag": "plain", "ctype": 2})")
      .start();
  a.b().log.traceTriggers = true;
  bt::drawCards(a.b(), 5);  // hand: plain, keep2, held, ghost, keep1
  a.set(a.hero(), "cheapretainer", 2);
  a.set(a.hero(), "rebound", 1);
  bt::discardHand(a.b());
  auto& p = a.b().piles;
  // Retained cards come back in reverse hand order, after the held card.
  EXPECT_EQ(tags(p.hand), (std::vector<std::string>{"held", "keep1", "keep2"}));
  // The mark is used up, so it keeps the card for one turn, even though the card is ethereal.
  EXPECT_FALSE(p.hand[0].rec->has("hold"));
  EXPECT_EQ(p.hand[1].rec->num("energy"), 1);        // 3 - 2
  EXPECT_EQ(p.hand[2].rec->str("energy"), "x");      // an X cost stays
  EXPECT_FALSE(p.hand[2].rec->has("tempRetain"));
  EXPECT_EQ(tags(p.trash), (std::vector<std::string>{"ghost"}));
  EXPECT_EQ(a.stat(a.hero(), "dex"), 1);  // its onTurn played
  EXPECT_EQ(a.countLines("event 0 exhausted"), 1u);
  // Rebound catches the first card that goes towards the discard pile.
  EXPECT_EQ(tags(p.deck), (std::vector<std::string>{"plain"}));
  // The plain card was the only one bound for the discard pile and rebound sent it to the draw
  // pile, so nothing was discarded.
  EXPECT_EQ(a.countLines("event 0 discard"), 0u);

  // With retainhand nothing leaves and no onTurn plays.
  a.set(a.hero(), "retainhand", 1);
  bt::Card c = bt::makeCard(a.b(), rec(R"({"tag": "ghost2", "ethereal": true, "onTurn": {"range": "self", "dex": 1}})"));
  bt::addCardToHand(a.b(), c);
  bt::discardHand(a.b());
  // The three cards kept before plus ghost2, which is ethereal and would otherwise be exhausted.
  EXPECT_EQ(p.hand.size(), 4u);
  EXPECT_EQ(a.stat(a.hero(), "dex"), 1);
}

TEST(Piles, MovingAHandCardToTheDiscardPileFiresItsHooks) {
  Arena a;
  a.card(R"({"tag": "tossed", "ctype": 2, "onDiscard": {"range": "self", "dex": 2}})").start();
  a.b().log.traceTriggers = true;
  bt::drawCard(a.b());
  // A copy of the card, since the move takes it out of the hand while its id is still needed
  // below.
  bt::Card c = a.b().piles.hand[0];
  bt::moveCardTo(a.b(), c, bt::Pile::Draw);
  EXPECT_EQ(tags(a.b().piles.draw), (std::vector<std::string>{"tossed"}));
  EXPECT_EQ(a.stat(a.hero(), "dex"), 2);
  EXPECT_EQ(a.countLines("event 0 discard"), 1u);
  // From another pile: no hooks. A card in no pile is still put there.
  bt::moveCardTo(a.b(), c, bt::Pile::Trash);
  bt::moveCardTo(a.b(), bt::makeCard(a.b(), rec(R"({"tag": "new"})")), bt::Pile::Trash);
  EXPECT_EQ(tags(a.b().piles.trash), (std::vector<std::string>{"tossed", "new"}));
  // Still 2: onDiscard did not play again on the way from the discard pile to the exhausted cards.
  EXPECT_EQ(a.stat(a.hero(), "dex"), 2);
}

TEST(Piles, HandEventsOfAnAddedCard) {
  Arena a;
  a.card(R"({"tag": "Twin", "ctype": 1, "lvl": 1})")
      .card(R"({"tag": "Twin", "ctype": 1})")
      .card(R"({"tag": "Twin", "ctype": 1, "lvl": 2})")
      .start();
  bt::drawCards(a.b(), 3);
  // Switched on after the three draws, so their own events do not mix with those of the added
  // card.
  a.b().log.traceTriggers = true;
  bt::addCardToHand(a.b(), bt::makeCard(a.b(), rec(R"({"tag": "Twin", "ctype": 1})")));
  // The order counts: first the card's tag, then its type, then one event for each matching card.
  // Three Twins are in the hand but two events are expected, so the level takes part in the match.
  std::vector<std::string> expected = {"event 0 Twin 0", "event 0 addedCtype1 0", "event 0 samecardinhand 0",
                                       "event 0 samecardinhand 0"};
  EXPECT_EQ(a.lines("event "), expected);
  EXPECT_EQ(a.b().piles.hand.size(), 4u);
}

TEST(Piles, StoredInTheRunRecord) {
  Arena a;
  deckOf(a, 3).start();
  bt::drawCard(a.b());
  bt::storePilesInRun(a.b());
  vm::TableRef game = a.run->tbl("game");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->tbl("deck")->size(), 2u);
  EXPECT_EQ(game->tbl("hand")->size(), 1u);
  // The stored hand refers to the very record the battle uses, not to a copy, so a later change to
  // that card shows in the run record too.
  EXPECT_EQ(game->tbl("hand")->at(1).tablePtr(), a.b().piles.hand[0].rec.get());
}

}  // namespace
