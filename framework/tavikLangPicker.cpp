/*
 * Builds a strip of language flags and turns touches on it into a language change. One static
 * Picker holds the group, the listener and the items, so a single strip is open at a time and
 * showList closes the previous one first. While a touch is down, the flags near it are marked as
 * selected; its end passes the marked ids to setLanguage and then runs language().act.
 */
#include "framework/tavikLangPicker.h"

#include "framework/buildflags.h"
#include "framework/tavikHelper.h"
#include "framework/tavikScale.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "platform/events.h"
#include "platform/tween.h"

namespace vm {

namespace {
namespace tw = platform::tween;

struct Picker {
  bool open = false;
  platform::GroupRef group;
  platform::ListenerId touch = 0;
  std::vector<FlagItem> items;
};

Picker& picker() {
  static Picker p;
  return p;
}

void fade(FlagItem& it, double to, double ms) {
  if (!it.highlight) return;
  // A running fade is cancelled first, otherwise two tweens would pull the same alpha towards
  // different values.
  tw::cancelAll(it.highlight.get());
  tw::to(it.highlight, {{tw::Prop::Alpha, to}}, tw::Params(ms));
}

bool onTouch(platform::Event& e) {
  Picker& p = picker();
  if (!p.open || !p.group) return false;
  double lx = 0, ly = 0;
  p.group->contentToLocal(e.x, e.y, lx, ly);
  if (e.phase == "began" || e.phase == "moved") {
    if (e.phase == "began") platform::setFocus(p.group);
    for (auto& it : p.items) {
      if (!it.mc) continue;
      // Both sides are squared: a flag counts as touched below 26 * 26 = 676. The selected flag
      // makes hint and fade run on entering or leaving the circle, not on each move.
      bool near = get_dd_ex(it.mc->x, it.mc->y, lx, ly) < kFlagRadius * kFlagRadius;
      if (near && !it.selected) {
        it.selected = true;
        addHint(Language::displayName(it.id));
        fade(it, 0.3, 180);
      } else if (!near && it.selected) {
        it.selected = false;
        removeHint();
        fade(it, 0, 280);
      }
    }
    return true;
  }
  platform::setFocus(nullptr);
  // Copy: applying a language may rebuild the screen and the picker.
  std::vector<std::string> chosen;
  for (auto& it : p.items)
    if (it.selected) {
      chosen.push_back(it.id);
      it.selected = false;
      fade(it, 0, 280);
    }
  for (auto& id : chosen) language().setLanguage(id);
  if (!chosen.empty() && language().act) {
    // The copy keeps the running function alive if the hook calls showList with a new hook, which
    // assigns language().act.
    auto act = language().act;
    act();
  }
  return true;
}
}  // namespace

platform::GroupRef showList(double x, double y, double stepX, double stepY, double scale,
                            std::function<void()> hook) {
  closeList();
  Picker& p = picker();
  p.open = true;
  // An empty hook leaves the earlier language().act in place.
  if (hook) language().act = std::move(hook);
  p.group = std::make_shared<platform::Group>();
  p.items.clear();
  const auto& langs = language().getList();
  for (std::size_t i = 0; i < langs.size(); ++i) {
    FlagItem it;
    it.id = langs[i].id;
    auto mc = platform::newGroup(p.group);
    mc->x = x + stepX * static_cast<double>(i);
    mc->y = y + stepY * static_cast<double>(i);
    auto flag = platform::newImage(mc, "gfx/langs/lang_" + it.id + ".png");
    if (flag) {
      flag->setScale(scale / 2);
      it.highlight = platform::newRect(mc, 0, 0, flag->contentWidth(), flag->contentHeight());
      it.highlight->blendMode = platform::BlendMode::Add;
      it.highlight->setFillColor(1, 1, 1, 1);
      it.highlight->alpha = 0;
      it.mc = mc;
    }
    // An item without a picture is still added, with a null mc, so indexes match the language
    // list.
    p.items.push_back(it);
  }
  p.touch = p.group->addTouchListener(onTouch);
  return p.group;
}

void closeList() {
  Picker& p = picker();
  if (!p.open) return;
  p.open = false;
  if (p.group) {
    p.group->removeTouchListener(p.touch);
    // The group may already have left the display together with its parent.
    if (!p.group->isRemoved()) p.group->removeSelf();
  }
  p.group.reset();
  p.items.clear();
}

bool listOpen() { return picker().open; }

platform::GroupRef showFlagRow(const platform::GroupRef& parent, std::function<void()> hook) {
  double s = scaleGraphics;
  auto row = showList(0, 0, 30 * s, 0, s, std::move(hook));
  if (parent) parent->insert(row);
  double n = static_cast<double>(language().getList().size());
  // Half of the row's span is subtracted, 15 being half the step of 30. With 5 flags and s = 2 the
  // span is 240, so the row starts 120 left of the centre.
  row->x = contentW / 2 - (n - 1) * 15 * s;
  row->y = contentH - (24 + build().options_save_border_h) * s;
  return row;
}

const std::vector<FlagItem>& flagItems() { return picker().items; }

}  // namespace vm
