// Image sheets from descriptors (sorting, index, trim, content scale) and
// sprites with named sequences (timing, loops, stop on the last frame).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sheet.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// A texture of four 10x10 cells in a row, red, green, blue, white, drawn at
// twice the size the descriptor speaks of when hiRes.
void makeSheet(const std::string& name, bool hiRes) {
  int k = hiRes ? 2 : 1;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40 * k, 10 * k, 32, SDL_PIXELFORMAT_RGBA32);
  const Uint8 cols[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      Uint8* q = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      const Uint8* c = cols[x / (10 * k)];
      q[0] = c[0];
      q[1] = c[1];
      q[2] = c[2];
      q[3] = 255;
    }
  makeDir("sheets", Documents);
  IMG_SavePNG(s, resolvePath("sheets/" + name + ".png", Documents).c_str());
  SDL_FreeSurface(s);
  // Listed out of order on purpose; the blue frame is trimmed inside a
  // 30x30 box with an offset of (20, 0).
  std::string json = R"({"sheetContentWidth": 40, "sheetContentHeight": 10, "frames": [
    {"name": "walk/0002", "x": 10, "y": 0, "width": 10, "height": 10},
    {"name": "walk/0001", "x": 0, "y": 0, "width": 10, "height": 10},
    {"name": "zap/0001", "x": 20, "y": 0, "width": 10, "height": 10,
     "sourceX": 20, "sourceY": 0, "sourceWidth": 30, "sourceHeight": 30},
    {"name": "walk/0003", "x": 30, "y": 0, "width": 10, "height": 10}]})";
  writeFile("sheets/" + name + ".json", json, Documents);
}

bool isColour(Pixel p, int r, int g, int b) { return std::abs(p.r - r) < 4 && std::abs(p.g - g) < 4 && std::abs(p.b - b) < 4; }

TEST(Sheet, DescriptorFramesSortedIndexedAndDrawnWithTrim) {
  for (bool hiRes : {false, true}) {
    vmtest::Kit kit;
    std::string name = hiRes ? "hi" : "lo";
    makeSheet(name, hiRes);
    auto sheet = loadSheet("sheets/" + name, Documents);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->numFrames(), 4);
    EXPECT_EQ(sheet->data->frames[0].name, "walk/0001");
    EXPECT_EQ(sheet->data->frameIndex.at("walk/0003"), 3);
    EXPECT_EQ(sheet->data->frameIndex.at("zap/0001"), 4);
    auto still = newSheetImage(kit.stage(), sheet, 2);  // walk/0002: green
    still->x = 100;
    still->y = 100;
    still->setScale(4);
    EXPECT_DOUBLE_EQ(still->width(), 10);
    auto zap = newSheetImage(kit.stage(), sheet, 4);
    EXPECT_DOUBLE_EQ(zap->width(), 30);  // the untrimmed box
    zap->x = 400;
    zap->y = 100;
    zap->setScale(4);  // box 120x120 from 340..460; the cell sits at 420..460, rows 40..80
    kit.frame();
    EXPECT_TRUE(isColour(kit.pixel(100, 100), 0, 255, 0)) << name;
    EXPECT_TRUE(isColour(kit.pixel(440, 60), 0, 0, 255)) << name;
    EXPECT_TRUE(isColour(kit.pixel(400, 100), 0, 0, 0)) << name;  // trimmed-away part
    EXPECT_TRUE(isColour(kit.pixel(440, 90), 0, 0, 0)) << name;
  }
}

TEST(Sheet, MalformedOrMissingDescriptorGivesNothing) {
  vmtest::Kit kit;
  EXPECT_FALSE(parseSheetData("{"));
  EXPECT_FALSE(parseSheetData(R"({"frames": [{"name": "a", "x": 0, "y": 0, "width": 0, "height": 5}]})"));
  EXPECT_FALSE(parseSheetData(R"({"frames": 3})"));
  EXPECT_FALSE(loadSheet("sheets/none", Documents));
  // A texture loaded elsewhere cut by a descriptor read elsewhere.
  makeSheet("shared", false);
  auto sheet = loadSheet("sheets/shared", Documents);
  ASSERT_TRUE(sheet);
  auto again = newImageSheet(sheet->texture, sheet->data);
  ASSERT_TRUE(again);
  EXPECT_TRUE(newSheetImage(kit.stage(), again, 4));
  EXPECT_FALSE(newSheetImage(kit.stage(), again, 5));
  EXPECT_FALSE(newImageSheet(TextureRef{}, sheet->data));
  // Round trip through the writer.
  SheetData d;
  d.contentWidth = 8;
  d.contentHeight = 4;
  d.frames.push_back({"b/1", 4, 0, 4, 4, true, 1, 2, 6, 6});
  d.frames.push_back({"a/1", 0, 0, 4, 4, false, 0, 0, 0, 0});
  auto back = parseSheetData(sheetDataToJson(d));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frames[0].name, "a/1");
  EXPECT_TRUE(back->frames[1].trimmed);
  EXPECT_DOUBLE_EQ(back->frames[1].sourceY, 2);
  // Coordinates far beyond any picture are clamped before they become
  // integers (a million and a bit at most), and sizes stay positive.
  auto huge = parseSheetData(R"({"sheetContentWidth": 1e300, "frames": [{"name": "a", "x": 1e300, "y": -1e300,
      "width": 1e20, "height": 4, "sourceX": 1e300, "sourceY": 0, "sourceWidth": 1e300, "sourceHeight": 4}]})");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->contentWidth, 1 << 20);
  EXPECT_EQ(huge->frames[0].x, 1 << 20);
  EXPECT_EQ(huge->frames[0].y, -(1 << 20));
  EXPECT_EQ(huge->frames[0].width, 1 << 20);
  EXPECT_DOUBLE_EQ(huge->frames[0].sourceWidth, 1 << 20);
  EXPECT_FALSE(parseSheetData(R"({"frames": [{"name": "a", "x": 0, "y": 0, "width": -1e300, "height": 4}]})"));
}

TEST(Sprite, SequencesPlayOnTimeLoopAndStopOnTheLastFrame) {
  vmtest::Kit kit;
  makeSheet("spr", false);
  auto sheet = loadSheet("sheets/spr", Documents);
  ASSERT_TRUE(sheet);
  std::vector<std::string> phases;
  auto s = newSprite(kit.stage(), sheet, {{"walk", 1, 3, 300, 0}, {"once", 1, 3, 300, 1}, {"pick", 1, 0, 100, 2, {3, 1}}});
  ASSERT_TRUE(s);
  s->onEvent = [&](Sprite&, const std::string& p) { phases.push_back(p); };
  EXPECT_EQ(s->sequence(), "walk");
  EXPECT_FALSE(s->isPlaying());
  s->play();
  kit.frame();  // the first frame starts the clock
  EXPECT_EQ(s->frame(), 1);
  kit.advance(100);
  EXPECT_EQ(s->frame(), 2);
  kit.advance(100);
  EXPECT_EQ(s->frame(), 3);
  kit.advance(100);
  EXPECT_EQ(s->frame(), 1);  // loops for ever
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(phases, (std::vector<std::string>{"began", "next", "next", "loop"}));
  phases.clear();
  ASSERT_TRUE(s->setSequence("once"));
  s->play();
  kit.advance(600);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->frame(), 3);
  EXPECT_EQ(s->sheetFrame(), 3);
  EXPECT_EQ(phases.back(), "ended");
  // Explicit frame lists, two runs.
  ASSERT_TRUE(s->setSequence("pick"));
  EXPECT_EQ(s->sheetFrame(), 3);
  s->play();
  kit.advance(400);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->sheetFrame(), 1);
  EXPECT_FALSE(s->setSequence("nope"));
  EXPECT_EQ(s->sequence(), "pick");
  // A removed sprite stops advancing and nothing breaks.
  s->setSequence("walk");
  s->play();
  s->removeSelf();
  kit.advance(500);
}

}  // namespace
