// A combatant as the rules see it: its record (hit points live there; the
// hero's record is the run record itself), one stack per stat of the battle,
// its side, its place on the field, the set of stats it ignores this turn,
// the queue of floating texts it is to show and the few flags of its life
// and death. Other combatants are named by id, never held.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_events.h"
#include "battle/clock.h"
#include "battle/stats.h"
#include "content/data_enemies.h"
#include "framework/value.h"

namespace vm::battle {

inline constexpr int kPlayerSide = 1;
inline constexpr int kEnemySide = 2;

// A floating text waiting to be shown. Numbers of one kind (or one stack)
// given under one play number add up into one text.
struct FloatText {
  TextKind kind;
  double number = 0;
  StatId stat = kNoStat;
  std::int64_t play = -1;  // the play number it merges under; -1 never merges
};

struct Unit {
  UnitId id = kNoUnit;
  int side = kPlayerSide;
  bool isHero = false;
  bool onField = true;  // false for orbs: they hold stacks but are not in the field list
  TableRef record;      // hp, hpmax, tag, class, lives, money, ...
  std::string art;      // the art set the screen draws it with

  std::vector<double> stacks;  // by StatId; missing entries are 0
  std::vector<StatId> ignoring;
  bool ignoresDmg = false;  // "dmg" in the ignore set: its hits miss

  // Life and death.
  bool dead = false;
  bool justDied = false;  // set at 0 HP for the rest of the frame: it loses no HP meanwhile
  bool settlingDeath = false;
  bool wakingUp = false;
  bool revived = false;  // a dead lifelink enemy already brought back
  bool suicide = false;  // dies when its current animation ends (the turn flow settles it)
  bool escaped = false;  // left the battle: out of the field list, it neither acts nor is targeted
  int lifeLinkAtTurn = -1;
  UnitId poisonSource = kNoUnit;
  UnitId master = kNoUnit;  // the summoner
  UnitId owner = kNoUnit;   // an orb's owner

  // Acts: an enemy acts while energy is above 0; each start of its side's
  // turn adds energymax (the hero's is 0: the player's energy is the battle's).
  double energy = 1, energymax = 1;
  int lastPlayedCtype = 0;
  TableRef nextMove;               // the prepared move of an enemy
  // The flags of the prepared move's intent ("dmg", "armor", "buff",
  // "curse", "statuses", "exit"); `hasIntends` false: no intent shown at
  // all (the hero), so an if-test of an intent leaves its result as it was.
  bool hasIntends = false;
  std::vector<Key> intends;
  std::vector<ConstTableRef> nextTurn;  // plays queued for its next turn (records may be shared: read only)

  // Enemy moves (enemy_moves.h): what the move choice remembers (made at
  // the first choice), the move the intent flags were read from, whether
  // the intent waits to be redrawn, whether its act plays the special
  // attack, and the unit's own records of moves that grow when played
  // (one per move tag).
  std::optional<EnemyMoveState> moves;
  TableRef intentMove;
  bool intentStale = false;
  bool casted = false;
  std::vector<std::pair<Key, TableRef>> ownMoves;

  // Orbs (orbs.h). An owner: its orbs, oldest first (the slots), and the
  // pets waiting to be summoned, one a frame. An orb: its active and extra
  // passive plays still to fire, whether it is marked to leave, and whether
  // it comes back when it leaves.
  std::vector<UnitId> pets;
  std::deque<std::string> petQueue;
  Clock::TaskId summoning = 0, evoking = 0;
  int evoke = 0, evokePassive = 0;
  bool leaving = false, reAdd = false;
  std::optional<Key> petEvent;  // the owner's event its passive answers
  int orbsMade = 0;             // an owner: its orbs so far (an orb's co-op id counts them)

  // The turn flow: when its current animation ends (its attack, its death),
  // and whether its death was seen (its fall then lasts Dur::Death).
  std::int64_t animationEndsMs = 0;
  bool deathSeen = false;
  std::int64_t walkEndsMs = -1;  // when a walk started by the rules arrives (-1: not yet timed)

  // Place on the field (1280 x 720 units) and a walking target.
  double x = 0, y = 0, tx = 0, ty = 0;
  bool walking = false;

  // The play being applied to it (single-target and random-target plays):
  // each stat fires its own event only at its first change meanwhile.
  int marked = 0;
  std::vector<StatId> markFired;

  std::vector<FloatText> texts;
  std::int64_t lastTextMs = 0;
  Clock::TaskId textPump = 0;

  double stat(StatId s) const { return s < stacks.size() ? stacks[s] : 0.0; }
  double& slot(StatId s) {
    if (s >= stacks.size()) stacks.resize(s + 1, 0.0);
    return stacks[s];
  }
  bool ignores(StatId s) const;
  bool alive() const { return !dead; }
};

}  // namespace vm::battle
