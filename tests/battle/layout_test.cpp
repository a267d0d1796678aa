// The field layout: slots over the areas, the zigzag along the centre line,
// the top margin, and regrouping at once or walking.
#include "battle/layout.h"

#include <gtest/gtest.h>

#include "arena.h"

using namespace vm::battle;

namespace {

FieldAreas screen(double w = 1280, double h = 720, double gui = 2) {
  return fieldAreas(w, h, gui, false, h - 90 * gui);
}

}  // namespace

TEST(FieldLayout, TheAreasOfAScreen) {
  FieldAreas a = screen();
  EXPECT_DOUBLE_EQ(a.maxY, (40 + 36) * 2);  // the relic bar shown
  EXPECT_DOUBLE_EQ(fieldAreas(1280, 720, 2, true, 540).maxY, 80);
  EXPECT_DOUBLE_EQ(a.enemies.x0, 1280.0 / 3);
  EXPECT_DOUBLE_EQ(a.enemies.x1, 1280 - 20);
  EXPECT_DOUBLE_EQ(a.enemies.y0, a.maxY);
  EXPECT_DOUBLE_EQ(a.enemies.y1, 540);
  EXPECT_DOUBLE_EQ(a.players.x0, 20);
  EXPECT_DOUBLE_EQ(a.players.y0, 152);
}

TEST(FieldLayout, ItemsZigzagAlongTheCentreLineInSlots) {
  FieldAreas a = screen();
  Area area{0, 1000, 100, 300};  // centre (500, 200): slot 1000 / n within 160..200
  struct Case {
    int n;
    double slot;  // screen units
  };
  for (Case c : {Case{1, 200}, Case{5, 200}, Case{6, 166.66666666666666}, Case{8, 160}}) {
    auto places = placeRow(area, a, std::vector<std::optional<double>>(static_cast<std::size_t>(c.n)));
    ASSERT_EQ(places.size(), static_cast<std::size_t>(c.n));
    for (int i = 1; i <= c.n; ++i) {
      double x = (500 + (i - c.n / 2.0 - 0.5) * c.slot) / 2;
      EXPECT_NEAR(places[i - 1].first, x, 1e-9) << c.n << " item " << i;
    }
  }
  // Offsets 6, 12, 0, 18, -6, 24 field units from the centre line.
  auto six = placeRow(area, a, std::vector<std::optional<double>>(6));
  const double offsets[] = {6, 12, 0, 18, -6, 24};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(six[static_cast<std::size_t>(i)].second, 100 + offsets[i]);
}

TEST(FieldLayout, FiveEnemiesOnANarrowScreenKeepEightyUnitSlots) {
  FieldAreas a = screen(800, 600, 2);
  auto places = placeRow(a.enemies, a, std::vector<std::optional<double>>(5));
  EXPECT_NEAR((places[1].first - places[0].first) * 2, 160, 1e-9);
  EXPECT_GT(places[4].first * 2, a.enemies.x1);  // past the area's edge
}

TEST(FieldLayout, ATallFigureIsKeptBelowTheTopMargin) {
  FieldAreas a = screen();
  Area low{0, 400, 100, 180};  // centre line at 140: a 100 units tall figure reaches past the margin
  auto places = placeRow(low, a, {std::optional<double>(100.0), std::optional<double>(0.0)});
  EXPECT_DOUBLE_EQ(places[0].second, a.maxY / 2 + 100 + 20);
  EXPECT_DOUBLE_EQ(places[1].second, 70 + 12);  // a short one keeps its zigzag place
}

TEST(FieldLayout, RegroupPlacesAtOnceOrWalksThoseThatAreFar) {
  vmtest::Arena arena;
  arena.start();
  Battle& b = *arena.battle;
  UnitId e1 = addEnemyUnit(b, vmtest::rec(R"({"tag": "A", "hp": 10})"), 0, 0);
  UnitId e2 = addEnemyUnit(b, vmtest::rec(R"({"tag": "B", "hp": 10})"), 0, 0);
  FieldAreas a = screen();
  regroup(b, a, false);
  auto row = placeRow(a.enemies, a, std::vector<std::optional<double>>(2));
  EXPECT_DOUBLE_EQ(b.unit(e1).x, row[0].first);
  EXPECT_DOUBLE_EQ(b.unit(e2).y, row[1].second);
  EXPECT_FALSE(b.unit(e1).walking);
  auto hero = placeRow(a.players, a, {std::nullopt});
  EXPECT_DOUBLE_EQ(b.unit(b.hero).x, hero[0].first);

  // The first one falls: the other walks to the middle; one a unit away stays.
  b.unit(e1).dead = true;
  b.log.clear();
  regroup(b, a, true);
  auto one = placeRow(a.enemies, a, {std::nullopt});
  EXPECT_TRUE(b.unit(e2).walking);
  EXPECT_DOUBLE_EQ(b.unit(e2).tx, one[0].first);
  int goes = 0;
  for (const BattleEvent& e : b.log.events())
    if (auto* act = std::get_if<EvAction>(&e)) goes += act->unit == e2 && act->action.str() == "go";
  EXPECT_EQ(goes, 1);
  b.unit(e2).walking = false;
  b.unit(e2).x = one[0].first + 1;
  b.unit(e2).y = one[0].second + 1;
  regroup(b, a, true);
  EXPECT_FALSE(b.unit(e2).walking);  // 2 squared units is not worth a walk
}
