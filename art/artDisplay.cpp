/*
 * Turns art images and their sequence lists into display objects. The still-frame and sprite
 * makers both get their texture through sheetOf, which loads a sheet on first use and keeps it in
 * the ArtImage, so later objects share it. A missing sheet or a frame out of range comes back as
 * null, so callers must test the result.
 */
#include "art/artDisplay.h"

#include "platform/texture.h"

namespace vm::art {

platform::SheetRef sheetOf(const ArtImage& image) {
  if (image.sheet) return image.sheet;
  // The default filter is shared by the whole display, so it is put back afterwards; otherwise
  // later textures would inherit this image's sampling.
  platform::Filter before = platform::defaultFilter();
  platform::setDefaultFilter(image.pixelArt ? platform::Filter::Nearest : platform::Filter::Linear);
  auto sheet = platform::newImageSheet(image.name, image.data, image.inDocuments ? platform::Documents
                                                                                 : platform::Resource);
  platform::setDefaultFilter(before);
  // A failed load stores null here, so the next call tries again.
  const_cast<ArtImage&>(image).sheet = sheet;
  return sheet;
}

std::vector<platform::Sequence> toSequences(const SequenceList& list) {
  std::vector<platform::Sequence> out;
  out.reserve(list.size());
  for (const auto& s : list) out.emplace_back(s.name, s.start, s.count, s.time, s.loopCount);
  return out;
}

platform::ImageRef newFrameImage(const platform::GroupRef& parent, const ArtImage& image, int frame, double x,
                                 double y) {
  auto sheet = sheetOf(image);
  if (!sheet || frame < 1 || frame > sheet->numFrames()) return nullptr;
  auto img = platform::newSheetImage(parent, sheet, frame);
  if (!img) return nullptr;
  img->x = x;
  img->y = y;
  return img;
}

platform::SpriteRef newUnitSprite(const platform::GroupRef& parent, const SetObj& set, const std::string& animation) {
  if (!set.image) return nullptr;
  auto sheet = sheetOf(*set.image);
  if (!sheet) return nullptr;
  auto spr = platform::newSprite(parent, sheet, toSequences(set.sequences));
  if (spr && !animation.empty()) spr->setSequence(animation);
  return spr;
}

}  // namespace vm::art
