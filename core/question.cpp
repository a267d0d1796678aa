/*
 * Puts up a modal question window over a control layer, and lays the current scene out again when
 * the screen size changes. Each layer has one slot naming its open window; opening a question
 * takes down an older question in that slot, fills it with the new one, and closing empties it. A
 * button runs its action first and then closes the window. A size change goes from the event
 * through the scale setup to the scene.
 */
#include "core/question.h"

#include <map>

#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikButton.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikText.h"
#include "framework/value_json.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/tween.h"

namespace vm {

namespace {

// The slots of the control layers, kept only while their layer lives.
struct SlotEntry {
  // Tells a live layer from a dead one, since the map's key is a bare address that a later group
  // may be given again.
  std::weak_ptr<const platform::DisplayObject> layer;
  WindowSlot slot;
};
std::map<const platform::Group*, SlotEntry>& slots() {
  static std::map<const platform::Group*, SlotEntry> m;
  return m;
}

double S() { return scaleGraphics; }

// The device folder of the pad pictures on consoles (a console build sets it).
const std::string& consoleDevice() {
  static const std::string device = "ouya";
  return device;
}

}  // namespace

// A window taken off the display but still referenced elsewhere counts as not open.
platform::ObjRef WindowSlot::open() const {
  auto w = wnd.lock();
  return w && !w->isRemoved() ? w : nullptr;
}

// Entries of dead layers are dropped on every call, so a new group at an old address starts with
// an empty slot. The layer must be owned by a shared_ptr, as shared_from_this needs it. The
// reference stays valid while the layer lives, because inserting into or erasing from a std::map
// leaves other entries in place.
WindowSlot& windowSlot(const platform::Group& layer) {
  auto& m = slots();
  for (auto it = m.begin(); it != m.end();)
    it = it->second.layer.expired() ? m.erase(it) : std::next(it);
  auto& e = m[&layer];
  if (e.layer.expired()) {
    e = SlotEntry{};
    e.layer = std::static_pointer_cast<const platform::DisplayObject>(layer.shared_from_this());
  }
  return e.slot;
}

void MsgMc::setTextBlock() {
  if (textBlock && !textBlock->isRemoved()) textBlock->removeSelf();
  textBlock = nullptr;
  if (lines.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "%e" : "") + lines[i];
  auto block = tavikText().newText(joined, w - 20 * S(), 14 * S(), false, true);
  insert(block);
  block->x = 10 * S();
  block->y = 20 * S();
  textBlock = block;
}

void MsgMc::setText(std::size_t i, const std::string& val) {
  if (i < 1) return;
  if (lines.size() < i) lines.resize(i);
  lines[i - 1] = val;
  setTextBlock();
}

void MsgMc::releaseSlot() {
  closed = true;
  if (auto t = target_.lock()) {
    WindowSlot& slot = windowSlot(*t);
    // A newer window on the layer keeps its slot.
    if (slot.wnd.lock().get() == this) {
      slot._msg_bol = false;
      slot.wnd.reset();
    }
  }
}

void MsgMc::close() {
  if (closed) return;
  // Sets closed before the modal is closed, so the modal's onClose handler finds nothing left to
  // release.
  releaseSlot();
  if (isRemoved()) {
    if (modal) modal->close();
    return;
  }
  // The input goes back at once; the picture fades on the stage, just
  // under the overlays, where the stack's layer was.
  auto self = std::static_pointer_cast<platform::DisplayObject>(shared_from_this());
  auto stage = platform::stage();
  auto overlays = mainGroup();
  int at = overlays && overlays->parent() == stage.get() ? stage->indexOf(overlays.get()) : stage->numChildren();
  double cx = 0, cy = 0;
  // The position must be read before the move to the stage, while x and y still count from the old
  // parent; set again afterwards, it keeps the picture from jumping.
  localToContent(0, 0, cx, cy);
  stage->insert(at, self);
  x = cx;
  y = cy;
  // Comes after the picture has moved to the stage, so it is no longer in the modal's group when
  // that goes.
  if (modal) modal->close();
  platform::tween::to(self, {{platform::tween::Prop::Alpha, 0}},
                      platform::tween::Params(300, platform::tween::Easing::InQuad, [](platform::DisplayObject& o) {
                        if (!o.isRemoved()) o.removeSelf();
                      }));
}

// Needs modal to be set, since the button joins its list. The callback holds the window weakly,
// because the window's group owns the button and a strong reference would keep both alive for
// good.
BtnRef MsgMc::addButton(const std::string& image, const std::string& hint, double x, std::function<void()> act) {
  auto b = TavikButton::make(std::static_pointer_cast<platform::Group>(shared_from_this()), modal->buttons);
  b->addBG(image);
  b->group->setScale(build().options_console ? S() / 3 : S() / 2);
  b->adjust();
  b->addHint(hint);
  b->group->x = x;
  b->group->y = rowY_;
  std::weak_ptr<MsgMc> weak = std::static_pointer_cast<MsgMc>(shared_from_this());
  // Each button acts once, and none of a window that has closed.
  b->addCallback([weak, act = std::move(act), used = false](Btn&) mutable {
    auto w = weak.lock();
    if (used || !w || w->closed) return;
    used = true;
    // The action may open another question on the same layer. That marks this window closed, so
    // the close below returns at once and leaves the new window's slot alone.
    if (act) act();
    w->close();
  });
  if (build().options_console) {
    auto label = platform::newText(std::static_pointer_cast<platform::Group>(shared_from_this()), hint, x,
                                   rowY_ + 18 * S(), mainFont(), 10 * S());
    (void)label;
  }
  return b->btn;
}

void MsgMc::addOption(const std::string& id, std::function<void()> act) {
  std::string image = build().options_console ? "gfx/console/" + consoleDevice() + "/blue.png"
                                              : "image/button/restart.png";
  // The middle of the row is free when the window has OK and cancel, which stand at w/4 and 3w/4.
  option = addButton(image, get_txt(id), w / 2, std::move(act));
}

MsgMcRef show_wnd_question(const platform::GroupRef& tar_mc, std::vector<std::string>& txt_arr,
                           std::function<void()> callback, std::function<void()> onClose, std::optional<double> bgW) {
  WindowSlot& slot = windowSlot(*tar_mc);
  if (slot._msg_bol)
    if (auto old = slot.open()) {
      // The old question goes at once, without its actions.
      auto m = std::dynamic_pointer_cast<MsgMc>(old);
      // Set first, so that closing the old modal does not release the slot and the old buttons no
      // longer act.
      if (m) m->closed = true;
      old->removeSelf();
      if (m && m->modal) m->modal->close();
    }

  auto win = std::make_shared<MsgMc>();
  win->modal = openModal(0);
  win->modal->group->insert(win);
  // Closed with the scene (a scene change closes every window).
  std::weak_ptr<MsgMc> weak = win;
  // Weak, because the window holds the modal and the modal holds this handler.
  win->modal->onClose = [weak] {
    if (auto m = weak.lock(); m && !m->closed) m->releaseSlot();
  };
  win->target_ = tar_mc;
  std::string title;
  if (!txt_arr.empty()) {
    title = txt_arr.front();
    txt_arr.erase(txt_arr.begin());
  }
  win->lines = txt_arr;
  win->w = bgW.value_or(250 * S());
  win->h = 90 * S();
  double textH = 0;
  if (!win->lines.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < win->lines.size(); ++i) joined += (i ? "%e" : "") + win->lines[i];
    // Laid out once only to measure its height, with the same wrap width as setTextBlock. At scale
    // 2 the default window is 500 wide, the text wraps at 460, and the height is 180 plus the
    // text.
    textH = tavikText().newText(joined, win->w - 20 * S(), 14 * S(), false, true)->h;
  }
  win->h += textH;
  double w = win->w, h = win->h;

  // Centred on the window's top left corner, so twice the content size is needed to reach every
  // edge: with content 800 wide and a window of 500 at x 150, it spans -650 to 950.
  auto dim = platform::newRect(win, 0, 0, contentW * 2, contentH * 2);
  dim->setFillColor(0, 0, 0);
  dim->alpha = 0.7;
  auto fill = platform::newRect(win, w / 2, h / 2, w - 26, h - 26);
  fill->setFillColor(0, 0, 0);
  win->insert(add_bg("bg_in", w, h, false));
  auto t = platform::newText(win, title, w / 2, 14 * S(), mainFont(), 16 * S());
  (void)t;
  win->setTextBlock();

  win->rowY_ = h - (build().options_console ? 24 : 20) * S();
  // Read before callback is moved into the OK button, after which it can no longer be tested.
  bool twoButtons = static_cast<bool>(callback);
  const std::string pad = "gfx/console/" + consoleDevice() + "/";
  win->ok = win->addButton(build().options_console ? pad + "green.png" : "image/button/ok.png", get_txt("ok"),
                           twoButtons ? w / 4 : w / 2, std::move(callback));
  if (twoButtons)
    win->cancel = win->addButton(build().options_console ? pad + "red.png" : "image/button/cancel.png",
                                 get_txt("cancel"), 3 * w / 4, std::move(onClose));

  slot._msg_bol = true;
  slot.wnd = win;
  win->x = contentW / 2 - w / 2;
  win->y = contentH / 2 - h / 2;
  return win;
}

platform::GroupRef add_glow(const platform::GroupRef& tar, const std::string& path, double /*outline*/,
                            Colour color) {
  return add_glow_simple(tar, path, color.r, color.g, color.b, 1);
}

void sizeHandler() {
  if (!platform::guard("screen scale", [] { tavikScale().init(); })) tavikScale().default_();
  topY = 20 * scaleGraphics;
}

void resizeForce() {
  LocalGroupRef scene = director().getCurrHandler();
  if (!scene) return;
  std::string name = scene->name.value_or("");
  if (scene->resize) {
    scene->resize();
    if (scene->refreshDebugInfo) scene->refreshDebugInfo();
    return;
  }
  if (reenterScene(name)) return;
  show_msg("resized:" + formatNumber(contentW) + "x" + formatNumber(contentH));
  show_msg("this screen dosent supporting resize - main menu or map does");
}

void onScreenResize() {
  auto [w, h] = tavikScale().env.contentSize();
  if (w == contentW && h == contentH) return;
  sizeHandler();
  // Old size toasts go before the new layout, since resizeForce may add new ones with the same
  // words.
  if (ToastList* toasts = toastList()) {
    toasts->remove_msg_by_string("resized");
    toasts->remove_msg_by_string("screen");
  }
  resizeForce();
}

platform::ListenerId addResizeListener() {
  return platform::events::add("resize", [](platform::Event&) {
    onScreenResize();
    return false;
  });
}

}  // namespace vm
