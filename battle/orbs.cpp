/*
 * Runs the orbs that accompany a combatant: summoning, passive and active plays, leaving, and
 * their places around the owner. Requests change state and start a step on the battle clock:
 * addPet queues a tag for summonStep, and the evoke functions raise counters on an orb for
 * evokeStep, which handles one play or one departure per frame. The owner's `pets` list runs from
 * oldest to newest, and an orb marked `leaving` stays in it until it is taken out. turnPets
 * answers events with passive plays at once, without the clock. installOrbs has to fill the
 * battle's hooks before other code can reach the orbs through them.
 */
#include "battle/orbs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battle/dispatch.h"
#include "battle/field.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

double petsmax(const Battle& b, UnitId owner) { return b.unit(owner).stat(b.stats.find(k::petsmax)); }

// The catalogue pet of a tag, or one of all drawn at random for "random".
ConstTableRef petRecord(Battle& b, const std::string& tag) {
  if (tag != "random") return b.cat.findPet(tag);
  if (!b.cat.pets || b.cat.pets->fieldCount() == 0) return nullptr;
  std::vector<ConstTableRef> all;
  for (const auto& [name, v] : std::as_const(*b.cat.pets).fields())
    if (ConstTableRef p = v.asTable()) all.push_back(p);
  // Leaves before the draw, so the generator is not asked for a number out of none.
  if (all.empty()) return nullptr;
  // The draw counts from 1 and the vector from 0: with five pets, a 5 picks index 4.
  return all[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(all.size())) - 1)];
}

// The orb: a combatant beside the field list, on its owner's side.
UnitId makeOrb(Battle& b, const Table& pet, UnitId owner) {
  // The copy keeps the values set below out of the catalogue. It is shallow, so the nested active
  // and passive tables are still the catalogue's own and must not be written to.
  TableRef rec = pet.shallowCopy();
  rec->set(k::hp, 1);  // it is never hit; its own plays may give it stacks
  rec->set(k::hpmax, 1);
  rec->set(k::lives, 0);
  auto u = std::make_unique<Unit>();
  Unit& o = b.unit(owner);
  // Named after its owner, so the devices of a co-op battle name it alike
  // (a database key: no "#", ".", "/").
  if (const Value* id = o.record->find(k::userId); id && id->isString())
    rec->set(k::userId, id->asString() + "-orb" + std::to_string(++o.orbsMade));
  // The id is the index the unit gets in `all`, so nothing may be added there between this line
  // and the push_back.
  u->id = static_cast<UnitId>(b.all.size());
  u->side = o.side;
  u->onField = false;
  u->owner = owner;
  u->record = rec;
  u->art = rec->str(k::scin);
  u->x = u->tx = o.x;
  u->y = u->ty = o.y;
  u->energy = u->energymax = 0;
  u->stacks.assign(b.stats.size(), 0.0);
  u->lastTextMs = b.clock.nowMs();
  u->petEvent = Key(rec->str(k::event));
  b.orbListens(*u->petEvent);
  // Read before the move, which leaves `u` empty.
  UnitId id = u->id;
  b.all.push_back(std::move(u));
  b.log.emit(EvUnit{id, true});
  return id;
}

// One passive or active play of an orb.
void orbPlays(Battle& b, UnitId orb, const Key& which) {
  Unit& o = b.unit(orb);
  // Only the display events depend on this; the play below runs for a dead orb too.
  if (!o.dead) {
    if (const Value* gfx = o.record->find(k::gfx); gfx && gfx->isString()) b.log.emit(EvEffect{orb, Key(gfx->asString())});
    b.log.emit(EvAction{orb, k::attack});
  }
  ConstTableRef play = std::as_const(*o.record).tbl(which);
  if (!play) return;
  const StatId ed = b.stats.find(k::electrodynamics);
  // The orb is the source of its play, so it needs the owner's stacks as its own. They are copied
  // before each play because the owner's value may have changed since the last one.
  if (ed != kNoStat && o.owner != kNoUnit) setStack(b, orb, ed, b.unit(o.owner).stat(ed));
  useCardViaOwnTargets(b, play, orb, false);
  b.dirty.layout = true;  // its label
}

// The orb leaves its owner's list (as its own view it stays in `all`).
void takeOut(Battle& b, UnitId owner, UnitId orb) {
  // Changes the list, so callers that walk over `pets` work on a copy or read the front anew each
  // time.
  auto& pets = b.unit(owner).pets;
  pets.erase(std::remove(pets.begin(), pets.end(), orb), pets.end());
  Unit& o = b.unit(orb);
  o.leaving = true;
  o.dead = true;
}

// Handles one queued tag per frame. A tag that cannot be summoned is used up all the same.
Clock::Step summonStep(Battle& b, UnitId owner) {
  Unit& w = b.unit(owner);
  if (w.petQueue.empty()) {
    w.summoning = 0;
    return Clock::Step::Done;
  }
  std::string tag = std::move(w.petQueue.front());
  w.petQueue.pop_front();
  bool last = w.petQueue.empty();
  // `summoning` has to go back to 0 together with Done, since addPet starts a new step only when
  // it is 0.
  auto done = [&] {
    if (!last) return Clock::Step::Busy;
    b.unit(owner).summoning = 0;
    return Clock::Step::Done;
  };
  ConstTableRef pet = petRecord(b, tag);
  if (!pet || b.ended || b.unit(owner).dead) return done();
  if (petsmax(b, owner) < 1) {
    addText(b, owner, TextKind::NoPetSlots, 0, kNoStat, false);
    return done();
  }
  UnitId orb = makeOrb(b, *pet, owner);
  if (!b.hooks.turnPets)  // from the first orb on, events also reach the orbs
    b.hooks.turnPets = [](Battle& bb, UnitId o, const Key& e) { turnPets(bb, o, e); };
  // The orb joins the list before add_pet fires, so whatever reacts to the event finds it there.
  b.unit(owner).pets.push_back(orb);
  // Taken from the orb's record, not from the queue, so a "random" summon is counted under the pet
  // that was drawn.
  const std::string petTag = b.unit(orb).record->str(k::tag);
  fire(b, owner, k::add_pet, owner);
  addStat(b, owner, k::summoned(petTag), 1, owner);
  Unit& o = b.unit(orb);
  if (ConstTableRef active = std::as_const(*o.record).tbl(k::active))
    if (const Value* by = active->find(k::dmgByAttrFromSource); by && by->isString())
      if (const Value* start = o.record->find(Key(by->asString())); start && start->isNumber())
        setStack(b, orb, b.stats.intern(Key(by->asString())), start->asNumber());
  // Past the limit the oldest living orbs are evoked.
  double max = petsmax(b, owner);
  // Orbs on their way out no longer count against the limit, though they are still listed.
  auto livingCount = [&] {
    return std::count_if(b.unit(owner).pets.begin(), b.unit(owner).pets.end(),
                         [&](UnitId p) { return !b.unit(p).leaving; });
  };
  // Each mark lowers the living count by one. With a limit of 3 and a fourth orb just added, the
  // oldest is marked, the count falls to 3 and the loop stops.
  for (UnitId p : std::vector<UnitId>(b.unit(owner).pets)) {
    if (static_cast<double>(livingCount()) <= max) break;
    if (b.unit(p).leaving) continue;
    markEvoke(b, p);
  }
  startEvoking(b, owner);
  placeOrbs(b, owner);
  return done();
}

// Walks from the newest orb to the oldest and does the first thing owed, then waits for the next
// frame. An orb's passive plays come before its active ones, and it leaves when both counters are
// 0. A lone orb with `evoke` 2 and `leaving` set takes four frames: two active plays, the
// departure, and a last look that finds nothing and ends the step.
Clock::Step evokeStep(Battle& b, UnitId owner) {
  std::vector<UnitId> pets = b.unit(owner).pets;
  for (auto it = pets.rbegin(); it != pets.rend(); ++it) {
    Unit& o = b.unit(*it);
    if (o.evokePassive > 0) {
      --o.evokePassive;
      orbPlays(b, *it, k::passive);
      return Clock::Step::Busy;
    }
    if (o.evoke > 0) {
      --o.evoke;
      orbPlays(b, *it, k::active);
      return Clock::Step::Busy;
    }
    if (o.leaving) {
      UnitId orb = *it;
      b.log.emit(EvAction{orb, k::death});
      takeOut(b, owner, orb);
      b.clock.after(4000, [&b, orb] { b.log.emit(EvUnit{orb, false}); });  // it fades out after 3 s over 1 s
      // The orb is not revived: its tag is queued and summonStep makes a new unit, which joins at
      // the end of the list.
      if (b.unit(orb).reAdd) addPet(b, owner, b.unit(orb).record->str(k::tag));
      placeOrbs(b, owner);
      return Clock::Step::Busy;
    }
  }
  b.unit(owner).evoking = 0;
  return Clock::Step::Done;
}

}  // namespace

void addPet(Battle& b, UnitId owner, const std::string& pet) {
  if (owner == kNoUnit) return;
  Unit& w = b.unit(owner);
  w.petQueue.push_back(pet);
  if (!w.summoning) w.summoning = b.clock.everyFrame([&b, owner] { return summonStep(b, owner); });
}

// Takes the oldest orb. It stays at the front until evokeStep removes it, so a further call before
// then adds its plays to the same orb and replaces `reAdd`.
void evokeActive(Battle& b, UnitId owner, int times, bool reAdd) {
  if (owner == kNoUnit || b.unit(owner).pets.empty()) return;
  Unit& o = b.unit(b.unit(owner).pets.front());
  o.evoke += times;
  o.leaving = true;
  o.reAdd = reAdd;
  startEvoking(b, owner);
}

// The oldest orb plays its passive `times` more times and keeps its place, as `leaving` is not
// touched.
void evokePassive(Battle& b, UnitId owner, int times) {
  if (owner == kNoUnit || b.unit(owner).pets.empty()) return;
  b.unit(b.unit(owner).pets.front()).evokePassive += times;
  startEvoking(b, owner);
}

// Marks without starting the step; the caller follows up with startEvoking once its marks are set,
// as summonStep does.
void markEvoke(Battle& b, UnitId orb) {
  Unit& o = b.unit(orb);
  o.evoke += 1;
  o.leaving = true;
}

void startEvoking(Battle& b, UnitId owner) {
  if (owner == kNoUnit) return;
  Unit& w = b.unit(owner);
  if (!w.evoking) w.evoking = b.clock.everyFrame([&b, owner] { return evokeStep(b, owner); });
}

void checkPetsMax(Battle& b, UnitId owner) {
  Unit& w = b.unit(owner);
  if (w.pets.empty()) return;
  const double max = petsmax(b, owner);
  // Here the whole list counts, leaving orbs included. With five orbs, none leaving, and a limit
  // of 3, the two oldest go and three are placed anew.
  while (!w.pets.empty() && static_cast<double>(w.pets.size()) > max) {
    UnitId oldest = w.pets.front();
    if (b.unit(oldest).leaving) return;  // it is on its way: nothing is placed
    takeOut(b, owner, oldest);
    // It walks away without a play.
    b.log.emit(EvAction{oldest, k::go});
    b.clock.after(b.durations.of(Dur::Escape), [&b, oldest] { b.log.emit(EvUnit{oldest, false}); });
  }
  placeOrbs(b, owner);
}

void refreshPets(Battle& b) {
  for (std::size_t i = 0; i < b.units.size(); ++i)
    if (!b.unit(b.units[i]).pets.empty()) checkPetsMax(b, b.units[i]);
}

void turnPets(Battle& b, UnitId owner, const Key& event) {
  const Unit& w = b.unit(owner);
  bool any = false;
  // Looks for a listener first, so an event that concerns none of the orbs costs no copy of the
  // list.
  for (UnitId orb : w.pets) any = any || b.unit(orb).petEvent == event;
  if (!any) return;
  // A play may summon or take out orbs: the walk goes over the list it began with.
  for (UnitId orb : std::vector<UnitId>(w.pets))
    if (b.unit(orb).petEvent == event) orbPlays(b, orb, k::passive);
}

// An attribute named by the active play comes first and is shown as the orb's own stacks, without
// focus. Otherwise the passive's damage or block is shown with the owner's focus added: dmg 3 with
// focus 2 gives a red 5.
std::optional<OrbLabel> orbLabel(const Battle& b, UnitId orb) {
  const Unit& o = b.unit(orb);
  const Table& r = *o.record;
  const double focus = o.owner != kNoUnit ? b.unit(o.owner).stat(b.stats.k().focus) : 0.0;
  if (ConstTableRef active = r.tbl(k::active))
    if (const Value* by = active->find(k::dmgByAttrFromSource); by && by->isString())
      return OrbLabel{b.stat(orb, Key(by->asString())), LabelColour::Orange};
  if (ConstTableRef passive = r.tbl(k::passive)) {
    if (passive->has(k::dmg)) return OrbLabel{passive->num(k::dmg) + focus, LabelColour::Red};
    if (passive->has(k::armorToTarget)) return OrbLabel{passive->num(k::armorToTarget) + focus, LabelColour::Blue};
  }
  return std::nullopt;
}

void placeOrbs(Battle& b, UnitId owner) {
  const double max = petsmax(b, owner);
  if (max < 1) return;  // no slots: the orbs still listed are leaving
  Unit& w = b.unit(owner);
  int j = 0;
  for (UnitId orb : w.pets) {
    // The half circle is divided by the limit, not by the orbs present, so a new orb does not
    // shift the others. With a limit of 3 they stand at 0, 60 and 120 degrees, from the owner's
    // right over the head; the minus sign turns them upwards.
    double a = -std::numbers::pi * j++ / max;
    Unit& o = b.unit(orb);
    o.x = o.tx = w.x + 70 * std::cos(a);
    o.y = o.ty = w.y + 70 * std::sin(a) - 8;
  }
}

// turnPets is not set here, because summonStep installs that hook with the first orb.
void installOrbs(Battle& b) {
  b.hooks.addPet = [](Battle& bb, UnitId owner, const std::string& pet) { addPet(bb, owner, pet); };
  b.hooks.evokeActive = [](Battle& bb, UnitId owner, int n, bool re) { evokeActive(bb, owner, n, re); };
  b.hooks.evokePassive = [](Battle& bb, UnitId owner, int n) { evokePassive(bb, owner, n); };
  b.hooks.markEvoke = [](Battle& bb, UnitId orb) { markEvoke(bb, orb); };
  b.hooks.startEvoking = [](Battle& bb, UnitId owner) { startEvoking(bb, owner); };
  b.hooks.refreshPets = [](Battle& bb) { refreshPets(bb); };
}

}  // namespace vm::battle
