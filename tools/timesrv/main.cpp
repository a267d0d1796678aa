// The loopback time service as a program, for trying the daily run by hand:
//   vellmoor_timesrv [--port N] [--day YYYY-DDD]
// prints "listening <port>" once ready and runs until its standard input
// closes or it gets SIGTERM or SIGINT. Point the game's setting
// "timeServer" at "http://127.0.0.1:<port>".
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "time_server.h"

namespace {
volatile sig_atomic_t stopAsked = 0;
void onSignal(int) { stopAsked = 1; }
}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  const char* day = "";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--day") == 0) day = argv[i + 1];
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  vmtools::TimeServer server;
  server.setDay(day);
  int got = server.start("127.0.0.1", port);
  if (got <= 0) {
    std::fprintf(stderr, "cannot listen on port %d\n", port);
    return 1;
  }
  std::printf("listening %d\n", got);
  std::fflush(stdout);
  while (!stopAsked) {
    pollfd p{0, POLLIN, 0};
    int r = ::poll(&p, 1, 200);
    if (r > 0) {
      char buf[256];
      if (::read(0, buf, sizeof buf) <= 0) break;  // standard input closed
    }
  }
  server.stop();
  return 0;
}
