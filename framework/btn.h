// The button contract: what the pointer input layer reads and writes on
// every entry of a screen's button list.
//
// A button is a display object (usually a group or an image) plus these
// fields. Its position is the content position of the object's anchor point
// (a group's origin), whatever its scale or parents. Its hit area is the
// radius r when set, else the w x h box centred on the position; a button
// with neither is never a target.
//
// The list is shared (BtnList): the screen, its control layer and the
// pointer input layer all hold the same list, so buttons added later are
// seen at the next hover test, and buttons whose object was removed are
// dropped from it there.
//
//   auto b = vm::newBtn(img);
//   b->w = 80; b->h = 30; b->hint = "Start a new run";
//   b->onAct([] { ... });
//   screen->buttons->push_back(b);
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/value.h"
#include "platform/display.h"

namespace vm {

struct PointerPos {
  double x = 0, y = 0;
};

struct Btn {
  platform::ObjRef obj;

  std::optional<double> r;  // hit radius; when set, w and h are not used
  std::optional<double> w, h;

  // true disables; disabledFn, when set, is asked at every hover test and
  // the button is enabled only when it returns exactly false.
  bool disabled = false;
  std::function<Value()> disabledFn;

  std::optional<std::string> hint;
  // The click action; gets the last pointer position seen by move and mouse
  // events (may be absent). Its result is the touch's handled answer.
  std::function<bool(std::optional<PointerPos>)> act;
  std::function<void()> actTut;  // put on by the tutorial queue
  std::function<void()> onOver, onOut;

  bool dragable = false;
  bool lockedX = false, lockedY = false;
  // Moves the button while dragged; by default the object's translate.
  std::function<void(double dx, double dy)> translate;
  std::function<void()> onPick, onMove, onDrop;

  // Kept by the pointer input layer.
  bool selected = false;  // the hovered one
  bool draging = false;   // being dragged

  // Optional parts the widget helpers use: the button's text (dimmed when
  // disabled) and its body (brightened on hover).
  platform::ObjRef dtxt;
  platform::ObjRef body;

  std::any data;  // free slot for the screen

  // Sets act to a plain action that reports the touch unhandled.
  void onAct(std::function<void()> fn) {
    act = [fn = std::move(fn)](std::optional<PointerPos>) {
      fn();
      return false;
    };
  }
  bool isVisible() const { return obj && obj->isVisible; }
  bool isEnabled() const {
    if (!isVisible()) return false;
    if (disabledFn) {
      Value v = disabledFn();
      return v.isBool() && !v.asBool();
    }
    return !disabled;
  }
  void move(double dx, double dy) {
    if (translate)
      translate(dx, dy);
    else if (obj)
      obj->translate(dx, dy);
  }
};

using BtnRef = std::shared_ptr<Btn>;
using BtnList = std::shared_ptr<std::vector<BtnRef>>;

inline BtnList newBtnList() { return std::make_shared<std::vector<BtnRef>>(); }
inline BtnRef newBtn(platform::ObjRef obj) {
  auto b = std::make_shared<Btn>();
  b->obj = std::move(obj);
  return b;
}

}  // namespace vm
