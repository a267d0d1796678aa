/*
 * Swaps the one shown scene for another, at once or, when asked during a frame, through a queue
 * that the frame's end drains. Both ways meet in changeNow, which finds the factory, releases the
 * old scene, builds the new one and sets the stage order around it. The release comes before the
 * build, so the two scenes never stand on the stage together.
 */
#include "framework/director.h"

#include <exception>

#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/modal.h"
#include "framework/tavikScale.h"
#include "platform/app.h"
#include "platform/errors.h"
#include "platform/events.h"

namespace vm {

void Director::registerScreen(const std::string& moduleName, ScreenFactory factory) {
  screens_[moduleName] = std::move(factory);
}

bool Director::hasScreen(const std::string& moduleName) const { return screens_.count(moduleName) > 0; }

void Director::changeScene(const Value& prs, const std::string& moduleName, Shown shown) {
  if (!platform::inFrame()) {
    changeNow(prs, moduleName, shown);
    return;
  }
  // One booked call serves the whole queue, so only the request that finds it empty books one.
  bool first = pending_.empty();
  pending_.push_back({prs, moduleName, std::move(shown)});
  if (first) platform::atFrameEnd([this] { runPending(); });
}

void Director::runPending() {
  // In order; a change that a factory asks for joins the queue. A few per
  // frame at most, the rest at the next frame's end.
  for (int n = 0; n < 8 && !pending_.empty(); ++n) {
    // Taken out of the queue before it runs: the factory may push another change, which can move
    // the vector's elements and leave a reference to the front dangling. With 10 waiting, 8 run
    // now and 2 at the next frame's end.
    Pending p = std::move(pending_.front());
    pending_.erase(pending_.begin());
    changeNow(p.prs, p.moduleName, p.shown);
  }
  if (!pending_.empty()) platform::atFrameEnd([this] { runPending(); });
}

void Director::changeNow(const Value& prs, const std::string& moduleName, const Shown& shown) {
  auto it = screens_.find(moduleName);
  if (it == screens_.end()) {
    log("director: no screen module \"" + moduleName + "\"; the scene stays as it is");
    return;
  }
  // This second reference keeps the group alive until the block ends, although current_ is reset
  // inside it.
  if (LocalGroupRef old = current_) {
    if (old->removeAll) {
      // Emptied before the call, so a release that comes back here finds no hook and cannot run
      // twice.
      auto release = std::move(old->removeAll);
      old->removeAll = nullptr;
      platform::guard("removeAll", release);
    }
    oldName_ = old->name;
    closeAllModals();  // the windows of a scene go with it
    old->dead = true;
    old->removeSelf();
    current_.reset();
  }
  LocalGroupRef scene;
  ScreenFactory factory = it->second;  // a factory may re-register screens
  bool ok = platform::guard(moduleName.c_str(), [&] { scene = factory(prs); });
  if (!ok || !scene || scene->isRemoved()) {
    log("director: the screen module \"" + moduleName + "\" built no scene");
    return;
  }
  current_ = scene;
  auto stage = platform::stage();
  stage->insert(0, scene);
  if (border && !border->isRemoved()) border->toFront();
  if (backdrop_ && !backdrop_->isRemoved()) backdrop_->removeSelf();
  // Twice the content size around the centre: with a width of 800 it reaches from -400 to 1200,
  // half a screen past each side.
  auto back = platform::newRect(stage, contentW / 2, contentH / 2, contentW * 2, contentH * 2);
  back->setFillColor(0, 0, 0, 1);
  back->toBack();
  backdrop_ = back;
  if (shown) platform::guard("scene shown", [&] { shown(scene); });
}

void Director::showSaveBorder() {
  double bh = build().options_save_border_h * scaleGraphics;
  double bw = build().options_save_border_w * scaleGraphics;
  auto g = platform::newGroup(platform::stage());
  auto bar = [&](double x, double y, double w, double h) {
    auto r = platform::newRect(g, x, y, w, h);
    r->setFillColor(0, 1, 0, 1);
    r->alpha = 0.3;
  };
  bar(contentW / 2, bh / 2, contentW, bh);
  bar(contentW / 2, contentH - bh / 2, contentW, bh);
  // The side bars stop where the top and bottom bars begin, or the translucent corners would be
  // drawn twice: height 600 with bh 30 leaves 540.
  bar(bw / 2, contentH / 2, bw, contentH - 2 * bh);
  bar(contentW - bw / 2, contentH / 2, bw, contentH - 2 * bh);
  if (border && !border->isRemoved()) border->removeSelf();
  border = g;
  g->toFront();
}

void Director::purgeListeners(const std::string& eventName) { platform::events::removeAll(eventName); }

void Director::cleanListeners() { platform::events::dedupe(); }

void Director::reset() {
  // Only references are dropped here; no removeAll hook is called. A frame-end call already booked
  // finds the queue empty and does nothing.
  pending_.clear();
  screens_.clear();
  current_.reset();
  oldName_.reset();
  backdrop_.reset();
  border.reset();
}

Director& director() {
  static Director d;
  return d;
}

}  // namespace vm
