#include "art/recolour.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "art/art_files.h"
#include "framework/log.h"
#include "platform/effects.h"

namespace vm::art {

ArtImageRef makeArtImage(const std::string& name, bool inDocuments, SheetDataRef data, bool pixelArt) {
  if (!data || !safeFileName(name.substr(name.rfind('/') + 1), "ostrelArt") || name.find("..") != std::string::npos)
    return nullptr;
  std::string full = (inDocuments ? documentsDir() : resourceRoot()) + "/" + name;
  if (!fileExists(full)) return nullptr;
  auto img = std::make_shared<ArtImage>();
  img->texture = full;
  img->name = name;
  img->inDocuments = inDocuments;
  img->pixelArt = pixelArt;
  img->data = std::move(data);
  return img;
}

namespace {
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

// The renderer's own colour arithmetic, so a baked copy looks like the live
// filter.
template <class Fn>
static void eachPixel(std::vector<std::uint8_t>& px, Fn fn) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    if (!px[i + 3]) continue;
    float r = px[i] / 255.f, g = px[i + 1] / 255.f, b = px[i + 2] / 255.f;
    fn(r, g, b);
    px[i] = clampByte(r * 255.0);
    px[i + 1] = clampByte(g * 255.0);
    px[i + 2] = clampByte(b * 255.0);
  }
}

void hueRotatePixels(std::vector<std::uint8_t>& px, double degrees) {
  eachPixel(px, [&](float& r, float& g, float& b) { platform::hueRotate(r, g, b, degrees); });
}

void saturatePixels(std::vector<std::uint8_t>& px, double f) {
  eachPixel(px, [&](float& r, float& g, float& b) { platform::saturate(r, g, b, f); });
}

bool bakeTinted(const std::string& source, const std::string& target, double hue, double saturation) {
  SDL_Surface* loaded = IMG_Load(source.c_str());
  if (!loaded) {
    log("ostrelArt: cannot read " + source);
    return false;
  }
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(s->w) * s->h * 4);
  for (int y = 0; y < s->h; ++y)
    std::copy_n(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, s->w * 4, px.begin() + std::ptrdiff_t(y) * s->w * 4);
  hueRotatePixels(px, hue);
  saturatePixels(px, saturation);
  for (int y = 0; y < s->h; ++y)
    std::copy_n(px.begin() + std::ptrdiff_t(y) * s->w * 4, s->w * 4, static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
  std::string tmp = target + ".tmp.png";
  bool ok = IMG_SavePNG(s, tmp.c_str()) == 0;
  SDL_FreeSurface(s);
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    log("ostrelArt: cannot write " + target);
    return false;
  }
  return true;
}

}  // namespace vm::art
