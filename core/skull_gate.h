// The skull gate's rules: counting the hero classes with a win, opening
// the fourth act, the form the three skulls take, what a touch leads to and
// the hidden help spot. The screen (src/screenSkulls) draws it.
//
//   SkullGate g = openSkullGate(winsByClass);  // writes winsByClass, act4
//   if (g.unlockedNow) toast(get_txt("act4_is_unlocked"));
//   g.circle / g.lit[i] / g.held[i] ...
//
// The skulls are "Skull Blue", "Skull Red" and "Skull Green", skull 1, 2
// and 3 in this order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "framework/value.h"

namespace vm {

inline constexpr std::array<std::string_view, 3> kSkulls = {"Skull Blue", "Skull Red", "Skull Green"};
inline constexpr int kActFourWins = 3;      // classes with a win that open the fourth act
inline constexpr int kHelpSpotTouches = 20;  // touch events past this give the skulls

struct SkullGate {
  int wins = 0;              // classes with a win (as given, or counted)
  bool act4Before = false;   // the fourth act was open before this visit
  bool act4 = false;         // it is open now
  bool unlockedNow = false;  // this visit opened it
  // The skulls' form, from the state before this visit: on the circle
  // (gathering on the first touch) when act 4 was open, else in a row.
  bool circle = false;
  std::array<bool, 3> lit{};   // the row: skull i lit (wins above i)
  std::array<bool, 3> held{};  // the run holds skull i (particles on the circle)
  bool helpSpot = false;       // the hidden help spot is offered
};

// The count of classes with a win when none is given, written to the
// profile's winsByClass; act4 set once the count is above 2.
SkullGate openSkullGate(std::optional<int> winsByClass);

// What the touches on the background lead to. The first touch with no
// callback while the run goes on leaves for the map; any other first touch
// shows "continue" (and gathers the skulls on the circle); every later
// touch runs the callback, or opens the end screen of an ended run, or the
// map.
enum class GateStep { Map, Continue, Callback, End };
GateStep gateTouch(bool firstTouch, bool hasCallback, bool runOver);

// The help spot is offered while act 4 is open, the run holds fewer than
// three skulls and has not been helped yet (run statistic "skulls_help").
bool skullHelpOffered();
// Gives the run the three skulls (no gain steps) and counts the help;
// false (nothing done) when the spot is not offered any more.
bool skullHelp();

}  // namespace vm
