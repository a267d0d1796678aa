#include "core/hero_levels.h"

#include <cmath>
#include <string>

#include "core/stats.h"

namespace vm {

std::int64_t get_lvl_xp(int lvl) {
  // The power of a whole number may come out a hair below the exact value;
  // the small lift keeps a whole quotient whole.
  double steps = std::pow(static_cast<double>(lvl), 1.8) * 28.0 / 5.0;
  return static_cast<std::int64_t>(std::floor(steps + 1e-9)) * 5;
}

bool addExp(std::string_view heroClass, double val) {
  addRunStat("exp", val);
  const std::string cls(heroClass);
  const double total = addLoginStat(cls + "_exp", val);
  const double lvl = getLoginStat(cls + "_lvl");
  if (lvl == 0 || total > static_cast<double>(get_lvl_xp(static_cast<int>(lvl) + 1))) {
    setLoginStat(cls + "_lvl", lvl + 1);
    return true;
  }
  return false;
}

}  // namespace vm
