/*
 * Carries the entries of one co-op battle to and from the database. An outgoing entry goes from
 * post to send, stays in `outgoing_` until it is stored or given up, and ends in the battle's
 * posted or lost. Incoming entries are fetched by poll, which frame starts, then sorted by time
 * and handed to received. attach must come first, because frame does nothing without a battle.
 * Each request raises `inFlight_` and its answer lowers it again, in a callback tied to the link's
 * life.
 */
#include "core/coop_link.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "content/keys.h"
#include "framework/log.h"
#include "framework/push_id.h"

namespace vm {

namespace {

void networkError(const std::string& what, const DbResult& r) {
  log("co-op: Network error! (" + what + ": " + r.error + ")");
}

// The game's `state` on the database.
Value stateRecord(const char* state) {
  // One field only, so the PATCH that carries it leaves the rest of the game's record alone.
  TableRef t = Table::make();
  t->set(k::state, state);
  return Value(t);
}

// This machine's clock goes into entry ids only; the order of entries rests on the database's own
// timestamp.
std::int64_t wallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

CoopLink::CoopLink(std::shared_ptr<Firebase> db, std::string gameId, std::string userId, int seat,
                   CoopLinkOptions options)
    : db_(std::move(db)),
      gameId_(std::move(gameId)),
      userId_(std::move(userId)),
      seat_(seat),
      opt_(options),
      ids_(options.seed ? options.seed : freshSeed()) {
  // Seats count from 1, so seat 0 makes the link unusable just as a bad id does. Every request
  // below depends on this flag, since the ids become parts of paths.
  usable_ = db_ && isPushId(gameId_) && isPushId(userId_) && seat_ >= 1;
  if (!usable_) log("co-op: no link to the game: its database, game id or user id is missing or no key");
  // Lowers the timeout of the shared database object and never raises it: 10000 becomes 6000 with
  // the default options, 3000 stays. Other users of the same object get the shorter time too.
  if (db_) db_->timeoutMs = std::min(db_->timeoutMs, opt_.timeoutMs);
}

CoopLink::~CoopLink() { *alive_ = false; }

// Callbacks capture `this`, and an answer can arrive after the link is gone. The weak pointer lets
// the check run without touching the link, so every request made here must wrap its callback this
// way.
DbCallback CoopLink::guarded(DbCallback cb) {
  std::weak_ptr<bool> alive = alive_;
  return onlyWhile([alive] { auto a = alive.lock(); return a && *a; }, std::move(cb));
}

void CoopLink::attach(battle::CoopBattle& coop) {
  // A plain pointer without ownership: the battle has to outlive the link's use of it.
  coop_ = &coop;
  untilPoll_ = opt_.firstPollMs;
  if (!usable_) return;
  ++inFlight_;
  db_->put({"games", gameId_, "units", userId_}, Value(coop.unitRecord()), {}, guarded([this](const DbResult& r) {
             --inFlight_;
             if (r.isError) networkError("player record", r);
           }));
  ++inFlight_;
  db_->patch({"games", gameId_}, stateRecord("loading"), {}, guarded([this](const DbResult& r) {
               --inFlight_;
               if (r.isError) networkError("state", r);
             }));
}

std::string CoopLink::post(const TableRef& entry) {
  std::string id = newPushId(wallMs(), ids_);
  // The copy keeps the timestamp out of the caller's table and lets the caller change that table
  // while sends are still repeated.
  TableRef body = entry->deepCopy();
  body->set(k::timestamp, Firebase::serverTime());
  outgoing_[id] = Value(body);
  send(id, 1);
  return id;
}

void CoopLink::send(const std::string& id, int attempt) {
  auto it = outgoing_.find(id);
  if (it == outgoing_.end()) return;
  // On an unusable link the entry is dropped within this call, so lost(id) runs before post has
  // returned the id.
  if (!usable_) {
    outgoing_.erase(it);
    if (coop_) coop_->lost(id);
    return;
  }
  ++inFlight_;
  // One PUT under an id made here: sending it again stores the same entry.
  db_->put({"games", gameId_, "cards", id}, it->second, {}, guarded([this, id, attempt](const DbResult& r) {
             --inFlight_;
             if (!r.isError) {
               outgoing_.erase(id);
               if (coop_) coop_->posted(id);
               return;
             }
             networkError("entry, attempt " + std::to_string(attempt), r);
             // No answer, a timeout or a fault of the service may pass; a
             // refused write (4xx) stays refused.
             const bool passing = r.status == 0 || r.timedOut || r.status >= 500;
             // With 4 attempts, a status of 503 on attempts 1 to 3 sends again at once from the
             // callback, and on attempt 4 the entry is lost. A 403 is lost on the first answer.
             // The entry stays in `outgoing_` between attempts because send looks it up there.
             if (passing && attempt < opt_.attempts) {
               send(id, attempt + 1);
               return;
             }
             outgoing_.erase(id);
             if (coop_) coop_->lost(id);
           }));
}

void CoopLink::seen(const std::string& id) {
  if (!usable_ || !isPushId(id)) return;
  ++inFlight_;
  TableRef mark = Table::make();
  // Sets this seat's mark to 1. poll asks for entries whose mark equals 0, so the entry stops
  // coming back to this seat, while the other seats' marks stay as they are.
  mark->set(k::seatMark(seat_), 1);
  db_->patch({"games", gameId_, "cards", id}, Value(mark), {}, guarded([this](const DbResult& r) {
               --inFlight_;
               // A mark that was not stored brings the entry again; the battle
               // knows it then.
               if (r.isError) networkError("seen mark", r);
             }));
}

void CoopLink::everyoneLoaded() {
  if (!usable_) return;
  // The two requests are independent: neither waits for the other, and a failure is logged without
  // a retry.
  ++inFlight_;
  db_->patch({"games", gameId_}, stateRecord("fighting"), {}, guarded([this](const DbResult& r) {
               --inFlight_;
               if (r.isError) networkError("state", r);
             }));
  ++inFlight_;
  db_->remove({"lobby", gameId_}, {}, guarded([this](const DbResult& r) {
                --inFlight_;
                if (r.isError) networkError("lobby game", r);
              }));
}

void CoopLink::frame(double dtMs) {
  if (!usable_ || !coop_) return;
  untilPoll_ -= dtMs;
  if (untilPoll_ > 0) return;
  // The full interval starts anew and overshoot is not carried over, so one frame of 5000 ms
  // starts one poll, not two. If the last poll is still unanswered, this turn is skipped until the
  // next interval.
  untilPoll_ = opt_.pollMs;
  if (!polling_) poll();
  if (!pollingUnits_ && !coop_->awaitedPlayers().empty()) pollUnits();
}

void CoopLink::poll() {
  polling_ = true;
  ++polls_;
  ++inFlight_;
  DbQuery q;
  q.orderBy = k::seatMark(seat_).str();
  q.equalTo = Value(0.0);
  db_->get({"games", gameId_, "cards"}, q, guarded([this](const DbResult& r) {
             --inFlight_;
             // Cleared before any return below; otherwise one failed answer would stop polling for
             // good.
             polling_ = false;
             if (r.isError) {
               networkError("poll", r);
               return;
             }
             // Nil means nothing is waiting for this seat, which is normal and not worth a console
             // line.
             if (r.data.isNil()) return;
             const Table* map = r.data.tablePtr();
             if (!map) {
               log("co-op: a poll answer that is no map of entries is refused");
               return;
             }
             // By the database's time, as they were stamped; the battle keeps
             // each poster's own order on top of it.
             std::vector<std::pair<double, std::pair<std::string, Value>>> entries;
             for (const auto& [key, v] : map->fields()) {
               if (!isPushId(key.str())) {
                 log("co-op: an entry whose id is no key is refused");
                 continue;
               }
               const Table* e = v.tablePtr();
               // An entry without a numeric timestamp counts as 0 and goes first: stamps 300,
               // none, 200 are delivered as none, 200, 300. A value that is no table is still
               // handed on.
               const Value ts = e ? e->get(k::timestamp) : Value();
               entries.push_back({ts.isNumber() ? ts.asNumber() : 0.0, {key.str(), v}});
             }
             std::stable_sort(entries.begin(), entries.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
             for (auto& [ts, e] : entries)
               if (coop_) coop_->received(e.first, e.second);
           }));
}

void CoopLink::pollUnits() {
  pollingUnits_ = true;
  ++inFlight_;
  db_->get({"games", gameId_, "units"}, {}, guarded([this](const DbResult& r) {
             --inFlight_;
             pollingUnits_ = false;
             if (r.isError) {
               networkError("player records", r);
               return;
             }
             const Table* map = r.data.tablePtr();
             if (!map || !coop_) return;
             // A player whose record is not there yet stays awaited, so a later poll asks again.
             for (const std::string& who : coop_->awaitedPlayers())
               if (const Value* rec = map->find(Key(who))) coop_->playerRecord(who, *rec);
           }));
}

}  // namespace vm
