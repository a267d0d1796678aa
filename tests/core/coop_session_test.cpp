// What a co-op battle reads from the map point the lobby hands over, and
// the game records it refuses.
#include <gtest/gtest.h>

#include "core/coop_session.h"
#include "framework/value_json.h"

namespace {

// Ends in an empty table after a failed parse, so the calls below can dereference it and the
// failure shows up as an expectation instead of a crash.
vm::TableRef json(const std::string& text) {
  auto v = vm::parseJson(text);
  EXPECT_TRUE(v && v->isTable()) << text;
  return v && v->isTable() ? v->asTable() : vm::Table::make();
}

// These have the form of push ids because setupFrom refuses ids that are no keys; a casual name
// could fail a test for the wrong reason.
const char* kHost = "-NjEtMq90t6cNykS3jkA";
const char* kGuest = "-NjEtO7xbJHzu6dv9WiZ";
const char* kGame = "-NjEtRVViGe92LaOJg8j";

// Pastes the parts together without escaping: gameId and me land inside quotes, while players and
// enemies must be JSON themselves. The host is fixed to kHost, and the default enemies give the
// count of 2 expected below.
std::string point(const std::string& gameId, const std::string& players, const std::string& me,
                  const std::string& enemies = R"(["Cultist", "Jaw Worm"])") {
  return R"({"ptype": "elite", "lvl": 3, "pve": true, "game": {"state": "starting", "turn": 1, "gameId": ")" + gameId +
         R"(", "hostID": ")" + kHost + R"(", "players": )" + players + R"(, "enemies": )" + enemies +
         R"(}, "myUserEntry": {"userId": ")" + me + R"(", "nick": "Me"}})";
}

TEST(CoopSession, TheMapPointGivesTheSeatsNicksAndHeroes) {
  const std::string players = std::string(R"({")") + kHost + R"(": {"_p": 1}, ")" + kGuest + R"(": {"_p": 2}})";
  // Only the host is in the lobby table, so the guest's nick "Me" can come only from myUserEntry
  // in the map point.
  vm::TableRef lobby = json(std::string(R"({")") + kHost + R"(": {"nick": "Ann", "hero": "Shiva"}})");
  vm::TableRef heroes = json(R"([{"tag": "Shiva", "hp": 70, "scin": "shiva"}])");
  vm::battle::CoopSetup s;
  // An empty string means the setup was filled; otherwise the text is the reason for the refusal.
  ASSERT_EQ(vm::CoopSession::setupFrom(*json(point(kGame, players, kGuest)), lobby.get(), heroes.get(), s), "");
  EXPECT_EQ(s.gameId, kGame);
  EXPECT_EQ(s.userId, kGuest);
  EXPECT_EQ(s.hostId, kHost);
  EXPECT_EQ(s.enemies, 2);
  ASSERT_EQ(s.players.size(), 2u);
  // Players are told apart by id, so the test does not depend on their order in the setup.
  for (const auto& p : s.players) {
    if (p.userId == kHost) {
      EXPECT_EQ(p.seat, 1);
      EXPECT_EQ(p.nick, "Ann");
      // The lobby names the hero by tag and the setup carries the record with that tag, hence the
      // 70 hp checked next.
      ASSERT_TRUE(p.hero);
      EXPECT_EQ(p.hero->num("hp"), 70);
    } else {
      EXPECT_EQ(p.seat, 2);
      EXPECT_EQ(p.nick, "Me");
    }
  }
}

TEST(CoopSession, GameRecordsThatDoNotHoldAreRefused) {
  // A valid pair of seats, so that a case using it fails only through the one part it changes.
  const std::string two = std::string(R"({")") + kHost + R"(": {"_p": 1}, ")" + kGuest + R"(": {"_p": 2}})";
  struct Case {
    const char* name;
    std::string point;
  } cases[] = {
      {"a game id that is a path", point("../users", two, kGuest)},
      {"an empty game id", point("", two, kGuest)},
      {"an own id that is no key", point(kGame, two, "a/b")},
      {"a seat twice", point(kGame, std::string(R"({")") + kHost + R"(": {"_p": 1}, ")" + kGuest + R"(": {"_p": 1}})", kGuest)},
      {"a seat out of range", point(kGame, std::string(R"({")") + kHost + R"(": {"_p": 1}, ")" + kGuest + R"(": {"_p": 9}})", kGuest)},
      {"a seat as text", point(kGame, std::string(R"({")") + kHost + R"(": {"_p": 1}, ")" + kGuest + R"(": {"_p": "2"}})", kGuest)},
      {"a player id that is no key", point(kGame, std::string(R"({")") + kHost + R"(": {"_p": 1}, "x.y": {"_p": 2}})", kGuest)},
      {"this player not in the game", point(kGame, std::string(R"({")") + kHost + R"(": {"_p": 1}})", kGuest)},
      {"no enemies", point(kGame, two, kGuest, "[]")},
  };
  for (const Case& c : cases) {
    vm::battle::CoopSetup s;
    // Any reason will do here; the exact wording is checked only for the point without a game.
    EXPECT_NE(vm::CoopSession::setupFrom(*json(c.point), nullptr, nullptr, s), "") << c.name;
  }
  vm::battle::CoopSetup s;
  EXPECT_EQ(vm::CoopSession::setupFrom(*json(R"({"ptype": "elite"})"), nullptr, nullptr, s), "no game");
}

}  // namespace
