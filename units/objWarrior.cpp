/*
 * Adds a fighter's display to the unit view: a hit points bar, a name, intent icons and a hit
 * area, or a single number for an orb. create sets the kind and scale, runs init for the figure
 * and then build, which needs the height init found. The setters test for the parts they use, so
 * calling one on the kind that lacks them is harmless. After clear, cleared_ stays set and keeps
 * the name and the intent row from returning.
 */
#include "units/objWarrior.h"

#include <algorithm>
#include <cmath>

#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value.h"
#include "framework/value_json.h"

namespace vm {

namespace {

std::string numbersFont() {
  const std::string& f = language().fontNumbers();
  return f.empty() ? mainFont() : f;
}

OutlinedTextRef halfText(const platform::GroupRef& parent, const std::string& text, double x, double y, double size,
                         Colour inner, Colour outer, const std::string& font) {
  auto t = newOutlinedText(parent, text, x, y, font, size, inner, outer, 1);
  t->setScale(0.5);
  return t;
}

}  // namespace

std::shared_ptr<WarriorView> WarriorView::create(const std::string& gType, int gid, TableRef unitObj,
                                                 const BtnList& buttons, StatusListRef statuses, Kind kind) {
  auto w = std::make_shared<WarriorView>();
  w->kind = kind;
  if (kind == Kind::Orb) {
    w->zScale = 0.5;
    w->utype = "pet";
  }
  w->init(gType, gid, std::move(unitObj), buttons, std::move(statuses));
  w->build();
  return w;
}

void WarriorView::build() {
  auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
  // With h = 50 and zScale 0.5 the number sits 33 units above the feet.
  if (kind == Kind::Orb) {
    // Above the half-size figure (12 units over its head at the least).
    sctxt = halfText(self, "", 0, -std::max(12.0, h * zScale + 8), 24, Colour{}, Colour::grey(0.1f), numbersFont());
    return;
  }
  hpFrame = add_bar("bar_hp1", hpbarW, 0.25);
  self->insert(hpFrame);
  hpFrame->x = 0;
  hpFrame->y = 16;
  hpFill = platform::newRect(self, -31, 16, 62, 2);
  // Anchored at its left edge, the fill shrinks towards x = -31 when setHP scales it; half the hit
  // points leave 31 of the 62 units.
  hpFill->anchorX = 0;
  hpFill->setFillColor(0.85f, 0.12f, 0.1f);
  // The fill was made after the frame, so the frame is raised over it; the texts follow later and
  // end up above both.
  hpFrame->toFront();
  hpTxt = halfText(self, "hp", 0, 16, 14, Colour{}, Colour::grey(0.05f), numbersFont());
  nameTxt = halfText(self, "", 0, 16 - 9, 16, Colour{1, 0.92f, 0.7f}, Colour::grey(0.05f), mainFont());
  nameTxt->isVisible = false;
  // The hit area: 100 x 180 units around the figure.
  auto area = platform::newRect(self, 0, -h / 2, 10, 10);
  area->alpha = 0;
  btn = newBtn(area);
  btn->w = 100 * scaleGraphics;
  btn->h = 180 * scaleGraphics;
}

// 24 of 30 gives a share of 0.8 and "24/30". Hit points are rounded up, so 0.2 still reads "1"; a
// maximum of 0 gives an empty bar instead of a division by zero, and the fill's scale is held just
// above 0.
void WarriorView::setHP(double hp, double hpmax) {
  if (!hpFill) return;
  double share = hpmax > 0 ? std::clamp(hp / hpmax, 0.0, 1.0) : 0.0;
  hpShare_ = share;
  hpFill->xScale = std::max(share, 0.0001);
  std::string t = formatNumber(std::max(0.0, std::ceil(hp))) + "/" + formatNumber(hpmax);
  if (hpTxt->text != t) hpTxt->setText(t);
}

void WarriorView::setName(const std::string& name) {
  nick_ = name;
  if (nameTxt) nameTxt->setText(name);
}

void WarriorView::showName(bool shown) {
  if (nameTxt) nameTxt->isVisible = shown && !cleared_;
}

void WarriorView::setIntent(const std::vector<std::string>& icons, const std::string& damageText) {
  // An unchanged move keeps its row. The last test compares whether a row exists with whether one
  // is wanted, so matching contents alone are not enough to skip the rebuild.
  if (icons == intentIcons_ && damageText == intentText_ && (intentRow != nullptr) == !icons.empty()) return;
  intentIcons_ = icons;
  intentText_ = damageText;
  if (intentRow) {
    intentRow->removeSelf();
    intentRow = nullptr;
  }
  if (icons.empty() || cleared_) return;
  auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
  intentRow = platform::newGroup(self);
  intentRow->keepAsPicture = true;
  intentRow->setScale(0.5);
  intentRow->y = -(h + 16);
  const double n = static_cast<double>(icons.size());
  for (std::size_t k = 0; k < icons.size(); ++k) {
    // Centres the icons at a pitch of 32, which the row's scale halves to 16 field units: two
    // icons stand at -16 and 16, three at -32, 0 and 32. A picture that fails to load leaves its
    // place empty.
    const double x = 32 * (static_cast<double>(k + 1) - n / 2 - 0.5);
    pixelArtOn();
    auto img = platform::newImage(intentRow, "image/moves/" + icons[k] + ".png");
    pixelArtOff();
    if (img) img->x = x;
    if (icons[k].rfind("dmg", 0) == 0 && !damageText.empty()) {
      // The number sits on the icon's lower right corner.
      auto t = newOutlinedText(intentRow, damageText, x + 10, 8, numbersFont(), 28, Colour{1, 0.2f, 0.1f},
                               Colour::grey(0.1f), 2);
      t->setAttr([](platform::Text& tx) { tx.anchorX = 0; });
    }
  }
}

void WarriorView::setLabel(const std::string& text, float r, float g, float b) {
  if (!sctxt) return;
  if (sctxt->text != text) sctxt->setText(text);
  sctxt->setTextColor(r, g, b);
}

// Positions are worked out afresh from the defaults, so repeated calls do not add up and a figure
// that moves back up gets its normal layout. With y = 300 and buttonY = 310 the bar goes to -10,
// 20 units above the button's height, and the status row to 2.
void WarriorView::adjustXY(double buttonY) {
  if (!hpFrame) return;
  double frameY = 16, rowY = 28;
  if (y + 20 > buttonY) {
    frameY = buttonY - y - 20;
    rowY = frameY + 12;
  }
  hpFrame->y = frameY;
  hpFill->y = frameY;
  hpTxt->y = frameY;
  nameTxt->y = frameY - 9;
  stsmc->y = rowY;
}

void WarriorView::clear() {
  cleared_ = true;
  if (intentRow) {
    intentRow->removeSelf();
    intentRow = nullptr;
  }
  intentIcons_.clear();
  intentText_.clear();
  if (hpFill) hpFill->isVisible = false;
  if (hpFrame) hpFrame->isVisible = false;
  if (hpTxt) hpTxt->isVisible = false;
  if (nameTxt) nameTxt->isVisible = false;
  if (sctxt) sctxt->isVisible = false;
  // This hides the icons just once: refreshStatuses does not look at cleared_ and would show
  // non-zero stacks again.
  clearStatuses();
}

}  // namespace vm
