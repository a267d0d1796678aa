// A co-op battle through the real battle screen: the screen hosts the game
// the lobby's map point names, a second device (the battle library with its
// link) joins as the guest, both talk through our loopback test database,
// and the screen shows the ally and the enemies the log brought.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/commands.h"
#include "battle/coop.h"
#include "battle/simulator.h"
#include "battle_fixture.h"
#include "core/coop_link.h"
#include "core/coop_lobby.h"
#include "core/coop_session.h"
#include "framework/firebase.h"
#include "platform/http.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

namespace bt = vm::battle;

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

constexpr const char* kGame = "-GameCoopGameCoopGa0";
constexpr const char* kHost = "-HostAnnHostAnnHost0";
constexpr const char* kGuest = "-GuestBoGuestBoGues0";

// The guest's device: a battle of the library and its link, no screen.
struct Guest {
  TableRef run;
  bt::ScriptedDecisions decisions{{}, [](const bt::Battle&, const bt::Decision& d) { return bt::fewestPicks(d); }};
  bt::RunServices services;
  std::unique_ptr<bt::Battle> battle;
  std::unique_ptr<CoopLink> link;
  std::unique_ptr<bt::CoopBattle> coop;

  Guest(const Table& hero, const TableRef& point, const std::vector<bt::CoopPlayer>& players, int enemies) {
    run = bt::runForHero(catalogue(), hero);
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
    link = std::make_unique<CoopLink>(firebase(server().base()), kGame, kGuest, 2, o);
    coop = std::make_unique<bt::CoopBattle>(*battle, bt::CoopSetup{kGame, kGuest, kHost, players, enemies}, *link);
    bt::openBattle(*battle);
    link->attach(*coop);
  }
  int played = 0;
  // The guest plays one card of its first hand, then ends every turn it gets.
  void frame() {
    battle->tick();
    coop->frame();
    link->frame(1000.0 / 60);
    if (battle->ended || !bt::awaitingPlayer(*battle)) return;
    if (played == 0)
      for (const bt::Card& c : std::vector<bt::Card>(battle->piles.hand)) {
        auto targets = bt::targetsFor(*battle, c.id);
        if (bt::playable(*battle, c.id) && !targets.empty() &&
            bt::tryPlay(*battle, c.id, targets.front()) == bt::PlayResult::Played) {
          ++played;
          return;
        }
      }
    bt::endTurn(*battle);
  }
};

class CoopBattleScreen : public vmtest::BattleScreenFixture {
 protected:
  void SetUp() override {
    BattleScreenFixture::SetUp();
    settings()->set("db_coop", server().base());
    db = firebase(server().base());
    for (const char* root : {"users", "lobby", "games"}) call("DELETE", {root});
  }
  void TearDown() override {
    settings()->remove("db_coop");
    vell()->remove("lobbyData");
    BattleScreenFixture::TearDown();
  }
  Value call(const char* method, const DbPath& path, const Value& body = Value()) {
    return vmtest::syncRequest(*db, method, path, body);
  }
  std::shared_ptr<Firebase> db;
};

TEST_F(CoopBattleScreen, TheHostsScreenFightsWithItsAllyThroughTheDatabase) {
  startRun();
  const Table& hero = *heroes()->at(1).asTable();
  TableRef point0 = pointOf("elite", 1);
  ConstTableRef squad = point0->tbl("party");
  ASSERT_TRUE(squad);

  // What the lobby leaves: the guest's record, the lobby game and the
  // host's battle record, then the co-op map point.
  TableRef guestRecord = Table::record({{"nick", "Bo"}, {"hero", hero.str("tag")}, {"userId", kGuest}});
  TableRef lobby = Table::make();
  lobby->set("players", Table::record({{kGuest, Value(guestRecord)}}));
  vell()->set("lobbyData", lobby);
  TableRef players = Table::record({{kHost, Value(Table::record({{"ready", 1}}))}, {kGuest, Value(Table::record({{"ready", 0}}))}});
  TableRef game = Table::record({{"hostID", kHost}, {"hostNick", "Ann"}, {"gameId", kGame}, {"enemies", Value(squad->tbl("units")->listCopy())}});
  call("PUT", {"lobby", kGame}, Value(game));
  TableRef record = makeLobbyBattle(*game, *players, kHost);
  call("PUT", {"games", kGame}, Value(record));
  TableRef me = Table::record({{"userId", kHost}, {"nick", "Ann"}, {"hero", hero.str("tag")}});
  TableRef point = coopMapPoint(record, me);

  ASSERT_GT(open(point), 0);
  ASSERT_TRUE(bs->coop);
  EXPECT_TRUE(bs->coop->coop().hosting());
  const int enemies = static_cast<int>(squad->tbl("units")->size());
  std::vector<bt::CoopPlayer> seats;
  for (const auto& p : bs->coop->coop().setup().players) seats.push_back(p);
  Guest guest(hero, bt::pointForSquad("elite", *squad), seats, enemies);

  // Both devices run until each has had its second turn.
  auto frame = [&] {
    kit.frame();
    guest.frame();
    if (!b().ended && bt::awaitingPlayer(b())) bt::endTurn(b());
  };
  bool cardShot = false;
  for (int i = 0; i < 20000 && !(b().turn >= 2 && guest.battle->turn >= 2); ++i) {
    frame();
    if (!cardShot && !bs->coopCards.empty()) {
      cardShot = true;
      kit.frames(20);
      EXPECT_TRUE(kit.screenshot("battle_coop_card.png"));
    }
  }
  EXPECT_GE(b().turn, 2);
  EXPECT_GE(guest.battle->turn, 2);
  EXPECT_EQ(call("GET", {"games", kGame, "state"}).asString(), "fighting");
  EXPECT_TRUE(call("GET", {"lobby", kGame}).isNil());
  // The screen shows both heroes and every enemy the host's entries made.
  int heroes = 0, foes = 0;
  for (bt::UnitId u : b().units) {
    if (bt::isPlayer(b(), u)) ++heroes;
    else if (b().unit(u).side != 1) ++foes;
  }
  EXPECT_EQ(heroes, 2);
  EXPECT_GE(foes, 1);
  for (bt::UnitId u : b().units) EXPECT_TRUE(bs->viewOf(u)) << u;
  // The guest's card was shown at the centre of the host's screen, and fades out.
  EXPECT_EQ(guest.played, 1);
  ASSERT_EQ(bs->coopCards.size(), 1u);
  kit.frames(100);
  auto shown = bs->coopCards.front().lock();
  EXPECT_TRUE(!shown || shown->isRemoved());
  ASSERT_TRUE(kit.screenshot("battle_coop.png"));
}

TEST_F(CoopBattleScreen, TheCoopDeckFileKeepsTheDeckAndRefusesWhatIsNoListOfCards) {
  startRun();
  const std::string cls = login_obj()->str("class");
  EXPECT_FALSE(readCoopDeck(cls));  // no file yet
  ASSERT_TRUE(writeCoopDeck(*login_obj()));
  TableRef back = readCoopDeck(cls);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), login_obj()->tbl("deck")->size());
  struct Case {
    const char* text;
    std::size_t cards;
  };
  for (const Case& c : {Case{"{\"a\": 1}", 0}, Case{"[1, \"x\", {\"tag\": 3}, {}]", 0}, Case{"not json", 0},
                        Case{"[{\"tag\": \"Strike\"}, 7, {\"tag\": \"Defend\", \"times\": 2}]", 2}}) {
    ASSERT_TRUE(saveFile(coopDeckFileName(cls), c.text));
    TableRef deck = readCoopDeck(cls);
    EXPECT_EQ(deck ? deck->size() : 0u, c.cards) << c.text;
    if (deck) {
      EXPECT_EQ(deck->at(1).asTable()->num("times"), 1);
    }
  }
  EXPECT_EQ(coopDeckFileName("../x"), "save04_coop_" + safeFileStem("../x") + ".json");
}

}  // namespace
