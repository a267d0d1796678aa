// The helper library's files: the game's three folders and whole-file
// reading, writing and removal (the part of the helper library that touches
// the disk; the rest needs none).
#include "tavikHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "log.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace vm {

// The folders themselves are the platform layer's (one place decides where
// the player's files and the game's resources are).
namespace {
platform::Dir platformDir(Dir dir) {
  switch (dir) {
    case Dir::Documents: return platform::Documents;
    case Dir::Resource: return platform::Resource;
    case Dir::Temporary: return platform::Temporary;
  }
  return platform::Documents;
}
}  // namespace

std::string documentsDir() { return platform::dirPath(platform::Documents); }
void setDocumentsDir(std::string dir) { platform::setDirPath(platform::Documents, dir); }
std::string resourceDir() { return platform::dirPath(platform::Resource); }
void setResourceDir(std::string dir) { platform::setDirPath(platform::Resource, dir); }
std::string temporaryDir() { return platform::dirPath(platform::Temporary); }

std::optional<std::string> pathFor(std::string_view name, Dir dir) {
  std::string p = platform::resolvePath(std::string(name), platformDir(dir));
  if (p.empty()) return std::nullopt;
  return p;
}

std::optional<std::string> loadFile(std::string_view name, Dir dir) {
  auto path = pathFor(name, dir);
  if (!path) return std::nullopt;
  std::FILE* f = std::fopen(path->c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad || out.empty()) return std::nullopt;
  return out;
}

static bool writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

bool saveFile(std::string_view name, std::string_view text, Dir dir, bool ownerOnly) {
  std::string label = "Saving(" + std::string(name) + "): ";
  auto path = pathFor(name, dir);
  bool ok = false;
  if (path && dir != Dir::Resource) {
    fs::path target(*path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // The temporary file sits beside the target so the rename stays on one
    // file system; the pid and a counter keep two writers apart.
    static std::atomic<unsigned> counter{0};
    std::string tmp = target.string() + ".tmp" + std::to_string(::getpid()) + "_" +
                      std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd >= 0) {
      bool written = writeAll(fd, text) && ::fsync(fd) == 0;
      written = (::close(fd) == 0) && written;
      if (written && std::rename(tmp.c_str(), target.c_str()) == 0) {
        ok = true;
      } else {
        ::unlink(tmp.c_str());
      }
    }
  }
  log(label + (ok ? "ok!" : "fail!"));
  return ok;
}

bool removeFile(std::string_view name, Dir dir) {
  auto path = pathFor(name, dir);
  std::string line = "removeFile " + std::string(name);
  if (!path || dir == Dir::Resource) {
    log(line + " fail: not a file of this folder");
    return false;
  }
  if (std::remove(path->c_str()) == 0) {
    log(line + " ok");
    return true;
  }
  int err = errno;
  if (err == ENOENT) {
    log(line + " ok: " + std::strerror(err));
    return true;
  }
  log(line + " fail: " + std::strerror(err));
  return false;
}

}  // namespace vm
