// Two devices fight one co-op battle through our loopback test database
// server: the entries travel as the game sends them, one device's answers
// come late, and both stand on the same field after every turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../battle/shipped.h"
#include "battle/commands.h"
#include "battle/coop.h"
#include "battle/simulator.h"
#include "battle/turn_flow.h"
#include "content/keys.h"
#include "core/coop_link.h"
#include "framework/log.h"
#include "framework/push_id.h"
#include "platform/http.h"
#include "support/dbserver.h"

namespace {

namespace bt = vm::battle;

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

std::string key(vm::Rng& gen) { return vm::newPushId(1'700'000'000'000 + static_cast<std::int64_t>(gen.next() % 100000), gen); }

struct Device {
  std::string userId;
  vm::TableRef run;
  bt::ScriptedDecisions decisions{{}, [](const bt::Battle&, const bt::Decision& d) { return bt::fewestPicks(d); }};
  bt::RunServices services;
  std::unique_ptr<bt::Battle> battle;
  std::unique_ptr<vm::CoopLink> link;
  std::unique_ptr<bt::CoopBattle> coop;
  vm::Rng policy{9};
  int pause = 0, playsThisTurn = 0, lastTurn = 0;

  void frame() {
    battle->tick();
    coop->frame();
    link->frame(16.667);
    if (!bt::awaitingPlayer(*battle) || battle->ended || pause-- > 0) return;
    pause = 10;
    if (battle->turn != lastTurn) lastTurn = battle->turn, playsThisTurn = 0;
    auto m = playsThisTurn < 20 ? bt::choosePlay(*battle, bt::Policy::Greedy, policy) : std::nullopt;
    if (m && bt::tryPlay(*battle, m->card, m->target) == bt::PlayResult::Played) {
      ++playsThisTurn;
      return;
    }
    bt::endTurn(*battle);
  }
};

struct Game {
  std::string gameId;
  std::vector<std::unique_ptr<Device>> devices;

  // modes: each device's base address mode ("" normal, "__slow40", ...).
  Game(const std::vector<std::string>& modes, std::uint64_t seed) {
    const vm::Catalogue& cat = vmtest::shippedCatalogue();
    vm::ConstTableRef hero = vmtest::shippedHeroes().front();
    vm::TableRef squads = const_cast<vm::Catalogue&>(cat).member("elites");
    vm::ConstTableRef squad = squads->at(1).asTable();
    vm::Rng gen(seed);
    gameId = key(gen);
    std::vector<bt::CoopPlayer> players;
    for (std::size_t i = 0; i < modes.size(); ++i)
      players.push_back({key(gen), static_cast<int>(i) + 1, "Nick" + std::to_string(i + 1), hero});
    for (std::size_t i = 0; i < modes.size(); ++i) {
      auto d = std::make_unique<Device>();
      d->userId = players[i].userId;
      d->run = bt::runForHero(cat, *hero);
      d->policy.seed(seed + i);
      bt::BattleContext ctx;
      ctx.catalogue = &cat;
      ctx.run = d->run;
      ctx.seed = seed * 100 + i;
      ctx.decisions = &d->decisions;
      ctx.services = &d->services;
      ctx.mapPoint = bt::pointForSquad("elite", *squad);
      ctx.heroRecord = hero;
      d->battle = std::make_unique<bt::Battle>(std::move(ctx));
      vm::CoopLinkOptions o;
      o.seed = seed * 7 + i + 1;
      d->link = std::make_unique<vm::CoopLink>(vm::firebase(server().base(modes[i])), gameId, d->userId,
                                               static_cast<int>(i) + 1, o);
      bt::CoopSetup setup{gameId, d->userId, players[0].userId, players,
                          static_cast<int>(squad->tbl(vm::k::units)->size())};
      d->coop = std::make_unique<bt::CoopBattle>(*d->battle, setup, *d->link);
      bt::openBattle(*d->battle);
      d->link->attach(*d->coop);
      devices.push_back(std::move(d));
    }
  }
  Device& host() { return *devices.front(); }
  Device& guest() { return *devices[1]; }
  // Runs frames until pred holds: at least `frames` of them and, since the
  // database's answers take real time that a busy machine stretches, for at
  // least a minute before giving up.
  bool until(const std::function<bool()>& pred, int frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0;; ++i) {
      if (pred()) return true;
      if (i >= frames && std::chrono::steady_clock::now() > deadline) return false;
      vm::http::poll();
      for (auto& d : devices) d->frame();
    }
  }
  vm::Value read(const vm::DbPath& path) {
    vm::Value out;
    vm::firebase(server().base())->get(path, {}, [&](const vm::DbResult& r) { out = r.data; });
    vm::http::pollUntilIdle(5000);
    return out;
  }
};

TEST(CoopLink, TwoDevicesFightOneBattleThroughTheDatabase) {
  // Each device's database answers as its mode makes them: late, in an
  // order of their own, or now and then lost after the write was done (so
  // the device sends it again and polls again).
  struct Case {
    const char* what;
    std::vector<std::string> modes;
  };
  const std::vector<Case> cases = {{"both prompt", {"", ""}},
                                   {"a slow guest", {"", "__slow40"}},
                                   {"answers overtaking each other", {"__jitter60", "__jitter45"}},
                                   {"lost answers on both sides", {"__lossy4", "__lossy3"}},
                                   {"a lossy host and a jittery guest", {"__lossy5", "__jitter60"}}};
  std::uint64_t seed = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& m = c.modes;
    Game g(m, seed++);
    int turns = 0;
    const bool done = g.until(
        [&] {
          turns = std::max(turns, g.host().battle->turn);
          return (g.host().battle->ended && g.guest().battle->ended) || turns > 3;
        },
        60000);
    EXPECT_TRUE(done);
    EXPECT_GE(turns, 2);
    // The guest never needed the host's corrections.
    EXPECT_EQ(g.guest().coop->corrections(), 0);
    // What the database holds: both players' records, the state, no lobby game.
    vm::Value units = g.read({"games", g.gameId, "units"});
    ASSERT_TRUE(units.isTable());
    EXPECT_TRUE(units.tablePtr()->has(g.host().userId));
    EXPECT_TRUE(units.tablePtr()->has(g.guest().userId));
    EXPECT_EQ(g.read({"games", g.gameId, "state"}), vm::Value("fighting"));
    vm::Value cards = g.read({"games", g.gameId, "cards"});
    ASSERT_TRUE(cards.isTable());
    for (const auto& [id, e] : cards.tablePtr()->fields()) {
      EXPECT_TRUE(vm::isPushId(id.str()));
      EXPECT_TRUE(e.tablePtr() && e.tablePtr()->get(vm::k::timestamp).isNumber()) << id.str();
    }
  }
}

TEST(CoopLink, APostIsSentAgainABoundedNumberOfTimesThenGivenUp) {
  // Every request of this device's link loses its connection: it hosts
  // alone, so it posts its enemies at once, and each post is tried again
  // a bounded number of times, then given up.
  std::vector<std::string> lines;
  vm::LogSink before = vm::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  server().takeLog();
  Game g({"__drop"}, 17);
  auto saw = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  g.until([&] { return saw("is lost") && g.host().link->inFlight() == 0; }, 200000);
  vm::setLogSink(before);
  EXPECT_TRUE(saw("Network error!"));
  EXPECT_TRUE(saw("is lost"));
  std::map<std::string, int> puts;
  vm::TableRef log = server().takeLog();
  for (const vm::Value& r : log->items())
    if (const vm::Table* t = r.tablePtr();
        t && t->str("method") == "PUT" && t->str("url").find("__drop/games/" + g.gameId + "/cards/") != std::string::npos)
      ++puts[t->str("url")];
  ASSERT_FALSE(puts.empty());
  // Each entry is sent `attempts` times (the transport may itself resend a
  // request whose connection was dropped), never more.
  const int attempts = vm::CoopLinkOptions{}.attempts;
  EXPECT_TRUE(saw("attempt " + std::to_string(attempts)));
  EXPECT_FALSE(saw("attempt " + std::to_string(attempts + 1)));
  for (const auto& [url, n] : puts) {
    EXPECT_GE(n, attempts) << url;
    EXPECT_LE(n, 3 * attempts) << url;
  }
  // Its enemies never came: the battle does not start.
  EXPECT_GT(g.host().battle->gates.handling, 0);
}

TEST(CoopLink, APollRefusesEntriesUnderIdsThatAreNoKeys) {
  Game g({""}, 23);
  bool stored = false;
  vm::firebase(server().base())
      ->put({"games", g.gameId, "cards", "not a key!"}, vm::Value(vm::Table::record({{"_p1", 0.0}, {"timestamp", 5.0}})), {},
            [&](const vm::DbResult& r) { stored = !r.isError; });
  vm::http::pollUntilIdle(5000);
  ASSERT_TRUE(stored);
  std::vector<std::string> lines;
  vm::LogSink before = vm::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  const int polls = g.host().link->polls();
  g.until([&] { return g.host().link->polls() > polls + 1; }, 100000);
  vm::setLogSink(before);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("id is no key is refused") != std::string::npos; }));
}

TEST(CoopLink, IdsThatAreNoKeysMakeNoRequests) {
  vm::Rng gen(1);
  for (const char* bad : {"", "../lobby", "a/b", "x.y"}) {
    vm::CoopLink link(vm::firebase(server().base()), bad, key(gen), 1);
    EXPECT_FALSE(link.usable()) << bad;
    vm::CoopLink link2(vm::firebase(server().base()), key(gen), bad, 1);
    EXPECT_FALSE(link2.usable()) << bad;
  }
  server().takeLog();
  vm::CoopLink link(vm::firebase(server().base()), "", key(gen), 1);
  link.seen("abc");
  link.everyoneLoaded();
  vm::http::pollUntilIdle(2000);
  vm::TableRef log = server().takeLog();
  EXPECT_EQ(log->size(), 0u);
}

}  // namespace
