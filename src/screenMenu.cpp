/*
 * Builds the main menu scene and runs what happens on it: the picture layers, the large buttons, a
 * single window slot on the face layer, the icon column that unfolds from the gear, and the
 * question before quitting. The scene builder fills a MenuScreen owned by the scene's data, and
 * the button callbacks then work on that object. The styled buttons and the exit button switch off
 * while the slot holds a window, whereas the gear, the fullscreen switch and the column are let
 * through the quit question. Other modules plug in through the menu slots, which are read while
 * the scene is built or the column unfolds, so they must be filled before that.
 */
#include "src/screenMenu.h"

#include <algorithm>

#include "content/keys.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/modal.h"
#include "framework/tavikAchievements.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "platform/app.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/screenKit.h"

namespace vm {

namespace {

constexpr const char* kMoreModule = "moreRarezIdoda/ScreenMore";
// In unscaled units, multiplied by the graphics scale where used. It also serves as the inset from
// the left edge for the gear and from the right edge for the "more" button.
constexpr double kBottomInset = 34;

// The picture of a styled button or an icon, at half scale in its group.
platform::GroupRef pictureGroup(const platform::GroupRef& parent, const std::string& path, double x, double y) {
  // The scale sits on the group and not on the image, so x and y stay in the parent's units. With
  // scaleGraphics at 2 the group's scale is 1, with 1 it is 0.5.
  auto g = platform::newGroup(parent);
  g->x = x;
  g->y = y;
  g->setScale(scaleGraphics / 2);
  platform::newImage(g, path);
  return g;
}

}  // namespace

// The static is built on the first call, so modules can fill it whatever order they start in, and
// what they put there outlasts each visit to the menu.
MenuSlots& menuSlots() {
  static MenuSlots slots;
  return slots;
}

// The pointer form of any_cast gives null instead of throwing when the data holds another type.
// The result is not owning: it must not be kept beyond the scene's data.
MenuScreen* menuScreenOf(const LocalGroup& scene) {
  auto* p = std::any_cast<std::shared_ptr<MenuScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

bool MenuScreen::windowOpen() const { return facemc && windowSlot(*facemc).open() != nullptr; }

// Empties the slot and hands the window to the caller. The window stays on its layer and its modal
// stays open, so the caller has to deal with both.
platform::ObjRef MenuScreen::takeWindow() {
  if (!facemc) return nullptr;
  WindowSlot& slot = windowSlot(*facemc);
  platform::ObjRef w = slot.open();
  slot.wnd.reset();
  slot._msg_bol = false;
  return w;
}

// Takes the window away with no fade, for an icon tapped while a window is open. A question
// carries its own modal; for another window the top modal counts only if its group is this window,
// so an unrelated modal is left alone.
void MenuScreen::closeWndNow() {
  platform::ObjRef w = takeWindow();
  if (!w) return;
  ModalRef modal;
  if (auto q = std::dynamic_pointer_cast<MsgMc>(w)) {
    q->closed = true;
    modal = q->modal;
  } else if (ModalRef m = topModal(); m && m->group == w) {
    modal = m;
  }
  // Off the window's layer first: the window and its place in the stack
  // hold each other until then.
  if (!w->isRemoved()) w->removeSelf();
  if (modal) modal->close();
}

// The fading counterpart of closeWndNow, used by Escape and the right button. The slot is empty
// from the first line on, so windowOpen() is already false while the picture is still fading.
void MenuScreen::closeWnd() {
  platform::ObjRef w = takeWindow();
  if (!w) return;
  // The input comes back at once; the picture fades where it was.
  ModalRef modal;
  if (auto q = std::dynamic_pointer_cast<MsgMc>(w)) {
    q->closed = true;  // its buttons do nothing any more
    modal = q->modal;
  } else if (ModalRef m = topModal(); m && m->group == w) {
    modal = m;  // a window of the modal stack in the slot
  }
  // Read before the window changes parent: its x and y are relative to the old layer, and the same
  // numbers on the stage would make it jump.
  double cx = 0, cy = 0;
  w->localToContent(0, 0, cx, cy);
  auto stage = platform::stage();
  auto overlays = mainGroup();
  // Just below the overlay group when that sits directly on the stage, otherwise on top of
  // everything.
  int at = overlays && overlays->parent() == stage.get() ? stage->indexOf(overlays.get()) : stage->numChildren();
  stage->insert(at, w);
  w->x = cx;
  w->y = cy;
  if (modal) modal->close();
  platform::tween::to(w, {{platform::tween::Prop::Alpha, 0}},
                      platform::tween::Params(300, platform::tween::Easing::Linear, [](platform::DisplayObject& o) {
                        // Something else may have removed the picture during the 300 ms.
                        if (!o.isRemoved()) o.removeSelf();
                      }));
}

// Worked out anew at each call, since the column is empty while folded and the fullscreen button
// exists only in desktop builds.
std::vector<BtnRef> MenuScreen::alwaysUsable() const {
  std::vector<BtnRef> out;
  if (gear) out.push_back(gear);
  if (fullscreenBtn) out.push_back(fullscreenBtn);
  out.insert(out.end(), column.begin(), column.end());
  return out;
}

// Adds the buttons to the modal's own list. Those already there are skipped, so it can be called
// again for the same modal after the column unfolds.
void MenuScreen::letThrough(const ModalRef& modal) const {
  if (!modal) return;
  for (const BtnRef& b : alwaysUsable())
    if (std::find(modal->buttons->begin(), modal->buttons->end(), b) == modal->buttons->end())
      modal->buttons->push_back(b);
}

void MenuScreen::show_exit() {
  std::vector<std::string> lines = {get_txt("quit_game")};
  auto self = this;
  auto alive = scene;
  MsgMcRef q = show_wnd_question(
      facemc, lines,
      [self, alive] {
        // self is a raw pointer into the scene's data, so it may be used only while the scene
        // lives.
        if (alive.expired()) return;
        // A black cover over everything on the stage, then the end.
        auto cover = platform::newRect(platform::stage(), contentW / 2, contentH / 2, contentW, contentH);
        cover->setFillColor(0, 0, 0);
        cover->alpha = 0;
        self->quitCover = cover;
        platform::tween::to(cover, {{platform::tween::Prop::Alpha, 1}},
                            platform::tween::Params(kQuitFadeMs, platform::tween::Easing::Linear,
                                                    [](platform::DisplayObject&) { platform::quit(); }));
      },
      [] {});
  // Escape and the right button close the question as they would any
  // window of the slot.
  if (q->modal) {
    // Replaces the question's own handler so that closing goes through closeWnd, which also
    // empties the slot.
    q->modal->actEscape = [self, alive] {
      if (!alive.expired()) self->closeWnd();
    };
    q->modal->actRight = q->modal->actEscape;
    letThrough(q->modal);
  }
}

void MenuScreen::switchFullscreen() {
  // Headless, the window has no modes: the settings tell which one is on.
  bool full = platform::isHeadless() ? settings()->flag(VM_KEY("fullscreen")) : platform::windowMode() == "fullscreen";
  // The mode is read back after the request, so the setting records what the window really took.
  // Headless, the opposite is assumed: a stored true becomes false.
  platform::setFullscreen(!full);
  bool now = platform::isHeadless() ? !full : platform::windowMode() == "fullscreen";
  settings()->set(VM_KEY("fullscreen"), now);
  saveAt(SaveMoment::MenuSettings);
  // Has to follow the change of the setting, because the switcher's picture depends on it.
  if (fullscreen) fullscreen->refresh();
}

void MenuScreen::toggleColumn() {
  auto sc = scene.lock();
  if (!sc) return;
  double s = scaleGraphics;
  // optionsmc doubles as the state: not null means the column is unfolded, and this call folds it.
  if (optionsmc) {
    if (!optionsmc->isRemoved()) optionsmc->removeSelf();
    optionsmc = nullptr;
    column.clear();
    if (extra_options_mc) extra_options_mc->isVisible = false;
    return;
  }
  optionsmc = platform::newGroup(facemc);
  if (extra_options_mc) extra_options_mc->isVisible = true;
  // The gear must exist by now, as the whole column is placed from it.
  double gx = gear->obj->x, gy = gear->obj->y;
  struct Icon {
    const char* id;
    const char* on;
    const char* off;  // "" : one picture
    std::function<bool()> state;
    std::function<void()> act;
  };
  // The column's windows (cloud save, credits, changelog) and the
  // community link come from the options' module (menuSlots().column);
  // an icon without its action waits greyed.
  MenuScreen* self = this;
  // Gives null when the slot has no action for the id, which the loop below takes as the sign to
  // grey the icon. The action is copied, so a slot filled later shows only at the next unfolding.
  auto slotted = [self](const std::string& id, bool window) -> std::function<void()> {
    auto it = menuSlots().column.find(id);
    if (it == menuSlots().column.end() || !it->second) return nullptr;
    auto act = it->second;
    return [self, act, window] {
      if (window && self->windowOpen()) {
        // A toggle over the slot: the open window goes at once.
        self->closeWndNow();
        return;
      }
      act(*self);
    };
  };
  const Icon icons[] = {
      {"music", "image/gui/btn_music", "image/gui/btn_music_off", [] { return tavikSoundsIns().getMusicBol(); },
       [] { tavikSoundsIns().switchMusic(); }},
      {"sound", "image/gui/btn_sound", "image/gui/btn_sound_off", [] { return tavikSoundsIns().getSoundBol(); },
       [] { tavikSoundsIns().switchSound(); }},
      {"saves", "image/gui/btn_save", "", nullptr, slotted("saves", true)},
      {"credits", "image/gui/btn_credits", "", nullptr, slotted("credits", true)},
      {"changelog", "image/gui/btn_version", "", nullptr, slotted("changelog", true)},
      {"discord", "image/gui/discord", "", nullptr, slotted("discord", false)},
  };
  int k = 0;
  for (const Icon& ic : icons) {
    ++k;
    // Icons stack upwards 44 units apart, leaving 4 between buttons 40 high. At scale 1 the first
    // stands 56 above the gear and the sixth 276.
    double y = gy - (12 + 44 * k) * s;
    std::string off = *ic.off ? ic.off : ic.on;
    auto state = ic.state ? ic.state : [] { return true; };
    SwitcherRef sw = addSmallSwitcher(optionsmc, ic.on, off, gx, y, state);
    BtnRef b = newBtn(sw);
    b->w = 40 * s;
    b->h = 40 * s;
    if (ic.act) {
      b->hint = get_txt(ic.id);
      addOverOutBrightness(b, sw);
      // The action may outlive the switcher's place on screen, so it holds it weakly and skips the
      // refresh if it is gone.
      std::weak_ptr<Switcher> weakSw = sw;
      b->onAct([act = ic.act, weakSw] {
        act();
        if (auto w = weakSw.lock()) w->refresh();
      });
    } else {
      b->hint = underConstruction(ic.id);
      b->onAct([] {});
      setDisabled(b, true);
    }
    // The scene's list gives the button its input; the column's list is what alwaysUsable() reads.
    sc->buttons->push_back(b);
    column.push_back(b);
  }
  // Runs before the let-through below, so buttons it adds to the column are covered too.
  if (menuSlots().columnExtras) menuSlots().columnExtras(*this);
  // A window open meanwhile lets the new icons work too.
  if (windowOpen()) letThrough(topModal());
}

LocalGroupRef newScreenMenu(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "menu";
  auto st = std::make_shared<MenuScreen>();
  scene->data = st;
  st->scene = scene;
  double s = scaleGraphics, W = contentW, H = contentH;
  const BuildFlags& b = build();

  // 1. the layers
  st->background = platform::newGroup(scene);
  coverPicture(st->background, "image/background/book.jpg", 0.4);
  st->gamemc = platform::newGroup(scene);
  st->facemc = platform::newGroup(scene);
  // Callbacks take this raw pointer because a shared one, stored in the scene's own buttons, would
  // keep the MenuScreen alive in a circle.
  MenuScreen* self = st.get();
  std::weak_ptr<LocalGroup> weakScene = scene;

  // 2. the start-up log, for developers
  if (b.options_debug) {
    std::string joined;
    for (const std::string& line : log_texts()) joined += (joined.empty() ? "" : "\r\n") + line;
    auto logText = platform::newText(st->gamemc, joined, W / 2, 30 * s, mainFont(), 8 * s);
    logText->anchorY = 0;
    // A tap removes the log. The weak reference keeps the text from owning itself through its
    // listener.
    logText->addTouchListener([weak = std::weak_ptr<platform::Text>(logText)](platform::Event&) {
      if (auto t = weak.lock(); t && !t->isRemoved()) t->removeSelf();
      return true;
    });
    show_msg("lang locale:" + platform::sys::preferredLanguage() + "!");
  }

  // 3. drag and drop is the default way of playing cards
  if (!settings()->has(VM_KEY("dragAndDrop"))) settings()->set(VM_KEY("dragAndDrop"), true);

  // 4. the logo
  for (const char* path : {"image/gui/logo_bg.png", "image/gui/logo1.png"}) {
    auto logo = platform::newImage(st->facemc, path);
    if (!logo) continue;
    logo->setScale(s / 2);
    logo->x = W / 2;
    logo->y = 50 * s;
  }

  // 5. the menu's buttons
  auto windowOpen = [self]() -> Value { return Value(self->windowOpen()); };
  auto styled = [&](const std::string& id, const std::string& path, double x, double y,
                    std::function<void()> act) {
    platform::GroupRef g = pictureGroup(st->facemc, path, x, y);
    BtnRef btn = newBtn(g);
    btn->w = std::max(g->contentWidth(), 1.0);
    btn->h = std::max(g->contentHeight(), 1.0);
    btn->hint = get_txt(id);
    addOverOutBrightness(btn, g);
    // A function and not a flag: the answer comes from the slot itself, so opening or closing a
    // window has nothing to update here.
    btn->disabledFn = windowOpen;
    btn->onAct(std::move(act));
    scene->buttons->push_back(btn);
    return btn;
  };
  st->play = styled("play", "image/gui/btn_play.png", W / 2, H - 120 * s, [] { show_start(); });
  if (b.options_multiplayer) {
    st->pve = styled("pve", "image/gui/btn_credits.png", W / 2 - 100 * s, H - 120 * s, [] {
      std::string name = save_obj()->str(k::customName);
      // The fallbacks apply only when the custom name's key is absent. A custom name stored as
      // empty stays empty and leads to the message.
      if (!save_obj()->has(k::customName)) name = playerName.value_or(save_obj()->str(k::playerName));
      if (name.empty()) show_msg("you dont have a name - use google play or submit scores");
      else show_lobby();
    });
    st->pve->hint = "pve (" + get_txt("under_construction") + ")";
  }
  if (b.options_moregames) {
    st->more = styled("more", "image/gui/btn_dice.png", W - kBottomInset * s, H - kBottomInset * s, [] { show_more(); });
    // Until the more-games screen is there the button waits greyed.
    if (!director().hasScreen(kMoreModule)) {
      st->more->hint = underConstruction("more");
      // Drops the window check set by styled, leaving the fixed disabling to decide.
      st->more->disabledFn = nullptr;
      setDisabled(st->more, true);
    } else if (menuSlots().moreGamesBadge && menuSlots().moreGamesBadge()) {
      st->moreBadge = add_notification(st->facemc, st->more->obj->x + 22 * s, st->more->obj->y - 22 * s, "1").first;
    }
  }
  // Without the exit button the fullscreen switch moves into its corner, 20 units from the right
  // edge instead of 50.
  bool exitShown = b.optionsBuild != "ios" && b.optionsBuild != "mac";
  if (exitShown) {
    st->exit = cornerExitButton(st->facemc, W - 20 * s, 20 * s, [self] { self->show_exit(); });
    st->exit->disabledFn = windowOpen;
    scene->buttons->push_back(st->exit);
  }
  if (b.options_desctop) {
    st->fullscreen = addSmallSwitcher(st->facemc, "image/button/fullscreen2", "image/button/fullscreen1",
                                      W - (exitShown ? 50 : 20) * s, 20 * s,
                                      [] { return platform::windowMode() == "fullscreen" || settings()->flag(VM_KEY("fullscreen")); });
    BtnRef fb = newBtn(st->fullscreen);
    fb->w = 40 * s;
    fb->h = 40 * s;
    fb->hint = get_txt("fullscreen");
    addOverOutBrightness(fb, st->fullscreen);
    fb->onAct([self] { self->switchFullscreen(); });
    scene->buttons->push_back(fb);
    st->fullscreenBtn = fb;
  }
  if (b.optionsBuild == "android" && b.options_gamecenter && itemAchievement() &&
      itemAchievement()->_google_status < 3) {
    st->gpgs = styled("GPGS", "image/gui/btn_gpgs.png", W - kBottomInset * s, H - 102 * s, [self] {
      BtnRef me = self->gpgs;
      if (me && me->obj)
        platform::tween::to(me->obj, {{platform::tween::Prop::Alpha, 0}},
                            platform::tween::Params(300, platform::tween::Easing::Linear,
                                                    [](platform::DisplayObject& o) { o.removeSelf(); }));
      if (itemAchievement()) itemAchievement()->iniGoogle();
    });
  }

  // 6. the options panel: its controls come with the options; an empty
  // layer until then.
  st->extra_options_mc = platform::newGroup(scene);
  // Hidden until toggleColumn unfolds the column; both appear and vanish together.
  st->extra_options_mc->isVisible = false;
  if (menuSlots().optionsPanel) menuSlots().optionsPanel(*st);

  // 7. the hint bar's place
  if (!settings()->has(VM_KEY("saveBorderBot"))) settings()->set(VM_KEY("saveBorderBot"), 0);

  // 8. the gear
  {
    platform::GroupRef g = pictureGroup(st->facemc, "image/gui/btn_gear.png", kBottomInset * s, H - kBottomInset * s);
    BtnRef gear = newBtn(g);
    gear->w = 40 * s;
    gear->h = 40 * s;
    gear->hint = get_txt("options");
    addOverOutBrightness(gear, g);
    gear->onAct([self] { self->toggleColumn(); });
    scene->buttons->push_back(gear);
    st->gear = gear;
  }
  // A parameter of true opens the menu with the column unfolded. This has to come after the gear
  // and the options layer, which toggleColumn uses.
  if (prms.isBool() && prms.asBool()) st->toggleColumn();

  // Escape, Back and the right button: close the window, else ask to quit.
  scene->actEscape = [self, weakScene] {
    if (weakScene.expired()) return;
    if (self->windowOpen()) self->closeWnd();
    else self->show_exit();
  };
  scene->actRight = scene->actEscape;

  // 9. the modules' own work (the admin re-upload check)
  for (const auto& fn : menuSlots().onBuilt)
    if (fn) fn(*st);

  // 10. input
  inject(scene, scene->buttons);
  // The local reference ends here, and the scene's data keeps the MenuScreen alive for the
  // callbacks.
  return scene;
}

}  // namespace vm
