// Drawing: probe pixels of shapes, pictures (tint, mirror, turn, filtering),
// fill effects, blend modes, masks, texts, and capture to PNG.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/effects.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/texture.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// A 4x2 picture in the documents folder: left half red, right half blue,
// the bottom-right pixel transparent.
std::string makePicture(const std::string& name) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
  auto* p = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      Uint8* q = p + y * s->pitch + x * 4;
      bool left = x < 2;
      q[0] = left ? 255 : 0;
      q[1] = 0;
      q[2] = left ? 0 : 255;
      q[3] = (x == 3 && y == 1) ? 0 : 255;
    }
  std::string path = resolvePath(name, Documents);
  makeDir("", Documents);
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  return name;
}

bool near(Pixel p, int r, int g, int b, int tol = 3) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

::testing::AssertionResult isColour(Pixel p, int r, int g, int b, int tol = 3) {
  if (near(p, r, g, b, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel is " << int(p.r) << "," << int(p.g) << "," << int(p.b)
                                       << " not " << r << "," << g << "," << b;
}

TEST(Render, RectanglesFillStrokeAlphaAndOrder) {
  vmtest::Kit kit;
  auto a = newRect(kit.stage(), 100, 100, 100, 100);
  a->setFillColor(1, 0, 0);
  auto b = newRect(kit.stage(), 150, 100, 100, 100);
  b->setFillColor(0, 0, 1, 0.5f);
  auto s = newRect(kit.stage(), 400, 100, 100, 100);
  s->setFillColor(0, 1, 0);
  s->strokeWidth = 10;
  s->setStrokeColor(1, 1, 1);
  auto hidden = newRect(kit.stage(), 600, 100, 50, 50);
  hidden->isVisible = false;
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(60, 100), 255, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(130, 100), 128, 0, 128, 4));  // blue at half over red
  EXPECT_TRUE(isColour(kit.pixel(180, 100), 0, 0, 128, 4));    // over the black backdrop
  EXPECT_TRUE(isColour(kit.pixel(400, 100), 0, 255, 0));
  EXPECT_TRUE(isColour(kit.pixel(400, 52), 255, 255, 255));  // on the stroke
  EXPECT_TRUE(isColour(kit.pixel(400, 46), 255, 255, 255));  // the stroke lies across the edge
  EXPECT_TRUE(isColour(kit.pixel(600, 100), 0, 0, 0));
}

TEST(Render, RoundedRectLinePolygonAndTurnedRect) {
  vmtest::Kit kit;
  auto rr = newRoundedRect(kit.stage(), 200, 200, 200, 100, 30);
  rr->setFillColor(1, 1, 0);
  auto line = newLine(kit.stage(), 500, 100, 700, 100);
  line->strokeWidth = 6;
  line->setStrokeColor(0, 1, 1);
  auto poly = newPolygon(kit.stage(), 900, 200, {{-100, 100}, {100, 100}, {0, -100}});
  poly->setFillColor(1, 0, 1);
  auto turned = newRect(kit.stage(), 600, 500, 100, 100);
  turned->rotation = 45;
  turned->setFillColor(1, 1, 1);
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(200, 200), 255, 255, 0));
  EXPECT_TRUE(isColour(kit.pixel(102, 152), 0, 0, 0));  // the cut corner
  EXPECT_TRUE(isColour(kit.pixel(130, 200), 255, 255, 0));
  EXPECT_TRUE(isColour(kit.pixel(600, 100), 0, 255, 255));
  EXPECT_TRUE(isColour(kit.pixel(600, 110), 0, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(900, 250), 255, 0, 255));
  EXPECT_TRUE(isColour(kit.pixel(830, 150), 0, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(600, 560), 255, 255, 255));  // the diamond's lower part
  EXPECT_TRUE(isColour(kit.pixel(645, 545), 0, 0, 0));       // the old corner is empty
}

TEST(Render, PicturesTintMirrorAndScale) {
  vmtest::Kit kit;
  std::string pic = makePicture("pic.png");
  setDefaultFilter(Filter::Nearest);
  auto img = newImage(kit.stage(), pic, Documents);
  ASSERT_TRUE(img);
  EXPECT_DOUBLE_EQ(img->width(), 4);
  EXPECT_DOUBLE_EQ(img->height(), 2);
  img->x = 200;
  img->y = 200;
  img->setScale(50);  // 200 x 100 on screen, from 100..300
  auto mir = newImage(kit.stage(), pic, Documents);
  mir->x = 600;
  mir->y = 200;
  mir->xScale = -50;
  mir->yScale = 50;
  auto tinted = newImage(kit.stage(), pic, Documents);
  tinted->x = 1000;
  tinted->y = 200;
  tinted->setScale(50);
  tinted->setFillColor(0.5f, 1, 1);
  EXPECT_FALSE(newImage(kit.stage(), "missing.png", Documents));
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(120, 170), 255, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(280, 170), 0, 0, 255));
  EXPECT_TRUE(isColour(kit.pixel(280, 230), 0, 0, 0));  // the transparent pixel
  EXPECT_TRUE(isColour(kit.pixel(520, 170), 0, 0, 255));  // mirrored: blue on the left
  EXPECT_TRUE(isColour(kit.pixel(680, 170), 255, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(520, 230), 0, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(920, 170), 128, 0, 0, 4));
  // Same file, two filters: two textures.
  setDefaultFilter(Filter::Linear);
  auto lin = newImage(kit.stage(), pic, Documents);
  EXPECT_NE(lin->texture, img->texture);
  EXPECT_EQ(lin->texture->filter, Filter::Linear);
  EXPECT_EQ(img->texture->filter, Filter::Nearest);
}

// A picture without an alpha channel (a JPEG) drawn fully opaque is copied
// over what lies below; faded or added it still blends.
TEST(Render, APictureWithoutAlphaCoversWhenOpaqueAndBlendsWhenFaded) {
  vmtest::Kit kit;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 24, SDL_PIXELFORMAT_RGB24);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 200));
  makeDir("", Documents);
  std::string path = resolvePath("flat.jpg", Documents);
  ASSERT_EQ(IMG_SaveJPG(s, path.c_str(), 95), 0);
  SDL_FreeSurface(s);
  struct Row {
    double alpha;
    BlendMode blend;
    float tint;
    int r, g, b;  // over a red rectangle
  } rows[] = {
      {1, BlendMode::Normal, 1, 0, 0, 200},
      {1, BlendMode::Normal, 0.5f, 0, 0, 100},
      {0.5, BlendMode::Normal, 1, 128, 0, 100},
      {1, BlendMode::Add, 1, 255, 0, 200},
  };
  int x = 100;
  for (const Row& row : rows) {
    auto under = newRect(kit.stage(), x, 200, 100, 100);
    under->setFillColor(1, 0, 0);
    auto img = newImage(kit.stage(), "flat.jpg", Documents);
    ASSERT_TRUE(img);
    img->x = x;
    img->y = 200;
    img->setScale(10);
    img->alpha = row.alpha;
    img->blendMode = row.blend;
    img->setFillColor(row.tint, row.tint, row.tint);
    x += 200;
  }
  kit.frame();
  x = 100;
  for (const Row& row : rows) {
    EXPECT_TRUE(isColour(kit.pixel(x, 200), row.r, row.g, row.b, 6)) << "alpha " << row.alpha;
    x += 200;
  }
}

namespace {
// A 16x12 picture of colour ramps with alpha falling to the right (smooth
// scaling mixes every texel with its neighbours).
std::string makeRamp(const std::string& name, Uint8 blue) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 12, 32, SDL_PIXELFORMAT_RGBA32);
  auto* p = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      Uint8* q = p + y * s->pitch + x * 4;
      q[0] = static_cast<Uint8>(x * 16);
      q[1] = static_cast<Uint8>(y * 21);
      q[2] = blue;
      q[3] = static_cast<Uint8>(255 - x * 12);
    }
  makeDir("", Documents);
  IMG_SavePNG(s, resolvePath(name, Documents).c_str());
  SDL_FreeSurface(s);
  return name;
}

std::vector<Uint8> wholeFrame() {
  int w = contentWidth(), h = contentHeight();
  std::vector<Uint8> px(static_cast<std::size_t>(w) * h * 4);
  SDL_RenderReadPixels(renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4);
  return px;
}
}  // namespace

// A smoothly scaled picture drawn at the same size frame after frame is
// drawn from a scaled copy: the frames show the very same pixels as when it
// was scaled in place (inside the frame, tinted and faded, added, across
// the frame's edge, cut by a mask, made smaller), and a picture that goes
// takes its copies along.
TEST(Render, PicturesDrawnAtOneSizeEachFrameShowTheSamePixelsFromTheirScaledCopy) {
  vmtest::Kit kit;
  setDefaultFilter(Filter::Linear);
  std::string ramp = makeRamp("ramp.png", 40);
  auto bg = newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.2f, 0.5f, 0.3f);
  struct Place {
    double x, y, sx, sy, alpha;
    float tint;
    BlendMode blend;
    bool masked;
  } places[] = {
      {200.3, 150.7, 7.3, 5.1, 1, 1, BlendMode::Normal, false},
      {500, 150, 6, 6, 0.6, 0.7f, BlendMode::Normal, false},
      {800, 150, 5.5, 4, 1, 1, BlendMode::Add, false},
      {10, 400, 9, 9, 1, 1, BlendMode::Normal, false},      // across the left edge
      {1270, 700, 4.2, 3.3, 1, 1, BlendMode::Normal, false},  // across the bottom-right corner
      {450, 450, 8, 8, 1, 1, BlendMode::Normal, true},      // cut by a mask
      {700, 450, 8, 8, 1, 1, BlendMode::Normal, true},      // wholly inside a mask
      {1000, 450, 0.55, 0.6, 1, 1, BlendMode::Normal, false},
  };
  for (const Place& pl : places) {
    GroupRef parent = kit.stage();
    if (pl.masked) {
      parent = newGroup(kit.stage());
      parent->setMaskRect(400, 380, 800, 520);
    }
    auto img = newImage(parent, ramp, Documents);
    ASSERT_TRUE(img);
    img->x = pl.x;
    img->y = pl.y;
    img->xScale = pl.sx;
    img->yScale = pl.sy;
    img->alpha = pl.alpha;
    img->setFillColor(pl.tint, 1, pl.tint);
    img->blendMode = pl.blend;
  }
  kit.frame();
  std::vector<Uint8> inPlace = wholeFrame();
  EXPECT_EQ(scaledCopyCount(), 0u);
  kit.frames(2);
  EXPECT_EQ(scaledCopyCount(), 7u);  // one a size; none for the one the mask cuts
  EXPECT_TRUE(wholeFrame() == inPlace) << "a scaled copy changed the pixels";

  // The picture goes (its texture is freed); another one, drawn the same
  // way at once, shows its own pixels in the first frame.
  kit.stage()->removeAllChildren();
  trimTextureCache();
  EXPECT_EQ(scaledCopyCount(), 0u);
  std::string other = makeRamp("ramp2.png", 250);
  auto img = newImage(kit.stage(), other, Documents);
  img->x = 200.3;
  img->y = 150.7;
  img->xScale = 7.3;
  img->yScale = 5.1;
  kit.frames(3);
  std::vector<Uint8> fromCopy = wholeFrame();
  EXPECT_GE(scaledCopyCount(), 1u);
  EXPECT_GT(kit.pixel(200, 150).b, 120);  // the first picture gave about 25
  img->texture = loadTexture(other, Documents);  // the same texture: nothing new
  kit.frame();
  EXPECT_TRUE(wholeFrame() == fromCopy);
}

namespace {
int largestDifference(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}
}  // namespace

// A group kept as a picture shows every change inside it at the next frame
// (as the same group drawn in place shows it, but for rounding at soft
// edges); moved by whole pixels it keeps its picture; something that adds
// light is drawn in place.
TEST(Render, AGroupKeptAsAPictureShowsEveryChangeAtTheNextFrame) {
  vmtest::Kit kit;
  setDefaultFilter(Filter::Linear);
  std::string ramp = makeRamp("kept_ramp.png", 90);
  std::string other = makeRamp("kept_ramp2.png", 230);
  auto bg = newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.3f, 0.3f, 0.6f);
  struct Parts {
    GroupRef g;
    TextRef text;
    ImageRef pic;
    RectRef box;
  };
  auto make = [&] {
    Parts p;
    p.g = newGroup(kit.stage());
    p.g->x = 300.25;
    p.g->y = 200.5;
    p.g->setScale(2);
    p.box = newRect(p.g, 0, 0, 60, 40);
    p.box->setFillColor(0.8f, 0.2f, 0.1f, 0.7f);
    p.pic = newImage(p.g, ramp, Documents);
    p.pic->x = 20;
    p.pic->setScale(1.5);
    p.text = newText(p.g, "Gold 12", 0, 30, "main", 14, 0, TextAlign::Center);
    p.text->setFillColor(1, 1, 0);
    p.g->keepAsPicture = true;
    return p;
  };
  struct Change {
    const char* what;
    std::function<void(Parts&)> apply;
  } changes[] = {
      {"text", [](Parts& p) { p.text->setText("Gold 13"); }},
      {"text tint", [](Parts& p) { p.text->setFillColor(0, 1, 1); }},
      {"picture faded", [](Parts& p) { p.pic->alpha = 0.4; }},
      {"picture hidden", [](Parts& p) { p.pic->isVisible = false; }},
      {"picture moved", [](Parts& p) { p.pic->x = 26.5; }},
      {"picture swapped", [&](Parts& p) { p.pic->texture = loadTexture(other, Documents); }},
      {"box colour", [](Parts& p) { p.box->setFillColor(0.1f, 0.9f, 0.1f); }},
      {"child added", [](Parts& p) { newRect(p.g, -20, -20, 10, 10)->setFillColor(1, 1, 1); }},
      {"group faded", [](Parts& p) { p.g->alpha = 0.5; }},
      {"group scaled", [](Parts& p) { p.g->setScale(2.5); }},
  };
  for (auto& c : changes) {
    SCOPED_TRACE(c.what);
    Parts p = make();
    kit.frames(3);
    ASSERT_TRUE(p.g->keptPicture());
    std::vector<Uint8> before = wholeFrame();
    c.apply(p);
    kit.frame();
    std::vector<Uint8> kept = wholeFrame();
    p.g->keepAsPicture = false;
    kit.frame();
    std::vector<Uint8> inPlace = wholeFrame();
    EXPECT_GT(largestDifference(before, inPlace), 20) << "the change shows";
    EXPECT_LE(largestDifference(kept, inPlace), 4);
    p.g->removeSelf();
  }

  // Moved by whole pixels: the same picture, at the new place.
  Parts p = make();
  kit.frames(3);
  TextureRef pic = p.g->keptPicture();
  ASSERT_TRUE(pic);
  p.g->x = p.g->x + 40;
  p.g->y = p.g->y - 7;
  kit.frame();
  EXPECT_EQ(p.g->keptPicture(), pic);
  std::vector<Uint8> kept = wholeFrame();
  p.g->keepAsPicture = false;
  kit.frame();
  EXPECT_LE(largestDifference(kept, wholeFrame()), 4);

  // Added light cannot be held by a picture: drawn in place.
  p.g->keepAsPicture = true;
  p.pic->blendMode = BlendMode::Add;
  kit.frames(3);
  EXPECT_FALSE(p.g->keptPicture());
}

TEST(Render, APictureFarLargerThanTheFrameShowsEachTexelWhereItFalls) {
  vmtest::Kit kit;
  std::string pic = makePicture("huge.png");
  setDefaultFilter(Filter::Nearest);
  // 3200 x 1600 on screen, texels 800 wide: columns from -1200 in steps of
  // 800, rows split at y 360. Only part of it is in view.
  auto img = newImage(kit.stage(), pic, Documents);
  img->x = 400;
  img->y = 360;
  img->setScale(800);
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(300, 300), 255, 0, 0));   // second column, red
  EXPECT_TRUE(isColour(kit.pixel(500, 300), 0, 0, 255));   // third, blue
  EXPECT_TRUE(isColour(kit.pixel(1250, 300), 0, 0, 255));  // fourth
  EXPECT_TRUE(isColour(kit.pixel(1250, 400), 0, 0, 0));    // its transparent bottom
  EXPECT_TRUE(isColour(kit.pixel(300, 400), 255, 0, 0));
  img->xScale = -800;  // mirrored: the columns run 4, 3, 2, 1
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(300, 300), 0, 0, 255));
  EXPECT_TRUE(isColour(kit.pixel(500, 300), 255, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(1250, 300), 255, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(300, 400), 0, 0, 255));
  // Texels larger than the frame: each shows its colour where it falls.
  img->xScale = -100000;
  img->yScale = 100000;
  img->x = 100;  // the middle column boundary, mirrored: red right of x 100
  img->y = 360;
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(50, 300), 0, 0, 255));
  EXPECT_TRUE(isColour(kit.pixel(150, 300), 255, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(150, 400), 255, 0, 0));
  // Turned, corners some 34000 units away: the texel at the view's middle
  // (red, the second column's top) fills the view.
  img->xScale = img->yScale = 12000;
  img->rotation = 180;
  img->x = 640 - 6000;
  img->y = 360 - 6000;
  kit.frame();
  for (auto [px, py] : {std::pair{640, 360}, {10, 10}, {1270, 710}}) EXPECT_TRUE(isColour(kit.pixel(px, py), 255, 0, 0));
  img->xScale = img->yScale = 1e7;  // texels far larger than the view: a frame all the same
  kit.frame();
  setDefaultFilter(Filter::Linear);
}

TEST(Render, FillEffectsOnPicturesAndShapes) {
  vmtest::Kit kit;
  std::string pic = makePicture("fx.png");
  registerComposite("multi", {{"hue", "hue"}, {"saturate", "saturate"}, {"brightness", "brightness"}});
  struct Case {
    std::string kind;
    std::vector<std::pair<std::string, double>> params;
    int r, g, b;  // expected at the red half
  };
  // Red (1, 0, 0): gray is its luminance 0.2126 -> 54.
  const Case cases[] = {
      {"", {}, 255, 0, 0},
      {"brightness", {{"intensity", 0.4}}, 255, 102, 102},
      {"brightness", {{"intensity", -0.5}}, 128, 0, 0},
      {"grayscale", {}, 54, 54, 54},
      {"saturate", {{"intensity", 0}}, 54, 54, 54},
      {"hue", {{"angle", 0}}, 255, 0, 0},
      {"multi", {{"brightness.intensity", 0.2}}, 255, 51, 51},
      {"multi", {{"saturate.intensity", 0}, {"brightness.intensity", 0.1}}, 80, 80, 80},
  };
  int i = 0;
  std::vector<ImageRef> imgs;
  for (const auto& c : cases) {
    auto img = newImage(kit.stage(), pic, Documents);
    img->x = 100 + 150 * i++;
    img->y = 100;
    img->setScale(25);
    if (!c.kind.empty()) img->setFillEffect(c.kind);
    for (auto& [k, v] : c.params) img->setEffectParam(k, v);
    imgs.push_back(img);
  }
  kit.frame();
  for (std::size_t k = 0; k < imgs.size(); ++k)
    EXPECT_TRUE(isColour(kit.pixel(static_cast<int>(imgs[k]->x) - 30, 100), cases[k].r, cases[k].g, cases[k].b, 4))
        << cases[k].kind << " #" << k;
  // Hue 180 turns red away from red; brightness animates without baking.
  auto h = newImage(kit.stage(), pic, Documents);
  h->x = 100;
  h->y = 400;
  h->setScale(25);
  h->setFillEffect("hue");
  h->setEffectParam("angle", 180);
  kit.frame();
  Pixel p = kit.pixel(70, 400);
  EXPECT_LT(p.r, 100);
  EXPECT_GT(p.g + p.b, 100);
  std::size_t baked = effectCacheSize();
  auto& img = imgs[1];
  for (double v : {0.1, 0.2, 0.3}) {
    img->setEffectParam("intensity", v);
    kit.frame();
  }
  EXPECT_EQ(effectCacheSize(), baked);
  // Shapes take the same arithmetic on their colour.
  auto r = newRect(kit.stage(), 600, 500, 50, 50);
  r->setFillColor(1, 0, 0);
  r->setFillEffect("grayscale");
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(600, 500), 54, 54, 54, 2));
}

TEST(Render, AdditiveBlendAndMasks) {
  vmtest::Kit kit;
  auto base = newRect(kit.stage(), 100, 100, 100, 100);
  base->setFillColor(0.5f, 0, 0);
  auto add = newRect(kit.stage(), 100, 100, 100, 100);
  add->setFillColor(0.25f, 0.5f, 0);
  add->blendMode = BlendMode::Add;
  // Rectangular mask: only -20..20 of the group shows.
  auto g = newGroup(kit.stage());
  g->x = 400;
  g->y = 100;
  newRect(g, 0, 0, 200, 200)->setFillColor(0, 1, 0);
  g->setMaskRect(-20, -20, 20, 20);
  // Image mask: the left half of the picture is red (bright enough to keep
  // a part), the right half blue (dark: keeps little); transparent corner
  // hides. Scaled up to 200 x 100.
  std::string pic = makePicture("mask.png");
  auto m = newGroup(kit.stage());
  m->x = 800;
  m->y = 100;
  newRect(m, 0, 0, 400, 400)->setFillColor(1, 1, 1);
  ASSERT_TRUE(m->setMaskImage(pic, Documents));
  m->maskScaleX = m->maskScaleY = 50;
  kit.frame();
  EXPECT_TRUE(isColour(kit.pixel(100, 100), 191, 128, 0, 3));
  EXPECT_TRUE(isColour(kit.pixel(400, 100), 0, 255, 0));
  EXPECT_TRUE(isColour(kit.pixel(430, 100), 0, 0, 0));
  EXPECT_TRUE(isColour(kit.pixel(400, 130), 0, 0, 0));
  int redKeep = static_cast<int>(0.299 * 255 + 0.5);   // luminance of red
  int blueKeep = static_cast<int>(0.114 * 255 + 0.5);  // of blue
  EXPECT_TRUE(isColour(kit.pixel(720, 80), redKeep, redKeep, redKeep, 3));
  EXPECT_TRUE(isColour(kit.pixel(880, 80), blueKeep, blueKeep, blueKeep, 3));
  EXPECT_TRUE(isColour(kit.pixel(880, 130), 0, 0, 0));  // transparent mask pixel
  EXPECT_TRUE(isColour(kit.pixel(800, 170), 0, 0, 0));  // outside the mask
}

TEST(Render, TextDrawsAndIsRenderedOnlyWhenItChanges) {
  vmtest::Kit kit;
  auto t = newText(kit.stage(), "Vellmoor unique 1", 640, 360, "main", 40);
  t->setFillColor(1, 1, 0);
  kit.frame();
  EXPECT_GT(t->width(), 100);
  EXPECT_GT(t->height(), 30);
  EXPECT_EQ(t->renders(), 1);
  int yellow = 0;
  for (int x = static_cast<int>(640 - t->width() / 2); x < 640 + t->width() / 2; ++x) {
    Pixel p = kit.pixel(x, 360);
    if (p.r > 200 && p.g > 200 && p.b < 60) ++yellow;
  }
  EXPECT_GT(yellow, 5);
  t->setFillColor(0, 1, 0);  // colour: no new rendering
  t->x = 100;
  kit.frames(3);
  EXPECT_EQ(t->renders(), 1);
  double w1 = t->width();
  t->setText("Vellmoor unique 1 and more");
  kit.frame();
  EXPECT_EQ(t->renders(), 2);
  EXPECT_GT(t->width(), w1);
  t->setSize(20);
  EXPECT_LT(t->height(), 40);
  EXPECT_EQ(t->renders(), 3);
  // Cyrillic and CJK measure as real glyphs, and a line break adds a line.
  auto ru = newText(kit.stage(), "Привет", 0, 0, "main", 20);
  auto zh = newText(kit.stage(), "你好世界", 0, 0, "main", 20);
  auto two = newText(kit.stage(), "one\ntwo", 0, 0, "main", 20);
  auto one = newText(kit.stage(), "one", 0, 0, "main", 20);
  EXPECT_GT(ru->width(), 40);
  EXPECT_GT(zh->width(), 60);
  EXPECT_GT(two->height(), one->height() * 1.6);
  // A wrap width breaks long lines.
  auto wrapped = newText(kit.stage(), "many words that do not fit in a narrow column", 0, 0, "main", 20, 120);
  EXPECT_LE(wrapped->width(), 121);
  EXPECT_GT(wrapped->height(), one->height() * 2.5);
}

// Chinese and Japanese lines break between characters, never before closing
// punctuation or small kana and never after an opening bracket; Latin,
// Korean and numbers break after blanks only.
TEST(Render, LinesBreakBetweenCjkCharactersByThePunctuationRules) {
  struct Case {
    const char* text;
    std::vector<std::string> units;
  } cases[] = {
      {"two words", {"two ", "words"}},
      {"敵に6ダメージ。", {"敵", "に", "6", "ダ", "メー", "ジ。"}},
      {"「毒」を与える", {"「毒」", "を", "与", "え", "る"}},
      {"抽1张牌，然后丢弃", {"抽", "1", "张", "牌，", "然", "后", "丢", "弃"}},
      {"ちょっと", {"ちょっ", "と"}},
      {"방어도를 5 얻습니다.", {"방어도를 ", "5 ", "얻습니다."}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lineBreakUnits(c.text), c.units) << c.text;

  vmtest::Kit kit;
  const std::string text = "ターン開始時、スタックごとにすべての敵に「毒」1を与え、カードを1枚引く。"
                           "Strike and 方块 mixed words。";
  const std::string closers = "、。」ー", openers = "「";
  for (double width : {60.0, 97.0, 150.0, 400.0}) {
    std::string broken = breakLines(text, "main", 20, width);
    std::string joined;
    std::size_t pos = 0;
    for (;;) {
      std::size_t end = broken.find('\n', pos);
      std::string line = broken.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      double w = 0, h = 0;
      measureText(line, "main", 20, w, h);
      EXPECT_LE(w, width) << line;
      EXPECT_FALSE(line.empty());
      for (const char* p : {"、", "。", "」", "ー"}) EXPECT_NE(line.rfind(p, 0), 0u) << "starts with " << p << ": " << line;
      EXPECT_FALSE(line.size() >= 3 && line.compare(line.size() - 3, 3, "「") == 0) << line;
      joined += line;
      if (end == std::string::npos) break;
      // The blank at a break is dropped; the text is otherwise kept.
      if (text.compare(joined.size(), 1, " ") == 0) joined += ' ';
      pos = end + 1;
    }
    EXPECT_EQ(joined, text) << width;
  }
  // A wrapped CJK text object is drawn in those lines.
  auto t = newText(kit.stage(), text, 0, 0, "main", 20, 150);
  EXPECT_LE(t->width(), 151);
  EXPECT_GT(t->height(), 2.5 * 20);
}

// One line shown at well under its size (a card title in the hand) is drawn
// from a picture made at the size it shows, in the rectangle of its own
// size; wrapped texts and texts at their size keep their picture.
TEST(Render, ASmallShownLineIsDrawnFromAPictureOfItsShownSize) {
  vmtest::Kit kit;
  auto g = newGroup(kit.stage());
  g->x = 640;
  g->y = 360;
  auto t = newText(g, "Plasma Cannonade", 0, 0, "main", 26);
  t->setFillColor(1, 1, 1);
  auto wrapped = newText(g, "Plasma Cannonade", 0, 100, "main", 26, 400);
  double w = t->width(), h = t->height();
  kit.frame();
  EXPECT_EQ(t->shownTexture(), t->texture());  // at its own size
  g->setScale(0.4);
  kit.frame();
  TextureRef shown = t->shownTexture();
  ASSERT_TRUE(shown);
  EXPECT_NE(shown, t->texture());
  EXPECT_NEAR(shown->h, t->texture()->h * 0.4, 3);
  EXPECT_EQ(wrapped->shownTexture(), wrapped->texture());
  EXPECT_DOUBLE_EQ(t->width(), w);  // the measures stay
  EXPECT_DOUBLE_EQ(t->height(), h);
  EXPECT_EQ(t->renders(), 1);
  // Drawn where the large picture would be: lit pixels only inside its box.
  Bounds b = t->contentBounds();
  int lit = 0, outside = 0;
  for (int y = static_cast<int>(b.yMin) - 6; y < b.yMax + 6; ++y)
    for (int x = static_cast<int>(b.xMin) - 6; x < b.xMax + 6; ++x) {
      if (kit.pixel(x, y).r < 128) continue;
      bool in = x >= b.xMin - 1 && x <= b.xMax + 1 && y >= b.yMin - 1 && y <= b.yMax + 1;
      (in ? lit : outside) += 1;
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(outside, 0);
  // Back at its size: its own picture again; a new text, a new small picture.
  g->setScale(1);
  kit.frame();
  EXPECT_EQ(t->shownTexture(), t->texture());
  g->setScale(0.4);
  t->setText("Frostbite Jab");
  kit.frame();
  EXPECT_NE(t->shownTexture(), shown);
  EXPECT_NE(t->shownTexture(), t->texture());
}

TEST(Capture, ObjectAtNaturalSizeAndWholeStage) {
  vmtest::Kit kit;
  auto g = newGroup(kit.stage());
  g->x = 300;
  g->y = 300;
  g->setScale(3);  // ignored by the capture: natural size
  g->rotation = 30;
  auto a = newRect(g, 0, 0, 40, 20);
  a->setFillColor(1, 0, 0);
  auto b = newRect(g, 30, 0, 20, 20);
  b->setFillColor(0, 0, 1, 0.5f);
  std::string dir = vmtest::freshDir("capture");
  std::string file = dir + "/obj.png";
  ASSERT_TRUE(captureObject(g, file));
  SDL_Surface* s = IMG_Load(file.c_str());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->w, 60);  // from -20 to 40
  EXPECT_EQ(s->h, 20);
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  auto px = [&](int x, int y) {
    Uint8* q = static_cast<Uint8*>(c->pixels) + y * c->pitch + x * 4;
    return Pixel{q[0], q[1], q[2], q[3]};
  };
  EXPECT_TRUE(isColour(px(5, 10), 255, 0, 0));
  EXPECT_EQ(px(5, 10).a, 255);
  EXPECT_TRUE(isColour(px(55, 10), 0, 0, 255));  // half-transparent blue keeps its colour
  EXPECT_NEAR(px(55, 10).a, 128, 2);
  SDL_FreeSurface(c);
  SDL_FreeSurface(s);
  // The whole stage.
  kit.frame();
  std::string shot = dir + "/stage.png";
  ASSERT_TRUE(kit.screenshot(shot));
  SDL_Surface* st = IMG_Load(shot.c_str());
  ASSERT_TRUE(st);
  EXPECT_EQ(st->w, 1280);
  EXPECT_EQ(st->h, 720);
  SDL_FreeSurface(st);
  EXPECT_FALSE(captureObject(newGroup(kit.stage()), dir + "/empty.png"));
}

}  // namespace

namespace {

TEST(Render, MasksNestInsideMasksAndCaptures) {
  vmtest::Kit kit;
  // An image-masked group whose content has its own rectangular mask, inside
  // a rectangular mask: every clip applies in its own space.
  std::string pic = makePicture("nest.png");
  auto outer = newGroup(kit.stage());
  outer->setMaskRect(150, 0, 1280, 720);  // screen space differs from the mask target's
  auto masked = newGroup(outer);
  masked->x = 300;
  masked->y = 300;
  ASSERT_TRUE(masked->setMaskImage(pic, Documents));
  masked->maskScaleX = masked->maskScaleY = 50;  // 200 x 100
  auto inner = newGroup(masked);
  inner->setMaskRect(-100, -50, 0, 50);  // only the left half
  newRect(inner, 0, 0, 400, 400)->setFillColor(1, 1, 1);
  kit.frame();
  int redKeep = static_cast<int>(0.299 * 255 + 0.5);
  EXPECT_TRUE(isColour(kit.pixel(230, 280), redKeep, redKeep, redKeep, 3));
  EXPECT_TRUE(isColour(kit.pixel(370, 280), 0, 0, 0));  // cut by the inner mask
  // Capturing a masked group alone keeps its own masks.
  std::string file = vmtest::freshDir("nested") + "/inner.png";
  ASSERT_TRUE(captureObject(inner, file));
  SDL_Surface* s = IMG_Load(file.c_str());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->w, 400);
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  auto alphaAt = [&](int x, int y) { return static_cast<Uint8*>(c->pixels)[y * c->pitch + x * 4 + 3]; };
  EXPECT_EQ(alphaAt(150, 200), 255);  // inside -100..0 of the group: columns 100..200
  EXPECT_EQ(alphaAt(300, 200), 0);
  SDL_FreeSurface(c);
  SDL_FreeSurface(s);
}

}  // namespace

namespace {

TEST(Render, BrightnessOnTextIsAnAdditivePass) {
  vmtest::Kit kit;
  auto plain = newText(kit.stage(), "██████", 300, 300, "main", 60);
  plain->setFillColor(0.4f, 0.4f, 0.4f);
  auto lit = newText(kit.stage(), "██████", 300, 500, "main", 60);
  lit->setFillColor(0.4f, 0.4f, 0.4f);
  lit->setFillEffect("brightness");
  lit->setEffectParam("intensity", 0.3);
  kit.frame();
  // The brightest pixel along the middle of each text.
  auto brightest = [&](int y) {
    int best = 0;
    for (int x = 200; x < 400; ++x) best = std::max(best, static_cast<int>(kit.pixel(x, y).r));
    return best;
  };
  EXPECT_NEAR(brightest(300), 102, 3);
  EXPECT_NEAR(brightest(500), 179, 3);
  EXPECT_EQ(plain->renders() + lit->renders(), 1);  // one shared rendering of the same text
}

TEST(Window, HeadlessResizeSendsTheEventAndModeIsHeadless) {
  vmtest::Kit kit;
  int resizes = 0;
  events::add("resize", [&](Event&) {
    ++resizes;
    return false;
  });
  EXPECT_EQ(windowMode(), "headless");
  setFullscreen(true);  // nothing to do without a window
  EXPECT_FALSE(isFullscreen());
  setWindowSize(800, 600);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(contentWidth(), 800);
  EXPECT_EQ(contentHeight(), 600);
  setWindowSize(1280, 720);
  EXPECT_EQ(contentWidth(), 1280);
}

}  // namespace
