// The platform layer's frame costs: a frame of 2,000 images and 300 texts at
// 1280x720 through the scene graph against the same textures drawn with plain
// SDL calls (the ratio is reported as a counter of SceneGraphVsPlainSdl),
// 1,000 running tweens, and a text's cached texture against re-rendering.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/text.h"
#include "platform/texture.h"
#include "platform/tween.h"

using namespace vm::platform;

namespace {

// Each benchmark reaches this first, directly or through scene(), so any one can run alone under a
// filter; the initialized() test makes repeat calls harmless.
void ensureInit() {
  if (initialized()) return;
  Config cfg;
  cfg.headless = true;
  cfg.audio = false;
  init(cfg);
}

std::vector<TextureRef> makeTextures() {
  std::vector<TextureRef> out;
  for (int k = 0; k < 8; ++k) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 48, 48, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        // Rows are stepped by pitch because SDL may pad them beyond 48 * 4 bytes; RGBA32 fixes the
        // byte order as R, G, B, A on either endianness.
        Uint8* q = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
        q[0] = static_cast<Uint8>(30 * k);
        q[1] = static_cast<Uint8>(x * 5);
        q[2] = static_cast<Uint8>(y * 5);
        // An opaque disc on a transparent square: at y = 24, x = 0 gives 576, which is not below
        // 576, so alpha is 0; x = 1 gives 529, so alpha is 255.
        q[3] = ((x - 24) * (x - 24) + (y - 24) * (y - 24) < 24 * 24) ? 255 : 0;
      }
    out.push_back(textureFromSurface(s));
    SDL_FreeSurface(s);
  }
  return out;
}

struct Scene {
  std::vector<TextureRef> tex;
  std::vector<ImageRef> images;
  std::vector<TextRef> texts;
  // Call once per Scene: images and texts are appended to, not cleared.
  void build() {
    resetForTest();
    tex = makeTextures();
    auto root = newGroup(stage());
    auto layer = newGroup(root);
    unsigned seed = 7;
    // A fixed seed repeats the sequence, and unsigned arithmetic makes the overflow wrap. The
    // shift drops the low bits, which cycle quickly in such a generator. From seed 7 the state
    // becomes 3429651764, shifted 13397077, so the first x is 597.
    auto rnd = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < 2000; ++i) {
      auto img = newImageFromTexture(layer, tex[static_cast<std::size_t>(i % 8)]);
      img->x = rnd(1280);
      img->y = rnd(720);
      images.push_back(img);
    }
    for (int i = 0; i < 300; ++i) {
      // Only 60 distinct labels occur, each on five text objects.
      auto t = newText(layer, "Label " + std::to_string(i % 60), rnd(1280), rnd(720), "main", 16);
      texts.push_back(t);
    }
    render();  // texts made once
  }
  // The same pictures with plain SDL: one copy per image and per text.
  void plain() {
    SDL_Renderer* r = renderer();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (auto& img : images) {
      SDL_Texture* t = img->texture->tex;
      // Modulation is state kept on the texture, and 250 images share each one, so it is set to
      // neutral before every copy.
      SDL_SetTextureColorMod(t, 255, 255, 255);
      SDL_SetTextureAlphaMod(t, 255);
      // Positions are centres while SDL wants the top-left corner, hence minus half of 48: x = 597
      // starts at 573.
      SDL_FRect d{static_cast<float>(img->x - 24), static_cast<float>(img->y - 24), 48, 48};
      SDL_RenderCopyF(r, t, nullptr, &d);
    }
    for (auto& tx : texts) {
      auto tt = tx->texture();
      SDL_FRect d{static_cast<float>(tx->x - tt->w / 2.0), static_cast<float>(tx->y - tt->h / 2.0),
                  static_cast<float>(tt->w), static_cast<float>(tt->h)};
      SDL_RenderCopyF(r, tt->tex, nullptr, &d);
    }
  }
};

// Built on the first call and then shared by three benchmarks; a later resetForTest() does not
// cause a rebuild. The object is never deleted, so no destructor runs at exit.
Scene& scene() {
  static auto* s = [] {
    ensureInit();
    auto* sc = new Scene;
    sc->build();
    return sc;
  }();
  return *s;
}

void SceneGraphFrame(benchmark::State& st) {
  // Called before the loop to keep the build out of the measured time.
  scene();
  for (auto _ : st) render();
}
BENCHMARK(SceneGraphFrame)->Unit(benchmark::kMillisecond);

void PlainSdlFrame(benchmark::State& st) {
  auto& s = scene();
  for (auto _ : st) s.plain();
}
BENCHMARK(PlainSdlFrame)->Unit(benchmark::kMillisecond);

// Both in one run, interleaved, so the ratio compares like with like.
void SceneGraphVsPlainSdl(benchmark::State& st) {
  auto& s = scene();
  using Clock = std::chrono::steady_clock;
  double graph = 0, plain = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    render();
    auto t1 = Clock::now();
    s.plain();
    auto t2 = Clock::now();
    graph += std::chrono::duration<double, std::milli>(t1 - t0).count();
    plain += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  st.counters["graph_ms"] = graph / static_cast<double>(st.iterations());
  st.counters["plain_ms"] = plain / static_cast<double>(st.iterations());
  // Above 1 the scene graph is slower: 12 ms against 4 ms gives 3.
  st.counters["ratio"] = plain > 0 ? graph / plain : 0;
}
BENCHMARK(SceneGraphVsPlainSdl)->Unit(benchmark::kMillisecond)->Iterations(30);

void ThousandTweens(benchmark::State& st) {
  ensureInit();
  resetForTest();
  auto g = newGroup(stage());
  std::vector<ObjRef> objs;
  for (int i = 0; i < 1000; ++i) objs.push_back(newRect(g, 0, 0, 4, 4));
  double now = 0;
  auto restart = [&] {
    tween::cancelEverything();
    for (auto& o : objs)
      tween::to(o, {{tween::Prop::X, 500}, {tween::Prop::Alpha, 0.5}}, {1e9, tween::Easing::InOutQuad});
  };
  restart();
  for (auto _ : st) {
    // Simulated time, so the step is the same however fast the loop runs.
    now += 16.6;
    tween::update(now);
  }
  // Read before the cancel below, while the tweens are still registered.
  st.counters["tweens"] = static_cast<double>(tween::count());
  tween::cancelEverything();
}
BENCHMARK(ThousandTweens)->Unit(benchmark::kMicrosecond);

void TextCacheHit(benchmark::State& st) {
  ensureInit();
  resetForTest();
  auto t = newText(stage(), "The cached text", 100, 100, "main", 18);
  for (auto _ : st) {
    t->setText("The cached text");
    benchmark::DoNotOptimize(t->texture());
  }
}
BENCHMARK(TextCacheHit)->Unit(benchmark::kMicrosecond);

// The measured time includes building the string as well as setting it and fetching the texture.
void TextRerender(benchmark::State& st) {
  ensureInit();
  resetForTest();
  auto t = newText(stage(), "", 100, 100, "main", 18);
  long i = 0;
  for (auto _ : st) {
    t->setText("A new text " + std::to_string(i++));  // never seen before: rendered
    benchmark::DoNotOptimize(t->texture());
  }
}
BENCHMARK(TextRerender)->Unit(benchmark::kMicrosecond);

}  // namespace
