/*
 * Turns a set of drawn frames into one packed texture with a JSON descriptor, and draws pictures
 * through an affine transform. writeSheet sorts the frames, trims each to its visible pixels,
 * stores equal pictures once, places them on shelves, then writes the PNG and the descriptor. The
 * descriptor keeps each frame's trim offset and full box size, so a reader can put the trimmed
 * picture back where it was drawn. The texture goes out as a palette PNG when its colours fit and
 * through savePng otherwise. drawXform stands apart from the packing and works on the canvases it
 * is given.
 */
#include "sheetpack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "art/recolour.h"

namespace resgen {
namespace {

struct Trim {
  int x0, y0, x1, y1;  // inclusive; x1 < x0 when empty
};

Trim trimOf(const Canvas& c) {
  Trim t;
  // The corners are inclusive, so all zeros means the single pixel at (0, 0). Cropping then gives
  // a 1 x 1 picture and never an empty one.
  if (!c.alphaBox(0, t.x0, t.y0, t.x1, t.y1)) t = {0, 0, 0, 0};  // an empty frame keeps one pixel
  return t;
}

Canvas crop(const Canvas& c, const Trim& t) { return c.cropped(t.x0, t.y0, t.x1 - t.x0 + 1, t.y1 - t.y0 + 1); }

// Rounds before clamping, so 127.5 becomes 128 and a brightened 300 stays at 255 instead of
// wrapping.
std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A palette PNG (colour type 3 with per-entry opacity) when the picture has
// at most 256 colours: a third of the bytes and quicker to load. Written by
// hand because the image library does not keep palette opacity.
bool savePaletted(const Canvas& c, const std::string& path) {
  std::map<std::uint32_t, int> index;
  std::vector<std::uint32_t> colours;
  auto key = [&](int x, int y) {
    Rgba p = c.get(x, y);
    // Clear pixels share key 0 whatever colour they carry, so they use one palette entry. No
    // visible pixel can have key 0, because its alpha fills the low byte.
    if (!p.a) return std::uint32_t(0);
    return (std::uint32_t(p.r) << 24) | (std::uint32_t(p.g) << 16) | (std::uint32_t(p.b) << 8) | p.a;
  };
  // Entry 0 is reserved for clear pixels even when there are none, which leaves room for 255
  // visible colours.
  index[0] = 0;
  colours.push_back(0);
  for (int y = 0; y < c.h(); ++y)
    for (int x = 0; x < c.w(); ++x) {
      std::uint32_t k = key(x, y);
      if (index.count(k)) continue;
      // A 257th entry would not fit in a one-byte index. Nothing has been written yet, so the
      // caller is free to save the picture another way.
      if (colours.size() == 256) return false;
      index[k] = static_cast<int>(colours.size());
      colours.push_back(k);
    }
  std::string raw;
  raw.reserve(std::size_t(c.w() + 1) * c.h());
  for (int y = 0; y < c.h(); ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < c.w(); ++x) raw.push_back(static_cast<char>(index[key(x, y)]));
  }
  // compressBound gives the worst case; compress2 then sets zlen to the real length, and the
  // buffer is cut to it.
  uLongf zlen = compressBound(raw.size());
  std::string z(zlen, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  z.resize(zlen);
  std::string png = "\x89PNG\r\n\x1a\n";
  auto be32 = [](std::string& o, std::uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) o.push_back(static_cast<char>((v >> sh) & 255));
  };
  // The length counts the data alone, while the checksum covers the type and the data, as PNG
  // requires.
  auto chunk = [&](const char* type, const std::string& data) {
    be32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string ihdr;
  be32(ihdr, static_cast<std::uint32_t>(c.w()));
  be32(ihdr, static_cast<std::uint32_t>(c.h()));
  // The explicit length is needed because the text holds zero bytes, at which a plain literal
  // would end.
  ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter set, no interlace
  std::string plte, trns;
  for (std::uint32_t k : colours) {
    plte.push_back(static_cast<char>(k >> 24));
    plte.push_back(static_cast<char>(k >> 16));
    plte.push_back(static_cast<char>(k >> 8));
    trns.push_back(static_cast<char>(k & 255));
  }
  chunk("IHDR", ihdr);
  chunk("PLTE", plte);
  chunk("tRNS", trns);
  chunk("IDAT", z);
  chunk("IEND", "");
  saveText(png, path);
  return true;
}

}  // namespace

Canvas writeSheet(std::vector<SheetFrame> frames, const std::string& path, int pad, int contentScale) {
  // From here on frames keeps its order: refs is filled in step with it, and the descriptor loop
  // pairs the two by index.
  std::sort(frames.begin(), frames.end(), [](const SheetFrame& a, const SheetFrame& b) { return a.name < b.name; });
  struct Unique {
    Canvas img;
    int x = 0, y = 0;
  };
  std::vector<Unique> uniq;
  std::map<std::vector<std::uint8_t>, std::size_t> seen;  // pixels + size -> unique index
  struct Ref {
    std::size_t u;
    Trim t;
    int boxW, boxH;
  };
  std::vector<Ref> refs;
  for (const auto& f : frames) {
    Trim t = trimOf(f.box);
    Canvas img = crop(f.box, t);
    std::vector<std::uint8_t> key = img.pixels();
    // Pixel bytes alone cannot tell a 2 x 3 picture from a 3 x 2 one, as both have 24 bytes.
    // Adding the width settles it, since the height follows from the byte count.
    key.push_back(static_cast<std::uint8_t>(img.w() & 255));
    key.push_back(static_cast<std::uint8_t>(img.w() >> 8));
    auto it = seen.find(key);
    std::size_t u;
    if (it == seen.end()) {
      u = uniq.size();
      seen.emplace(std::move(key), u);
      uniq.push_back({std::move(img)});
    } else {
      u = it->second;
    }
    // The trim belongs to the frame, not to the shared picture, so two frames with the same pixels
    // at different places in their boxes share one rectangle but keep their own offsets.
    refs.push_back({u, t, f.box.w(), f.box.h()});
  }
  // Shelf packing, tallest first, into a width near the square root of the area.
  std::vector<std::size_t> order(uniq.size());
  long area = 0;
  int widest = 1;
  for (std::size_t i = 0; i < uniq.size(); ++i) {
    order[i] = i;
    area += long(uniq[i].img.w() + pad) * (uniq[i].img.h() + pad);
    widest = std::max(widest, uniq[i].img.w() + pad);
  }
  // A stable sort keeps pictures of equal height in first-seen order, so the layout is the same on
  // every run.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return uniq[a].img.h() > uniq[b].img.h();
  });
  // The 1.08 leaves some slack for shelves that do not fill up: an area of 1000 gives 31.6 * 1.08,
  // rounded up to 35. The width is at least that of the widest picture, so each one fits on a
  // fresh shelf.
  int width = std::max(widest, int(std::ceil(std::sqrt(double(area)) * 1.08)));
  int x = 0, y = 0, shelf = 0;
  for (std::size_t i : order) {
    auto& u = uniq[i];
    // The padding to the right is not counted, so a picture may end at the texture's edge. With
    // width 35 and pad 2, a 13 wide picture fits after a 20 wide one (22 + 13 = 35), while a 14
    // wide one starts a new shelf.
    if (x + u.img.w() > width) {
      x = 0;
      y += shelf + pad;
      shelf = 0;
    }
    u.x = x;
    u.y = y;
    x += u.img.w() + pad;
    shelf = std::max(shelf, u.img.h());
  }
  int height = y + shelf;
  // With no frames the height is 0, and the texture becomes one clear pixel.
  Canvas tex(width, std::max(1, height));
  for (const auto& u : uniq)
    for (int j = 0; j < u.img.h(); ++j)
      for (int i = 0; i < u.img.w(); ++i) tex.set(u.x + i, u.y + j, u.img.get(i, j));

  nlohmann::ordered_json doc;
  const int cs = contentScale;
  doc["sheetContentWidth"] = tex.w() * cs;
  doc["sheetContentHeight"] = tex.h() * cs;
  auto& list = doc["frames"] = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Ref& r = refs[k];
    const auto& u = uniq[r.u];
    nlohmann::ordered_json f;
    f["name"] = frames[k].name;
    f["x"] = u.x * cs;
    f["y"] = u.y * cs;
    f["width"] = u.img.w() * cs;
    f["height"] = u.img.h() * cs;
    // Where the trimmed picture sat inside its box; the two sizes below are those of the untrimmed
    // box.
    f["sourceX"] = r.t.x0 * cs;
    f["sourceY"] = r.t.y0 * cs;
    f["sourceWidth"] = r.boxW * cs;
    f["sourceHeight"] = r.boxH * cs;
    list.push_back(std::move(f));
  }
  if (!savePaletted(tex, path + ".png")) savePng(tex, path + ".png");
  saveText(doc.dump() + "\n", path + ".json");
  return tex;
}

void drawXform(Canvas& dst, const Canvas& src, const Xform& t) {
  double a = t.angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  // Forward: p = src - anchor; q = R * S * Shear * p; dst = q + d.
  // Bounding box of the transformed source corners.
  auto fwd = [&](double px, double py) {
    px -= t.ax;
    py -= t.ay;
    px += t.shear * py;
    px *= t.sx;
    py *= t.sy;
    return std::pair<double, double>{ca * px - sa * py + t.dx, sa * px + ca * py + t.dy};
  };
  double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
  for (auto [cx, cy] : {fwd(0, 0), fwd(src.w(), 0), fwd(0, src.h()), fwd(src.w(), src.h())}) {
    minx = std::min(minx, cx);
    maxx = std::max(maxx, cx);
    miny = std::min(miny, cy);
    maxy = std::max(maxy, cy);
  }
  // One extra pixel on each side leaves room for the soft edge of bilinear sampling, and the
  // clipping keeps the loops inside dst.
  int x0 = std::max(0, int(std::floor(minx)) - 1), x1 = std::min(dst.w() - 1, int(std::ceil(maxx)) + 1);
  int y0 = std::max(0, int(std::floor(miny)) - 1), y1 = std::min(dst.h() - 1, int(std::ceil(maxy)) + 1);
  // The inverse mapping divides by both scales, so a picture squashed to nothing is not drawn.
  if (std::abs(t.sx) < 1e-6 || std::abs(t.sy) < 1e-6) return;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Inverse mapping of the pixel centre.
      double qx = x + 0.5 - t.dx, qy = y + 0.5 - t.dy;
      // Undoes the forward steps in reverse order: rotation, scale, then shear. The shear needs py
      // already unscaled, so these lines cannot be swapped.
      double px = ca * qx + sa * qy, py = -sa * qx + ca * qy;
      px /= t.sx;
      py /= t.sy;
      px -= t.shear * py;
      // Goes from pixel centres back to indices. Without a transform, target pixel 0 gives 0.5 -
      // 0.5 = 0 and samples source pixel 0 exactly, with no blur.
      px += t.ax - 0.5;
      py += t.ay - 0.5;
      if (t.nearest) {
        Rgba c = src.get(int(std::floor(px + 0.5)), int(std::floor(py + 0.5)));
        if (!c.a) continue;
        Rgba o{clamp8(c.r * t.bright), clamp8(c.g * t.bright), clamp8(c.b * t.bright), clamp8(c.a * t.alpha)};
        dst.blend(x, y, o);
        continue;
      }
      int ix = int(std::floor(px)), iy = int(std::floor(py));
      double fx = px - ix, fy = py - iy;
      double r = 0, g = 0, b = 0, al = 0;
      // Bit 0 of k picks the left or right neighbour and bit 1 the upper or lower; the four
      // weights add up to 1. At the borders these indices can lie outside src, so get has to
      // accept them.
      for (int k = 0; k < 4; ++k) {
        int sx = ix + (k & 1), sy = iy + (k >> 1);
        double w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        Rgba c = src.get(sx, sy);
        // Colour is weighted by alpha so that clear neighbours do not darken the edges. Halfway
        // between opaque red and a clear pixel, al is 127.5 and r / al is still 255.
        double ca2 = c.a * w;
        r += c.r * ca2;
        g += c.g * ca2;
        b += c.b * ca2;
        al += ca2;
      }
      // Drops pixels too faint to show and also keeps the divisions below away from zero.
      if (al <= 0.5) continue;
      Rgba o{clamp8(r / al * t.bright), clamp8(g / al * t.bright), clamp8(b / al * t.bright), clamp8(al * t.alpha)};
      dst.blend(x, y, o);
    }
}

void hueRotate(Canvas& c, double degrees) { vm::art::hueRotatePixels(c.pixels(), degrees); }

void saturate(Canvas& c, double f) { vm::art::saturatePixels(c.pixels(), f); }

}  // namespace resgen
