// The helper library's files: the game's three folders and whole-file
// reading, writing and removal (the part of the helper library that touches
// the disk; the rest needs none).
#include "tavikHelper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "hooks.h"
#include "log.h"
#include "platform/files.h"
#include "tavikLang.h"

namespace vm {

// The folders themselves are the platform layer's (one place decides where
// the player's files and the game's resources are).
std::string documentsDir() { return platform::dirPath(platform::Documents); }
void setDocumentsDir(std::string dir) { platform::setDirPath(platform::Documents, dir); }
std::string resourceDir() { return platform::dirPath(platform::Resource); }
void setResourceDir(std::string dir) { platform::setDirPath(platform::Resource, dir); }
std::string temporaryDir() { return platform::dirPath(platform::Temporary); }

std::optional<std::string> pathFor(std::string_view name, Dir dir) {
  std::string p = platform::resolvePath(std::string(name), dir);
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

namespace {
// The kinds of failure the player was already told about in this launch.
std::set<platform::WriteFailure>& toldFailures() {
  static std::set<platform::WriteFailure> told;
  return told;
}
}  // namespace

bool saveFile(std::string_view name, std::string_view text, Dir dir, bool ownerOnly) {
  platform::WriteFailure why = platform::WriteFailure::None;
  std::string reason;
  bool ok = platform::writeFile(std::string(name), std::string(text), dir, ownerOnly, &why, &reason);
  std::string label = "Saving(" + std::string(name) + "): ";
  log(label + (ok ? "ok!" : "fail!"));
  if (ok) return true;
  log(label + reason);
  // A folder the game cannot write or a full disk is the player's to know,
  // once per kind of failure; a name that is no file of ours is a fault of
  // the caller and stays on the console.
  if (why != platform::WriteFailure::BadName && toldFailures().insert(why).second) {
    const char* id = why == platform::WriteFailure::ReadOnly   ? "save_failed_readonly"
                     : why == platform::WriteFailure::DiskFull ? "save_failed_full"
                                                               : "save_failed";
    show_msg(get_txt(id));
  }
  return false;
}

void forgetSaveFailures() { toldFailures().clear(); }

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
