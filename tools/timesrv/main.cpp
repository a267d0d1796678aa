// The loopback time service as a program, for trying the daily run by hand:
//   vellmoor_timesrv [--port N] [--day YYYY-DDD]
// prints "listening <port>" once ready and runs until its standard input
// closes or it gets SIGTERM or SIGINT. Point the game's setting
// "timeServer" at "http://127.0.0.1:<port>".
#include <cstdlib>
#include <cstring>

#include "time_server.h"

int main(int argc, char** argv) {
  int port = 0;
  const char* day = "";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--day") == 0) day = argv[i + 1];
  }
  vmtools::TimeServer server;
  server.setDay(day);
  return vmtools::serveUntilStopped(server, port);
}
