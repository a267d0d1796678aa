// The tavern's options by relics and run state, its arrival and its actions.
#include "core/tavern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "core/relics.h"
#include "core/stats.h"
#include "points_fixture.h"

using namespace vm;

namespace {

// Drives the tavern rules directly on the fixture's run and profile. The tests set relics, deck
// and run fields, call a tavern function and read the result back from the same run. ids() reduces
// the options to their ids in list order, so a comparison checks the order as well as the
// presence.
class Tavern : public vmtest::PointsFixture {
 protected:
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (auto& o : tavernOptions(*run, *save_obj(), catalogue())) out.push_back(o.id);
    return out;
  }
};

}  // namespace

TEST_F(Tavern, OptionsByRelicsAndRunState) {
  struct Case {
    const char* name;
    std::function<void(vmtest::PointsFixture&, Table& run)> set;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a plain run", [](auto&, Table&) {}, {"sleep", "smith", "brew"}},
      {"no rest, no smith", [](auto&, Table& r) { r.set(k::norest, true), r.set(k::nosmith, true); }, {"brew"}},
      {"remove at rest", [](auto&, Table& r) { r.set(k::removeatrest, true); }, {"sleep", "smith", "brew", "remove"}},
      {"forge rest", [](auto&, Table& r) { r.set(k::forgerest, true); }, {"sleep", "smith", "brew", "forge"}},
      {"a rest relic", [](auto& f, Table&) { f.hold({"Barbell", "Tier One"}); },
       {"sleep", "smith", "brew", "rest_lift"}},
      {"a rest relic used up",
       [](auto& f, Table&) {
         // Five uses are the limit: at 5 the option is gone, while the case below with 4 still
         // offers it.
         f.hold({"Barbell"});
         setRunStat("_rest_lift", 5);
       },
       {"sleep", "smith", "brew"}},
      {"a rest relic used four times",
       [](auto& f, Table&) {
         f.hold({"Barbell"});
         setRunStat("_rest_lift", 4);
       },
       {"sleep", "smith", "brew", "rest_lift"}},
      {"an unknown relic", [](auto& f, Table&) { f.hold({"Gone Relic"}); },
       {"sleep", "smith", "brew"}},
      {"act 4 without the red skull", [](auto&, Table&) { save_obj()->set(k::act4, true); },
       {"sleep", "smith", "brew", "skull"}},
      {"act 4 with the red skull",
       [](auto& f, Table&) {
         save_obj()->set(k::act4, true);
         f.hold({"Skull Red"});
       },
       {"sleep", "smith", "brew"}},
      {"everything",
       [](auto& f, Table& r) {
         // With all extras on, they follow the three basic options in a fixed order: remove, the
         // rest relic, forge, skull.
         r.set(k::removeatrest, true), r.set(k::forgerest, true);
         save_obj()->set(k::act4, true);
         f.hold({"Barbell"});
       },
       {"sleep", "smith", "brew", "remove", "rest_lift", "forge", "skull"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What a case may change is put back before its set function runs, because run and profile
    // outlive the loop turn.
    deckOf({"Strike", "Ironbreak"});
    for (const Key& key : {k::norest, k::nosmith, k::removeatrest, k::forgerest}) run->set(key, false);
    hold({});
    run->set(k::stats, Table::make());
    save_obj()->set(k::act4, false);
    c.set(*this, *run);
    std::vector<std::string> got = ids();
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "each option once";
  }
}

TEST_F(Tavern, SmithWithoutAnUpgradeableCardHasNoAction) {
  deckOf({"Strike", "Red One"});
  // At level 2 neither card can be upgraded. The option then keeps its place in the list, unusable
  // and with a hint, whereas nosmith takes it out altogether.
  for (std::size_t i = 1; i <= 2; ++i) deckCard(i)->set(k::lvl, 2);
  auto opts = tavernOptions(*run, *save_obj(), catalogue());
  ASSERT_EQ(opts[1].id, "smith");
  EXPECT_FALSE(opts[1].usable);
  EXPECT_EQ(opts[1].hintId, "no_card_to_upgrade");
  deckCard(2)->set(k::unlimited, true);
  EXPECT_TRUE(tavernOptions(*run, *save_obj(), catalogue())[1].usable);
  deckCard(2)->remove(k::lvl);  // a card without a level counts as level 1
  deckCard(2)->remove(k::unlimited);
  EXPECT_TRUE(tavernCanSmith(*run));
}

TEST_F(Tavern, ArrivalHealsPerFiveCardsAndFiresTheRestEvent) {
  struct Case {
    int deck, per, hp, wantHp;
  };
  // Each full five cards heal per points: 23 cards make 4 groups, 4 * 3 = 12, so 40 becomes 52.
  // Four cards give nothing, and 70 + 12 stops at 75.
  const Case cases[] = {{23, 3, 40, 52}, {4, 3, 40, 40}, {23, 0, 40, 40}, {23, 3, 70, 75}, {10, 1, 40, 42}};
  for (const Case& c : cases) {
    std::vector<std::string> tags(static_cast<std::size_t>(c.deck), "Strike");
    deckOf(tags);
    run->set(k::resthealper5cards, c.per);
    run->set(k::hp, c.hp);
    hold({});
    tavernArrival();
    EXPECT_EQ(run->num(k::hp), c.wantHp) << c.deck << " cards, " << c.per;
  }
  // The rest event reaches the relics that answer it.
  run->set(k::resthealper5cards, 0);
  // The card heal is 0 here, so the 3 points gained can come only from the relic.
  run->set(k::hp, 40);
  hold({"Night Lamp"});
  tavernArrival();
  EXPECT_EQ(run->num(k::hp), 43);
}

TEST_F(Tavern, SleepHealsThirtyPercentRoundedUpPlusRestHealNeverAboveMax) {
  struct Case {
    int hp, hpmax, restheal, want;
  };
  // 30% of 75 is 22.5, rounded up to 23: 40 becomes 63, or 68 with a restheal of 5. In the last
  // case 60 + 23 + 10 = 93 is cut to 75.
  const Case cases[] = {{40, 75, 0, 63}, {40, 75, 5, 68}, {70, 75, 0, 75}, {1, 10, 0, 4}, {60, 75, 10, 75}};
  for (const Case& c : cases) {
    run->set(k::hp, c.hp);
    run->set(k::hpmax, c.hpmax);
    run->set(k::restheal, c.restheal);
    hold({"Dream Cap"});
    run->set(k::money, 0);
    tavernSleep();
    EXPECT_EQ(run->num(k::hp), c.want) << c.hp << "/" << c.hpmax << "+" << c.restheal;
    EXPECT_EQ(tavernSleepAmount(*run), static_cast<int>(std::ceil(c.hpmax * 0.3))) << "the hint leaves restheal out";
    EXPECT_EQ(run->num(k::money), 7) << "the sleep event fired";
  }
}

TEST_F(Tavern, BrewFillsAtMostTwoFreeSlots) {
  struct Case {
    int held, max;
    std::size_t added;
  };
  // The number added is the smaller of 2 and max - held, but at least 0: with 2 of 3 held there is
  // room for one, and an overfull belt of 5 with 3 slots keeps its five and gains none.
  const Case cases[] = {{0, 3, 2}, {2, 3, 1}, {3, 3, 0}, {0, 1, 1}, {5, 3, 0}};
  for (const Case& c : cases) {
    TableRef b = Table::make();
    for (int i = 0; i < c.held; ++i) b->push("Small Draught");
    run->set(k::potions, b);
    run->set(k::potions_max, c.max);
    Rng gen(9);
    auto added = tavernBrew(catalogue(), gen);
    EXPECT_EQ(added.size(), c.added) << c.held << "/" << c.max;
    EXPECT_EQ(belt().size(), static_cast<std::size_t>(c.held) + c.added);
  }
}

TEST_F(Tavern, ARestRelicCountsEachUseAndAppliesItsBonus) {
  hold({"Barbell"});
  for (int use = 1; use <= 5; ++use) {
    // Asked before each use, so the fifth is still offered after four. With no forge or skull on
    // offer the relic's option is the last one.
    ASSERT_EQ(ids().back(), "rest_lift") << use;
    tavernRestRelic("rest_lift");
    EXPECT_EQ(getRunStat("_rest_lift"), use);
    EXPECT_EQ(run->num(k::str), use);
  }
  EXPECT_EQ(ids(), (std::vector<std::string>{"sleep", "smith", "brew"}));
}

TEST_F(Tavern, TheSkullOptionGivesTheRedSkullWithoutGainSteps) {
  save_obj()->set(k::act4, true);
  hold({});
  tavernTakeSkull();
  EXPECT_TRUE(ownsRelic("Skull Red"));
  EXPECT_EQ(getRunStat("skulls"), 0) << "no relic gain steps";
}

TEST_F(Tavern, TheGridHasAtMostFourColumns) {
  struct Case {
    int n, cols, rows;
  };
  // Columns are n up to four, and rows are n / cols rounded up: 9 gives 4 columns and 3 rows, the
  // last with one option. Zero options still give a 1 by 1 grid.
  for (const Case& c : {Case{1, 1, 1}, Case{3, 3, 1}, Case{4, 4, 1}, Case{6, 4, 2}, Case{7, 4, 2}, Case{9, 4, 3},
                        Case{0, 1, 1}}) {
    TavernGrid g = tavernGrid(c.n);
    EXPECT_EQ(g.cols, c.cols) << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.n;
  }
}
