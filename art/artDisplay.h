// The art library on the display: textures of image sheets, single frames
// as images, and playing sprites of a set or an effect sheet.
#pragma once

#include <string>

#include "art/ostrelArt.h"
#include "platform/display.h"
#include "platform/texture.h"

namespace vm::art {

// The sheet's texture (loaded once; nearest sampling for pixel art).
platform::TextureRef textureOf(const ArtImage& image);

// An image showing frame n (from 1) of the sheet, in its untrimmed frame
// box, centred on (x, y) in parent. Nothing when the frame does not exist.
platform::ImageRef newFrameImage(const platform::GroupRef& parent, const ArtImage& image, int frame, double x = 0,
                                 double y = 0);

}  // namespace vm::art
