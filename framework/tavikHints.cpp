/*
 * Shows one line of text on a dark strip at the bottom of the stage, built on first use and then
 * reworded, shown or hidden in place. setupHints has to run first, because it makes the groups
 * that addHint draws into. The shared state is a root group and one HintGroup record, which also
 * keeps the layout values that decide when the bar is built anew.
 */
#include "framework/tavikHints.h"

#include "framework/buildflags.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"

namespace vm {

namespace {
platform::GroupRef& mainRef() {
  static platform::GroupRef g;
  return g;
}
}  // namespace

HintGroup& hintGroup() {
  static HintGroup h;
  return h;
}

std::string mainFont() {
  const std::string& f = language().fontMain();
  return f.empty() ? std::string("main") : f;
}

void setupHints() {
  auto& m = mainRef();
  if (m && !m->isRemoved()) return;
  m = platform::newGroup(platform::stage());
  HintGroup& h = hintGroup();
  // Clears references to objects of the earlier stage, so the next addHint builds a new bar.
  h = HintGroup{};
  h.group = platform::newGroup(m);
  // A new language may bring a new font: the next hint is built anew.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    language().addApplyHook([] { dropHintBar(); });
  }
}

platform::GroupRef mainGroup() {
  auto& m = mainRef();
  return m && !m->isRemoved() ? m : nullptr;
}

void dropHintBar() {
  HintGroup& h = hintGroup();
  if (h.tfHint) h.tfHint->removeSelf();
  if (h.dark_mc) h.dark_mc->removeSelf();
  h.tfHint.reset();
  h.dark_mc.reset();
}

void addHint(const std::optional<std::string>& text, const std::optional<std::string>& owner) {
  if (!text) return;
  HintGroup& h = hintGroup();
  if (!h.group || h.group->isRemoved() || !mainGroup()) return;  // no hint bar installed
  std::string font = mainFont();
  // Position and size are fixed at building time, so a change in any of these values needs a new
  // bar.
  if (h.tfHint && (h.group->y != h.iy || contentH != h.displayH || scaleGraphics != h.scaleGraphics || font != h.font))
    dropHintBar();
  if (h.tfHint) {
    if (h.tfHint->text() != *text) h.tfHint->setText(*text);
    h.tfHint->isVisible = true;
    h.dark_mc->isVisible = true;
  } else {
    double y0 = h.group->y;
    h.tfHint = platform::newText(h.group, *text, contentW / 2, 0, font, 16 * scaleGraphics);
    h.tfHint->setFillColor(1, 1, 1);
    h.tfHint->y = contentH - h.tfHint->height() / 2 + build().options_txt_offset;
    // y0 is zero or negative and lengthens the strip downwards only: at scale 1, y0 = -10 gives
    // height 30 centred 7 below the text's y, so the top stays 8 above it, as with y0 = 0.
    double stripH = 20 * scaleGraphics - y0;
    h.dark_mc = platform::newRect(h.group, contentW / 2, h.tfHint->y + 2 - y0 / 2, contentW, stripH);
    h.dark_mc->setFillColor(0, 0, 0, 1);
    h.dark_mc->alpha = 0.65;
    // The strip was added after the text and would cover it.
    h.tfHint->toFront();
    h.iy = y0;
    h.displayH = contentH;
    h.scaleGraphics = scaleGraphics;
    h.font = font;
  }
  h.utype = owner;
  h.group->toFront();
}

void removeHint(const std::optional<std::string>& owner) {
  HintGroup& h = hintGroup();
  // A hint shown without an owner also differs from a given owner and stays.
  if (owner && h.utype != owner) return;
  if (h.tfHint) h.tfHint->isVisible = false;
  if (h.dark_mc) h.dark_mc->isVisible = false;
}

}  // namespace vm
