// The time service as a program (tools/services/serve.sh starts it):
//   vellmoor_timesrv [--port N] [--host H] [--day YYYY-DDD] [--feed FILE]
//                    [--feed-pictures DIR] [--test] [--parent PID]
// prints "listening <port>" once ready and runs until it gets SIGTERM or
// SIGINT. Point the game's setting "timeServer" at "http://127.0.0.1:<port>"
// and, with --feed, "moreGamesFeed" at "http://127.0.0.1:<port>/moreigames/moregames.xml".
#include "time_server.h"

int main(int argc, char** argv) {
  const vmtools::ServeOptions serve = vmtools::ServeOptions::parse(argc, argv);
  vmtools::TimeServerOptions options;
  options.testSwitches = serve.test;
  options.feedFile = vmtools::ServeOptions::value(argc, argv, "--feed");
  options.feedPictures = vmtools::ServeOptions::value(argc, argv, "--feed-pictures");
  vmtools::TimeServer server(options);
  server.setDay(vmtools::ServeOptions::value(argc, argv, "--day"));
  return vmtools::serveUntilStopped(server, serve);
}
