#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <unordered_map>

#include "platform/draw_internal.h"
#include "platform/lru_internal.h"
#include "platform/files.h"
#include "platform/texture.h"

namespace vm::platform {

namespace {
std::map<std::string, std::string>& fontNames() {
  static auto* m = new std::map<std::string, std::string>{
      {"main", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
      {"numbers", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
      {"bold", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
      {"cjk", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
  };
  return *m;
}
std::map<std::pair<std::string, int>, TTF_Font*>& openFonts() {
  static auto* m = new std::map<std::pair<std::string, int>, TTF_Font*>;
  return *m;
}
std::string& lang() {
  static auto* l = new std::string("en");
  return *l;
}
bool cjkLanguage() {
  const std::string& l = lang();
  return l == "zh" || l == "ja" || l == "ko" || l == "cn" || l == "jp" || l == "kr" || l.rfind("zh", 0) == 0;
}

// Chinese, Japanese, Korean and full-width forms.
bool hasCjk(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0;
    int n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      n = 4;
    }
    if ((cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x20000 && cp <= 0x2FFFF))
      return true;
    i += static_cast<std::size_t>(n);
  }
  return false;
}

TTF_Font* openFont(const std::string& name, const std::string& text, double size) {
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  std::string path = fontPath(name);
  if (cjkLanguage() || hasCjk(text)) path = fontPath("cjk");
  int pt = std::max(1, static_cast<int>(std::lround(size)));
  auto key = std::make_pair(path, pt);
  auto& fonts = openFonts();
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path.c_str(), pt);
  if (!f && name != "main") f = TTF_OpenFont(fontPath("main").c_str(), pt);
  fonts[key] = f;
  return f;
}

// Rendered texts shared by all text objects: the same text in the same font,
// size, wrap and alignment is made once while it is in use (and a while
// after, up to the limit).
using TextCache = detail::LruCache<TextureRef>;
TextCache& textCache() {
  static auto* c = new TextCache(512);
  return *c;
}

TextureRef renderText(const std::string& text, const std::string& font, double size, double wrap, TextAlign al) {
  TTF_Font* f = openFont(font, text, size);
  if (!f) return nullptr;
  SDL_Color white{255, 255, 255, 255};
  int wrapPx = wrap > 0 ? std::max(1, static_cast<int>(std::lround(wrap))) : 0;
  TTF_SetFontWrappedAlign(f, al == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                             : al == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                      : TTF_WRAPPED_ALIGN_LEFT);
  SDL_Surface* s = nullptr;
  if (text.empty())
    s = nullptr;
  else if (wrapPx > 0 || text.find('\n') != std::string::npos)
    s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapPx));
  else
    s = TTF_RenderUTF8_Blended(f, text.c_str(), white);
  if (!s) return nullptr;
  TextureRef t = textureFromSurface(s, Filter::Linear, "text");
  SDL_FreeSurface(s);
  return t;
}

std::string cacheKey(const std::string& text, const std::string& font, double size, double wrap, TextAlign al) {
  return font + "|" + std::to_string(std::lround(size)) + "|" + std::to_string(std::lround(wrap)) + "|" +
         std::to_string(static_cast<int>(al)) + "|" + lang() + "|" + text;
}
}  // namespace

void registerFont(const std::string& name, const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] != '/') {
    std::string full = resolvePath(p, Resource);
    if (!full.empty()) p = full;
  }
  fontNames()[name] = p;
}

std::string fontPath(const std::string& name) {
  auto& m = fontNames();
  auto it = m.find(name);
  if (it != m.end()) return it->second;
  return m["main"];
}

void setTextLanguage(const std::string& l) { lang() = l; }
const std::string& textLanguage() { return lang(); }

void closeFonts() {
  for (auto& [k, f] : openFonts())
    if (f) TTF_CloseFont(f);
  openFonts().clear();
  textCache().clear();
}

Text::~Text() = default;

namespace {
// Sets field to v; a change marks the picture for making again.
template <class V>
void assign(V& field, const V& v, bool& dirty) {
  if (field == v) return;
  field = v;
  dirty = true;
}
}  // namespace

// A changed text changes its size: the groups above drop their bounds.
void Text::setText(const std::string& s) {
  assign(text_, s, dirty_);
  if (dirty_) placementChanged();
}
void Text::setFont(const std::string& n) {
  assign(font_, n, dirty_);
  if (dirty_) placementChanged();
}
void Text::setSize(double s) {
  assign(size_, s, dirty_);
  if (dirty_) placementChanged();
}
void Text::setWrapWidth(double w) {
  assign(wrap_, w, dirty_);
  if (dirty_) placementChanged();
}
void Text::setAlign(TextAlign a) {
  assign(align_, a, dirty_);
  if (dirty_) placementChanged();
}

void Text::ensure() const {
  if (!dirty_) return;
  dirty_ = false;
  std::string key = cacheKey(text_, font_, size_, wrap_, align_);
  if (auto t = textCache().get(key)) {
    tex_ = t;
    return;
  }
  ++renders_;
  tex_ = renderText(text_, font_, size_, wrap_, align_);
  if (tex_) textCache().put(key, tex_);
}

TextureRef Text::texture() const {
  ensure();
  return tex_;
}

double Text::width() const {
  ensure();
  double w = tex_ ? tex_->w : 0;
  if (wrap_ > 0 && align_ != TextAlign::Left) w = std::max(w, wrap_);
  return w * sx_;
}

double Text::height() const {
  ensure();
  if (tex_) return tex_->h * sy_;
  TTF_Font* f = openFont(font_, text_, size_);
  return (f ? TTF_FontLineSkip(f) : size_) * sy_;
}

void Text::setWidth(double w) {
  sx_ = 1;
  double n = width();
  sx_ = n > 0 ? w / n : 1;
  placementChanged();
}
void Text::setHeight(double h) {
  sy_ = 1;
  double n = height();
  sy_ = n > 0 ? h / n : 1;
  placementChanged();
}

Bounds Text::localBounds() const { return DisplayObject::localBounds(); }

void Text::draw(SDL_Renderer* r, const Affine& m, float alpha) {
  ensure();
  if (!tex_) return;
  double w = width(), h = height();
  double x0 = -anchorX * w, y0 = -anchorY * h;
  double tw = tex_->w * sx_;
  // One line shown at well under its size: the picture of the size it shows.
  TextureRef tex = tex_;
  double shownSize = size_ * std::hypot(m.c, m.d) * sy_;
  if (wrap_ <= 0 && text_.find('\n') == std::string::npos && shownSize < size_ * 0.8 && shownSize >= 4) {
    long px = std::lround(shownSize);
    if (!shown_ || shownFor_.lock() != tex_ || shownPx_ != px) {
      std::string key = cacheKey(text_, font_, static_cast<double>(px), 0, align_);
      shown_ = textCache().get(key);
      if (!shown_) {
        shown_ = renderText(text_, font_, static_cast<double>(px), 0, align_);
        if (shown_) textCache().put(key, shown_);
      }
      shownFor_ = tex_;
      shownPx_ = px;
    }
    if (shown_) tex = shown_;
  } else {
    shown_ = nullptr;
  }
  // Wrapped centred or right-aligned text sits inside its wrap width.
  if (tw < w) x0 += (align_ == TextAlign::Center) ? (w - tw) / 2 : (align_ == TextAlign::Right ? w - tw : 0);
  double br = detail::effectBrightness(effect_.get());
  float a = alpha * fill_.a;
  Color ec = fill_;
  if (effect_) {
    // Hue and saturation act on the colour; positive brightness is drawn as
    // an additive pass (the glyphs are white), negative darkens the colour.
    ec = detail::applyEffectToColor(fill_, effect_.get(), false);
    if (br < 0) {
      float k = static_cast<float>(std::max(0.0, 1 + br));
      ec.r *= k;
      ec.g *= k;
      ec.b *= k;
    }
  }
  detail::drawTexture(r, tex->tex, tex->w, tex->h, nullptr, x0, y0, tw, h, m, ec, a, blendMode);
  if (br > 0) {
    float v = static_cast<float>(std::min(1.0, br));
    detail::drawTexture(r, tex->tex, tex->w, tex->h, nullptr, x0, y0, tw, h, m, Color{v, v, v, 1}, a, BlendMode::Add);
  }
}

TextRef newText(const GroupRef& parent, const std::string& text, double x, double y, const std::string& font,
                double size, double wrapWidth, TextAlign align) {
  auto t = std::make_shared<Text>();
  t->setText(text);
  t->setFont(font);
  t->setSize(size);
  t->setWrapWidth(wrapWidth);
  t->setAlign(align);
  t->x = x;
  t->y = y;
  if (parent) parent->insert(t);
  return t;
}

void measureText(const std::string& text, const std::string& font, double size, double& w, double& h) {
  w = h = 0;
  TTF_Font* f = openFont(font, text, size);
  if (!f) return;
  int iw = 0, ih = 0;
  TTF_SizeUTF8(f, text.c_str(), &iw, &ih);
  w = iw;
  h = ih;
}

}  // namespace vm::platform
