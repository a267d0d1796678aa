/*
 * Turns the colours chosen for a hero class into profile records, reads them back, and sells
 * locked skins for diamonds. A list of coloured parts goes through skinFilters and skinCards into
 * storeSkinSet, which writes them under keys built by skinKey; storedPartColours later reads one
 * part out of the filters record. Colour values pass clampSkinValue on the way in and on the way
 * out, so the range rule sits in one place. The effects are matched to values by their position in
 * skinEffects().
 */
#include "core/skin_sets.h"

#include <algorithm>
#include <cmath>

#include "content/keys.h"

namespace vm {

namespace {

// A new table is attached to the profile before it is returned, so a write through the result
// reaches the profile even on the first unlock.
TableRef unlocksOf(Table& profile) {
  TableRef unlocks = profile.tbl(k::unlocks);
  if (!unlocks) {
    unlocks = Table::make();
    profile.set(k::unlocks, unlocks);
  }
  return unlocks;
}

// Steps of 0.2 and 0.05 add up with binary fractions: a value is kept to
// six places so that five steps of 0.2 give 1 again.
double tidy(double v) { return std::round(v * 1e6) / 1e6; }

// Key i belongs to effect i of skinEffects(), since skinCards pairs them by position. The second
// key is the node name "saturate", not the id "saturation".
const char* const kCardKeys[3] = {"hue", "saturate", "brightness"};

}  // namespace

const std::array<SkinEffect, 3>& skinEffects() {
  static const std::array<SkinEffect, 3> effects = {{
      {"hue", "hue", "angle", 0, 360, 20, 0},
      {"saturation", "saturate", "intensity", 0, 8, 0.2, 1},
      // The neutral brightness: a first step leaves the picture as it was
      // but for that step (starting from 1 would turn it white).
      {"brightness", "brightness", "intensity", -1, 1, 0.05, 0},
  }};
  return effects;
}

const std::vector<std::string>& skinFigureParts() {
  static const std::vector<std::string> parts = {"base", "scin", "hair", "extra1", "extra2", "extra3"};
  return parts;
}

double clampSkinValue(const SkinEffect& e, double v) {
  // std::clamp would hand a NaN straight through, so non-finite values fall back to the neutral
  // value first.
  if (!std::isfinite(v)) return e.start;
  return std::clamp(tidy(v), e.lo, e.hi);
}

// The current value is clamped before the step as well as after it: a stored hue of 400 counts as
// 360, and a step down gives 340. A dir of 0 counts as up.
double skinStep(const SkinEffect& e, std::optional<double> current, int dir) {
  double from = current ? clampSkinValue(e, *current) : e.start;
  return clampSkinValue(e, from + e.step * (dir < 0 ? -1 : 1));
}

std::string skinSetKey(const std::string& heroClass) { return "custom_scin_" + heroClass + "_set"; }

std::string skinKey(const std::string& heroClass, const std::string& what, int set) {
  return "custom_scin_" + heroClass + "_" + what + std::to_string(set);
}

int skinSetInUse(Table& profile, const std::string& heroClass) {
  Key key(skinSetKey(heroClass));
  Value v = profile.get(key);
  double n = v.asNumber(0);
  // Fractions and NaN are refused too: 2.5 differs from its floor and NaN differs from itself. The
  // cast below therefore sees a whole 1, 2 or 3.
  if (!v.isNumber() || n < 1 || n > 3 || n != std::floor(n)) {
    profile.set(key, 1);
    return 1;
  }
  return static_cast<int>(n);
}

void chooseSkinSet(Table& profile, const std::string& heroClass, int set) {
  if (set < 1 || set > 3) return;
  profile.set(Key(skinSetKey(heroClass)), set);
}

// The "cards" part is not left out here: its entry in this record is what storedPartColours finds
// when asked for the card row.
TableRef skinFilters(const std::vector<SkinPartColours>& parts) {
  TableRef out = Table::make();
  for (const SkinPartColours& p : parts) {
    TableRef list = Table::make();
    list->readAsArray = true;
    for (std::size_t i = 0; i < 3; ++i) {
      const SkinEffect& e = skinEffects()[i];
      list->push(Value(Table::record({{"prm1", e.node}, {"prm2", e.param}, {"val", clampSkinValue(e, p.values[i])}})));
    }
    out->set(Key(p.part), list);
  }
  return out;
}

TableRef skinCards(const std::vector<SkinPartColours>& parts) {
  TableRef out = Table::make();
  for (const SkinPartColours& p : parts) {
    // The loop goes on after a match, so with two "cards" entries the later one wins.
    if (p.part != kSkinCardsPart) continue;
    for (std::size_t i = 0; i < 3; ++i) out->set(Key(kCardKeys[i]), clampSkinValue(skinEffects()[i], p.values[i]));
  }
  return out;
}

// None means that the part has no list at all. A list that lacks one effect still gives a result,
// with that effect at its neutral value.
std::optional<SkinPartColours> storedPartColours(const Table& profile, const std::string& heroClass, int set,
                                                 const std::string& part) {
  ConstTableRef filters = profile.tbl(Key(skinKey(heroClass, "filters", set)));
  if (!filters) return std::nullopt;
  ConstTableRef list = filters->tbl(Key(part));
  if (!list) return std::nullopt;
  SkinPartColours out;
  out.part = part;
  for (std::size_t i = 0; i < 3; ++i) {
    const SkinEffect& e = skinEffects()[i];
    out.values[i] = e.start;
    // Entries are matched by node, wherever they stand in the list.
    for (const Value& entry : list->items()) {
      const Table* t = entry.tablePtr();
      if (t && t->str(Key("prm1")) == e.node && t->get(k::val).isNumber())
        out.values[i] = clampSkinValue(e, t->num(k::val));
    }
  }
  return out;
}

// The records are replaced, not merged: a part missing from the list loses the filter stored for
// it earlier.
void storeSkinSet(Table& profile, const std::string& heroClass, int set, const std::string& skin,
                  const std::vector<SkinPartColours>& parts) {
  if (set < 1 || set > 3) return;
  profile.set(Key(skinKey(heroClass, "val", set)), skin);
  profile.set(Key(skinKey(heroClass, "filters", set)), skinFilters(parts));
  profile.set(Key(skinKey(heroClass, "cards", set)), skinCards(parts));
}

void resetSkinSet(Table& profile, const std::string& heroClass, int set) {
  // These names must stay in step with the ones storeSkinSet writes, or a reset would leave part
  // of the set behind.
  for (const char* what : {"val", "filters", "cards"}) profile.remove(Key(skinKey(heroClass, what, set)));
}

bool skinUnlocked(const Table& profile, const std::string& skin) {
  ConstTableRef unlocks = profile.tbl(k::unlocks);
  return unlocks && unlocks->get(Key("scin_" + skin)) == Value(true);
}

SkinPayment payForSkin(Table& profile, const std::string& skin) {
  // Tested before the price, so asking again for an owned skin costs nothing.
  if (skinUnlocked(profile, skin)) return SkinPayment::AlreadyUnlocked;
  double diamonds = profile.num(k::diamonds, 0);
  if (diamonds < kSkinPrice) return SkinPayment::NotEnoughDiamonds;
  // With 5 diamonds 3 remain; exactly 2 is enough and leaves 0.
  profile.set(k::diamonds, diamonds - kSkinPrice);
  unlocksOf(profile)->set(Key("scin_" + skin), true);
  return SkinPayment::Paid;
}

}  // namespace vm
