// Text objects over SDL2_ttf. UTF-8 with Latin, Cyrillic and CJK: texts
// whose characters the language font lacks (Chinese, Japanese, Korean) are
// drawn with the CJK font. A text is rendered to a texture once and again
// only when its text, font, size, wrap width or alignment changes (its colour
// is a tint, no re-render). "\n" breaks lines; with a wrap width, long lines
// break at spaces too, and texts in Chinese or Japanese between characters
// (see lineBreakUnits).
//
//   auto t = vm::platform::newText(parent, "Hello", 640, 360, "main", 24);
//   t->setFillColor(1, 1, 0);
//   double w = t->width();   // measured size in content units
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace vm::platform {

enum class TextAlign { Left, Center, Right };

// Fonts by name. "main" and "numbers" start as Noto Sans, "cjk" as
// WenQuanYi Micro Hei. registerFont points a name at a font file
// (absolute, or in the resources).
void registerFont(const std::string& name, const std::string& path);
std::string fontPath(const std::string& name);
// The language of the texts ("en", "ru", "zh", "ja", "ko" ...): for
// Chinese, Japanese and Korean every text uses the CJK font.
void setTextLanguage(const std::string& lang);
const std::string& textLanguage();

class Text : public DisplayObject {
 public:
  Text() : DisplayObject(Kind::Text) {}
  ~Text() override;
  void setText(const std::string& s);
  const std::string& text() const { return text_; }
  void setFont(const std::string& name);
  const std::string& font() const { return font_; }
  void setSize(double size);
  double size() const { return size_; }
  // 0 = no wrapping (lines break only at "\n").
  void setWrapWidth(double w);
  double wrapWidth() const { return wrap_; }
  void setAlign(TextAlign a);
  TextAlign align() const { return align_; }

  double width() const override;
  double height() const override;
  void setWidth(double w) override;    // scales the text to the width
  void setHeight(double h) override;
  Bounds localBounds() const override;
  void draw(SDL_Renderer* r, const Affine& m, float alpha) override;
  // How many times the texture was made (tests, benchmarks).
  int renders() const { return renders_; }
  TextureRef texture() const;
  // The picture the last draw used: a one-line text shown at well under
  // its size is drawn from a picture made at the size it shows (small
  // glyphs made for their size read better than a large picture scaled
  // down); it fills the same rectangle, so the text's measures stay.
  TextureRef shownTexture() const { return shown_ ? shown_ : tex_; }

 private:
  void ensure() const;
  std::string text_, font_ = "main";
  double size_ = 16, wrap_ = 0;
  TextAlign align_ = TextAlign::Left;
  mutable TextureRef tex_;
  mutable bool dirty_ = true;
  mutable int renders_ = 0;
  TextureRef shown_;            // the picture of the shown size, while one is used
  std::weak_ptr<Texture> shownFor_;  // the picture of the text's own size it was made for
  long shownPx_ = 0;
  double sx_ = 1, sy_ = 1;  // from setWidth/setHeight
};

TextRef newText(const GroupRef& parent, const std::string& text, double x, double y,
                const std::string& font = "main", double size = 16, double wrapWidth = 0,
                TextAlign align = TextAlign::Left);

// Line breaking. Chinese and Japanese are written without blanks, so a
// line may break between their characters, but never before closing
// punctuation, small kana or the long-vowel mark, and never after an opening
// bracket; elsewhere (Latin, Cyrillic, Korean, digits) lines break after
// blanks only. The pieces between the places a line may break, in order
// (joined they give the text back; a blank stays with the piece before it).
std::vector<std::string> lineBreakUnits(const std::string& text);
// Whether the text holds Chinese, Japanese or Korean characters (such texts
// take the CJK font and break by lineBreakUnits).
bool hasCjkText(const std::string& text);
// The text with a line break wherever a line would pass width (the units of
// font and size): at the places lineBreakUnits allows, and inside a piece
// that is wider than a whole line. Blanks at the ends of lines are dropped.
std::string breakLines(const std::string& text, const std::string& font, double size, double width);

// Measures without making an object.
void measureText(const std::string& text, const std::string& font, double size, double& w, double& h);
// Closes the fonts (shutdown, tests).
void closeFonts();

}  // namespace vm::platform
