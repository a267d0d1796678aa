// The custom skin sets of the profile: for every hero class three sets,
// one of them in use. A set names the figure the battle draws (one of the
// hero's skins), a colour filter per sprite part of that figure and the
// colouring of the class's cards. The skin window steps the filters; the
// battle and the card view read what is stored here.
//
//   int set = skinSetInUse(*save_obj(), "red");          // 1 when none was chosen
//   double v = skinStep(skinEffects()[0], std::nullopt, +1);   // hue: 20
//   storeSkinSet(*save_obj(), "red", set, "knight2", parts);
//
// Profile keys (<set> is 1, 2 or 3): custom_scin_<class>_set (the set in
// use), custom_scin_<class>_val<set> (the figure's skin), _filters<set>
// (part id -> the three filter entries {prm1, prm2, val}: hue/angle,
// saturate/intensity, brightness/intensity) and _cards<set> (the card
// row's {hue, saturate, brightness}, empty when the cards are not
// coloured). Every stepped value stays in its effect's range; a first step
// starts from the effect's neutral value (hue 0, saturation 1, brightness
// 0). A skin that is not unlocked costs two diamonds.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "framework/value.h"

namespace vm {

struct SkinEffect {
  const char* id;     // the column's text id: "hue", "saturation", "brightness"
  const char* node;   // the composite filter's node
  const char* param;  // its parameter
  double lo, hi, step;
  double start;       // the value a first step starts from (the neutral one)
};
// hue, saturation, brightness, in the filter's order.
const std::array<SkinEffect, 3>& skinEffects();

// The card row's part id and the figure parts a set may colour, in order.
inline constexpr const char* kSkinCardsPart = "cards";
const std::vector<std::string>& skinFigureParts();

// One step of an effect: from the current value (none: the part has no
// filter yet, the step starts from the effect's start value) by one step
// up (dir > 0) or down, kept inside the range. Stored values from
// elsewhere that lie outside the range come back inside.
double skinStep(const SkinEffect& e, std::optional<double> current, int dir);
double clampSkinValue(const SkinEffect& e, double v);

std::string skinKey(const std::string& heroClass, const std::string& what, int set);  // what: "val", "filters", "cards"
std::string skinSetKey(const std::string& heroClass);

// The set in use (1..3); writes 1 when the profile holds none or one out
// of range.
int skinSetInUse(Table& profile, const std::string& heroClass);
void chooseSkinSet(Table& profile, const std::string& heroClass, int set);  // 1..3, others ignored

// The colours of one part: hue, saturation, brightness (in range).
struct SkinPartColours {
  std::string part;
  double values[3] = {0, 1, 0};
};
// The filters record of a list of coloured parts (each entry three
// records {prm1, prm2, val} in the effects' order).
TableRef skinFilters(const std::vector<SkinPartColours>& parts);
// The card row's record: {hue, saturate, brightness} of the "cards" part,
// empty when it is not among the parts.
TableRef skinCards(const std::vector<SkinPartColours>& parts);
// The stored colours of one part of a set (values brought into range), or
// none.
std::optional<SkinPartColours> storedPartColours(const Table& profile, const std::string& heroClass, int set,
                                                 const std::string& part);

// Stores a set: its figure's skin, its filters and its card colours.
void storeSkinSet(Table& profile, const std::string& heroClass, int set, const std::string& skin,
                  const std::vector<SkinPartColours>& parts);
// Removes the set's figure, filters and card colours (the set in use stays).
void resetSkinSet(Table& profile, const std::string& heroClass, int set);

// ---- unlocking a skin -------------------------------------------------------
inline constexpr int kSkinPrice = 2;  // diamonds
bool skinUnlocked(const Table& profile, const std::string& skin);  // unlocks["scin_<skin>"]
enum class SkinPayment { AlreadyUnlocked, Paid, NotEnoughDiamonds };
// Pays for a locked skin and marks it unlocked; nothing changes with too
// few diamonds or when it is unlocked already.
SkinPayment payForSkin(Table& profile, const std::string& skin);

}  // namespace vm
