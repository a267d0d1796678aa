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

// How a server program runs, read from its arguments:
//   --port N      the port (0, the default: a free one)
//   --host H      the address to listen on (127.0.0.1, loopback only)
//   --test        the tests' switches; the program also ends when its
//                 standard input closes, so a test that dies takes it along
//   --parent PID  ends once that process is gone (the services' script)
// Other arguments are the program's own (`value` reads them).
struct ServeOptions {
  int port = 0;
  std::string host = "127.0.0.1";
  bool test = false;
  int parent = 0;
  static ServeOptions parse(int argc, char** argv);
  static std::string value(int argc, char** argv, const char* name, const char* def = "");
};

// The main loop of a server program: listens, prints "listening <port>"
// once ready and runs until it gets SIGTERM or SIGINT (or as the options
// say). The program's exit code.
int serveUntilStopped(LoopbackServer& server, const ServeOptions& options);

}  // namespace vmtools
