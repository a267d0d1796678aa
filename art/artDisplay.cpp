#include "art/artDisplay.h"

namespace vm::art {

platform::TextureRef textureOf(const ArtImage& image) {
  if (auto t = std::static_pointer_cast<platform::Texture>(image.loaded)) return t;
  auto tex = platform::loadTexture(image.name, image.inDocuments ? platform::Documents : platform::Resource,
                                   image.pixelArt ? platform::Filter::Nearest : platform::Filter::Linear);
  const_cast<ArtImage&>(image).loaded = tex;
  return tex;
}

platform::ImageRef newFrameImage(const platform::GroupRef& parent, const ArtImage& image, int frame, double x,
                                 double y) {
  if (!image.data || frame < 1 || frame > static_cast<int>(image.data->frames.size())) return nullptr;
  auto tex = textureOf(image);
  if (!tex) return nullptr;
  auto img = platform::newImageFromTexture(parent, tex);
  const FrameRect& f = image.data->frames[frame - 1];
  if (f.trimmed)
    img->setSourceRect(f.x, f.y, f.width, f.height, f.sourceX, f.sourceY, f.sourceWidth, f.sourceHeight);
  else
    img->setSourceRect(f.x, f.y, f.width, f.height, 0, 0, f.width, f.height);
  img->x = x;
  img->y = y;
  return img;
}

}  // namespace vm::art
