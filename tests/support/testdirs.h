// Temporary folders for tests: each call gives a new empty folder under the
// system's temporary directory, removed when the test program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace vmtest {

inline std::string freshDir(const std::string& what = "dir") {
  struct Cleanup {
    std::vector<std::string> dirs;
    ~Cleanup() {
      std::error_code ec;
      for (auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
  };
  static Cleanup cleanup;
  std::string tmpl = (std::filesystem::temp_directory_path() / ("vellmoor-test-" + what + "-XXXXXX")).string();
  char* made = mkdtemp(tmpl.data());
  std::string dir = made ? made : tmpl;
  cleanup.dirs.push_back(dir);
  return dir;
}

}  // namespace vmtest
