// The scene graph's own costs, without the renderer's pixel work, and the
// paths that grow with the number of objects:
//  - GraphFlatNoPixels / GraphNestedNoPixels: 2,000 images and 300 texts
//    drawn outside the window (SDL drops each draw before touching a pixel)
//    through the graph (the stage's drawing walk, without the frame's clear)
//    and with the same plain SDL calls at positions known beforehand, the
//    two sides run in alternating order; counters graph_us, plain_us (per
//    frame), ratio and added_ns_per_obj. Nested puts every drawn object
//    inside two groups of its own.
//  - TapRouted/8000 flat and nested: one tap (press and release) routed
//    through the objects under the point, and HitTest: the hit test alone.
//  - TweensFinishing/N: N tweens ending in the same frame.
//  - FrameEventListeners/N: one frame event sent to N listeners.
//  - RemoveAllChildren/N: a group of N children emptied.
// Each of the last three runs at two sizes: a linear path takes four times
// as long for four times the work (per_item stays flat).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/text.h"
#include "platform/texture.h"
#include "platform/tween.h"

using namespace vm::platform;

namespace {

void ensureInit() {
  if (initialized()) return;
  Config cfg;
  cfg.headless = true;
  cfg.audio = false;
  init(cfg);
}

TextureRef makeTexture(int k) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 48, 48, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      Uint8* q = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      q[0] = static_cast<Uint8>(30 * k);
      q[1] = static_cast<Uint8>(x * 5);
      q[2] = static_cast<Uint8>(y * 5);
      q[3] = 255;
    }
  TextureRef t = textureFromSurface(s);
  SDL_FreeSurface(s);
  return t;
}

// Objects placed left of the window: every draw is culled by SDL.
struct OffScreen {
  std::vector<TextureRef> tex;
  std::vector<ImageRef> images;
  std::vector<TextRef> texts;
  struct Draw {
    SDL_Texture* t;
    SDL_FRect d;
  };
  std::vector<Draw> draws;  // what the plain side draws, worked out once
  void build(bool nested) {
    resetForTest();
    images.clear();
    texts.clear();
    tex.clear();
    for (int k = 0; k < 8; ++k) tex.push_back(makeTexture(k));
    auto root = newGroup(stage());
    auto parentFor = [&](double& x, double& y) {
      if (!nested) return root;
      auto a = newGroup(root);
      a->x = x;
      a->y = y;
      auto b = newGroup(a);
      x = y = 0;
      return b;
    };
    for (int i = 0; i < 2000; ++i) {
      double x = -200 - (i % 50), y = (i * 7) % 720;
      auto p = parentFor(x, y);
      auto img = newImageFromTexture(p, tex[static_cast<std::size_t>(i % 8)]);
      img->x = x;
      img->y = y;
      images.push_back(img);
    }
    for (int i = 0; i < 300; ++i) {
      double x = -300 - (i % 30), y = (i * 11) % 720;
      auto p = parentFor(x, y);
      texts.push_back(newText(p, "Label " + std::to_string(i % 60), x, y, "main", 16));
    }
    render();  // texts made once
    draws.clear();
    for (auto& img : images) {
      double cx, cy;
      img->localToContent(0, 0, cx, cy);
      draws.push_back({img->texture->tex, {static_cast<float>(cx - 24), static_cast<float>(cy - 24), 48, 48}});
    }
    for (auto& tx : texts) {
      auto tt = tx->texture();
      double cx, cy;
      tx->localToContent(0, 0, cx, cy);
      draws.push_back({tt->tex, {static_cast<float>(cx - tt->w / 2.0), static_cast<float>(cy - tt->h / 2.0),
                                 static_cast<float>(tt->w), static_cast<float>(tt->h)}});
    }
  }
  // The same draws with plain SDL: colour, opacity and one copy each.
  void plain() {
    SDL_Renderer* r = renderer();
    for (auto& d : draws) {
      SDL_SetTextureColorMod(d.t, 255, 255, 255);
      SDL_SetTextureAlphaMod(d.t, 255);
      SDL_RenderCopyF(r, d.t, nullptr, &d.d);
    }
    SDL_RenderFlush(r);
  }
  // The graph's drawing walk over the stage.
  static void graph() {
    auto st = stage();
    st->draw(renderer(), st->localTransform(), 1.0f);
    SDL_RenderFlush(renderer());
  }
};

void graphVsPlain(benchmark::State& st, bool nested) {
  ensureInit();
  OffScreen sc;
  sc.build(nested);
  using Clock = std::chrono::steady_clock;
  double graph = 0, plain = 0;
  long n = 0;
  for (auto _ : st) {
    // Alternating order, so neither side always runs on a warm cache.
    bool graphFirst = (n++ % 2) == 0;
    for (int side = 0; side < 2; ++side) {
      bool g = (side == 0) == graphFirst;
      auto t0 = Clock::now();
      if (g)
        OffScreen::graph();
      else
        sc.plain();
      double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      (g ? graph : plain) += ns;
    }
  }
  double it = static_cast<double>(st.iterations());
  st.counters["graph_us"] = graph / it / 1000;
  st.counters["plain_us"] = plain / it / 1000;
  st.counters["ratio"] = plain > 0 ? graph / plain : 0;
  st.counters["added_ns_per_obj"] = (graph - plain) / it / 2300;
  resetForTest();
}

void GraphFlatNoPixels(benchmark::State& st) { graphVsPlain(st, false); }
BENCHMARK(GraphFlatNoPixels)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
void GraphNestedNoPixels(benchmark::State& st) { graphVsPlain(st, true); }
BENCHMARK(GraphNestedNoPixels)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// 8,000 rectangles in a grid over the window; nested: 20 columns of 20
// cells of 20 rectangles, each cell a group inside its column's group. The
// scene's root listens for touches, as a screen's group does.
void buildGrid(bool nested, int& handled) {
  resetForTest();
  auto root = newGroup(stage());
  root->addTouchListener([&handled](Event& e) {
    if (e.phase == "ended") ++handled;
    return true;
  });
  const int n = 8000;
  // 100 x 80 cells of 12.8 x 9 units.
  if (!nested) {
    for (int i = 0; i < n; ++i) newRect(root, (i % 100) * 12.8 + 6, (i / 100) * 9 + 4.5, 10, 7);
    return;
  }
  for (int c = 0; c < 20; ++c) {
    auto col = newGroup(root);
    col->x = c * 64;
    for (int k = 0; k < 20; ++k) {
      auto cell = newGroup(col);
      cell->y = k * 36;
      for (int j = 0; j < 20; ++j) newRect(cell, (j % 5) * 12.8 + 6, (j / 5) * 9 + 4.5, 10, 7);
    }
  }
}

void tapRouted(benchmark::State& st, bool nested) {
  ensureInit();
  int handled = 0;
  buildGrid(nested, handled);
  double x = 640 + 6, y = 360 + 4.5;
  for (auto _ : st) {
    routeTouchAt("began", x, y);
    routeTouchAt("ended", x, y);
  }
  st.counters["handled"] = handled > 0 ? 1 : 0;
  resetForTest();
}
void TapRoutedFlat(benchmark::State& st) { tapRouted(st, false); }
BENCHMARK(TapRoutedFlat)->Unit(benchmark::kMicrosecond);
void TapRoutedNested(benchmark::State& st) { tapRouted(st, true); }
BENCHMARK(TapRoutedNested)->Unit(benchmark::kMicrosecond);

void HitTestNested(benchmark::State& st) {
  ensureInit();
  int handled = 0;
  buildGrid(true, handled);
  for (auto _ : st) benchmark::DoNotOptimize(hitObjects(646, 364.5));
  resetForTest();
}
BENCHMARK(HitTestNested)->Unit(benchmark::kMicrosecond);

void perItem(benchmark::State& st, double totalNs) {
  st.counters["per_item_ns"] = totalNs / static_cast<double>(st.iterations()) / static_cast<double>(st.range(0));
}

void TweensFinishing(benchmark::State& st) {
  ensureInit();
  resetForTest();
  auto g = newGroup(stage());
  std::vector<ObjRef> objs;
  for (long i = 0; i < st.range(0); ++i) objs.push_back(newRect(g, 0, 0, 4, 4));
  double now = 0, total = 0;
  int completed = 0;
  for (auto _ : st) {
    st.PauseTiming();
    tween::cancelEverything();
    for (auto& o : objs)
      tween::to(o, {{tween::Prop::X, 500}}, {100, tween::Easing::Linear, [&completed](DisplayObject&) { ++completed; }});
    now += 1000;  // every tween ends in this frame
    st.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    tween::update(now);
    total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  perItem(st, total);
  resetForTest();
}
BENCHMARK(TweensFinishing)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void FrameEventListeners(benchmark::State& st) {
  ensureInit();
  resetForTest();
  long calls = 0;
  for (long i = 0; i < st.range(0); ++i) {
    std::string pad(48, 'x');  // a listener with captures, as screens have
    events::add("enterFrame", [&calls, pad](Event&) {
      calls += static_cast<long>(pad.size() > 0);
      return false;
    });
  }
  Event e;
  e.name = "enterFrame";
  double total = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    events::dispatch(e);
    total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  perItem(st, total);
  resetForTest();
}
BENCHMARK(FrameEventListeners)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

void RemoveAllChildren(benchmark::State& st) {
  ensureInit();
  resetForTest();
  double total = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto g = newGroup(stage());
    for (long i = 0; i < st.range(0); ++i) newRect(g, 0, 0, 4, 4);
    st.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    g->removeAllChildren();
    total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    st.PauseTiming();
    g->removeSelf();
    st.ResumeTiming();
  }
  perItem(st, total);
  resetForTest();
}
BENCHMARK(RemoveAllChildren)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
