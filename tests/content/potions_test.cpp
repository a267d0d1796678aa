// The built-in potions, the random potion draw and the potion index.
#include <gtest/gtest.h>

#include <map>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/potions.h"
#include "framework/rng.h"
#include "framework/value_json.h"

// Checks the potions of the catalogue from two sides. The built-in list is tallied by rarity,
// range and class, and a list of three records made by the test shows how the draw and the tag
// index treat a repeated tag. The second test depends on its order of calls: the draws read the
// list, then the index is filled, and then a brewed potion enters the index while the list keeps
// its three entries.
TEST(Potions, TheSixteenBuiltInPotionsHaveTheirSpread) {
  vm::Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  ASSERT_EQ(c.potions->size(), 16u);
  std::map<std::string, int> rarity, range, cls;
  for (const auto& v : c.potions->items()) {
    const vm::Table& p = *v.tablePtr();
    EXPECT_TRUE(vm::isPotion(p)) << p.str("tag");
    rarity[vm::formatNumber(p.num("rarity"))]++;
    range[p.str("range")]++;
    cls[p.str("class")]++;
  }
  // The tallies of each map add up to the sixteen potions: 13 + 3, 11 + 4 + 1 and 2 + 14.
  // Comparing whole maps also catches a value that nobody expected.
  EXPECT_EQ(rarity, (std::map<std::string, int>{{"1", 13}, {"2", 3}}));
  EXPECT_EQ(range, (std::map<std::string, int>{{"self", 11}, {"enemy", 4}, {"enemies", 1}}));
  EXPECT_EQ(cls, (std::map<std::string, int>{{"any", 2}, {"none", 14}}));
  // The two class-"any" potions make a zero-cost attack and power.
  const vm::Table& first = *c.potions->at(1).tablePtr();
  EXPECT_EQ(vm::dumpJson(first.get("create")), R"({"count":1,"attr":"ctype","val":1,"energyTemp":0})");
  // The true-damage potion.
  const vm::Table& ninth = *c.potions->at(9).tablePtr();
  EXPECT_EQ(ninth.num("dmg"), 10);
  EXPECT_EQ(vm::damageType(ninth), vm::DTYPE_TRUE);
  EXPECT_EQ(ninth.str("range"), "enemies");
}

TEST(Potions, RandomDrawIsUniformOverTheListAndTheIndexKeepsTheLaterTag) {
  vmtest::CatalogueDir d;
  d.file("data_cards", R"({"potions":[
      {"tag":"A","ctype":"potion","rarity":1,"range":"self","armor":1},
      {"tag":"B","ctype":"potion","rarity":1,"range":"self","armor":2},
      {"tag":"A","ctype":"potion","rarity":2,"range":"self","armor":3}]})");
  vm::Catalogue c = d.load();
  vm::Rng gen(42);
  std::map<std::string, int> seen;
  for (int i = 0; i < 3000; ++i) seen[vm::randomPotionTag(c, gen)]++;
  // A tag listed twice weighs double.
  EXPECT_NEAR(seen["A"], 2000, 120);
  // Over 3000 draws at one third, the count of B has a standard deviation of about 26, so the
  // margin of 120 is more than four of them.
  EXPECT_NEAR(seen["B"], 1000, 120);
  c.fillPotionIndex();
  EXPECT_EQ(c.findPotion("A")->num("armor"), 3);
  // A brewed potion joins the index.
  c.addPotionToIndex(vm::Table::record({{"tag", "Brew"}, {"ctype", "potion"}, {"heal", 5}}));
  EXPECT_EQ(c.findPotion("Brew")->num("heal"), 5);
  EXPECT_EQ(c.potions->size(), 3u);

  vm::Catalogue empty;
  EXPECT_FALSE(vm::randomPotion(empty, gen));
  EXPECT_EQ(vm::potionImage("Owl Eye Flask"), "image/potions/owl_eye_flask.png");
}
