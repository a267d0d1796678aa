// A program a test starts with a pipe on its standard input (closing it
// tells the program to end; the servers of the tests end with it) and one
// on its standard output, which the test reads until a line it waits for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vmtest {

struct Child {
  pid_t pid = -1;
  int in = -1;   // the child's standard input (ours to write or close)
  int out = -1;  // its standard output (ours to read)
};

// Starts argv[0] (found on PATH) with the arguments; throws what when it cannot.
inline Child spawnChild(std::vector<std::string> args, const std::string& what) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  fcntl(in[1], F_SETFD, FD_CLOEXEC);
  fcntl(out[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  int rc = posix_spawnp(&c.pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  c.in = in[1];
  c.out = out[0];
  if (rc != 0) {
    close(c.in);
    close(c.out);
    throw std::runtime_error(what);
  }
  return c;
}

// What the child printed until `until` appeared in it, it closed its
// output or the time ran out; the output is closed then.
inline std::string readChildUntil(Child& c, const std::string& until, int seconds) {
  std::string text;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (text.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{c.out, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = read(c.out, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(c.out);
  c.out = -1;
  return text;
}

}  // namespace vmtest
