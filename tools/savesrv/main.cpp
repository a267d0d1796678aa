// The loopback save server as a program, for trying the cloud save by hand:
//   vellmoor_savesrv [--port N]
// prints "listening <port>" once ready and runs until its standard input
// closes or it gets SIGTERM or SIGINT. Point the game's setting
// "cloudServer" at "http://127.0.0.1:<port>".
#include <cstdlib>
#include <cstring>

#include "save_server.h"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
  vmtools::SaveServer server;
  return vmtools::serveUntilStopped(server, port);
}
