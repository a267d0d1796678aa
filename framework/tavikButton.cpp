/*
 * Builds a button in two steps: make creates the group and its record, and addBG later supplies
 * the picture, joins the list and sizes the hit box. Scaling the group afterwards needs another
 * adjust.
 */
#include "framework/tavikButton.h"

#include "framework/tavikWidgets.h"

namespace vm {

std::shared_ptr<TavikButton> TavikButton::make(const platform::GroupRef& parent, const BtnList& buttons) {
  auto b = std::make_shared<TavikButton>();
  b->group = platform::newGroup(parent);
  b->btn = newBtn(b->group);
  b->buttons_ = buttons;
  return b;
}

bool TavikButton::addBG(const std::string& imagePath) {
  if (bgAdded_) return false;
  // Set before loading, so a picture that fails to load is not tried again.
  bgAdded_ = true;
  body = platform::newImage(group, imagePath);
  if (body) {
    body->x = 0;
    body->y = 0;
  }
  btn->body = body;
  if (buttons_) buttons_->push_back(btn);
  adjust();
  addOverOutBrightness(btn, body);
  return true;
}

void TavikButton::adjust() {
  if (!body) return;
  btn->w = body->contentWidth();
  btn->h = body->contentHeight();
}

void TavikButton::addHint(const std::string& text) { btn->hint = text; }

void TavikButton::addCallback(std::function<void(Btn&)> fn) {
  // The record owns this function, so a strong reference would form a cycle and the record would
  // never be freed.
  std::weak_ptr<Btn> weak = btn;
  btn->act = [weak, fn = std::move(fn)](std::optional<PointerPos>) {
    if (auto b = weak.lock(); b && fn) fn(*b);
    return false;
  };
}

}  // namespace vm
