// Input from outside the game's own files: pad buttons arriving as key
// events, and pictures downloaded as bytes checked before they are kept.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/texture.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

std::string bytesOf(const std::string& resource) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/" + resource, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The size of a resource picture as the image library reads it (the
// generated art changes size from time to time).
std::pair<int, int> sizeOf(const std::string& resource) {
  SDL_Surface* s = IMG_Load((std::string(VM_SOURCE_DIR) + "/" + resource).c_str());
  if (!s) return {-1, -1};
  std::pair<int, int> wh{s->w, s->h};
  SDL_FreeSurface(s);
  return wh;
}

TEST(PadButtons, ArriveAsKeyEventsOfTheirNames) {
  vmtest::Kit kit;
  std::vector<std::string> seen;
  events::add("key", [&seen](Event& e) {
    seen.push_back(e.keyName + ":" + e.phase);
    return false;
  });
  const char* names[] = {"buttonA", "buttonB", "buttonX", "buttonY", "back", "buttonStart", "leftShoulderButton1",
                         "rightShoulderButton1", "leftShoulderButton2", "rightShoulderButton2", "left", "right",
                         "up", "down"};
  for (const char* n : names) {
    seen.clear();
    kit.pad(n);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(n) + ":down", std::string(n) + ":up"}));
  }
  // A trigger held further sends nothing more until it is let go.
  seen.clear();
  injectPadButton("leftShoulderButton2", true);
  injectPadButton("leftShoulderButton2", true);
  kit.frame();
  EXPECT_EQ(seen, std::vector<std::string>{"leftShoulderButton2:down"});
  injectPadButton("leftShoulderButton2", false);
  kit.frame();
}

TEST(PictureProbe, OnlyWholePicturesOfAFairSizePass) {
  vmtest::Kit kit;
  const std::string png = bytesOf("image/achs/3.png"), jpg = bytesOf("image/cards/any/strike.jpg");
  ASSERT_GT(png.size(), 100u);
  ASSERT_GT(jpg.size(), 100u);
  const auto [pngW, pngH] = sizeOf("image/achs/3.png");
  const auto [jpgW, jpgH] = sizeOf("image/cards/any/strike.jpg");
  ASSERT_GT(pngW, 32);  // the "larger than allowed" row refuses it at 32
  ASSERT_GT(jpgW, 0);
  // A PNG header that claims a huge picture.
  std::string huge = png;
  huge[16] = huge[17] = 0;
  huge[18] = '\x40';
  huge[19] = 0;
  struct Row {
    const char* what;
    std::string bytes;
    int maxSide;
    int w, h;  // 0: refused
  };
  const std::vector<Row> rows = {
      {"a PNG", png, 2048, pngW, pngH},
      {"a JPEG", jpg, 2048, jpgW, jpgH},
      {"a PNG larger than allowed", png, 32, 0, 0},
      {"a PNG that is cut short", png.substr(0, png.size() / 2), 2048, 0, 0},
      {"a JPEG that is cut short", jpg.substr(0, 200), 2048, 0, 0},
      {"a header that claims 16384 pixels", huge, 2048, 0, 0},
      {"text", "<html>404</html>", 2048, 0, 0},
      {"nothing", "", 2048, 0, 0},
  };
  for (const Row& r : rows) {
    auto size = probePicture(r.bytes, r.maxSide);
    EXPECT_EQ(size ? size->w : 0, r.w) << r.what;
    EXPECT_EQ(size ? size->h : 0, r.h) << r.what;
  }
}

}  // namespace
