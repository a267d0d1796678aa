/*
 * Shows one loading curtain at a time and takes it through its states. show_loading fades it in
 * and may start a timer; when that fires, the curtain becomes an error notice whose touch and key
 * listeners call hide_loading. hide_loading fades it out, runs the caller's action and then drops
 * the shared reference in current(). Callbacks hold the curtain weakly and compare it with
 * current(), so a late one cannot act on a newer curtain.
 */
#include "framework/tavikLoading.h"

#include "framework/buildflags.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/tween.h"

namespace vm {

namespace {
LoadingRef& current() {
  static LoadingRef c;
  return c;
}
// Held weakly so that this reference does not keep a discarded stage alive; curtainParent falls
// back to the platform's stage.
std::weak_ptr<platform::Group>& stageRef() {
  static std::weak_ptr<platform::Group> s;
  return s;
}

platform::GroupRef curtainParent() {
  if (auto s = stageRef().lock(); s && !s->isRemoved()) return s;
  return platform::stage();
}

void toErrorNotice(const LoadingRef& c) {
  c->errorNotice = true;
  c->dtxt->setText(get_txt("error"));
  std::string id = build().options_console ? "press_any_to_continue" : "tap_to_close";
  c->subtxt = platform::newText(c->group, get_txt(id), contentW / 2, contentH - 20 * scaleGraphics, mainFont(),
                                12 * scaleGraphics, 0, platform::TextAlign::Center);
  c->subtxt->setFillColor(1, 1, 1);
  // The group would own a strong reference through its listener while the curtain owns the group,
  // and neither would be freed.
  std::weak_ptr<LoadingCurtain> weak = c;
  c->group->addTouchListener([weak](platform::Event& e) {
    auto c = weak.lock();
    // Only the end of a touch closes the notice, so a finger already moving on the screen does not
    // close it before it lifts.
    if (c && (e.phase == "ended")) {
      if (c->keyListener) platform::events::remove("key", c->keyListener);
      c->keyListener = 0;
      if (current() == c) hide_loading();
    }
    return false;
  });
  c->keyListener = platform::events::add("key", [weak](platform::Event& e) {
    if (e.phase != "down") return false;
    auto c = weak.lock();
    if (!c) return false;
    platform::events::remove("key", c->keyListener);
    // Zeroing the id tells hide_loading that the listener is already gone.
    c->keyListener = 0;
    if (current() == c) hide_loading();
    return false;
  });
}
}  // namespace

void setupLoading(const platform::GroupRef& parentGroup) {
  platform::Group* p = parentGroup ? parentGroup->parent() : nullptr;
  if (p)
    stageRef() = std::static_pointer_cast<platform::Group>(p->shared_from_this());
  else
    stageRef() = platform::stage();
}

LoadingRef loading_wnd() {
  // A curtain a stage reset took off the display is gone.
  LoadingRef& c = current();
  if (c && c->group && c->group->isRemoved()) c.reset();
  return c;
}

// Does nothing while a curtain is up, even one that is fading out. A ttl of 0 starts no timer, so
// that curtain stays until hide_loading is called.
void show_loading(double ttl, double appeartime) {
  if (loading_wnd()) return;
  auto c = std::make_shared<LoadingCurtain>();
  c->group = platform::newGroup(curtainParent());
  auto cover = platform::newRect(c->group, contentW / 2, contentH / 2, contentW, contentH);
  cover->setFillColor(0, 0, 0, 1);
  c->dtxt = platform::newText(c->group, get_txt("loading"), contentW / 2, contentH - 40 * scaleGraphics, mainFont(),
                              24 * scaleGraphics, 0, platform::TextAlign::Center);
  c->dtxt->setFillColor(1, 1, 1);
  c->group->alpha = 0;
  platform::tween::to(c->group, {{platform::tween::Prop::Alpha, 1}},
                      platform::tween::Params(appeartime, platform::tween::Easing::InQuad));
  current() = c;
  if (ttl != 0) {
    std::weak_ptr<LoadingCurtain> weak = c;
    c->timer = platform::timer::performWithDelay(ttl, [weak] {
      auto c = weak.lock();
      if (!c || c->dead || c->group->isRemoved() || current() != c) return;
      toErrorNotice(c);
    });
  }
}

void loading_set_text(const std::string& text) {
  auto& c = current();
  if (c && c->dtxt->text() != text) c->dtxt->setText(text);
}

// Without a curtain it returns at once and act is not run. Otherwise act runs after the 300 ms
// fade.
void hide_loading(std::function<void()> act) {
  LoadingRef c = current();
  if (!c) return;
  c->dead = true;
  if (c->keyListener) platform::events::remove("key", c->keyListener);
  c->keyListener = 0;
  if (c->timer) platform::timer::cancel(c->timer);
  std::weak_ptr<LoadingCurtain> weak = c;
  platform::tween::to(c->group, {{platform::tween::Prop::Alpha, 0}},
                      platform::tween::Params(300, platform::tween::Easing::InQuad,
                       [weak, act = std::move(act)](platform::DisplayObject& o) {
                         // The curtain is still current while act runs, so a show_loading made
                         // from act finds it and returns.
                         if (act) act();
                         // act may have rebuilt the screen and taken the curtain off already.
                         if (!o.isRemoved()) o.removeSelf();
                         auto c = weak.lock();
                         if (c && current() == c) current().reset();
                       }));
}

}  // namespace vm
