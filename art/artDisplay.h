// The art library on the display: the image sheets of sets and effect
// sheets, still frames, and playing sprites made from a set's or a sheet's
// sequences.
#pragma once

#include <string>
#include <vector>

#include "art/ostrelArt.h"
#include "platform/display.h"
#include "platform/sheet.h"

namespace vm::art {

// The image sheet of an art image, loaded on first use (pixel-art images
// with nearest-neighbour sampling). Nothing when the texture cannot load.
platform::SheetRef sheetOf(const ArtImage& image);

// The platform's sequences for a list of ours.
std::vector<platform::Sequence> toSequences(const SequenceList& list);

// A still image of frame n (from 1) in its untrimmed frame box at (x, y).
platform::ImageRef newFrameImage(const platform::GroupRef& parent, const ArtImage& image, int frame, double x = 0,
                                 double y = 0);

// A sprite of a unit set (loaded before), set to the named animation and
// not yet playing. Nothing when the set has no image.
platform::SpriteRef newUnitSprite(const platform::GroupRef& parent, const SetObj& set,
                                  const std::string& animation = {});

}  // namespace vm::art
