// The network side of a co-op battle: the battle's protocol (battle/coop.h)
// talks to the co-op database through this link. Paths below the
// database's base address (the setting "db_coop"):
//
//   games/<gameId>/units/<userId>   PUT   each player's record, once at set-up
//   games/<gameId>                  PATCH {"state": "loading"} at set-up,
//                                         {"state": "fighting"} once every player loaded
//   lobby/<gameId>                  DELETE once every player loaded
//   games/<gameId>/cards/<id>       PUT   an entry, its `timestamp` the database's time
//   games/<gameId>/cards            GET   ?orderBy="_p<seat>"&equalTo=0 every poll
//   games/<gameId>/cards/<id>       PATCH {"_p<seat>": 1} once this seat handled it
//   games/<gameId>/units            GET   while another player's record is awaited
//
// An entry's id is made here the way the database makes its keys, so a
// post is one PUT that may be repeated safely: a post that gets no answer
// within the timeout (or a fault of the service) is sent again, a bounded
// number of times, then given up, and so is a refused one at once (the
// battle tells the others it never came). Every id taken from
// the database or the lobby (game, users, entries) is checked against the
// key alphabet before it goes into a path; an answer that is no map of
// such ids is refused with a console line.
//
// Polls: the first 1000 ms after the link starts, then every 2000 ms of
// frame time; one poll at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "battle/coop.h"
#include "framework/firebase.h"
#include "framework/rng.h"

namespace vm {

struct CoopLinkOptions {
  int attempts = 4;             // sends of one entry before it is given up
  long timeoutMs = 6000;        // of one request
  double firstPollMs = 1000, pollMs = 2000;
  std::uint64_t seed = 0;       // the random part of entry ids (0: fresh)
};

class CoopLink : public battle::CoopNet {
 public:
  // gameId and userId must be database keys (else the link stays silent
  // and says so on the console: `usable()` is false).
  CoopLink(std::shared_ptr<Firebase> db, std::string gameId, std::string userId, int seat,
           CoopLinkOptions options = {});
  ~CoopLink() override;

  bool usable() const { return usable_; }
  // The protocol this link serves; then the set-up requests go out (the
  // player's record and the "loading" state).
  void attach(battle::CoopBattle& coop);
  // Every frame, with the frame's time: polls when due, resends.
  void frame(double dtMs);

  // battle::CoopNet
  std::string post(const TableRef& entry) override;
  void seen(const std::string& id) override;
  void everyoneLoaded() override;

  // Requests still waiting for their answer.
  int inFlight() const { return inFlight_; }
  int polls() const { return polls_; }

 private:
  void send(const std::string& id, int attempt);
  void poll();
  void pollUnits();
  DbCallback guarded(DbCallback cb);

  std::shared_ptr<Firebase> db_;
  std::string gameId_, userId_;
  int seat_;
  CoopLinkOptions opt_;
  bool usable_ = false;
  battle::CoopBattle* coop_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Rng ids_;
  std::unordered_map<std::string, Value> outgoing_;  // entries being sent, by id
  double untilPoll_ = 0;
  bool polling_ = false, pollingUnits_ = false;
  int inFlight_ = 0, polls_ = 0;
};

}  // namespace vm
