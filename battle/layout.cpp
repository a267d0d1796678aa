/*
 * Turns the screen's measures into places for the figures. fieldAreas gives each side a rectangle,
 * regroup sorts the units on the field into two lists, and placeSide runs each list through
 * placeRow and writes the results into the units. Areas are in screen units and places in field
 * units, hence placeRow's divisions by the scale.
 */
#include "battle/layout.h"

#include <algorithm>
#include <cmath>

#include "content/keys.h"

namespace vm::battle {

FieldAreas fieldAreas(double w, double h, double gui, bool hideRelics, double endTurnY) {
  (void)h;
  FieldAreas f;
  f.scale = gui;
  f.gui = gui;
  f.maxY = 40 * gui + (hideRelics ? 0 : 36 * gui);
  f.enemies = {w / 3, w - 10 * gui, f.maxY, endTurnY};
  f.players = {10 * gui, w / 3, 76 * gui, endTurnY};
  return f;
}

std::vector<std::pair<double, double>> placeRow(const Area& area, const FieldAreas& f,
                                                const std::vector<std::optional<double>>& heights) {
  std::vector<std::pair<double, double>> out;
  const std::size_t n = heights.size();
  if (n == 0) return out;
  const double scale = f.scale > 0 ? f.scale : 1;
  const double dn = static_cast<double>(n);
  // The lower bound wins over the area's width: at gui 1, ten figures in 790 units get 80 each and
  // overlap the edges by 5 on both sides.
  const double slot = std::clamp((area.x1 - area.x0) / dn, 80 * f.gui, 100 * f.gui);
  for (std::size_t k = 0; k < n; ++k) {
    const double i = static_cast<double>(k + 1);
    double x = (area.cx() + (i - dn / 2 - 0.5) * slot) / scale;
    const double sign = (k + 1) % 2 == 0 ? 1 : -1;
    // For items 1 to 5 the offsets from the centre line are 6, 12, 0, 18 and -6.
    double y = area.cy() / scale + 6 + 6 * std::ceil((i - 1) / 2) * sign;
    // y is the figure's foot and grows downwards, so y less the height is its top.
    if (heights[k] && (y - *heights[k]) * scale < f.maxY) y = f.maxY / scale + *heights[k] + 20;
    out.emplace_back(x, y);
  }
  return out;
}

namespace {

void placeSide(Battle& b, const std::vector<UnitId>& list, const Area& area, const FieldAreas& f, bool walking) {
  std::vector<std::optional<double>> heights;
  heights.reserve(list.size());
  for (UnitId u : list) heights.push_back(f.height ? std::optional<double>(f.height(u)) : std::nullopt);
  auto places = placeRow(area, f, heights);
  for (std::size_t i = 0; i < list.size(); ++i) {
    Unit& u = b.unit(list[i]);
    auto [x, y] = places[i];
    if (!walking) {
      u.x = u.tx = x;
      u.y = u.ty = y;
      u.walking = false;
      u.walkEndsMs = -1;
      continue;
    }
    u.tx = x;
    u.ty = y;
    if ((u.x - x) * (u.x - x) + (u.y - y) * (u.y - y) > 10) {
      // A unit already under way gets its new target without a second "go".
      if (!u.walking) b.log.emit(EvAction{u.id, k::go});
      u.walking = true;
      u.walkEndsMs = -1;
    }
  }
}

}  // namespace

void regroup(Battle& b, const FieldAreas& areas, bool walking) {
  std::vector<UnitId> enemies, players;
  for (UnitId id : b.units) {
    const Unit& u = b.unit(id);
    if (!u.onField) continue;
    // Dead units on the player's side keep their slot, while a dead enemy's slot is closed up.
    if (u.side == kPlayerSide)
      players.push_back(id);
    else if (!u.dead && !u.suicide && !u.escaped)
      enemies.push_back(id);
  }
  placeSide(b, enemies, areas.enemies, areas, walking);
  placeSide(b, players, areas.players, areas, walking);
}

}  // namespace vm::battle
