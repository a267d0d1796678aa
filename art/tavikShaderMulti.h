// The composite colour filter tavikMulti: a hue rotation, then a saturation
// change, then a brightness change, chained from the renderer's standard
// filters. Registered once at start-up; any picture then takes it as its
// fill effect and has each stage's parameter set separately.
//
// A parameter list is a list of records {prm1 = node, prm2 = parameter,
// val = number}: nodes "hue" (angle, degrees, neutral 0), "saturate"
// (intensity, factor, neutral 1) and "brightness" (intensity, added,
// neutral 0). A filter set maps sprite part ids to such lists. These names
// are part of the saved profile.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/value.h"
#include "platform/display.h"
#include "platform/effects.h"

namespace vm {

inline constexpr const char* kTavikMulti = "tavikMulti";

// The definition: node names and their standard filters, in order.
const std::vector<platform::EffectNode>& tavikMultiDefinition();
void registerTavikMulti();

// Whether (node, parameter) names a parameter of the composite.
bool isMultiParam(const std::string& node, const std::string& param);
// The neutral value of a parameter (0 for unknown ones).
double multiNeutral(const std::string& node, const std::string& param);

// Sets the composite on the object (every parameter neutral) and writes the
// list's entries in order; entries naming no parameter are skipped.
void applyMultiList(const platform::ObjRef& obj, const TableRef& list);

// A unit's sprite parts by id ("base", "scin", "hair", "extra1".."extra3").
using SpriteParts = std::vector<std::pair<std::string, platform::ObjRef>>;
// For every part whose id is a key of filters: the composite with that
// part's list. Parts not named keep their effect; other keys are ignored.
void applyFilterSet(const SpriteParts& parts, const TableRef& filters);
void removeFilterSet(const SpriteParts& parts);

}  // namespace vm
