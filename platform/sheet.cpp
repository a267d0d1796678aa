/*
 * Turns JSON descriptors into sorted frame tables, joins them to textures, and shows their frames
 * as still images or timed animations. Descriptor text becomes a shared SheetData, an ImageSheet
 * pairs it with a texture, and an Image or Sprite keeps that texture while only its source
 * rectangle changes. Parsed descriptors stay in a process-wide cache, so sheets loaded from one
 * path share one table. A sprite counts frames within its sequence and translates them to sheet
 * numbers when it shows one; play() registers an animator that feeds the time to advance().
 * Loaders and factories report failure with a null reference.
 */
#include "platform/sheet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "framework/datanum.h"
#include "platform/app.h"
#include "platform/errors.h"

namespace vm::platform {

namespace {
// Allocated on first use and never destroyed, so it stays usable while static objects are torn
// down at exit.
std::map<std::string, SheetDataRef>& dataCache() {
  static auto* m = new std::map<std::string, SheetDataRef>;
  return *m;
}
bool endsWith(const std::string& s, const std::string& t) {
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
}  // namespace

// The false argument turns bad JSON into a discarded value instead of an exception. One bad frame
// rejects the whole descriptor, because dropping it would shift the numbers of the frames after
// it.
SheetDataRef parseSheetData(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("frames") || !j["frames"].is_array()) return nullptr;
  auto d = std::make_shared<SheetData>();
  // A missing key and a value of another type both give def, so a quoted "12" counts as absent.
  auto num = [](const nlohmann::json& o, const char* k, double def) {
    auto it = o.find(k);
    return (it != o.end() && it->is_number()) ? it->get<double>() : def;
  };
  // Coordinates and sizes of a sheet lie within a picture the platform can
  // hold; anything beyond is clamped before it becomes an integer.
  constexpr int kMax = 1 << 20;
  auto coord = [&](const nlohmann::json& o, const char* k) { return fromData(num(o, k, 0), -kMax, kMax, 0); };
  d->contentWidth = coord(j, "sheetContentWidth");
  d->contentHeight = coord(j, "sheetContentHeight");
  if (j.contains("texture") && j["texture"].is_string()) d->texture = j["texture"].get<std::string>();
  for (auto& f : j["frames"]) {
    if (!f.is_object()) return nullptr;
    SheetFrame fr;
    if (f.contains("name") && f["name"].is_string()) fr.name = f["name"].get<std::string>();
    fr.x = coord(f, "x");
    fr.y = coord(f, "y");
    fr.width = coord(f, "width");
    fr.height = coord(f, "height");
    // A missing width or height has become 0 by now and is refused here too.
    if (fr.width <= 0 || fr.height <= 0) return nullptr;
    // Trim needs both sizes: with only one present the frame counts as untrimmed and its source
    // offsets are ignored.
    if (f.contains("sourceWidth") && f.contains("sourceHeight")) {
      fr.trimmed = true;
      const double m = kMax;
      fr.sourceX = fromData(num(f, "sourceX", 0), -m, m, 0.0);
      fr.sourceY = fromData(num(f, "sourceY", 0), -m, m, 0.0);
      fr.sourceWidth = fromData(num(f, "sourceWidth", fr.width), 0.0, m, double(fr.width));
      fr.sourceHeight = fromData(num(f, "sourceHeight", fr.height), 0.0, m, double(fr.height));
    }
    d->frames.push_back(std::move(fr));
  }
  // The order fixes the frame numbers that sequences use. Names compare byte by byte, so "a/10"
  // sorts before "a/2" and numbers need leading zeros; equal names keep their file order.
  std::stable_sort(d->frames.begin(), d->frames.end(),
                   [](const SheetFrame& a, const SheetFrame& b) { return a.name < b.name; });
  // Of several frames with one name the last wins. Unnamed frames have a number but no index
  // entry.
  for (std::size_t i = 0; i < d->frames.size(); ++i)
    if (!d->frames[i].name.empty()) d->frameIndex[d->frames[i].name] = static_cast<int>(i + 1);
  return d;
}

std::string sheetDataToJson(const SheetData& d) {
  nlohmann::json j;
  j["sheetContentWidth"] = d.contentWidth;
  j["sheetContentHeight"] = d.contentHeight;
  if (!d.texture.empty()) j["texture"] = d.texture;
  j["frames"] = nlohmann::json::array();
  for (auto& f : d.frames) {
    nlohmann::json o{{"name", f.name}, {"x", f.x}, {"y", f.y}, {"width", f.width}, {"height", f.height}};
    // Source fields are written for trimmed frames only, since their presence is what makes
    // parseSheetData set trimmed again.
    if (f.trimmed) {
      o["sourceX"] = f.sourceX;
      o["sourceY"] = f.sourceY;
      o["sourceWidth"] = f.sourceWidth;
      o["sourceHeight"] = f.sourceHeight;
    }
    j["frames"].push_back(o);
  }
  return j.dump(1);
}

// The suffix is added before the key is built, so "a" and "a.json" share an entry, while the same
// file in another dir has its own. Failures are not stored, so a file that appears later is found
// by the next call.
SheetDataRef loadSheetData(const std::string& path, Dir dir) {
  std::string file = endsWith(path, ".json") ? path : path + ".json";
  std::string key = std::to_string(static_cast<int>(dir)) + ":" + file;
  auto& c = dataCache();
  auto it = c.find(key);
  if (it != c.end()) return it->second;
  auto text = readFile(file, dir);
  if (!text) return nullptr;
  auto d = parseSheetData(*text);
  if (d) c[key] = d;
  return d;
}

SheetRef newImageSheet(const std::string& texturePath, const SheetDataRef& data, Dir dir) {
  if (!data) return nullptr;
  return newImageSheet(loadTexture(texturePath, dir), data);
}

SheetRef newImageSheet(const TextureRef& texture, const SheetDataRef& data) {
  if (!texture || !data) return nullptr;
  auto s = std::make_shared<ImageSheet>();
  s->texture = texture;
  s->data = data;
  return s;
}

// For "image/u/a.json" the texture is "image/u/a.png", or "image/u/b.png" when the descriptor
// names "b.png".
SheetRef loadSheet(const std::string& path, Dir dir) {
  auto d = loadSheetData(path, dir);
  if (!d) return nullptr;
  std::string base = endsWith(path, ".json") ? path.substr(0, path.size() - 5) : path;
  std::string tex = base + ".png";
  if (!d->texture.empty()) {
    auto slash = base.find_last_of('/');
    tex = (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + d->texture;
  }
  return newImageSheet(tex, d, dir);
}

namespace {
// A frame number outside the sheet leaves the image as it was.
void applyFrame(Image& img, const ImageSheet& sh, int n) {
  if (!sh.data || n < 1 || n > static_cast<int>(sh.data->frames.size())) return;
  const SheetFrame& f = sh.data->frames[static_cast<std::size_t>(n - 1)];
  double k = 1;
  // A texture 2048 wide under a sheetContentWidth of 1024 gives k = 2, so x 10 and width 40 are
  // cut at 20 and 80. The one factor, taken from the widths, serves both axes; the trim box stays
  // in descriptor units.
  if (sh.data->contentWidth > 0 && sh.texture) k = static_cast<double>(sh.texture->w) / sh.data->contentWidth;
  img.srcScale = k;
  int sx = static_cast<int>(std::lround(f.x * k)), sy = static_cast<int>(std::lround(f.y * k));
  int sw = static_cast<int>(std::lround(f.width * k)), shh = static_cast<int>(std::lround(f.height * k));
  if (f.trimmed)
    img.setSourceRect(sx, sy, sw, shh, f.sourceX, f.sourceY, f.sourceWidth, f.sourceHeight);
  else
    img.setSourceRect(sx, sy, sw, shh, 0, 0, 0, 0);
}
}  // namespace

ImageRef newSheetImage(const GroupRef& parent, const SheetRef& sheet, int frame) {
  if (!sheet || !sheet->texture || frame < 1 || frame > sheet->numFrames()) return nullptr;
  auto img = std::make_shared<Image>();
  img->texture = sheet->texture;
  applyFrame(*img, *sheet, frame);
  if (parent) parent->insert(img);
  return img;
}

// ---- Sprite ----

const Sequence* Sprite::current() const {
  // The first of several equal names wins. The pointer refers into sequences and is good only
  // until that vector changes.
  for (auto& s : sequences)
    if (s.name == seqName_) return &s;
  return nullptr;
}

int Sprite::numFrames() const {
  const Sequence* s = current();
  if (!s) return sheet ? sheet->numFrames() : 0;
  return s->frames.empty() ? s->count : static_cast<int>(s->frames.size());
}

// With start 9, frame 3 is sheet frame 9 + 3 - 1 = 11; with the list {4, 7, 4}, frame 2 is 7. The
// clamp keeps the index valid if the list was shortened meanwhile.
int Sprite::sheetFrame() const {
  const Sequence* s = current();
  if (!s) return frame_;
  if (!s->frames.empty()) return s->frames[static_cast<std::size_t>(std::clamp(frame_, 1, numFrames()) - 1)];
  return s->start + frame_ - 1;
}

void Sprite::show() {
  if (sheet) applyFrame(*this, *sheet, sheetFrame());
}

void Sprite::emit(const char* phase) {
  if (!onEvent) return;
  // The copy keeps the running function alive when the listener replaces or clears onEvent.
  auto fn = onEvent;
  guard("sprite listener", [&] { fn(*this, phase); });
}

bool Sprite::setSequence(const std::string& name) {
  for (auto& s : sequences)
    if (s.name == name) {
      seqName_ = name;
      frame_ = 1;
      loopsDone_ = 0;
      playing_ = false;
      acc_ = 0;
      show();
      return true;
    }
  return false;
}

void Sprite::setFrame(int n) {
  // The inner max keeps the bounds in order when there are no frames, as std::clamp requires lo <=
  // hi.
  frame_ = std::clamp(n, 1, std::max(1, numFrames()));
  acc_ = 0;
  show();
}

void Sprite::pause() { playing_ = false; }

// After pause() the frame, the finished runs and the time already spent on the frame are kept, so
// play() resumes there.
void Sprite::play() {
  if (playing_) return;
  const Sequence* s = current();
  // A sequence that played out starts again.
  if (s && s->loopCount > 0 && loopsDone_ >= s->loopCount) {
    loopsDone_ = 0;
    frame_ = 1;
    show();
  }
  playing_ = true;
  // A negative last_ means no time seen yet: the first advance() only notes the time, so a pause
  // does not count as elapsed.
  last_ = -1;
  emit("began");
  // After a quick pause() and play() the old animator is still registered and simply goes on; a
  // second one would advance the sprite twice per frame.
  if (!registered_) {
    registered_ = true;
    addObjectAnimator(*this, [](Sprite& sp, double now) {
      if (!sp.playing_) {
        sp.registered_ = false;
        return false;
      }
      sp.advance(now);
      return true;
    });
  }
}

void Sprite::advance(double now) {
  if (!playing_) return;
  const Sequence* s = current();
  int n = numFrames();
  if (n <= 0) return;
  int steps = 0;
  if (!s || s->time <= 0) {
    steps = last_ < 0 ? 0 : 1;
  } else {
    // 800 ms over 8 frames gives 100 ms each: 250 ms elapsed makes 2 steps and leaves 50 in acc_.
    // The step limit bounds the work after a long stall.
    double per = s->time / n;
    if (last_ >= 0) acc_ += (now - last_) * timeScale;
    while (acc_ >= per && steps < 10000) {
      acc_ -= per;
      ++steps;
    }
  }
  last_ = now;
  // Copied before the loop because a listener may change sequences and leave s dangling. Checking
  // playing_ at each step lets a listener's pause() drop the remaining steps.
  int loopCount = s ? s->loopCount : 0;
  for (int i = 0; i < steps && playing_; ++i) {
    if (frame_ < n) {
      ++frame_;
      show();
      emit("next");
      continue;
    }
    // Reached when the last frame's time is up, so that frame too is shown for its full share
    // before "loop" or "ended".
    ++loopsDone_;
    if (loopCount > 0 && loopsDone_ >= loopCount) {
      playing_ = false;  // stays on the last frame
      emit("ended");
      break;
    }
    frame_ = 1;
    show();
    emit("loop");
  }
}

SpriteRef newSprite(const GroupRef& parent, const SheetRef& sheet, std::vector<Sequence> sequences) {
  if (!sheet || !sheet->texture) return nullptr;
  auto s = std::make_shared<Sprite>();
  s->texture = sheet->texture;
  s->sheet = sheet;
  s->sequences = std::move(sequences);
  // The sheet must be set before this, as both branches cut the first frame from it.
  if (!s->sequences.empty())
    s->setSequence(s->sequences.front().name);
  else
    s->setFrame(1);
  if (parent) parent->insert(s);
  return s;
}

}  // namespace vm::platform
