// The art library's operations that put effects and pictures on the display.
#include <algorithm>

#include "art/art_files.h"
#include "art/artDisplay.h"
#include "art/ostrelArt.h"
#include "art/recolour.h"
#include "framework/hooks.h"
#include "framework/log.h"

namespace vm::art {

// Looks the sheet up in links, swaps in a recoloured image when a tint is asked for, and builds a
// sprite that plays the entry's own sequence, d.id. Callers must expect null.
platform::SpriteRef OstrelArt::addGfxEx(const platform::GroupRef& parent, std::optional<double> x,
                                        std::optional<double> y, const std::string& sheet, double scale,
                                        std::optional<double> hue, std::optional<double> saturation) {
  if (!x || !y) {
    log("addGfxEx: missing position for " + sheet);
    return nullptr;
  }
  // An unknown sheet, or an entry without an image, gives null without a log line.
  auto it = links.find(sheet);
  if (it == links.end() || !it->second->image) return nullptr;
  const DecorObj& d = *it->second;
  ArtImageRef image = d.image;
  // Either value alone asks for a tint, and the absent one becomes neutral: hue 120 without
  // saturation gives (120, 1).
  if (hue || saturation) {
    double h = hue.value_or(0), s = saturation.value_or(1);
    std::string name = shaderSheetName(sheet, h, s);
    ArtImageRef tinted;
    if (safeFileName(name, "ostrelArt")) {
      // The recoloured copy is cut with the plain sheet's frame data. Nothing is baked here:
      // makeArtImage gives null when the copy is not in the documents folder.
      auto info = infos.find(sheet);
      if (info != infos.end()) tinted = makeArtImage(name, true, info->second);
    }
    if (tinted) {
      image = tinted;
    } else {
      // The sprite still appears, in its plain colours. The request is stored under the copy's
      // name, so repeats overwrite one entry.
      log("ostrelArt: no recoloured sheet " + name);
      missing_shaders()[name] = {"atlas", sheet, h, s};
    }
  }
  auto ps = sheetOf(*image);
  if (!ps) return nullptr;
  auto spr = platform::newSprite(parent, ps, toSequences(*d.sequences));
  if (!spr) return nullptr;
  spr->xScale = spr->yScale = scale;
  spr->setSequence(d.id);
  spr->play();
  spr->x = *x;
  spr->y = *y;
  return spr;
}

platform::SpriteRef OstrelArt::addGfxByID(const platform::GroupRef& parent, std::optional<double> x,
                                          std::optional<double> y, const std::string& id, double scale,
                                          std::optional<double> hue, std::optional<double> saturation) {
  auto it = byids.find(id);
  if (it == byids.end()) return nullptr;
  const DecorObj& d = *it->second;
  auto spr = addGfxEx(parent, x, y, d.sprite_id, scale, hue, saturation);
  if (!spr) return nullptr;
  // addGfxEx has already started the sheet's own sequence, so the one for this id has to replace
  // it.
  spr->setSequence(id);
  spr->play();
  // The correction is in unscaled units: an xfix of 10 at scale 0.5 moves the sprite by 5.
  if (d.xfix) spr->x += *d.xfix * scale;
  if (d.yfix) spr->y += *d.yfix * scale;
  return spr;
}

platform::ImageRef OstrelArt::newShaderImage(const platform::GroupRef& parent, const std::string& path, double hue,
                                             double saturation, bool force) {
  ShaderSource src = shaderImageSource(path, hue, saturation, force);
  auto img = platform::newImage(parent, src.name, src.inDocuments ? platform::Documents : platform::Resource);
  // Falls back to the plain picture only if a tinted one was tried.
  if (!img && src.tinted) img = platform::newImage(parent, path, platform::Resource);
  return img;
}

platform::ImageRef OstrelArt::newImage(const platform::GroupRef& parent, const std::string& path,
                                       std::optional<double> x, std::optional<double> y) {
  std::string file = path;
  // Flattens the path to one file name, "a/b.png" to "a_b.png"; the download below still uses the
  // original path.
  std::replace(file.begin(), file.end(), '/', '_');
  if (!safeFileName(file, "ostrelArt")) return nullptr;
  auto place = [x, y](const platform::ImageRef& img) {
    if (img && x && y) img->translate(*x, *y);
  };
  if (fileExists(documentsDir() + "/" + file)) {
    auto img = platform::newImage(parent, file, platform::Documents);
    place(img);
    return img;
  }
  if (!downloader()) {
    show_msg("error: true");
    return nullptr;
  }
  // A weak reference, so a pending download does not keep the group alive.
  std::weak_ptr<platform::Group> weak = parent;
  downloader()(path, documentsDir() + "/" + file, [weak, file, place](bool ok) {
    if (!ok) {
      show_msg("error: true");
      return;
    }
    auto p = weak.lock();
    if (!p || p->isRemoved()) return;
    place(platform::newImage(p, file, platform::Documents));
  });
  // The picture joins the parent when the download ends, so the caller gets no handle to it now.
  return nullptr;
}

}  // namespace vm::art
