/*
 * Pairs picture files with their frame data and bakes tinted PNG copies. A bake loads the source
 * into an SDL surface, copies its pixels into a packed RGBA buffer, runs the hue and saturation
 * passes over it, copies them back and encodes the result in memory. makeArtImage changes no
 * pixels: it only checks that a named picture exists and records where it is.
 */
#include "art/recolour.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "art/art_files.h"
#include "framework/log.h"
#include "platform/effects.h"
#include "platform/files.h"

namespace vm::art {

ArtImageRef makeArtImage(const std::string& name, bool inDocuments, SheetDataRef data, bool pixelArt) {
  // Only the last piece of the name goes through safeFileName, so subfolders are allowed, while
  // ".." is refused anywhere. Without a slash, rfind gives npos, npos + 1 wraps to 0 and the whole
  // name is checked.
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
// Rounds before clamping: 127.5 becomes 128, 260.4 becomes 255 and -3 becomes 0.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The PNG of a surface in memory, so that the one file writer stores it.
bool encodePng(SDL_Surface* s, std::string& out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return false;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(static_cast<std::string*>(c->hidden.unknown.data1)->size()); };
  rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t num) -> size_t {
    static_cast<std::string*>(c->hidden.unknown.data1)->append(static_cast<const char*>(p), size * num);
    // SDL expects the number of items written, not of bytes.
    return num;
  };
  rw->close = [](SDL_RWops* c) -> int {
    SDL_FreeRW(c);
    return 0;
  };
  // The last argument makes SDL_image close the stream, and the close callback above frees it.
  return IMG_SavePNG_RW(s, rw, 1) == 0;
}
}  // namespace


// The renderer's own colour arithmetic, so a baked copy looks like the live
// filter.
template <class Fn>
static void eachPixel(std::vector<std::uint8_t>& px, Fn fn) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    // Fully transparent pixels keep their colour bytes.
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
  // On little-endian machines this format lies in memory as R, G, B, A, the order eachPixel reads.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(s->w) * s->h * 4);
  // Copied row by row, because pitch may be larger than w * 4.
  for (int y = 0; y < s->h; ++y)
    std::copy_n(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, s->w * 4, px.begin() + std::ptrdiff_t(y) * s->w * 4);
  hueRotatePixels(px, hue);
  saturatePixels(px, saturation);
  for (int y = 0; y < s->h; ++y)
    std::copy_n(px.begin() + std::ptrdiff_t(y) * s->w * 4, s->w * 4, static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
  std::string png;
  bool ok = encodePng(s, png);
  SDL_FreeSurface(s);
  if (!ok || !platform::writePath(target, png)) {
    log("ostrelArt: cannot write " + target);
    return false;
  }
  return true;
}

}  // namespace vm::art
