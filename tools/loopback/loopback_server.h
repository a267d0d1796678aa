// What our loopback test servers share: a cpp-httplib server listening on a
// loopback port from a thread of its own, its base address, and the main
// loop of the programs that run one by hand. A server derives from it, sets
// its routes on `svr_` in its constructor and calls stop() in its own
// destructor (its handlers use its members).
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vmtools {

class LoopbackServer {
 public:
  LoopbackServer();
  virtual ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens on host:port (0: a free port) from a thread of its own; the
  // port, or 0 when it cannot listen.
  int start(const std::string& host = "127.0.0.1", int port = 0);
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" with the switch segment when given ("__html").
  std::string base(const std::string& switchName = "") const;

 protected:
  std::unique_ptr<httplib::Server> svr_;

 private:
  std::thread thread_;
  int port_ = 0;
};

// The main loop of a server program: listens on the port (0: a free one),
// prints "listening <port>" once ready and runs until its standard input
// closes or it gets SIGTERM or SIGINT. The program's exit code.
int serveUntilStopped(LoopbackServer& server, int port);

}  // namespace vmtools
