/*
 * Turns a fill effect into something the renderer can draw: a recoloured copy of the picture for
 * hue, saturation and gray, and plain numbers for brightness. steps() flattens a built-in kind or
 * a registered composite into an ordered list plus a brightness sum, normalise() rounds that list,
 * and bakeSteps() runs it over the pixels and caches the result. resolveEffect() and
 * bakedTexture() take that path for textures, while applyEffectToColor() runs the unrounded steps
 * directly on one colour. The composite registry and the bake cache are shared by all callers.
 */
#include "platform/effects.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <unordered_map>

#include "platform/draw_internal.h"
#include "platform/lru_internal.h"
#include "platform/texture.h"

namespace vm::platform {

namespace {
constexpr double kPi = 3.14159265358979323846;

std::map<std::string, std::vector<EffectNode>>& composites() {
  static auto* m = new std::map<std::string, std::vector<EffectNode>>;
  return *m;
}

// Baked pictures, the one used longest ago dropped first.
using BakeCache = detail::LruCache<TextureRef>;
BakeCache& bakes() {
  static auto* c = new BakeCache(256);
  return *c;
}

struct Step {
  std::string kind;
  double v;
};

// The colour steps of an effect (brightness excluded) and its brightness.
bool steps(const FillEffect& fx, std::vector<Step>& out, double& bright) {
  bright = 0;
  const std::string& k = fx.kind;
  if (k == "brightness") {
    bright = fx.get("intensity", 0);
    return true;
  }
  // Gray is stored as saturation 0, so it shares its cache key, and so its baked picture, with
  // "saturate" at intensity 0.
  if (k == "grayscale") {
    out.push_back({"saturate", 0});
    return true;
  }
  if (k == "hue") {
    out.push_back({"hue", fx.get("angle", 0)});
    return true;
  }
  if (k == "saturate") {
    out.push_back({"saturate", fx.get("intensity", 1)});
    return true;
  }
  // Colour nodes run in their registered order; brightness nodes are summed wherever they stand.
  // An unknown kind gives false, with nothing added and bright at 0.
  auto it = composites().find(k);
  if (it == composites().end()) return false;
  for (auto& n : it->second) {
    if (n.kind == "brightness")
      bright += fx.get(n.name + ".intensity", 0);
    else if (n.kind == "grayscale")
      out.push_back({"saturate", 0});
    else if (n.kind == "hue")
      out.push_back({"hue", fx.get(n.name + ".angle", 0)});
    else if (n.kind == "saturate")
      out.push_back({"saturate", fx.get(n.name + ".intensity", 1)});
  }
  return true;
}

// Quantised, and with neutral steps dropped.
void normalise(std::vector<Step>& s) {
  std::vector<Step> out;
  for (auto& st : s) {
    if (st.kind == "hue") {
      // Whole degrees in 0..359: -30.4 rounds to -30 and becomes 330, while 360 becomes 0 and is
      // dropped.
      double a = std::fmod(std::round(st.v), 360.0);
      if (a < 0) a += 360;
      if (a == 0) continue;
      out.push_back({"hue", a});
    } else {
      // Two decimals: 0.996 becomes 1 and is dropped, 0.994 becomes 0.99 and stays.
      double f = std::round(st.v * 100) / 100;
      if (f == 1) continue;
      out.push_back({"saturate", f});
    }
  }
  s = out;
}

// Serial 7 with hue 180 and saturation 0.5 gives "7|h180.00|s0.50". Expects normalised steps,
// since two decimals are all the key keeps.
std::string stepsKey(std::uint64_t serial, const std::vector<Step>& s) {
  std::string k = std::to_string(serial);
  char buf[48];
  for (auto& st : s) {
    std::snprintf(buf, sizeof buf, "|%c%.2f", st.kind[0], st.v);
    k += buf;
  }
  return k;
}

void applySteps(float& r, float& g, float& b, const std::vector<Step>& s) {
  for (auto& st : s) {
    if (st.kind == "hue")
      hueRotate(r, g, b, st.v);
    else
      saturate(r, g, b, st.v);
  }
}

// For a silhouette the steps are ignored and only the alpha survives, so one per texture is
// enough. A failure gives null and is not cached, so the next call tries again.
TextureRef bakeSteps(const TextureRef& tex, const std::vector<Step>& s, bool silhouette) {
  std::string key = silhouette ? std::to_string(tex->serial) + "|white" : stepsKey(tex->serial, s);
  if (auto t = bakes().get(key)) return t;
  SDL_Surface* surf = textureSurface(tex);
  if (!surf) return nullptr;
  auto* px = static_cast<Uint8*>(surf->pixels);
  for (int y = 0; y < surf->h; ++y) {
    Uint8* row = px + y * surf->pitch;
    for (int x = 0; x < surf->w; ++x) {
      Uint8* p = row + x * 4;  // RGBA32: bytes r, g, b, a
      if (silhouette) {
        p[0] = p[1] = p[2] = 255;
        continue;
      }
      if (p[3] == 0) continue;
      float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
      applySteps(r, g, b, s);
      p[0] = static_cast<Uint8>(std::lround(std::clamp(r, 0.0f, 1.0f) * 255));
      p[1] = static_cast<Uint8>(std::lround(std::clamp(g, 0.0f, 1.0f) * 255));
      p[2] = static_cast<Uint8>(std::lround(std::clamp(b, 0.0f, 1.0f) * 255));
    }
  }
  TextureRef t = textureFromSurface(surf, tex->filter, key);
  SDL_FreeSurface(surf);
  if (t) bakes().put(key, t);
  return t;
}
}  // namespace

// Registering a name again replaces its nodes. Baked pictures need no clearing, because their keys
// hold the resolved steps and not the name.
void registerComposite(const std::string& name, std::vector<EffectNode> nodes) { composites()[name] = std::move(nodes); }

bool isEffectKind(const std::string& k) {
  return k == "brightness" || k == "grayscale" || k == "hue" || k == "saturate" || composites().count(k) > 0;
}

void hueRotate(float& r, float& g, float& b, double degrees) {
  double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
  // The usual luminance-preserving hue rotation matrix.
  double m00 = 0.213 + c * 0.787 - s * 0.213, m01 = 0.715 - c * 0.715 - s * 0.715, m02 = 0.072 - c * 0.072 + s * 0.928;
  double m10 = 0.213 - c * 0.213 + s * 0.143, m11 = 0.715 + c * 0.285 + s * 0.140, m12 = 0.072 - c * 0.072 - s * 0.283;
  double m20 = 0.213 - c * 0.213 - s * 0.787, m21 = 0.715 - c * 0.715 + s * 0.715, m22 = 0.072 + c * 0.928 + s * 0.072;
  // All three are computed before any is stored, because r, g and b are references. Each matrix
  // row sums to 1, so grays keep their value.
  double R = m00 * r + m01 * g + m02 * b, G = m10 * r + m11 * g + m12 * b, B = m20 * r + m21 * g + m22 * b;
  r = static_cast<float>(std::clamp(R, 0.0, 1.0));
  g = static_cast<float>(std::clamp(G, 0.0, 1.0));
  b = static_cast<float>(std::clamp(B, 0.0, 1.0));
}

// Moves each channel towards or away from the luminance l. Pure red at 0.5 has l = 0.2126 and
// becomes about (0.606, 0.106, 0.106).
void saturate(float& r, float& g, float& b, double f) {
  double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  r = static_cast<float>(std::clamp(l + (r - l) * f, 0.0, 1.0));
  g = static_cast<float>(std::clamp(l + (g - l) * f, 0.0, 1.0));
  b = static_cast<float>(std::clamp(l + (b - l) * f, 0.0, 1.0));
}

// An unknown or neutral effect returns tex itself, not a copy; a failed bake returns null.
TextureRef bakedTexture(const TextureRef& tex, const FillEffect& fx) {
  if (!tex) return nullptr;
  std::vector<Step> s;
  double br;
  if (!steps(fx, s, br)) return tex;
  normalise(s);
  if (s.empty()) return tex;
  return bakeSteps(tex, s, false);
}

std::size_t effectCacheSize() { return bakes().size(); }
void clearEffectCache() { bakes().clear(); }

namespace detail {

double effectBrightness(const FillEffect* fx) {
  if (!fx) return 0;
  std::vector<Step> s;
  double br = 0;
  steps(*fx, s, br);
  return br;
}

EffectDraw resolveEffect(const TextureRef& tex, const FillEffect* fx) {
  EffectDraw d;
  d.tex = tex;
  if (!fx || !tex) return d;
  std::vector<Step> s;
  double br = 0;
  if (!steps(*fx, s, br)) return d;
  normalise(s);
  if (!s.empty()) {
    // A failed bake leaves the plain picture in place.
    if (auto t = bakeSteps(tex, s, false)) d.tex = t;
  }
  if (br < 0) {
    // Brightness -0.25 gives a factor of 0.75; -1 or less gives black.
    d.mul = static_cast<float>(std::max(0.0, 1 + br));
  } else if (br > 0) {
    d.add = static_cast<float>(br);
    // Made from the unbaked picture: baking leaves alpha alone, so the outline is the same for
    // every colour variant.
    d.silhouette = bakeSteps(tex, {}, true);
  }
  return d;
}

// Nothing is cached here, so the steps need no rounding. Alpha is left as it is.
Color applyEffectToColor(Color c, const FillEffect* fx, bool withBrightness) {
  if (!fx) return c;
  std::vector<Step> s;
  double br = 0;
  if (!steps(*fx, s, br)) return c;
  applySteps(c.r, c.g, c.b, s);
  if (!withBrightness) return c;
  auto add = [br](float v) { return static_cast<float>(std::clamp(v + br, 0.0, 1.0)); };
  c.r = add(c.r);
  c.g = add(c.g);
  c.b = add(c.b);
  return c;
}

}  // namespace detail
}  // namespace vm::platform
