// Two (or more) devices fighting one co-op battle in one test: each has its
// battle and its protocol, and they meet in an in-memory co-op log that
// answers late, drops, repeats and reorders on purpose. Every device is
// driven frame by frame the way the screen drives it: the battle's frame,
// then the protocol's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/coop.h"
#include "battle/simulator.h"
#include "battle/turn_flow.h"
#include "content/keys.h"
#include "framework/push_id.h"
#include "framework/rng.h"

namespace vmtest {

namespace bt = vm::battle;

// What the log does wrong on purpose. Answers come 1..latency frames late.
struct CoopFaults {
  int latency = 1;
  double dropPost = 0;       // a post attempt gets no answer (retried, then lost)
  double duplicate = 0;      // an answer comes twice
  double dropSeen = 0;       // a seen mark is not stored (the entry comes again)
  bool reorder = false;      // poll answers list the entries in any order
  int pollFrames = 30;       // frames between polls
  int retries = 3;           // post attempts before an entry is lost
};

class CoopLog {
 public:
  explicit CoopLog(CoopFaults f, std::uint64_t seed = 99) : faults(f), rng_(seed) {}

  CoopFaults faults;
  std::map<std::string, vm::TableRef> cards;  // stored entries by id
  std::int64_t nowMs = 1'700'000'000'000;
  std::vector<std::function<void()>> due;     // answers of the next frames, by frame
  std::multimap<std::int64_t, std::function<void()>> later;
  std::int64_t frame = 0;
  int posts = 0, lostPosts = 0;

  vm::Rng& rng() { return rng_; }
  // Whether a stored entry waits for a seat of 1..seats.
  bool unseen(int seats) const {
    for (const auto& [id, e] : cards)
      for (int p = 1; p <= seats; ++p)
        if (e->num(vm::k::seatMark(p)) == 0) return true;
    return false;
  }
  bool roll(double p) { return p > 0 && rng_.unit() < p; }
  void at(int framesLate, std::function<void()> fn) {
    later.emplace(frame + std::max(1, framesLate), std::move(fn));
  }
  int late() { return static_cast<int>(rng_.range(1, std::max(1, faults.latency))); }
  void step() {
    ++frame;
    nowMs += 17;
    while (!later.empty() && later.begin()->first <= frame) {
      auto fn = std::move(later.begin()->second);
      later.erase(later.begin());
      fn();
    }
  }

 private:
  vm::Rng rng_;
};

// One device's network: posts stamped by the log's clock, polls every few
// frames for the entries its seat has not marked.
class CoopDeviceNet : public bt::CoopNet {
 public:
  CoopDeviceNet(CoopLog& log, int seat) : log_(log), seat_(seat) {}
  bt::CoopBattle* coop = nullptr;
  bool allLoaded = false;
  std::vector<vm::TableRef> sent;  // every entry this device posted, as posted
  // Changes what the log stores of this device's next posts (a guest whose
  // program was changed to send crafted entries); its own copy stays.
  std::function<void(vm::Table&)> tamper;

  std::string post(const vm::TableRef& entry) override {
    std::string id = vm::newPushId(log_.nowMs, log_.rng());
    sent.push_back(entry->deepCopy());
    attempt(id, entry->deepCopy(), 1);
    return id;
  }
  void seen(const std::string& id) override {
    if (log_.roll(log_.faults.dropSeen)) return;
    log_.at(log_.late(), [this, id] {
      if (auto it = log_.cards.find(id); it != log_.cards.end()) it->second->set(vm::k::seatMark(seat_), 1);
    });
  }
  void everyoneLoaded() override { allLoaded = true; }

  // Polls when it is time; answers come late.
  void frame() {
    if (++sincePoll_ < log_.faults.pollFrames) return;
    sincePoll_ = 0;
    std::vector<std::pair<std::string, vm::TableRef>> answer;
    for (const auto& [id, e] : log_.cards)
      if (e->num(vm::k::seatMark(seat_)) == 0) answer.emplace_back(id, e->deepCopy());
    std::sort(answer.begin(), answer.end(), [](const auto& a, const auto& b) {
      return a.second->num(vm::k::timestamp) < b.second->num(vm::k::timestamp);
    });
    if (log_.faults.reorder)
      for (std::size_t i = answer.size(); i > 1; --i)
        std::swap(answer[i - 1], answer[static_cast<std::size_t>(log_.rng().range(0, static_cast<std::int64_t>(i) - 1))]);
    int times = log_.roll(log_.faults.duplicate) ? 2 : 1;
    log_.at(log_.late(), [this, answer, times] {
      for (int t = 0; t < times; ++t)
        for (const auto& [id, e] : answer)
          if (coop) coop->received(id, vm::Value(e));
    });
  }

 private:
  void attempt(const std::string& id, vm::TableRef entry, int n) {
    ++log_.posts;
    if (log_.roll(log_.faults.dropPost)) {
      if (n >= log_.faults.retries) {
        ++log_.lostPosts;
        log_.at(log_.late(), [this, id] {
          if (coop) coop->lost(id);
        });
      } else {
        log_.at(log_.late(), [this, id, entry, n] { attempt(id, entry, n + 1); });
      }
      return;
    }
    log_.at(log_.late(), [this, id, entry] {
      vm::TableRef stored = entry->deepCopy();
      if (tamper) tamper(*stored);
      stored->set(vm::k::timestamp, static_cast<double>(log_.nowMs));
      log_.cards[id] = stored;
      int times = log_.roll(log_.faults.duplicate) ? 2 : 1;
      log_.at(log_.late(), [this, id, times] {
        for (int t = 0; t < times; ++t)
          if (coop) coop->posted(id);
      });
    });
  }

  CoopLog& log_;
  int seat_;
  int sincePoll_ = 0;
};

// A device: its run, battle, protocol and a player that plays by a policy.
struct CoopDevice {
  std::string userId;
  int seat = 0;
  vm::TableRef run;
  bt::ScriptedDecisions decisions{{}, [](const bt::Battle&, const bt::Decision& d) { return bt::fewestPicks(d); }};
  bt::RunServices services;
  std::unique_ptr<bt::Battle> battle;
  std::unique_ptr<CoopDeviceNet> net;
  std::unique_ptr<bt::CoopBattle> coop;
  vm::Rng policyRng{5};
  int playsThisTurn = 0, lastTurn = 0, pause = 0;
  bool plays = true;  // the player plays by the policy (tests may drive it by hand)

  void frame() {
    battle->tick();
    coop->frame();
    net->frame();
    if (!plays || !bt::awaitingPlayer(*battle) || battle->ended) return;
    if (pause > 0) {  // a player takes a moment between plays
      --pause;
      return;
    }
    pause = 10;
    if (battle->turn != lastTurn) {
      lastTurn = battle->turn;
      playsThisTurn = 0;
    }
    std::optional<bt::Move> m = playsThisTurn < 20 ? bt::choosePlay(*battle, bt::Policy::Greedy, policyRng) : std::nullopt;
    if (m && bt::tryPlay(*battle, m->card, m->target) == bt::PlayResult::Played) {
      ++playsThisTurn;
      return;
    }
    bt::endTurn(*battle);
  }
};

// Players' user ids "u1", "u2", ...; seat 1 hosts.
class CoopTable {
 public:
  CoopTable(const vm::Catalogue& cat, const std::vector<vm::ConstTableRef>& heroes, const vm::Table& squad,
            std::uint64_t seed, CoopFaults faults)
      : log(faults, seed * 31 + 7), cat_(cat) {
    const int n = static_cast<int>(heroes.size());
    std::vector<bt::CoopPlayer> players;
    for (int i = 0; i < n; ++i)
      players.push_back({"u" + std::to_string(i + 1), i + 1, "Nick" + std::to_string(i + 1), heroes[static_cast<std::size_t>(i)]});
    ConstTableRef units = squad.tbl(vm::k::units);
    for (int i = 0; i < n; ++i) {
      auto d = std::make_unique<CoopDevice>();
      d->userId = players[static_cast<std::size_t>(i)].userId;
      d->seat = i + 1;
      d->run = bt::runForHero(cat, *heroes[static_cast<std::size_t>(i)]);
      d->policyRng.seed(seed + static_cast<std::uint64_t>(i));
      bt::BattleContext ctx;
      ctx.catalogue = &cat;
      ctx.run = d->run;
      ctx.seed = seed * 1000 + static_cast<std::uint64_t>(i);
      ctx.decisions = &d->decisions;
      ctx.services = &d->services;
      ctx.mapPoint = bt::pointForSquad("elite", squad);
      ctx.mapPoint->set(vm::k::lvl, 3);
      ctx.heroRecord = heroes[static_cast<std::size_t>(i)];
      d->battle = std::make_unique<bt::Battle>(std::move(ctx));
      d->net = std::make_unique<CoopDeviceNet>(log, i + 1);
      bt::CoopSetup setup{"g1", d->userId, "u1", players, units ? static_cast<int>(units->size()) : 0};
      d->coop = std::make_unique<bt::CoopBattle>(*d->battle, setup, *d->net);
      d->net->coop = d->coop.get();
      devices.push_back(std::move(d));
    }
    for (auto& d : devices) bt::openBattle(*d->battle);
    // Each device's player record reaches the others a little later.
    for (auto& d : devices)
      for (auto& other : devices)
        if (other != d) {
          vm::TableRef r = d->coop->unitRecord();
          bt::CoopBattle* to = other->coop.get();
          std::string who = d->userId;
          log.at(log.late(), [to, who, r] { to->playerRecord(who, vm::Value(r)); });
        }
  }

  CoopLog log;
  std::vector<std::unique_ptr<CoopDevice>> devices;

  CoopDevice& host() { return *devices.front(); }
  CoopDevice& guest(std::size_t i = 1) { return *devices[i]; }

  void frame() {
    log.step();
    for (auto& d : devices) d->frame();
  }
  // Frames until pred holds (true) or the frame budget runs out (false).
  bool until(const std::function<bool()>& pred, int frames = 200'000) {
    for (int i = 0; i < frames; ++i) {
      if (pred()) return true;
      frame();
    }
    return pred();
  }
  bool allEnded() const {
    for (const auto& d : devices)
      if (!d->battle->ended) return false;
    return true;
  }

 private:
  using ConstTableRef = vm::ConstTableRef;
  const vm::Catalogue& cat_;
};

}  // namespace vmtest
