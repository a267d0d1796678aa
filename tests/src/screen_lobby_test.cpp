// The co-op lobby through the scene switcher against our loopback database
// server: registration and presence, the hero choice, the games list, the
// join checks, creating a game, ready marks, the host's start that opens
// every player's battle, and what leaving takes off the database.
#include "src/screenLobby.h"

#include <gtest/gtest.h>

#include "../battle/shipped.h"
#include "content/catalogue.h"
#include "core/packs.h"
#include "core/question.h"
#include "framework/buildflags.h"
#include "framework/firebase.h"
#include "framework/push_id.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

// One server process state is shared by all the tests here, so whatever one test writes is still
// there for the next until SetUp deletes it.
vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

// Ids of the two other players, 20 characters each with a leading dash like a Firebase push id.
// The tests write their records straight to the database; no second screen runs.
constexpr const char* kHost = "-HostAnnHostAnnHost0";
constexpr const char* kGuest = "-GuestBoGuestBoGues0";

// The screen and the test meet only on the database: the screen reaches it through the db_coop
// setting, the test through call(), which plays the other players. A change made with call() shows
// on the screen only after the screen has read it, hence the settle() calls and the taps on
// refresh.
class LobbyTest : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The battle the lobby opens is a stand-in that keeps its map point.
    standIns.add("src/screenBattle", "battle");
    installCatalogue(vmtest::loadShippedCatalogue());
    heroes()->clear();
    heroes()->readAsArray = true;
    // Deep copies, so a test that changes a hero leaves the shipped records alone. The second hero
    // is the first one under another tag, which gives the hero choice two buttons.
    for (const auto& h : vmtest::shippedHeroes()) heroes()->push(Value(h->deepCopy()));
    TableRef second = vmtest::shippedHeroes().front()->deepCopy();
    second->set("tag", "Mira");
    heroes()->push(Value(second));
    build().options_multiplayer = true;
    vell()->remove("lobbyData");
    vell()->remove("lobbyStatus");
    save_obj()->set("customName", "Cleo");
    settings()->set("db_coop", server().base());
    db = firebase(server().base());
    // Clears what earlier tests left on the shared server. The log is emptied afterwards, so these
    // three deletions never turn up in requests().
    for (const char* root : {"users", "lobby", "games"}) call("DELETE", {root});
    server().takeLog();
  }
  void TearDown() override {
    // The base fixture removes only db_db, so the setting, the build flag, the heroes and the
    // catalogue set here are undone here.
    settings()->remove("db_coop");
    build().options_multiplayer = false;
    heroes()->clear();
    installCatalogue(Catalogue());
    ScreenFixture::TearDown();
  }

  // A request of the test itself, answered before it returns.
  Value call(const char* method, const DbPath& path, const Value& body = Value()) {
    return vmtest::syncRequest(*db, method, path, body);
  }
  // The text must be valid JSON, because the parse result is dereferenced without a check.
  Value data(const std::string& json) { return *parseJson(json); }

  // Frames with the network answering, for at least ms of the clock.
  void settle(double ms = 200) {
    // Answers are delivered before each frame, so the screen can act on them in that frame. The
    // six rounds after the time is up serve chains, where one answer makes the screen send the
    // next request.
    double end = kit.now() + ms;
    while (kit.now() < end) {
      http::pollUntilIdle(5000);
      kit.frame();
    }
    for (int i = 0; i < 6; ++i) {
      http::pollUntilIdle(5000);
      kit.frame();
    }
  }
  LobbyScreen& lobby() {
    // Looked up on each call, because entering again or a scene change replaces the screen. Call
    // it only while the lobby is the current scene.
    LobbyScreen* l = lobbyScreenOf(*scene());
    EXPECT_TRUE(l);
    return *l;
  }
  void enter() {
    show_lobby();
    // A failed ASSERT leaves this helper but not the calling test, which then goes on without a
    // lobby.
    ASSERT_TRUE(waitFor("lobby"));
    settle();
  }
  void pickHero(const std::string& tag = "Shiva") {
    tap(lobby().heroButtons.at(tag));
    settle();
  }
  std::shared_ptr<LobbyRow> row(const std::string& gameId) {
    // Rows are searched by id at each use instead of being kept, since reading the list can change
    // which rows exist. Null means the game is not shown.
    for (auto& r : lobby().rows)
      if (r->gameId == gameId) return r;
    return nullptr;
  }
  std::vector<std::string> shownGames() {
    std::vector<std::string> out;
    for (auto& r : lobby().rows) out.push_back(r->gameId);
    return out;
  }
  // Registration stores this id, so read it after enter(). It changes when the user record was
  // deleted in between.
  std::string me() { return save_obj()->str("lobbyId"); }
  // The requests seen since the last call, as "METHOD path".
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    TableRef log = server().takeLog();
    for (const Value& v : log->items()) {
      std::string url = v.get("url").asString();
      // The query is cut off; without a question mark find gives npos and substr keeps the whole
      // path.
      url = url.substr(0, url.find('?'));
      // An override wins over the method on the wire: a POST with the override PATCH is listed as
      // "PATCH /users/x.json".
      std::string m = v.get("override").isString() ? v.get("override").asString() : v.get("method").asString();
      out.push_back(m + " " + url);
    }
    return out;
  }
  static int count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<int>(std::count(list.begin(), list.end(), item));
  }
  // Another player's record and game on the database.
  void otherHostsGame(const std::string& gameId, const std::string& players) {
    call("PUT", {"users", kHost}, data(R"({"nick": "Ann", "hero": "Shiva", "build": "win32", "timestamp": 1})"));
    // The players text is pasted in unquoted, so it has to be a complete JSON object keyed by user
    // id, such as {"-Other": {"ready": 1}}.
    call("PUT", {"lobby", gameId},
         data(std::string(R"({"hostID": ")") + kHost + R"(", "hostNick": "Ann", "ver": "1.000", "state": "lobby",
              "enemies": ["Storm Harpy", "Storm Harpy"], "players": )" + players + "}"));
  }

  std::shared_ptr<Firebase> db;
};

TEST_F(LobbyTest, AFirstEntryRegistersKeepsTheIdInTheProfileAndStampsTwice) {
  enter();
  std::string id = me();
  ASSERT_TRUE(isPushId(id));
  auto profile = parseJson(*loadFile("save04.json"));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->get("lobbyId").asString(), id);
  std::vector<std::string> r = requests();
  EXPECT_EQ(count(r, "POST /users.json"), 1);
  EXPECT_EQ(count(r, "PATCH /users/" + id + ".json"), 2);  // ver and build
  EXPECT_EQ(count(r, "PUT /users/" + id + "/timestamp.json"), 2);
  // Status 1 is a registered player without a game; the tests below see 2 for the host of a game
  // and 3 for a guest.
  EXPECT_EQ(lobbyStatus(), 1);
  Value user = call("GET", {"users", id});
  EXPECT_EQ(user.get("nick").asString(), "Cleo");
  EXPECT_EQ(user.get("build").asString(), build().optionsBuild);
  EXPECT_TRUE(user.get("timestamp").isNumber());
  ASSERT_TRUE(lobby().myUserEntry);
  // The screen's own entry must hold the very number the database stored.
  EXPECT_EQ(lobby().myUserEntry->num("timestamp"), user.get("timestamp").asNumber());
  // The online strip shows the player itself.
  settle();
  lobby();
  EXPECT_EQ(lobby().onlineTiles.size(), 1u);

  // A stored id whose record was deleted registers again under a new id.
  call("DELETE", {"users", id});
  enter();
  EXPECT_TRUE(isPushId(me()));
  EXPECT_NE(me(), id);
  EXPECT_EQ(lobbyStatus(), 1);
}

TEST_F(LobbyTest, TheHeroChoiceIsStoredAndFramedAndJoinChecksComeInOrder) {
  // Two players fill a game: joining this one is refused with too_much_ppl.
  otherHostsGame("-Full", std::string("{\"") + kHost + R"(": {"ready": 0}, "-Other": {"ready": 1}})");
  call("PUT", {"lobby", "-Started"},
       data(R"({"hostID": "-Other", "hostNick": "Dee", "ver": "1.000", "state": "battle", "enemies": ["Storm Harpy"]})"));
  call("PUT", {"lobby", "-Open"},
       data(R"({"hostID": "-Other", "hostNick": "Dee", "ver": "0.5", "state": "lobby", "enemies": ["Storm Harpy"]})"));
  call("PUT", {"lobby", "-Nameless"}, data(R"({"hostID": "-Other", "state": "lobby", "enemies": ["Storm Harpy"]})"));
  enter();
  // The record without host nick and version is left out. The full and the started game are listed
  // all the same and refused only when join is tapped.
  EXPECT_EQ(shownGames(), (std::vector<std::string>{"-Full", "-Started", "-Open"}));

  // This game is joinable, old version and all, so the toast can only come from the missing hero.
  tap(row("-Open")->join);
  EXPECT_TRUE(toasted("pick your hero first"));
  pickHero("Mira");
  EXPECT_EQ(call("GET", {"users", me(), "hero"}).asString(), "Mira");
  ASSERT_TRUE(lobby().heroFrame);
  EXPECT_EQ(static_cast<void*>(lobby().heroFrame->parent()), static_cast<void*>(lobby().heroButtons.at("Mira")->obj.get()));

  // Emptied so that the list compared below holds just the two refusals, in the order of the taps.
  // Neither needs the network: no settle() comes between tap and check.
  toasts.clear();
  tap(row("-Full")->join);
  tap(row("-Started")->join);
  EXPECT_EQ(toasts, (std::vector<std::string>{"too_much_ppl", "game_already_started"}));
  EXPECT_EQ(lobbyStatus(), 1);

  tap(row("-Open")->join);
  settle();
  EXPECT_EQ(lobbyStatus(), 3);
  // The default of -1 tells a missing mark from a stored 0.
  EXPECT_EQ(call("GET", {"lobby", "-Open", "players", me(), "ready"}).asNumber(-1), 0);
  // A player in a game sees only that game, with leave and start.
  EXPECT_EQ(shownGames(), (std::vector<std::string>{"-Open"}));
  EXPECT_TRUE(row("-Open")->leave->isVisible());
  EXPECT_TRUE(row("-Open")->start->isVisible());
  EXPECT_FALSE(row("-Open")->join->isEnabled());

  // The guest leaves and sees every game again.
  tap(row("-Open")->leave);
  settle();
  EXPECT_EQ(lobbyStatus(), 1);
  EXPECT_TRUE(call("GET", {"lobby", "-Open", "players", me()}).isNil());
  EXPECT_EQ(shownGames().size(), 3u);
}

TEST_F(LobbyTest, TheHostCreatesAGameAndItsStartOpensTheBattleOnARunThatWritesNoRunFile) {
  // A single-player run of the hero's class on disk.
  login_obj()->set("class", "mech");
  login_obj()->set("tag", "Shiva");
  login_obj()->set("dead", false);
  login_obj()->set("hp", 33);
  openRun();
  ASSERT_TRUE(saveGame());
  // The battle is played with the same hero, so a save of its run would land in this file. The
  // text is kept to compare at the end.
  std::string runFile = *loadFile(runFileName("mech"));

  enter();
  pickHero();
  tap(lobby().create);
  auto window = std::dynamic_pointer_cast<MsgMc>(windowSlot(*lobby().facemc).open());
  ASSERT_TRUE(window);
  ASSERT_EQ(lobby().squadButtons.size(), kLobbySquads.size());
  tap(window->ok);  // no squad picked yet
  EXPECT_TRUE(toasted("pick_enemies_first"));
  tap(lobby().create);
  window = std::dynamic_pointer_cast<MsgMc>(windowSlot(*lobby().facemc).open());
  ASSERT_TRUE(window);
  tap(lobby().squadButtons[1]);
  EXPECT_TRUE(lobby().squadSelection->isVisible);
  // Copied now, because the size is compared again after the battle scene has replaced the lobby
  // and its lists.
  std::vector<std::string> squad = lobby().squadTags[1];
  tap(window->ok);
  settle();

  ASSERT_EQ(lobby().rows.size(), 1u);
  std::string gameId = lobby().rows[0]->gameId;
  EXPECT_EQ(lobbyStatus(), 2);
  Value game = call("GET", {"lobby", gameId});
  EXPECT_EQ(game.get("hostID").asString(), me());
  EXPECT_EQ(game.get("hostNick").asString(), "Cleo");
  EXPECT_EQ(game.get("state").asString(), "lobby");
  EXPECT_TRUE(game.get("timestamp").isNumber());
  ASSERT_TRUE(game.get("enemies").isTable());
  EXPECT_EQ(game.get("enemies").tablePtr()->size(), squad.size());
  EXPECT_TRUE(row(gameId)->start->isVisible());

  // Alone, the host may not start.
  tap(row(gameId)->start);
  EXPECT_TRUE(toasted("too_few_ppl"));

  // A guest joins; the host marks itself ready and reads the list again.
  call("PUT", {"users", kGuest}, data(R"({"nick": "Bo", "hero": "Shiva", "timestamp": 1})"));
  // The guest's mark stays 0 to the end, and the start below still goes through; the host's own
  // mark is the one set to 1.
  call("PUT", {"lobby", gameId, "players", kGuest}, data(R"({"ready": 0})"));
  tap(row(gameId)->ready);
  settle();
  EXPECT_EQ(call("GET", {"lobby", gameId, "players", me(), "ready"}).asNumber(), 1);
  tap(lobby().refresh);
  settle();
  ASSERT_TRUE(row(gameId));
  EXPECT_EQ(row(gameId)->counted, 2);

  tap(row(gameId)->start);
  settle();
  Value battleRecord = call("GET", {"games", gameId});
  EXPECT_EQ(battleRecord.get("state").asString(), "starting");
  EXPECT_EQ(battleRecord.get("players_l").asNumber(), 2);
  EXPECT_EQ(battleRecord.get("hostID").asString(), me());
  // A set, because either player may get either seat; it equals {1, 2} only if the two seats
  // differ.
  std::set<double> seats;
  for (const auto& [id, v] : battleRecord.get("players").tablePtr()->fields()) seats.insert(v.get("_p").asNumber());
  EXPECT_EQ(seats, (std::set<double>{1, 2}));
  EXPECT_EQ(call("GET", {"lobby", gameId, "state"}).asString(), "battle");

  ASSERT_TRUE(waitFor("battle"));
  ASSERT_FALSE(standIns.built.empty());
  const Table* point = standIns.built.back().prms.get("map_point").tablePtr();
  ASSERT_TRUE(point);
  EXPECT_EQ(point->str("ptype"), "elite");
  EXPECT_EQ(point->get("game").get("gameId").asString(), gameId);
  EXPECT_EQ(point->get("myUserEntry").get("userId").asString(), me());
  EXPECT_EQ(point->get("party").get("units").tablePtr()->size(), squad.size());
  EXPECT_EQ(login_obj()->str("tag"), "Shiva");
  // The battle's saves leave the single-player run as it was.
  saveGame();
  EXPECT_EQ(*loadFile(runFileName("mech")), runFile);
}

TEST_F(LobbyTest, AGuestsPollOpensItsBattleOnceTheHostStarted) {
  otherHostsGame("-Hosted", std::string("{\"") + kHost + R"(": {"ready": 1}})");
  enter();
  pickHero();
  tap(row("-Hosted")->join);
  settle();
  EXPECT_EQ(lobbyStatus(), 3);
  ASSERT_TRUE(row("-Hosted"));
  EXPECT_EQ(row("-Hosted")->counted, 2);  // the host's record was fetched

  // The battle record is written before the lobby state changes, so a poll that sees "battle"
  // finds the game to open.
  call("PUT", {"games", "-Hosted"},
       data(std::string(R"({"state": "starting", "turn": 1, "players_l": 2, "gameId": "-Hosted", "hostID": ")") +
            kHost + R"(", "enemies": ["Storm Harpy", "Storm Harpy"], "players": {")" + kHost +
            R"(": {"_p": 1}, ")" + me() + R"(": {"_p": 2}}})"));
  // PATCH changes the state alone; a PUT here would replace the record and drop its players.
  call("PATCH", {"lobby", "-Hosted"}, data(R"({"state": "battle"})"));
  // Nothing is tapped: the time has to be long enough for the lobby's own poll to come round.
  settle(4500);
  ASSERT_TRUE(waitFor("battle"));
  const Table* point = standIns.built.back().prms.get("map_point").tablePtr();
  ASSERT_TRUE(point);
  EXPECT_EQ(point->get("game").get("hostID").asString(), kHost);
  EXPECT_EQ(standIns.count("src/screenBattle"), 1u);  // one battle, however many answers came
}

TEST_F(LobbyTest, LeavingTheLobbyTakesTheOwnGamesAndThePresenceStampOff) {
  struct Case {
    bool host;
  };
  for (Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.host ? "host" : "guest");
    // The second case starts from an empty database too. The user record is gone with it, so the
    // game records below use me() only after enter() has registered again.
    for (const char* root : {"users", "lobby", "games"}) call("DELETE", {root});
    lobbyData()->remove("gameId");
    enter();
    pickHero();
    std::string gameId;
    if (c.host) {
      gameId = "-Mine";
      call("PUT", {"lobby", gameId},
           data(std::string(R"({"hostID": ")") + me() + R"(", "hostNick": "Cleo", "state": "lobby",
                "enemies": ["Storm Harpy"], "players": {")" + me() + R"(": {"ready": 0}}})"));
    } else {
      gameId = "-Theirs";
      otherHostsGame(gameId, std::string("{\"") + kHost + R"(": {"ready": 0}, ")" + me() + R"(": {"ready": 0}})");
    }
    // The game was written behind the screen's back; this read lets it find its role, host if
    // hostID is its own id, guest if it is only among the players.
    tap(lobby().refresh);
    settle();
    EXPECT_EQ(lobbyStatus(), c.host ? 2 : 3);
    kit.key("escape");
    settle();
    ASSERT_TRUE(waitFor("menu"));
    if (c.host) {
      // A host takes the whole game away, a guest only its own seat, and the other host's game
      // stays.
      EXPECT_TRUE(call("GET", {"lobby", gameId}).isNil());
    } else {
      EXPECT_FALSE(call("GET", {"lobby", gameId}).isNil());
      EXPECT_TRUE(call("GET", {"lobby", gameId, "players", me()}).isNil());
    }
    EXPECT_TRUE(call("GET", {"users", me(), "timestamp"}).isNil());
    EXPECT_FALSE(lobbyData()->has("gameId"));
  }
}

TEST_F(LobbyTest, ALobbyWithGamesAndPlayersLooksRight) {
  otherHostsGame("-Theirs", std::string("{\"") + kHost + R"(": {"ready": 1}})");
  call("PUT", {"lobby", "-Older"},
       data(R"({"hostID": "-Other", "hostNick": "Dee", "ver": "0.9", "state": "lobby", "enemies": ["Hedge Witch", "Storm Harpy"]})"));
  enter();
  pickHero();
  tap(row("-Theirs")->join);
  settle();
  tap(lobby().refresh);
  settle();
  EXPECT_EQ(lobby().onlineTiles.size(), 1u);  // Ann's stamp is far older than five minutes
  ASSERT_TRUE(lobby().heroFrame);
  // The frame must still be attached after the join and the second reading of the list.
  EXPECT_TRUE(lobby().heroFrame->onStage());
  ASSERT_TRUE(kit.screenshot("screen_lobby.png"));

  tap(lobby().create);
  settle(400);
  ASSERT_TRUE(kit.screenshot("screen_lobby_create.png"));
}

}  // namespace
