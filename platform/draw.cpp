// Drawing primitives over SDL_Renderer: axis-aligned pictures go through
// SDL_RenderCopyExF (flips for mirrors), everything turned or sheared through
// SDL_RenderGeometry; shapes are triangles.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/app.h"
#include "platform/draw_internal.h"
#include "platform/texture.h"

namespace vm::platform::detail {

namespace {
// Rounds to the nearest (halves up), as lround does for these values.
inline Uint8 u8(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// What was last set on a texture (blend mode, colour and opacity), so that a
// draw sets only what changed. A small table by the texture's address; a
// texture that goes (or is changed behind this table's back) is forgotten.
struct TexState {
  SDL_Texture* tex = nullptr;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  Uint8 r = 0, g = 0, b = 0, a = 0;
};
TexState g_states[256];
inline TexState& stateOf(SDL_Texture* t) {
  auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t)) * 0x9E3779B97F4A7C15ull;
  return g_states[h >> 56];
}
void setState(SDL_Texture* tex, SDL_BlendMode bm, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  TexState& st = stateOf(tex);
  bool known = st.tex == tex;
  if (!known || st.blend != bm) SDL_SetTextureBlendMode(tex, bm);
  if (!known || st.r != r || st.g != g || st.b != b) SDL_SetTextureColorMod(tex, r, g, b);
  if (!known || st.a != a) SDL_SetTextureAlphaMod(tex, a);
  st = {tex, bm, r, g, b, a};
}
bool hasAlphaChannel(SDL_Texture* tex) {
  Uint32 format = 0;
  if (SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr) != 0) return true;
  return SDL_ISPIXELFORMAT_ALPHA(format);
}
std::vector<SDL_Rect>& clipStack() {
  static std::vector<SDL_Rect> s;
  return s;
}
}  // namespace

bool softwareRenderer(SDL_Renderer* r) {
  static SDL_Renderer* known = nullptr;
  static bool soft = false;
  if (r != known) {
    SDL_RendererInfo info;
    soft = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    known = r;
  }
  return soft;
}

SDL_BlendMode sdlBlend(BlendMode bm) { return bm == BlendMode::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

namespace {
// Scaled copies. The software renderer draws a smoothly filtered picture at
// another size by scaling it into a scratch surface first (every draw, a
// new one) and blending that 1:1. A picture drawn at the same size frame
// after frame (card views, texts at the GUI scale, backdrops) keeps that
// scaled picture instead: made once by the renderer's own scaling, then
// blended 1:1 by the same blit, so the pixels are the very same. Copies are
// kept by source texture, source rectangle and whole-pixel size; a copy is
// made at the second frame in a row that asks for it (a size that changes
// every frame, as in a tween, makes none), and copies not drawn for a while
// go. Only for the software renderer; pictures with nearest filtering are
// scaled and blended in one step there and are left alone.
struct ScaledCopy {
  SDL_Rect src;
  int w = 0, h = 0;
  SDL_Texture* copy = nullptr;  // null until made
  std::uint64_t lastFrame = 0;  // the frame that last asked for it
};
struct ScaledCopies {
  std::unordered_map<SDL_Texture*, std::vector<ScaledCopy>> bySource;
  std::size_t bytes = 0;
  std::uint64_t lastSweep = 0;
};
ScaledCopies& scaled() {
  static auto* c = new ScaledCopies;
  return *c;
}
constexpr std::size_t kScaledBudget = 64u << 20;  // bytes of copies at most
constexpr std::uint64_t kScaledKeepFrames = 300;  // frames a copy stays unused

void dropCopy(ScaledCopy& c) {
  if (!c.copy) return;
  TexState& st = stateOf(c.copy);
  if (st.tex == c.copy) st.tex = nullptr;
  if (renderer()) SDL_DestroyTexture(c.copy);
  scaled().bytes -= static_cast<std::size_t>(c.w) * c.h * 4;
  c.copy = nullptr;
}

// Drops what was not asked for lately; over the budget, the least recently
// used copies too.
void sweepCopies(std::uint64_t now) {
  ScaledCopies& sc = scaled();
  sc.lastSweep = now;
  for (auto it = sc.bySource.begin(); it != sc.bySource.end();) {
    auto& v = it->second;
    for (auto& c : v)
      if (c.lastFrame + kScaledKeepFrames < now) dropCopy(c);
    v.erase(std::remove_if(v.begin(), v.end(), [&](const ScaledCopy& c) { return c.lastFrame + kScaledKeepFrames < now; }),
            v.end());
    it = v.empty() ? sc.bySource.erase(it) : std::next(it);
  }
  while (sc.bytes > kScaledBudget) {
    ScaledCopy* oldest = nullptr;
    for (auto& [tex, v] : sc.bySource)
      for (auto& c : v)
        if (c.copy && (!oldest || c.lastFrame < oldest->lastFrame)) oldest = &c;
    if (!oldest) break;
    dropCopy(*oldest);
  }
}

// The renderer scales src into a target of its own at w x h, exactly as it
// scales in place (no blending or tint: those come with the 1:1 draw).
SDL_Texture* makeCopy(SDL_Renderer* r, SDL_Texture* tex, Uint32 format, const SDL_Rect& src, int w, int h) {
  SDL_Texture* copy = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!copy) return nullptr;
  SDL_Texture* prev = SDL_GetRenderTarget(r);
  std::vector<SDL_Rect> clips = takeClips();
  if (SDL_SetRenderTarget(r, copy) != 0) {
    restoreClips(r, std::move(clips));
    SDL_DestroyTexture(copy);
    return nullptr;
  }
  clearTarget(r, 0);
  setState(tex, SDL_BLENDMODE_NONE, 255, 255, 255, 255);
  SDL_RenderCopy(r, tex, &src, nullptr);
  SDL_SetRenderTarget(r, prev);
  restoreClips(r, std::move(clips));
  return copy;
}

// The copy to draw 1:1 instead of scaling src of tex to dst, when it gives
// the same pixels; else null. dst is the draw's rectangle (as the renderer
// takes it, whole pixels).
SDL_Texture* scaledCopy(SDL_Renderer* r, SDL_Texture* tex, int texW, int texH, const SDL_Rect* srcp, const SDL_FRect& dst) {
  int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y), w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  SDL_Rect src = srcp ? *srcp : SDL_Rect{0, 0, texW, texH};
  SDL_Rect whole{0, 0, texW, texH};
  if (!SDL_IntersectRect(&src, &whole, &src)) return nullptr;
  if (w <= 0 || h <= 0 || (w == src.w && h == src.h) || w > 4096 || h > 4096) return nullptr;
  if (!softwareRenderer(r)) return nullptr;
  SDL_ScaleMode mode;
  Uint32 format = 0;
  if (SDL_GetTextureScaleMode(tex, &mode) != 0 || mode == SDL_ScaleModeNearest) return nullptr;
  if (SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr) != 0 || SDL_BYTESPERPIXEL(format) != 4 ||
      format == SDL_PIXELFORMAT_ARGB2101010)
    return nullptr;
  // In place, a draw wholly on the target is scaled and then cut to the
  // clip; one reaching past the target's edge is scaled whole and then
  // cut. Only a draw on the target that the clip cuts scales a part, and
  // that one is left to the renderer.
  SDL_Rect view;
  SDL_RenderGetViewport(r, &view);
  if (view.x != 0 || view.y != 0) return nullptr;
  bool onTarget = x >= 0 && y >= 0 && x + w <= view.w && y + h <= view.h;
  if (onTarget && !clipStack().empty()) {
    const SDL_Rect& c = clipStack().back();
    if (x < c.x || y < c.y || x + w > c.x + c.w || y + h > c.y + c.h) return nullptr;
  }
  std::uint64_t now = frameCount();
  ScaledCopies& sc = scaled();
  if (now >= sc.lastSweep + kScaledKeepFrames / 2 || sc.bytes > kScaledBudget) sweepCopies(now);
  auto& v = sc.bySource[tex];
  ScaledCopy* c = nullptr;
  for (auto& e : v)
    if (e.w == w && e.h == h && SDL_RectEquals(&e.src, &src)) c = &e;
  if (!c) {
    v.push_back(ScaledCopy{src, w, h, nullptr, now});
    return nullptr;
  }
  if (!c->copy) {
    if (c->lastFrame + 1 != now) {  // not asked for in the frame before
      c->lastFrame = now;
      return nullptr;
    }
    c->copy = makeCopy(r, tex, format, src, w, h);
    if (!c->copy) return nullptr;
    sc.bytes += static_cast<std::size_t>(w) * h * 4;
  }
  c->lastFrame = now;
  return c->copy;
}
}  // namespace

}  // namespace vm::platform::detail

namespace vm::platform {
std::size_t scaledCopyCount() {
  std::size_t n = 0;
  for (auto& [tex, v] : detail::scaled().bySource)
    for (auto& c : v) n += c.copy != nullptr;
  return n;
}
}  // namespace vm::platform

namespace vm::platform::detail {

void forgetTexture(SDL_Texture* tex) {
  TexState& st = stateOf(tex);
  if (st.tex == tex) st.tex = nullptr;
  auto& sc = scaled();
  if (auto it = sc.bySource.find(tex); it != sc.bySource.end()) {
    for (auto& c : it->second) dropCopy(c);
    sc.bySource.erase(it);
  }
}

void forgetAllTextures() {
  for (auto& st : g_states) st.tex = nullptr;
  // The renderer frees the copies with itself.
  scaled().bySource.clear();
  scaled().bytes = 0;
}

namespace {
// A picture drawn far larger than the view (a huge particle, a zoomed
// sheet): the software renderer scales the whole of it before it clips, so
// such a draw would cost its full size. Only the texels that reach the view
// are drawn instead, each where it falls, so the pixels stay the same. Sets
// part (w 0: draw as given) and moves X..H to its place; false when nothing
// of the picture is in view. (Turned pictures go through the triangles,
// which the renderer cuts to the view itself.)
bool visiblePart(SDL_Renderer* r, int texW, int texH, const SDL_Rect* src, int flip, double& X, double& Y, double& W,
                 double& H, SDL_Rect& part) {
  part = {0, 0, 0, 0};
  SDL_Rect view;
  SDL_RenderGetViewport(r, &view);
  if (view.w <= 0 || view.h <= 0 || W * H <= 4.0 * view.w * view.h) return true;
  SDL_Rect whole = src ? *src : SDL_Rect{0, 0, texW, texH};
  if (whole.w <= 0 || whole.h <= 0) return true;
  // One axis: the visible span [v0, v1) of the drawn span [P, P + S) of n
  // texels, as a whole range of texels (mirrored when flipped).
  auto axis = [](double& P, double& S, int n, double v0, double v1, bool mirror, int& first, int& count) {
    double a = std::max(P, v0), b = std::min(P + S, v1);
    if (a >= b) return false;
    double k = S / n, t0 = (a - P) / k, t1 = (b - P) / k;
    if (mirror) {
      double m0 = n - t1, m1 = n - t0;
      t0 = m0;
      t1 = m1;
    }
    int s0 = std::clamp(static_cast<int>(std::floor(t0)), 0, n), s1 = std::clamp(static_cast<int>(std::ceil(t1)), 0, n);
    if (s1 <= s0) return false;
    first = s0;
    count = s1 - s0;
    P += (mirror ? n - s1 : s0) * k;
    S = count * k;
    return true;
  };
  int ux, uw, vy, vh;
  // Draw positions are relative to the view.
  if (!axis(X, W, whole.w, 0, view.w, flip & SDL_FLIP_HORIZONTAL, ux, uw)) return false;
  if (!axis(Y, H, whole.h, 0, view.h, flip & SDL_FLIP_VERTICAL, vy, vh)) return false;
  part = {whole.x + ux, whole.y + vy, uw, vh};
  return true;
}

// A turned picture whose corners lie far outside the view (a huge turned
// particle): the renderer's triangles fail on coordinates that large. The
// picture is cut, in its own space and on whole texels (the renderer reads
// texture coordinates as whole texels), to the part that can reach the view
// (the view's corners taken back through the transform). False when nothing
// of it is in view, or when even one texel reaches that far: a picture that
// size turned is not drawn (nothing the game ships comes near it).
bool keepInRange(SDL_Renderer* r, const Affine& m, int texW, int texH, double& x, double& y, double& w, double& h,
                 float& u0, float& v0, float& u1, float& v1) {
  constexpr double kSafe = 16384;
  auto inRange = [&] {
    const double px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
    for (int i = 0; i < 4; ++i) {
      double ox, oy;
      m.apply(px[i], py[i], ox, oy);
      if (!(std::abs(ox) <= kSafe && std::abs(oy) <= kSafe)) return false;
    }
    return true;
  };
  if (inRange()) return true;
  SDL_Rect view;
  SDL_RenderGetViewport(r, &view);
  Affine back = m.inverse();
  double lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
  const double cx[4] = {0, double(view.w), double(view.w), 0}, cy[4] = {0, 0, double(view.h), double(view.h)};
  for (int i = 0; i < 4; ++i) {
    double lx, ly;
    back.apply(cx[i], cy[i], lx, ly);
    if (i == 0 || lx < lx0) lx0 = lx;
    if (i == 0 || lx > lx1) lx1 = lx;
    if (i == 0 || ly < ly0) ly0 = ly;
    if (i == 0 || ly > ly1) ly1 = ly;
  }
  // One axis: the span from P (texture coordinate t0) to P + S (t1) cut to
  // [v0, v1], widened to whole texels of the n across.
  auto axis = [](double& P, double& S, float& t0, float& t1, int n, double v0, double v1) {
    double T0 = double(t0) * n, T1 = double(t1) * n;
    if (S == 0 || T0 == T1 || n <= 0) return false;
    double a = std::max(std::min(P, P + S), v0), b = std::min(std::max(P, P + S), v1);
    if (!(a < b)) return false;
    auto texel = [&](double at) { return T0 + (at - P) / S * (T1 - T0); };
    auto place = [&](double t) { return P + (t - T0) / (T1 - T0) * S; };
    double lo = std::min(texel(a), texel(b)), hi = std::max(texel(a), texel(b));
    lo = std::max(std::floor(lo), std::min(T0, T1));
    hi = std::min(std::ceil(hi), std::max(T0, T1));
    if (!(lo < hi)) return false;
    double n0 = T0 <= T1 ? lo : hi, n1 = T0 <= T1 ? hi : lo;  // the direction stays
    double p0 = place(n0), p1 = place(n1);
    P = p0;
    S = p1 - p0;
    t0 = static_cast<float>(n0 / n);
    t1 = static_cast<float>(n1 / n);
    return true;
  };
  if (!axis(x, w, u0, u1, texW, lx0, lx1) || !axis(y, h, v0, v1, texH, ly0, ly1)) return false;
  return inRange();
}

}  // namespace

void drawTexture(SDL_Renderer* r, SDL_Texture* tex, int texW, int texH, const SDL_Rect* src, double x, double y,
                 double w, double h, const Affine& m, Color c, float a, BlendMode bm) {
  if (!tex || a <= 0) return;
  if (m.b == 0 && m.c == 0) {
    double X = m.a * x + m.tx, Y = m.d * y + m.ty, W = m.a * w, H = m.d * h;
    int flip = SDL_FLIP_NONE;
    if (W < 0) {
      X += W;
      W = -W;
      flip |= SDL_FLIP_HORIZONTAL;
    }
    if (H < 0) {
      Y += H;
      H = -H;
      flip |= SDL_FLIP_VERTICAL;
    }
    if (W <= 0 || H <= 0) return;
    SDL_Rect part;
    if (!visiblePart(r, texW, texH, src, flip, X, Y, W, H, part)) return;
    // A picture without an alpha channel drawn fully opaque covers what lies
    // below: copied without blending (the same pixels, a far cheaper blit in
    // the software renderer).
    SDL_BlendMode mode = sdlBlend(bm);
    if (bm == BlendMode::Normal && u8(a) == 255 && !hasAlphaChannel(tex)) mode = SDL_BLENDMODE_NONE;
    setState(tex, mode, u8(c.r), u8(c.g), u8(c.b), u8(a));
    if (part.w > 0) {
      src = &part;
      // Texels larger than the view: each visible texel on its own, cut to
      // the view (one texel is one colour), so no draw is larger than it.
      SDL_Rect view;
      SDL_RenderGetViewport(r, &view);
      if (W * H > 4.0 * view.w * view.h && part.w * part.h <= 64) {
        double kx = W / part.w, ky = H / part.h;
        for (int i = 0; i < part.w; ++i)
          for (int j = 0; j < part.h; ++j) {
            int ci = flip & SDL_FLIP_HORIZONTAL ? part.w - 1 - i : i;
            int cj = flip & SDL_FLIP_VERTICAL ? part.h - 1 - j : j;
            double x0 = std::max(X + ci * kx, 0.0), x1 = std::min(X + (ci + 1) * kx, double(view.w));
            double y0 = std::max(Y + cj * ky, 0.0), y1 = std::min(Y + (cj + 1) * ky, double(view.h));
            if (!(x0 < x1 && y0 < y1)) continue;
            SDL_Rect one{part.x + i, part.y + j, 1, 1};
            SDL_FRect d{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                        static_cast<float>(y1 - y0)};
            SDL_RenderCopyF(r, tex, &one, &d);
          }
        return;
      }
    }
    SDL_FRect dst{static_cast<float>(X), static_cast<float>(Y), static_cast<float>(W), static_cast<float>(H)};
    if (flip == SDL_FLIP_NONE && part.w == 0) {
      if (SDL_Texture* copy = scaledCopy(r, tex, texW, texH, src, dst)) {
        setState(copy, mode, u8(c.r), u8(c.g), u8(c.b), u8(a));
        dst.w = static_cast<float>(static_cast<int>(dst.w));
        dst.h = static_cast<float>(static_cast<int>(dst.h));
        SDL_RenderCopyF(r, copy, nullptr, &dst);
        return;
      }
      setState(tex, mode, u8(c.r), u8(c.g), u8(c.b), u8(a));  // making a copy set it plain
    }
    if (flip == SDL_FLIP_NONE)
      SDL_RenderCopyF(r, tex, src, &dst);
    else
      SDL_RenderCopyExF(r, tex, src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  setState(tex, sdlBlend(bm), 255, 255, 255, 255);
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  if (src && texW > 0 && texH > 0) {
    u0 = static_cast<float>(src->x) / texW;
    v0 = static_cast<float>(src->y) / texH;
    u1 = static_cast<float>(src->x + src->w) / texW;
    v1 = static_cast<float>(src->y + src->h) / texH;
  }
  if (!keepInRange(r, m, texW, texH, x, y, w, h, u0, v0, u1, v1)) return;
  SDL_Color col{u8(c.r), u8(c.g), u8(c.b), u8(a)};
  SDL_Vertex v[4];
  double px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
  float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    double ox, oy;
    m.apply(px[i], py[i], ox, oy);
    v[i].position = {static_cast<float>(ox), static_cast<float>(oy)};
    v[i].color = col;
    v[i].tex_coord = {us[i], vs[i]};
  }
  const int idx[6] = {0, 1, 2, 2, 3, 0};
  SDL_RenderGeometry(r, tex, v, 4, idx, 6);
}

void fillTriangles(SDL_Renderer* r, const std::vector<std::pair<double, double>>& tris, const Affine& m, Color c,
                   float a, BlendMode bm) {
  if (a <= 0 || tris.size() < 3) return;
  SDL_Color col{u8(c.r), u8(c.g), u8(c.b), u8(a)};
  std::vector<SDL_Vertex> v(tris.size());
  for (std::size_t i = 0; i < tris.size(); ++i) {
    double ox, oy;
    m.apply(tris[i].first, tris[i].second, ox, oy);
    v[i].position = {static_cast<float>(ox), static_cast<float>(oy)};
    v[i].color = col;
    v[i].tex_coord = {0, 0};
  }
  SDL_SetRenderDrawBlendMode(r, sdlBlend(bm));
  // Geometry without a texture blends with the renderer's draw blend mode.
  SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

namespace {
double cross(const std::pair<double, double>& o, const std::pair<double, double>& a,
             const std::pair<double, double>& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}
bool inTri(const std::pair<double, double>& p, const std::pair<double, double>& a, const std::pair<double, double>& b,
           const std::pair<double, double>& c) {
  double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}
// Ear clipping; the polygon may be concave, not self-crossing.
std::vector<std::pair<double, double>> triangulate(std::vector<std::pair<double, double>> p) {
  std::vector<std::pair<double, double>> out;
  double area = 0;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    area += p[j].first * p[i].second - p[i].first * p[j].second;
  if (area < 0) std::reverse(p.begin(), p.end());
  int guard = static_cast<int>(p.size() * p.size()) + 10;
  while (p.size() > 3 && guard-- > 0) {
    bool clipped = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      auto& a = p[(i + p.size() - 1) % p.size()];
      auto& b = p[i];
      auto& c = p[(i + 1) % p.size()];
      if (cross(a, b, c) <= 0) continue;
      bool ear = true;
      for (std::size_t k = 0; k < p.size() && ear; ++k) {
        if (&p[k] == &a || &p[k] == &b || &p[k] == &c) continue;
        if (inTri(p[k], a, b, c)) ear = false;
      }
      if (!ear) continue;
      out.push_back(a);
      out.push_back(b);
      out.push_back(c);
      p.erase(p.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  if (p.size() == 3) {
    out.push_back(p[0]);
    out.push_back(p[1]);
    out.push_back(p[2]);
  } else if (p.size() > 3) {
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {  // give up: a fan
      out.push_back(p[0]);
      out.push_back(p[i]);
      out.push_back(p[i + 1]);
    }
  }
  return out;
}
}  // namespace

void fillPolygon(SDL_Renderer* r, const std::vector<std::pair<double, double>>& pts, const Affine& m, Color c, float a,
                 BlendMode bm) {
  if (pts.size() < 3 || a <= 0) return;
  if (pts.size() == 4 && m.b == 0 && m.c == 0 && pts[0].second == pts[1].second && pts[1].first == pts[2].first &&
      pts[2].second == pts[3].second && pts[3].first == pts[0].first) {
    double x0, y0, x1, y1;
    m.apply(pts[0].first, pts[0].second, x0, y0);
    m.apply(pts[2].first, pts[2].second, x1, y1);
    SDL_FRect fr{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                 static_cast<float>(std::fabs(x1 - x0)), static_cast<float>(std::fabs(y1 - y0))};
    // An opaque fill covers what lies below: no blending needed (the same
    // pixels, far less work for the software renderer).
    Uint8 a8 = u8(a);
    SDL_SetRenderDrawBlendMode(r, bm == BlendMode::Normal && a8 == 255 ? SDL_BLENDMODE_NONE : sdlBlend(bm));
    SDL_SetRenderDrawColor(r, u8(c.r), u8(c.g), u8(c.b), a8);
    SDL_RenderFillRectF(r, &fr);
    return;
  }
  fillTriangles(r, triangulate(pts), m, c, a, bm);
}

void fillRing(SDL_Renderer* r, const std::vector<std::pair<double, double>>& outer,
              const std::vector<std::pair<double, double>>& inner, const Affine& m, Color c, float a, BlendMode bm) {
  std::vector<std::pair<double, double>> tris;
  std::size_t n = outer.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = (i + 1) % n;
    tris.push_back(outer[i]);
    tris.push_back(outer[j]);
    tris.push_back(inner[j]);
    tris.push_back(inner[j]);
    tris.push_back(inner[i]);
    tris.push_back(outer[i]);
  }
  fillTriangles(r, tris, m, c, a, bm);
}

void strokePolyline(SDL_Renderer* r, const std::vector<std::pair<double, double>>& pts, bool closed, double width,
                    const Affine& m, Color c, float a, BlendMode bm) {
  std::vector<std::pair<double, double>> tris;
  std::size_t n = pts.size();
  std::size_t segs = closed ? n : n - 1;
  double hw = width / 2;
  for (std::size_t i = 0; i < segs; ++i) {
    auto p = pts[i], q = pts[(i + 1) % n];
    double dx = q.first - p.first, dy = q.second - p.second, len = std::hypot(dx, dy);
    if (len <= 0) continue;
    double ux = dx / len * hw, uy = dy / len * hw;  // along, for square caps
    double nx = -uy, ny = ux;
    std::pair<double, double> a0{p.first - ux + nx, p.second - uy + ny}, a1{p.first - ux - nx, p.second - uy - ny},
        b0{q.first + ux + nx, q.second + uy + ny}, b1{q.first + ux - nx, q.second + uy - ny};
    tris.insert(tris.end(), {a0, b0, b1, b1, a1, a0});
  }
  fillTriangles(r, tris, m, c, a, bm);
}

void pushClip(SDL_Renderer* r, const Bounds& b) {
  SDL_Rect rc{static_cast<int>(std::floor(b.xMin)), static_cast<int>(std::floor(b.yMin)), 0, 0};
  rc.w = std::max(0, static_cast<int>(std::ceil(b.xMax)) - rc.x);
  rc.h = std::max(0, static_cast<int>(std::ceil(b.yMax)) - rc.y);
  auto& st = clipStack();
  if (!st.empty()) {
    SDL_Rect out;
    if (!SDL_IntersectRect(&st.back(), &rc, &out)) out = {rc.x, rc.y, 0, 0};
    rc = out;
  }
  st.push_back(rc);
  if (rc.w <= 0 || rc.h <= 0) {
    // SDL treats an empty clip as none: clip to one pixel off-screen instead.
    SDL_Rect off{-10, -10, 1, 1};
    SDL_RenderSetClipRect(r, &off);
  } else {
    SDL_RenderSetClipRect(r, &rc);
  }
}

void popClip(SDL_Renderer* r) {
  auto& st = clipStack();
  if (!st.empty()) st.pop_back();
  if (st.empty()) {
    SDL_RenderSetClipRect(r, nullptr);
  } else {
    SDL_Rect rc = st.back();
    if (rc.w <= 0 || rc.h <= 0) rc = {-10, -10, 1, 1};
    SDL_RenderSetClipRect(r, &rc);
  }
}

void resetClip() { clipStack().clear(); }

void clearTarget(SDL_Renderer* r, Uint8 alpha) {
  SDL_RenderSetClipRect(r, nullptr);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, alpha);
  SDL_RenderClear(r);
}

std::vector<SDL_Rect> takeClips() {
  std::vector<SDL_Rect> out;
  out.swap(clipStack());
  return out;
}

void restoreClips(SDL_Renderer* r, std::vector<SDL_Rect> clips) {
  clipStack() = std::move(clips);
  if (clipStack().empty()) {
    SDL_RenderSetClipRect(r, nullptr);
    return;
  }
  SDL_Rect rc = clipStack().back();
  if (rc.w <= 0 || rc.h <= 0) rc = {-10, -10, 1, 1};
  SDL_RenderSetClipRect(r, &rc);
}

}  // namespace vm::platform::detail
