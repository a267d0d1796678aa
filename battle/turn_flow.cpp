#include "battle/turn_flow.h"

#include <algorithm>

#include "battle/battle_end.h"
#include "battle/combat.h"
#include "battle/coop.h"
#include "battle/dispatch.h"
#include "battle/encounter.h"
#include "battle/enemy_moves.h"
#include "battle/field.h"
#include "battle/interpreter.h"
#include "battle/orbs.h"
#include "battle/piles.h"
#include "battle/stacks.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

using Step = Clock::Step;

constexpr int kLoadingSteps = 9;

std::int64_t animationMs(const Battle& b, UnitId u, const Key& action, Dur fallback) {
  if (b.durations.animation)
    if (std::int64_t ms = b.durations.animation(u, action); ms > 0) return ms;
  return b.durations.of(fallback);
}

// The act credit (the hero: its energy bonus) a combatant gains at each
// start of its side's turn: its own, and the stacks of that name (the run's
// hero bonus gives the hero such stacks).
double energyMax(const Battle& b, const Unit& u) { return u.energymax + u.stat(b.stats.find(k::energymax)); }

// A deadline that only wakes the clock (fast mode jumps to it).
void wakeAt(Battle& b, std::int64_t ms) {
  b.clock.after(ms - b.clock.nowMs(), [] {});
}

void banner(Battle& b, EvBanner e) {
  b.log.emit(std::move(e));
  b.clock.after(b.durations.of(Dur::Banner), [] {}, &b.gates.animations);
}

// ---- loading -------------------------------------------------------------------

void loadingStep(Battle& b, int step) {
  switch (step) {
    case 1:  // every once-per-battle relic is armed
      b.relicSpent.clear();
      break;
    case 2:  // the potion belt
      b.dirty.potions = true;
      break;
    case 3:  // the first turn's energy: the run's maximum and its extra energy
      b.energy = b.run->num(k::energymax, 3);
      if (double extra = b.run->num(k::extraenergy); extra > 0) {
        b.energy += extra;
        b.run->set(k::extraenergy, 0);
        b.dirty.relics = true;
      }
      b.dirty.energy = true;
      break;
    case 4:  // the battle start waits for the last step
      b.flow.startPending = true;
      break;
    case 5:  // the opening hand, innate cards first
      shuffleDeck(b);
      drawCards(b, std::nullopt, true);
      break;
    case 6:
      b.dirty.layout = true;
      break;
    case 7:
      b.dirty.hand = true;
      break;
    case 8:  // every enemy shows its first move, the last made first
      for (auto it = b.units.rbegin(); it != b.units.rend(); ++it)
        if (b.unit(*it).side != kPlayerSide) showNextMove(b, *it);
      break;
    default:  // 9: the first battle's tutorial is the screen's
      break;
  }
}

Step loadingFrame(Battle& b) {
  Flow& f = b.flow;
  if (b.gates.conditions > 0) return Step::Idle;
  loadingStep(b, kLoadingSteps - f.loadingLeft + 1);
  if (--f.loadingLeft > 0) return Step::Busy;
  f.loader = 0;
  return Step::Done;
}

void battleStart(Battle& b) {
  b.flow.startPending = false;
  for (UnitId id : std::vector<UnitId>(b.units)) {
    fire(b, id, k::battle_start, id);
    fire(b, id, k::turn, id);
  }
}

// ---- the field -------------------------------------------------------------------

// The act of the enemy picked: at the end of its attack animation it plays
// its move (unless it died meanwhile) and frees the turn.
void act(Battle& b, UnitId u) {
  Flow& f = b.flow;
  f.act = 0;
  if (f.turning != u) return;
  if (!b.unit(u).dead) actWithMove(b, u);
  if (f.turning == u) f.turning = kNoUnit;
}

bool pickActor(Battle& b) {
  Flow& f = b.flow;
  const StatId sleep = b.stats.k().sleep;
  for (auto it = b.units.rbegin(); it != b.units.rend(); ++it) {
    Unit& u = b.unit(*it);
    if (u.side == kPlayerSide || u.dead || u.energy <= 0) continue;
    if (u.stat(sleep) > 0 || u.wakingUp) {  // asleep or just woken: the act is lost
      u.energy = 0;
      u.wakingUp = false;
      continue;
    }
    u.energy = 0;
    f.turning = u.id;
    u.casted = u.nextMove && u.nextMove->flag(k::superanimation);
    b.log.emit(EvAction{u.id, k::attack});
    std::int64_t ms = animationMs(b, u.id, k::attack, Dur::Attack);
    u.animationEndsMs = b.clock.nowMs() + ms;
    UnitId id = u.id;
    f.act = b.clock.after(ms, [&b, id] { act(b, id); });
    return true;
  }
  return false;
}

// One living combatant's frame: its heal event, its walk, its suicide.
bool unitFrame(Battle& b, UnitId id) {
  Unit& u = b.unit(id);
  const KnownStats& ks = b.stats.k();
  bool busy = false;
  if (u.stat(ks.healed) > 0) {
    setStack(b, id, ks.healed, 0);
    fire(b, id, k::heal, id);
    busy = true;
  }
  const std::int64_t now = b.clock.nowMs();
  if (u.walking) {
    if (u.walkEndsMs < 0) {
      u.walkEndsMs = now + b.durations.of(Dur::Walk);
      wakeAt(b, u.walkEndsMs);
      return true;
    }
    if (now < u.walkEndsMs) return busy;
    u.x = u.tx;
    u.y = u.ty;
    u.walking = false;
    u.walkEndsMs = -1;
    return true;
  }
  if (now < u.animationEndsMs) return busy;
  if (u.suicide && !u.dead) {
    // It leaves by its own move: no death event, kill or gold.
    u.dead = true;
    b.log.emit(EvAction{id, k::death});
    b.dirty.layout = true;
    return true;
  }
  return busy;
}

bool fallenFrame(Battle& b, UnitId id) {
  Unit& u = b.unit(id);
  Flow& f = b.flow;
  bool busy = false;
  if (f.turning == id) {  // it died while acting: the turn is free at once
    if (f.act) b.clock.cancel(f.act);
    f.act = 0;
    f.turning = kNoUnit;
    busy = true;
  }
  const std::int64_t now = b.clock.nowMs();
  if (!u.deathSeen) {
    u.deathSeen = true;
    u.animationEndsMs = now + animationMs(b, id, k::death, Dur::Death);
    wakeAt(b, u.animationEndsMs);
    return true;
  }
  if (now >= u.animationEndsMs && u.texts.empty()) {
    buryUnit(b, id);
    b.dirty.layout = true;
    return true;
  }
  return busy;
}

// The hero hears "empty_hand" once a second while the player's turn runs
// with an empty hand (not during banners).
void watchEmptyHand(Battle& b) {
  Flow& f = b.flow;
  const bool empty = !b.ended && b.turnSide == kPlayerSide && !f.holding() && b.piles.liveInHand() == 0;
  if (!empty) {
    if (f.emptyHand) b.clock.cancel(f.emptyHand);
    f.emptyHand = 0;
    return;
  }
  if (f.emptyHand) return;
  std::int64_t now = b.clock.nowMs();
  f.emptyHand = b.clock.after(1000 - now % 1000, [&b] {
    b.flow.emptyHand = 0;
    if (!b.ended && b.turnSide == kPlayerSide && !b.flow.holding() && b.gates.animations == 0 &&
        b.piles.liveInHand() == 0)
      fire(b, b.hero, k::empty_hand, b.hero);
  });
}

Step driverFrame(Battle& b) {
  Flow& f = b.flow;
  if (f.loadingLeft > 0) return Step::Idle;
  if (f.startPending) {
    if (b.gates.handling > 0) return Step::Idle;
    battleStart(b);
    return Step::Busy;
  }
  bool busy = false;
  if (b.endTurnAsked) {
    b.endTurnAsked = false;
    if (!b.ended && b.turnSide == kPlayerSide && !f.holding() && f.endAskedFor != b.turn) {
      f.endAskedFor = b.turn;
      if (b.coop)
        b.coop->endOfTurn();  // the turn ends for everyone once every player has ended it
      else
        turnGame(b);
      busy = true;
    }
  }
  if (f.turned) {
    turnEnd(b);
    busy |= !f.turned;
  } else if (f.started) {
    turnStart(b);
    busy |= !f.started;
  }
  clearFloodedTexts(b);
  for (std::size_t i = b.units.size(); i-- > 0;) {
    if (i >= b.units.size()) continue;  // the list shrank meanwhile
    UnitId id = b.units[i];
    busy |= b.unit(id).dead ? fallenFrame(b, id) : unitFrame(b, id);
  }
  auto answer = [&] { return busy ? Step::Busy : Step::Idle; };
  if (b.ended) return answer();
  if (b.turnSide != kPlayerSide) {
    if (b.gates.conditions > 0 || b.gates.animations > 0) return answer();
    if (f.turning == kNoUnit && !f.turned && !f.started) {
      if (!b.coop) {
        if (!pickActor(b)) turnEnd(b);  // nobody has an act left: the side is done
        busy = true;
      } else if (b.coop->enemiesMayAct()) {
        // Only the host acts for the enemies, one at a time with the log settled.
        if (!pickActor(b)) b.coop->enemiesDone();
        busy = true;
      }
    }
  }
  if (b.gates.animations > 0) return answer();
  const bool wasEnded = b.ended;
  checkGameEnd(b);
  if (b.ended != wasEnded) busy = true;
  watchEmptyHand(b);
  return answer();
}

}  // namespace

// ---- turns ---------------------------------------------------------------------------

void turnGame(Battle& b) {
  Unit& hero = b.unit(b.hero);
  if (hero.stat(b.stats.find(k::energysave)) <= 0) setEnergy(b, 0);
  if (double keep = hero.stat(b.stats.find(k::retaincards)); keep > 0) {
    Decision d;
    d.kind = DecisionKind::Retain;
    for (const Card& c : b.piles.hand)
      if (!c.rec->flag(k::dead)) d.cards.push_back(c.id);
    if (d.cards.empty()) {
      toast(b, "nothing_to_pick_from");
    } else {
      d.minPicks = 0;
      d.maxPicks = static_cast<int>(std::min(keep, 1e6));
      d.title = k::retaincards.str();
      b.openDecision(std::move(d), [](Battle& bb, const Decision& dd, const Picks& picks) {
        for (int p : picks)
          if (Card* c = bb.piles.find(dd.cards[static_cast<std::size_t>(p)])) c->rec->set(k::hold, true);
      });
    }
  }
  turnEnd(b);
}

void turnEnd(Battle& b) {
  Flow& f = b.flow;
  f.turned = true;
  if (b.windowOpen()) return;
  f.turned = false;
  const KnownStats& ks = b.stats.k();
  const int side = b.turnSide;
  for (UnitId id : std::vector<UnitId>(b.units.rbegin(), b.units.rend())) {
    Unit& u = b.unit(id);
    if (u.side != side || u.dead) continue;
    if (double next = u.stat(b.stats.find(k::strNext)); next != 0) {
      addStat(b, id, ks.str, next, id);
      addStat(b, id, k::strNext, -next, id);
    }
    fire(b, id, k::turnEnd, id);
    u.energy = 0;
    tickConditions(b, id, true);
    showNextMove(b, id);
    turnIgnores(b, id);
  }
  turnStart(b);
}

void turnStart(Battle& b) {
  Flow& f = b.flow;
  f.started = true;
  if (b.windowOpen() || b.gates.conditions > 0 || b.gates.animations > 0 || checkGameEnd(b)) return;
  f.started = false;
  if (b.turnSide == kPlayerSide) {
    discardHand(b);
    b.dirty.hand = true;
  }
  if (++b.turnSide > kEnemySide) {
    b.turnSide = kPlayerSide;
    ++b.turn;
  }
  if (b.turnSide == kPlayerSide) {
    drawCards(b);
    b.dirty.hand = true;
    setEnergy(b, b.energy + b.run->num(k::energymax, 3) + energyMax(b, b.unit(b.hero)));
    banner(b, EvBanner{k::turn_player, k::turn, b.turn});
  } else {
    banner(b, EvBanner{k::turn_enemy, std::nullopt, 0});
  }
  const KnownStats& ks = b.stats.k();
  const int side = b.turnSide;
  for (UnitId id : std::vector<UnitId>(b.units.rbegin(), b.units.rend())) {
    Unit& u = b.unit(id);
    if (u.side != side || u.dead) continue;
    u.energy += energyMax(b, u);
    if (!keepsArmor(b, id)) dropArmor(b, id);
    if (double poison = u.stat(ks.poison); poison > 0) doPoison(b, id, poison);
    fire(b, id, k::turn, id);
    setStack(b, id, ks.card_played_this_turn, 0);
    for (int c = 1; c <= 5; ++c) setStack(b, id, ks.card_type_played[c], 0);
    setStack(b, id, ks.harmed, 0);
    tickConditions(b, id, false);
    playNextCards(b, id);
  }
  b.dirty.relics = true;
  f.endTurnShown = b.turnSide == kPlayerSide;
}

// ---- opening --------------------------------------------------------------------------

void openBattle(Battle& b) {
  Flow& f = b.flow;
  if (f.opened) return;
  f.opened = true;
  installEnemyMoves(b);
  installOrbs(b);
  heroStartingStacks(b);
  encounter(b);
  // Both run after the frame's other work, the loading steps first, so the
  // driver sees in one frame what the status work and the steps did.
  f.loadingLeft = kLoadingSteps;
  f.loader = b.clock.everyFrameLast([&b] { return loadingFrame(b); });
  f.driver = b.clock.everyFrameLast([&b] { return driverFrame(b); });
}

bool awaitingPlayer(const Battle& b) {
  const Flow& f = b.flow;
  return !b.ended && b.turnSide == kPlayerSide && !f.holding() && !b.windowOpen() && b.gates.conditions == 0 &&
         b.gates.animations == 0 && !b.endTurnAsked && f.endAskedFor != b.turn && b.unit(b.hero).alive();
}

bool runUntilPlayer(Battle& b, std::int64_t maxFrames) {
  for (std::int64_t i = 0; i < maxFrames; ++i) {
    b.beginAction();
    bool more = b.clock.advance();
    if (b.clock.frame() >= b.limits.ticksPerBattle) {
      b.limitReached(LimitKind::TicksPerBattle, "frame " + std::to_string(b.clock.frame()));
      return false;
    }
    if (b.ended || awaitingPlayer(b)) return true;
    if (!more) return false;
  }
  return false;
}

}  // namespace vm::battle
