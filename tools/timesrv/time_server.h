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

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace vmtools {

// The day key of a moment (seconds since 1970, UTC): "YYYY-DDD".
std::string ordinalDateOf(long long unixSeconds);

class TimeServer {
 public:
  TimeServer();
  ~TimeServer();
  TimeServer(const TimeServer&) = delete;
  TimeServer& operator=(const TimeServer&) = delete;

  // Listens on host:port (0: a free port) from a thread of its own; the
  // port, or 0 when it cannot listen.
  int start(const std::string& host = "127.0.0.1", int port = 0);
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" with the switch segment when given ("__html").
  std::string base(const std::string& switchName = "") const;

  // The day the answers name; empty: today's (UTC).
  void setDay(const std::string& day);

  // The paths (with queries) asked since the last call.
  std::vector<std::string> takeLog();

 private:
  std::unique_ptr<httplib::Server> svr_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::string day_;
  std::vector<std::string> log_;
};

}  // namespace vmtools
