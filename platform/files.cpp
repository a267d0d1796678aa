#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vm::platform {

namespace fs = std::filesystem;

namespace {
std::string g_dirs[3];

std::string envOr(const char* name, const std::string& def) {
  const char* v = std::getenv(name);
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
      return (t / ("vellmoor-" + std::to_string(getuid()))).string();
    }
  }
  return ".";
}

// A relative name without "..": nothing may leave its folder.
bool safeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
  for (auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}
}  // namespace

std::string dirPath(Dir d) {
  int i = static_cast<int>(d);
  if (i < 0 || i > 2) return {};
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
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool writeFile(const std::string& name, const std::string& bytes, Dir d) {
  if (d == Resource) return false;
  std::string p = resolvePath(name, d);
  if (p.empty()) return false;
  std::error_code ec;
  fs::path target(p);
  fs::create_directories(target.parent_path(), ec);
  static std::mt19937_64 rnd(std::random_device{}());
  fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(rnd() % 1000000));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

bool removeFile(const std::string& name, Dir d, std::string* reason) {
  std::string p = resolvePath(name, d);
  if (p.empty()) {
    if (reason) *reason = "name does not resolve";
    return false;
  }
  std::error_code ec;
  bool ok = fs::remove(p, ec);
  if (reason) *reason = ec ? ec.message() : (ok ? "removed" : "no such file");
  return !ec;
}

std::vector<DirEntry> listDir(const std::string& name, Dir d) {
  std::vector<DirEntry> out;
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
  return fs::is_directory(p, ec);
}

}  // namespace vm::platform
