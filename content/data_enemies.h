// The enemy half of the catalogue: enemy records (`enemy_obj`), squads
// (`party`) in the lists `parties`, `elites` and `bosses`, the tag lookups,
// the default names of moves, and the rule that chooses an enemy's next move
// as a pure function the battle calls.
//
// An enemy's moves are card records used as effect records. The catalogue's
// records are read-only: every function here that hands out a move gives a
// copy the battle may change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "content/catalogue.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

// The global lists of the game's catalogue (empty lists before it loads).
ConstTableRef enemies();
ConstTableRef parties();
ConstTableRef elites();
ConstTableRef bosses();

// The enemy record of a tag (the catalogue record itself), or nothing.
// Were several records to share a tag, each would come back with equal
// chance; the catalogue's list keeps its order.
ConstTableRef getEnemyObjByTag(std::string_view eid, Rng& r);
ConstTableRef getEnemyObjByTag(const Catalogue& c, std::string_view eid, Rng& r);
// The first squad of a tag in `parties`, then `elites`, then `bosses`.
ConstTableRef getEnemySquadByTag(std::string_view tag);
ConstTableRef getEnemySquadByTag(const Catalogue& c, std::string_view tag);

// Default move names ("<enemy> start<j>", "<enemy> card<j>"), given once at
// load to the moves of `ini` and `cards` that have no tag. Before that, an
// entry of `cards` written as the text "ini:<j>" becomes the j-th opening
// move record itself (the one move both lists share, named by `ini`); a
// reference to no opening move is a finding and leaves the list.
void nameEnemyMoves(Catalogue& c);

// Hit points of a new unit: `hp` plus a draw from 0 to `hpadd`.
std::int64_t rollEnemyHp(const Table& enemy, Rng& r);

// A squad's enemy tags for a battle: each enemy that belongs to a
// replacement group (`party`) is replaced by an enemy drawn uniformly from
// every enemy of that group (itself included).
TableRef squadUnitsForBattle(const Catalogue& c, const Table& squad, Rng& r);

// `onHalf` is due when the unit still lives, has not played it yet and its
// hit points are at half of its maximum or lower.
bool onHalfDue(const Table& enemy, double hp, double hpmax, bool alreadyPlayed);

// The battle's leave move: the unit walks off the field.
TableRef leaveMove();

// What one unit remembers between move choices.
struct EnemyMoveState {
  TableRef ini;          // the unit's copy of the opening moves, consumed
  TableRef cycle;        // in-order enemies: the unit's copy of `cards`, rotated
  TableRef shiftCycle;   // in-order enemies: the unit's copy of `shiftCards`
  std::size_t lapPlayed = 0;  // moves taken from `cycle` in the current lap
  bool started = false;       // the first regular move has been chosen
  bool specialUsed = false;
  bool fleeing = false;       // a thief that started to flee: it leaves next

  static EnemyMoveState forEnemy(const Table& enemy);
  // A change of `shifted`: the shifted list starts again at its first move.
  void restartShift(const Table& enemy);
};

// What the battle tells the choice about the unit and the field.
struct EnemyMoveFacts {
  double hp = 0, hpmax = 1;
  double shifted = 0;      // the unit's `shifted` stack
  double stealmoney = 0;   // the unit's `stealmoney` stack
  int turn = 1;            // 1 at battle start, +1 at each player turn start
  int minionsOnSide = 0;   // minions of the unit's side on the field
  std::string pendingTag;  // the tag of the unit's pending move, if any
};

// Chooses the unit's next move (a copy). Order of the tests: the special
// action, the shifted list, the thief's flight, the opening moves, a
// regular move; opening and regular moves get `rndCards` resolved, range
// "enemy" when they have none, and card type attack when they deal damage.
TableRef chooseEnemyMove(const Table& enemy, EnemyMoveState& st, const EnemyMoveFacts& f, Rng& r);

// What a move does, as the check pass judges it: whether it deals damage
// (every alternative of `rndCards` must), and whether it does anything at
// all (a move of only `range`, `tag`, looks and repeats is a wait move).
bool moveDealsDamage(const Table& move);
bool moveActs(const Table& move, const Catalogue& c);
// Why a named move's name says what the move does not do ("" when it
// fits): a named move that does nothing, an attack word ("Cleave") without
// damage, a guard word ("Shield Wall", "Brace") that attacks or gives no
// armour, a poison word without poison, a rallying word that gives its side
// nothing, a hex that harms nobody, a call that summons nobody, a drain that
// heals nothing. Names the loader gave say nothing; mayWait lets a named
// move of a sleeping enemy do nothing.
std::string moveNameFault(const Table& move, const Catalogue& c, std::string_view enemyTag, bool mayWait = false);
// Whether a move carries a name of its own (not one the loader gave).
bool namedMove(const Table& move, std::string_view enemyTag);

// The static strength of a squad: its expected hit points (each enemy's
// `hp` plus half its `hpadd`) and its biggest hit (the most damage one move
// of its enemies deals, `dmg` times `times`, over the opening, regular,
// shifted, special and random alternative moves).
struct SquadFigures {
  double hp = 0;
  double biggestHit = 0;
};
SquadFigures squadFigures(const Catalogue& c, const Table& squad);

// The check pass over enemies and squads: moves through the card-record
// checks; squads and summons name existing enemies; named moves do what
// their names say; no enemy but a sleeping one spends a turn doing
// nothing; and the elite curve rises: the elite squads of each level are on
// average stronger (hit points and biggest hit) than those of the level
// before, and each is stronger than the average normal squad of its level.
void checkEnemies(class CheckContext& cx);

}  // namespace vm
