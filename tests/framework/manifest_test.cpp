// Every resource path the code names is listed in tests/manifest/*.txt (one
// path a line, relative to the resource root; # starts a comment). This test
// checks that each of them exists, so a renamed or forgotten file is caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(Manifest, EveryListedResourceExists) {
  fs::path dir = fs::path(VM_TEST_DIR) / "manifest";
  int listed = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      ++listed;
      EXPECT_TRUE(fs::exists(fs::path(VM_SOURCE_DIR) / line))
          << entry.path().filename().string() << ":" << lineNo << ": missing " << line;
    }
  }
  SUCCEED() << listed << " resources listed";
}
