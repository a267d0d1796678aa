// A throw-away resource root for art tests: synthetic sheet descriptors and
// small pictures, swapped in for the real resources while a test runs.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "art/sheetData.h"
#include "platform/files.h"
#include "platform/texture.h"
#include "support/testdirs.h"

namespace arttest {

class ResourceRoot {
 public:
  ResourceRoot() : dir_(vmtest::freshDir("art-res")) {
    old_ = vm::platform::dirPath(vm::platform::Resource);
    vm::platform::setDirPath(vm::platform::Resource, dir_);
    vm::art::clearSheetDataCache();
    vm::platform::clearTextureCache();  // textures are cached by name, not by folder
  }
  ~ResourceRoot() {
    vm::platform::setDirPath(vm::platform::Resource, old_);
    vm::art::clearSheetDataCache();
    vm::platform::clearTextureCache();
  }
  const std::string& dir() const { return dir_; }

  void write(const std::string& rel, const std::string& text) const {
    auto p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // A descriptor with one 4x4 frame per name, in the given order.
  void descriptor(const std::string& rel, const std::vector<std::string>& frames) const {
    std::string json = "{\"sheetContentWidth\":64,\"sheetContentHeight\":64,\"frames\":[";
    for (std::size_t i = 0; i < frames.size(); ++i)
      json += (i ? "," : "") + std::string("{\"name\":\"") + frames[i] + "\",\"x\":0,\"y\":0,\"width\":4,\"height\":4}";
    write(rel + ".json", json + "]}");
  }
  // A small opaque picture of one colour.
  void picture(const std::string& rel, Uint8 r, Uint8 g, Uint8 b, int w = 4, int h = 4) const {
    auto p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    IMG_SavePNG(s, p.string().c_str());
    SDL_FreeSurface(s);
  }
  // A unit atlas: descriptor and texture.
  void unitAtlas(const std::string& atlas, const std::vector<std::string>& frames) const {
    descriptor("image/units/" + atlas, frames);
    picture("image/units/" + atlas + ".png", 200, 100, 50);
  }

 private:
  std::string dir_, old_;
};

// Frame names "<folder>/<prefix>0001" .. for count frames.
inline std::vector<std::string> frames(const std::string& folder, int count, const std::string& prefix = "Frame") {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", i);
    out.push_back(folder + "/" + prefix + buf);
  }
  return out;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace arttest
