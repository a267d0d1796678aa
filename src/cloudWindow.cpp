/*
 * Builds the menu's cloud-save window and wires its controls. show_saves puts the new window's
 * parts in one file-level holder, and cloudWindowOf reads them back for the same menu. Load and
 * sync both go through check_input first, which marks a bad field or stores both values and saves
 * them. The load and close callbacks hold the menu as a plain pointer, so they test its scene
 * before they use it.
 */
#include "src/cloudWindow.h"

#include <algorithm>

#include "core/cloud.h"
#include "core/question.h"
#include "core/records.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/modal.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/tween.h"

namespace vm {

namespace {

namespace tw = platform::tween;

// One window at a time is kept here. The owner is only compared by address and never followed, so
// a stale pointer does no harm as long as that stays so.
struct Holder {
  const MenuScreen* owner = nullptr;
  std::shared_ptr<CloudWindow> wnd;
};
Holder& holder() {
  static Holder h;
  return h;
}

// A missing reference or a field that is not there reads as an empty string.
std::string fieldText(const NativeTextRef& f) {
  auto t = f ? f->get() : nullptr;
  return t ? t->text() : std::string();
}

// A value kept as a number, as a PIN of digits may be, comes back as its text; any other type
// gives an empty string.
std::string storedText(const char* key) {
  Value v = settings()->get(Key(key));
  if (v.isString()) return v.asString();
  if (v.isNumber()) return v.toDisplay();
  return "";
}

// Three flashes of brightness, 200 ms apart, each fading out.
void flash(const platform::TextRef& label, int left = 3) {
  // The chain stops here when the label went with its window between two flashes.
  if (!label || label->isRemoved() || left <= 0) return;
  label->setFillEffect("brightness");
  label->setEffectParam("intensity", 1);
  // The tween's callback holds the label weakly, so a running flash does not keep a removed label
  // in memory.
  std::weak_ptr<platform::Text> weak = label;
  tw::to(label, {{tw::Prop::Effect, 0, "intensity"}},
         tw::Params(200, tw::Easing::OutQuad, [weak, left](platform::DisplayObject& o) {
           // With left = 3 the callback starts a run with 2, then one with 1; that last run takes
           // the effect off, 600 ms after the first began.
           if (left > 1) {
             if (auto t = weak.lock()) flash(t, left - 1);
           } else {
             o.removeFillEffect();
           }
         }));
}

// Good input turns the label white again, which clears the red of an earlier failed try.
void markLabel(const platform::TextRef& label, bool bad) {
  if (!label) return;
  if (bad) {
    label->setFillColor(1, 0.2f, 0.2f);
    flash(label);
  } else {
    label->setFillColor(1, 1, 1);
  }
}

// Sizes and widths come in units and are scaled here, while x and y must already be scaled. The
// text is fitted to 10 units less than the bar, so 160 gives 150.
BtnRef barButton(const platform::GroupRef& parent, const std::string& text, double width, double x, double y,
                 std::function<void()> act) {
  double s = scaleGraphics;
  BarRef bar = add_bar("black_bar", width * s);
  parent->insert(bar);
  bar->x = x;
  bar->y = y;
  auto t = platform::newText(bar, text, 0, 0, mainFont(), 20 * s);
  fitTextFildByW(t, (width - 10) * s, 20 * s);
  BtnRef b = newBtn(bar);
  b->w = width * s;
  b->h = 24 * s;
  b->dtxt = t;
  addOverOutBrightness(b, bar);
  b->onAct(std::move(act));
  return b;
}

}  // namespace

// The name is tested first, and a bad one returns before the PIN is looked at, so the PIN label
// keeps the colour it had. Neither value is stored here unless both pass.
bool CloudWindow::check_input() {
  std::string n = fieldText(name), p = fieldText(pin);
  if (!cloudNameOk(n)) {
    markLabel(loginLabel, true);
    return true;
  }
  markLabel(loginLabel, false);
  if (!cloudPinOk(p)) {
    markLabel(pinLabel, true);
    return true;
  }
  markLabel(pinLabel, false);
  settings()->set(VM_KEY("playerName"), n);
  settings()->set(VM_KEY("playerPIN"), p);
  saveAt(SaveMoment::MenuSettings);
  return false;
}

CloudWindow* cloudWindowOf(const MenuScreen& m) {
  Holder& h = holder();
  // Also null when the group was removed from the display while the holder still has the parts.
  if (h.owner != &m || !h.wnd || !h.wnd->wnd || h.wnd->wnd->isRemoved()) return nullptr;
  return h.wnd.get();
}

void show_saves(MenuScreen& m) {
  if (m.windowOpen()) {
    m.closeWndNow();
    return;
  }
  double s = scaleGraphics, W = contentW, H = contentH;
  double ww = 320 * s, wh = 230 * s;
  auto cw = std::make_shared<CloudWindow>();
  // The holder keeps the parts alive: load and sync have only weak references, so without it their
  // taps would do nothing.
  holder() = {&m, cw};
  ModalRef modal = openModal(0);
  platform::GroupRef g = modal->group;
  cw->wnd = g;
  windowSlot(*m.facemc).wnd = g;
  // The dark cover fades in; it goes with the window.
  if (modal->cover) {
    modal->cover->alpha = 0;
    tw::to(modal->cover, {{tw::Prop::Alpha, 0.9}}, tw::Params(250));
  }
  FrameRef frame = add_bg_title("bg_in", ww, wh, get_txt("vellcloud"));
  g->insert(frame);
  frame->x = 0;  // centred on the window
  frame->y = 0;
  g->y = H / 2;
  // The window starts beyond the left edge: at 320 units wide and centred on -320, its right side
  // stands at -160. It then slides to the middle.
  g->x = -ww;
  tw::to(g, {{tw::Prop::X, W / 2}}, tw::Params(200));

  MenuScreen* self = &m;
  // A weak reference to the scene; self may be followed only while it has not expired.
  auto alive = m.scene;
  auto closeFade = [self, alive] {
    if (!alive.expired()) self->closeWnd();
  };
  modal->actEscape = closeFade;
  modal->actRight = closeFade;
  const BtnList& buttons = modal->buttons;

  // close
  {
    auto img = platform::newImage(g, "image/button/cancel.png");
    if (img) {
      // 26 units across, whatever the picture's own size
      img->setScale(26 * s / std::max(1.0, img->contentWidth()));
      img->x = ww / 2 - 17 * s;
      img->y = -wh / 2 + 17 * s;
    }
    BtnRef b = newBtn(img);
    b->w = 30 * s;
    b->h = 30 * s;
    addOverOutBrightness(b, img);
    b->onAct(closeFade);
    buttons->push_back(b);
    cw->close = b;
  }
  // the save folder (desktop builds)
  if (build().options_desctop) {
    cw->folder = barButton(g, get_txt("open_save_folder"), 160, 0, wh / 2 - 20 * s,
                           [] { platform::sys::openFolder(documentsDir()); });
    if (auto t = std::dynamic_pointer_cast<platform::Text>(cw->folder->dtxt)) fitTextFildByW(t, 150 * s, 20 * s);
    buttons->push_back(cw->folder);
  }
  // No name or PIN is made up here: only the switches get their defaults.
  for (const char* key : {"cloudAutoSave", "cloudAutoLoad"})
    if (!settings()->has(Key(key))) settings()->set(Key(key), false);

  // Offsets count from the window's centre. Half of 230 is 115, so the fields stand at -75 units,
  // load and sync at -45, the checkbox at -17, the hint at 21 and the folder button at 95.
  double fy = -wh / 2 + 40 * s;
  // The callback keeps the bare key pointer, so pass only string literals. It stores the text it
  // is given as it is; the rules for name and PIN are applied in check_input.
  auto store = [](const char* key) {
    return [key](const std::string& text) {
      settings()->set(Key(key), text);
      saveAt(SaveMoment::MenuSettings);
    };
  };
  cw->name = newNativeText(g, -45 * s, fy, 100 * s, 20 * s, store("playerName"), true);
  cw->pin = newNativeText(g, 55 * s, fy, 80 * s, 20 * s, store("playerPIN"), true);
  cw->pin->maxsymbols = 4;
  if (auto f = cw->name->get()) {
    f->setPlaceholder(kCloudNamePlaceholder);
    f->setText(storedText("playerName"));
    f->setAlign(platform::TextAlign::Center);
    f->setFontSize(12 * s);
  }
  if (auto f = cw->pin->get()) {
    f->inputType = platform::TextField::InputType::Number;
    f->setMasked(true);
    f->setPlaceholder(kCloudPinPlaceholder);
    f->setText(storedText("playerPIN"));
    f->setAlign(platform::TextAlign::Center);
    f->setFontSize(12 * s);
  }
  cw->loginLabel = platform::newText(g, get_txt("login"), -45 * s, fy - 20 * s, mainFont(), 20 * s);
  cw->pinLabel = platform::newText(g, get_txt("pin"), 55 * s, fy - 20 * s, mainFont(), 20 * s);

  // the automatic upload of the map
  {
    // The checkbox gets a list of its own, so that its button can be told from the others and kept
    // as autoSave before it joins the window's list.
    BtnList made = newBtnList();
    addCheckboxOption(
        g, get_txt("cloud_auto_save"), get_txt("cloud_auto_save_hint"), 140 * s, 0, fy + 58 * s,
        "image/gui/btnPlus", "image/gui/btnMinus", made,
        [] { return settings()->flag(VM_KEY("cloudAutoSave")); },
        [] {
          settings()->set(VM_KEY("cloudAutoSave"), !settings()->flag(VM_KEY("cloudAutoSave")));
          saveAt(SaveMoment::MenuSettings);
        });
    for (const BtnRef& b : *made) buttons->push_back(b);
    if (!made->empty()) cw->autoSave = made->front();
  }
  auto hint = platform::newText(g, get_txt("cloud_input_hint"), 0, fy + 96 * s, mainFont(), 12 * s, ww - 10 * s,
                                platform::TextAlign::Center);
  // Anchored at its top, so further wrapped lines grow downward and not into the checkbox.
  hint->anchorY = 0;

  std::weak_ptr<CloudWindow> weak = cw;
  std::weak_ptr<platform::Group> face = m.facemc;
  cw->load = barButton(g, get_txt("load"), 80, -50 * s, fy + 30 * s, [weak, self, alive, face] {
    auto w = weak.lock();
    // Bad input leaves the window open with its label marked; good input has been stored by the
    // time loadCloud starts.
    if (!w || alive.expired() || w->check_input()) return;
    if (auto f = face.lock()) loadCloud(f);
    self->closeWnd();
  });
  cw->sync = barButton(g, get_txt("sync"), 80, 50 * s, fy + 30 * s, [weak] {
    auto w = weak.lock();
    if (!w || w->syncUsed || w->check_input()) return;
    // Set only after the input has passed, so a rejected try can be corrected and repeated. A good
    // one uses up the button until the window is opened anew with fresh parts.
    w->syncUsed = true;
    setDisabled(w->sync, true);
    if (w->sync->obj) w->sync->obj->alpha = 0.5;
    saveCloud();
  });
  buttons->push_back(cw->load);
  buttons->push_back(cw->sync);
  m.letThrough(modal);
}

void installCloudWindow() {
  menuSlots().column["saves"] = show_saves;
  // The menu's own entry (MenuScreen::show_saves) opens the same window.
}

}  // namespace vm
