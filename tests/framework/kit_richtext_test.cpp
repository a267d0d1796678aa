// The rich text block: line breaks, colour markers and the two layout
// passes (lining and centring).
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "framework/tavikScale.h"
#include "framework/tavikText.h"
#include "support/testkit.h"

namespace {

struct Colour {
  float r, g, b;
  bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr Colour W{1, 1, 1}, Y{1, 1, 0}, G{0, 1, 0}, B{0, 0.5f, 1}, R{1, 0, 0};

std::vector<std::string> words(const vm::RichTextRef& t) {
  std::vector<std::string> out;
  for (auto& w : t->words) out.push_back(w->dtxt->text());
  return out;
}
std::vector<int> lineOf(const vm::RichTextRef& t, double size) {
  double lh = std::floor(size * 5 / 4);
  std::vector<int> out;
  for (auto& w : t->words) out.push_back(static_cast<int>(std::lround(w->y / lh)));
  return out;
}
Colour colourOf(const vm::RichWordRef& w) {
  auto c = w->dtxt->fillColor();
  return {c.r, c.g, c.b};
}

TEST(RichText, BreaksAndColoursFollowTheMarkers) {
  vmtest::Kit kit;
  vm::scaleGraphics = 2;
  const double size = 20;
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::vector<int> lines;
    std::vector<Colour> colours;
    int lineCount;
  } cases[] = {
      {"one%etwo", {"one", "two"}, {1, 2}, {W, W}, 2},
      {"one %e two", {"one", "two"}, {1, 2}, {W, W}, 2},
      {"one%e%etwo", {"one", "two"}, {1, 3}, {W, W}, 3},
      {"%y%gold%y% next", {"gold", "next"}, {1, 1}, {Y, W}, 1},
      {"%y%three gold words%y% plain", {"three", "gold", "words", "plain"}, {1, 1, 1, 1}, {Y, Y, Y, W}, 1},
      // A green marker after a yellow one turns colouring off.
      {"%y%one %g%two", {"one", "two"}, {1, 1}, {Y, W}, 1},
      // Only the first kind in a word is handled; the others show as text.
      {"%y%a%g%b%y%", {"a%g%b"}, {1}, {Y}, 1},
      {"%b%blue%b% %r%red%r%", {"blue", "red"}, {1, 1}, {B, R}, 1},
      {"%g%green%estill%g% white", {"green", "still", "white"}, {1, 2, 2}, {G, G, W}, 2},
      {"  spaced    out  ", {"spaced", "out"}, {1, 1}, {W, W}, 1},
      {"", {}, {}, {}, 1},
  };
  for (auto& c : cases) {
    auto t = vm::tavikText().newText(c.text, 1000, size, false, false);
    EXPECT_EQ(words(t), c.words) << c.text;
    EXPECT_EQ(lineOf(t, size), c.lines) << c.text;
    for (std::size_t i = 0; i < t->words.size() && i < c.colours.size(); ++i)
      EXPECT_TRUE(colourOf(t->words[i]) == c.colours[i]) << c.text << " word " << i;
    EXPECT_EQ(t->lineCount, c.lineCount) << c.text;
    EXPECT_DOUBLE_EQ(t->h, c.lineCount * std::floor(size * 5 / 4)) << c.text;
    EXPECT_DOUBLE_EQ(t->w, 1000);
  }
}

TEST(RichText, WrappingLiningAndCentring) {
  vmtest::Kit kit;
  vm::scaleGraphics = 2;
  const double size = 20, gap = 5;
  auto probe = vm::tavikText().newText("wide", 1000, size, false, false);
  double ww = probe->words[0]->w;

  // A word wider than the width minus a gap leaves the first line empty.
  auto narrow = vm::tavikText().newText("wide", ww + gap - 1, size, false, false);
  EXPECT_EQ(lineOf(narrow, size), (std::vector<int>{2}));
  EXPECT_EQ(narrow->lineCount, 2);

  // Three words to a line: "wide wide wide | wide".
  double width = 3 * (ww + gap) + 1;
  auto plain = vm::tavikText().newText("wide wide wide wide", width, size, false, false);
  EXPECT_EQ(lineOf(plain, size), (std::vector<int>{1, 1, 1, 2}));
  EXPECT_DOUBLE_EQ(plain->words[0]->x, ww / 2);
  EXPECT_DOUBLE_EQ(plain->words[1]->x, ww + gap + ww / 2);

  // Lining spreads a full line; the short last line would get a gap of 30 x
  // scale or more, so it stays left-aligned.
  auto lined = vm::tavikText().newText("wide wide wide wide", width, size, true, false);
  double spread = (width - 3 * ww) / 3;
  EXPECT_NEAR(lined->words[1]->x - lined->words[0]->x, ww + spread, 1e-9);
  EXPECT_DOUBLE_EQ(lined->words[3]->x, ww / 2);

  // Centring centres every line; with lining too, lines are spread and centred.
  auto centred = vm::tavikText().newText("wide wide wide wide", width, size, false, true);
  EXPECT_NEAR(centred->words[3]->x, width / 2, 1e-9);
  auto both = vm::tavikText().newText("wide wide wide wide", width, size, true, true);
  EXPECT_NEAR(both->words[3]->x, width / 2, 1e-9);
  EXPECT_NEAR(both->words[1]->x - both->words[0]->x, ww + spread, 1e-9);
}

// Japanese and Chinese have no blanks: a piece runs on to the end of the line
// and goes on in the next, broken between characters but never before a
// closing mark; a coloured number stays its own word.
TEST(RichText, CjkTextRunsOnAndBreaksBetweenCharacters) {
  vmtest::Kit kit;
  vm::scaleGraphics = 2;
  const double size = 20, width = 150;
  const std::string text = "ターン開始時、すべての敵に%y%6%y%ダメージを与え、カードを1枚引く。";
  auto t = vm::tavikText().newText(text, width, size, false, false);
  EXPECT_GE(t->lineCount, 3);
  std::string joined;
  std::map<int, double> lineWidth;
  auto lines = lineOf(t, size);
  for (std::size_t i = 0; i < t->words.size(); ++i) {
    const auto& w = t->words[i];
    joined += w->dtxt->text();
    lineWidth[lines[i]] = std::max(lineWidth[lines[i]], w->x + w->w / 2);
    for (const char* p : {"、", "。", "ー"}) EXPECT_NE(w->dtxt->text().rfind(p, 0), 0u) << w->dtxt->text();
    EXPECT_TRUE(colourOf(w) == (w->dtxt->text() == "6" ? Y : W)) << w->dtxt->text();
  }
  EXPECT_EQ(joined, "ターン開始時、すべての敵に6ダメージを与え、カードを1枚引く。");
  for (auto& [line, right] : lineWidth) EXPECT_LE(right, width) << "line " << line;
}

}  // namespace
