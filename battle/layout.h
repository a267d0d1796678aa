// Where the combatants stand: the field layout of the battle screen. The
// living enemies (and, on the screen, the reward chests) share the enemy
// area on the right two thirds, the player's side the area on the left
// third; each list is spread over its area in slots 80 to 100 units wide,
// alternately a little below and above the area's centre line. Positions
// are rules state (a summon looks for a free place near its summoner, orbs
// circle their owner), so the layout is written into the combatants; the
// screen gives the areas of its size and scale.
//
//   battle::FieldAreas a = battle::fieldAreas(_W, _H, scaleGraphics, hideRelics, endTurnY);
//   a.height = [&](UnitId u) { return viewOf(u).h; };
//   battle::regroup(b, a, false);          // at once
//   battle::regroup(b, a, true);           // walking there ("go")
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "battle/battle.h"

namespace vm::battle {

// A rectangle of the screen in screen units (device pixels).
struct Area {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  double cx() const { return (x0 + x1) / 2; }
  double cy() const { return (y0 + y1) / 2; }
};

struct FieldAreas {
  double scale = 1;   // screen units per field unit (the field's scale)
  double maxY = 0;    // the top margin (screen units): no figure's top above it
  Area enemies, players;
  // Units per design unit of the screen's sizes (the GUI scale).
  double gui = 1;
  // A combatant's height in field units (its art's), when known.
  std::function<double(UnitId)> height;
};

// The areas of a screen w x h (device pixels) at GUI scale `gui` whose
// field is drawn at the GUI scale: the top margin is 40 units plus 36 for
// the relic bar unless it is hidden; enemies from w/3 to w - 10 units,
// players from 10 units to w/3; both from the margin (players from 76
// units) down to endTurnY, the end-turn button's y.
FieldAreas fieldAreas(double w, double h, double gui, bool hideRelics, double endTurnY);

// Places n items in an area: slot width = area width / n within 80..100
// units; item i (from 1) at x = (centre x + (i - n/2 - 0.5) * slot) / scale
// and y = centre y / scale + 6 + 6 * ceil((i - 1) / 2) * (-1)^i, raised
// below the top margin by its height when given. Field units.
std::vector<std::pair<double, double>> placeRow(const Area& area, const FieldAreas& f,
                                                const std::vector<std::optional<double>>& heights);

// The living enemies on the field (not leaving by suicide) and the player's
// side in field order, placed over their areas: at once, or, walking,
// as walking targets for those further than about 3.2 units from theirs
// (they start their "go").
void regroup(Battle& b, const FieldAreas& areas, bool walking);

}  // namespace vm::battle
