// Pictures for the art library: an image cut by a sheet descriptor, and the
// baking of tinted copies (hue rotation, then saturation, each rounded to
// whole colour steps as a rendered and saved picture would be).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/ostrelArt.h"

namespace vm::art {

// The image of a picture (a name in the resources or, with inDocuments, in
// the documents folder) cut by data; nothing when the picture is missing.
ArtImageRef makeArtImage(const std::string& name, bool inDocuments, SheetDataRef data, bool pixelArt = false);

// Rotates the hue of RGBA pixels by degrees (alpha kept).
void hueRotatePixels(std::vector<std::uint8_t>& rgba, double degrees);
// Scales the saturation of RGBA pixels: 1 keeps, 0 removes the colour.
void saturatePixels(std::vector<std::uint8_t>& rgba, double factor);

// Reads the picture at source, applies the hue filter and then the
// saturation filter and writes the result to target (PNG, atomically).
bool bakeTinted(const std::string& source, const std::string& target, double hue, double saturation);

}  // namespace vm::art
