// Our time service: the one address of the public time service the daily
// run reads ("/api/json/utc/now"), over plain HTTP on a loopback port, for
// the player's own services (tools/services/serve.sh), the tests of the
// daily run and trying it by hand. It answers a JSON record of the current
// UTC moment whose `ordinalDate` names the day ("2026-362": the year and
// the day of the year); a test may set the day.
//
// With a feed file it also serves the more-games feed at
// "/moreigames/moregames.xml" (every "{services}" in the file becomes the
// server's own address, "http://127.0.0.1:<port>") and the pictures of a
// folder at "/moreigames/icons/<name>.png" (names of letters, digits, "-"
// and "_" only).
//
// Test switches (only with testSwitches), chosen by path segments before
// "/api/" (several may follow each other), so a test only points the game
// at another base address:
//   /__html/       200 with an HTML page (a body that is not JSON)
//   /__nofield/    200 with a JSON record without `ordinalDate`
//   /__status500/  HTTP 500 with a JSON record that still names the day
//   /__slow<ms>/   the normal answer after <ms> milliseconds
// Any other path is 404.
#pragma once

#include "loopback/loopback_server.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Response;
}

namespace vmtools {

// The day key of a moment (seconds since 1970, UTC): "YYYY-DDD".
std::string ordinalDateOf(long long unixSeconds);

struct TimeServerOptions {
  bool testSwitches = false;  // the switches above and the request log
  std::string feedFile;       // the more-games feed to serve, or none
  std::string feedPictures;   // the folder of its pictures, or none
};

class TimeServer : public LoopbackServer {
 public:
  explicit TimeServer(TimeServerOptions options = {});
  ~TimeServer() override;

  // The day the answers name; empty: today's (UTC).
  void setDay(const std::string& day);

  // The paths (with queries) asked since the last call.
  std::vector<std::string> takeLog();

 private:
  bool serveFeed(const std::string& path, httplib::Response& res) const;
  TimeServerOptions opt_;
  mutable std::mutex mu_;
  std::string day_;
  std::vector<std::string> log_;
};

}  // namespace vmtools
