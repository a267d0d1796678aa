// Experience and levels of the hero classes, kept in the profile:
// "<class>_exp" (the class's total) and "<class>_lvl" (0 while absent),
// with the run statistic "exp" (experience of this run since the last
// boss).
//
//   get_lvl_xp(2) == 95             // the total level 2 asks
//   addExp("mech", 40)              // true when the class gained a level
//
// The first experience a class gets raises it from level 0 to 1 whatever
// the amount; after that a level L rises when the total is above
// get_lvl_xp(L + 1). One call raises the level by one at most.
#pragma once

#include <cstdint>
#include <string_view>

namespace vm {

// floor(lvl^1.8 x 28 / 5) x 5: 25, 95, 200, 335, 505, 700, 925, 1180, ...
std::int64_t get_lvl_xp(int lvl);

bool addExp(std::string_view heroClass, double val);

}  // namespace vm
