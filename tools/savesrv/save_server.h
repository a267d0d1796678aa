// Our loopback save server: the two form scripts of the cloud save
// ("/vlmsaves/save.php" and "/vlmsaves/load.php") over plain HTTP on a
// loopback port, for the tests of the cloud save and for trying it by
// hand. It keeps each user's profile text with its PIN in memory.
//
//   save.php  form user_id, pin, sid, save (form-encoded, "+" for a blank)
//             "error: no user id"   user_id missing or empty
//             "error: no save"      save missing or empty
//             "error: wrong pin"    the user exists with another PIN
//             "ok"                  stored (a new user is registered)
//   load.php  form user_id, pin, sid (any query, "?time<seconds>")
//             three leading bytes (a UTF-8 byte-order mark), then
//             "error: no user id", "error: no such user", "error: wrong pin"
//             or the stored Base64 text
//
// Switches, chosen by path segments before "/vlmsaves/" (several may
// follow each other: "/__nouser/__newline/vlmsaves/save.php"), so a test
// only points the game at another base address:
//   /__wrongpin/   answers as if the PIN were wrong
//   /__nouser/     answers as if the user were unknown (save.php refuses
//                  with "error: no user id")
//   /__short/      answers with three bytes only
//   /__status500/  HTTP 500 with a short text
//   /__newline/    the normal answer followed by a line break
//   /__slow<ms>/   the normal answer after <ms> milliseconds
#pragma once

#include "loopback/loopback_server.h"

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

class SaveServer : public LoopbackServer {
 public:
  SaveServer();
  ~SaveServer() override;

  struct Stored {
    std::string pin, save;
  };
  std::map<std::string, Stored> store() const;
  void put(const std::string& user, const std::string& pin, const std::string& save);

  // The requests seen since the last call: path with query, content type,
  // raw body.
  struct Seen {
    std::string target, contentType, body;
  };
  std::vector<Seen> takeLog();

 private:
  mutable std::mutex mu_;
  std::map<std::string, Stored> store_;
  std::vector<Seen> log_;
};

}  // namespace vmtools
