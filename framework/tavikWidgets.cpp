/*
 * Builds the interface pieces that screens are made of: bars, frames, titles, outlined text,
 * switches, chains, flames and text fields, plus short animations on them. Most builders make a
 * group, load its pictures by name, scale them by scaleGraphics / 2 and return the group with
 * pointers to the parts that later calls change. Data that animations and emitters need between
 * calls hangs on the display object itself, through marksOf. Callbacks that outlive a call mostly
 * hold their object weakly and check that it still exists and isn't removed, so a screen can be
 * torn down while they are under way.
 */
#include "framework/tavikWidgets.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "framework/buildflags.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/clock.h"
#include "platform/effects.h"
#include "platform/events.h"
#include "platform/texture.h"

namespace vm {

using platform::GroupRef;
using platform::ImageRef;
using platform::ObjRef;
namespace tw = platform::tween;

// ---- groups, removal, layout -------------------------------------------------

GroupRef newGroup(const GroupRef& parent) { return platform::newGroup(parent); }

// A null or an object that isn't a group makes the cast give null, and nothing happens.
void cleanGroup(const ObjRef& obj) {
  if (auto g = std::dynamic_pointer_cast<platform::Group>(obj)) g->removeAllChildren();
}

// Takes the object by reference, the form in which a tween hands it to its completion. An object
// removed in the meantime is left alone.
void transitionRemoveSelfHandler(platform::DisplayObject& obj) {
  if (!obj.isRemoved()) obj.removeSelf();
}

void removeMe(const ObjRef& obj) {
  if (obj) transitionRemoveSelfHandler(*obj);
}

// Spaces the children evenly around the group's own origin: three children at step 10 land at -10,
// 0 and 10, two at -5 and 5.
void arrangeGroup(const GroupRef& group, double step) {
  int n = group->numChildren();
  for (int i = 1; i <= n; ++i) group->child(i - 1)->x = (i - n / 2.0 - 0.5) * step;
}

void pixelArtOn() { platform::setDefaultFilter(platform::Filter::Nearest); }
void pixelArtOff() { platform::setDefaultFilter(platform::Filter::Linear); }

// The filter is a global default that applies to what is loaded next, so it is switched only
// around this load. A missing picture must not return early, or all later images would load with
// the nearest filter. Afterwards the default is linear, whatever it was before.
ImageRef newPixelart(const GroupRef& parent, const std::string& path, double x, double y) {
  pixelArtOn();
  ImageRef img = platform::newImage(parent, path);
  if (img) {
    img->x = x;
    img->y = y;
    img->setScale(scaleGraphics / 2);
  }
  pixelArtOff();
  return img;
}

// Shortens by cutting off, not rounding: 1999 becomes 1k. The limits themselves are not shortened
// by their own step, so 1000 stays whole and 1e6 becomes 1000k.
std::string getPrettyNumber(double n) {
  if (n > 1e9) return formatNumber(std::floor(n / 1e9)) + "g";
  if (n > 1e6) return formatNumber(std::floor(n / 1e6)) + "m";
  if (n > 1000) return formatNumber(std::floor(n / 1000)) + "k";
  return formatNumber(n);
}

// ---- bars ----------------------------------------------------------------------

namespace {

// Steps 1 to 4 of a three-slice bar into g; returns false for a zero width.
template <class B>
bool buildBar(B& bar, const GroupRef& self, const std::string& skin, double w, double f) {
  // Gives the bar a small nominal size and no pieces, so that code laying things out by w and h
  // still has numbers to work with.
  if (w < 0.01) {
    bar.w = bar.h = 2;
    return false;
  }
  ImageRef left = platform::newImage(self, "image/" + skin + "_l.png");
  ImageRef right = platform::newImage(self, "image/" + skin + "_r.png");
  if (!left || !right) {
    bar.w = w;
    bar.h = 2;
    return false;
  }
  double lw = left->width(), rw = right->width();
  bool narrowed = w < lw;
  // Below the width of one end piece there is no room for a middle: the two ends are squeezed to
  // half the bar each.
  if (narrowed) {
    left->setWidth(w / 2);
    right->setWidth(w / 2);
    lw = rw = w / 2;
  }
  // With ends of 10 and a width of 30 the middle is 10. At a width of 15 it comes to -5: the
  // middle is then drawn with width 0, while the negative value moves the ends over each other so
  // that the outer edges stay at 7.5 either side.
  double m = narrowed ? 0 : w - rw - lw;
  if (w > 0) {
    ImageRef mid = platform::newImage(self, "image/" + skin + "_m.png");
    if (mid) {
      mid->setWidth(std::max(0.0, m));
      mid->yScale = f;
      // Behind the ends, which may overlap it.
      mid->toBack();
      bar.pieces.push_back(mid);
    }
  }
  right->x = m / 2 + rw / 2;
  left->x = -m / 2 - lw / 2;
  left->y = right->y = 0;
  left->yScale = right->yScale = f;
  bar.pieces.push_back(left);
  // The right end must stay last: add_progress_bar reads its height from the back of pieces.
  bar.pieces.push_back(right);
  bar.w = w;
  bar.h = left->height() * f;
  return true;
}

}  // namespace

void Bar::setFillColor(float r, float g, float b, float a) {
  for (auto& p : pieces) p->setFillColor(r, g, b, a);
}

BarRef add_bar(const std::string& skin, double width, std::optional<double> factor) {
  auto bar = std::make_shared<Bar>();
  buildBar(*bar, bar, skin, width, factor.value_or(scaleGraphics / 2));
  return bar;
}

// Colours the moving fill only, not the bar's own pieces as Bar does. Nothing happens when the bar
// was built without a fill.
void ProgressBar::setFillColor(float r, float g, float b, float a) {
  if (fill && !fill->isRemoved()) fill->setFillColor(r, g, b, a);
}

// Without a share the last one is applied again, for example after a change of size.
void ProgressBar::refresh(std::optional<double> share) {
  if (!fill || fill->isRemoved()) return;
  if (share) p = *share;
  // Keeps the scale above zero, so an empty bar shows a sliver too thin to see instead of a
  // degenerate object.
  fill->xScale = std::max(p, 0.0001);
  double shown = fill->width() * fill->xScale;
  // Scaling works around the centre, so the fill is shifted to keep its left edge 3 inside the
  // bar. For w = 106 the fill is 100 wide: at half it shows 50 and sits at -28 + 3 = -25, so it
  // runs from -50 to 0.
  fill->x = -(w - shown) / 2 + 3;
}

ProgressBarRef add_progress_bar(const GroupRef& parent, const std::string& skin, double width,
                                std::optional<double> factor, float r, float g, float b) {
  auto bar = std::make_shared<ProgressBar>();
  if (parent) parent->insert(bar);
  double f = factor.value_or(scaleGraphics / 2);
  // A bar without pictures or width is still returned and still in its parent, but has no fill,
  // and refresh then does nothing.
  if (!buildBar(*bar, bar, skin, width, f)) return bar;
  double rightH = bar->pieces.back()->height() * f;
  // Leaves 3 free at each side, the same margin that refresh adds back, and 1 above and below.
  bar->fill = platform::newRect(bar, 0, 0, bar->w - 6, rightH - 2);
  // Behind the pieces, so that the bar's border covers the fill's edges.
  bar->fill->toBack();
  bar->fill->setFillColor(r, g, b);
  bar->refresh(0.5);
  return bar;
}

// Two bars of the same width on one centre, the lower one half transparent, so the second skin
// lies exactly over the first.
platform::GroupRef add_price_bar(double width) {
  auto g = std::make_shared<platform::Group>();
  auto under = add_bar("bar_money1", width);
  under->alpha = 0.5;
  g->insert(under);
  g->insert(add_bar("bar_money2", width));
  return g;
}

// ---- title plate and frames ------------------------------------------------------

void TitlePlate::setText(const std::string& text) {
  if (dtxt && dtxt->text() != text) dtxt->setText(text);
}

TitlePlateRef add_title(const std::string& text, double factor) {
  auto plate = std::make_shared<TitlePlate>();
  double s = scaleGraphics;
  plate->middle = platform::newImage(plate, "image/gui/bar_title_m.png");
  plate->dtxt = platform::newText(plate, text, 0, 0, mainFont(), std::floor(11 * s), 0, platform::TextAlign::Center);
  double midShown = 0;
  if (plate->middle) {
    plate->middle->xScale = s * factor / 2;
    plate->middle->yScale = s / 2;
    midShown = plate->middle->width() * plate->middle->xScale;
    if (plate->dtxt->width() > midShown) {
      // The text is wider than the plate. The scale goes back to 1 first, so that the width set
      // next is the width shown and midShown needs no factor.
      plate->middle->xScale = 1;
      plate->middle->setWidth(plate->dtxt->width() + 2);
      midShown = plate->middle->width();
    }
  }
  plate->left = platform::newImage(plate, "image/gui/bar_title_l.png");
  // The same picture as on the left; the negative xScale below mirrors it.
  plate->right = platform::newImage(plate, "image/gui/bar_title_l.png");
  if (plate->left && plate->right) {
    plate->left->setScale(s / 2);
    plate->right->xScale = -s / 2;
    plate->right->yScale = s / 2;
    double endShown = plate->left->width() * s / 2;
    // Puts each end's centre where it touches the middle: a middle of 100 and ends of 20 give -60
    // and 60.
    plate->left->x = -(midShown + endShown) / 2;
    plate->right->x = (midShown + endShown) / 2;
  }
  // The end pieces were added after the text, so it has to be raised above them.
  plate->dtxt->toFront();
  return plate;
}

// Takes away the upper edge and its two corners and leaves the sides and the bottom. Parts that
// are absent or already removed are passed over, so it can be called twice.
void Frame::removeTop() {
  for (auto* o : {static_cast<platform::DisplayObject*>(top.get()), static_cast<platform::DisplayObject*>(cornerTL.get()),
                  static_cast<platform::DisplayObject*>(cornerTR.get())})
    if (o && !o->isRemoved()) o->removeSelf();
}

void Frame::setText(const std::string& text) {
  if (title) title->setText(text);
}

FrameRef add_bg(const std::string& type, double width, double height, bool fill) {
  auto f = std::make_shared<Frame>();
  double W = std::floor(width), H = std::floor(height);
  f->w = W;
  f->h = H;
  // The parts are laid out around the frame's centre, so this shift puts its top left corner on
  // the parent's origin.
  f->x = W / 2;
  f->y = H / 2;
  std::string edge = "image/gui/" + type + "_m.png";
  auto tex = platform::loadTexture(edge);
  // The edge picture's height is the thickness of the border on all four sides. Without the
  // picture it is 0 and the inner area takes the whole size.
  double b = tex ? tex->h : 0;
  f->bw = f->bh = b;
  double iw = W - 2 * b, ih = H - 2 * b;
  // The upper edge has a group of its own, so that removeTop can drop all its tiles together.
  f->top = platform::newGroup(f);
  if (tex && iw > 0) {
    // Uses as many tiles of at least 32 as fit, then stretches them to close the rest: an inner
    // width of 100 gives 3 tiles of 33.3, centred at -33.3, 0 and 33.3. Below 32 a single tile is
    // squeezed to fit.
    int n = std::max(1, static_cast<int>(std::floor(iw / 32)));
    for (int i = 1; i <= n; ++i) {
      double px = (i - 0.5 - n / 2.0) * iw / n;
      auto t = platform::newImage(f->top, edge);
      t->x = px;
      t->y = -ih / 2 - b / 2;
      t->setWidth(iw / n);
      auto bt = platform::newImage(f, edge);
      bt->x = px;
      bt->y = ih / 2 + b / 2;
      bt->setWidth(iw / n);
      bt->yScale = -1;
    }
  }
  if (tex && ih > 0) {
    int n = std::max(1, static_cast<int>(std::floor(ih / 32)));
    for (int i = 1; i <= n; ++i) {
      double py = (i - 0.5 - n / 2.0) * ih / n;
      for (int side : {-1, 1}) {
        auto s = platform::newImage(f, edge);
        // The picture shows an upper edge, so a quarter turn either way makes it a side. Its width
        // then runs vertically, which is why it is set from the inner height.
        s->rotation = 90 * side;
        s->x = side * (iw / 2 + b / 2);
        s->y = py;
        s->setWidth(ih / n);
      }
    }
  }
  std::string corner = "image/gui/" + type + "_c.png";
  // The corner picture is drawn for the top left; the others are the same picture mirrored by
  // negative scales. Returns null if it is missing, so the four corner members may be null.
  auto mk = [&](double sx, double sy) {
    auto c = platform::newImage(f, corner);
    if (!c) return c;
    c->x = sx * (iw / 2 + c->width() / 2);
    c->y = sy * (ih / 2 + c->height() / 2);
    c->xScale = sx < 0 ? 1 : -1;
    c->yScale = sy < 0 ? 1 : -1;
    return c;
  };
  f->cornerTL = mk(-1, -1);
  f->cornerTR = mk(1, -1);
  f->cornerBL = mk(-1, 1);
  f->cornerBR = mk(1, 1);
  if (fill && iw > 0 && ih > 0) {
    auto r = platform::newRect(f, 0, 0, iw, ih);
    r->setFillColor(0, 0, 0, 1);
  }
  return f;
}

FrameRef add_bg_title(const std::string& type, double width, double height, const std::string& title,
                      double factor) {
  // Asks for no fill, because the rectangle below takes its place. That one is wider by one border
  // thickness, so it reaches under the middle of the border on each side and leaves no seam at the
  // inner edge.
  FrameRef f = add_bg(type, width, height, false);
  auto r = platform::newRect(f, 0, 0, f->w - f->bw, f->h - f->bh);
  r->setFillColor(0, 0, 0, 1);
  // Without a title both title and dtxt stay unset, and Frame::setText does nothing.
  if (!title.empty()) {
    f->title = add_title(title, factor);
    f->insert(f->title);
    f->title->y = -f->h / 2 - 1.5 * scaleGraphics + build().options_txt_offset;
    f->dtxt = f->title->dtxt;
  }
  return f;
}

// ---- text -------------------------------------------------------------------------

void OutlinedText::setText(const std::string& t) {
  text = t;
  for (auto& c : copies)
    if (c->text() != t) c->setText(t);
}

// Paints the outline copies as well, so the outline merges with the text; setTextColor changes the
// centre alone.
void OutlinedText::setFillColor(float r, float g, float b, float a) {
  for (auto& c : copies) c->setFillColor(r, g, b, a);
}

void OutlinedText::setTextColor(float r, float g, float b) { centre()->setFillColor(r, g, b); }

double OutlinedText::getSize() const { return centre()->size(); }

void OutlinedText::setSize(double size) {
  for (auto& c : copies) c->setSize(size);
}

double OutlinedText::getWidth() const { return centre()->width(); }

void OutlinedText::setAttr(const std::function<void(platform::Text&)>& set) {
  for (auto& c : copies) set(*c);
}

OutlinedTextRef newOutlinedText(const GroupRef& parent, const std::string& text, double x, double y,
                                const std::string& font, double size, Colour inner, Colour outer, int rings) {
  auto g = std::make_shared<OutlinedText>();
  g->keepAsPicture = true;  // the outline's copies drawn once, while the text stays
  if (parent) parent->insert(g);
  g->x = x;
  g->y = y;
  g->text = text;
  // Each ring adds eight copies, one for every direction, at a distance equal to its number: two
  // rings make 16 outline copies and, with the centre, 17 text objects. Every change of text or
  // size is paid that many times.
  for (int i = 1; i <= rings; ++i) {
    double d = i;
    const double offs[8][2] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}, {d, d}, {-d, -d}, {d, -d}, {-d, d}};
    for (auto& o : offs) {
      auto t = platform::newText(g, text, o[0], o[1], font, size, 0, platform::TextAlign::Center);
      t->setFillColor(outer.r, outer.g, outer.b);
      g->copies.push_back(t);
    }
  }
  // Added last, so it is drawn over the outline.
  auto c = platform::newText(g, text, 0, 0, font, size, 0, platform::TextAlign::Center);
  c->setFillColor(inner.r, inner.g, inner.b);
  g->copies.push_back(c);
  return g;
}

namespace {
// Shrinks the text one unit at a time until tooBig, which measures the live text after each step,
// says it fits. The loop stops at size 5 or just under it, so text that is far too long can still
// stick out. Text that fits is not enlarged.
void fitText(const platform::TextRef& t, std::optional<double> size, const std::function<bool()>& tooBig) {
  if (!t) return;
  if (size) t->setSize(*size);
  double s = t->size();
  while (tooBig() && s > 5) {
    s -= 1;
    t->setSize(s);
  }
}
}  // namespace

void fitTextFildByW(const platform::TextRef& t, double width, std::optional<double> size) {
  fitText(t, size, [&] { return t->width() > width; });
}

void fitTextFildByH(const platform::TextRef& t, double height, std::optional<double> size) {
  fitText(t, size, [&] { return t->height() > height; });
}

void fitTextFildByWH(const platform::TextRef& t, double width, double height, std::optional<double> size) {
  fitText(t, size, [&] { return t->width() > width || t->height() > height; });
}

std::pair<ImageRef, platform::TextRef> add_notification(const GroupRef& parent, double x, double y,
                                                        const std::string& value) {
  ImageRef badge = platform::newImage(parent, "gfx/notification.png");
  if (badge) {
    badge->x = x;
    badge->y = y;
    badge->setScale(scaleGraphics / 2);
  }
  // The text is made even if the badge picture is missing; the first of the returned pair is then
  // null.
  auto t = platform::newText(parent, value, x, y + build().txt_number_offset * scaleGraphics, "numbers",
                             std::floor(10 * scaleGraphics), 0, platform::TextAlign::Center);
  return {badge, t};
}

// ---- buttons and input ----------------------------------------------------------------

namespace {
// Picks what can take a fill effect: the object itself, or else the direct children of a group.
// Deeper descendants are not searched, unlike in setDisabled.
std::vector<ObjRef> brightTargets(const ObjRef& body) {
  std::vector<ObjRef> out;
  if (!body) return out;
  if (body->hasFill()) {
    out.push_back(body);
  } else if (auto g = std::dynamic_pointer_cast<platform::Group>(body)) {
    for (auto& c : g->children())
      if (c->hasFill()) out.push_back(c);
  }
  return out;
}

void forEachDescendant(const ObjRef& obj, const std::function<void(const ObjRef&)>& fn) {
  auto g = std::dynamic_pointer_cast<platform::Group>(obj);
  if (!g) return;
  for (auto& c : g->children()) {
    fn(c);
    forEachDescendant(c, fn);
  }
}
}  // namespace

void addOverOutBrightness(const BtnRef& btn, ObjRef body) {
  // Without a body of its own the button lights up the whole object it belongs to.
  if (!body) body = btn->obj;
  btn->body = body;
  // The handlers don't keep the body alive: once it is gone, lock() gives null and brightTargets
  // an empty list. The targets are looked up anew each time, so children replaced since, such as a
  // switcher's picture, are found.
  std::weak_ptr<platform::DisplayObject> weak = body;
  btn->onOver = [weak] {
    for (auto& o : brightTargets(weak.lock())) {
      o->setFillEffect("brightness");
      o->setEffectParam("intensity", 0.1);
    }
  };
  btn->onOut = [weak] {
    for (auto& o : brightTargets(weak.lock())) o->removeFillEffect();
  };
}

void setDisabled(const BtnRef& btn, bool flag) {
  // The pictures are greyed only if the button's object is a group; the label and the flag change
  // in any case. Enabling removes whatever fill effect a part has, a hover brightness included.
  if (btn->obj && btn->obj->kind == platform::DisplayObject::Kind::Group) {
    forEachDescendant(btn->obj, [flag](const ObjRef& o) {
      if (!o->hasFill()) return;
      if (flag)
        o->setFillEffect("grayscale");
      else
        o->removeFillEffect();
    });
  }
  if (btn->dtxt) btn->dtxt->alpha = flag ? 0.4 : 1;
  btn->disabled = flag;
}

void setScrollable(const GroupRef& group) {
  std::weak_ptr<platform::Group> weak = group;
  // The id is known only after add returns, but the listener needs it to remove itself, so both
  // share this slot.
  auto id = std::make_shared<platform::ListenerId>(0);
  *id = platform::events::add("mouse", [weak, id](platform::Event& e) {
    auto g = weak.lock();
    // Nobody has to unsubscribe: the first mouse event after the group is gone or off the stage
    // removes the listener. A group taken off the stage and put back therefore may no longer
    // scroll.
    if (!g || g->isRemoved() || !g->onStage()) {
      platform::events::remove("mouse", *id);
      return false;
    }
    // Moves against the sign of scrollY. Returning false in every case leaves the event to other
    // listeners.
    if (e.scrollY != 0) g->y += -e.scrollY * scaleGraphics / 2;
    return false;
  });
}

// Replaces the picture by the one for the current state; a missing state function counts as off.
// It uses shared_from_this, so the switcher must already be owned by a shared pointer.
void Switcher::refresh() {
  std::string path = (state && state() ? onImage : offImage) + ".png";
  if (image && !image->isRemoved()) image->removeSelf();
  image = platform::newImage(std::static_pointer_cast<platform::Group>(shared_from_this()), path);
}

SwitcherRef addSmallSwitcher(const GroupRef& parent, const std::string& onImage, const std::string& offImage,
                             double x, double y, std::function<bool()> state) {
  auto s = std::make_shared<Switcher>();
  if (parent) parent->insert(s);
  s->x = x;
  s->y = y;
  s->setScale(scaleGraphics / 2);
  s->onImage = onImage;
  s->offImage = offImage;
  s->state = std::move(state);
  s->refresh();
  return s;
}

void addCheckboxOption(const GroupRef& parent, const std::string& label, const std::optional<std::string>& hint,
                       double width, double x, double y, const std::string& onImage, const std::string& offImage,
                       const BtnList& buttons, std::function<bool()> state, std::function<void()> action) {
  double s = scaleGraphics;
  auto row = platform::newGroup(parent);
  row->x = x;
  row->y = y;
  SwitcherRef sw = addSmallSwitcher(row, onImage, offImage, width / 2 - 12 * s, 0, std::move(state));
  auto t = platform::newText(row, label, -width / 2 + 6 * s, 0, mainFont(), 12 * s);
  // Makes x the label's left edge, which the room computed below relies on.
  t->anchorX = 0;
  // The label keeps clear of the switch, whose picture may reach further
  // left than the 24 units the row keeps free for it.
  double room = width - 24 * s;
  if (sw && sw->image)
    room = std::min(room, sw->x - sw->image->width() * sw->image->xScale * sw->xScale / 2 - 2 * s - t->x);
  fitTextFildByW(t, room);
  auto b = newBtn(row);
  b->w = width;
  b->h = 20 * s;
  b->hint = hint;
  b->dtxt = t;
  addOverOutBrightness(b, sw);
  std::weak_ptr<Switcher> weakSw = sw;
  // The action runs first, so that refresh asks for the state it has just changed.
  b->onAct([action = std::move(action), weakSw] {
    if (action) action();
    if (auto w = weakSw.lock()) w->refresh();
  });
  if (buttons) buttons->push_back(b);
}

// ---- marks ----------------------------------------------------------------------------

WidgetMarks& marksOf(platform::DisplayObject& obj) {
  // An empty user slot is filled with fresh marks, so callers get a reference they can write to. A
  // slot that already holds something of another type is not overwritten.
  if (!obj.user.has_value()) obj.user = WidgetMarks{};
  if (auto* m = std::any_cast<WidgetMarks>(&obj.user)) return *m;
  static std::map<const platform::DisplayObject*, WidgetMarks> others;
  return others[&obj];
}

// ---- transitions and effects -------------------------------------------------------------

const std::vector<tw::Easing>& easings() { return tw::standardEasings(); }

// Turns the object by its speed every 1000 ms and then calls itself for the next stretch, so it
// goes on until the object is removed. The speed is kept in the marks because the repeated call
// passes none; giving a new one takes effect from that call on.
void anirotation(const ObjRef& obj, std::optional<double> speed) {
  if (!obj || obj->isRemoved()) return;
  WidgetMarks& m = marksOf(*obj);
  if (speed) m.rot_speed = *speed;
  double sp = m.rot_speed.value_or(0);
  std::weak_ptr<platform::DisplayObject> weak = obj;
  tw::to(obj, {{tw::Prop::Rotation, obj->rotation + sp}},
         tw::Params(1000, tw::Easing::Linear, [weak](platform::DisplayObject&) {
           if (auto o = weak.lock(); o && !o->isRemoved()) anirotation(o);
         }));
}

// Flashes once: the brightness climbs to the intensity within 100 ms and then the whole effect is
// dropped, including one the object had before.
void transitionBlink(const ObjRef& img, double intensity) {
  if (!img) return;
  img->setFillEffect("brightness");
  tw::to(img, {{tw::Prop::Effect, intensity, "intensity"}},
         tw::Params(100, tw::Easing::InQuad, [](platform::DisplayObject& o) { o.removeFillEffect(); }));
}

// For objects whose effect must outlast the flash: an effect already there is kept, and at the end
// only the brightness part goes back to 0.
void transitionBlinkEx(const ObjRef& img) {
  if (!img) return;
  if (!img->fillEffect()) img->setFillEffect("tavikMulti");
  tw::to(img, {{tw::Prop::Effect, 0.5, "brightness.intensity"}},
         tw::Params(100, tw::Easing::InQuad,
                    [](platform::DisplayObject& o) { o.setEffectParam("brightness.intensity", 0); }));
}

void transitionBeat(const ObjRef& obj, double delay, bool repeat, double amplitude) {
  if (!obj || obj->isRemoved()) return;
  double rest = obj->xScale;
  marksOf(*obj).scaleB = rest;
  std::weak_ptr<platform::DisplayObject> weak = obj;
  // One beat is 500 ms up, after the delay, and 450 ms back down. With repeat, the end of the way
  // down starts the next beat with the same delay; a removed object ends the chain at either step.
  tw::to(obj, {{tw::Prop::XScale, obj->xScale + amplitude}, {tw::Prop::YScale, obj->yScale + amplitude}},
         tw::Params(
             500, tw::Easing::OutQuad,
             [weak, rest, delay, repeat, amplitude](platform::DisplayObject&) {
            auto o = weak.lock();
            if (!o || o->isRemoved()) return;
            tw::to(o, {{tw::Prop::XScale, rest}, {tw::Prop::YScale, rest}},
                   tw::Params(450, tw::Easing::OutQuad, [weak, delay, repeat, amplitude](platform::DisplayObject&) {
                     auto o = weak.lock();
                     if (repeat && o && !o->isRemoved()) transitionBeat(o, delay, repeat, amplitude);
                   }));
             },
             delay));
}

// Plays the masks 1 to 10 over a group, then marks it as completed and calls completion once.
void addAniByMasks(const GroupRef& group, const std::string& prefix,
                   std::function<void(const GroupRef&)> completion) {
  if (!group) return;
  group->setMaskImage(prefix + "1.png");
  struct State {
    int frame = 1;
    double applied = 0;
    bool done = false;
    platform::ListenerId id = 0;
  };
  auto st = std::make_shared<State>();
  st->applied = platform::getTimer();
  std::weak_ptr<platform::Group> weak = group;
  st->id = platform::events::add("enterFrame", [weak, st, prefix, completion](platform::Event&) {
    auto g = weak.lock();
    // After the last mask the listener is taken off here, on the frame that follows completion. A
    // group that is removed before that ends the animation without calling completion.
    if (st->done || !g || g->isRemoved()) {
      platform::events::remove("enterFrame", st->id);
      return false;
    }
    double now = platform::getTimer();
    // The wait shrinks from mask to mask: more than 95 ms on the first, more than 50 ms on the
    // tenth.
    if (now - st->applied > 100 - 5 * st->frame) {
      if (st->frame < 10) {
        ++st->frame;
        st->applied = now;
        g->setMaskImage(prefix + std::to_string(st->frame) + ".png");
      } else {
        st->done = true;
        marksOf(*g).completed = true;
        if (completion) completion(g);
      }
    }
    return false;
  });
}

GroupRef add_chains_h(const GroupRef& parent, const std::string& link, double x, double y, double height,
                      std::optional<int> index) {
  auto g = std::make_shared<platform::Group>();
  if (parent) {
    if (index)
      parent->insert(*index, g);
    else
      parent->insert(g);
  }
  std::string path = "image/" + link + ".png";
  double left = height;
  // Hangs links below each other until the height is covered, the last one reaching past it if
  // need be: 100 with links of 30 takes four and ends at 120. A height of zero or less gives an
  // empty group.
  for (int k = 0; left > 0; ++k) {
    ImageRef l = platform::newImage(g, path);
    if (!l) break;
    l->setScale(scaleGraphics / 2);
    double lh = l->height() * scaleGraphics / 2;
    // A link without height would never use up the rest, and the loop would not end.
    if (lh <= 0) break;
    l->x = x;
    l->y = y + (0.5 + k) * lh;
    left -= lh;
  }
  return g;
}

GroupRef add_chains_pair(const GroupRef& parent, const std::string& link, double x, double y, double width,
                         double height, std::optional<int> index) {
  GroupRef pair = platform::newGroup(parent);
  // Both chains start at the same y and have the same height and picture, so their links lie
  // level.
  add_chains_h(pair, link, x - width / 2, y, height, index);
  add_chains_h(pair, link, x + width / 2, y, height, index);
  if (index) pair->toBack();
  return pair;
}

void add_chains(const GroupRef& parent, const std::string& link, double x, double y, int rows) {
  std::string path = "image/" + link + ".png";
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < 2; ++k) {
      ImageRef l = platform::newImage(parent, path);
      if (!l) return;
      l->setScale(scaleGraphics / 2);
      l->x = x;
      l->y = y + (0.5 + r) * l->height() * scaleGraphics / 2;
    }
}

GroupRef add_glow_simple(const GroupRef& parent, const std::string& path, float r, float g, float b, float a) {
  GroupRef grp = platform::newGroup(parent);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      ImageRef img = platform::newImage(grp, path);
      if (!img) return grp;
      img->x = dx;
      img->y = dy;
      // The eight copies that are off centre are brightened and tinted and make the glow; the one
      // at 0, 0 keeps the picture's own colours.
      if (dx || dy) {
        img->setFillEffect("brightness");
        img->setEffectParam("intensity", 0.6);
        img->setFillColor(r, g, b, a);
      }
    }
  return grp;
}

}  // namespace vm

namespace vm {

// ---- the flame ------------------------------------------------------------------------------

namespace {
// Takes a number or a string that is a number to its very end: "12" gives 12, while "12px" gives
// nothing.
std::optional<double> numberOf(const Value& v) {
  if (v.isNumber()) return v.asNumber();
  if (v.isString()) {
    const std::string& s = v.asString();
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end && end != s.c_str() && *end == 0) return d;
  }
  return std::nullopt;
}
}  // namespace

// Gives the target a single flame. The emitter is kept in its marks, so another call changes the
// settings of the running flame instead of adding a second one; a removed emitter is loaded again.
platform::EmitterRef add_emitter(const GroupRef& target, const FlameParams& p) {
  if (!target) return nullptr;
  WidgetMarks& marks = marksOf(*target);
  platform::EmitterRef em = marks.emitter;
  if (!em || em->isRemoved()) {
    em = platform::loadEmitter(target, "big_orange_flame.json");
    if (!em) return nullptr;
    marks.emitter = em;
  }
  auto& d = em->def;
  d.lifespan = 0.55;
  d.lifespanVariance = 0.05;
  d.startSize = 50;
  d.startSizeVariance = 6;
  auto x = numberOf(p.x), y = numberOf(p.y);
  // The position counts only if both values are numbers; otherwise the flame sits at the target's
  // origin.
  em->x = x && y ? *x : 0;
  em->y = x && y ? *y : 0;
  d.sourceVarianceX = 100;
  d.sourceVarianceY = 10;
  d.angle = p.angle ? *p.angle : 360;
  // A given angle is kept exactly; without one the spread covers every direction.
  d.angleVariance = p.angle ? 0 : 360;
  d.speed = p.speed ? *p.speed : 30;
  // The spread follows the speed: the default of 30 varies by 6.
  d.speedVariance = d.speed / 5;
  d.gravityX = 0;
  d.gravityY = -150;
  // Maps a colour channel from 0 to 1 onto the particle's start and finish values. A channel of 1
  // starts at 1 and ends at 0.7 with a variance of 0.4; a channel of 0 starts and ends at 0.1, so
  // no channel is quite dark.
  auto chan = [](double c, float& start, float& startVar, float& finish, float& finishVar) {
    start = static_cast<float>(0.1 + 0.9 * c);
    startVar = 0;
    finish = static_cast<float>(0.1 + 0.6 * c);
    finishVar = static_cast<float>(0.1 + 0.3 * c);
  };
  chan(p.r, d.startColor.r, d.startColorVariance.r, d.finishColor.r, d.finishColorVariance.r);
  chan(p.g, d.startColor.g, d.startColorVariance.g, d.finishColor.g, d.finishColorVariance.g);
  chan(p.b, d.startColor.b, d.startColorVariance.b, d.finishColor.b, d.finishColorVariance.b);
  // A reused emitter may have been covered by children added since.
  em->toFront();
  return em;
}

// ---- the text field ---------------------------------------------------------------------------

std::string NativeText::clean(std::string text) const {
  if (maxsymbols && text.size() > *maxsymbols) {
    std::size_t cut = *maxsymbols;
    // Back off to the start of a character (continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  if (nospaces) std::erase(text, ' ');
  for (const std::string& b : baned) {
    // An empty entry is found at position 0 of any text, and the loop below would never end.
    if (b.empty()) continue;
    // Searches from the start after each removal, because the closing gap can form the same entry
    // again: taking "ab" out of "aabb" leaves "ab", which goes too.
    for (std::size_t at; (at = text.find(b)) != std::string::npos;) text.erase(at, b.size());
  }
  return text;
}

void NativeText::removeMe() {
  auto f = field.lock();
  // Must come before blur, so that an "ended" event raised by it does not call the callback a
  // second time.
  done = true;  // later input events are ignored
  if (!f) return;
  if (f->hasFocus()) f->blur();
  if (!f->isRemoved()) f->removeSelf();
}

NativeTextRef newNativeText(const GroupRef& window, double x, double y, double width, double height,
                            std::function<void(const std::string&)> callback, bool stay) {
  auto nt = std::make_shared<NativeText>();
  // Our field lives in the scene graph, so it follows the window by itself
  // and goes with it when the window is removed.
  auto field = platform::newTextField(window, x, y, width, height);
  // The field's handler owns the NativeText, which in turn only refers weakly to the field; strong
  // pointers both ways would keep the two alive for ever.
  nt->field = field;
  field->onInput = [self = nt, callback = std::move(callback), stay](platform::TextField& f,
                                                                     const platform::TextFieldEvent& e) {
    if (self->done) return;
    if (e.phase == "editing") {
      std::string cleaned = self->clean(f.text());
      // Written back only when something was taken out, so that ordinary typing doesn't set the
      // text again.
      if (cleaned != f.text()) f.setText(cleaned);
    } else if (e.phase == "ended" || e.phase == "submitted") {
      // Copied before the callback runs, so the string doesn't depend on what the callback does to
      // the field.
      std::string text = f.text();
      if (callback) callback(text);
      // Without stay the first "ended" or "submitted" is the only one reported: removeMe sets
      // done, and the other is then ignored. With stay each of them calls the callback.
      if (!stay) self->removeMe();
    }
  };
  return nt;
}

}  // namespace vm
