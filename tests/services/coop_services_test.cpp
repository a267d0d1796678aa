// A co-op battle over the game's own services as the player starts them:
// the host's battle screen, driven by taps on its end-turn button, and a
// second game core as the guest meet in the co-op database of our database
// server and fight one battle to its verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "battle/commands.h"
#include "battle/coop.h"
#include "battle/simulator.h"
#include "core/coop_link.h"
#include "core/coop_lobby.h"
#include "core/coop_session.h"
#include "core/records.h"
#include "framework/firebase.h"
#include "platform/http.h"
#include "src/battle_fixture.h"
#include "support/dbserver.h"
#include "support/services.h"

using namespace vm;

namespace {

namespace bt = vm::battle;

constexpr const char* kGame = "-GameCoopGameCoopGa0";
constexpr const char* kHost = "-HostAnnHostAnnHost0";
constexpr const char* kGuest = "-GuestBoGuestBoGues0";

// The guest's game core: a battle of the library and its link to the
// co-op database; it plays one card a turn when it can, then ends its turn.
struct GuestCore {
  TableRef run;
  bt::ScriptedDecisions decisions{{}, [](const bt::Battle&, const bt::Decision& d) { return bt::fewestPicks(d); }};
  bt::RunServices services;
  std::unique_ptr<bt::Battle> battle;
  std::unique_ptr<CoopLink> link;
  std::unique_ptr<bt::CoopBattle> coop;
  int played = 0, lastTurn = 0;

  GuestCore(const std::string& db, const Table& hero, const TableRef& point, const std::vector<bt::CoopPlayer>& players,
            int enemies, double hp) {
    run = bt::runForHero(catalogue(), hero);
    run->set(k::hp, hp);
    bt::BattleContext ctx;
    ctx.catalogue = &catalogue();
    ctx.run = run;
    ctx.seed = 11;
    ctx.decisions = &decisions;
    ctx.services = &services;
    ctx.mapPoint = point;
    ctx.heroRecord = heroes()->at(1).asTable();
    battle = std::make_unique<bt::Battle>(std::move(ctx));
    CoopLinkOptions o;
    o.seed = 5;
    link = std::make_unique<CoopLink>(firebase(db), kGame, kGuest, 2, o);
    coop = std::make_unique<bt::CoopBattle>(*battle, bt::CoopSetup{kGame, kGuest, kHost, players, enemies}, *link);
    bt::openBattle(*battle);
    link->attach(*coop);
  }
  void frame() {
    battle->tick();
    coop->frame();
    link->frame(1000.0 / 60);
    if (battle->ended || !bt::awaitingPlayer(*battle)) return;
    if (battle->turn != lastTurn) {
      lastTurn = battle->turn;
      for (const bt::Card& c : std::vector<bt::Card>(battle->piles.hand)) {
        auto targets = bt::targetsFor(*battle, c.id);
        if (bt::playable(*battle, c.id) && !targets.empty() &&
            bt::tryPlay(*battle, c.id, targets.front()) == bt::PlayResult::Played) {
          ++played;
          return;
        }
      }
    }
    bt::endTurn(*battle);
  }
};

class CoopOverServices : public vmtest::BattleScreenFixture {
 protected:
  void SetUp() override {
    BattleScreenFixture::SetUp();
    services = std::make_unique<vmtest::Services>(data, std::vector<std::string>{docs});
    loadGame();  // the addresses the command wrote
    ASSERT_FALSE(settings()->str("db_coop").empty());
    db = database("coop");
    ASSERT_TRUE(db);
  }
  void TearDown() override {
    vell()->remove("lobbyData");
    for (const char* key : {"db_db", "db_forge", "db_coop", "db_bugs", "cloudServer", "timeServer", "moreGamesFeed"})
      settings()->remove(key);
    services.reset();
    BattleScreenFixture::TearDown();
  }
  Value call(const char* method, const DbPath& path, const Value& body = Value()) {
    return vmtest::syncRequest(*db, method, path, body);
  }
  std::string data = vmtest::freshDir("coop-services");
  std::unique_ptr<vmtest::Services> services;
  std::shared_ptr<Firebase> db;
};

}  // namespace

TEST_F(CoopOverServices, TwoGamesFightOneBattleToItsVerdict) {
  startRun();
  login_obj()->set(k::hp, 4);  // two heroes on their last legs: the verdict comes soon
  const Table& hero = *heroes()->at(1).asTable();
  TableRef point0 = pointOf("elite", 1);
  ConstTableRef squad = point0->tbl("party");
  ASSERT_TRUE(squad);
  // What the lobby leaves on the co-op database, then the co-op map point.
  TableRef guestRecord = Table::record({{"nick", "Bo"}, {"hero", hero.str("tag")}, {"userId", kGuest}});
  TableRef lobby = Table::make();
  lobby->set("players", Table::record({{kGuest, Value(guestRecord)}}));
  vell()->set("lobbyData", lobby);
  TableRef players = Table::record({{kHost, Value(Table::record({{"ready", 1}}))}, {kGuest, Value(Table::record({{"ready", 1}}))}});
  TableRef game = Table::record({{"hostID", kHost}, {"hostNick", "Ann"}, {"gameId", kGame},
                                 {"enemies", Value(squad->tbl("units")->listCopy())}});
  call("PUT", {"lobby", kGame}, Value(game));
  TableRef record = makeLobbyBattle(*game, *players, kHost);
  call("PUT", {"games", kGame}, Value(record));
  TableRef me = Table::record({{"userId", kHost}, {"nick", "Ann"}, {"hero", hero.str("tag")}});
  ASSERT_GT(open(coopMapPoint(record, me)), 0);
  ASSERT_TRUE(bs->coop);
  std::vector<bt::CoopPlayer> seats(bs->coop->coop().setup().players.begin(), bs->coop->coop().setup().players.end());
  GuestCore guest(settings()->str("db_coop"), hero, bt::pointForSquad("elite", *squad), seats,
                  static_cast<int>(squad->tbl("units")->size()), 4);

  // The host ends each of its turns with a tap on the button; the guest plays.
  int taps = 0;
  for (int i = 0; i < 60000 && !(b().ended && guest.battle->ended); ++i) {
    kit.frame();
    guest.frame();
    if (!b().ended && bt::awaitingPlayer(b()) && bs->turnBtn && bs->turnBtn->obj->isVisible && i % 30 == 0) {
      auto [x, y] = turnButton();
      kit.tap(x, y);
      ++taps;
    }
  }
  ASSERT_TRUE(b().ended);
  ASSERT_TRUE(guest.battle->ended);
  EXPECT_GT(taps, 0);
  EXPECT_NE(b().outcome.verdict, bt::Verdict::None);
  EXPECT_EQ(b().outcome.verdict, guest.battle->outcome.verdict);  // one verdict for both
  EXPECT_EQ(call("GET", {"games", kGame, "state"}).asString(), "fighting");
  EXPECT_TRUE(call("GET", {"lobby", kGame}).isNil());
}
