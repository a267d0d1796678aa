// Starts our loopback test database server (tools/dbserver, Node) on a free
// port for the tests of one program and stops it at the end. The server
// ends by itself when its standard input closes, so a test program that
// dies takes it along.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "framework/firebase.h"
#include "framework/value_json.h"
#include "platform/http.h"
#include "support/child.h"

namespace vmtest {

// Lets every request and the requests their answers send finish.
inline void settleRequests() {
  for (int i = 0; i < 6; ++i) {
    vm::http::pollUntilIdle(5000);
    vm::http::poll();
  }
}

// One request of a test on a database client, answered before it returns:
// the answer's data (nothing for an error or JSON null). method: "GET",
// "PUT", "PATCH" or "DELETE".
inline vm::Value syncRequest(vm::Firebase& db, const std::string& method, const vm::DbPath& path,
                             const vm::Value& body = vm::Value()) {
  vm::Value out;
  bool done = false;
  auto cb = [&](const vm::DbResult& r) {
    out = r.data;
    done = true;
  };
  if (method == "GET")
    db.get(path, {}, cb);
  else if (method == "PUT")
    db.put(path, body, {}, cb);
  else if (method == "PATCH")
    db.patch(path, body, {}, cb);
  else
    db.remove(path, {}, cb);
  for (int i = 0; i < 100 && !done; ++i) {
    vm::http::pollUntilIdle(5000);
    vm::http::poll();
  }
  return out;
}

class DbServer {
 public:
  static constexpr const char* kToken = "t0k/en?&=#x";

  // The one server of this test program, started on first use.
  static DbServer& shared() {
    static DbServer s;
    return s;
  }

  // The base address of the normal database, or of one that fails on
  // purpose: mode "__drop", "__status401", "__status500", "__html",
  // "__null" (every answer the JSON null), "__slow<ms>", "__auth".
  std::string base(const std::string& mode = "") const {
    std::string b = "http://127.0.0.1:" + std::to_string(port_) + "/";
    if (!mode.empty()) b += mode + "/";
    return b;
  }
  int port() const { return port_; }

  // The requests the server saw since the last call (each a record with
  // method, url, override and body), forgotten by the server afterwards.
  vm::TableRef takeLog() const {
    vm::http::Request req;
    req.url = base() + "__log";
    std::string body;
    vm::http::request(req, [&](const vm::http::Response& r) { body = r.response; });
    vm::http::pollUntilIdle(5000);
    req.method = "DELETE";
    vm::http::request(req, [](const vm::http::Response&) {});
    vm::http::pollUntilIdle(5000);
    auto v = vm::parseJson(body);
    return v && v->isTable() ? v->asTable() : vm::Table::make();
  }

  DbServer() {
    std::string script = std::string(VM_SOURCE_DIR) + "/tools/dbserver/server.js";
    Child c = spawnChild({"node", script, "--test", "--port", "0", "--auth", kToken},
                         "cannot start node for the test database server");
    pid_ = c.pid;
    stdin_ = c.in;
    // Wait for "listening <port>".
    std::string line = readChildUntil(c, "\n", 20);
    if (line.rfind("listening ", 0) != 0) {
      stop();
      throw std::runtime_error(
          "the test database server did not start (run tools/setup.sh test, which installs tools/dbserver's "
          "packages): " + line);
    }
    port_ = std::atoi(line.c_str() + 10);
  }

  ~DbServer() { stop(); }

 private:
  void stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace vmtest
