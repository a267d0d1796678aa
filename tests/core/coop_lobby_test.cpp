// The co-op lobby's rules apart from its screen: what a record read from
// the co-op database keeps, which games the list shows in which order, the
// age text, the host's battle record and the battle's map point.
#include "core/coop_lobby.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/value_json.h"

using namespace vm;

namespace {

// Unreadable text or a value that is no table fails the test but does not stop it: the caller then
// gets an empty table, so it can dereference the result without a check of its own.
TableRef json(const std::string& text) {
  auto v = parseJson(text);
  EXPECT_TRUE(v && v->isTable()) << text;
  return v && v->isTable() ? v->asTable() : Table::make();
}

// Keeps the order it is given, so comparing its result checks the sorting as well as the choice of
// games.
std::vector<std::string> ids(const std::vector<TableRef>& games) {
  std::vector<std::string> out;
  for (const auto& g : games) out.push_back(g->str("gameId"));
  return out;
}

TEST(CoopLobby, TheListShowsHigherVersionsFirstThenNewerGamesAndOnlyTheOwnGameOfAPlayerInOne) {
  // The timestamps work against the versions: "-Dv2" is nearly the oldest but leads with 2.5, and
  // "-Aold" is the newest but comes last for want of a version. "-Fnum" has its version as a
  // number and no timestamp, and still sorts between 2.5 and 1.000. Only the two games at 1.000
  // are decided by time, 500 before 100.
  TableRef games = lobbyGamesRecord(Value(json(R"({
    "-Aold":    {"hostNick": "a", "timestamp": 900},
    "-Bv1new":  {"hostNick": "b", "ver": "1.000", "timestamp": 500},
    "-Cv1old":  {"hostNick": "c", "ver": "1.000", "timestamp": 100},
    "-Dv2":     {"hostNick": "d", "ver": "2.5", "timestamp": 1},
    "-Enohost": {"ver": "9.0", "timestamp": 1},
    "-Fnum":    {"hostNick": "f", "ver": 1.5}
  })")));
  EXPECT_EQ(ids(lobbyGamesShown(*games, "")),
            (std::vector<std::string>{"-Dv2", "-Fnum", "-Bv1new", "-Cv1old", "-Aold"}));
  EXPECT_EQ(ids(lobbyGamesShown(*games, "-Cv1old")), (std::vector<std::string>{"-Cv1old"}));
  // A game without a host's name never shows, not even as the own game.
  EXPECT_TRUE(lobbyGamesShown(*games, "-Enohost").empty());
}

TEST(CoopLobby, TheAgeOfAGameIsShownInSecondsUpToAMinuteThenInWholeMinutes) {
  struct Case {
    double own, game;
    const char* text;
  };
  // Both times are in milliseconds. A difference of 60000 still reads as seconds, 61000 is the
  // first case in minutes, and 150000 is two and a half minutes cut down to "2m". Less than a
  // second gives "0s", and an hour stays "60m".
  for (const Case& c : std::vector<Case>{{60000, 0, "60s"},
                                         {61000, 0, "1m"},
                                         {150000, 0, "2m"},
                                         {1000999, 1000000, "0s"},
                                         {3600000, 0, "60m"}})
    EXPECT_EQ(lobbyGameAge(c.own, c.game), c.text) << c.own << " - " << c.game;
}

TEST(CoopLobby, RecordsFromTheDatabaseKeepOnlyFieldsOfTheirTypeAndIdsThatAreKeys) {
  TableRef games = lobbyGamesRecord(Value(json(R"({
    "-Good": {"hostID": "-Host", "hostNick": "Ann", "ver": "1.000", "state": "lobby", "timestamp": 5,
              "enemies": ["Orc", "Troll"],
              "players": {"-Host": {"ready": 1}, "-Guest": {"ready": 7}, "../../users": {"ready": 0},
                          "bad key": {"ready": 1}, "-Str": "x"}},
    "-Crafted": {"hostID": "../lobby", "hostNick": {"a": 1}, "ver": [1], "state": 3, "timestamp": "now",
                 "enemies": "Orc", "players": [1, 2]},
    "-Enemies": {"hostNick": "x", "enemies": ["Orc", 5]},
    "a b": {"hostNick": "spaces"},
    "-Plain": 12
  })")));
  EXPECT_EQ(games->fieldCount(), 3u);  // the two that are no records and the key with a blank are gone
  TableRef good = games->tbl("-Good");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->str("hostID"), "-Host");
  EXPECT_EQ(good->tbl("enemies")->size(), 2u);
  TableRef players = good->tbl("players");
  // Of five entries two remain: the path and the key with a blank are no ids, and "-Str" holds
  // text instead of a record.
  EXPECT_EQ(players->fieldCount(), 2u);
  EXPECT_EQ(players->tbl("-Host")->num("ready"), 1);
  EXPECT_EQ(players->tbl("-Guest")->num("ready"), 0);  // a ready mark is 0 or 1

  TableRef crafted = games->tbl("-Crafted");
  ASSERT_TRUE(crafted);
  // Bad fields are dropped one by one while the record itself stays. "../lobby" is text as
  // expected, but it is no key, so it goes as well.
  for (const char* gone : {"hostID", "hostNick", "ver", "state", "timestamp", "enemies"})
    EXPECT_FALSE(crafted->has(gone)) << gone;
  // Players of the wrong shape become an empty table instead of a missing field, unlike the fields
  // above.
  EXPECT_EQ(crafted->tbl("players")->fieldCount(), 0u);
  // One entry that is no text costs the whole list, not just that entry.
  EXPECT_FALSE(games->tbl("-Enemies")->has("enemies"));

  // The id comes from the second argument, as the record holds none. The negative timestamp is
  // dropped like a field of the wrong type.
  TableRef user = lobbyUserRecord(Value(json(R"({"nick": "Bo", "hero": ["x"], "build": "linux",
                                                 "timestamp": -4, "ver": "1.000"})")), "-User");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->str("nick"), "Bo");
  EXPECT_EQ(user->str("userId"), "-User");
  EXPECT_FALSE(user->has("hero"));
  EXPECT_FALSE(user->has("timestamp"));
  // An id that is no key, or a value that is no record, gives no user at all.
  EXPECT_FALSE(lobbyUserRecord(Value(json(R"({"nick": "Bo"})")), "../x"));
  EXPECT_FALSE(lobbyUserRecord(Value("text"), "-User"));
}

TEST(CoopLobby, TheHostsBattleRecordSeatsEveryPlayerOnceFromOne) {
  TableRef game = lobbyGameRecord(Value(json(R"({"hostID": "-H", "hostNick": "Ann", "enemies": ["Orc", "Troll"],
                                                 "players": {}})")), "-Game");
  // Only "-G" is ready, yet all three get a seat. The game's own players table is empty, so the
  // seats come from this record.
  TableRef players = lobbyPlayersRecord(Value(json(R"({"-H": {"ready": 0}, "-G": {"ready": 1}, "-K": {"ready": 0}})")));
  TableRef battle = makeLobbyBattle(*game, *players, "-H");
  EXPECT_EQ(battle->str("state"), "starting");
  EXPECT_EQ(battle->num("turn"), 1);
  EXPECT_EQ(battle->num("players_l"), 3);
  EXPECT_EQ(battle->str("gameId"), "-Game");
  EXPECT_EQ(battle->str("hostID"), "-H");
  // A set leaves open which player gets which seat, while a seat given twice among the three would
  // leave fewer than three values.
  std::set<double> seats;
  for (const auto& [id, v] : battle->tbl("players")->fields()) seats.insert(v.tablePtr()->num("_p"));
  EXPECT_EQ(seats, (std::set<double>{1, 2, 3}));
  EXPECT_EQ(dumpJson(battle->get("enemies")), R"(["Orc","Troll"])");

  TableRef me = json(R"({"userId": "-G", "nick": "Bo", "hero": "Shiva"})");
  TableRef point = coopMapPoint(battle, me);
  EXPECT_EQ(point->str("ptype"), "elite");
  EXPECT_EQ(point->num("lvl"), 3);
  EXPECT_TRUE(point->boolean("pve"));
  EXPECT_EQ(point->tbl("game"), battle);
  EXPECT_EQ(point->tbl("myUserEntry"), me);
  // Comparing the dumped text also fixes the order of the fields and of the units, which are the
  // game's enemies.
  EXPECT_EQ(dumpJson(point->get("party")), R"({"tag":"Stage 1","lvl":3,"units":["Orc","Troll"]})");
}

}  // namespace
