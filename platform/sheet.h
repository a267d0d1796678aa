// Image sheets (one texture cut into frames) and animated sprites with
// named sequences.
//
// Sheet descriptor: a JSON file, "<name>.json" beside its texture
// "<name>.png" (loadSheet("image/units/warrior") reads both):
//
//   {
//     "texture": "warrior.png",            optional: file name in the same folder
//     "sheetContentWidth": 1024,           the texture size the rectangles refer to
//     "sheetContentHeight": 512,           (a bigger texture is scaled to it)
//     "frames": [
//       {"name": "warrior_attack_s/0001",  folder/frame; frames are numbered
//        "x": 0, "y": 0,                   1..n in the sorted order of names
//        "width": 40, "height": 52,        (the loader sorts them)
//        "sourceX": 12, "sourceY": 6,      trim, optional: where the trimmed
//        "sourceWidth": 64,                rectangle sits inside the untrimmed
//        "sourceHeight": 64}               frame box, and that box's size
//     ]
//   }
//
// A frame shows at its untrimmed size (sourceWidth x sourceHeight), so the
// anchor (centre by default) is the centre of the untrimmed box and trimmed
// frames of one animation stay in register.
//
//   auto sheet = vm::platform::loadSheet("image/units/warrior");
//   using vm::platform::Sequence;
//   auto spr = vm::platform::newSprite(parent, sheet,
//       {{"idle_s", 1, 8, 800, 0}, {"attack_s", 9, 6, 600, 1}});
//   spr->setSequence("attack_s");
//   spr->play();   // once, then it stops on its last frame
//   spr->onEvent = [](Sprite& s, const std::string& phase) { ... };  // "ended"
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/texture.h"

namespace vm::platform {

struct SheetFrame {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  bool trimmed = false;
  double sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};

struct SheetData {
  std::vector<SheetFrame> frames;  // frame n is frames[n - 1]
  int contentWidth = 0, contentHeight = 0;
  std::unordered_map<std::string, int> frameIndex;  // name -> 1-based number
  std::string texture;  // the texture file named by the descriptor ("" = none)
};
using SheetDataRef = std::shared_ptr<const SheetData>;

// Reads a descriptor ("<path>.json", or path itself when it ends in
// ".json"); cached per path. Nothing when missing or malformed.
SheetDataRef loadSheetData(const std::string& path, Dir dir = Resource);
// Parses descriptor text (frames sorted by name, index built).
SheetDataRef parseSheetData(const std::string& json);
// Writes descriptor text for frames (the resource generator and tests).
std::string sheetDataToJson(const SheetData& data);

struct ImageSheet {
  TextureRef texture;
  SheetDataRef data;
  int numFrames() const { return data ? static_cast<int>(data->frames.size()) : 0; }
};
using SheetRef = std::shared_ptr<ImageSheet>;

// The texture cut by the descriptor's data (a recoloured texture can share
// another's descriptor). Nothing when the texture is missing.
SheetRef newImageSheet(const std::string& texturePath, const SheetDataRef& data, Dir dir = Resource);
SheetRef newImageSheet(const TextureRef& texture, const SheetDataRef& data);
// Descriptor "<path>.json" and texture "<path>.png" (or the descriptor's
// "texture"), both in dir.
SheetRef loadSheet(const std::string& path, Dir dir = Resource);

// One frame of a sheet as a still image (frame 1-based).
ImageRef newSheetImage(const GroupRef& parent, const SheetRef& sheet, int frame);

struct Sequence {
  Sequence() = default;
  Sequence(std::string n, int first, int frames_, double timeMs = 0, int loops = 0, std::vector<int> list = {})
      : name(std::move(n)), start(first), count(frames_), time(timeMs), loopCount(loops), frames(std::move(list)) {}
  std::string name;
  int start = 1;      // first frame number in the sheet
  int count = 1;      // consecutive frames
  double time = 0;    // ms for one run of all frames; 0 = one frame per app frame
  int loopCount = 0;  // 0 = for ever; n = n runs, then stop on the last frame
  std::vector<int> frames;  // explicit frame numbers instead of start/count
};

class Sprite : public Image {
 public:
  Sprite() : Image(Kind::Sprite) {}
  SheetRef sheet;
  std::vector<Sequence> sequences;
  double timeScale = 1;
  // Called with "began", "next", "loop" and "ended" (inside the error boundary).
  std::function<void(Sprite&, const std::string& phase)> onEvent;

  // Switches to the named sequence at its first frame, not playing; an
  // unknown name changes nothing and returns false.
  bool setSequence(const std::string& name);
  const std::string& sequence() const { return seqName_; }
  void play();
  void pause();
  bool isPlaying() const { return playing_; }
  // 1-based frame within the sequence; setFrame jumps there.
  int frame() const { return frame_; }
  void setFrame(int n);
  int numFrames() const;
  // The sheet frame number shown now.
  int sheetFrame() const;
  // Advances to the time now (called by the frame loop).
  void advance(double now);

 private:
  const Sequence* current() const;
  void show();
  void emit(const char* phase);
  std::string seqName_;
  int frame_ = 1;
  int loopsDone_ = 0;
  bool playing_ = false;
  bool registered_ = false;
  double last_ = -1;
  double acc_ = 0;
};
using SpriteRef = std::shared_ptr<Sprite>;

// A sprite over a sheet; it shows the first sequence (or frame 1) and does
// not play until play().
SpriteRef newSprite(const GroupRef& parent, const SheetRef& sheet, std::vector<Sequence> sequences);

}  // namespace vm::platform
