/*
 * Fills the main menu's slots with the functions that build and run its option controls.
 * installMenuOptions stores them; buildPanel then makes the settings panel, columnExtras adds the
 * flags and scale buttons, and optionsBuilt applies stored state. A control's tap changes the live
 * value or the setting, redraws its text and then saves. A change of GUI scale or language builds
 * the menu anew, so many callbacks hold the scene or the panel weakly and test it first. One
 * holder remembers the panel of the menu built last, and optionsPanelOf reads it.
 */
#include "src/menuOptions.h"

#include <algorithm>
#include <cmath>

#include "core/cloud.h"
#include "core/question.h"
#include "core/records.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/modal.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLangPicker.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/tavikWidgets.h"
#include "platform/system.h"
#include "platform/text.h"
#include "src/cloudWindow.h"

namespace vm {

namespace {

// Owns the panel of the menu built last. The owner is only compared by address and never followed,
// so it may outlive its menu. Replacing the panel here ends every weak reference the former
// panel's callbacks hold.
struct PanelHolder {
  const MenuScreen* owner = nullptr;
  std::shared_ptr<OptionsPanel> panel;
};
PanelHolder& holder() {
  static PanelHolder h;
  return h;
}

platform::ImageRef halfImage(const platform::GroupRef& parent, const std::string& path, double x, double y) {
  auto img = platform::newImage(parent, path);
  if (!img) return nullptr;
  img->setScale(scaleGraphics / 2);
  img->x = x;
  img->y = y;
  return img;
}

// Rounds before the cast, which would only cut: 0.29 * 100 comes to just under 29 in a double and
// would show as 28%.
std::string percentText(double v) { return std::to_string(static_cast<long long>(std::lround(v * 100))) + "%"; }

// One decimal place: ten steps of 0.1 land on 1 again.
double tenth(double v) { return std::round(v * 10) / 10; }

void click() { sound_play("pack_click"); }

// A window of the menu's slot: a modal window whose group is the slot's
// window; a tap anywhere on it (w x h around the centre) removes it at once.
ModalRef slotWindow(MenuScreen& m, double w, double h) {
  ModalRef modal = openModal(0);
  platform::GroupRef g = modal->group;
  g->x = contentW / 2;
  g->y = contentH / 2;
  windowSlot(*m.facemc).wnd = g;
  // The callbacks hold the menu as a bare pointer, so each tests the scene first; a tap or key
  // that comes after the menu is gone then does nothing.
  MenuScreen* self = &m;
  auto alive = m.scene;
  auto closeNow = [self, alive] {
    if (!alive.expired()) self->closeWndNow();
  };
  BtnRef all = newBtn(g);
  all->w = w;
  all->h = h;
  all->onAct(closeNow);
  modal->buttons->push_back(all);
  // Escape and the right button close through closeWnd, while a tap uses closeWndNow.
  modal->actEscape = [self, alive] {
    if (!alive.expired()) self->closeWnd();
  };
  modal->actRight = modal->actEscape;
  return modal;
}

// Lays everything out from py, 180 units above the bottom edge. At scale 1 and a height of 720, py
// is 540 and top 420: the three rows sit at 460, 500 and 540, the four switches at 580, 600, 620
// and 640.
void buildPanel(MenuScreen& m) {
  auto p = std::make_shared<OptionsPanel>();
  // The holder and show_saves are set before the early return below, so a menu without an options
  // layer still gets both, with a panel whose fields are all null.
  holder() = {&m, p};
  m.show_saves = [self = &m] { vm::show_saves(*self); };
  double s = scaleGraphics, H = contentH;
  platform::GroupRef layer = m.extra_options_mc;
  auto scene = m.scene.lock();
  if (!layer || !scene) return;
  FrameRef frame = add_bg_title("bg_in", 110 * s, 240 * s, get_txt("options"));
  layer->insert(frame);
  double px = 120 * s, py = H - 180 * s, top = py - 120 * s;
  frame->x = px;
  frame->y = py;
  p->panel = frame;
  std::weak_ptr<platform::Group> weakLayer = layer;
  // The panel's controls act only while it is shown.
  auto hidden = [weakLayer]() -> Value {
    // A layer that is gone counts as hidden, so a button that outlives it stays disabled.
    auto l = weakLayer.lock();
    return Value(!l || !l->isVisible);
  };
  // The buttons join the scene's common list, not one of the panel's own, so hiding the layer is
  // not enough: each needs this test. It replaces any disabledFn the button already had.
  auto addButton = [&](const BtnRef& b) {
    b->disabledFn = hidden;
    scene->buttons->push_back(b);
  };

  struct Row {
    platform::TextRef title, value;
    platform::ImageRef fill;
    BtnRef minus, plus;
  };
  // Makes one minus/plus row and hands back its parts. The value text starts empty and the caller
  // fills it; step receives -1 from the minus button and 1 from the plus button.
  auto makeRow = [&](double y, const std::string& titleId, const std::string& fillPath, bool shrinkTitle,
                     std::function<void(int)> step) {
    Row r;
    BarRef bar = add_bar("price_bar", 62 * s);
    layer->insert(bar);
    bar->x = px;
    bar->y = y;
    r.fill = halfImage(layer, fillPath, px - 26 * s, y);
    // Pins the left end, so a change of xScale lengthens the fill to the right only.
    if (r.fill) r.fill->anchorX = 0;
    r.title = platform::newText(layer, get_txt(titleId), px, y - 16 * s, mainFont(), 12 * s);
    if (shrinkTitle) fitTextFildByW(r.title, 110 * s - 2 * s);
    r.value = platform::newText(layer, "", px, y, mainFont(), 10 * s);
    for (int dir : {-1, 1}) {
      auto img = halfImage(layer, dir < 0 ? "image/gui/btnMinus.png" : "image/gui/btnPlus.png", px + dir * 26 * s, y);
      BtnRef b = newBtn(img);
      b->w = 20 * s;
      b->h = 20 * s;
      addOverOutBrightness(b, img);
      b->onAct([step, dir] { step(dir); });
      addButton(b);
      (dir < 0 ? r.minus : r.plus) = b;
    }
    return r;
  };

  // After this function returns the holder alone owns the panel. The callbacks keep it weakly, so
  // those of a former menu find nothing and return once a new panel replaces it.
  std::weak_ptr<OptionsPanel> weakP = p;
  auto alive = m.scene;
  MenuScreen* self = &m;

  // master volume
  Row vol = makeRow(top + 40 * s, "master_volume", "image/gui/red1s_m.png", false, [self, alive](int dir) {
    if (alive.expired()) return;
    // The clamp comes last: a plus at 1.0 gives 1.1 and is held at 1.0, a minus at 0 gives -0.1
    // and is held at 0.
    setMasterVolume(std::clamp(tenth(getMasterVolume() + 0.1 * dir), 0.0, 1.0));
    if (self->refreshVolume) self->refreshVolume();
    click();
    tavikScale().saveScales();
  });
  p->volumeText = vol.value;
  p->volumeFill = vol.fill;
  p->volumeMinus = vol.minus;
  p->volumePlus = vol.plus;
  // Reads the volume afresh instead of taking it as an argument, and sets the title and the
  // frame's caption again too, so one call also brings them to the current language.
  m.refreshVolume = [weakP, weakFrame = std::weak_ptr<Frame>(frame), titleT = std::weak_ptr<platform::Text>(vol.title)] {
    auto q = weakP.lock();
    if (!q) return;
    double v = getMasterVolume();
    if (q->volumeText) q->volumeText->setText(percentText(v));
    // At full volume the fill is 3 * scale wide, like the fixed fills of the other rows; at 0.5
    // and scale 1 it is 1.5. The floor of 0.01 keeps a muted volume from giving a scale of zero.
    if (q->volumeFill) q->volumeFill->xScale = std::max(0.01, 3 * scaleGraphics * v);
    if (auto t = titleT.lock()) t->setText(get_txt("master_volume"));
    if (auto f = weakFrame.lock()) f->setText(get_txt("options"));
  };

  // GUI size: takes effect when the menu is built again
  Row size = makeRow(top + 80 * s, "gui_size", "image/gui/blue1s_m.png", true, [alive](int dir) {
    if (alive.expired()) return;
    // The new scale must be in place before show_menu, because every length of the menu is
    // computed from it while it is built. The limits depend on the content size, so the clamped
    // result need not be a whole tenth.
    scaleGraphics = clampGuiScale(tenth(scaleGraphics + 0.1 * dir), contentW, contentH);
    click();
    show_menu(true);
    tavikScale().saveScales();
  });
  if (size.fill) size.fill->xScale = 3 * s;
  p->sizeText = size.value;
  p->sizeMinus = size.minus;
  p->sizePlus = size.plus;
  m.refreshGuiSize = [weakP, weakFrame = std::weak_ptr<Frame>(frame), titleT = std::weak_ptr<platform::Text>(size.title)] {
    auto q = weakP.lock();
    if (!q) return;
    if (q->sizeText) q->sizeText->setText(percentText(scaleGraphics));
    if (auto t = titleT.lock()) {
      t->setText(get_txt("gui_size"));
      fitTextFildByW(t, 108 * scaleGraphics, 12 * scaleGraphics);
    }
    if (auto f = weakFrame.lock()) f->setText(get_txt("options"));
  };

  // the hint bar's offset
  Row off = makeRow(top + 120 * s, "bottom_delta", "image/gui/blue1s_m.png", true, [weakP](int dir) {
    // Steps by 10 units within the bounds: at scale 1 three minus taps from 0 give -10, -20 and
    // -20. The setting is stored before applyHintOffset, which reads it from there.
    double v = clampHintOffset(settings()->num(VM_KEY("saveBorderBot")) + 10 * dir);
    settings()->set(VM_KEY("saveBorderBot"), v);
    applyHintOffset();
    if (auto q = weakP.lock(); q && q->offsetText) q->offsetText->setText(getPrettyNumber(v));
    click();
    // Puts a sample hint on the bar, so the player sees where it now sits.
    addHint("test: " + get_txt("forge_hint"));
    saveAt(SaveMoment::MenuSettings);
  });
  if (off.fill) off.fill->xScale = 3 * s;
  p->offsetText = off.value;
  p->offsetMinus = off.minus;
  p->offsetPlus = off.plus;
  // This row has no refresh function in the menu as the other two have, so its text is filled here
  // once and afterwards by each step.
  p->offsetText->setText(getPrettyNumber(settings()->num(VM_KEY("saveBorderBot"))));

  // the display switches
  struct Switch {
    const char* key;
    const char* label;
    // False turns the tick round: fitAllCards shows its tick while the setting is false.
    bool tickedWhenTrue;
    // The panel field that receives the switch's button, so the table alone ties a setting to its
    // control.
    BtnRef OptionsPanel::*field;
  };
  const Switch switches[] = {
      {"relicNames", "relic_names", true, &OptionsPanel::relicNames},
      {"fitAllCards", "fit_all_cards", false, &OptionsPanel::fitAllCards},
      {"manaTop", "gui_mana_top", true, &OptionsPanel::manaTop},
      {"dragAndDrop", "gui_dragdrop", true, &OptionsPanel::dragAndDrop},
  };
  int i = 0;
  for (const Switch& sw : switches) {
    ++i;
    // A list of its own catches the buttons addCheckboxOption makes, so that they pass through
    // addButton and get the hidden test before they reach the scene.
    BtnList made = newBtnList();
    Key key(sw.key);
    bool whenTrue = sw.tickedWhenTrue;
    addCheckboxOption(
        layer, get_txt(sw.label), get_txt(std::string(sw.label) + "_hint"), 110 * s, px, py + (20 + 20 * i) * s,
        "image/gui/btnPlus", "image/gui/btnMinus", made,
        [key, whenTrue] { return settings()->flag(key) == whenTrue; },
        [key] {
          // Flips the stored flag itself, whichever way round the tick shows it.
          settings()->set(key, !settings()->flag(key));
          saveAt(SaveMoment::MenuSettings);
        });
    for (const BtnRef& b : *made) addButton(b);
    if (!made->empty()) (*p).*(sw.field) = made->front();
  }
  // Both run last, once the panel's fields are set, and fill the texts and the volume bar that
  // makeRow left blank.
  m.refreshVolume();
  m.refreshGuiSize();
}

void columnExtras(MenuScreen& m) {
  auto scene = m.scene.lock();
  OptionsPanel* p = optionsPanelOf(m);
  if (!scene || !m.optionsmc) return;
  double s = scaleGraphics;
  // the language flags: a pick runs the listeners and builds the menu anew
  showFlagRow(m.optionsmc, [] {
    exeLangListeners();
    show_menu();
  });
  language().act = [] {
    exeLangListeners();
    show_menu();
  };
  if (!build().options_mobile || !m.gear) return;
  // Sits 320 units above the gear but at least 30 below the top edge: at scale 1 a gear at 700
  // gives 380, one at 300 would give -20 and gets 30.
  double y = std::max<double>(m.gear->obj->y - (12 + 7 * 44) * s, 30 * s);
  MenuScreen* self = &m;
  for (int dir : {-1, 1}) {
    auto g = platform::newGroup(m.optionsmc);
    g->x = (dir < 0 ? 51 : 17) * s;
    g->y = y;
    g->setScale(s / 2);
    platform::newImage(g, dir < 0 ? "image/button/minus.png" : "image/button/plus.png");
    BtnRef b = newBtn(g);
    b->w = std::max(g->contentWidth(), 1.0);
    b->h = std::max(g->contentHeight(), 1.0);
    b->hint = get_txt(dir < 0 ? "minus" : "plus");
    addOverOutBrightness(b, g);
    b->disabledFn = [self]() -> Value { return Value(self->windowOpen()); };
    b->onAct([dir] {
      double v = tenth(scaleGraphics + 0.1 * dir);
      // Above 2 the step doubles: 2.0 goes to 2.2 and then 2.4, and back from 2.2 to 2.0. The
      // small margin keeps 2.0 itself from counting as above.
      if (v > 2 + 1e-9) v = tenth(v + 0.1 * dir);
      scaleGraphics = clampGuiScale(v, contentW, contentH);
      // Shown after the clamp, so the message gives the scale in force and not the one asked for.
      show_msg(get_txt("scale") + ": " + std::to_string(static_cast<long long>(std::lround(scaleGraphics * 100))) +
               "%");
      show_menu(true);
      tavikScale().saveScales();
    });
    scene->buttons->push_back(b);
    if (p) (dir < 0 ? p->scaleMinus : p->scalePlus) = b;
  }
}

void adminTap() {
  // Counts before it tests: three taps only count, and the fourth and each later one in the same
  // app run set the flag, save and upload.
  if (++adminState().counter < 4) return;
  save_obj()->set(VM_KEY("druid_admin"), true);
  show_msg("Hail Druid King!");
  saveAt(SaveMoment::MenuSwitch);
  uploadTempCards("druid");
}

void optionsBuilt(MenuScreen&) {
  // A stored offset holds in every screen after the first menu.
  if (settings()->num(VM_KEY("saveBorderBot")) != 0) applyHintOffset();
  // The admin's cards go up once an app run.
  if (build().options_cheats && save_obj()->flag(VM_KEY("druid_admin")) && !adminState().uploadOnce) {
    // Marked before the upload, so a menu built again in this app run does not repeat it. adminTap
    // does not look at this mark.
    adminState().uploadOnce = true;
    uploadTempCards("druid");
  }
}

}  // namespace

AdminState& adminState() {
  static AdminState a;
  return a;
}

// Null for a menu other than the one built last. The pointer belongs to the holder and is good
// only until the next buildPanel.
OptionsPanel* optionsPanelOf(const MenuScreen& m) {
  return holder().owner == &m ? holder().panel.get() : nullptr;
}

std::pair<double, double> hintOffsetBounds() {
  // The bar's own height at rest (its dark band grows as the bar rises).
  double band = 20 * scaleGraphics;
  // At scale 1 and a height of 720 this gives -20 to 700. The floor of 0 keeps the upper bound
  // from falling below the lower one on a very low screen, which std::clamp requires.
  return {-band, std::max(0.0, contentH - band)};
}

double clampHintOffset(double v) {
  auto [lo, hi] = hintOffsetBounds();
  // std::clamp would hand a NaN straight back. An infinite value also goes to 0, the resting
  // place, and not to a bound.
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, lo, hi);
}

void applyHintOffset() {
  HintGroup& h = hintGroup();
  if (!h.group) return;
  double v = clampHintOffset(settings()->num(VM_KEY("saveBorderBot")));
  // y grows downwards, so a positive offset becomes a negative y and lifts the bar.
  h.group->y = -v;
}

std::string communityLink() {
  Value v = settings()->get(VM_KEY("communityLink"));
  return v.isString() && !v.asString().empty() ? v.asString() : std::string(kCommunityLink);
}

const std::vector<std::string>& creditsLines() {
  // show_credits depends on this order and count: index 8 is the admin line, and its 7.5 is the
  // middle of fourteen lines. Adding or moving a line means changing those numbers too.
  static const std::vector<std::string> lines = {
      "Development and game design: the Vellmoor team",
      "Art",
      "Pictures made by our generator from game-icons.net (CC BY 3.0)",
      "Thanks to the members of our community chat",
      "Mara Kell, Jonas Brightwater, Ines Holm",
      "Teodor Vann, Lukas Mire and every tester",
      "English, German and Portuguese texts: the Vellmoor team",
      "Community keeper: Ada Marsh",
      "Spanish and Polish texts: Pablo Ruiz, Ola Nowak",
      "Inspired by",
      "the deck-building roguelikes we loved",
      "and the tabletop card games before them",
      "Supporters",
      "everyone who played the early builds",
  };
  return lines;
}

void show_versionlog(MenuScreen& m) {
  // A tap while a window is open only closes that window, whichever it is; a second tap opens this
  // one.
  if (m.windowOpen()) {
    m.closeWndNow();
    return;
  }
  double s = scaleGraphics, w = contentW - 100, h = contentH - 100;
  ModalRef modal = slotWindow(m, w, h);
  platform::GroupRef g = modal->group;
  FrameRef frame = add_bg_title("bg_3", w, h, get_txt("changelog"));
  g->insert(frame);
  frame->x = 0;  // centred on the window
  frame->y = 0;
  auto text = loadFile("_version.txt", Dir::Resource);
  // A missing or empty file leaves the window with its frame and title alone.
  if (text && !text->empty()) {
    auto clip = platform::newGroup(g);
    // The mask belongs to the outer group and the text to the inner one, so scrolling moves the
    // text behind a fixed opening.
    clip->setMaskRect(-w / 2, -h / 2, w / 2, h / 2);
    auto moving = platform::newGroup(clip);
    auto t = platform::newText(moving, *text, 0, -h / 2 + 10 * s, mainFont(), 12 * s, w - 20 * s);
    t->anchorY = 0;
    if (OptionsPanel* p = optionsPanelOf(m)) p->changelogText = moving;
    std::weak_ptr<platform::Group> weakMoving = moving;
    modal->onScroll = [weakMoving](double dy) {
      // Half a unit of scale for each unit of scroll: at scale 1 a dy of 40 lifts the text by 20.
      if (auto mv = weakMoving.lock()) mv->y = mv->y - dy * scaleGraphics / 2;
    };
  }
  m.letThrough(modal);
}

void show_credits(MenuScreen& m) {
  if (m.windowOpen()) {
    m.closeWndNow();
    return;
  }
  double s = scaleGraphics;
  const auto& lines = creditsLines();
  double h = (lines.size() * 18 + 20) * s;
  ModalRef modal = slotWindow(m, 400 * s, h);
  platform::GroupRef g = modal->group;
  FrameRef frame = add_bg_title("bg_3", 400 * s, h, get_txt("credits"));
  g->insert(frame);
  frame->x = 0;  // centred on the window
  frame->y = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Centres the lines on the window: the first is at -117 units and the last at 117, inside a
    // frame of 14 * 18 + 20 = 272 units, which ends at 136 either way.
    double y = 18 * (static_cast<double>(i + 1) - 7.5) * s;
    auto t = platform::newText(g, lines[i], 0, y, mainFont(), 10 * s);
    // The admin line: a switch that exists only in builds with cheats.
    if (i == 8 && build().options_cheats) {
      BtnRef b = newBtn(t);
      b->w = std::max(t->width(), 1.0);
      b->h = std::max(t->height(), 1.0);
      addOverOutBrightness(b, t);
      MenuScreen* self = &m;
      auto alive = m.scene;
      b->onAct([self, alive] {
        adminTap();
        // The tap reaches the window too: it closes.
        if (!alive.expired()) self->closeWndNow();
      });
      // Goes ahead of the window-wide button from slotWindow, whose area covers this line as well.
      modal->buttons->insert(modal->buttons->begin(), b);
      if (OptionsPanel* p = optionsPanelOf(m)) p->adminLine = b;
    }
  }
  m.letThrough(modal);
}

void installMenuOptions() {
  MenuSlots& slots = menuSlots();
  slots.optionsPanel = buildPanel;
  slots.columnExtras = columnExtras;
  slots.column["credits"] = show_credits;
  slots.column["changelog"] = show_versionlog;
  // The link is looked up at the tap, so a setting changed after installation still counts.
  slots.column["discord"] = [](MenuScreen&) { platform::sys::openUrl(communityLink()); };
  installCloudWindow();
  for (const auto& fn : slots.onBuilt) {
    // A std::function cannot be compared with another, so the plain function pointer is taken out;
    // target gives null for an entry of another kind. A repeated call returns here with one entry
    // still in the list, so code placed after this loop would not run again.
    auto* f = fn.target<void (*)(MenuScreen&)>();
    if (f && *f == &optionsBuilt) return;
  }
  slots.onBuilt.push_back(&optionsBuilt);
}

}  // namespace vm
