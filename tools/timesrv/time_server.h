// Our loopback time service: the one address of the public time service the
// daily run reads ("/api/json/utc/now"), over plain HTTP on a loopback port,
// for the tests of the daily run and for trying it by hand. It answers a
// JSON record of the current UTC moment whose `ordinalDate` names the day
// ("2026-362": the year and the day of the year); a test may set the day.
//
// Switches, chosen by path segments before "/api/" (several may follow each
// other), so a test only points the game at another base address:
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

namespace vmtools {

// The day key of a moment (seconds since 1970, UTC): "YYYY-DDD".
std::string ordinalDateOf(long long unixSeconds);

class TimeServer : public LoopbackServer {
 public:
  TimeServer();
  ~TimeServer() override;

  // The day the answers name; empty: today's (UTC).
  void setDay(const std::string& day);

  // The paths (with queries) asked since the last call.
  std::vector<std::string> takeLog();

 private:
  mutable std::mutex mu_;
  std::string day_;
  std::vector<std::string> log_;
};

}  // namespace vmtools
