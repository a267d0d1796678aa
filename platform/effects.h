// Fill effects: one per display object (DisplayObject::setFillEffect).
//
// Built-in kinds and their parameters (neutral values in brackets):
//   "brightness"  intensity [0]  added to each colour channel (-1..1)
//   "grayscale"                  removes the colour
//   "hue"         angle [0]      hue rotation in degrees
//   "saturate"    intensity [1]  saturation factor (0 = gray)
// A composite chains built-in kinds under node names; its parameters are
// "<node>.<param>". The game registers one of hue, saturate, brightness:
//   registerComposite("tavikMulti", {{"hue", "hue"}, {"saturate", "saturate"},
//                                    {"brightness", "brightness"}});
//   img->setFillEffect("tavikMulti");
//   img->setEffectParam("hue.angle", 180);
// Hue, saturation and gray are baked on the CPU into a copy of the picture,
// cached by texture and parameters (hue to the degree, factors to 0.01);
// brightness is drawn as a second additive pass (negative values darken the
// colour instead), so animating it costs no baking. Shapes and texts take the
// same arithmetic on their colour.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"

namespace vm::platform {

struct EffectNode {
  std::string name;  // node name, used in parameter names
  std::string kind;  // a built-in kind
};
void registerComposite(const std::string& name, std::vector<EffectNode> nodes);
bool isEffectKind(const std::string& kind);

// The colour arithmetic, on RGB in 0..1 (exposed for tests and the art
// library's recolouring).
void hueRotate(float& r, float& g, float& b, double degrees);
void saturate(float& r, float& g, float& b, double factor);
// A picture with an effect baked in (the brightness part left out), cached.
TextureRef bakedTexture(const TextureRef& tex, const FillEffect& fx);
std::size_t effectCacheSize();
void clearEffectCache();

}  // namespace vm::platform
