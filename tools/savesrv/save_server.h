// Our save server: the two form scripts of the cloud save
// ("/vlmsaves/save.php" and "/vlmsaves/load.php") over plain HTTP on a
// loopback port, for the player's own services (tools/services/serve.sh),
// the tests of the cloud save and trying it by hand. It keeps each user's
// profile text with a salted hash of its PIN (never the PIN itself), in
// memory, and with a data folder also in "saves.json" there, written
// atomically before a save is answered and read back at start.
//
//   save.php  form user_id, pin, sid, save (form-encoded, "+" for a blank)
//             "error: no user id"   user_id missing or empty
//             "error: no save"      save missing or empty
//             "error: wrong pin"    the user exists with another PIN
//             "error: too many wrong pins, try again later"
//             "error: not stored"   the data folder refused the write
//             "ok"                  stored (a new user is registered)
//   load.php  form user_id, pin, sid (any query, "?time<seconds>")
//             three leading bytes (a UTF-8 byte-order mark), then
//             "error: no user id", "error: no such user", "error: wrong pin",
//             "error: too many wrong pins, try again later"
//             or the stored Base64 text
//
// Bounds: a form body may hold maxFormBytes (a profile's save fits many
// times; larger ones get 413); after wrongPinLimit wrong PINs in a row an
// account refuses every PIN for restSeconds, twice as long after each
// further wrong PIN, at most an hour; the right PIN after the rest starts
// the count anew.
//
// Test switches (only with testSwitches, which also keeps the request
// log), chosen by path segments before "/vlmsaves/" (several may follow
// each other: "/__nouser/__newline/vlmsaves/save.php"), so a test only
// points the game at another base address:
//   /__wrongpin/   answers as if the PIN were wrong
//   /__nouser/     answers as if the user were unknown (save.php refuses
//                  with "error: no user id")
//   /__short/      answers with three bytes only
//   /__status500/  HTTP 500 with a short text
//   /__newline/    the normal answer followed by a line break
//   /__slow<ms>/   the normal answer after <ms> milliseconds
#pragma once

#include "loopback/loopback_server.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmtools {

// The fields of a form body (application/x-www-form-urlencoded): "+" is a
// blank, "%XX" a byte. Nothing when the body is not well formed (a "%"
// without two hex digits).
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body);

struct SaveServerOptions {
  bool testSwitches = false;         // the switches above and the request log
  std::string dataFolder;            // where "saves.json" lives; empty: memory only
  std::size_t maxFormBytes = 4u << 20;
  int wrongPinLimit = 5;
  int restSeconds = 60;
  int hashRounds = 20000;            // of the PIN's salted hash
  static SaveServerOptions forTests() {
    SaveServerOptions o;
    o.testSwitches = true;
    o.hashRounds = 10;
    return o;
  }
};

class SaveServer : public LoopbackServer {
 public:
  // Reads the data folder's saves first; throws std::runtime_error when
  // its file cannot be read (it is never overwritten then).
  explicit SaveServer(SaveServerOptions options = {});
  ~SaveServer() override;

  struct Stored {
    std::string salt, hash, save;  // hex salt and PIN hash; the Base64 profile
  };
  std::map<std::string, Stored> store() const;
  bool pinMatches(const std::string& user, const std::string& pin) const;
  void put(const std::string& user, const std::string& pin, const std::string& save);

  // The requests seen since the last call (only with testSwitches): path
  // with query, content type, raw body.
  struct Seen {
    std::string target, contentType, body;
  };
  std::vector<Seen> takeLog();

  // Moves the server's clock on (tests of the wrong-PIN rest).
  void passTime(std::chrono::seconds s);

 private:
  struct Tries {
    int wrong = 0;         // wrong PINs in a row
    int rests = 0;         // rests served in a row
    std::chrono::steady_clock::time_point until{};
  };
  std::string answer(const std::string& script, const std::vector<std::string>& modes, const std::string& body);
  bool resting(const std::string& user);
  void wrongPin(const std::string& user);
  Stored hashed(const std::string& pin, const std::string& save) const;
  bool matches(const Stored& s, const std::string& pin) const;
  void load();
  bool persist();  // under mu_
  std::chrono::steady_clock::time_point now() const;

  SaveServerOptions opt_;
  mutable std::mutex mu_;
  std::map<std::string, Stored> store_;
  std::map<std::string, Tries> tries_;
  std::vector<Seen> log_;
  std::chrono::seconds shift_{0};
};

}  // namespace vmtools
