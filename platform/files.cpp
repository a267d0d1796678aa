/*
 * Maps names to paths inside three folders and reads, writes, lists and removes files there. The
 * name-based calls go through resolvePath(), which checks the name and joins it to the folder from
 * dirPath(); readPath() and writePath() take a full path unchecked. Writes go to a temporary file
 * that is renamed over the target, and removeStaleTempFiles() later recognises leftovers by the
 * same name form, so writePath() and parseTempName() must change together. The folder table is
 * plain shared state without a lock.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vm::platform {

namespace fs = std::filesystem;

namespace {
// Indexed by Dir; an empty string means the folder has not been worked out yet.
std::string g_dirs[3];

std::string envOr(const char* name, const std::string& def) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return (v && *v) ? std::string(v) : def;
}

std::string defaultDir(Dir d) {
  switch (d) {
    case Resource:
#ifdef VM_RESOURCE_DIR
      return envOr("VELLMOOR_RESOURCES", VM_RESOURCE_DIR);
#else
      return envOr("VELLMOOR_RESOURCES", ".");
#endif
    case Documents: {
      std::string v = envOr("VELLMOOR_DOCUMENTS", "");
      if (!v.empty()) return v;
      std::string xdg = envOr("XDG_DATA_HOME", "");
      if (xdg.empty()) xdg = envOr("HOME", "/tmp") + "/.local/share";
      return xdg + "/vellmoor";
    }
    case Temporary: {
      std::error_code ec;
      fs::path t = fs::temp_directory_path(ec);
      if (ec) t = "/tmp";
      // The user id keeps accounts that share one temporary directory apart.
      return (t / ("vellmoor-" + std::to_string(getuid()))).string();
    }
  }
  return ".";
}

// A relative name without "..": nothing may leave its folder.
bool safeName(const std::string& name) {
  // A zero byte is refused because the system calls would end the path there and open a different
  // file.
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
  // Whole path parts are compared, so "a..b" passes while "a/../b" is refused even though it would
  // stay inside.
  for (auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}
}  // namespace

std::string dirPath(Dir d) {
  int i = static_cast<int>(d);
  if (i < 0 || i > 2) return {};
  // The default is worked out on first use and then kept, so later changes to the environment have
  // no effect. Setting an empty path brings the default back.
  if (g_dirs[i].empty()) g_dirs[i] = defaultDir(d);
  return g_dirs[i];
}

void setDirPath(Dir d, const std::string& path) {
  int i = static_cast<int>(d);
  if (i >= 0 && i <= 2) g_dirs[i] = path;
}

std::string resolvePath(const std::string& name, Dir d) {
  if (!safeName(name)) return {};
  std::string base = dirPath(d);
  if (base.empty()) return {};
  return (fs::path(base) / name).string();
}

bool fileExists(const std::string& name, Dir d) {
  std::string p = resolvePath(name, d);
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

std::optional<std::string> readFile(const std::string& name, Dir d) {
  std::string p = resolvePath(name, d);
  if (p.empty()) return std::nullopt;
  return readPath(p);
}

std::optional<std::string> readPath(const std::string& fullPath) {
  std::ifstream in(fullPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file inserts nothing, which sets the fail bit on ss and not on in, so the result is
  // an empty string rather than nullopt.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

namespace {

std::atomic<int> g_failWrites{0};

WriteFailure kindOf(int err) {
  switch (err) {
    case EROFS: case EACCES: case EPERM: return WriteFailure::ReadOnly;
    case ENOSPC: case EDQUOT: case EFBIG: return WriteFailure::DiskFull;
    default: return WriteFailure::Other;
  }
}

// write() may take only part of the bytes, so the loop goes on from where it stopped; a call
// interrupted by a signal is simply repeated. On false, errno still holds the cause for the
// caller.
bool writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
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

// "<file>.tmp<pid>_<n>": the temporary name of the writer; the pid lets the
// start-up tell a cut write from one still going on in another instance.
bool parseTempName(const std::string& name, long& pid) {
  // The last ".tmp" counts, since the file's own name may contain one. For "save.dat.tmp123_4", at
  // is 8, the digits run from 12 to 15, the "_" follows and "4" reaches the end, so pid is 123.
  std::size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  std::size_t i = at + 4, digits = i;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  // At most nine digits are taken, so the number fits a 32-bit long and stol cannot throw.
  if (i == digits || i >= name.size() || name[i] != '_' || i - digits > 9) return false;
  std::size_t j = i + 1;
  while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
  if (j == i + 1 || j != name.size()) return false;
  pid = std::stol(name.substr(digits, i - digits));
  return true;
}

bool processAlive(long pid) {
  if (pid <= 0) return false;
  // Signal 0 only asks whether the process exists. EPERM means that it does but belongs to another
  // user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool writePath(const std::string& fullPath, const std::string& bytes, bool ownerOnly, WriteFailure* why,
               std::string* reason) {
  auto fail = [&](WriteFailure kind, int err) {
    if (why) *why = kind;
    if (reason) *reason = err ? std::strerror(err) : "name does not resolve";
    return false;
  };
  if (why) *why = WriteFailure::None;
  if (fullPath.empty() || fullPath.back() == '/') return fail(WriteFailure::BadName, 0);
  fs::path target(fullPath);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  static std::atomic<unsigned> counter{0};
  // The pid keeps running instances apart and the counter keeps writes within one process apart.
  // Being beside the target puts both names on one file system, which rename() needs.
  std::string tmp = fullPath + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  if (int err = g_failWrites.load()) return fail(kindOf(err), err);
  // The mode is given at creation, so an owner-only file is never open to other accounts, not even
  // while it is being written.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  if (fd < 0) {
    int err = errno;
    return fail(kindOf(err), err);
  }
  int err = 0;
  // errno is saved at once, because the close and unlink below may overwrite it. The sync comes
  // before the rename, so the new name cannot reach the disk ahead of the contents.
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) err = errno;
  // close() can report a late write error; an earlier error is kept as the real cause.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && std::rename(tmp.c_str(), fullPath.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return fail(kindOf(err), err);
  }
  // The rename itself reaches the disk with the folder.
  std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  // The new file is already in place here, so failing to open or sync the folder does not make the
  // write fail.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool writeFile(const std::string& name, const std::string& bytes, Dir d, bool ownerOnly, WriteFailure* why,
               std::string* reason) {
  // An empty path stands for both refusals, so a write to Resource stops before its name is looked
  // at.
  std::string p = d == Resource ? std::string() : resolvePath(name, d);
  if (p.empty()) {
    if (why) *why = WriteFailure::BadName;
    if (reason) *reason = d == Resource ? "the resources are read only" : "name does not resolve";
    return false;
  }
  return writePath(p, bytes, ownerOnly, why, reason);
}

int removeStaleTempFiles(Dir d) {
  std::string base = dirPath(d);
  std::error_code ec;
  if (base.empty() || !fs::is_directory(base, ec)) return 0;
  const auto now = fs::file_time_type::clock::now();
  int removed = 0;
  // Paths are collected first and removed after the walk, so the iterator never steps through a
  // folder being changed.
  std::vector<fs::path> stale;
  auto opts = fs::directory_options::skip_permission_denied;
  for (auto it = fs::recursive_directory_iterator(base, opts, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code e2;
    if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
    long pid = 0;
    if (!parseTempName(it->path().filename().string(), pid)) continue;
    auto age = now - it->last_write_time(e2);
    // When the time cannot be read the file does not count as old, and only a dead writer makes it
    // stale.
    bool old = !e2 && age > std::chrono::minutes(10);
    if (pid == ::getpid() && !old) continue;
    // A live pid protects a file for ten minutes only, since the number may have passed to another
    // process: at 9 minutes it stays, at 11 it goes.
    if (processAlive(pid) && !old) continue;
    stale.push_back(it->path());
  }
  for (const auto& p : stale)
    if (fs::remove(p, ec)) ++removed;
  return removed;
}

void failWritesForTests(int err) { g_failWrites = err; }

bool removeFile(const std::string& name, Dir d, std::string* reason) {
  std::string p = resolvePath(name, d);
  if (p.empty()) {
    if (reason) *reason = "name does not resolve";
    return false;
  }
  std::error_code ec;
  // remove() gives false without an error when nothing was there, so a missing file still returns
  // true and only the reason tells the difference.
  bool ok = fs::remove(p, ec);
  if (reason) *reason = ec ? ec.message() : (ok ? "removed" : "no such file");
  return !ec;
}

std::vector<DirEntry> listDir(const std::string& name, Dir d) {
  std::vector<DirEntry> out;
  // resolvePath() refuses an empty name, so the folder itself is handled apart.
  std::string p = name.empty() || name == "." ? dirPath(d) : resolvePath(name, d);
  if (p.empty()) return out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(p, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    DirEntry e;
    e.name = it->path().filename().string();
    std::error_code e2;
    e.isDir = it->is_directory(e2);
    if (!e.isDir) e.size = it->file_size(e2);
    struct stat sb;
    if (::stat(it->path().c_str(), &sb) == 0)
      e.modified = static_cast<double>(sb.st_mtim.tv_sec) + sb.st_mtim.tv_nsec / 1e9;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

bool makeDir(const std::string& name, Dir d) {
  std::string p = resolvePath(name, d);
  if (p.empty()) return false;
  std::error_code ec;
  fs::create_directories(p, ec);
  // create_directories() returns false for a folder that already exists, so the answer comes from
  // looking at the result.
  return fs::is_directory(p, ec);
}

}  // namespace vm::platform
