/*
 * Opens and closes the pause window over a top bar's face and fills it with one panel at a time:
 * card sizes and colours, the tutorial, or a card library. pauseSwitch creates the modal,
 * registers the window in the face's slot, shows the size panel and then adds the button column.
 * Each panel starts through newPanel, which first tears down the previous one. Taps write to the
 * settings or the save and then call the bar's hooks to refresh the scene. Stored callbacks hold
 * the window and the face weakly, since either may be gone when they run.
 */
#include "core/pause_window.h"

#include <algorithm>
#include <cmath>

#include "art/tavikShaderMulti.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/card_pick.h"
#include "core/question.h"
#include "core/records.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/rng.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/tavikText.h"
#include "framework/value_json.h"
#include "platform/files.h"

namespace vm {

namespace {

double S() { return scaleGraphics; }

// Returns null when the image cannot be made, so callers must test the result before using it.
platform::ImageRef scaledImage(const platform::GroupRef& parent, const std::string& path, double scale, double x,
                               double y) {
  auto img = platform::newImage(parent, path);
  if (!img) return nullptr;
  img->setScale(scale);
  img->x = x;
  img->y = y;
  return img;
}

// Rounds instead of truncating, because a product such as 1.15 * 100 can land just below 115 and
// would then show as 114%.
std::string percent(double v) { return std::to_string(static_cast<long long>(std::lround(v * 100))) + "%"; }

// The hue of the hero of a class (0 without one or without a hue).
double heroHue(const std::string& cls) {
  ConstTableRef hero = getHeroObjByAttr(k::class_, Value(cls));
  return hero ? hero->num(k::hue) : 0;
}

// Class "red" and type 3 give "custom_ccc_red_3". tapColour and typeColourHue must build the same
// key, or a stored colour would not be found again.
std::string typeColourKey(const std::string& cls, int n) { return "custom_ccc_" + cls + "_" + std::to_string(n); }

}  // namespace

// A hue stored in the save wins. Without one the result is the negated hue of the class's hero, so
// a hero hue of 40 gives -40, and a class without a hero gives 0.
double typeColourHue(const std::string& cls, int n) {
  ConstTableRef entry = std::const_pointer_cast<const Table>(save_obj())->tbl(Key(typeColourKey(cls, n)));
  if (entry) return entry->num(k::hue);
  return -heroHue(cls);
}

// ---- round buttons ---------------------------------------------------------------------

void RoundBtn::redraw() {
  // The button's action may have removed the group before this runs, for example by closing the
  // window.
  if (!mc || mc->isRemoved()) return;
  mc->removeAllChildren();
  // A button without a state function always takes the first image.
  std::string path = !state || state() ? image : imageOff;
  auto img = platform::newImage(mc, path);
  btn->body = img;
  // Runs last, because removeAllChildren has dropped earlier overlays and the hook has to lay them
  // over the new image.
  if (onRefresh) onRefresh(*this);
}

// Builds the button, adds it to the given list and draws it once. onRefresh is still empty during
// that first draw, so a caller that sets it must call redraw itself.
RoundBtnRef addRoundBtn(const platform::GroupRef& tar, const BtnList& buttons, const std::string& title, double tx,
                        double ty, const std::string& image, std::function<void()> act, const std::string& imageOff,
                        std::function<bool()> state) {
  auto r = std::make_shared<RoundBtn>();
  r->mc = platform::newGroup(tar);
  r->mc->x = tx;
  r->mc->y = ty;
  r->mc->setScale(S() / 2);
  r->image = image;
  r->imageOff = imageOff.empty() ? image : imageOff;
  r->state = std::move(state);
  r->btn = newBtn(r->mc);
  r->btn->w = 40 * S();
  r->btn->h = 40 * S();
  r->btn->hint = get_txt(title);
  // Disabled while its parent group holds a window (the column's never does).
  std::weak_ptr<platform::Group> weakTar = tar;
  r->btn->disabledFn = [weakTar]() -> Value {
    auto t = weakTar.lock();
    return !t || windowSlot(*t).open() != nullptr;
  };
  // The RoundBtn holds the button that stores these callbacks, so a strong reference here would
  // form a cycle and keep both alive.
  std::weak_ptr<RoundBtn> weak = r;
  r->btn->onOver = [weak] {
    auto b = weak.lock();
    if (!b || !b->mc) return;
    for (const auto& ch : b->mc->children())
      if (ch->hasFill()) {
        ch->setFillEffect("brightness");
        ch->setEffectParam("intensity", 0.1);
      }
  };
  r->btn->onOut = [weak] {
    auto b = weak.lock();
    if (!b || !b->mc) return;
    for (const auto& ch : b->mc->children())
      if (ch->hasFill() && ch->fillEffect() && ch->fillEffect()->kind == "brightness") ch->removeFillEffect();
  };
  // The action runs first so that redraw asks state() for the new value. The weak reference is
  // locked only afterwards, since the action may have destroyed the button.
  r->btn->onAct([weak, act = std::move(act)] {
    if (act) act();
    if (auto b = weak.lock()) b->redraw();
  });
  buttons->push_back(r->btn);
  r->redraw();
  return r;
}

// ---- the switch --------------------------------------------------------------------------

PauseWindowRef pauseWindowOf(const TopBar& bar) {
  auto f = bar.face.lock();
  if (!f) return nullptr;
  // The slot can hold a different kind of window. The cast then gives null, and the caller sees no
  // pause window.
  auto w = std::dynamic_pointer_cast<PauseWindow>(windowSlot(*f).open());
  return w && !w->isRemoved() ? w : nullptr;
}

// With a window held, force true leaves it open and any other value closes it; both return true.
// With none held, force false does nothing and returns nullopt, while true or no value opens the
// window and also returns nullopt. A missing or removed face returns true without opening.
std::optional<bool> pauseSwitch(TopBar& bar, std::optional<bool> force) {
  auto f = bar.face.lock();
  WindowSlot* slot = f ? &windowSlot(*f) : nullptr;
  bool held = slot && slot->open();
  if (held) {
    if (force.value_or(false)) return true;
    // Closes whatever window the face holds, not just a pause window.
    closeHeldWindow(*f);
    if (bar.refreshHand) bar.refreshHand();
    return true;
  }
  if (force && !*force) return std::nullopt;
  if (!f || f->isRemoved()) return true;

  double s = S();
  auto w = std::make_shared<PauseWindow>();
  w->face_ = f;
  w->bar_ = &bar;
  w->modal = openModal(0.75);
  w->modal->group->insert(w);
  std::weak_ptr<PauseWindow> weak = w;
  std::weak_ptr<platform::Group> weakFace = f;
  // A scene change closes the window with the scene.
  w->modal->onClose = [weak, weakFace] {
    auto p = weak.lock();
    auto layer = weakFace.lock();
    if (p && layer) releaseWindow(*layer, p.get());
  };
  TopBar* barPtr = &bar;
  w->modal->actEscape = [weakFace, barPtr] {
    auto layer = weakFace.lock();
    // barPtr is a raw pointer, so it is compared with the layer's current bar before it is
    // followed. If the layer is gone or has another bar, Escape does nothing.
    if (layer && topBarOf(*layer) == barPtr) barPtr->pause_switch();
  };
  holdWindow(*f, w);
  // Must follow the setting of modal, which showResize checks, and come before the column.
  // columnGroup is still null here, so the column made next ends up above the panel.
  w->showResize();

  // The column of buttons at the right edge, on a pair of chains.
  w->columnGroup = platform::newGroup(w);
  double cx = contentW - 22 * s;
  // The length 22 + 44 * 6 = 286 equals y(7), the position of the last button. Another button in
  // the column needs a longer chain.
  add_chains_pair(w->columnGroup, "gui/chain4", cx, -4 * s, 26 * s, (22 + 44 * 6) * s);
  const BtnList& list = w->modal->buttons;
  auto y = [s](int n) { return (22 + 44 * (n - 1)) * s; };
  auto self = [weak]() { return weak.lock(); };
  w->column.push_back(addRoundBtn(w->columnGroup, list, "continue", cx, y(1), "image/gui/btn_next.png", [weakFace, barPtr] {
    auto layer = weakFace.lock();
    if (layer && topBarOf(*layer) == barPtr) barPtr->pause_switch();
  }));
  w->column.push_back(addRoundBtn(w->columnGroup, list, "tutorial", cx, y(2), "image/gui/btn_high_on.png", [self] {
    if (auto p = self()) p->showTutorial();
  }));
  w->column.push_back(addRoundBtn(
      w->columnGroup, list, "music", cx, y(3), "image/gui/btn_music.png", [] { tavikSoundsIns().switchMusic(); },
      "image/gui/btn_music_off.png", [] { return tavikSoundsIns().getMusicBol(); }));
  w->column.push_back(addRoundBtn(
      w->columnGroup, list, "sound", cx, y(4), "image/gui/btn_sound.png", [] { tavikSoundsIns().switchSound(); },
      "image/gui/btn_sound_off.png", [] { return tavikSoundsIns().getSoundBol(); }));
  // The two libraries: a card whose face shows the class's card colour.
  auto library = [&](int n, const std::string& cls) {
    auto b = addRoundBtn(w->columnGroup, list, "library", cx, y(n), "image/gui/deck_color.png", [self, cls] {
      // "hero" is resolved at the tap, so the library follows the class of the run at that moment.
      if (auto p = self()) p->showCardsLib(cls == "hero" ? login_obj()->str(k::class_) : cls);
    });
    b->onRefresh = [cls](RoundBtn& rb) {
      bool grey = cls == "none";
      double hue = grey ? 0 : -heroHue(login_obj()->str(k::class_));
      auto over = platform::newImage(rb.mc, "image/gui/deck_color_.png");
      // A hue of 0 needs no effect and the overlay keeps its own colours. The "none" library still
      // gets one, with saturation 0, to turn it grey.
      if (over && (hue != 0 || grey)) {
        registerTavikMulti();
        over->setFillEffect(kTavikMulti);
        over->setEffectParam("hue.angle", hue);
        over->setEffectParam("saturate.intensity", grey ? 0 : 1);
      }
    };
    // addRoundBtn drew the button before onRefresh was set, so the overlay appears only with this
    // second draw.
    b->redraw();
    w->column.push_back(b);
  };
  library(5, "hero");
  library(6, "none");
  w->column.push_back(addRoundBtn(w->columnGroup, list, "exit", cx, y(7), "image/gui/btn_restore.png", [] { show_start(); }));
  return std::nullopt;
}

// ---- the panels --------------------------------------------------------------------------

void PauseWindow::clearPanel() {
  if (wndEx) {
    // The grid is held in the slot of the panel group, so it has to be closed while that group
    // still exists.
    closeHeldWindow(*wndEx);  // a library's grid
    if (!wndEx->isRemoved()) wndEx->removeSelf();
  }
  wndEx = nullptr;
  panel = Panel::None;
  previewMin = previewMax = nullptr;
  valueMin = valueMax = nullptr;
  colourIcons.clear();
  // The panel's buttons leave the window's list with their objects.
}

// Relies on shared_from_this, so the window must already be owned by a shared_ptr.
platform::GroupRef PauseWindow::newPanel() {
  clearPanel();
  wndEx = platform::newGroup(std::static_pointer_cast<platform::Group>(shared_from_this()));
  // Below the column.
  if (columnGroup) columnGroup->toFront();
  return wndEx;
}

void PauseWindow::dismiss() {
  // Goes before the base dismissal so that a library grid is closed while its panel is still
  // there.
  clearPanel();
  FaceWindow::dismiss();
}

// Leaves the window without its column and stores fn as the ending of the tutorial: a tap on page
// 3 then calls fn instead of returning to the size panel. The callback is read at the tap, so this
// may be called before or after showTutorial.
void PauseWindow::pauseHideCtrls(std::function<void()> fn) {
  if (isRemoved()) return;
  for (auto& b : column)
    if (b->mc && !b->mc->isRemoved()) b->mc->removeSelf();
  column.clear();
  if (columnGroup && !columnGroup->isRemoved()) columnGroup->removeSelf();
  columnGroup = nullptr;
  onClose = std::move(fn);
}

void PauseWindow::stepScale(bool max, int dir) {
  Table& set = *settings();
  const Key& key = max ? k::cardScaleMax : k::cardScaleMin;
  CardScaleBounds b = cardScaleBounds();
  // The two sizes share the lower bound lo but have separate upper bounds.
  double hi = max ? b.maxHi : b.minHi;
  double v = max ? cardScaleMax() : cardScaleMin();
  // Steps of 0.05 within the bounds (a value off the steps comes back on them).
  double next = std::clamp(std::round((v + 0.05 * dir) * 100) / 100, b.lo, hi);
  set.set(key, next);
  CardMcRef& view = max ? previewMax : previewMin;
  if (view) view->body->setScale(next);
  OutlinedTextRef& txt = max ? valueMax : valueMin;
  if (txt) txt->setText(percent(next));
  saveAt(SaveMoment::PauseSettings);
  if (bar_ && bar_->refreshHand) {
    bar_->refreshHand();
    if (bar_->resizeScene) bar_->resizeScene();
  }
}

void PauseWindow::tapColour(int n) {
  // n counts from 1. Without a hero for the class showResize makes no icons, the list is empty and
  // every n is refused.
  if (n < 1 || n > static_cast<int>(colourIcons.size())) return;
  std::string cls = login_obj()->str(k::class_);
  double hero = -heroHue(cls);
  Key key(typeColourKey(cls, n));
  double shown = typeColourHue(cls, n);
  // Works as a toggle. With a hero hue of 40 the default is -40; a first tap stores a random hue
  // such as 200, and the next sees 200 differ from -40 and removes the entry, which brings the
  // default back.
  if (shown != hero) {
    save_obj()->remove(key);
  } else {
    save_obj()->set(key, Table::record({{k::hue, static_cast<double>(presentationRng().upTo(360))}}));
  }
  if (auto& b = colourIcons[static_cast<std::size_t>(n - 1)]; b && b->body) {
    b->body->setFillEffect("hue");
    // Read again after the change, so it covers both the new random hue and the restored default.
    b->body->setEffectParam("angle", typeColourHue(cls, n));
  }
  if (bar_ && bar_->remakeCards) bar_->remakeCards();
}

void PauseWindow::showResize() {
  if (isRemoved() || !modal || !modal->isOpen()) return;
  auto g = newPanel();
  panel = Panel::Resize;
  double s = S(), cx = contentW / 2, cy = contentH / 2;
  FrameRef frame = add_bg_title("bg_3", 300 * s, 280 * s, get_txt("resize"));
  g->insert(frame);
  frame->x = cx;
  frame->y = cy;
  TableRef strike = catalogue().cardFromTag("Strike");
  // Without that card in the catalogue, a record holding only the tag stands in, so the previews
  // still have something to show.
  if (!strike) strike = Table::record({{k::tag, "Strike"}});
  previewMin = createCardMC(g, strike);
  previewMin->x = cx - 70 * s;
  previewMin->y = cy - 16 * s;
  // A copy of its own, so the two previews do not write into the same record.
  previewMax = createCardMC(g, strike->deepCopy());
  previewMax->x = cx + 70 * s;
  previewMax->y = cy - 16 * s;
  previewMax->body->setScale(cardScaleMax());
  std::weak_ptr<PauseWindow> weak = std::static_pointer_cast<PauseWindow>(shared_from_this());
  const BtnList& list = modal->buttons;
  // Captures the locals by reference, which holds because it is called only inside this method.
  // The button callbacks outlive the method and therefore take weak, max and dir by value.
  auto control = [&](bool max, const std::string& label, double x) {
    double y = cy + 92 * s;
    auto t = newOutlinedText(g, get_txt(label), x, y - 14 * s, mainFont(), 10 * s, Colour{1, 1, 1}, Colour::grey(0), 1);
    (void)t;
    // Kept in valueMin or valueMax so that stepScale can rewrite the number without rebuilding the
    // panel.
    auto value = newOutlinedText(g, percent(max ? cardScaleMax() : cardScaleMin()), x, y, mainFont(), 12 * s,
                                 Colour{1, 1, 1}, Colour::grey(0), 1);
    (max ? valueMax : valueMin) = value;
    for (int dir : {-1, 1}) {
      auto img = scaledImage(g, dir < 0 ? "image/gui/btnMinus.png" : "image/gui/btnPlus.png", s / 2, x + dir * 26 * s, y);
      auto b = newBtn(img);
      b->w = 20 * s;
      b->h = 20 * s;
      addOverOutBrightness(b, img);
      b->onAct([weak, max, dir] {
        if (auto p = weak.lock()) p->stepScale(max, dir);
      });
      list->push_back(b);
    }
  };
  control(false, "default", cx - 70 * s);
  control(true, "over", cx + 70 * s);
  double bottom = cy + 140 * s;
  auto caption = platform::newText(g, get_txt("custom_class_type_card_colors"), cx, bottom - 30 * s, mainFont(), 8 * s);
  fitTextFildByW(caption, 280 * s);
  std::string cls = login_obj()->str(k::class_);
  if (getHeroObjByAttr(k::class_, Value(cls))) {
    for (int n = 1; n <= 6; ++n) {
      // Centres six icons around cx: n = 1 lies at -2.5 * 28 = -70 and n = 6 at +70, both times s.
      double x = cx + (n - 3.5) * 28 * s;
      auto img = scaledImage(g, "image/cards_ctype" + std::to_string(n) + "_.png", s / 2, x, bottom - 14 * s);
      // A missing picture is replaced by an empty group, so a button is still added and icon n
      // stays at index n - 1, where tapColour looks for it.
      auto b = newBtn(img ? std::static_pointer_cast<platform::DisplayObject>(img)
                          : std::static_pointer_cast<platform::DisplayObject>(platform::newGroup(g)));
      b->w = 24 * s;
      b->h = 24 * s;
      b->body = img;
      if (img) {
        img->setFillEffect("hue");
        img->setEffectParam("angle", typeColourHue(cls, n));
      }
      b->onAct([weak, n] {
        if (auto p = weak.lock()) p->tapColour(n);
      });
      list->push_back(b);
      colourIcons.push_back(b);
    }
  }
}

void PauseWindow::showTutorial() {
  if (isRemoved() || !modal || !modal->isOpen()) return;
  newPanel();
  // newPanel has reset panel to None, and showPage returns at once unless it is Tutorial, so this
  // has to be set in between.
  panel = Panel::Tutorial;
  showPage(1);
}

void PauseWindow::showPage(int p) {
  if (!wndEx || panel != Panel::Tutorial) return;
  double s = S(), cx = contentW / 2, cy = contentH / 2;
  // Pages share one panel group: its content is rebuilt on each page while the group stays.
  wndEx->removeAllChildren();
  page = p;
  const double fw = 500 * s, fh = 240 * s;
  add_chains_pair(wndEx, "gui/chain4", cx, -4 * s, fw - 80 * s, cy - fh / 2 + 8 * s);
  for (int side : {-1, 1}) {
    auto piece = scaledImage(wndEx, "image/gui/bg_out_stat.png", s / 2, cx + side * (fw / 2 + 8 * s), cy);
    if (piece && side < 0) piece->xScale = -piece->xScale;
  }
  FrameRef frame = add_bg_title("bg_3", fw, fh, get_txt("tutorial") + " " + std::to_string(p) + "/3");
  wndEx->insert(frame);
  frame->x = cx;
  frame->y = cy;
  static const Key* const pages[3] = {&k::tutorial1, &k::tutorial2, &k::tutorial3};
  // The page is marked in the save as soon as it is shown, not when it is tapped away.
  save_obj()->set(*pages[std::clamp(p, 1, 3) - 1], true);
  std::string picPath = "tutorial/page" + std::to_string(p) + ".jpg";
  // The text is placed beside the picture, so a page without its picture shows only the frame. The
  // frame still takes the tap to the next page.
  if (platform::fileExists(picPath, platform::Resource)) {
    auto pic = platform::newImage(wndEx, picPath);
    if (pic) {
      pic->setScale(s / 3);
      // Measured after setScale, because the text width below depends on the width as drawn.
      double pw = pic->contentWidth();
      pic->x = cx - fw / 2 + 10 * s + pw / 2;
      pic->y = cy;
      // The 30 * s taken off are three margins of 10 * s: left of the picture, between picture and
      // text, and right of the text.
      double textW = fw - pw - 20 * s - 10 * s;
      auto text = tavikText().newText(get_txt("tutorial_vlm_" + std::to_string(p)), textW, 14 * s, false, false);
      // The book's text keeps inside its frame.
      double size = 14 * s;
      // The height limit is 240 * s - 40 * s = 200 * s. The loop also ends once size is no longer
      // above 6, even if the text is still too high.
      while (text->h > fh - 40 * s && size > 6) {
        size -= 1;
        text = tavikText().newText(get_txt("tutorial_vlm_" + std::to_string(p)), textW, size, false, false);
      }
      wndEx->insert(text);
      text->x = cx + fw / 2 - 10 * s - textW;
      text->y = cy - 10 * s - text->h / 2;
    }
  }
  auto b = newBtn(frame);
  b->w = fw;
  b->h = fh;
  std::weak_ptr<PauseWindow> weak = std::static_pointer_cast<PauseWindow>(shared_from_this());
  b->onAct([weak] {
    auto w = weak.lock();
    if (!w || w->panel != Panel::Tutorial) return;
    if (w->page < 3) {
      w->showPage(w->page + 1);
    } else if (w->onClose) {
      // Called through a copy, because the callback may close the window or replace onClose while
      // it is running.
      auto fn = w->onClose;
      fn();
    } else {
      w->showResize();
    }
  });
  modal->buttons->push_back(b);
}

void PauseWindow::showCardsLib(const std::string& cls) {
  if (isRemoved() || !modal || !modal->isOpen()) return;
  auto g = newPanel();
  panel = Panel::Library;
  libraryClass = cls;
  // Copies: the views write their defaults into what they show.
  TableRef list = Table::make();
  for (const Value& c : catalogue().cards->items()) {
    const Table* t = c.tablePtr();
    // The class must match exactly, so "none" lists the classless cards and not the whole
    // catalogue.
    if (t && t->str(k::class_) == cls) list->push(copyCardForRun(*t));
  }
  TopBar* bar = bar_;
  // Uses the position of the bar's book, or the middle of the top edge when there is no bar or no
  // book.
  double sx = bar && bar->book ? static_cast<double>(bar->book->x) : contentW / 2;
  double sy = bar && bar->book ? static_cast<double>(bar->book->y) : 0.0;
  // The pick callback is empty: the library only shows cards, and choosing one changes nothing.
  ShowPickResult r = showCardPick(g, modal->buttons, sx, sy, list, 1, false, [](const TableRef&, const CardMcRef&) {});
  if (!r.window) return;
  PickMcRef pick = r.window;
  // The column stays usable over the grid, and Escape closes everything.
  for (const auto& b : column) pick->modal->buttons->push_back(b->btn);
  std::weak_ptr<PauseWindow> weak = std::static_pointer_cast<PauseWindow>(shared_from_this());
  pick->modal->actEscape = [weak] {
    auto w = weak.lock();
    if (w && w->bar_) w->bar_->pause_switch();
  };
  ConstTableRef unlocksRef = std::const_pointer_cast<const Table>(save_obj())->tbl(k::unlocks);
  // Without a table of unlocks every card counts as unseen and is masked below.
  if (!unlocksRef) unlocksRef = Table::make();
  const Table& unlocks = *unlocksRef;
  for (std::size_t i = 0; i < pick->views.size(); ++i) {
    CardMcRef view = pick->views[i];
    BtnRef btn = pick->cardButtons[i];
    std::string id = get_name_id(view->card_obj->str(k::tag));
    const std::string mark = "card_" + id;
    // Only the value 2 counts as seen; a missing mark or another number leaves the card masked.
    bool seen = unlocks.get(Key(mark)).asNumber() == 2;
    if (!seen) {
      // The hooks replace the card's own title, update and hint code, so a later refresh does not
      // reveal the name. They are set before updateTitleText, which then already shows the masked
      // title.
      view->replaceTitle = [](CardMc& v) {
        if (!v.ntxt || v.ntxt->isRemoved()) return;
        // At the title's own size: the card's name may have shrunk it.
        v.ntxt->setSize(13 * v._scale);
        v.ntxt->xScale = 1;
        v.ntxt->setText(get_txt("unknown"));
      };
      view->replaceUpdate = [](CardMc& v, const RuleUnit*) {
        v.updateTitleText();
        if (v.ntxt) v.ntxt->setTextColor(v.c.r, v.c.g, v.c.b);
      };
      view->replaceExtraHints = [](CardMc&) {};
      view->updateTitleText();
      view->setRuleText("?????");
      // Skips the tap handler, so an unseen card cannot be revealed through its upgraded form.
      continue;
    }
    // A tap lays the upgraded card over it; the next takes it away.
    auto over = std::make_shared<CardMcRef>();
    // Weak, so that a button's callback does not keep the card view or the grid alive after the
    // panel is cleared.
    std::weak_ptr<CardMc> wv = view;
    std::weak_ptr<PickMc> wp = pick;
    btn->onAct([wv, wp, over] {
      auto v = wv.lock();
      auto p = wp.lock();
      if (!v || !p) return;
      // The overlay may have been removed by something else since the last tap. In that case the
      // tap makes a new one instead of removing it twice.
      if (*over && !(*over)->isRemoved()) {
        (*over)->removeSelf();
        *over = nullptr;
        return;
      }
      // upgradeCard changes the record it is given, so it works on a copy. The card below stays as
      // it was, and each new overlay starts from the same record.
      TableRef up = v->card_obj->shallowCopy();
      upgradeCard(*up);
      *over = createCardMC(p->cards, up, nullptr, v->cardClass);
      (*over)->x = v->x;
      (*over)->y = v->y;
      (*over)->xScale = v->xScale;
      (*over)->yScale = v->yScale;
      (*over)->body->setScale(v->body->xScale);
    });
  }
}

}  // namespace vm
