/*
 * Places shared menu pieces in units of the current screen scale and builds their texts from the
 * language table.
 */
#include "src/screenKit.h"

#include <algorithm>

#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"

namespace vm {

void coverPicture(const platform::GroupRef& parent, const std::string& path, double alpha) {
  auto bg = platform::newImage(parent, path);
  if (!bg) return;
  // The larger ratio covers both sides: a 400 x 400 picture on 800 x 600 gets 2, not 1.5, and
  // loses 100 at top and bottom.
  double sc = std::max(contentW / bg->width(), contentH / bg->height());
  bg->setScale(sc);
  bg->x = contentW / 2;
  bg->y = contentH / 2;
  bg->alpha = alpha;
}

BtnRef cornerExitButton(const platform::GroupRef& parent, double x, double y, std::function<void()> act) {
  double s = scaleGraphics;
  auto g = platform::newGroup(parent);
  g->x = x;
  g->y = y;
  g->setScale(s / 2);
  platform::newImage(g, "image/button/cancel.png");
  // The question window's round button, at the corner's size.
  if (g->contentWidth() > 0) g->setScale(g->xScale * 28 * s / g->contentWidth());
  BtnRef b = newBtn(g);
  // Without its picture the group has no width, so the minimum keeps a 28-unit button.
  b->w = std::max(g->contentWidth(), 28 * s);
  b->h = std::max(g->contentHeight(), 28 * s);
  b->hint = get_txt("exit");
  addOverOutBrightness(b, g);
  b->onAct(std::move(act));
  return b;
}

std::string underConstruction(const std::string& id) {
  return get_txt(id) + " (" + get_txt("under_construction") + ")";
}

}  // namespace vm
