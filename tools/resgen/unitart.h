// Shared between the unit and effect art families of the generator.
#pragma once

#include <string>
#include <vector>

#include "kit.h"

namespace resgen {

struct UnitRow {
  std::string set, icon, name, recolourOf;
  Rgba body, accent;
  std::vector<std::string> props;
  bool flip = false, low = false, wide = false, slim = false, small = false, super = false, bare = false;
  double hue = 0, saturation = 1;
};

std::vector<UnitRow> unitRows();
void makeUnitsXml();
void makeUnits(std::vector<std::string>& manifest, const std::string& only);
void makeEffects(std::vector<std::string>& manifest);

}  // namespace resgen
