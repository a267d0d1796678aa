/*
 * Turns picture files and surfaces into SDL textures and keeps them in a cache by key.
 * loadTexture() tries the cache, then a surface decoded ahead by the prefetch worker, then decodes
 * the file itself; textureFromSurface() uploads the result. The worker only decodes, and its mutex
 * covers only the prefetch state, so the cache and the set of live textures must stay on the
 * renderer's thread. textureSurface() goes the other way and reads pixels back, while
 * probePicture() checks picture bytes without using the renderer or the cache.
 */
#include "platform/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/app.h"
#include "platform/draw_internal.h"
#include "platform/files.h"

namespace vm::platform {

namespace {
Filter g_filter = Filter::Linear;
std::uint64_t g_serial = 0;
std::map<std::string, TextureRef>& cache() {
  static auto* c = new std::map<std::string, TextureRef>;  // kept to the end of the program
  return *c;
}
// Pictures decoded ahead on a worker: full path -> surface (null until the
// worker has it, or when the file is no picture).
struct Prefetch {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> queue;
  // Owns its surfaces until takePrefetched() hands them out or stopPrefetch() frees them.
  std::map<std::string, SDL_Surface*> done;
  std::unordered_set<std::string> wanted;  // queued or being decoded
  // An SDL thread: SDL frees what it keeps per thread when its own threads
  // end.
  SDL_Thread* worker = nullptr;
  // Changed only under the mutex, so a caller holding it knows whether a worker will still see a
  // new queue entry.
  bool running = false;
};
Prefetch& prefetch() {
  static auto* p = new Prefetch;
  return *p;
}
int prefetchWork(void*) {
  auto& p = prefetch();
  std::unique_lock<std::mutex> lock(p.m);
  while (!p.queue.empty()) {
    std::string full = p.queue.front();
    p.queue.pop_front();
    // Decoding is slow, so the lock is let go meanwhile and other threads can queue or take
    // pictures.
    lock.unlock();
    SDL_Surface* s = IMG_Load(full.c_str());
    lock.lock();
    // A failed decode is stored as null, so it still counts as asked for and loadTexture() does
    // not try the file again in that call. Storing it and clearing wanted under one lock means a
    // waiter finds the result when it wakes.
    p.done[full] = s;
    p.wanted.erase(full);
    p.cv.notify_all();
  }
  p.running = false;
  p.cv.notify_all();
  return 0;
}
// The decoded picture when the worker was asked for it (waiting for it),
// else null.
SDL_Surface* takePrefetched(const std::string& full, bool& asked) {
  auto& p = prefetch();
  std::unique_lock<std::mutex> lock(p.m);
  asked = false;
  if (!p.wanted.count(full) && !p.done.count(full)) return nullptr;
  asked = true;
  // Waits also while the picture is merely queued, behind those ahead of it.
  p.cv.wait(lock, [&] { return !p.wanted.count(full); });
  auto it = p.done.find(full);
  SDL_Surface* s = it == p.done.end() ? nullptr : it->second;
  // The entry goes away and the caller owns the surface, so a later load of the same file decodes
  // it anew.
  if (it != p.done.end()) p.done.erase(it);
  return s;
}
// Raw pointers that own nothing: textureFromSurface() enters them and the destructor takes them
// out.
std::unordered_set<const Texture*>& live() {
  static auto* s = new std::unordered_set<const Texture*>;
  return *s;
}
}  // namespace

void setDefaultFilter(Filter f) { g_filter = f; }
Filter defaultFilter() { return g_filter; }

Texture::~Texture() {
  live().erase(this);
  // Textures outlive the renderer only in odd shutdown orders; SDL frees
  // them with the renderer then.
  if (tex) detail::forgetTexture(tex);
  if (tex && renderer()) SDL_DestroyTexture(tex);
}

// Does not take over s; the caller still has to free it.
TextureRef textureFromSurface(SDL_Surface* s, Filter f, const std::string& key) {
  SDL_Renderer* r = renderer();
  if (!s || !r) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, f == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  auto tr = std::make_shared<Texture>();
  tr->tex = t;
  tr->w = s->w;
  tr->h = s->h;
  tr->key = key;
  tr->filter = f;
  tr->serial = ++g_serial;
  live().insert(tr.get());
  return tr;
}

TextureRef loadTexture(const std::string& path, Dir dir) { return loadTexture(path, dir, g_filter); }

TextureRef loadTexture(const std::string& path, Dir dir, Filter f) {
  // The filter is part of the key because the scale mode is set on the texture itself, so one file
  // used with both filters makes two textures. Loaded keys start with the number of dir, which
  // keeps them apart from the "made:" keys.
  std::string key = std::to_string(static_cast<int>(dir)) + (f == Filter::Nearest ? "n:" : "l:") + path;
  auto& c = cache();
  auto it = c.find(key);
  if (it != c.end()) return it->second;
  if (!renderer()) return nullptr;
  std::string full = resolvePath(path, dir);
  if (full.empty()) return nullptr;
  bool asked = false;
  SDL_Surface* s = takePrefetched(full, asked);
  // Tests asked and not s: a null s with asked set means the worker already failed on this file.
  if (!asked) s = IMG_Load(full.c_str());
  if (!s) return nullptr;
  TextureRef t = textureFromSurface(s, f, key);
  SDL_FreeSurface(s);
  // Failures are not cached, so a missing file is looked for again on the next call.
  if (t) c[key] = t;
  return t;
}

// The texture is drawn into a temporary target and read back from there. The caller must free the
// returned surface; null means there was no texture, no renderer or no memory for a step.
SDL_Surface* textureSurface(const TextureRef& t) {
  SDL_Renderer* r = renderer();
  if (!t || !t->tex || !r) return nullptr;
  SDL_Texture* prev = SDL_GetRenderTarget(r);
  SDL_Texture* tgt = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, t->w, t->h);
  if (!tgt) return nullptr;
  SDL_Rect clip;
  SDL_bool clipped = SDL_RenderIsClipEnabled(r);
  // Switching the render target can lose the clip rectangle, so it is saved here and set again
  // once the old target is back.
  if (clipped) SDL_RenderGetClipRect(r, &clip);
  SDL_SetRenderTarget(r, tgt);
  detail::clearTarget(r, 0);
  SDL_BlendMode bm;
  Uint8 cr, cg, cb, ca;
  SDL_GetTextureBlendMode(t->tex, &bm);
  SDL_GetTextureColorMod(t->tex, &cr, &cg, &cb);
  SDL_GetTextureAlphaMod(t->tex, &ca);
  // Without blending or tint the copy carries the stored colours and alpha unchanged. The old
  // settings are put back below because others may share this texture.
  SDL_SetTextureBlendMode(t->tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(t->tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(t->tex, 255);
  SDL_RenderCopy(r, t->tex, nullptr, nullptr);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, t->w, t->h, 32, SDL_PIXELFORMAT_RGBA32);
  if (s) SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch);
  SDL_SetTextureBlendMode(t->tex, bm);
  SDL_SetTextureColorMod(t->tex, cr, cg, cb);
  SDL_SetTextureAlphaMod(t->tex, ca);
  detail::forgetTexture(t->tex);
  SDL_SetRenderTarget(r, prev);
  if (clipped) SDL_RenderSetClipRect(r, &clip);
  SDL_DestroyTexture(tgt);
  return s;
}

TextureRef findTexture(const std::string& key) {
  auto it = cache().find("made:" + key);
  return it == cache().end() ? nullptr : it->second;
}

void keepTexture(const std::string& key, const TextureRef& t) {
  // An earlier texture under the same key is replaced; its other holders keep it alive.
  if (t) cache()["made:" + key] = t;
}

void trimTextureCache() {
  auto& c = cache();
  for (auto it = c.begin(); it != c.end();) {
    // A count of 1 means that only the cache holds the texture.
    if (it->second.use_count() == 1)
      it = c.erase(it);
    else
      ++it;
  }
}

// Textures still held elsewhere live on, and loading such a file again makes a second copy.
void clearTextureCache() { cache().clear(); }

void prefetchTextures(const std::vector<std::string>& paths, Dir dir) {
  auto& p = prefetch();
  std::lock_guard<std::mutex> lock(p.m);
  for (const auto& path : paths) {
    std::string full = resolvePath(path, dir);
    if (full.empty() || p.wanted.count(full) || p.done.count(full)) continue;
    p.wanted.insert(full);
    p.queue.push_back(full);
  }
  if (p.running || p.queue.empty()) return;
  // Waiting with the mutex held cannot block: the worker clears running in its last locked
  // stretch, and we could only see that after it had let the mutex go.
  if (p.worker) SDL_WaitThread(p.worker, nullptr);  // finished: running is false
  p.running = true;
  p.worker = SDL_CreateThread(prefetchWork, "prefetch", nullptr);
  if (!p.worker) {  // no thread: the pictures load where they are needed
    p.running = false;
    p.queue.clear();
    // Paths left in wanted would make takePrefetched() wait for a worker that does not exist.
    p.wanted.clear();
  }
}

void stopPrefetch() {
  auto& p = prefetch();
  {
    std::lock_guard<std::mutex> lock(p.m);
    p.queue.clear();
    // What is queued no longer comes; the one being decoded still does.
    for (auto it = p.wanted.begin(); it != p.wanted.end();) it = p.wanted.erase(it);
  }
  // The mutex must be free here, since the worker needs it to store the picture it is decoding.
  if (p.worker) SDL_WaitThread(p.worker, nullptr);
  p.worker = nullptr;
  std::lock_guard<std::mutex> lock(p.m);
  // Nobody took these surfaces, so they are freed here.
  for (auto& [k, surf] : p.done)
    if (surf) SDL_FreeSurface(surf);
  p.done.clear();
  p.wanted.clear();
}
std::size_t textureCacheSize() { return cache().size(); }

std::size_t textureMemory() {
  std::size_t n = 0;
  // Reckons 4 bytes per pixel whatever the real format: 256 x 128 counts as 131072.
  for (auto* t : live()) n += static_cast<std::size_t>(t->w) * static_cast<std::size_t>(t->h) * 4;
  return n;
}

namespace {
// The caller makes sure that at + 1 is inside b. Bytes 01 2C give 300.
unsigned be16(std::string_view b, std::size_t at) {
  return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t be32(std::string_view b, std::size_t at) { return (std::uint32_t(be16(b, at)) << 16) | be16(b, at + 2); }

// The size the header of a PNG or a JPEG states, and the decoder's type.
std::optional<PictureSize> statedSize(std::string_view b, const char*& type) {
  static const char kPng[] = "\x89PNG\r\n\x1a\n";
  // After the 8 signature bytes come a 4-byte length and "IHDR", then the width at 16 and the
  // height at 20, so 24 bytes are enough.
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view(kPng, 8) && b.substr(12, 4) == "IHDR") {
    type = "PNG";
    std::uint32_t w = be32(b, 16), h = be32(b, 20);
    // Larger values would not fit the int fields.
    if (w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
    return PictureSize{static_cast<int>(w), static_cast<int>(h)};
  }
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
    type = "JPG";
    // Segments after the start marker until a frame header.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
      if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
      unsigned marker = static_cast<unsigned char>(b[at + 1]);
      if (marker == 0xFF) {  // fill byte
        ++at;
        continue;
      }
      // These markers stand alone with no length field, so only their two bytes are skipped.
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        at += 2;
        continue;
      }
      if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame header
      unsigned len = be16(b, at + 2);
      // The length counts its own two bytes. A segment at 2 with length 16 therefore ends at 20,
      // where the next marker is expected.
      if (len < 2) return std::nullopt;
      // C4, C8 and CC lie within the range of frame headers but are not frames.
      bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        // Marker, length and one precision byte come first, then the height at + 5 and the width
        // at + 7. The last byte read is at + 8, hence a length of at least 7.
        if (len < 7 || at + 2 + len > b.size()) return std::nullopt;
        return PictureSize{static_cast<int>(be16(b, at + 7)), static_cast<int>(be16(b, at + 5))};
      }
      at += 2 + len;
    }
  }
  return std::nullopt;
}
}  // namespace

std::optional<PictureSize> probePicture(std::string_view bytes, int maxSide) {
  const char* type = "";
  auto size = statedSize(bytes, type);
  // The stated size is checked before decoding, so a small file that claims a huge picture costs
  // no large allocation.
  if (!size || size->w <= 0 || size->h <= 0 || size->w > maxSide || size->h > maxSide) return std::nullopt;
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  // The 1 makes SDL_image close rw, on failure too.
  SDL_Surface* s = IMG_LoadTyped_RW(rw, 1, type);
  if (!s) return std::nullopt;
  // The decoded picture must agree with its header, or the size returned could not be relied on.
  bool same = s->w == size->w && s->h == size->h;
  SDL_FreeSurface(s);
  if (!same) return std::nullopt;
  return size;
}

}  // namespace vm::platform
