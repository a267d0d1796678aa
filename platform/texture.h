// Textures and the texture cache. Pictures load once per (path, filter) and
// stay cached while any image uses them (and afterwards until trim()).
// Filtering: setDefaultFilter(Nearest) makes textures loaded from then on
// keep crisp pixels when scaled (pixel art); Linear is the default.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

struct SDL_Texture;
struct SDL_Surface;

namespace vm::platform {

enum class Filter { Linear, Nearest };
void setDefaultFilter(Filter f);
Filter defaultFilter();

struct Texture {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  std::string key;  // cache key (path and filter) or a made-up name
  Filter filter = Filter::Linear;
  std::uint64_t serial = 0;  // unique per texture (effect cache key)
  ~Texture();
};
using TextureRef = std::shared_ptr<Texture>;

// Loads a picture from a folder (the resources unless told) through
// the cache. Nothing when the file is missing or not a picture.
TextureRef loadTexture(const std::string& path, Dir dir = Resource);
TextureRef loadTexture(const std::string& path, Dir dir, Filter f);
// Makes a texture from a surface (the surface is not taken over).
TextureRef textureFromSurface(SDL_Surface* s, Filter f = Filter::Linear, const std::string& key = {});
// A copy of the texture's pixels as an RGBA32 surface (caller frees), read
// back from the file it was loaded from or from the renderer.
SDL_Surface* textureSurface(const TextureRef& t);
// Textures made by code, kept in the same cache under a name of their own
// (released with the cache at shutdown).
TextureRef findTexture(const std::string& key);
void keepTexture(const std::string& key, const TextureRef& t);
// Drops cache entries that no image uses any more.
void trimTextureCache();
void clearTextureCache();
// Starts decoding pictures on a worker thread (in order); the first
// loadTexture of each then only makes the texture, waiting for the worker
// when it has not got there yet. For pictures a later frame will surely
// need (the art library's sheets), so that no frame waits on decoding.
void prefetchTextures(const std::vector<std::string>& paths, Dir dir = Resource);
// Waits for the worker and drops what it decoded and nobody took.
void stopPrefetch();
std::size_t textureCacheSize();

// Pictures from outside (downloads): the size of a PNG or JPEG picture
// held in bytes, checked before anything is decoded (no side longer than
// maxSide) and then decoded in full once to be sure it loads. Nothing for
// other kinds, cut or damaged pictures and pictures too large.
struct PictureSize {
  int w = 0, h = 0;
};
std::optional<PictureSize> probePicture(std::string_view bytes, int maxSide = 2048);
// Bytes of texture memory held by live textures (w * h * 4 each).
std::size_t textureMemory();
// How many scaled copies the software renderer keeps for pictures drawn at
// the same size frame after frame (tests, benchmarks; see draw.cpp).
std::size_t scaledCopyCount();

}  // namespace vm::platform
