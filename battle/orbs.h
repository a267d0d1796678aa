// Orbs and pets. A combatant can hold orbs: copies of catalogue pets, each
// a combatant of its own that is not on the field (never a target, takes
// no turns) but holds stacks. An orb plays its passive when its owner
// receives the orb's event ("turn", "turnEnd") and its active when it is
// evoked, after which it leaves. The owner's `petsmax` stack is the number
// of orbs it may hold; a summon past it evokes the oldest.
//
// All work runs on the battle clock: one queued pet is summoned a frame,
// and an owner's evoking fires one pending play (or one departure) a frame,
// newest orb first.
//
//   installOrbs(b)              the interpreter's and dispatch's hooks
//   addPet(b, owner, "frost")   queues a summon ("random": any of the pets)
//   evokeActive / evokePassive  the oldest orb's pending plays
//   refreshPets(b)              every owner's limit check (after stacks land)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "battle/battle.h"

namespace vm::battle {

void installOrbs(Battle& b);

void addPet(Battle& b, UnitId owner, const std::string& pet);
// The oldest orb gets `times` more active plays and is marked to leave
// (summoned again when it leaves with `reAdd`); nothing without orbs.
void evokeActive(Battle& b, UnitId owner, int times, bool reAdd);
// The oldest orb gets `times` more passive plays.
void evokePassive(Battle& b, UnitId owner, int times);
// One more active play for an orb, and its mark to leave.
void markEvoke(Battle& b, UnitId orb);
void startEvoking(Battle& b, UnitId owner);
// While an owner holds more orbs than `petsmax`, the oldest leaves without
// a play (unless it is leaving already).
void checkPetsMax(Battle& b, UnitId owner);
void refreshPets(Battle& b);
// Every orb of the owner whose event this is plays its passive once.
void turnPets(Battle& b, UnitId owner, const Key& event);

// The number above an orb: the stack its active reads (orange), else its
// passive damage plus the owner's focus (red), else its passive block plus
// the focus (blue); nothing for a plasma orb.
enum class LabelColour : std::uint8_t { Orange, Red, Blue };
struct OrbLabel {
  double number = 0;
  LabelColour colour = LabelColour::Red;
};
std::optional<OrbLabel> orbLabel(const Battle& b, UnitId orb);

// Where an owner's orbs sit: a half circle of radius 70 over it, orb j of
// the list at the angle -pi (j - 1) / petsmax. With no slots nothing is
// placed (the orbs are leaving).
void placeOrbs(Battle& b, UnitId owner);

}  // namespace vm::battle
