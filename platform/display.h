// The scene graph: the stage and its display objects.
//
// Every display object is held by a shared handle (ObjRef, GroupRef ...).
// A group owns its children in drawing order (first child drawn first, the
// last one lies on top). removeSelf() takes an object off the display and
// marks it (and everything inside it) removed: the handle stays valid, so a
// late callback that still holds it does no harm; check isRemoved() or
// onStage() before touching the scene from such a callback.
//
// Geometry: x, y place the object's anchor point in its parent's space.
// Leaf objects (images, rectangles, texts ...) have anchors 0..1 of their
// own size, centre (0.5, 0.5) by default; a group has no size of its own and
// its x, y place its origin. Scales may be negative (a mirror); rotation is
// in degrees, clockwise on screen. Content space is the stage's space, which
// is the window in device pixels (0,0 top left).
//
//   auto g = vm::platform::newGroup(vm::platform::stage());
//   auto r = vm::platform::newRect(g, 100, 50, 40, 20);   // centred at 100,50
//   r->setFillColor(1, 0, 0);
//   r->addTouchListener([](vm::platform::Event& e) { return e.phase == "ended"; });
//   vm::platform::tween::to(r, {{vm::platform::tween::Prop::X, 300}}, {.time = 500});
#pragma once

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/files.h"

struct SDL_Renderer;

namespace vm::platform {

class DisplayObject;
class Group;
class Image;
class Rect;
class Text;
struct Texture;
using ObjRef = std::shared_ptr<DisplayObject>;
using GroupRef = std::shared_ptr<Group>;
using ImageRef = std::shared_ptr<Image>;
using RectRef = std::shared_ptr<Rect>;
using TextRef = std::shared_ptr<Text>;
using TextureRef = std::shared_ptr<Texture>;

// An affine map: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Affine operator*(const Affine& o) const;  // this after o
  void apply(double x, double y, double& ox, double& oy) const;
  Affine inverse() const;
  static Affine make(double x, double y, double xs, double ys, double rotDeg);
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  // Grows to take in the point or the other box.
  void include(double x, double y) {
    xMin = std::min(xMin, x);
    yMin = std::min(yMin, y);
    xMax = std::max(xMax, x);
    yMax = std::max(yMax, y);
  }
  void include(const Bounds& o) {
    xMin = std::min(xMin, o.xMin);
    yMin = std::min(yMin, o.yMin);
    xMax = std::max(xMax, o.xMax);
    yMax = std::max(yMax, o.yMax);
  }
};

enum class BlendMode { Normal, Add };

// One fill effect per object. Kinds: "brightness" (params "intensity",
// added to every colour channel), "grayscale", "hue" ("angle" in degrees),
// "saturate" ("intensity", 1 = unchanged), or the name of a registered
// composite (see effects.h) whose params are "<node>.<param>".
struct FillEffect {
  std::string kind;
  std::vector<std::pair<std::string, double>> params;
  double get(const std::string& name, double def = 0) const;
  void set(const std::string& name, double v);
};

using TouchListener = std::function<bool(Event&)>;

// A number of an object's placement (x, y, scales, rotation, anchors). It
// reads and computes like a double; a write that changes it tells the
// object, so that the groups above drop the bounds they keep for hit
// testing. It is not copied on its own: write `double v = obj->x;`, not
// `auto v = obj->x;`.
template <int I>
class GeomValue {
 public:
  constexpr GeomValue(double v) : v_(v) {}
  GeomValue(const GeomValue&) = delete;
  GeomValue& operator=(const GeomValue& o) { return *this = o.v_; }
  GeomValue& operator=(double v) {
    if (v != v_) {
      v_ = v;
      changed();
    }
    return *this;
  }
  operator double() const { return v_; }
  double value() const { return v_; }
  GeomValue& operator+=(double d) { return *this = v_ + d; }
  GeomValue& operator-=(double d) { return *this = v_ - d; }
  GeomValue& operator*=(double d) { return *this = v_ * d; }
  GeomValue& operator/=(double d) { return *this = v_ / d; }

 private:
  void changed();
  double v_;
};

// The placement numbers of a display object, first in it so that each
// number finds its object.
struct Placement {
  GeomValue<0> x = 0;
  GeomValue<1> y = 0;
  GeomValue<2> xScale = 1;
  GeomValue<3> yScale = 1;
  GeomValue<4> rotation = 0;
  GeomValue<5> anchorX = 0.5;
  GeomValue<6> anchorY = 0.5;
  // The object's placement or size changed (see DisplayObject).
  void placementChanged();
};

template <int I>
void GeomValue<I>::changed() {
  // Every GeomValue is 8 bytes and Placement holds nothing else, so the
  // number's index gives its place in the object's Placement.
  auto* base = reinterpret_cast<char*>(this) - I * sizeof(double);
  reinterpret_cast<Placement*>(base)->placementChanged();
}

class DisplayObject : public Placement, public std::enable_shared_from_this<DisplayObject> {
 public:
  enum class Kind { Group, Image, Rect, RoundedRect, Line, Polygon, Text, Sprite, Emitter, Other };
  explicit DisplayObject(Kind k) : kind(k) {}
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  const Kind kind;
  // x, y, xScale, yScale, rotation, anchorX, anchorY: see Placement.
  double alpha = 1;
  bool isVisible = true;
  // Objects at alpha 0 get no touches unless this is set.
  bool isHitTestable = false;
  BlendMode blendMode = BlendMode::Normal;
  std::string name;  // free label (debugging, lookups by the game)
  std::any user;     // free slot for the layers above

  // Own size before scaling (0 for groups; see width() of Group).
  virtual double width() const { return w_; }
  virtual double height() const { return h_; }
  virtual void setWidth(double w) {
    w_ = w;
    placementChanged();
  }
  virtual void setHeight(double h) {
    h_ = h;
    placementChanged();
  }
  // Axis-aligned bounds in content space (scales and parents included).
  Bounds contentBounds() const;
  double contentWidth() const { return contentBounds().width(); }
  double contentHeight() const { return contentBounds().height(); }

  void translate(double dx, double dy) { x += dx; y += dy; }
  void scale(double sx, double sy) { xScale *= sx; yScale *= sy; }
  void rotate(double deg) { rotation += deg; }
  void setScale(double s) { xScale = yScale = s; }
  // Content-space position of a point given in this object's own space
  // (0,0 = its anchor point for leaves, its origin for groups).
  void localToContent(double lx, double ly, double& cx, double& cy) const;
  void contentToLocal(double cx, double cy, double& lx, double& ly) const;
  // Local transform and full transform to content space.
  Affine localTransform() const;
  Affine contentTransform() const;

  Group* parent() const { return parent_; }
  // Takes the object off the display for good and marks it removed.
  void removeSelf();
  bool isRemoved() const { return removed_; }
  // True while the object hangs under the stage.
  bool onStage() const;
  void toFront();
  void toBack();

  // Colour (images and texts: a tint multiplying the picture; shapes: the fill).
  virtual void setFillColor(float r, float g, float b, float a = 1);
  Color fillColor() const { return fill_; }
  bool hasFill() const;  // images, shapes, texts and sprites have a fill

  // The fill effect slot.
  void setFillEffect(const std::string& kind);
  void removeFillEffect() { effect_.reset(); }
  FillEffect* fillEffect() { return effect_.get(); }
  const FillEffect* fillEffect() const { return effect_.get(); }
  void setEffectParam(const std::string& name, double v);

  // Touch listeners of this object; see events.h for the routing rules.
  ListenerId addTouchListener(TouchListener fn);
  bool removeTouchListener(ListenerId id);
  bool hasTouchListeners() const { return !touch_.empty(); }
  // Called by the router; returns true when a listener handled the event.
  bool dispatchTouch(Event& e);

  // Leaf geometry in own space (anchor applied): the rectangle it covers.
  virtual Bounds localBounds() const;
  // Hit test at a point in content space (own area only; groups: children).
  bool hitTest(double cx, double cy) const { return hitTestWith(contentTransform(), cx, cy); }
  // The same with the object's content transform already known.
  virtual bool hitTestWith(const Affine& contentTransform, double cx, double cy) const;

  // Rendering (called by the stage).
  virtual void draw(SDL_Renderer* r, const Affine& m, float alpha) = 0;

 protected:
  friend class Group;
  void markRemoved();
  double w_ = 0, h_ = 0;
  Color fill_;
  std::unique_ptr<FillEffect> effect_;
  Group* parent_ = nullptr;
  bool removed_ = false;
  struct TouchEntry {
    ListenerId id;
    TouchListener fn;
  };
  std::vector<TouchEntry> touch_;
};

class Group : public DisplayObject {
 public:
  Group() : DisplayObject(Kind::Group) {}
  ~Group() override;

  // Appends on top, or at a 0-based index (clamped); an object that sits
  // in another group moves here. A removed object cannot be inserted.
  void insert(const ObjRef& child);
  void insert(int index, const ObjRef& child);
  // Takes a child out (as removeSelf does for it).
  void remove(const ObjRef& child);
  void remove(int index);
  void removeAllChildren();
  int numChildren() const { return static_cast<int>(children_.size()); }
  const ObjRef& child(int index) const { return children_.at(static_cast<std::size_t>(index)); }
  const std::vector<ObjRef>& children() const { return children_; }
  int indexOf(const DisplayObject* child) const;

  // A group's width and height are those of its children's bounds.
  double width() const override;
  double height() const override;
  void setWidth(double w) override;
  void setHeight(double h) override;
  Bounds localBounds() const override;
  bool hitTestWith(const Affine&, double, double) const override { return false; }
  // The children's bounds kept for hit testing: false when they cannot be
  // known ahead (a child whose area changes by itself, such as an emitter).
  // Dropped whenever a child below moves, resizes, comes or goes.
  bool boundsForHits(Bounds& out) const;

  // Rectangular mask in the group's own space: only what lies inside shows
  // (and can be touched). An image mask: see setMaskImage in effects.h.
  void setMaskRect(double x0, double y0, double x1, double y1);
  void clearMask();
  bool hasMaskRect() const { return maskRect_; }
  Bounds maskRect() const { return mask_; }
  // Image mask: the mask picture's brightness times its opacity keeps
  // what lies under it; centred on the group's origin, scaled by maskScale.
  bool setMaskImage(const std::string& path, Dir dir = Resource);
  TextureRef maskImage() const { return maskTex_; }
  double maskX = 0, maskY = 0, maskScaleX = 1, maskScaleY = 1;

  void draw(SDL_Renderer* r, const Affine& m, float alpha) override;
  // Bounds of the children in the group's own space (empty group: 0 size).
  Bounds childBounds() const;

  // Kept as a picture: for still parts that many draws make up (outlined
  // texts, card views). While everything inside draws the same (compared
  // every frame: texts, pictures, colours, places, opacity, scale), the
  // group is drawn from one picture of itself, made again when something
  // changed and stayed so for a frame; moved by whole pixels it is kept.
  // What shows is the same but for rounding at soft edges; hit testing and
  // everything else stay as they are. Parts that add light (additive
  // blending, brightness) or change by themselves (live particles) are
  // drawn in place. Only with the software renderer, where the pixel work
  // is what a frame costs.
  bool keepAsPicture = false;
  // The picture shown by the last draw, or null (tests).
  const TextureRef& keptPicture() const { return kept_; }

 private:
  friend class DisplayObject;
  friend struct Placement;
  void detach(DisplayObject* child);
  void restack(DisplayObject* child, bool front);
  void drawMasked(SDL_Renderer* r, const Affine& m, float alpha);
  bool drawKept(SDL_Renderer* r, const Affine& m, float alpha);
  void dropBounds();
  TextureRef kept_;
  std::uint64_t keptSig_ = 0, seenSig_ = 0, seenFrame_ = 0;
  int keptX_ = 0, keptY_ = 0;
  std::vector<ObjRef> children_;
  mutable Bounds hitBounds_;
  mutable bool hitBoundsValid_ = false, hitBoundsOpen_ = false;
  bool maskRect_ = false;
  Bounds mask_;
  TextureRef maskTex_;
};

// A picture from a texture (or a part of one: a frame of a sheet).
class Image : public DisplayObject {
 public:
  Image() : DisplayObject(Kind::Image) {}
  Image(Kind k) : DisplayObject(k) {}
  TextureRef texture;
  // Source rectangle inside the texture (whole texture when w <= 0).
  int srcX = 0, srcY = 0, srcW = 0, srcH = 0;
  // Trim: where the source rectangle sits in the untrimmed frame box of
  // size (frameW, frameH) (both 0: no trim).
  double trimX = 0, trimY = 0, frameW = 0, frameH = 0;
  // Texture pixels per content unit of the source rectangle (sheets whose
  // texture is bigger than the size their rectangles refer to).
  double srcScale = 1;
  void draw(SDL_Renderer* r, const Affine& m, float alpha) override;
  // Sets the source rectangle and trim and resets the size to the frame's.
  void setSourceRect(int sx, int sy, int sw, int sh, double tx, double ty, double fw, double fh);
  double naturalWidth() const;
  double naturalHeight() const;
};

class Rect : public DisplayObject {
 public:
  Rect() : DisplayObject(Kind::Rect) {}
  explicit Rect(Kind k) : DisplayObject(k) {}
  Color strokeColor{0, 0, 0, 1};
  double strokeWidth = 0;  // centred on the edge
  double cornerRadius = 0;  // rounded rectangles
  void setStrokeColor(float r, float g, float b, float a = 1) { strokeColor = {r, g, b, a}; }
  void draw(SDL_Renderer* r, const Affine& m, float alpha) override;

 private:
  // A rounded rectangle is drawn once into a picture of its own and that
  // picture is shown while its size, colours and scale stay the same.
  bool drawBaked(SDL_Renderer* r, const Affine& m, float alpha);
  TextureRef baked_;
  std::vector<double> bakedFor_;
  double bakedX_ = 0, bakedY_ = 0;  // where the shape's origin lies in the picture
};

// A polyline (Line) or a closed polygon (Polygon) through points given in
// own space; a polygon's points are centred on its anchor like a leaf.
class Shape : public DisplayObject {
 public:
  explicit Shape(Kind k) : DisplayObject(k) {}
  std::vector<std::pair<double, double>> points;
  Color strokeColor{1, 1, 1, 1};
  double strokeWidth = 1;
  void setStrokeColor(float r, float g, float b, float a = 1) { strokeColor = {r, g, b, a}; }
  void append(double px, double py);
  Bounds localBounds() const override;
  void draw(SDL_Renderer* r, const Affine& m, float alpha) override;
  bool hitTestWith(const Affine& m, double cx, double cy) const override;
  void updateSize();
};

// Factories: each makes the object, inserts it on top of the parent (when
// one is given) and returns the handle.
GroupRef stage();
GroupRef newGroup(const GroupRef& parent);
// An image file from a folder (the resources unless told). Nothing when the
// file is missing or unreadable. Texture filtering follows setDefaultFilter.
ImageRef newImage(const GroupRef& parent, const std::string& path, Dir dir = Resource);
ImageRef newImageRect(const GroupRef& parent, const std::string& path, double w, double h, Dir dir = Resource);
ImageRef newImageFromTexture(const GroupRef& parent, const TextureRef& tex);
RectRef newRect(const GroupRef& parent, double x, double y, double w, double h);
RectRef newRoundedRect(const GroupRef& parent, double x, double y, double w, double h, double radius);
std::shared_ptr<Shape> newLine(const GroupRef& parent, double x0, double y0, double x1, double y1);
// Points relative to the polygon's centre; (x, y) places that centre.
std::shared_ptr<Shape> newPolygon(const GroupRef& parent, double x, double y,
                                  const std::vector<std::pair<double, double>>& pts);

// Size of the stage (the window) in device pixels.
int contentWidth();
int contentHeight();

// Hit test from the top of the stage: the visible objects under a content
// point, topmost first (leaves only: groups are reached through parents).
std::vector<ObjRef> hitObjects(double cx, double cy);

}  // namespace vm::platform
