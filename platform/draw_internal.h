// Drawing primitives shared by the display objects (inside platform/ only).
#pragma once

#include <SDL.h>

#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/texture.h"

namespace vm::platform::detail {

// Draws the part src of the texture (null: all) over the local rectangle
// (x, y, w, h) mapped by m, tinted by c with the opacity a.
void drawTexture(SDL_Renderer* r, SDL_Texture* tex, int texW, int texH, const SDL_Rect* src, double x,
                 double y, double w, double h, const Affine& m, Color c, float a, BlendMode bm);
// A filled convex or concave polygon (local points mapped by m).
void fillPolygon(SDL_Renderer* r, const std::vector<std::pair<double, double>>& pts, const Affine& m, Color c,
                 float a, BlendMode bm);
// Filled triangles given as a flat list of local points (3 per triangle).
void fillTriangles(SDL_Renderer* r, const std::vector<std::pair<double, double>>& tris, const Affine& m, Color c,
                   float a, BlendMode bm);
// A closed ring between two outlines with the same number of points.
void fillRing(SDL_Renderer* r, const std::vector<std::pair<double, double>>& outer,
              const std::vector<std::pair<double, double>>& inner, const Affine& m, Color c, float a, BlendMode bm);
// A thick polyline.
void strokePolyline(SDL_Renderer* r, const std::vector<std::pair<double, double>>& pts, bool closed, double width,
                    const Affine& m, Color c, float a, BlendMode bm);
SDL_BlendMode sdlBlend(BlendMode bm);
// Whether r draws in software (where the pixel work is what costs).
bool softwareRenderer(SDL_Renderer* r);
// drawTexture sets a texture's blend mode, colour and opacity only when they
// changed since it last set them. Whoever destroys a texture, or sets those
// on it directly, tells it here first; forgetAllTextures when the renderer
// goes.
void forgetTexture(SDL_Texture* tex);
void forgetAllTextures();

// The clip stack used by rectangular masks (content space).
void pushClip(SDL_Renderer* r, const Bounds& b);
void popClip(SDL_Renderer* r);
void resetClip();
// Drawing into a target of its own starts with no clip; the outer clips
// come back afterwards.
std::vector<SDL_Rect> takeClips();
void restoreClips(SDL_Renderer* r, std::vector<SDL_Rect> clips);
// Clears the whole current target to black of the given alpha (no clip,
// colours replaced).
void clearTarget(SDL_Renderer* r, Uint8 alpha);

// Effects at draw time: the texture to draw (baked when the effect needs
// it), a colour factor, and the strength of the additive brightness pass
// (drawn with the silhouette texture).
struct EffectDraw {
  TextureRef tex;
  float mul = 1;
  float add = 0;
  TextureRef silhouette;
};
EffectDraw resolveEffect(const TextureRef& tex, const FillEffect* fx);
// Brightness of an effect (0 when it has none).
double effectBrightness(const FillEffect* fx);
// Colour of a shape or tint under an effect (hue, saturation, brightness).
Color applyEffectToColor(Color c, const FillEffect* fx, bool withBrightness = true);

}  // namespace vm::platform::detail
