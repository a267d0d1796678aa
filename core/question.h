// The question window, the window slot of a control layer, the outlined
// picture (add_glow) and the screen-size handling.
//
//   std::vector<std::string> txt = {get_txt("really"), "Leave the run?"};
//   auto w = vm::show_wnd_question(facemc, txt,
//                                  [] { ... OK ... }, [] { ... cancel ... });
//   w->addOption("restart", [] { ... });   // a third button
//
// The first text is the title (it is taken out of the caller's list), the
// others are wrapped lines. With a callback the window has OK and cancel,
// without one only OK, which just closes it. The window is a window of the
// modal stack (framework/modal.h): while it is open the scene and the
// windows below get no input, and its buttons are its own. Each button
// acts once; closing clears the layer's slot and leaves the stack at once,
// and the picture fades out over 300 ms. A second window on the same layer
// removes the first at once, running neither of its actions. The window
// does not react to Escape (nor lets it through to the scene).
//
// Resizing: on the platform's resize event the size handler reads the new
// content size and GUI scale, toasts about the old size fade, and the
// current scene is laid out again (resizeForce) without repeating the work
// of its arrival.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/modal.h"
#include "framework/tavikWidgets.h"
#include "platform/display.h"
#include "platform/events.h"

namespace vm {

// What a control layer (the group windows are shown in, usually a screen's
// facemc) holds: its one open window (`wnd`: a question window, the pause
// window, the card-pick window ...) and whether that is a question window.
// Controls that must not act behind a window test `wnd` in their disabled.
struct WindowSlot {
  bool _msg_bol = false;
  std::weak_ptr<platform::DisplayObject> wnd;
  platform::ObjRef open() const;  // the window while it exists
  // The pick window's upgrade confirmation while it is shown.
  std::weak_ptr<platform::DisplayObject> cnfr_mc;
};
WindowSlot& windowSlot(const platform::Group& layer);

class MsgMc : public platform::Group {
 public:
  double w = 0, h = 0;
  // Replaces line i (1 = the first line after the title) and sets the text
  // block again in place; the window keeps its height.
  void setText(std::size_t i, const std::string& val);
  // A third button (hint: the text of id) that runs act and closes.
  void addOption(const std::string& id, std::function<void()> act);

  // The parts, for the screens and the tests.
  std::vector<std::string> lines;
  platform::GroupRef textBlock;
  BtnRef ok, cancel, option;
  ModalRef modal;  // the window's place in the modal stack
  bool closed = false;

 private:
  friend std::shared_ptr<MsgMc> show_wnd_question(const platform::GroupRef&, std::vector<std::string>&,
                                                  std::function<void()>, std::function<void()>,
                                                  std::optional<double>);
  void setTextBlock();
  void close();
  void releaseSlot();
  BtnRef addButton(const std::string& image, const std::string& hint, double x, std::function<void()> act);
  std::weak_ptr<platform::Group> target_;
  double rowY_ = 0;
};
using MsgMcRef = std::shared_ptr<MsgMc>;

// tar_mc: the control layer whose slot holds the window; txt_arr: the title
// and the lines; callback: OK (and a cancel button with it); onClose:
// cancel; bgW: the width (250 x the scale by default).
MsgMcRef show_wnd_question(const platform::GroupRef& tar_mc, std::vector<std::string>& txt_arr,
                           std::function<void()> callback = {}, std::function<void()> onClose = {},
                           std::optional<double> bgW = std::nullopt);

// The picture of path with a one-unit outline of eight tinted copies (four
// under the plain centre copy, four over it, in drawing order). The outline
// argument has no effect.
platform::GroupRef add_glow(const platform::GroupRef& tar, const std::string& path, double outline, Colour color);

// The y of the in-run top bar's row (the size handler sets 20 x the scale).
inline double topY = 40;

// Reads the content size and the GUI scale (the default scale when the
// saved one cannot be applied) and sets topY.
void sizeHandler();
// Lays the current scene out again for the new size: the battle (a scene
// with its own resize) in place, "start", "menu", "end", "rest", "more"
// and "map" built again without parameters and without their arrival
// work; any other scene stays, with the toasts "resized:<W>x<H>" and
// "this screen dosent supporting resize - main menu or map does".
void resizeForce();
// The platform's resize event: nothing when the content size is the one
// known; else sizeHandler, the toasts about sizes fade, resizeForce.
void onScreenResize();
// Listens to the resize event for the rest of the program run.
platform::ListenerId addResizeListener();

}  // namespace vm
