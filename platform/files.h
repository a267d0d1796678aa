// Files: the game's three folders and whole-file reading and writing.
// Names are relative to their folder; a name that is absolute or climbs out
// with ".." does not resolve (every operation then fails quietly).
//   Resource   the game's own files (VELLMOOR_RESOURCES, else the build's
//              source tree), read only
//   Documents  the player's files (VELLMOOR_DOCUMENTS, else
//              $XDG_DATA_HOME/vellmoor or ~/.local/share/vellmoor)
//   Temporary  a folder under the system's temporary directory
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm::platform {

enum Dir : int { Resource = 0, Documents = 1, Temporary = 2 };

std::string dirPath(Dir d);
// Overrides a folder (start-up --documents, tests).
void setDirPath(Dir d, const std::string& path);
// Full path of a name in a folder, or "" when the name does not resolve.
std::string resolvePath(const std::string& name, Dir d = Documents);
bool fileExists(const std::string& name, Dir d = Documents);

// The whole file; nothing when it does not resolve or cannot be read.
std::optional<std::string> readFile(const std::string& name, Dir d = Documents);
// The whole file at a full path (no folder, no check of the name); nothing
// when it cannot be read.
std::optional<std::string> readPath(const std::string& fullPath);
// Writes atomically (temporary file in the same folder, then a rename);
// makes missing parent folders. False on failure.
bool writeFile(const std::string& name, const std::string& bytes, Dir d = Documents);
bool removeFile(const std::string& name, Dir d = Documents, std::string* reason = nullptr);

struct DirEntry {
  std::string name;
  bool isDir = false;
  std::uint64_t size = 0;
  double modified = 0;  // seconds since the epoch
};
// The entries of a folder (sorted by name); empty when it does not exist.
std::vector<DirEntry> listDir(const std::string& name, Dir d = Documents);
bool makeDir(const std::string& name, Dir d = Documents);

}  // namespace vm::platform
