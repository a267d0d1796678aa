/*
 * Runs an HTTP server on a thread of its own and keeps the calling program alive around it.
 * serveUntilStopped binds through start, prints the port for whoever launched the program, then
 * waits for a signal, a vanished parent or, in test mode, the end of standard input. stop then
 * ends the listening loop and joins the thread.
 */
#include "loopback_server.h"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vmtools {

namespace {
volatile sig_atomic_t stopAsked = 0;
void onSignal(int) { stopAsked = 1; }
}  // namespace

LoopbackServer::LoopbackServer() : svr_(std::make_unique<httplib::Server>()) {
  svr_->set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() { stop(); }

int LoopbackServer::start(const std::string& host, int port) {
  if (thread_.joinable()) return port_;
  int got = port > 0 ? (svr_->bind_to_port(host, port) ? port : -1) : svr_->bind_to_any_port(host);
  if (got <= 0) return 0;
  port_ = got;
  // Binding is done before the thread starts, so a failure reaches the caller as 0. The wait below
  // matters because httplib ignores a stop sent before the server runs, and the join would then
  // hang.
  thread_ = std::thread([this] { svr_->listen_after_bind(); });
  while (!svr_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void LoopbackServer::stop() {
  if (!thread_.joinable()) return;
  svr_->stop();
  thread_.join();
}

std::string LoopbackServer::base(const std::string& switchName) const {
  std::string b = "http://127.0.0.1:" + std::to_string(port_);
  if (!switchName.empty()) b += "/" + switchName;
  return b;
}

ServeOptions ServeOptions::parse(int argc, char** argv) {
  ServeOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--test") o.test = true;
    else if (a == "--port" && more) o.port = std::atoi(argv[++i]);
    else if (a == "--host" && more) o.host = argv[++i];
    else if (a == "--parent" && more) o.parent = std::atoi(argv[++i]);
  }
  return o;
}

std::string ServeOptions::value(int argc, char** argv, const char* name, const char* def) {
  // Ends one short of the last argument, so a name without a value gives def.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return argv[i + 1];
  return def;
}

int serveUntilStopped(LoopbackServer& server, const ServeOptions& o) {
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  int got = server.start(o.host, o.port);
  if (got <= 0) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", o.host.c_str(), o.port);
    return 1;
  }
  std::printf("listening %d\n", got);
  // A pipe is buffered in full, so without the flush the reader would not see the port.
  std::fflush(stdout);
  while (!stopAsked) {
    // Signal 0 delivers nothing and just tests whether the process exists.
    if (o.parent > 0 && kill(o.parent, 0) != 0) break;
    if (!o.test) {
      ::poll(nullptr, 0, 200);
      continue;
    }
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

}  // namespace vmtools
