// Rich text: a text of words laid out in lines of a given width, one text
// object per word, with markers for line breaks and coloured words.
//
// Markers (plain character sequences): a space separates words; "%e" breaks
// the line (anywhere, also inside a word); "%y%", "%g%", "%b%", "%r%" turn
// colouring on in yellow, green, blue or red, or off again. Chinese and
// Japanese, written without spaces, break between characters where the
// language allows (platform::lineBreakUnits).
//
//   auto block = vm::tavikText().newText("Deal %y%6%y% damage.%eDraw a card.", 300, 14 * s, false, true);
//   parent->insert(block);  block->x = ...;
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/text.h"

namespace vm {

// One word of a block: a group at the word's centre holding its text.
class RichWord : public platform::Group {
 public:
  platform::TextRef dtxt;
  double w = 0, h = 0;
};
using RichWordRef = std::shared_ptr<RichWord>;

class RichTextBlock : public platform::Group {
 public:
  double w = 0;  // the width asked for
  double h = 0;  // lines x line height
  std::vector<RichWordRef> words;
  int lineCount = 0;
};
using RichTextRef = std::shared_ptr<RichTextBlock>;

class TavikText {
 public:
  // A new block, not inserted anywhere. width and size in content units;
  // lining spreads each line's words over the width, centering centres each
  // line.
  RichTextRef newText(const std::string& text, double width, double size, bool lining, bool centering) const;
};

TavikText& tavikText();

}  // namespace vm
