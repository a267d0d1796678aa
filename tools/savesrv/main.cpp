// The save server as a program (tools/services/serve.sh starts it):
//   vellmoor_savesrv [--port N] [--host H] [--data DIR] [--test] [--parent PID]
// prints "listening <port>" once ready and runs until it gets SIGTERM or
// SIGINT. With --data the saves are kept in DIR/saves.json (else in memory
// only); --test turns the tests' switches on. Point the game's setting
// "cloudServer" at "http://127.0.0.1:<port>".
#include <cstdio>
#include <exception>

#include "save_server.h"

int main(int argc, char** argv) {
  const vmtools::ServeOptions serve = vmtools::ServeOptions::parse(argc, argv);
  vmtools::SaveServerOptions options = serve.test ? vmtools::SaveServerOptions::forTests() : vmtools::SaveServerOptions();
  options.dataFolder = vmtools::ServeOptions::value(argc, argv, "--data");
  try {
    vmtools::SaveServer server(options);
    return vmtools::serveUntilStopped(server, serve);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "save server: %s\n", e.what());
    return 1;
  }
}
