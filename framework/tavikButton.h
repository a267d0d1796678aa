// The image button: a group in a parent that joins a button list once its
// picture is set, with hover brightening.
//
//   auto ok = vm::TavikButton::make(window, buttons);
//   ok->addBG("image/button/ok.png");
//   ok->group->setScale(vm::scaleGraphics / 2);
//   ok->adjust();
//   ok->addHint(vm::get_txt("ok"));
//   ok->addCallback([](vm::Btn&) { ... });
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/btn.h"
#include "platform/display.h"

namespace vm {

class TavikButton {
 public:
  static std::shared_ptr<TavikButton> make(const platform::GroupRef& parent, const BtnList& buttons);

  // Puts the picture at the origin as the body, joins the button list, sets
  // the hit box to the picture's content size and adds hover brightening.
  // Only the first call does anything; it returns whether it did.
  bool addBG(const std::string& imagePath);
  bool canAddBG() const { return !bgAdded_; }
  // The hit box again from the body's content size (after scaling).
  void adjust();
  void addHint(const std::string& text);
  // A click calls fn with the button record (its obj is the group, its
  // body the picture).
  void addCallback(std::function<void(Btn&)> fn);

  platform::GroupRef group;
  platform::ImageRef body;
  BtnRef btn;

 private:
  BtnList buttons_;
  bool bgAdded_ = false;
};
using TavikButtonRef = std::shared_ptr<TavikButton>;

}  // namespace vm
