// Sheet descriptors: the generated data that cuts a packed texture into
// frames. A descriptor lives beside its texture under the same name with
// ".json" ("image/units/warrior.json" for "image/units/warrior.png") and
// holds the frames in the sorted order of their names, each with its
// rectangle in the texture and, when trimmed, where the rectangle sits in the
// untrimmed frame box and that box's size.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vm::art {

struct FrameRect {
  std::string name;  // "<folder>/<frame>"
  int x = 0, y = 0, width = 0, height = 0;
  bool trimmed = false;
  int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};

struct SheetData {
  std::vector<FrameRect> frames;  // frame n is frames[n - 1]
  int sheetContentWidth = 0;
  int sheetContentHeight = 0;
  std::unordered_map<std::string, int> frameIndex;  // name -> frame number (from 1)
};
using SheetDataRef = std::shared_ptr<const SheetData>;

// Parses a descriptor text; nothing when it is not a descriptor.
SheetDataRef parseSheetData(std::string_view json);

// The descriptor "<name>.json" under the resource root (name like
// "image/units/warrior"), read once and shared; nothing when missing or bad.
SheetDataRef sheetDataFor(const std::string& name);
// Forgets every descriptor read so far (tests that swap the resource root).
void clearSheetDataCache();

}  // namespace vm::art
