// The custom skin sets in the profile: the steps of each effect and their
// ranges, the set in use, what a stored set holds, reset, and the price of
// a locked skin.
#include "core/skin_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/value_json.h"

using namespace vm;

namespace {

const SkinEffect& hue() { return skinEffects()[0]; }
const SkinEffect& sat() { return skinEffects()[1]; }
const SkinEffect& bright() { return skinEffects()[2]; }

TEST(SkinSets, EachEffectStepsInsideItsRange) {
  struct Case {
    const char* what;
    const SkinEffect& e;
    std::optional<double> from;
    int dir;
    double expected;
  } cases[] = {
      {"hue first plus", hue(), std::nullopt, 1, 20},
      {"hue first minus", hue(), std::nullopt, -1, 0},
      {"hue 360 plus", hue(), 360, 1, 360},
      {"hue 0 minus", hue(), 0, -1, 0},
      {"hue 100 plus", hue(), 100, 1, 120},
      {"saturation first plus", sat(), std::nullopt, 1, 1.2},
      {"saturation 0 minus", sat(), 0, -1, 0},
      {"saturation 8 plus", sat(), 8, 1, 8},
      // Brightness starts from the neutral value, not from white.
      {"brightness first plus", bright(), std::nullopt, 1, 0.05},
      {"brightness first minus", bright(), std::nullopt, -1, -0.05},
      {"brightness 1 plus", bright(), 1, 1, 1},
      {"brightness -1 minus", bright(), -1, -1, -1},
      // Values from elsewhere come back into the range.
      {"hue stored at 900", hue(), 900, -1, 340},
      {"saturation stored below 0", sat(), -5, 1, 0.2},
      {"brightness not a number", bright(), std::numeric_limits<double>::quiet_NaN(), 1, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(skinStep(c.e, c.from, c.dir), c.expected, 1e-9);
  }
  // Saturation stepped up from 1 four times reads 1.8; five steps of 0.2
  // from 0 land on 1 exactly.
  double v = 1;
  for (int i = 0; i < 4; ++i) v = skinStep(sat(), v, 1);
  EXPECT_EQ(formatNumber(std::round(v * 100) / 100), "1.8");
  v = 0;
  for (int i = 0; i < 5; ++i) v = skinStep(sat(), v, 1);
  EXPECT_EQ(v, 1.0);
}

TEST(SkinSets, TheSetInUseIsOneUntilChosenAndStaysInItsRange) {
  struct Case {
    const char* json;
    int expected;
  } cases[] = {{"{}", 1}, {R"({"custom_scin_red_set":3})", 3}, {R"({"custom_scin_red_set":7})", 1},
               {R"({"custom_scin_red_set":0})", 1}, {R"({"custom_scin_red_set":"2"})", 1},
               {R"({"custom_scin_red_set":1.5})", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TableRef p = parseJson(c.json)->asTable();
    EXPECT_EQ(skinSetInUse(*p, "red"), c.expected);
    EXPECT_EQ(p->num("custom_scin_red_set"), c.expected);  // written back when it was not a set
  }
  TableRef p = Table::make();
  chooseSkinSet(*p, "red", 2);
  chooseSkinSet(*p, "red", 4);  // ignored
  EXPECT_EQ(skinSetInUse(*p, "red"), 2);
}

TEST(SkinSets, AStoredSetHoldsTheFigureItsFiltersAndTheCardColours) {
  TableRef p = Table::make();
  // The card row only: its entry ends with brightness 0, and the card
  // colours hold all three.
  storeSkinSet(*p, "red", 1, "knight", {{"cards", {40, 1.4, 0}}});
  EXPECT_EQ(dumpJson(Value(p->tbl("custom_scin_red_filters1"))),
            R"({"cards":[{"prm1":"hue","prm2":"angle","val":40},{"prm1":"saturate","prm2":"intensity","val":1.4},)"
            R"({"prm1":"brightness","prm2":"intensity","val":0}]})");
  EXPECT_EQ(dumpJson(Value(p->tbl("custom_scin_red_cards1"))), R"({"hue":40,"saturate":1.4,"brightness":0})");
  EXPECT_EQ(p->str("custom_scin_red_val1"), "knight");

  // A figure part only: the card colours are an empty record, still there.
  storeSkinSet(*p, "red", 2, "warrior", {{"hair", {0, 1, -0.25}}});
  ASSERT_TRUE(p->tbl("custom_scin_red_cards2"));
  EXPECT_TRUE(p->tbl("custom_scin_red_cards2")->empty());
  auto hair = storedPartColours(*p, "red", 2, "hair");
  ASSERT_TRUE(hair);
  EXPECT_DOUBLE_EQ(hair->values[2], -0.25);
  EXPECT_FALSE(storedPartColours(*p, "red", 2, "base"));
  EXPECT_FALSE(storedPartColours(*p, "red", 3, "hair"));

  // Values out of range are stored inside it, and read back inside it.
  storeSkinSet(*p, "red", 3, "warrior", {{"base", {999, -2, 5}}});
  auto base = storedPartColours(*p, "red", 3, "base");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->values[0], 360);
  EXPECT_EQ(base->values[1], 0);
  EXPECT_EQ(base->values[2], 1);
  TableRef edited = parseJson(R"({"custom_scin_red_filters1":{"base":[{"prm1":"brightness","prm2":"intensity","val":40},)"
                              R"({"prm1":"hue","prm2":"angle","val":-30}]}})")
                        ->asTable();
  auto fromFile = storedPartColours(*edited, "red", 1, "base");
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->values[0], 0);    // matched by node, clamped
  EXPECT_EQ(fromFile->values[1], 1);    // missing: neutral
  EXPECT_EQ(fromFile->values[2], 1);

  // Reset forgets the set's three keys and keeps the set in use.
  p->set("custom_scin_red_set", 2);
  resetSkinSet(*p, "red", 2);
  for (const char* k : {"custom_scin_red_val2", "custom_scin_red_filters2", "custom_scin_red_cards2"})
    EXPECT_FALSE(p->has(k)) << k;
  EXPECT_TRUE(p->has("custom_scin_red_val1"));
  EXPECT_EQ(p->num("custom_scin_red_set"), 2);
}

TEST(SkinSets, ALockedSkinCostsTwoDiamonds) {
  struct Case {
    const char* json;
    SkinPayment result;
    double diamondsAfter;
    bool unlockedAfter;
  } cases[] = {
      {R"({"diamonds":2})", SkinPayment::Paid, 0, true},
      {R"({"diamonds":5,"unlocks":{}})", SkinPayment::Paid, 3, true},
      {R"({"diamonds":1})", SkinPayment::NotEnoughDiamonds, 1, false},
      {R"({})", SkinPayment::NotEnoughDiamonds, 0, false},
      {R"({"diamonds":0,"unlocks":{"scin_knight":true}})", SkinPayment::AlreadyUnlocked, 0, true},
      // Only a real mark counts as unlocked.
      {R"({"diamonds":2,"unlocks":{"scin_knight":"yes"}})", SkinPayment::Paid, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TableRef p = parseJson(c.json)->asTable();
    EXPECT_EQ(payForSkin(*p, "knight"), c.result);
    EXPECT_EQ(p->num("diamonds"), c.diamondsAfter);
    EXPECT_EQ(skinUnlocked(*p, "knight"), c.unlockedAfter);
  }
}

}  // namespace
