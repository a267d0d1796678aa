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

#include "platform/dir.h"

namespace vm::platform {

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
// The game's one file writer. It writes a temporary file beside the target
// ("<file>.tmp<pid>_<n>"), flushes it to the disk (fsync), renames it over
// the target and syncs the folder, so a crash or a full disk leaves either
// the old file or the new one, never a cut one. Missing parent folders are
// made. ownerOnly: readable and writable by the player's account alone
// (secrets). False on failure, the old file untouched; `why` says what kind
// of failure it was and `reason` gets the system's text.
enum class WriteFailure { None, BadName, ReadOnly, DiskFull, Other };
bool writeFile(const std::string& name, const std::string& bytes, Dir d = Documents, bool ownerOnly = false,
               WriteFailure* why = nullptr, std::string* reason = nullptr);
// The same at a full path (caches whose folder is not one of ours).
bool writePath(const std::string& fullPath, const std::string& bytes, bool ownerOnly = false,
               WriteFailure* why = nullptr, std::string* reason = nullptr);
// Removes the temporary files that writes cut short by a crash or a kill
// left in the folder and its subfolders: names of the writer's form whose
// writing process is gone, or that are older than ten minutes. Returns how
// many it removed. The start-up calls it for the documents folder.
int removeStaleTempFiles(Dir d = Documents);
// Tests: from now on every write fails as the system would with this error
// number (EROFS, ENOSPC, ...); 0 writes normally again.
void failWritesForTests(int err);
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
