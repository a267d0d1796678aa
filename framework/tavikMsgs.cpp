/*
 * Keeps a stack of short messages and fades them out by age. setupToasts installs a sink that
 * forwards texts to show_msg, which adds a toast and calls refresh to make sure the frame listener
 * runs. onFrame then ages, fades, removes and restacks the toasts, and drops the listener once the
 * list is empty, so an idle list costs no frame work.
 */
#include "framework/tavikMsgs.h"

#include <algorithm>

#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikScale.h"
#include "platform/clock.h"

namespace vm {

namespace {
std::unique_ptr<ToastList>& listRef() {
  static std::unique_ptr<ToastList> l;
  return l;
}
}  // namespace

ToastList::ToastList() {
  msgs_mc = platform::newGroup(platform::stage());
  // Any touch phase on a toast makes every toast fade from the next frame;
  // the touch is not consumed.
  msgs_mc->addTouchListener([this](platform::Event&) {
    for (auto& t : list_) t->ttl -= 99999;
    return false;
  });
}

// The frame listener captures this, so it has to go before the object does.
ToastList::~ToastList() {
  if (frameListener_) platform::events::remove("enterFrame", frameListener_);
  if (msgs_mc) msgs_mc->removeSelf();
}

// A time below 0 starts the fade on the next frame rather than removing the toast at once.
void ToastList::remove_msg_by_string(std::string_view part) {
  for (auto& t : list_)
    if (t->txt.find(part) != std::string::npos) t->ttl = -1;
}

void ToastList::refresh() {
  // After an idle spell the old time would make the first frame's dt huge and use up the new
  // toast's time.
  refTime_ = platform::getTimer();
  if (!frameListener_)
    frameListener_ = platform::events::add("enterFrame", [this](platform::Event&) {
      onFrame();
      return false;
    });
}

void ToastList::show_msg(std::string_view text) {
  for (auto& t : list_)
    if (t->txt == text) {
      t->ttl = -1;
      // Doubling the speed cuts the older copy's fade from 1500 ms to 750.
      t->aspeed *= 2;
    }
  auto t = std::make_shared<Toast>();
  double n = static_cast<double>(list_.size());
  t->txt = std::string(text);
  // With three toasts listed, fading ones included, the new one gets 7300 ms.
  t->ttl = 7000 + 100 * n;
  t->aspeed = 1;
  t->mc = platform::newGroup(msgs_mc);
  t->mc->x = contentW / 2;
  t->mc->y = 32 * n;
  // The text is made without a parent because its width sizes the background; inserting it
  // afterwards puts it in front.
  t->dtxt = platform::newText(nullptr, t->txt, 0, build().options_txt_offset, mainFont(), 10 * scaleGraphics);
  auto bg = platform::newRoundedRect(t->mc, 0, 0, t->dtxt->width() + 2 * scaleGraphics, 31, 4 * scaleGraphics);
  bg->setFillColor(0, 0, 0, 1);
  bg->alpha = 0.8;
  t->mc->insert(t->dtxt);
  t->dtxt->setFillColor(1, 1, 1);
  list_.push_back(t);
  refresh();
}

void ToastList::onFrame() {
  double now = platform::getTimer();
  double dt = now - refTime_;
  refTime_ = now;
  for (auto& t : list_) {
    t->ttl -= dt;
    if (t->ttl < 0) t->mc->alpha = std::max(0.0, t->mc->alpha - dt * t->aspeed / 1500);
  }
  std::vector<ToastRef> kept;
  for (auto& t : list_) {
    if (t->mc->alpha <= 0)
      t->mc->removeSelf();
    else
      kept.push_back(t);
  }
  list_.swap(kept);
  for (std::size_t i = 0; i < list_.size(); ++i) list_[i]->mc->y = 32 * static_cast<double>(i);
  if (list_.empty()) {
    platform::events::remove("enterFrame", frameListener_);
    frameListener_ = 0;
  }
}

ToastList& setupToasts() {
  auto& l = listRef();
  if (!l || !l->msgs_mc || l->msgs_mc->isRemoved()) {
    // Clearing the reference keeps the destructor from calling removeSelf on that group.
    if (l) l->msgs_mc.reset();  // the stage that held it is gone
    l = std::make_unique<ToastList>();
  }
  setToastSink([](std::string_view text) {
    // The list is looked up on each message, so the sink holds no pointer to a replaced one.
    ToastList* list = toastList();
    if (!list) return;
    list->msgs_mc->toFront();
    list->show_msg(text);
    list->msgs_mc->x = 0;
    list->msgs_mc->y = 12 + build().options_save_border_h * scaleGraphics;
  });
  return *l;
}

ToastList* toastList() {
  auto& l = listRef();
  return l && l->msgs_mc && !l->msgs_mc->isRemoved() ? l.get() : nullptr;
}

}  // namespace vm
