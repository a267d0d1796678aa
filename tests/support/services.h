// Runs the game's online services by their command (tools/services/serve.sh)
// for a test: free loopback ports, a data folder and a documents folder the
// command points at them. The test reads the addresses from the documents
// folder's "settings.json", as the game does. The command ends with its
// standard input, so a test that dies takes the services along.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/value.h"
#include "framework/value_json.h"
#include "support/child.h"

namespace vmtest {

class Services {
 public:
  // data: the services' folder; docs: the documents folders to point.
  Services(std::string data, std::vector<std::string> docs, std::string day = "")
      : data_(std::move(data)), docs_(std::move(docs)), day_(std::move(day)) {
    start();
  }
  ~Services() { stop(); }
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The address of a setting the command wrote ("db_db", "cloudServer" ...).
  std::string address(const std::string& key, std::size_t doc = 0) const {
    std::ifstream in(docs_.at(doc) + "/settings.json");
    std::stringstream ss;
    ss << in.rdbuf();
    auto v = vm::parseJson(ss.str());
    return v && v->isTable() ? v->asTable()->str(key) : "";
  }
  // The pid of one of the servers ("database", "save", "time").
  pid_t pidOf(const std::string& name) const {
    std::ifstream in(data_ + "/run/" + name + ".pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }
  const std::string& output() const { return out_; }

  // Stops the services and starts them again on the same data folder (new ports).
  void restart() {
    stop();
    start();
  }

  void stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      int st = 0;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (waitpid(pid_, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
          kill(pid_, SIGTERM);
          waitpid(pid_, &st, 0);
          break;
        }
        usleep(20000);
      }
    }
    pid_ = -1;
  }

 private:
  void start() {
    std::vector<std::string> args = {"bash", std::string(VM_SOURCE_DIR) + "/tools/services/serve.sh", "--port", "0",
                                     "--data", data_, "--bin", VM_TOOLS_BIN};
    for (const std::string& d : docs_) {
      args.push_back("--documents");
      args.push_back(d);
    }
    if (!day_.empty()) {
      args.push_back("--day");
      args.push_back(day_);
    }
    Child c = spawnChild(args, "cannot start the services' command");
    pid_ = c.pid;
    stdin_ = c.in;
    out_ = readChildUntil(c, "\nready\n", 40);
    if (out_.find("\nready\n") == std::string::npos) {
      stop();
      throw std::runtime_error("the services did not start (run tools/setup.sh test, which installs the database "
                               "server's packages): " + out_);
    }
  }

  std::string data_;
  std::vector<std::string> docs_;
  std::string day_;
  std::string out_;
  pid_t pid_ = -1;
  int stdin_ = -1;
};

}  // namespace vmtest
