// A battle of several players over the co-op log. Each player fights in a
// battle of its own on its own device; the devices meet in a log of entries
// on the co-op database. One player hosts: only the host resolves plays and
// enemy moves, and every device, the host's included, applies what the host
// resolved, one entry a frame while nothing animates, in the host's order.
// This module is the battle's side of it: the entries, their checks, what
// each one changes, and the kernel's routing in such a battle. It reaches
// the network only through CoopNet (core/coop_link.h posts and polls).
//
// Entry kinds, told apart by the keys they hold, in this order:
//   turned    {turned: true, gid, field}      host: the side `gid` ends its turn
//   finished  {finished: userId, gid}         a player pressed end of turn
//   loaded    {loaded: userId}                that device has every enemy
//   unit      {unit: record, bonus, x, y}     host: an enemy arrives
//   use       {use: record, target, source, eventable}          host: one application
//   play      {play: record, target, source, interruptable, eventable, times,
//              and for a guest's hand card: card, hand, at}
//   intents   {intents: {enemyId: move or false}}   host: the enemies' prepared moves
// Every entry also holds `turn` (its poster's turn), `seat` (its poster's),
// `seq` (the poster's count of its entries, from 1), `_p<n>` for every seat
// (1 for the poster: each seat sets its own once it handled the entry) and
// `timestamp` (the database's time). An entry may carry `skip`: numbers of
// the poster's earlier entries that were never stored, so nobody waits for
// them. The host's turned entry carries `field`: every combatant's hit
// points and stacks as the host has them, which the other devices take, so
// every device stands on the host's field at each change of turn.
//
// A guest's hand card travels as a reference: `card` {tag, lvl} names it,
// `hand` lists the guest's hand as references and `at` is its place there
// (from 1). The host checks that the card stands at that place, that the
// catalogue knows every card of the hand, and, when it plays it, that the
// target is one the card may hit; it then plays the catalogue's own record
// of that card at that level, never the record in `play` (which only shows
// the card). A guest's play that claims a card (a record with `class`)
// without the reference is refused, and so is any other play of a guest
// holding a number beyond `guestNumber`. A refused entry still counts in
// its poster's order, so the entries after it go on.
//
// Order: each poster's entries are applied in the order of its `seq`; the
// next entries of different posters go by `timestamp`. A device applies
// its own entries too, once their post is stored. Entries of the host only
// (turned, unit, use, intents) from another seat are refused, and so is a
// play whose source is a player other than its poster; every field is
// checked for its type and every number for its range before use, and a
// refused entry costs a console line and nothing else.
//
// In a co-op battle the kernel routes:
//   useCard        the host posts a use entry; elsewhere nothing happens
//   scenePlay      (the hand's play gate, potions, an enemy's act, a choice
//                  picked) posts a play entry; the host plays it when it
//                  comes, every device shows a hand card's play
//   ownPlay        (plays only this device sees: relics, the player's own
//                  cards reacting) is posted by a guest like a scene play
//   addEnemyUnit   the host posts a unit entry; the enemy is made when the
//                  entry is applied
//   end of turn    posts a finished entry; once every living player has
//                  finished, the host posts the turned entry
//   enemies' turn  only the host picks enemies to act, one at a time with
//                  nothing of the log pending; with none left it posts the
//                  turned entry; guests prepare no moves: the host's
//                  intents entries bring them
// Steps that concern a player (scry, card actions, gold, choices, peeks,
// ending the turn; draws, energy, hand actions, cards added or made,
// potions, shuffles) act on that player's own device only: the host plays a
// guest's card without them and the guest's device does them when its own
// entry comes back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "battle/battle.h"
#include "battle/field.h"

namespace vm::battle {

// One player of the game.
struct CoopPlayer {
  std::string userId;
  int seat = 0;        // 1..n
  std::string nick;
  ConstTableRef hero;  // the hero record its user entry names (others' heroes), or nothing
};

struct CoopSetup {
  std::string gameId, userId, hostId;
  std::vector<CoopPlayer> players;  // every player, this one included
  int enemies = 0;                  // the unit entries the battle start waits for
};

// What the rules ask of the network.
class CoopNet {
 public:
  virtual ~CoopNet() = default;
  // Posts an entry and gives its id; the network later says CoopBattle::
  // posted(id) once the database holds it, or lost(id) when it gave up.
  virtual std::string post(const TableRef& entry) = 0;
  // This seat handled the entry (its `_p<seat>` mark).
  virtual void seen(const std::string& id) = 0;
  // Every player's device has every enemy: the game is fighting.
  virtual void everyoneLoaded() = 0;
};

// Bounds of what an entry may hold.
struct CoopLimits {
  int seats = 8;
  int recordDepth = 12;
  std::size_t recordFields = 400;   // keys and list items of one record, nested ones included
  std::size_t textLength = 400;
  double number = 1e7;              // |n| of any number
  std::size_t idLength = 64;
  std::size_t handSize = 40;        // the references of a guest's hand
  int cardLevel = 20;               // the level a card reference may name
  double guestNumber = 999;         // |n| in a guest's play that names no card
};

class CoopBattle {
 public:
  // Made right after the hero: gives the hero its user id and seat, makes a
  // combatant for every other player, and installs itself in the battle.
  CoopBattle(Battle& b, CoopSetup setup, CoopNet& net, CoopLimits limits = {});
  ~CoopBattle();
  CoopBattle(const CoopBattle&) = delete;
  CoopBattle& operator=(const CoopBattle&) = delete;

  Battle& battle() { return b_; }
  const CoopSetup& setup() const { return setup_; }
  bool hosting() const { return hosting_; }
  int seat() const { return seat_; }

  // ---- from the network --------------------------------------------------
  // An entry fetched by a poll (any order; the same one again is harmless).
  // false when it was refused (the console says why).
  bool received(const std::string& id, const Value& entry);
  void posted(const std::string& id);
  void lost(const std::string& id);
  // The record another player posted for itself at its set-up: its
  // combatant takes its hit points. false when it was refused.
  bool playerRecord(const std::string& userId, const Value& record);
  // The players whose posted record is still awaited.
  std::vector<std::string> awaitedPlayers() const;

  // Every frame, after the battle's own frame: applies the next entry when
  // nothing animates, and, on the host, posts the turned and intents
  // entries that are due.
  void frame();

  // ---- what the network and the screen read ---------------------------------
  // This player's record for the database (hp, hpmax, scin, gid, userId, energy).
  TableRef unitRecord() const;
  // The combatant of a user id ("enemy<n>", a player's id, an orb's), or
  // none; orGone: also one that fell or left.
  UnitId unitOf(const std::string& userId, bool orGone = false) const;
  std::string userIdOf(UnitId u) const;
  int seatOf(const std::string& userId) const;  // 0: none
  bool loadedPosted() const { return loadedPosted_; }
  // Entries waiting to be applied here (fetched or own).
  std::size_t waiting() const;
  // Nothing of this device is in flight or waiting.
  bool quiet() const;
  // The field values the host's turned entries corrected on this device
  // (a field that agreed needs none).
  int corrections() const { return corrections_; }
  // The seats that finished the current turn.
  const std::set<int>& finishedSeats() const { return finished_; }
  // Every combatant's hit points and stacks as the turned entry carries them.
  TableRef fieldState() const;

  // ---- the kernel's routing (coop.cpp; the kernel calls these) ---------------
  void postPlay(const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable, int times);
  void postUse(const ConstTableRef& rec, UnitId target, UnitId source, bool eventable);
  void postUnit(const TableRef& prepared, double x, double y, const Arrival& arrival);
  void endOfTurn();      // the player's end of turn
  void enemiesDone();    // host: no enemy has an act left
  bool enemiesMayAct() const;
  // Whether this unit is another player's combatant (or an orb of one).
  bool remote(UnitId u) const;

 private:
  struct Parsed;
  struct Held {
    std::string id;
    TableRef entry;
    double timestamp = 0;
    int seat = 0;
    std::int64_t seq = 0;
  };
  TableRef entry(const Key& kind, Value value);
  std::string postEntry(const TableRef& e);
  void take(const std::string& id, const TableRef& e, bool own);
  void promote(int seat);
  bool idle() const;
  void apply(const Held& h);
  void applyTurned(const Held& h);
  void applyFinished(const Held& h);
  void applyLoaded(const Held& h);
  void applyUnit(const Held& h);
  void applyUse(const Held& h);
  void applyPlay(const Held& h);
  void applyIntents(const Held& h);
  void takeField(const Table& field);
  void checkLoaded();
  void sync();
  void postIntents();
  std::string check(const Table& e, int& seat) const;
  std::string checkRecord(const Value& v, int depth, std::size_t& count) const;
  std::string checkCard(const Table& e) const;
  // The catalogue's own record of a card reference {tag, lvl}, or nothing.
  TableRef ownRecord(const Value& ref) const;
  void attachCard(Table& e, const ConstTableRef& rec) const;

  Battle& b_;
  CoopSetup setup_;
  CoopNet& net_;
  CoopLimits limits_;
  bool hosting_ = false;
  int seat_ = 0;

  std::int64_t seqOut_ = 0;
  std::vector<std::int64_t> skipped_;                  // own entries lost, told with the next one
  std::unordered_map<std::string, TableRef> inFlight_;  // own entries posted, not yet stored
  std::set<std::string> handled_;                      // ids taken (and "attack<id>" for own ones)
  std::map<int, std::int64_t> nextSeq_;                // per seat: the next seq to apply
  std::map<int, std::map<std::int64_t, Held>> held_;   // per seat: entries waiting for their turn
  std::map<int, std::set<std::int64_t>> skips_;        // per seat: seqs never stored
  std::vector<Held> ready_;                            // the next entry of each seat, when it came

  int unitsAwaited_ = 0;
  std::set<std::string> playersAwaited_;
  std::set<std::string> loaded_;  // user ids whose loaded entry was applied
  bool loadedPosted_ = false, everyoneLoaded_ = false;
  std::set<int> finished_;
  int turnedDue_ = 0;               // host: the side whose turned entry is to be posted
  std::pair<int, int> turnedPosted_{0, 0};  // host: (turn, side) of the last turned entry posted
  std::unordered_map<std::string, TableRef> intentsSent_;  // held, so an address is never another move's
  int corrections_ = 0;
};

// The combatant is a player's: the hero of this device or another's (not an orb).
bool isPlayer(const Battle& b, UnitId u);
// The steps that concern a player happen on this device: no other player's
// card (or orb) plays the record, and it does not fall on another player
// from an enemy.
bool playerStepsHere(const Battle& b, UnitId target, UnitId source);
// A co-op guest: it resolves nothing itself.
bool coopGuest(const Battle& b);

}  // namespace vm::battle
