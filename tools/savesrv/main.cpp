// The loopback save server as a program, for trying the cloud save by hand:
//   vellmoor_savesrv [--port N]
// prints "listening <port>" once ready and runs until its standard input
// closes or it gets SIGTERM or SIGINT. Point the game's setting
// "cloudServer" at "http://127.0.0.1:<port>".
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "save_server.h"

namespace {
volatile sig_atomic_t stopAsked = 0;
void onSignal(int) { stopAsked = 1; }
}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  vmtools::SaveServer server;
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
