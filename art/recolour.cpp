#include "art/recolour.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "art/art_files.h"
#include "framework/log.h"

namespace vm::art {

ArtImageRef makeArtImage(const std::string& texture, SheetDataRef data) {
  if (!data || !fileExists(texture)) return nullptr;
  auto img = std::make_shared<ArtImage>();
  img->texture = texture;
  img->data = std::move(data);
  return img;
}

namespace {
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

void hueRotatePixels(std::vector<std::uint8_t>& px, double degrees) {
  double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double m[9] = {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
                       0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
                       0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    double r = px[i], g = px[i + 1], b = px[i + 2];
    px[i] = clampByte(m[0] * r + m[1] * g + m[2] * b);
    px[i + 1] = clampByte(m[3] * r + m[4] * g + m[5] * b);
    px[i + 2] = clampByte(m[6] * r + m[7] * g + m[8] * b);
  }
}

void saturatePixels(std::vector<std::uint8_t>& px, double f) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    double r = px[i], g = px[i + 1], b = px[i + 2];
    double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    px[i] = clampByte(l + (r - l) * f);
    px[i + 1] = clampByte(l + (g - l) * f);
    px[i + 2] = clampByte(l + (b - l) * f);
  }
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
