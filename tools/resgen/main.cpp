// resgen: makes the game's own art, sounds and texts.
//   resgen [--root DIR] [--list] [family ...]
// With no family named, every family runs. Output is deterministic.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "kit.h"

int main(int argc, char** argv) {
  std::vector<std::string> wanted;
  std::string root = VM_SOURCE_DIR;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--root") && i + 1 < argc) {
      root = argv[++i];
    } else if (!std::strcmp(argv[i], "--list")) {
      // Families sit in a map keyed by name, so the list comes out in name order, and it returns
      // before any root is set or family run.
      for (auto& [name, fn] : resgen::families()) std::printf("%s\n", name.c_str());
      return 0;
    } else {
      wanted.emplace_back(argv[i]);
    }
  }
  resgen::setRoot(root);
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  int failures = 0;
  for (auto& [name, fn] : resgen::families()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    // written() grows across the whole run, so this family's count is the difference from here.
    std::size_t before = resgen::written().size();
    // An exception ends only the family that threw it; the later ones still run, and the exit code
    // becomes 1 at the end.
    try {
      fn();
      std::printf("resgen: %-12s %zu files\n", name.c_str(), resgen::written().size() - before);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "resgen: %s failed: %s\n", name.c_str(), e.what());
      ++failures;
    }
  }
  IMG_Quit();
  return failures ? 1 : 0;
}
