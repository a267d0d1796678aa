/*
 * Keeps the tree of display objects, draws it and finds what lies under a point. Both walks go
 * down from a group to its children, multiplying the parent's transform by each child's own.
 * Groups own their children through shared pointers, while the raw parent pointer is kept in step
 * by insert, detach and ~Group. Two things are cached: a group's bounds for hit testing, dropped
 * up the tree when a placement or a child list changes, and pictures of groups and rounded
 * rectangles, remade when their signature or key differs.
 */
#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_set>

#include "platform/app.h"
#include "platform/draw_internal.h"
#include "platform/emitter.h"
#include "platform/text.h"
#include "platform/errors.h"
#include "platform/texture.h"

namespace vm::platform {

namespace {
// Ids are shared by all objects and begin at 1.
ListenerId nextTouchId() {
  static ListenerId n = 0;
  return ++n;
}
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// ---- Affine ----

Affine Affine::operator*(const Affine& o) const {
  // The product applies o first and this second: a move by 10 times a scale of 2 takes x = 3 to
  // 16.
  Affine r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

void Affine::apply(double px, double py, double& ox, double& oy) const {
  ox = a * px + c * py + tx;
  oy = b * px + d * py + ty;
}

Affine Affine::inverse() const {
  double det = a * d - b * c;
  Affine r;
  // A scale of 0 has no inverse. The all-zero matrix sends each point to (0, 0) instead of
  // dividing by zero.
  if (std::fabs(det) < 1e-12) {
    r.a = r.b = r.c = r.d = 0;
    r.tx = r.ty = 0;
    return r;
  }
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // The translation must be undone after turning and scaling, so it goes through the new a to d
  // with its sign changed.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// Scales first, then turns, then moves. With no rotation the sine and cosine are skipped. A turn
// of 90 degrees takes (1, 0) to (0, 1), which is clockwise on a screen where y grows downwards.
Affine Affine::make(double x, double y, double xs, double ys, double rotDeg) {
  Affine m;
  if (rotDeg == 0) {
    m.a = xs;
    m.d = ys;
  } else {
    double rad = rotDeg * kPi / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    m.a = cs * xs;
    m.b = sn * xs;
    m.c = -sn * ys;
    m.d = cs * ys;
  }
  m.tx = x;
  m.ty = y;
  return m;
}

// ---- FillEffect ----

double FillEffect::get(const std::string& n, double def) const {
  for (auto& [k, v] : params)
    if (k == n) return v;
  return def;
}

// Overwrites an entry of the same name, so set never adds a name twice. New names go to the end,
// and walkKept hashes the parameters in that order.
void FillEffect::set(const std::string& n, double v) {
  for (auto& [k, val] : params)
    if (k == n) {
      val = v;
      return;
    }
  params.emplace_back(n, v);
}

// ---- DisplayObject ----

DisplayObject::~DisplayObject() = default;

Affine DisplayObject::localTransform() const { return Affine::make(x, y, xScale, yScale, rotation); }

Affine DisplayObject::contentTransform() const {
  Affine m = localTransform();
  // Each ancestor multiplies from the left, so the nearest parent acts first and the root last,
  // its own placement included.
  for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
  return m;
}

void DisplayObject::localToContent(double lx, double ly, double& cx, double& cy) const {
  contentTransform().apply(lx, ly, cx, cy);
}

void DisplayObject::contentToLocal(double cx, double cy, double& lx, double& ly) const {
  contentTransform().inverse().apply(cx, cy, lx, ly);
}

Bounds DisplayObject::localBounds() const {
  double w = width(), h = height();
  Bounds b;
  b.xMin = -anchorX * w;
  b.yMin = -anchorY * h;
  b.xMax = b.xMin + w;
  b.yMax = b.yMin + h;
  return b;
}

namespace {
// All four corners are needed, because a turn can make any of them the outermost: a 10 by 10
// square turned 45 degrees needs a box about 14.1 wide.
Bounds transformBounds(const Bounds& lb, const Affine& m) {
  double xs[4], ys[4];
  m.apply(lb.xMin, lb.yMin, xs[0], ys[0]);
  m.apply(lb.xMax, lb.yMin, xs[1], ys[1]);
  m.apply(lb.xMax, lb.yMax, xs[2], ys[2]);
  m.apply(lb.xMin, lb.yMax, xs[3], ys[3]);
  Bounds b{xs[0], ys[0], xs[0], ys[0]};
  for (int i = 1; i < 4; ++i) b.include(xs[i], ys[i]);
  return b;
}
}  // namespace

// ---- placement and the bounds kept for hit testing ----

static_assert(std::is_standard_layout_v<Placement>, "each placement number finds its object by its offset");
// Holds the layout at seven doubles with anchorY last; a field added or moved stops the build
// here.
static_assert(offsetof(Placement, anchorY) == 6 * sizeof(double) && sizeof(Placement) == 7 * sizeof(double),
              "placement numbers are consecutive doubles");

void Placement::placementChanged() {
  // The cast is unchecked, so this may only run on a Placement that is part of a DisplayObject.
  // Only the parent's bounds are dropped: a group's own kept bounds are in its own space, and
  // moving the group does not alter them.
  auto* self = static_cast<DisplayObject*>(this);
  if (Group* p = self->parent()) p->dropBounds();
}

void Group::dropBounds() {
  // A group whose bounds are kept has its children's bounds kept as well,
  // so the walk up stops at the first group that keeps none.
  for (Group* g = this; g && g->hitBoundsValid_; g = g->parent_) g->hitBoundsValid_ = false;
}

// Measures the children once and keeps the result until dropBounds. Returns false when some part
// has an area that cannot be kept, and then out must not be used to rule a point out. Invisible
// children are counted too, so changing isVisible does not make the result stale.
bool Group::boundsForHits(Bounds& out) const {
  if (!hitBoundsValid_) {
    bool any = false, open = false;
    Bounds b;
    for (auto& c : children_) {
      Bounds cb;
      if (c->kind == Kind::Group) {
        auto* g = static_cast<Group*>(c.get());
        if (!g->boundsForHits(cb)) {
          // The loop goes on after an open child, because every child group has to be measured:
          // dropBounds relies on a kept group having kept child groups.
          open = true;
          continue;
        }
        // An empty group covers nothing, and including its default box would stretch the union.
        if (g->children_.empty()) continue;
        cb = transformBounds(cb, c->localTransform());
      } else if (c->kind == Kind::Emitter || c->kind == Kind::Other) {
        open = true;  // their area changes without a word
        continue;
      } else {
        cb = transformBounds(c->localBounds(), c->localTransform());
      }
      if (!any) {
        b = cb;
        any = true;
      } else {
        b.include(cb);
      }
    }
    hitBounds_ = b;
    hitBoundsOpen_ = open;
    hitBoundsValid_ = true;
  }
  out = hitBounds_;
  return !hitBoundsOpen_;
}


Bounds DisplayObject::contentBounds() const {
  if (kind == Kind::Group) {
    const auto* g = static_cast<const Group*>(this);
    Affine pm = parent_ ? parent_->contentTransform() : Affine{};
    return transformBounds(g->childBounds(), pm * localTransform());
  }
  return transformBounds(localBounds(), contentTransform());
}

bool DisplayObject::hitTestWith(const Affine& m, double cx, double cy) const {
  double lx, ly;
  if (m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0) {  // unturned: no inverse needed
    lx = (cx - m.tx) / m.a;
    ly = (cy - m.ty) / m.d;
  } else {
    m.inverse().apply(cx, cy, lx, ly);
  }
  Bounds b = localBounds();
  // The far edges are left out, so two objects side by side do not both claim the shared edge: a
  // box from 0 to 100 is hit at 0 and missed at 100.
  return lx >= b.xMin && lx < b.xMax && ly >= b.yMin && ly < b.yMax;
}

// Marks the whole subtree but leaves the links inside it alone. insert refuses a marked object, so
// a removed one does not return to the tree.
void DisplayObject::markRemoved() {
  removed_ = true;
  if (kind == Kind::Group)
    for (auto& c : static_cast<Group*>(this)->children_) c->markRemoved();
}

void DisplayObject::removeSelf() {
  if (removed_ || this == stage().get()) return;  // the stage stays
  auto keep = shared_from_this();  // the parent may hold the last reference
  // detach only unlinks, and insert uses it too for moving an object; the mark set afterwards is
  // what makes this a removal.
  if (parent_) parent_->detach(this);
  markRemoved();
}

// Climbs to the root and compares it with the stage, so an object inside a group that was never
// inserted gives false.
bool DisplayObject::onStage() const {
  if (removed_) return false;
  const DisplayObject* o = this;
  while (o->parent_) o = o->parent_;
  return o == stage().get();
}

void DisplayObject::toFront() {
  if (parent_) parent_->restack(this, true);
}

void DisplayObject::toBack() {
  if (parent_) parent_->restack(this, false);
}

void DisplayObject::setFillColor(float r, float g, float b, float a) {
  auto cl = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  fill_ = {cl(r), cl(g), cl(b), cl(a)};
}

bool DisplayObject::hasFill() const { return kind != Kind::Group && kind != Kind::Emitter; }

void DisplayObject::setFillEffect(const std::string& k) {
  if (k.empty()) {
    effect_.reset();
    return;
  }
  // A new effect starts without parameters, even when the same kind is set again, so the kind has
  // to be set before its parameters.
  effect_ = std::make_unique<FillEffect>();
  effect_->kind = k;
}

void DisplayObject::setEffectParam(const std::string& n, double v) {
  // Without an effect the value is dropped, not remembered.
  if (effect_) effect_->set(n, v);
}

ListenerId DisplayObject::addTouchListener(TouchListener fn) {
  ListenerId id = nextTouchId();
  touch_.push_back({id, std::move(fn)});
  return id;
}

bool DisplayObject::removeTouchListener(ListenerId id) {
  auto it = std::find_if(touch_.begin(), touch_.end(), [id](const TouchEntry& t) { return t.id == id; });
  if (it == touch_.end()) return false;
  touch_.erase(it);
  return true;
}

// Calls the listeners in the order they were added until one returns true. The ids are copied
// first and each is looked up again before its call, so a listener may change the list: one
// removed meanwhile is skipped and one added waits for the next event.
bool DisplayObject::dispatchTouch(Event& e) {
  if (touch_.empty()) return false;
  // Keeps the object alive if a listener removes it from its parent.
  auto self = shared_from_this();
  std::vector<ListenerId> ids;
  ids.reserve(touch_.size());
  for (auto& t : touch_) ids.push_back(t.id);
  for (ListenerId id : ids) {
    auto it = std::find_if(touch_.begin(), touch_.end(), [id](const TouchEntry& t) { return t.id == id; });
    if (it == touch_.end()) continue;
    TouchListener fn = it->fn;  // the listener may remove itself
    bool handled = false;
    e.target = self;
    guard("touch listener", [&] { handled = fn(e); });
    if (handled) return true;
  }
  return false;
}

// ---- Group ----

Group::~Group() {
  // Children held elsewhere outlive the group, and their raw parent pointer would otherwise point
  // at freed memory. They are not marked removed and can be inserted again.
  for (auto& c : children_) c->parent_ = nullptr;
}

// Unlinks the child without marking it removed. The caller must hold a reference, since the list
// may have had the last one.
void Group::detach(DisplayObject* child) {
  dropBounds();
  // From the top: what goes is most often what came last.
  auto it = std::find_if(children_.rbegin(), children_.rend(), [child](const ObjRef& c) { return c.get() == child; });
  if (it != children_.rend()) {
    (*it)->parent_ = nullptr;
    // The base of a reverse iterator lies one past its element, hence the step: for the last child
    // it.base() is end(), and std::next(it).base() is the child itself.
    children_.erase(std::next(it).base());
  }
}

void Group::insert(const ObjRef& child) { insert(numChildren(), child); }

void Group::insert(int index, const ObjRef& child) {
  // Null, removed and self insertion are ignored without a word; the loop below does the same for
  // a cycle.
  if (!child || child->removed_ || child.get() == this) return;
  // A group cannot go inside its own descendant.
  for (const Group* p = this; p; p = p->parent_)
    if (p == child.get()) return;
  // child may refer to the very list slot that detach erases, so a reference of our own is taken
  // first.
  ObjRef keep = child;
  if (child->parent_) child->parent_->detach(child.get());
  // Clamped only after the detach, which shortens the list when the child was already here: in A,
  // B, C, inserting A at 3 leaves two children, so the index becomes 2 and the order B, C, A.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, keep);
  keep->parent_ = this;
  dropBounds();
}

void Group::remove(const ObjRef& child) {
  if (child && child->parent_ == this) child->removeSelf();
}

void Group::remove(int index) {
  if (index < 0 || index >= numChildren()) return;
  // Copied out of the list, because removeSelf erases the slot.
  ObjRef c = children_[static_cast<std::size_t>(index)];
  c->removeSelf();
}

void Group::removeAllChildren() {
  // All at once: each child is taken off and marked as removeSelf would,
  // without searching the list for it.
  std::vector<ObjRef> old;
  // The group is empty before the first child is marked, and old keeps the children alive until
  // the end.
  old.swap(children_);
  dropBounds();
  for (auto it = old.rbegin(); it != old.rend(); ++it) {
    (*it)->parent_ = nullptr;
    (*it)->markRemoved();
  }
}

// Only the order changes, so the kept bounds stay good and are not dropped.
void Group::restack(DisplayObject* child, bool front) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](const ObjRef& c) { return c.get() == child; });
  if (it == children_.end()) return;
  ObjRef keep = *it;
  children_.erase(it);
  if (front)
    children_.push_back(keep);
  else
    children_.insert(children_.begin(), keep);
}

int Group::indexOf(const DisplayObject* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

// Measured afresh at each call, in the group's own space before its own scale. Unlike
// boundsForHits it also counts emitters and objects of kind Other with the bounds they have now.
Bounds Group::childBounds() const {
  bool any = false;
  Bounds b;
  for (auto& c : children_) {
    Bounds cb;
    if (c->kind == Kind::Group) {
      auto* g = static_cast<Group*>(c.get());
      if (g->children_.empty()) continue;
      cb = transformBounds(g->childBounds(), c->localTransform());
    } else {
      cb = transformBounds(c->localBounds(), c->localTransform());
    }
    if (!any) {
      b = cb;
      any = true;
    } else {
      b.include(cb);
    }
  }
  return b;
}

double Group::width() const { return childBounds().width(); }
double Group::height() const { return childBounds().height(); }
// A group has no size of its own, so this sets the scale: children 200 wide and w = 100 give
// xScale 0.5. A group without width keeps its scale.
void Group::setWidth(double w) {
  double cw = width();
  if (cw > 0) xScale = w / cw;
}
void Group::setHeight(double h) {
  double ch = height();
  if (ch > 0) yScale = h / ch;
}
Bounds Group::localBounds() const { return childBounds(); }

void Group::setMaskRect(double x0, double y0, double x1, double y1) {
  maskRect_ = true;
  // The corners may come in either order. The rectangle is in the group's own space and moves with
  // it.
  mask_ = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void Group::clearMask() {
  maskRect_ = false;
  maskTex_.reset();
}

bool Group::setMaskImage(const std::string& path, Dir dir) {
  auto t = loadTexture(path, dir);
  // A picture that fails to load leaves the present mask in place.
  if (!t) return false;
  maskTex_ = t;
  return true;
}

namespace {
// m after the child's own transform; the common unturned case without the
// general product (the same numbers).
inline Affine childTransform(const Affine& m, const DisplayObject& c) {
  if (c.rotation != 0) return m * c.localTransform();
  Affine o;
  o.a = m.a * c.xScale;
  o.b = m.b * c.xScale;
  o.c = m.c * c.yScale;
  o.d = m.d * c.yScale;
  o.tx = m.a * c.x + m.c * c.y + m.tx;
  o.ty = m.b * c.x + m.d * c.y + m.ty;
  return o;
}
}  // namespace

// ---- groups kept as a picture ----

// Draws an object alone into a picture (app.cpp).
SDL_Surface* renderAlone(DisplayObject& obj, const Affine& m, int w, int h, float alpha);

namespace {
bool g_keeping = false;  // a kept picture is being made: everything draws in place

// A running hash of what a walk meets (FNV-1a over the bytes).
struct Signature {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& v) {
    // Raw bytes are hashed, so only types without padding belong here: stray padding bytes could
    // give equal values different signatures.
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void add(const std::string& v) {
    // The length goes in first, so that "ab" then "c" does not hash like "a" then "bc".
    add(v.size());
    bytes(v.data(), v.size());
  }
};

// Everything a subtree draws goes into the signature, and its drawn area
// (in the space m maps to) into the bounds. False when the subtree cannot
// be kept as a picture: it holds something that changes by itself (live
// particles, an object of an unknown kind) or something that adds light
// (additive blending, a brightness pass), which a picture with its own
// transparency cannot hold.
bool walkKept(const DisplayObject& o, const Affine& m, float alpha, Signature& sig, Bounds& area, bool& any) {
  // What is not drawn adds nothing and does not stand in the way of a picture.
  if (!o.isVisible || o.alpha <= 0 || alpha <= 0) return true;
  using K = DisplayObject::Kind;
  // Whatever changes how an object is drawn has to go into the signature; a property left out
  // would let an old picture stay on screen after it changes.
  sig.add(o.kind);
  sig.add(alpha);
  sig.add(m);
  if (o.blendMode != BlendMode::Normal) return false;
  const FillEffect* fx = o.fillEffect();
  if (fx) {
    if (detail::effectBrightness(fx) > 0) return false;
    sig.add(fx->kind);
    for (auto& [k, v] : fx->params) {
      sig.add(k);
      sig.add(v);
    }
  }
  if (o.kind == K::Group) {
    auto& g = static_cast<const Group&>(o);
    sig.add(g.numChildren());
    if (g.maskImage()) {
      // The texture's serial stands for its pixels, which are not hashed themselves.
      sig.add(g.maskImage()->serial);
      sig.add(g.maskX);
      sig.add(g.maskY);
      sig.add(g.maskScaleX);
      sig.add(g.maskScaleY);
    }
    if (g.hasMaskRect()) sig.add(g.maskRect());
    for (auto& c : g.children()) {
      if (!c->isVisible || c->alpha <= 0) continue;
      if (!walkKept(*c, childTransform(m, *c), alpha * static_cast<float>(c->alpha), sig, area, any)) return false;
    }
    return true;
  }
  if (o.kind == K::Emitter) {
    // A spent emitter draws nothing; a living one changes every frame.
    return static_cast<const Emitter&>(o).particleCount() == 0;
  }
  if (o.kind == K::Other) return false;
  sig.add(o.fillColor());
  // Room for the stroke, which reaches outside the bounds. Rect puts half the width outside its
  // edge, so the full width leaves space to spare.
  double pad = 0;
  switch (o.kind) {
    case K::Image:
    case K::Sprite: {
      auto& im = static_cast<const Image&>(o);
      sig.add(im.texture ? im.texture->serial : 0);
      const double geo[] = {double(im.srcX), double(im.srcY), double(im.srcW), double(im.srcH), im.trimX, im.trimY,
                            im.frameW, im.frameH, im.srcScale, im.width(), im.height(), im.anchorX, im.anchorY};
      sig.add(geo);
      break;
    }
    case K::Text: {
      auto& t = static_cast<const Text&>(o);
      sig.add(t.text());
      sig.add(t.font());
      const double geo[] = {t.size(), t.wrapWidth(), t.width(), t.height(), t.anchorX, t.anchorY};
      sig.add(geo);
      sig.add(t.align());
      auto tex = t.texture();
      sig.add(tex ? tex->serial : 0);
      break;
    }
    case K::Rect:
    case K::RoundedRect: {
      auto& rc = static_cast<const Rect&>(o);
      const double geo[] = {rc.width(), rc.height(), rc.anchorX, rc.anchorY, rc.strokeWidth, rc.cornerRadius};
      sig.add(geo);
      sig.add(rc.strokeColor);
      pad = rc.strokeWidth;
      break;
    }
    case K::Line:
    case K::Polygon: {
      auto& sh = static_cast<const Shape&>(o);
      sig.add(sh.points.size());
      for (auto& pt : sh.points) {
        sig.add(pt.first);
        sig.add(pt.second);
      }
      sig.add(sh.strokeWidth);
      sig.add(sh.strokeColor);
      pad = sh.strokeWidth;
      break;
    }
    default:
      return false;
  }
  Bounds lb = o.localBounds();
  lb = {lb.xMin - pad, lb.yMin - pad, lb.xMax + pad, lb.yMax + pad};
  Bounds b = transformBounds(lb, m);
  if (!any) {
    area = b;
    any = true;
  } else {
    area.include(b);
  }
  return true;
}
}  // namespace

// Draws the group from its kept picture, making one when it pays. False means nothing was drawn
// and the caller has to draw the children itself.
bool Group::drawKept(SDL_Renderer* r, const Affine& m, float alpha) {
  // A GPU draws the parts at no cost worth a picture (and reading one back
  // would stall it).
  if (g_keeping || !renderer() || !detail::softwareRenderer(r)) return false;
  // The picture holds the subtree drawn at this scale and turn and at this
  // fraction of a pixel; moved by whole pixels it stays good.
  double fx = m.tx - std::floor(m.tx), fy = m.ty - std::floor(m.ty);
  // Only the fraction of the position enters the signature: tx 10.25 gives 0.25 here and 10 in ox,
  // and a move to 12.25 hashes the same and reuses the picture.
  Affine at = m;
  at.tx = fx;
  at.ty = fy;
  Signature sig;
  Bounds area;
  bool any = false;
  if (!walkKept(*this, at, alpha, sig, area, any) || !any) {
    kept_.reset();
    return false;
  }
  std::uint64_t now = frameCount();
  double ox = std::floor(m.tx), oy = std::floor(m.ty);
  // In place, positions left of or above the target's edge round the
  // other way: such a subtree is drawn in place.
  if (area.xMin + ox < 0 || area.yMin + oy < 0) {
    kept_.reset();
    return false;
  }
  if (!kept_ || sig.h != keptSig_) {
    kept_.reset();
    // Made at the second frame in a row that draws it the same, so that
    // something changing every frame costs nothing more.
    bool again = sig.h == seenSig_ && seenFrame_ + 1 == now;
    // Noted even when no picture is made, so that the next frame can see it is the second in a
    // row.
    seenSig_ = sig.h;
    seenFrame_ = now;
    if (!again) return false;
    // Rounded outwards with a pixel to spare on each side: an area from 0.25 to 20.5 gives x0 = -1
    // and w = 21 + 1 + 1 = 23.
    int x0 = static_cast<int>(std::floor(area.xMin)) - 1, y0 = static_cast<int>(std::floor(area.yMin)) - 1;
    int w = static_cast<int>(std::ceil(area.xMax)) + 1 - x0, h = static_cast<int>(std::ceil(area.yMax)) + 1 - y0;
    if (w <= 0 || h <= 0 || w > 2048 || h > 2048) return false;  // kept_ is null here
    Affine local = at;
    local.tx -= x0;
    local.ty -= y0;
    // Set while renderAlone draws this same group, so that the nested draw goes to the children
    // and does not come back here.
    g_keeping = true;
    SDL_Surface* surf = renderAlone(*this, local, w, h, alpha);
    g_keeping = false;
    if (!surf) return false;
    kept_ = textureFromSurface(surf, Filter::Nearest, "kept");
    SDL_FreeSurface(surf);
    if (!kept_) return false;
    keptSig_ = sig.h;
    keptX_ = x0;
    keptY_ = y0;
  }
  // Colour and alpha are already in the picture, so it is drawn with white and 1. Position, size
  // and scale are whole pixels, one picture pixel to one on the target.
  detail::drawTexture(r, kept_->tex, kept_->w, kept_->h, nullptr, ox + keptX_, oy + keptY_, kept_->w, kept_->h, Affine{},
                      Color{1, 1, 1, 1}, 1.0f, BlendMode::Normal);
  return true;
}

// Tries the kept picture, then the image mask, then plain drawing with an optional clip. Children
// are drawn from first to last, so later ones cover earlier ones.
void Group::draw(SDL_Renderer* r, const Affine& m, float alpha) {
  if (keepAsPicture && drawKept(r, m, alpha)) return;
  if (maskTex_) {
    drawMasked(r, m, alpha);
    return;
  }
  if (maskRect_) detail::pushClip(r, transformBounds(mask_, m));
  // Children may be removed by nothing here (drawing runs no callbacks).
  const std::size_t n = children_.size();
  for (std::size_t i = 0; i < n; ++i) {
    DisplayObject& o = *children_[i];
    // The next child is fetched from memory while this one is drawn.
    if (i + 1 < n) __builtin_prefetch(children_[i + 1].get());
    if (!o.isVisible || o.alpha <= 0) continue;
    // Alpha multiplies down the tree: 0.5 inside a group of 0.5 is drawn at 0.25.
    o.draw(r, childTransform(m, o), alpha * static_cast<float>(o.alpha));
  }
  // Must match the push above, so nothing between the two may return early.
  if (maskRect_) detail::popClip(r);
}

// ---- Image ----

double Image::naturalWidth() const {
  if (frameW > 0) return frameW;
  if (srcW > 0) return srcW / srcScale;
  return texture ? texture->w : 0;
}
double Image::naturalHeight() const {
  if (frameH > 0) return frameH;
  if (srcH > 0) return srcH / srcScale;
  return texture ? texture->h : 0;
}

void Image::setSourceRect(int sx, int sy, int sw, int sh, double tx, double ty, double fw, double fh) {
  srcX = sx;
  srcY = sy;
  srcW = sw;
  srcH = sh;
  trimX = tx;
  trimY = ty;
  frameW = fw;
  frameH = fh;
  // The size goes back to the natural one, so a width or height wanted instead has to be set after
  // this call.
  w_ = naturalWidth();
  h_ = naturalHeight();
  placementChanged();
}

void Image::draw(SDL_Renderer* r, const Affine& m, float alpha) {
  const Texture* tx = texture.get();
  if (!tx || !tx->tex) return;
  if (!effect_ && frameW <= 0) {
    // The common picture: untrimmed and without an effect.
    SDL_Rect src{srcX, srcY, srcW > 0 ? srcW : tx->w, srcH > 0 ? srcH : tx->h};
    detail::drawTexture(r, tx->tex, tx->w, tx->h, srcW > 0 ? &src : nullptr, -anchorX * w_, -anchorY * h_, w_, h_, m,
                        fill_, alpha * fill_.a, blendMode);
    return;
  }
  double w = w_, h = h_;
  double x0 = -anchorX * w, y0 = -anchorY * h;
  double fw = naturalWidth(), fh = naturalHeight();
  int sw = srcW > 0 ? srcW : texture->w, sh = srcH > 0 ? srcH : texture->h;
  double sx = fw > 0 ? w / fw : 1, sy = fh > 0 ? h / fh : 1;
  double dx = x0, dy = y0, dw = w, dh = h;
  // A trimmed picture fills only part of its frame. With frameW 100 drawn 200 wide, sx is 2; trimX
  // 10 then moves the left edge by 20, and a source 60 wide at srcScale 1 is drawn 120 wide.
  if (frameW > 0 && frameH > 0) {
    dx = x0 + trimX * sx;
    dy = y0 + trimY * sy;
    dw = sw / srcScale * sx;
    dh = sh / srcScale * sy;
  }
  SDL_Rect src{srcX, srcY, sw, sh};
  const SDL_Rect* srcp = (srcW > 0) ? &src : nullptr;
  float a = alpha * fill_.a;
  if (!effect_) {
    detail::drawTexture(r, texture->tex, texture->w, texture->h, srcp, dx, dy, dw, dh, m, fill_, a, blendMode);
    return;
  }
  // Darkening and colour changes come through the multiplier or a replaced texture. Brightness
  // that multiplying cannot give is added by a second pass that draws the silhouette with additive
  // blending.
  detail::EffectDraw ed = detail::resolveEffect(texture, effect_.get());
  Color c = fill_;
  c.r *= ed.mul;
  c.g *= ed.mul;
  c.b *= ed.mul;
  SDL_Texture* t = ed.tex ? ed.tex->tex : texture->tex;
  detail::drawTexture(r, t, texture->w, texture->h, srcp, dx, dy, dw, dh, m, c, a, blendMode);
  if (ed.add > 0 && ed.silhouette) {
    float v = std::min(1.0f, ed.add);
    detail::drawTexture(r, ed.silhouette->tex, texture->w, texture->h, srcp, dx, dy, dw, dh, m, Color{v, v, v, 1},
                        a, BlendMode::Add);
  }
}

// ---- Rect ----

namespace {
// Returns the corner arcs one after another, clockwise on screen from the top right; the straight
// sides are the gaps between them.
std::vector<std::pair<double, double>> roundedOutline(double x0, double y0, double x1, double y1, double rad) {
  std::vector<std::pair<double, double>> pts;
  // At most half the shorter side, or the arcs would cross: radius 50 on a 40 by 20 box becomes
  // 10.
  rad = std::max(0.0, std::min(rad, std::min(x1 - x0, y1 - y0) / 2));
  // Each corner gives seg + 1 points, so an outline has 36 points or 20.
  const int seg = rad > 8 ? 8 : 4;
  struct C {
    double cx, cy, a0;
  };
  C cs[4] = {{x1 - rad, y0 + rad, -kPi / 2}, {x1 - rad, y1 - rad, 0}, {x0 + rad, y1 - rad, kPi / 2},
             {x0 + rad, y0 + rad, kPi}};
  for (auto& c : cs)
    for (int i = 0; i <= seg; ++i) {
      double an = c.a0 + (kPi / 2) * i / seg;
      pts.emplace_back(c.cx + rad * std::cos(an), c.cy + rad * std::sin(an));
    }
  return pts;
}
}  // namespace

namespace {
bool g_baking = false;  // a picture of a shape is being made: draw it plainly
}

// Keeps a rounded rectangle as a picture and copies it while its look stays the same. False means
// nothing was drawn and draw has to fill the shape itself.
bool Rect::drawBaked(SDL_Renderer* r, const Affine& m, float alpha) {
  // Only where the picture gives the very same pixels: unturned, not
  // mirrored, fully opaque as a whole, with an opaque edge (or none).
  if (g_baking || alpha < 1 || blendMode != BlendMode::Normal || m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return false;
  bool stroke = strokeWidth > 0 && strokeColor.a > 0;
  if (stroke && strokeColor.a < 1) return false;
  Color fc = detail::applyEffectToColor(fill_, effect_.get());
  Bounds b = localBounds();
  // The stroke lies centred on the edge, so half of it falls outside the bounds.
  double hw = stroke ? strokeWidth / 2 : 0;
  double X0 = m.a * (b.xMin - hw) + m.tx, Y0 = m.d * (b.yMin - hw) + m.ty;
  double X1 = m.a * (b.xMax + hw) + m.tx, Y1 = m.d * (b.yMax + hw) + m.ty;
  double ix = std::floor(X0) - 1, iy = std::floor(Y0) - 1;
  int W = static_cast<int>(std::ceil(X1) - ix) + 1, H = static_cast<int>(std::ceil(Y1) - iy) + 1;
  if (!(W > 0 && H > 0 && W <= 4096 && H <= 4096)) return false;
  // The picture keeps the position's fraction of a pixel, so its edges fall
  // on the same pixels as when drawn in place.
  double fx = m.tx - std::floor(m.tx), fy = m.ty - std::floor(m.ty);
  // A change in any of these numbers makes a new picture. The whole part of the position is not
  // among them, so moving by whole pixels keeps it.
  std::vector<double> key = {m.a,  m.d,  fx, fy, w_, h_, cornerRadius, strokeWidth, fc.r, fc.g, fc.b, fc.a,
                             strokeColor.r, strokeColor.g, strokeColor.b, anchorX, anchorY, static_cast<double>(blendMode)};
  if (!baked_ || key != bakedFor_) {
    Affine local = m;
    local.tx -= ix;
    local.ty -= iy;
    // renderAlone draws this same object, and the flag sends that draw past drawBaked to the plain
    // path.
    g_baking = true;
    SDL_Surface* surf = renderAlone(*this, local, W, H, 1.0f);
    g_baking = false;
    if (!surf) return false;
    baked_ = textureFromSurface(surf, Filter::Nearest, "shape");
    SDL_FreeSurface(surf);
    if (!baked_) return false;
    bakedFor_ = std::move(key);
    // Where the object's origin lies inside the picture. With m.tx 50.25 and ix 40 this is 10.25;
    // once the object has moved to 53.25 the picture goes to 43. The rounding below only takes off
    // floating point error.
    bakedX_ = m.tx - ix;
    bakedY_ = m.ty - iy;
  }
  double ox = m.tx - bakedX_, oy = m.ty - bakedY_;  // whole pixels
  detail::drawTexture(r, baked_->tex, baked_->w, baked_->h, nullptr, std::round(ox), std::round(oy), baked_->w,
                      baked_->h, Affine{}, Color{1, 1, 1, 1}, 1.0f, blendMode);
  return true;
}

// Fills first and strokes after, so the inner half of the stroke covers the fill's edge.
void Rect::draw(SDL_Renderer* r, const Affine& m, float alpha) {
  Bounds b = localBounds();
  Color fc = detail::applyEffectToColor(fill_, effect_.get());
  float a = alpha * fc.a;
  if (kind == Kind::RoundedRect && cornerRadius > 0) {
    if (drawBaked(r, m, alpha)) return;
    if (a > 0) detail::fillPolygon(r, roundedOutline(b.xMin, b.yMin, b.xMax, b.yMax, cornerRadius), m, fc, a, blendMode);
    if (strokeWidth > 0 && strokeColor.a > 0) {
      double hw = strokeWidth / 2;
      auto outer = roundedOutline(b.xMin - hw, b.yMin - hw, b.xMax + hw, b.yMax + hw, cornerRadius + hw);
      auto inner = roundedOutline(b.xMin + hw, b.yMin + hw, b.xMax - hw, b.yMax - hw, std::max(0.0, cornerRadius - hw));
      if (outer.size() == inner.size())
        detail::fillRing(r, outer, inner, m, strokeColor, alpha * strokeColor.a, blendMode);
    }
    return;
  }
  if (a > 0) {
    std::vector<std::pair<double, double>> q{{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
    detail::fillPolygon(r, q, m, fc, a, blendMode);
  }
  if (strokeWidth > 0 && strokeColor.a > 0) {
    // A stroke 4 wide reaches 2 outside the edge and 2 inside, drawn as the ring between two
    // rectangles.
    double hw = strokeWidth / 2;
    std::vector<std::pair<double, double>> outer{
        {b.xMin - hw, b.yMin - hw}, {b.xMax + hw, b.yMin - hw}, {b.xMax + hw, b.yMax + hw}, {b.xMin - hw, b.yMax + hw}};
    std::vector<std::pair<double, double>> inner{
        {b.xMin + hw, b.yMin + hw}, {b.xMax - hw, b.yMin + hw}, {b.xMax - hw, b.yMax - hw}, {b.xMin + hw, b.yMax - hw}};
    detail::fillRing(r, outer, inner, m, strokeColor, alpha * strokeColor.a, blendMode);
  }
}

// ---- Shape (lines and polygons) ----

void Shape::append(double px, double py) {
  points.emplace_back(px, py);
  updateSize();
}

// Has to run after points is changed directly, as the factories below do; append calls it itself.
// It also drops the parent's kept bounds, which depend on the points.
void Shape::updateSize() {
  if (points.empty()) {
    w_ = h_ = 0;
    placementChanged();
    return;
  }
  double x0 = points[0].first, x1 = x0, y0 = points[0].second, y1 = y0;
  for (auto& [px, py] : points) {
    x0 = std::min(x0, px);
    x1 = std::max(x1, px);
    y0 = std::min(y0, py);
    y1 = std::max(y1, py);
  }
  w_ = x1 - x0;
  h_ = y1 - y0;
  placementChanged();
}

// Taken from the points as they stand: the anchor plays no part, and the origin need not lie
// inside.
Bounds Shape::localBounds() const {
  if (points.empty()) return {};
  Bounds b{points[0].first, points[0].second, points[0].first, points[0].second};
  for (auto& [px, py] : points) b.include(px, py);
  return b;
}

bool Shape::hitTestWith(const Affine& m, double cx, double cy) const {
  // A line is hit anywhere in its bounding box, a polygon only inside its outline.
  if (kind == Kind::Line) return DisplayObject::hitTestWith(m, cx, cy);
  double lx, ly;
  m.inverse().apply(cx, cy, lx, ly);
  // Even-odd rule.
  bool in = false;
  // j trails i by one and starts at the last point, which closes the outline. With no points the
  // loop does not run and the result is a miss.
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    auto [xi, yi] = points[i];
    auto [xj, yj] = points[j];
    // Counts the edges crossed to the right of the point. The first test also rules out level
    // edges, so yj - yi is not 0. In a square from 0 to 10 the point (5, 5) crosses the edge at x
    // = 10 but not the one at 0: one crossing, inside.
    if (((yi > ly) != (yj > ly)) && (lx < (xj - xi) * (ly - yi) / (yj - yi) + xi)) in = !in;
  }
  return in;
}

void Shape::draw(SDL_Renderer* r, const Affine& m, float alpha) {
  if (points.size() < 2) return;
  // A polygon of two points has no area and falls through to the open stroke below.
  if (kind == Kind::Polygon && points.size() >= 3) {
    Color fc = detail::applyEffectToColor(fill_, effect_.get());
    if (fc.a > 0) detail::fillPolygon(r, points, m, fc, alpha * fc.a, blendMode);
    if (strokeWidth > 0 && strokeColor.a > 0)
      detail::strokePolyline(r, points, true, strokeWidth, m, strokeColor, alpha * strokeColor.a, blendMode);
    return;
  }
  if (strokeWidth > 0)
    detail::strokePolyline(r, points, false, strokeWidth, m, strokeColor, alpha * strokeColor.a, blendMode);
}

// ---- factories ----

GroupRef stage() {
  static auto* s = new GroupRef(std::make_shared<Group>());  // lives to the very end
  return *s;
}

GroupRef newGroup(const GroupRef& parent) {
  auto g = std::make_shared<Group>();
  if (parent) parent->insert(g);
  return g;
}

ImageRef newImageFromTexture(const GroupRef& parent, const TextureRef& tex) {
  // A picture that could not be loaded comes back as null with nothing inserted, so callers have
  // to check.
  if (!tex) return nullptr;
  auto img = std::make_shared<Image>();
  img->texture = tex;
  img->setWidth(tex->w);
  img->setHeight(tex->h);
  if (parent) parent->insert(img);
  return img;
}

ImageRef newImage(const GroupRef& parent, const std::string& path, Dir dir) {
  return newImageFromTexture(parent, loadTexture(path, dir));
}

ImageRef newImageRect(const GroupRef& parent, const std::string& path, double w, double h, Dir dir) {
  auto img = newImage(parent, path, dir);
  if (img) {
    img->setWidth(w);
    img->setHeight(h);
  }
  return img;
}

RectRef newRect(const GroupRef& parent, double x, double y, double w, double h) {
  auto rc = std::make_shared<Rect>();
  rc->x = x;
  rc->y = y;
  rc->setWidth(w);
  rc->setHeight(h);
  if (parent) parent->insert(rc);
  return rc;
}

RectRef newRoundedRect(const GroupRef& parent, double x, double y, double w, double h, double radius) {
  auto rc = std::make_shared<Rect>(DisplayObject::Kind::RoundedRect);
  rc->x = x;
  rc->y = y;
  rc->setWidth(w);
  rc->setHeight(h);
  rc->cornerRadius = radius;
  if (parent) parent->insert(rc);
  return rc;
}

std::shared_ptr<Shape> newLine(const GroupRef& parent, double x0, double y0, double x1, double y1) {
  auto s = std::make_shared<Shape>(DisplayObject::Kind::Line);
  // The origin is the line's first point, so the anchors are set to 0.
  s->anchorX = s->anchorY = 0;
  s->x = x0;
  s->y = y0;
  // Points are relative to the start: from (10, 20) to (30, 25) they become (0, 0) and (20, 5).
  s->points = {{0, 0}, {x1 - x0, y1 - y0}};
  s->updateSize();
  if (parent) parent->insert(s);
  return s;
}

std::shared_ptr<Shape> newPolygon(const GroupRef& parent, double x, double y,
                                  const std::vector<std::pair<double, double>>& pts) {
  auto s = std::make_shared<Shape>(DisplayObject::Kind::Polygon);
  s->x = x;
  s->y = y;
  s->points = pts;
  // No outline until the caller sets a stroke width.
  s->strokeWidth = 0;
  s->updateSize();
  if (parent) parent->insert(s);
  return s;
}

// ---- hit testing ----

namespace {
// m is o's content transform. Groups whose kept bounds miss the point are
// passed over whole.
void collectHits(const ObjRef& o, const Affine& m, double cx, double cy, std::vector<ObjRef>& out) {
  if (!o->isVisible) return;
  // An object faded out to nothing takes hits only when isHitTestable asks for it; an invisible
  // one takes none.
  if (o->alpha <= 0 && !o->isHitTestable) return;
  if (o->kind == DisplayObject::Kind::Group) {
    auto* g = static_cast<Group*>(o.get());
    double lx, ly;
    m.inverse().apply(cx, cy, lx, ly);
    // A point outside the mask misses the whole subtree. For an image mask only its box counts,
    // centred on maskX and maskY, not its pixels: 100 wide at maskScaleX 2 reaches 100 to each
    // side.
    if (g->hasMaskRect() || g->maskImage()) {
      Bounds mb;
      if (g->hasMaskRect()) {
        mb = g->maskRect();
      } else {
        auto t = g->maskImage();
        double hw = t->w * std::fabs(g->maskScaleX) / 2, hh = t->h * std::fabs(g->maskScaleY) / 2;
        mb = {g->maskX - hw, g->maskY - hh, g->maskX + hw, g->maskY + hh};
      }
      if (lx < mb.xMin || lx >= mb.xMax || ly < mb.yMin || ly >= mb.yMax) return;
    }
    Bounds b;
    // When the bounds are open the test is skipped and the children are always searched.
    if (g->boundsForHits(b)) {
      // A margin for rounding: the leaves decide at the edges.
      double e = 1e-6 * (1 + std::fabs(b.xMax) + std::fabs(b.yMax) + std::fabs(b.xMin) + std::fabs(b.yMin));
      if (lx < b.xMin - e || lx > b.xMax + e || ly < b.yMin - e || ly > b.yMax + e) return;
    }
    const auto& ch = g->children();
    // Last child first, the reverse of the drawing order, so what lies on top comes first in out.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) collectHits(*it, childTransform(m, **it), cx, cy, out);
    return;
  }
  if (o->hitTestWith(m, cx, cy)) out.push_back(o);
}
}  // namespace

// Returns everything under the point, topmost first. Groups are walked but not listed themselves.
std::vector<ObjRef> hitObjects(double cx, double cy) {
  std::vector<ObjRef> out;
  auto st = stage();
  collectHits(st, st->localTransform(), cx, cy, out);
  return out;
}

}  // namespace vm::platform
