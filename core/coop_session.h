// A co-op battle's protocol and link made from the map point the lobby
// hands to the battle: {ptype, lvl, pve, game (the lobby's battle record:
// gameId, hostID, players {userId: {_p: seat}}, enemies), myUserEntry
// (userId, nick), party}. The battle scene does:
//
//   Battle b(ctx);
//   auto session = CoopSession::open(b, *mapPoint, lobbyPlayers, heroes(), database("coop"));
//   openBattle(b);
//   if (session) session->start();   // after the opening: the player record holds its stacks
//   ... every frame: b.tick(); if (session) session->frame(dtMs);
//
// `lobbyPlayers` is the lobby's cache of user records (userId -> {nick,
// hero}); `heroList` the hero records (the other players' heroes are
// looked up by tag). A map point without `game` gives nothing (a battle of
// one player); a game record that does not hold (ids that are no database
// keys, seats out of 1..8 or twice, this player not among the players)
// gives nothing too, with a console line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "battle/coop.h"
#include "core/coop_link.h"

namespace vm {

// The co-op deck file of a hero class: "save04_coop_<class>.json" in the
// documents folder, the JSON list of the run deck's cards that a won co-op
// battle writes on leaving and the next co-op battle of that class starts
// with.
std::string coopDeckFileName(std::string_view heroClass);
// Writes the run's deck (through the one file writer); false when it failed.
bool writeCoopDeck(const Table& run);
// The deck the file holds: its card records (each a table with a text
// `tag`, `times` 1 when it has none), at most 200; nothing when the file is
// missing, does not decode to a list or holds no card.
TableRef readCoopDeck(std::string_view heroClass);

class CoopSession {
 public:
  static std::unique_ptr<CoopSession> open(battle::Battle& b, const Table& mapPoint, const Table* lobbyPlayers,
                                           const Table* heroList, std::shared_ptr<Firebase> db,
                                           CoopLinkOptions options = {});
  // What open() reads from the map point, or the reason it does not hold.
  static std::string setupFrom(const Table& mapPoint, const Table* lobbyPlayers, const Table* heroList,
                               battle::CoopSetup& out);

  void start();
  void frame(double dtMs);

  battle::CoopBattle& coop() { return *coop_; }
  CoopLink& link() { return *link_; }

 private:
  std::unique_ptr<CoopLink> link_;
  std::unique_ptr<battle::CoopBattle> coop_;
};

}  // namespace vm
