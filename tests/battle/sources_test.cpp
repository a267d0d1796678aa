// The battle library keeps to the rules: no display, sound, network or file
// access of its own (the build's library check covers the project headers;
// this one the standard ways to reach files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(BattleSources, ReachNoFilesDisplayOrNetwork) {
  const char* forbidden[] = {"<fstream>", "<filesystem>", "<cstdio>", "<stdio.h>", "fopen(", "ifstream", "ofstream",
                             "<SDL", "<curl", "\"platform/", "\"art/", "\"core/", "\"src/", "\"units/"};
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VM_SOURCE_DIR) + "/battle")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    for (const char* f : forbidden)
      EXPECT_EQ(text.str().find(f), std::string::npos) << entry.path().filename() << " has " << f;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
