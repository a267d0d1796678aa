// The widget helpers (the display half of the helper library): groups and
// removal, three-slice bars and the progress bar, nine-slice frames with an
// optional title plate, outlined text, switchers and checkbox rows, the
// notification badge, hover brightness, disabled looks, wheel scrolling,
// stock transitions, mask animations, hanging chains and the flame.
//
// Sizes follow scaleGraphics: pictures are drawn at twice their design size
// and shown at scaleGraphics / 2. Frames are the exception: their pieces
// are shown at natural size.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/btn.h"
#include "framework/value.h"
#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/text.h"
#include "platform/textfield.h"
#include "platform/tween.h"

namespace vm {

// ---- groups, removal, layout -------------------------------------------------
platform::GroupRef newGroup(const platform::GroupRef& parent);
void cleanGroup(const platform::ObjRef& group);
void transitionRemoveSelfHandler(platform::DisplayObject& obj);
void removeMe(const platform::ObjRef& obj);
void arrangeGroup(const platform::GroupRef& group, double step);
// Pictures loaded from now on keep crisp pixels when scaled (pixel art);
// pixelArtOff goes back to smooth filtering. Screens call them around the
// creation of their pixel-art images; newPixelart does both around one.
void pixelArtOn();
void pixelArtOff();
platform::ImageRef newPixelart(const platform::GroupRef& parent, const std::string& path, double x, double y);
std::string getPrettyNumber(double n);

// ---- bars, frames, titles ------------------------------------------------------
class Bar : public platform::Group {
 public:
  double w = 2, h = 2;
  std::vector<platform::ImageRef> pieces;
  void setFillColor(float r, float g, float b, float a = 1) override;
};
using BarRef = std::shared_ptr<Bar>;

class ProgressBar : public platform::Group {
 public:
  double w = 2, h = 2, p = 0.5;
  std::vector<platform::ImageRef> pieces;
  platform::RectRef fill;
  void setFillColor(float r, float g, float b, float a = 1) override;
  void refresh(std::optional<double> share = std::nullopt);
};
using ProgressBarRef = std::shared_ptr<ProgressBar>;

class TitlePlate : public platform::Group {
 public:
  platform::TextRef dtxt;
  platform::ImageRef middle, left, right;
  void setText(const std::string& text);
};
using TitlePlateRef = std::shared_ptr<TitlePlate>;

class Frame : public platform::Group {
 public:
  double w = 0, h = 0, bw = 0, bh = 0;
  platform::GroupRef top;  // the top edge pieces
  platform::ImageRef cornerTL, cornerTR, cornerBL, cornerBR;
  TitlePlateRef title;
  platform::TextRef dtxt;  // the title's text when titled
  void removeTop();
  void setText(const std::string& text);
};
using FrameRef = std::shared_ptr<Frame>;

// A three-slice bar from "image/<skin>_l/_m/_r.png" (not inserted anywhere).
BarRef add_bar(const std::string& skin, double width, std::optional<double> factor = std::nullopt);
// A progress bar inside parent: the bar with a coloured fill behind it.
ProgressBarRef add_progress_bar(const platform::GroupRef& parent, const std::string& skin, double width,
                                std::optional<double> factor, float r, float g, float b);
TitlePlateRef add_title(const std::string& text, double factor = 4);
FrameRef add_bg(const std::string& type, double width, double height, bool fill);
FrameRef add_bg_title(const std::string& type, double width, double height, const std::string& title,
                      double factor = 4);
// "bar_money1" at alpha 0.5 under "bar_money2", both of the width.
platform::GroupRef add_price_bar(double width);

// ---- text ------------------------------------------------------------------------
struct Colour {
  float r = 1, g = 1, b = 1;
  static Colour grey(float v) { return {v, v, v}; }
};

class OutlinedText : public platform::Group {
 public:
  std::string text;
  std::vector<platform::TextRef> copies;  // the outline copies, then the centre one
  platform::TextRef centre() const { return copies.back(); }
  void setText(const std::string& t);
  void setFillColor(float r, float g, float b, float a = 1) override;
  void setTextColor(float r, float g, float b);
  double getSize() const;
  void setSize(double size);
  double getWidth() const;
  void setAttr(const std::function<void(platform::Text&)>& set);
};
using OutlinedTextRef = std::shared_ptr<OutlinedText>;

OutlinedTextRef newOutlinedText(const platform::GroupRef& parent, const std::string& text, double x, double y,
                                const std::string& font, double size, Colour inner, Colour outer, int rings = 2);
void fitTextFildByW(const platform::TextRef& t, double width, std::optional<double> size = std::nullopt);
void fitTextFildByH(const platform::TextRef& t, double height, std::optional<double> size = std::nullopt);
void fitTextFildByWH(const platform::TextRef& t, double width, double height,
                     std::optional<double> size = std::nullopt);
std::pair<platform::ImageRef, platform::TextRef> add_notification(const platform::GroupRef& parent, double x,
                                                                  double y, const std::string& value);

// ---- buttons and input ------------------------------------------------------------
void addOverOutBrightness(const BtnRef& btn, platform::ObjRef body = nullptr);
void setDisabled(const BtnRef& btn, bool flag);
void setScrollable(const platform::GroupRef& group);

class Switcher : public platform::Group {
 public:
  std::string onImage, offImage;
  std::function<bool()> state;
  platform::ImageRef image;
  void refresh();
};
using SwitcherRef = std::shared_ptr<Switcher>;

SwitcherRef addSmallSwitcher(const platform::GroupRef& parent, const std::string& onImage,
                             const std::string& offImage, double x, double y, std::function<bool()> state);
void addCheckboxOption(const platform::GroupRef& parent, const std::string& label,
                       const std::optional<std::string>& hint, double width, double x, double y,
                       const std::string& onImage, const std::string& offImage, const BtnList& buttons,
                       std::function<bool()> state, std::function<void()> action);

// ---- transitions and effects -------------------------------------------------------
const std::vector<platform::tween::Easing>& easings();
void anirotation(const platform::ObjRef& obj, std::optional<double> speed = std::nullopt);
void transitionBlink(const platform::ObjRef& img, double intensity = 0.5);
void transitionBlinkEx(const platform::ObjRef& img);
void transitionBeat(const platform::ObjRef& obj, double delay, bool repeat, double amplitude = 0.1);
// Ten masks "<prefix>1.png".."<prefix>10.png"; completion gets the group.
void addAniByMasks(const platform::GroupRef& group, const std::string& prefix,
                   std::function<void(const platform::GroupRef&)> completion);
platform::GroupRef add_chains_h(const platform::GroupRef& parent, const std::string& link, double x, double y,
                                double height, std::optional<int> index = std::nullopt);
platform::GroupRef add_chains_pair(const platform::GroupRef& parent, const std::string& link, double x, double y,
                                   double width, double height, std::optional<int> index = std::nullopt);
void add_chains(const platform::GroupRef& parent, const std::string& link, double x, double y, int rows);
platform::GroupRef add_glow_simple(const platform::GroupRef& parent, const std::string& path, float r, float g,
                                   float b, float a);

// ---- the flame -----------------------------------------------------------------------
// Colour channels 0..1; x and y (numbers or numeric texts) place the flame
// when both are given; speed and angle are optional.
struct FlameParams {
  double r = 1, g = 1, b = 1;
  Value x, y;
  std::optional<double> speed, angle;
};
// The target's flame (made from "big_orange_flame.json" the first time,
// inserted on top of the target) with the parameters set.
platform::EmitterRef add_emitter(const platform::GroupRef& target, const FlameParams& p);

// ---- the text field ----------------------------------------------------------------------
// A single-line input placed at (x, y) in a window; the callback gets the
// text on submit or when the field loses the focus; without stay the field
// is removed then. While editing: maxsymbols cuts the text to that many
// bytes (never inside a character), nospaces drops every blank, and each
// text of baned is removed.
class NativeText {
 public:
  // The field belongs to the window; the field's input handler keeps this
  // record alive.
  std::weak_ptr<platform::TextField> field;
  platform::TextFieldRef get() const { return field.lock(); }
  std::optional<std::size_t> maxsymbols;
  bool nospaces = false;
  std::vector<std::string> baned;
  bool done = false;  // removed: input is ignored
  void removeMe();
  // The editing rules on a text (exposed for tests).
  std::string clean(std::string text) const;
};
using NativeTextRef = std::shared_ptr<NativeText>;
NativeTextRef newNativeText(const platform::GroupRef& window, double x, double y, double width, double height,
                            std::function<void(const std::string&)> callback, bool stay);

// The rest scale of a pulsed object, the speed of a rotating one and the
// completed mark of a mask animation (the fields scaleB, rot_speed and
// completed).
struct WidgetMarks {
  std::optional<double> scaleB, rot_speed;
  bool completed = false;
  platform::EmitterRef emitter;  // the flame of add_emitter, reused
};
WidgetMarks& marksOf(platform::DisplayObject& obj);

}  // namespace vm
