/*
 * Renders strings to textures with SDL_ttf and draws them as display objects. Setters only mark a
 * Text dirty; the next size query or draw runs ensure(), which takes the picture from a shared
 * cache or has it rendered with a font chosen by name, language and content. Glyphs are rendered
 * white and coloured while drawing, so texts of different colours share one picture. Font names,
 * open fonts, pictures and the language are process-wide and not locked here, so calls must not
 * overlap between threads.
 */
#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/draw_internal.h"
#include "platform/lru_internal.h"
#include "platform/files.h"
#include "platform/texture.h"

namespace vm::platform {

namespace {
// Two keys must stay: "main" is the fallback of fontPath() and openFont(), and "cjk" replaces
// whatever name was asked for when the language or the text needs it.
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

// One UTF-8 character at s[i]: its code point and byte length (a broken
// sequence counts as one byte).
std::uint32_t decode(const std::string& s, std::size_t i, int& n) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  n = 1;
  if (c < 0x80) return c;
  // The lead byte's top bits give the length, and each later byte adds six bits: C3 A9 gives (3 <<
  // 6) | 0x29 = 0xE9. The size check sends a sequence cut off by the end of the string to the
  // one-byte case.
  if ((c >> 5) == 6 && i + 1 < s.size()) {
    n = 2;
    return ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
  }
  if ((c >> 4) == 14 && i + 2 < s.size()) {
    n = 3;
    return ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
  }
  if ((c >> 3) == 30 && i + 3 < s.size()) {
    n = 4;
    return ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
  }
  // n is still 1 here, so loops that add n move forward even on broken text.
  return c;
}

// Chinese, Japanese, Korean and full-width forms.
bool isCjk(std::uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

bool hasCjk(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    int n = 1;
    if (isCjk(decode(s, i, n))) return true;
    i += static_cast<std::size_t>(n);
  }
  return false;
}

// How a character takes part in line breaking.
enum class Brk {
  Letter,       // Latin, Cyrillic, Korean, digits: no break inside a run
  Ideo,         // Chinese characters, kana, full-width forms: breaks on both sides
  Close,        // closing punctuation, small kana: never starts a line
  Open,         // opening brackets: never ends a line
  CloseNarrow,  // Latin closing punctuation: never starts a line ("3.5" stays whole)
  OpenNarrow,   // Latin opening brackets: never ends a line
  Space,        // a break follows
};

// The order of tests matters. Small kana and full-width punctuation lie within the ranges of
// isCjk(), so the sets are searched first; Hangul lies there too and would otherwise break inside
// words.
Brk breakClass(std::uint32_t cp) {
  if (cp == ' ' || cp == 0x3000) return Brk::Space;
  static constexpr std::u32string_view kClose =
      U"、。，．・：；？！）」』】〕〉》｝〙〗〛ー～…‥々ゝゞヽヾぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ％］’”";
  static constexpr std::u32string_view kOpen = U"（「『【〔〈《｛〘〖〚［‘“";
  static constexpr std::u32string_view kCloseNarrow = U".,!?:;%)]}»›";
  static constexpr std::u32string_view kOpenNarrow = U"([{«‹";
  auto in = [cp](std::u32string_view set) { return set.find(static_cast<char32_t>(cp)) != std::u32string_view::npos; };
  if (in(kClose)) return Brk::Close;
  if (in(kOpen)) return Brk::Open;
  if (in(kCloseNarrow)) return Brk::CloseNarrow;
  if (in(kOpenNarrow)) return Brk::OpenNarrow;
  // Hangul is written in words with blanks between them.
  if ((cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F))
    return Brk::Letter;
  return isCjk(cp) ? Brk::Ideo : Brk::Letter;
}

// Refusals come first and win: a Chinese character followed by a closing mark stays with it,
// although Ideo alone would allow a break. In "3.5" neither pair meets the last test, so it stays
// whole.
bool mayBreakBetween(Brk a, Brk b) {
  if (b == Brk::Space || b == Brk::Close || b == Brk::CloseNarrow || a == Brk::Open || a == Brk::OpenNarrow)
    return false;
  return a == Brk::Space || a == Brk::Ideo || a == Brk::Close || b == Brk::Ideo || b == Brk::Open;
}

TTF_Font* openFont(const std::string& name, const std::string& text, double size) {
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  std::string path = fontPath(name);
  // One name can thus lead to two files, depending on the text. Callers pass the very text they
  // measure or render so that both use the same font.
  if (cjkLanguage() || hasCjk(text)) path = fontPath("cjk");
  int pt = std::max(1, static_cast<int>(std::lround(size)));
  auto key = std::make_pair(path, pt);
  auto& fonts = openFonts();
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path.c_str(), pt);
  if (!f && name != "main") f = TTF_OpenFont(fontPath("main").c_str(), pt);
  // A failure is stored as null too, so a missing font is not tried again until closeFonts(). A
  // fallback is a separately opened font under the requested path, so each entry owns its font and
  // is closed once.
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
  // Alignment is a setting of the font, which other texts share, so it is set again before every
  // rendering.
  TTF_SetFontWrappedAlign(f, al == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                             : al == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                      : TTF_WRAPPED_ALIGN_LEFT);
  SDL_Surface* s = nullptr;
  if (text.empty())
    s = nullptr;
  else if (wrapPx > 0 && hasCjk(text))  // our breaks: the font's own break at blanks only
    s = TTF_RenderUTF8_Blended_Wrapped(f, breakLines(text, font, size, wrapPx).c_str(), white, 0);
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
  // Size is rounded as in openFont(), so 17.6 and 18.2 share a picture. The language is included
  // because it can change the font, and the text comes last so that a "|" in it cannot be taken
  // for a field separator.
  return font + "|" + std::to_string(std::lround(size)) + "|" + std::to_string(std::lround(wrap)) + "|" +
         std::to_string(static_cast<int>(al)) + "|" + lang() + "|" + text;
}
}  // namespace

// A relative path that cannot be resolved is kept as given; whether the font opens shows only at
// its first use.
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

// The pieces joined together give the text back unchanged. Blanks stay at the end of the piece
// before them: "ab cd" gives "ab " and "cd".
std::vector<std::string> lineBreakUnits(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  bool first = true;
  Brk prev = Brk::Letter;
  for (std::size_t i = 0; i < text.size();) {
    int n = 1;
    Brk cur = breakClass(decode(text, i, n));
    // Without first, a text starting with a Chinese character would yield an empty piece, because
    // prev starts as Letter.
    if (!first && mayBreakBetween(prev, cur)) {
      out.push_back(text.substr(start, i - start));
      start = i;
    }
    first = false;
    prev = cur;
    i += static_cast<std::size_t>(n);
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

bool hasCjkText(const std::string& text) { return hasCjk(text); }

namespace {
std::string trimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

// Fills each line with as many pieces as fit, one paragraph at a time; newlines in the text are
// kept. Without a font or a positive width the text comes back as it was.
std::string breakLines(const std::string& text, const std::string& font, double size, double width) {
  TTF_Font* f = openFont(font, text, size);
  if (!f || width <= 0) return text;
  auto fits = [&](const std::string& s) {
    int w = 0, h = 0;
    TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return w <= width;
  };
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find('\n', pos);
    std::string para = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::string line;
    for (std::string unit : lineBreakUnits(para)) {
      // Trailing blanks are not measured, so they never force a break. With room for four equal
      // characters, "ab " plus "cd" is too wide: "ab" is written out and "cd" starts the next
      // line.
      if (!line.empty() && !fits(trimmedRight(line + unit))) {
        out += trimmedRight(line) + '\n';
        line.clear();
        while (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
      }
      line += unit;
      // A piece wider than a whole line is cut between its characters, as
      // late as fits but not before a closing mark.
      while (!fits(trimmedRight(line))) {
        std::vector<std::size_t> ends;  // where each character ends
        for (std::size_t i = 0; i < line.size();) {
          int n = 1;
          decode(line, i, n);
          i += static_cast<std::size_t>(n);
          // The first character is accepted even when it is too wide, so ends is never empty and
          // each cut removes something.
          if (!ends.empty() && !fits(line.substr(0, i))) break;
          ends.push_back(i);
        }
        std::size_t k = ends.size();
        auto closes = [&](std::size_t at) {
          int n = 1;
          Brk b = breakClass(decode(line, at, n));
          return b == Brk::Close || b == Brk::CloseNarrow;
        };
        while (k > 1 && ends[k - 1] < line.size() && closes(ends[k - 1])) --k;
        // With room for six equal characters, "abcdef," could be cut after "f", but the comma
        // would then start a line; k steps back and the cut gives "abcde" and "f,".
        std::size_t cut = ends[k - 1];
        // Nothing would remain after this cut, as with a single character wider than the line;
        // going on would loop for ever.
        if (cut >= line.size()) break;
        out += line.substr(0, cut) + '\n';
        line.erase(0, cut);
      }
    }
    out += trimmedRight(line);
    if (end == std::string::npos) break;
    out += '\n';
    // After a final newline pos equals the text's size, where substr still gives an empty string,
    // so the last line is empty.
    pos = end + 1;
  }
  return out;
}

// Texts already rendered keep their picture until a setter marks them dirty.
void setTextLanguage(const std::string& l) { lang() = l; }
const std::string& textLanguage() { return lang(); }

// Pointers from openFont() are dead after this, so none may be held across the call. The next use
// opens fonts afresh, including those that failed before.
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
  // Setting an equal value leaves dirty as it is, so repeating the same text every frame causes no
  // rendering.
  if (field == v) return;
  field = v;
  dirty = true;
}
}  // namespace

// A changed text changes its size: the groups above drop their bounds.
void Text::setText(const std::string& s) {
  // dirty_ stays set until ensure() runs, so several setters in a row cost one rendering.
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
  // Cleared before rendering, so text that yields no picture, such as an empty string, is not
  // tried again until something changes.
  dirty_ = false;
  std::string key = cacheKey(text_, font_, size_, wrap_, align_);
  // Null can only mean absent, because failed renderings are not put in the cache. renders_
  // therefore counts misses, not uses.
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
  // Centred or right-aligned text takes up at least its wrap width: a picture 60 wide with a wrap
  // of 100 reports 100 before scaling.
  if (wrap_ > 0 && align_ != TextAlign::Left) w = std::max(w, wrap_);
  return w * sx_;
}

double Text::height() const {
  ensure();
  if (tex_) return tex_->h * sy_;
  // Text without a picture still has the height of one line, so an empty label keeps its place in
  // a layout.
  TTF_Font* f = openFont(font_, text_, size_);
  return (f ? TTF_FontLineSkip(f) : size_) * sy_;
}

void Text::setWidth(double w) {
  // The scale is reset first so that width() gives the natural size: 120 set to 60 makes sx_ 0.5.
  // That factor, not the width, is what stays when the text changes later.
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
  // tw is the picture's own width and w the whole box. With 60 in a box of 100, centred text moves
  // right by 20 and right-aligned text by 40.
  double tw = tex_->w * sx_;
  // One line shown at well under its size: the picture of the size it shows.
  TextureRef tex = tex_;
  // Size 40 under a matrix scale of 0.5 shows at 20, which is below 40 * 0.8 = 32, so a picture
  // made at 20 is used. It is drawn into the same tw by h rectangle, so the layout does not
  // change.
  double shownSize = size_ * std::hypot(m.c, m.d) * sy_;
  if (wrap_ <= 0 && text_.find('\n') == std::string::npos && shownSize < size_ * 0.8 && shownSize >= 4) {
    long px = std::lround(shownSize);
    // The smaller picture is kept until the main picture or the rounded size changes. If it cannot
    // be made, the full-size picture is drawn instead.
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
      // A brightness of -0.3 leaves 0.7 of the colour; -1 or less gives black.
      float k = static_cast<float>(std::max(0.0, 1 + br));
      ec.r *= k;
      ec.g *= k;
      ec.b *= k;
    }
  }
  detail::drawTexture(r, tex->tex, tex->w, tex->h, nullptr, x0, y0, tw, h, m, ec, a, blendMode);
  if (br > 0) {
    // The second pass covers the same rectangle with the same alpha, so the added light follows
    // the glyphs and fades with them.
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

// Measures the text as a single unwrapped line at the rounded font size. Both results are 0 when
// no font opens.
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
