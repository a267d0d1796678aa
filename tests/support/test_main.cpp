// Shared main of every test program: headless drivers and a fresh documents
// folder, so no test touches the player's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/value.h"
#include "support/testdirs.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VELLMOOR_HEADLESS", "1", 1);
  setenv("VELLMOOR_RESOURCES", VM_SOURCE_DIR, 1);
  setenv("VELLMOOR_DOCUMENTS", vmtest::freshDir("documents").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  // A write to a read-only shared record (the catalogue's) fails the test
  // that makes it.
  vm::Table::onFrozenWrite([](const std::string& key) {
    ADD_FAILURE() << "write to a read-only shared record: " << (key.empty() ? "its list part" : key);
  });
  return RUN_ALL_TESTS();
}
