/*
 * Turns a marked-up string into a group of separately placed words, in two passes. The first cuts
 * the text at blanks, colour markers and line breaks and puts each piece at a running pen
 * position, wrapping when the width is used up. The second goes over the finished lines and moves
 * their words to spread or centre them. Layout carries the pen, the current colour and the lines
 * between the steps, so a colour turned on in one word lasts over the following ones.
 */
#include "framework/tavikText.h"

#include <cmath>
#include <string_view>

#include "framework/buildflags.h"
#include "framework/tavikHints.h"
#include "framework/tavikScale.h"

namespace vm {

namespace {

struct Rgb {
  float r, g, b;
};
constexpr Rgb kWhite{1, 1, 1};

struct Marker {
  const char* text;
  Rgb colour;
};
// The table's order matters: newText takes the first marker here that occurs in a word.
constexpr Marker kMarkers[] = {
    {"%y%", {1, 1, 0}}, {"%g%", {0, 1, 0}}, {"%b%", {0, 0.5f, 1}}, {"%r%", {1, 0, 0}}};

// Cuts s at every occurrence of sep; empty pieces are kept.
std::vector<std::string> cutAll(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + sep.size();
  }
}

// putWord writes to lines.back(), so the first line has to be added before anything is placed.
struct Layout {
  double width, size, lineH, gap;
  std::string font;
  RichTextRef block;
  bool colouring = false;
  Rgb colour = kWhite;
  double penX = 0, y = 0;
  std::vector<std::vector<RichWordRef>> lines;

  void newLine() {
    penX = 0;
    y += lineH;
    lines.emplace_back();
  }

  void place(const std::string& piece) {
    if (piece.empty()) return;
    if (piece.find("%e") != std::string::npos) {
      auto parts = cutAll(piece, "%e");
      for (std::size_t i = 0; i < parts.size(); ++i) {
        // The parts hold no "%e" any more, so this goes one level deep. The line breaks fall
        // between parts only, not after the last.
        place(parts[i]);
        if (i + 1 < parts.size()) newLine();
      }
      return;
    }
    if (platform::hasCjkText(piece)) {
      placeUnbroken(piece);
      return;
    }
    putWord(piece);
  }

  // Chinese and Japanese run on without blanks: as much of the piece as fits
  // the line goes into one word, the rest onto the next lines, broken where
  // the language allows.
  void placeUnbroken(const std::string& piece) {
    auto units = platform::lineBreakUnits(piece);
    auto widthOf = [&](const std::string& s) {
      double w = 0, h = 0;
      platform::measureText(s, font, size, w, h);
      return w;
    };
    std::size_t i = 0;
    // Each round either places at least one unit or moves to a fresh line, where the next round
    // places one, so the loop ends.
    while (i < units.size()) {
      std::string chunk;
      std::size_t j = i;
      while (j < units.size() && penX + widthOf(chunk + units[j]) + gap <= width) chunk += units[j++];
      if (chunk.empty()) {
        if (penX > 0) {
          newLine();
          continue;
        }
        chunk = units[j++];  // wider than a whole line: it overflows alone
      }
      putWord(chunk);
      i = j;
      // No break follows the last chunk, so the next word goes on beside it.
      if (i < units.size()) newLine();
    }
  }

  void putWord(const std::string& piece) {
    auto word = std::make_shared<RichWord>();
    word->dtxt = platform::newText(word, piece, 0, 0, font, size);
    word->dtxt->setFillColor(colour.r, colour.g, colour.b);
    word->w = word->dtxt->width();
    word->h = word->dtxt->height();
    // The gap after the word must fit too: at width 300 and gap 4, a word of 50 at pen 250 comes
    // to 304 and wraps.
    if (penX + word->w + gap > width) newLine();
    // A word is positioned by its centre, hence half its width is added to the pen.
    word->x = penX + word->w / 2;
    word->y = y;
    block->insert(word);
    block->words.push_back(word);
    lines.back().push_back(word);
    penX += word->w + gap;
  }
};

}  // namespace

RichTextRef TavikText::newText(const std::string& text, double width, double size, bool lining,
                               bool centering) const {
  Layout L;
  L.width = width;
  L.size = size;
  L.lineH = std::floor(size * 5 / 4);
  L.gap = size / 4;
  L.font = mainFont();
  L.block = std::make_shared<RichTextBlock>();
  L.block->w = width;
  L.y = L.lineH;
  L.lines.emplace_back();

  for (const std::string& word : cutAll(text, " ")) {
    if (word.empty()) continue;
    const Marker* m = nullptr;
    for (const Marker& k : kMarkers)
      if (word.find(k.text) != std::string::npos) {
        m = &k;
        break;
      }
    if (!m) {
      L.place(word);
      continue;
    }
    // Each marker between two pieces flips the colouring: "%y%6%y%" gives "", "6" and "", so
    // yellow goes on before the 6 and off after it, and place skips the empty pieces.
    auto pieces = cutAll(word, m->text);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      L.place(pieces[i]);
      if (i + 1 < pieces.size()) {
        L.colouring = !L.colouring;
        L.colour = L.colouring ? m->colour : kWhite;
      }
    }
  }

  for (auto& line : L.lines) {
    if (line.empty()) continue;
    double sum = 0;
    for (auto& w : line) sum += w->w;
    double n = static_cast<double>(line.size());
    double gap = size / 4;
    // Dividing by n and not n - 1 leaves one gap over, which centring splits between both ends:
    // three words of 240 in all at width 300 get gaps of 20, and x starts at (300 - 240 - 40) / 2
    // = 10.
    if (lining) gap = (width - sum) / n;
    double x = 0;
    if (centering) x = (width - sum - gap * (n - 1)) / 2;
    // A line with few words would be torn apart by very wide gaps, so without centring it keeps
    // the positions of the first pass.
    if (gap < 30 * scaleGraphics || centering)
      for (auto& w : line) {
        w->x = x + w->w / 2;
        x += w->w + gap;
      }
  }
  L.block->lineCount = static_cast<int>(L.lines.size());
  L.block->h = L.lines.size() * L.lineH;

  if (build().options_debug && L.lines.size() > 0) {
    auto a = platform::newLine(L.block, 0, L.lineH, width, L.block->h);
    auto b = platform::newLine(L.block, width, L.lineH, 0, L.block->h);
    for (auto& l : {a, b}) {
      l->strokeWidth = 3;
      l->alpha = 0.5;
    }
  }
  return L.block;
}

TavikText& tavikText() {
  static TavikText t;
  return t;
}

}  // namespace vm
