// The language flags of the flag picker, "gfx/langs/lang_<id>.png": our own
// simple drawings in the colours each language is known by, 52 x 36 (twice
// the design size), with a dark rim and rounded corners.
#include <cmath>
#include <functional>
#include <string>

#include "kit.h"

namespace resgen {
namespace {

// Each language has a lambda that paints a plain rectangular flag on a full-size canvas. save()
// supplies that canvas, then cuts the corners, adds the rim and the light and writes the picture,
// so the finish is the same for all flags. Later shapes cover earlier ones, so the order of calls
// within a lambda is part of the picture. Many positions are plain pixel numbers, so changing the
// size here does not rescale the emblems.
constexpr int W = 52, H = 36;

void hBands(Canvas& c, std::initializer_list<unsigned> cols) {
  int n = static_cast<int>(cols.size()), i = 0;
  for (unsigned col : cols) {
    // A band ends on the very row where the next begins and the last ends at H, so rounding leaves
    // no gap.
    int y0 = H * i / n, y1 = H * (i + 1) / n;
    c.fillRect(0, y0, W, y1 - y0, rgb(col));
    ++i;
  }
}

void vBands(Canvas& c, std::initializer_list<unsigned> cols) {
  int n = static_cast<int>(cols.size()), i = 0;
  for (unsigned col : cols) {
    // Same edge rule as in hBands: three bands in 52 px get the edges 0, 17, 34 and 52, so the
    // last is one pixel wider.
    int x0 = W * i / n, x1 = W * (i + 1) / n;
    c.fillRect(x0, 0, x1 - x0, H, rgb(col));
    ++i;
  }
}

void star(Canvas& c, double cx, double cy, double r, Rgba col, double turn = 0) {
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k < 10; ++k) {
    // Ten corners 36 degrees apart, starting straight up since y grows downwards; even ones lie on
    // the outer radius, odd ones at 0.42 of it. The turn is in radians.
    double a = -M_PI / 2 + turn + k * M_PI / 5;
    double rr = k % 2 ? r * 0.42 : r;
    pts.emplace_back(cx + std::cos(a) * rr, cy + std::sin(a) * rr);
  }
  c.fillPolygon(pts, col);
}

// The light's alpha falls from 24 on row 2 to 6 on row 11; with H of 48 or more it would drop
// below zero and wrap to nearly opaque white.
void save(const std::string& id, const std::function<void(Canvas&)>& draw) {
  Canvas body(W, H, rgb(0xffffff));
  draw(body);
  // Round the corners and put a dark rim around the flag.
  Canvas out(W, H);
  out.fillRoundRect(0, 0, W, H, 5, rgb(0x15121a));
  Canvas inner(W, H);
  inner.fillRoundRect(2, 2, W - 4, H - 4, 4, {255, 255, 255, 255});
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Rgba m = inner.get(x, y);
      if (!m.a) continue;
      Rgba b = body.get(x, y);
      // The flag takes the mask's alpha, so partly covered corner pixels mix with the rim colour
      // already in the output.
      b.a = m.a;
      out.blend(x, y, b);
    }
  // A soft light from the top left.
  for (int y = 2; y < H / 3; ++y)
    for (int x = 2; x < W - 2; ++x)
      if (out.get(x, y).a) out.blend(x, y, {255, 255, 255, static_cast<std::uint8_t>(28 - y * 2)});
  savePng(out, "gfx/langs/lang_" + id + ".png");
}

void makeFlags() {
  save("en", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0x1f3a7a));
    c.line(0, 0, W, H, 8, rgb(0xffffff));
    c.line(W, 0, 0, H, 8, rgb(0xffffff));
    c.line(0, 0, W, H, 3, rgb(0xc8202f));
    c.line(W, 0, 0, H, 3, rgb(0xc8202f));
    // The upright cross comes after both diagonals to cover their crossing; its red bars are half
    // as wide as the white, leaving 3 px of white on either side.
    c.fillRect(W / 2 - 6, 0, 12, H, rgb(0xffffff));
    c.fillRect(0, H / 2 - 6, W, 12, rgb(0xffffff));
    c.fillRect(W / 2 - 3, 0, 6, H, rgb(0xc8202f));
    c.fillRect(0, H / 2 - 3, W, 6, rgb(0xc8202f));
  });
  save("fr", [](Canvas& c) { vBands(c, {0x1f3f9a, 0xffffff, 0xd9283a}); });
  save("es", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0xc8202f));
    c.fillRect(0, H / 4, W, H / 2, rgb(0xf4c20d));
    c.fillRoundRect(12, 13, 8, 10, 2, rgb(0xa8322a));
  });
  save("de", [](Canvas& c) { hBands(c, {0x1b1b1b, 0xd0202a, 0xf2c20f}); });
  save("ko", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0xffffff));
    double cx = W / 2.0, cy = H / 2.0, r = 9;
    c.fillCircle(cx, cy, r, rgb(0x2a4fa8));
    // The red upper half with the two small circles of the sign.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= r * r && dy < 0) c.set(x, y, rgb(0xc8202f));
      }
    // Two discs of half the radius, drawn over the finished halves, bend the straight divide into
    // an S.
    c.fillCircle(cx - r / 2, cy, r / 2, rgb(0xc8202f));
    c.fillCircle(cx + r / 2, cy, r / 2, rgb(0x2a4fa8));
    for (int k = 0; k < 4; ++k) {
      double sx = k % 2 ? W - 9 : 9, sy = k < 2 ? 8 : H - 8;
      for (int b = -1; b <= 1; ++b) c.line(sx - 4, sy + b * 2.5, sx + 4, sy + b * 2.5, 1.4, rgb(0x1b1b1b));
    }
  });
  save("jp", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0xffffff));
    c.fillCircle(W / 2.0, H / 2.0, 10, rgb(0xc8202f));
  });
  save("pt", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0xd0202a));
    c.fillRect(0, 0, W * 2 / 5, H, rgb(0x1f7a36));
    c.fillCircle(W * 2 / 5.0, H / 2.0, 8, rgb(0xf2c20f));
    c.fillCircle(W * 2 / 5.0, H / 2.0, 5, rgb(0xd0202a));
    c.fillRoundRect(W * 2 / 5 - 3, H / 2 - 3, 6, 7, 1, rgb(0xffffff));
  });
  save("pl", [](Canvas& c) { hBands(c, {0xffffff, 0xd4213d}); });
  save("ru", [](Canvas& c) { hBands(c, {0xffffff, 0x1f4fb0, 0xd52b1e}); });
  save("zh_cn", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0xd52b1e));
    star(c, 11, 11, 6.5, rgb(0xffd200));
    star(c, 21, 5, 2.2, rgb(0xffd200), 0.4);
    star(c, 24, 10, 2.2, rgb(0xffd200), 0.2);
    star(c, 24, 16, 2.2, rgb(0xffd200), -0.1);
    star(c, 21, 21, 2.2, rgb(0xffd200), -0.4);
  });
  save("zh_tw", [](Canvas& c) {
    c.fillRect(0, 0, W, H, rgb(0xd52b1e));
    c.fillRect(0, 0, W / 2, H / 2, rgb(0x1f3f9a));
    double cx = W / 4.0, cy = H / 4.0;
    for (int k = 0; k < 12; ++k) {
      double a = k * M_PI / 6;
      c.fillPolygon({{cx + std::cos(a) * 7, cy + std::sin(a) * 7},
                     {cx + std::cos(a + 0.3) * 3.5, cy + std::sin(a + 0.3) * 3.5},
                     {cx + std::cos(a - 0.3) * 3.5, cy + std::sin(a - 0.3) * 3.5}},
                    rgb(0xffffff));
    }
    // This disc hides the inner ends of the rays at radius 3.5; the smaller white one then leaves
    // a thin blue ring between them and the centre.
    c.fillCircle(cx, cy, 3.6, rgb(0x1f3f9a));
    c.fillCircle(cx, cy, 2.9, rgb(0xffffff));
  });
}

}  // namespace

RESGEN_FAMILY("flags", makeFlags);

}  // namespace resgen
