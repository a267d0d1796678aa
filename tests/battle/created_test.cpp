// Cards brought into the battle (added by tag and by record, created,
// wounds, a reward card), chained records (a card from the draw pile, a
// chance, a choice of records), potions, leaving and arriving combatants,
// orbs through their hooks, and the caps on numbers from data.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "arena.h"
#include "content/card_obj.h"

namespace {

using namespace vmtest;

// The same record goes into the catalogue's list and into its index by tag. A card entered in just
// one of them would leave the two disagreeing about what exists.
void catalogueCard(Arena& a, const std::string& json) {
  vm::TableRef c = rec(json);
  a.cat.cards->push(c);
  a.cat.cards_indexes->set(vm::Key(c->str("tag")), c);
}

// The set is chosen so that filters give known answers: four red cards above rarity 0 (Spark,
// Guard, Bulwark, Rage), one red card at rarity 0 (Basic), one green card (Leaf) and a Wound of
// class negative. Adding another red card above rarity 0 changes the candidate sets, the uniform
// odds and the hand count in the caps test. It returns the arena so that start() can be chained,
// and the tests call it before the battle starts.
Arena& withCards(Arena& a) {
  catalogueCard(a, R"({"tag": "Wound", "class": "negative", "ctype": 4, "playable": "unplayable"})");
  catalogueCard(
      a,
      R"({"tag": "Spark", "class": "red", "rarity": 1, "ctype": 1, "energy": 1, "range": "enemy", "dmg": 3, "onUpgrade": {"dmg": 5}})");
  catalogueCard(
      a, R"({"tag": "Guard", "class": "red", "rarity": 1, "ctype": 2, "energy": 1, "range": "self", "armor": 3})");
  catalogueCard(
      a, R"({"tag": "Bulwark", "class": "red", "rarity": 2, "ctype": 2, "energy": 2, "range": "self", "armor": 8})");
  catalogueCard(a, R"({"tag": "Basic", "class": "red", "rarity": 0, "ctype": 2, "energy": 1})");
  catalogueCard(a, R"({"tag": "Rage", "class": "red", "rarity": 3, "ctype": 3, "energy": 1, "range": "self"})");
  catalogueCard(a, R"({"tag": "Leaf", "class": "green", "rarity": 1, "ctype": 2, "energy": 1, "range": "self"})");
  return a;
}

// Keeps the order of the pile, so comparing the result with a list checks positions as well as
// contents.
std::vector<std::string> tags(const std::vector<bt::Card>& pile) {
  std::vector<std::string> out;
  for (const auto& c : pile) out.push_back(c.rec->str("tag"));
  return out;
}

TEST(AddedCards, ByTagIntoThePiles) {
  Arena a;
  withCards(a).start();
  // Trigger tracing goes on before the play, because the count of zero event lines further down
  // means something only if events are being logged.
  a.b().log.traceTriggers = true;
  // The raw literal leaves the JSON string open and the tail closes it, giving {"tag": "h0"} up to
  // {"tag": "h2"}.
  for (int i = 0; i < 3; ++i) a.give(R"({"tag": "h)" + std::to_string(i) + "\"}");
  a.give(R"({"tag": "d"})", bt::Pile::Deck);
  a.play(R"({"range": "self", "addCards": {"deck": ["Spark"], "draw": ["Guard", "Nothing"], "hand": ["Spark"]}})",
         a.hero(), a.hero());
  // The card "d" given above plus the added Spark.
  EXPECT_EQ(a.b().piles.deck.size(), 2u);
  EXPECT_EQ(a.countLines("card 0 deck->deck shuffled"), 1u);  // a deck list leaves the draw pile shuffled
  EXPECT_EQ(tags(a.b().piles.draw), std::vector<std::string>{"Guard"});  // a tag naming no card is skipped
  EXPECT_EQ(a.b().piles.hand.back().rec->str("tag"), "Spark");
  EXPECT_EQ(a.countLines("event 0 Spark"), 0u);  // no hand events
  // With `shuffle`: each new hand card below the top, never last.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    // A fresh arena per seed, since a single run could put the card in an allowed place by luck.
    Arena s;
    withCards(s).start(seed);
    for (int i = 0; i < 3; ++i) s.give(R"({"tag": "h)" + std::to_string(i) + "\"}");
    s.play(R"({"range": "self", "addCards": {"hand": ["Spark"], "shuffle": true}})", s.hero(), s.hero());
    auto hand = tags(s.b().piles.hand);
    ASSERT_EQ(hand.size(), 4u);
    EXPECT_NE(hand.back(), "Spark") << seed;
    // With index 3 ruled out as well, Spark can only be at index 0 or 1 of the four cards.
    EXPECT_NE(hand[2], "Spark") << seed;
  }
  // Upgraded when asked or while the hero holds upgradenewtempcards; only for the hero's records.
  Arena u;
  withCards(u).start();
  bt::UnitId foe = u.enemy(50);
  // The stack alone asks for the upgrade here: the record played next has no upgrade field of its
  // own.
  u.set(u.hero(), "upgradenewtempcards", 1);
  u.play(R"({"range": "self", "addCards": {"hand": ["Spark"]}})", u.hero(), u.hero());
  // Spark's onUpgrade replaces the damage of 3 with 5.
  EXPECT_EQ(u.b().piles.hand.back().rec->num("dmg"), 5);
  // The same record played by the enemy adds nothing, so the hand keeps the one Spark from the
  // hero's play.
  bt::playCard(u.b(), rec(R"({"range": "self", "addCards": {"hand": ["Spark"]}})"), foe, foe, false, false);
  EXPECT_EQ(u.b().piles.hand.size(), 1u);
}

TEST(AddedCards, WoundsAndRecords) {
  Arena a;
  withCards(a).start();
  a.b().log.traceTriggers = true;
  a.play(R"({"range": "self", "woundsToDeck": 2, "woundsToHand": 1})", a.hero(), a.hero());
  EXPECT_EQ(tags(a.b().piles.deck), (std::vector<std::string>{"Wound", "Wound"}));
  EXPECT_EQ(tags(a.b().piles.hand), std::vector<std::string>{"Wound"});
  EXPECT_EQ(a.countLines("event 0 Wound"), 1u);  // into the hand with its events
  // Ready records are copied: a record of the data never becomes a battle card.
  vm::TableRef play = rec(R"({"range": "self", "addCardsObj": {"hand": [{"tag": "Ready", "ctype": 2}]}})");
  // This play parses its own record from text. The next one uses a record the test holds on to, so
  // that its inner card can be looked at afterwards.
  a.play(R"({"range": "self", "addCardsObj": {"hand": [{"tag": "Ready", "ctype": 2}]}})", a.hero(), a.hero());
  bt::playCard(a.b(), play, a.hero(), a.hero(), false, false);
  // One Wound from the first play and one Ready card from each of the two plays.
  EXPECT_EQ(a.b().piles.hand.size(), 3u);
  // Table lists count from 1, so at(1) is the only entry. If the battle had taken that table
  // itself as its card, changes made during the fight would reach the data.
  EXPECT_FALSE(a.b().isCardRecord(play->tbl("addCardsObj")->tbl("hand")->at(1).tablePtr()));
}

TEST(CreatedCards, CandidatesAndTheirFinish) {
  // One row per way of choosing candidates. The field made is an exact count, while possible is an
  // upper bound on which tags may turn up.
  struct Case {
    const char* name;
    const char* record;
    // Used as a set: the test looks only at whether a tag is present, and the numbers are never
    // read.
    std::map<std::string, int> possible;  // tags that may be made
    std::size_t made;
  };
  // The first row asks for two cards but Rage is the only one with ctype 3, so one is made and not
  // the same card twice. In the third row the class "any" on the outer record wins over "green"
  // inside create. Basic is reachable by its tag although the draw by class leaves out rarity 0.
  const Case cases[] = {
      {"two powers asked, one there", R"({"create": {"count": 2, "attr": "ctype", "val": 3}})", {{"Rage", 1}}, 1},
      {"any card of the class above rarity 0",
       R"({"create": {"count": 1}})",
       {{"Spark", 1}, {"Guard", 1}, {"Bulwark", 1}, {"Rage", 1}},
       1},
      {"a record of class any draws from the hero's class",
       R"({"class": "any", "create": {"count": 3, "class": "green"}})",
       {{"Spark", 1}, {"Guard", 1}, {"Bulwark", 1}, {"Rage", 1}},
       3},
      {"another class", R"({"create": {"count": 1, "class": "green"}})", {{"Leaf", 1}}, 1},
      {"by tag, rarity 0 too", R"({"create": {"count": 1, "attr": "tag", "val": "Basic"}})", {{"Basic", 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena a;
    withCards(a).start();
    a.play(c.record, a.hero(), a.hero());
    // A failed ASSERT leaves the whole test, so the rows after a wrong hand size are not run.
    ASSERT_EQ(a.b().piles.hand.size(), c.made);
    std::set<std::string> seen;
    for (const auto& card : a.b().piles.hand) {
      EXPECT_TRUE(c.possible.count(card.rec->str("tag"))) << card.rec->str("tag");
      seen.insert(card.rec->str("tag"));
    }
    // The set merges equal tags, so a size below made would mean that a candidate was created
    // twice.
    EXPECT_EQ(seen.size(), c.made);  // each candidate once
  }
  // No candidate: the toast, nothing made.
  Arena e;
  withCards(e).start();
  // No card in the catalogue has ctype 5, which leaves the candidate list empty.
  e.play(R"({"create": {"count": 1, "attr": "ctype", "val": 5}})", e.hero(), e.hero());
  EXPECT_TRUE(e.b().piles.hand.empty());
  EXPECT_EQ(e.toasts(), std::vector<std::string>{"err#cant_build_list_for_create(nil)"});
  // The finish: temporary cost, a field from the energy, a pile, the look's start point.
  Arena f;
  withCards(f).start();
  // The fields overlap on purpose to show which one wins. The upgrade alone would give a damage of
  // 5, but change then sets it to the hero's 3 energy and changeX adds 1, giving 4. The armor goes
  // the same way: 2 from change plus 1 from changeX.
  f.play(R"({"sx": 10, "sy": 20, "create": {"count": 1, "attr": "tag", "val": "Spark", "energyTemp": 0, "upgrade": true,
             "change": {"dmg": "ENERGY", "armor": 2}, "changeX": 1, "target": "draw"}})",
         f.hero(), f.hero());
  ASSERT_EQ(f.b().piles.draw.size(), 1u);
  const vm::Table& made = *f.b().piles.draw[0].rec;
  EXPECT_EQ(made.num("energyTemp"), 0);
  EXPECT_EQ(made.num("lvl"), 2);
  EXPECT_EQ(made.num("dmg"), 4);  // 3 energy + 1
  EXPECT_EQ(made.num("armor"), 3);
  EXPECT_EQ(made.num("sx"), 10);
}

TEST(CreatedCards, DrawnUniformlyAndPicked) {
  std::map<std::string, int> counts;
  // 400 seeds over four equally likely cards give about 100 each. The limits of 60 and 140 are
  // more than four standard deviations away (one is about 8.7), and the fixed seeds make the
  // result the same on each run.
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    Arena a;
    withCards(a).start(seed);
    a.play(R"({"create": {"count": 1}})", a.hero(), a.hero());
    ++counts[a.b().piles.hand.at(0).rec->str("tag")];
  }
  EXPECT_EQ(counts.size(), 4u);
  for (const auto& [tag, n] : counts) {
    EXPECT_GT(n, 60) << tag;
    EXPECT_LT(n, 140) << tag;
  }
  // Picks are positions counted from 0, so the scripted 1 means the second record on offer.
  bt::ScriptedDecisions answers(std::vector<bt::Picks>{{1}});
  Arena a;
  // Set before start(), and answers is declared before the arena that points to it, so it outlives
  // the battle.
  a.decisions = &answers;
  withCards(a).start();
  a.play(R"({"create": {"count": 3, "pick": 1}})", a.hero(), a.hero());
  ASSERT_TRUE(a.b().openWindow());
  EXPECT_EQ(a.b().openWindow()->records.size(), 3u);
  // Read while the window is still open, since settle() answers it and the offered records are
  // then out of reach.
  std::string second = a.b().openWindow()->records[1]->str("tag");
  a.settle();
  EXPECT_EQ(tags(a.b().piles.hand), std::vector<std::string>{second});
}

TEST(ChainedRecords, ChanceChoiceAndTheBottomCard) {
  int poisoned = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Arena a;
    a.con("poison").con("vulnerable");
    a.start(seed);
    bt::UnitId foe = a.enemy(50);
    // The chained record has its own range, so the poison goes to the hero while the vulnerable
    // goes to the enemy. The enemy must get its stack on each seed, whether the chance comes up or
    // not.
    a.play(R"({"range": "enemy", "vulnerable": 1, "rnd": [50, {"range": "self", "poison": 2}]})", foe, a.hero());
    a.settle();
    EXPECT_EQ(a.stat(foe, "vulnerable"), 1);
    EXPECT_EQ(a.stat(foe, "poison"), 0);
    // The comparison adds 1 or 0. At 50 percent over 40 seeds about 20 hits are expected, and the
    // limits leave a wide margin around that.
    poisoned += a.stat(a.hero(), "poison") == 2;
  }
  EXPECT_GT(poisoned, 8);
  EXPECT_LT(poisoned, 32);
  std::set<double> hits;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Arena a;
    a.start(seed);
    bt::UnitId foe = a.enemy(50);
    a.play(R"({"range": "enemy", "rndCards": [{"dmg": 1}, {"dmg": 2}, {"range": "self", "armor": 4}]})", foe, a.hero());
    // Packs the outcome into one number: damage counts as it is and armor times ten, so the three
    // choices give 1, 2 and 40. Two records applied in one play would show as another value, such
    // as 41 for damage 1 with the armor.
    hits.insert(50 - a.hp(foe) + 10 * a.stat(a.hero(), "armor"));
  }
  // Equality checks two things at once: each choice came up within 20 seeds, and no other result
  // did.
  EXPECT_EQ(hits, (std::set<double>{1, 2, 40}));
  // The bottom card of the draw pile played, then exhausted; an empty pile says so.
  Arena b;
  b.start();
  b.b().log.traceTriggers = true;
  bt::UnitId foe = b.enemy(50);
  // The pile that the comments call the draw pile is Pile::Deck; piles.draw is a separate one.
  // Given first, this card lies at the bottom.
  bt::CardId bottom = b.give(R"({"tag": "Bottom", "ctype": 1, "range": "enemy", "dmg": 4})", bt::Pile::Deck);
  b.give(R"({"tag": "Top", "ctype": 1, "range": "enemy", "dmg": 9})", bt::Pile::Deck);
  // Three are asked for and two are there: the cards hit for 4 and 9, and the third try finds the
  // pile empty and gives the single toast.
  b.play(R"({"range": "enemy", "drawPlayExhaust": 3})", foe, b.hero(), true);
  EXPECT_EQ(b.hp(foe), 50 - 4 - 9);
  EXPECT_EQ(b.where(bottom), bt::Pile::Trash);
  EXPECT_EQ(b.countLines("event 0 exhausted"), 2u);
  EXPECT_EQ(b.countLines("event 0 played_1"), 0u);  // not eventable
  EXPECT_EQ(b.toasts(), std::vector<std::string>{"deck_empty"});
}

TEST(ChainedRecords, RewardCardOnTopOfTheDrawPile) {
  // Stands in for the reward source. It logs its calls like the base class, so that count() can
  // see them, and hands out Loot0, Loot1 and so on, up to the smaller of the number asked for and
  // n.
  struct Loot : bt::RecordingServices {
    int n = 0;
    std::vector<vm::TableRef> cardLoot(int count) override {
      calls.push_back("cardLoot " + std::to_string(count));
      std::vector<vm::TableRef> out;
      for (int i = 0; i < std::min(count, n); ++i) out.push_back(rec(R"({"tag": "Loot)" + std::to_string(i) + "\"}"));
      return out;
    }
  };
  // The first window gets the second card, the next one an empty answer, which cancels it.
  bt::ScriptedDecisions answers(std::vector<bt::Picks>{{1}, {}});
  Arena a;
  a.decisions = &answers;
  a.start();
  Loot loot;
  loot.n = 3;
  // A second battle is put together by hand over the arena's catalogue and run, so that it uses
  // Loot as its services. The context holds plain pointers to loot and answers, so both must
  // outlive the battle; they are declared before it.
  bt::BattleContext ctx;
  ctx.catalogue = &a.cat;
  ctx.run = a.run;
  ctx.services = &loot;
  ctx.decisions = &answers;
  bt::Battle b(std::move(ctx));
  bt::playCard(b, rec(R"({"range": "self", "chooseOneRandom": 3})"), b.hero, b.hero, false, false);
  ASSERT_TRUE(b.openWindow());
  EXPECT_EQ(b.openWindow()->minPicks, 0);  // it may be cancelled
  b.runUntilQuiet();
  EXPECT_EQ(tags(b.piles.deck), std::vector<std::string>{"Loot1"});
  bt::playCard(b, rec(R"({"range": "self", "chooseOneRandom": 3})"), b.hero, b.hero, false, false);
  b.runUntilQuiet();  // cancelled
  EXPECT_EQ(b.piles.deck.size(), 1u);
  // With one card on offer there is nothing to choose, so it goes to the pile without a window.
  loot.n = 1;
  bt::playCard(b, rec(R"({"range": "self", "chooseOneRandom": 3})"), b.hero, b.hero, false, false);
  EXPECT_FALSE(b.openWindow());
  // New cards go to the back, which is the top of the pile.
  EXPECT_EQ(tags(b.piles.deck), (std::vector<std::string>{"Loot1", "Loot0"}));
  // A frozen source reaches for nothing.
  bt::setStack(b, b.hero, b.stats.k().frozen, 1);
  bt::playCard(b, rec(R"({"range": "self", "chooseOneRandom": 3})"), b.hero, b.hero, false, false);
  // Three earlier plays asked for loot. The count staying at 3 shows that the frozen hero's play
  // stopped before the request, not just before the card was added.
  EXPECT_EQ(loot.count("cardLoot"), 3u);
}

TEST(Potions, GivenUntilTheBeltIsFull) {
  Arena a;
  withCards(a);
  a.cat.potions->push(rec(R"({"tag": "Tonic", "ctype": "potion", "range": "self", "heal": 3})"));
  // The belt starts empty with room for two, so the first two gifts fit and the third does not.
  a.run->set("potions", rec("[]"));
  a.run->set("potions_max", 2);
  a.start();
  a.give(R"({"tag": "x"})", bt::Pile::Draw);
  // Armor, potion, created card and shuffle share one record, so the counts afterwards show which
  // steps ran before a full belt stopped it and which would have come later.
  const char* gift = R"({"range": "self", "potion": 1, "create": {"count": 1}, "shuffle": true, "armor": 1})";
  a.play(gift, a.hero(), a.hero());
  a.play(gift, a.hero(), a.hero());
  EXPECT_EQ(a.run->tbl("potions")->size(), 2u);
  EXPECT_EQ(a.b().piles.hand.size(), 2u);
  // The first shuffle has already emptied this pile of "x". Finding exactly one card at the end
  // means that "y" stayed where it was.
  a.give(R"({"tag": "y"})", bt::Pile::Draw);
  a.play(gift, a.hero(), a.hero());  // full: the rest of the record is skipped
  EXPECT_EQ(a.run->tbl("potions")->size(), 2u);
  EXPECT_EQ(a.b().piles.hand.size(), 2u);
  EXPECT_EQ(a.b().piles.draw.size(), 1u);  // no shuffle
  EXPECT_EQ(a.stat(a.hero(), "armor"), 3);  // earlier steps did apply
  EXPECT_EQ(a.toasts().back(), "too_much_potions");
}

TEST(Combatants, SummonsEscapesAndSuicide) {
  Arena a;
  a.con("minion").con("sleep");
  a.enemyRecord(R"({"tag": "Imp", "hp": 7})");
  a.start();
  bt::UnitId boss = a.enemy(60);
  // Current and maximum health now differ (45 of 60), and both differ from the Imp's own 7, so the
  // checks show that the minions copy each value from their summoner.
  a.b().unit(boss).record->set("hp", 45);
  a.play(R"({"range": "self", "summon": {"amount": 2, "list": ["Imp"], "hp": true}})", boss, boss);
  auto minions = bt::minionsOf(a.b(), bt::kEnemySide);
  ASSERT_EQ(minions.size(), 2u);
  for (bt::UnitId m : minions) {
    EXPECT_EQ(a.hp(m), 45);
    EXPECT_EQ(a.b().hpmax(m), 60);
    EXPECT_EQ(a.stat(m, "sleep"), 1);
    EXPECT_EQ(a.b().unit(m).master, boss);
    EXPECT_TRUE(a.b().unit(m).walking);
  }
  // Every free place taken: nothing more arrives.
  a.play(R"({"range": "self", "summon": {"amount": 1000000, "list": ["Imp"]}})", boss, boss);
  EXPECT_LE(a.b().units.size(), 1u + 1u + 6u);
  // The size is taken after the places have filled up, so the next summon of three must leave it
  // unchanged.
  std::size_t before = a.b().units.size();
  a.play(R"({"range": "self", "summon": {"amount": 3, "list": ["Imp"]}})", boss, boss);
  EXPECT_EQ(a.b().units.size(), before);
  // An escape: out of every target list at once, the next turn waits for the exit.
  bt::UnitId runner = minions[0];
  a.play(R"({"range": "self", "escaping": true})", runner, runner);
  EXPECT_TRUE(a.b().unit(runner).escaped);
  // The unit is gone from the list but can still be read by its id, which the check of its escaped
  // flag relies on.
  EXPECT_EQ(std::count(a.b().units.begin(), a.b().units.end(), runner), 0);
  EXPECT_EQ(a.b().gates.animations, 1);
  a.settle();
  EXPECT_EQ(a.b().gates.animations, 0);
  EXPECT_EQ(a.countLines("unit " + std::to_string(runner) + " left"), 1u);
  a.play(R"({"range": "self", "suicide": true})", boss, boss);
  EXPECT_TRUE(a.b().unit(boss).suicide);
}

TEST(Orbs, StepsReachTheOrbHooks) {
  Arena a;
  a.start();
  std::vector<std::string> calls;
  auto& h = a.b().hooks;
  h.addPet = [&](bt::Battle&, bt::UnitId, const std::string& pet) { calls.push_back("add " + pet); };
  h.evokeActive = [&](bt::Battle&, bt::UnitId, int n, bool again) {
    calls.push_back("evoke " + std::to_string(n) + (again ? " again" : ""));
  };
  h.evokePassive = [&](bt::Battle&, bt::UnitId, int n) { calls.push_back("passive " + std::to_string(n)); };
  h.markEvoke = [&](bt::Battle&, bt::UnitId) { calls.push_back("mark"); };
  h.startEvoking = [&](bt::Battle&, bt::UnitId) { calls.push_back("start"); };
  h.refreshPets = [&](bt::Battle&) { calls.push_back("refresh"); };
  bt::UnitId foe = a.enemy(50);
  // Two orbs of one kind and one of another, so that counting orbs (3) and counting kinds (2) give
  // different results.
  for (const char* tag : {"frost", "frost", "lightning"}) {
    bt::UnitId orb =
        bt::addUnit(a.b(), rec(std::string(R"({"hp": 1, "hpmax": 1, "tag": ")") + tag + "\"}"), bt::kPlayerSide, 0, 0);
    a.b().unit(orb).owner = a.hero();
    a.b().unit(orb).onField = false;
    // Takes the orb out of the list of units again, so that it exists only as something the hero
    // owns. This relies on addUnit having put it last.
    a.b().units.pop_back();
  }
  // The frost and plasma added here reach only the recording hook, so no new orbs appear. The
  // three made by hand are the ones marked for evoking.
  a.play(R"({"range": "enemy", "pets": ["frost", "plasma"], "evoke": 2, "evokeReSummon": true, "evokePassive": 1,
             "onPet": {"onCount": {"dmg": 1, "dtype": 3}, "unique": true, "evoke": true}})",
         foe, a.hero());
  a.settle();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"add frost", "add plasma", "evoke 2 again", "passive 1", "mark", "mark", "mark",
                                      "start", "refresh", "refresh", "refresh"}));  // after each application's stacks
  // Frost and lightning deal 1 damage each, 50 - 2. Without unique the second frost would count
  // too and leave 47.
  EXPECT_EQ(a.hp(foe), 48);  // once per orb kind
}

TEST(Caps, NumbersFromDataAreBounded) {
  Arena a;
  withCards(a);
  // Small caps, set before start(), so that the totals below show exactly which one applied.
  a.limits.repeats = 50;
  a.limits.cardsPerEffect = 20;
  a.start();
  // Enough health that no step here can kill the enemy, so the health lost is an exact count of
  // the hits.
  bt::UnitId foe = a.enemy(1e9);
  // More cards than the cap of 20, so that the cap stops the draw and not an empty pile.
  for (int i = 0; i < 40; ++i) a.give(R"({"tag": "c"})", bt::Pile::Deck);
  a.play(R"({"range": "enemy", "dmg": 1, "dtype": 3, "times": 1000000000})", foe, a.hero());
  EXPECT_EQ(a.hp(foe), 1e9 - 50);
  a.play(R"({"range": "self", "draw": 1000000000, "woundsToHand": 1e12, "create": {"count": 1e9}})", a.hero(),
         a.hero());
  // Twenty drawn and twenty wounds, both stopped by the cap, then four created cards, because the
  // catalogue has just four candidates.
  EXPECT_EQ(a.b().piles.hand.size(), 20u + 20u + 4u);
  // A status of many stacks: a small record folds the whole count into one hit;
  // a larger one is applied at most the cap's times.
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 1, "dtype": 3})"), foe, a.hero(), false, false, 150);
  EXPECT_EQ(a.hp(foe), 1e9 - 50 - 150);
  // The added fields are zeros that change no result: they only make the record larger. The 150
  // stacks then become 50 separate hits instead of one hit of 150.
  bt::playCard(a.b(), rec(R"({"range": "enemy", "dmg": 1, "dtype": 3, "strX": 0, "armor": 0, "dexX": 0, "heal": 0})"),
               foe, a.hero(), false, false, 150);
  EXPECT_EQ(a.hp(foe), 1e9 - 50 - 150 - 50);
  bt::CardId x = a.give(R"({"ctype": 1, "energy": "x", "range": "enemy", "dmg": 1, "dtype": 3})");
  // The bonus makes the X of the card huge, so the repeat cap has to hold for a card played from
  // the hand as well.
  a.set(a.hero(), "extrax", 1e9);
  EXPECT_EQ(bt::tryPlay(a.b(), x, foe), bt::PlayResult::Played);
  // The 250 is what the earlier steps took (50 + 150 + 50), and the card adds its 50 capped hits.
  EXPECT_EQ(a.hp(foe), 1e9 - 250 - 50);
}

}  // namespace
