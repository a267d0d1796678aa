/*
 * Lets the player recolour the figure of a hero class and its card face, with up to three effects
 * for each part, kept in numbered sets in the profile. Opening builds the modal, the card preview
 * and two figures, then selects the first; selecting rebuilds the option rows, and that ends in a
 * refresh which paints the stored set onto the figure and card. A minus or plus press changes the
 * effect on the live picture, and saving reads the values back from those pictures, so between
 * presses they hold the working state. Button callbacks keep only weak references; the owning one
 * sits in a function-local static.
 */
#include "src/skinWindow.h"

#include <algorithm>
#include <cmath>

#include "art/tavikShaderMulti.h"
#include "content/keys.h"
#include "core/hero_select.h"
#include "core/question.h"
#include "core/records.h"
#include "core/skin_sets.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "framework/value_json.h"
#include "platform/text.h"

namespace vm {

namespace {

// Holds the one owning reference to the window, together with the screen it was opened for.
// Closing leaves it filled; the next opening replaces it.
struct Holder {
  const StartScreen* owner = nullptr;
  std::shared_ptr<SkinWindow> wnd;
};
Holder& holder() {
  static Holder h;
  return h;
}

constexpr double kBarW = 60;      // a control's frame bar
constexpr double kColumnDX = 100;  // between the columns
// Positions here are in unscaled units from the window's centre: with the step of 100 the columns
// stand at -10, 90 and 190.
constexpr double kFirstColumn = -10;
constexpr double kCardX = -180;

std::string paramName(const SkinEffect& e) { return std::string(e.node) + "." + e.param; }

// Rounds to two decimals for display only, so 0.126 is shown from 0.13 while the effect keeps the
// full value.
std::string shownValue(double v) { return formatNumber(std::round(v * 100) / 100); }

// True once the object carries the multi effect. step and save use this to tell a recoloured part
// from an untouched one; a null object counts as untouched.
bool hasMulti(const platform::ObjRef& o) {
  const platform::FillEffect* fx = o ? o->fillEffect() : nullptr;
  return fx && fx->kind == kTavikMulti;
}

platform::ImageRef picture(const platform::GroupRef& parent, const std::string& path, double scale, double x,
                           double y) {
  auto img = platform::newImage(parent, path);
  if (!img) return nullptr;
  img->setScale(scale);
  img->x = x;
  img->y = y;
  return img;
}

// A bar button with a picture at its left and a label (either may be empty).
BtnRef barButton(const platform::GroupRef& parent, double width, double x, double y, const std::string& path,
                 const std::string& label) {
  double s = scaleGraphics;
  BarRef bar = add_bar("black_bar3", width * s);
  parent->insert(bar);
  bar->x = x;
  bar->y = y;
  // With a label the picture's centre sits 12 units in from the left edge, at -28 for a width of
  // 80; without one it is centred.
  double picX = label.empty() ? 0 : -width * s / 2 + 12 * s;
  if (!path.empty()) {
    auto img = platform::newImage(bar, path);
    if (img) {
      // The lower bound of 1 keeps the division below from meeting a zero width.
      double side = std::max(img->contentWidth(), 1.0);
      img->setScale(18 * s / side);
      img->x = picX;
    }
  }
  BtnRef b = newBtn(bar);
  b->w = width * s;
  b->h = std::max(bar->h, 20 * s);
  if (!label.empty()) {
    auto t = platform::newText(bar, label, path.empty() ? 0 : 8 * s, 0, mainFont(), 12 * s);
    // The label gets the width less a margin, or less the picture's room too: of 80 units, 74
    // without a picture and 52 with one.
    fitTextFildByW(t, (width - (path.empty() ? 6 : 28)) * s, 12 * s);
    b->dtxt = t;
  }
  addOverOutBrightness(b, bar);
  return b;
}

}  // namespace

// Gives the window only if it belongs to this screen and its modal is still open. The open check
// is needed because the holder keeps a closed window.
SkinWindow* skinWindowOf(const StartScreen& st) {
  Holder& h = holder();
  if (h.owner != &st || !h.wnd || !h.wnd->modal || !h.wnd->modal->isOpen()) return nullptr;
  return h.wnd.get();
}

// Frees the face layer's slot before closing the modal, so the onClose handler then finds nothing
// of this window left to clear.
void SkinWindow::closeMe() {
  if (screen && screen->facemc) windowSlot(*screen->facemc).wnd.reset();
  if (modal) modal->close();
}

void SkinWindow::select(int figure) {
  if (figures.empty()) return;
  // An index out of range goes to the nearest figure: with two figures, 5 becomes 1.
  shown = std::clamp(figure, 0, static_cast<int>(figures.size()) - 1);
  const UnitViewRef& f = figures[static_cast<std::size_t>(shown)];
  if (marker) {
    marker->x = f->x;
    marker->y = f->y;
  }
  // Every displayed preview goes idle before the chosen one is set to "go" below; in the other
  // order this loop could stop the chosen figure again.
  if (screen)
    for (PreviewFigure& p : screen->units)
      if (p.displayed && p.displayed() && p.idle) p.idle();
  for (const UnitViewRef& o : figures) o->isVisible = o == f;
  f->setAct("go");
  showOptions();
}

// Throws away the whole row group and builds it anew for the shown figure, since the parts come
// from that figure's sprites. Needs figures to be filled and shown to be a valid index.
void SkinWindow::showOptions() {
  double s = scaleGraphics;
  if (rows && !rows->isRemoved()) rows->removeSelf();
  rows = platform::newGroup(wnd);
  rowList.clear();
  const UnitViewRef& fig = figures[static_cast<std::size_t>(shown)];
  // The card row first (no brightness), then the figure's parts.
  rowList.push_back({kSkinCardsPart, cardFace, {}});
  // Each row keeps the live sprite itself, so step can recolour it directly and save can read it
  // back.
  for (const auto& [id, sprite] : fig->getSprites()) rowList.push_back({id, sprite, {}});

  Table& profile = *save_obj();
  int set = skinSetInUse(profile, heroClass);
  for (std::size_t c = 0; c < skinEffects().size(); ++c) {
    auto t = platform::newText(rows, get_txt(skinEffects()[c].id), (kFirstColumn + kColumnDX * c) * s, -78 * s,
                               mainFont(), 10 * s);
    fitTextFildByW(t, (kColumnDX - 6) * s, 10 * s);
  }
  // Taken from the holder, which openSkinWindow fills before the first select; with an empty
  // holder the callbacks below would do nothing.
  std::weak_ptr<SkinWindow> weak = holder().wnd;
  for (std::size_t i = 0; i < rowList.size(); ++i) {
    Row& row = rowList[i];
    // Rows are 18 units apart from -60, so the third stands at -24.
    double y = (-60 + 18 * static_cast<double>(i)) * s;
    auto label = platform::newText(rows, get_txt(row.part) + ":", (kFirstColumn - 46) * s, y, mainFont(), 10 * s);
    label->anchorX = 1;
    row.title = label;
    // Empty when the set holds nothing for this part; the label then stays blank and the bar shows
    // its smallest length.
    std::optional<SkinPartColours> stored = storedPartColours(profile, heroClass, set, row.part);
    std::size_t columns = row.part == kSkinCardsPart ? 2 : 3;
    for (std::size_t c = 0; c < columns; ++c) {
      const SkinEffect& e = skinEffects()[c];
      double x = (kFirstColumn + kColumnDX * c) * s;
      Control ctl;
      // The fill has a group of its own, placed under the frame and label, with its origin at the
      // frame's left edge. step can therefore swap the bar inside it without changing the drawing
      // order.
      ctl.fill = platform::newGroup(rows);
      ctl.fill->x = x - kBarW * s / 2;
      ctl.fill->y = y;
      BarRef frameBar = add_bar("bar_xp1", kBarW * s);
      rows->insert(frameBar);
      frameBar->x = x;
      frameBar->y = y;
      ctl.label = platform::newText(rows, "", x, y, mainFont(), 10 * s);
      double frac = 0.01;
      if (stored) {
        ctl.label->setText(shownValue(stored->values[c]));
        // The value's place in the effect's range, at least 0.01 so that the bar keeps some width.
        // With lo 0 and hi 2, a value of 0.5 gives 0.25, a bar 15 units long.
        frac = std::max(0.01, (stored->values[c] - e.lo) / (e.hi - e.lo));
      }
      ctl.fillBar = add_bar("bar_xp2", kBarW * s * frac);
      ctl.fill->insert(ctl.fillBar);
      // Half its own length to the right, so the bar grows from the left edge of the frame.
      ctl.fillBar->x = kBarW * s * frac / 2;
      for (int dir : {-1, 1}) {
        auto img = picture(rows, dir < 0 ? "image/gui/btnMinus.png" : "image/gui/btnPlus.png", s / 2,
                           x + dir * (kBarW / 2 + 9) * s, y);
        // The row's title ends left of the first minus, colon and all.
        if (c == 0 && dir < 0 && img) label->x = std::min<double>(label->x, img->x - img->width() * img->xScale / 2 - 2 * s);
        BtnRef b = newBtn(img);
        b->w = 16 * s;
        b->h = 16 * s;
        addOverOutBrightness(b, img);
        // Captures indices, not the row or control, because rowList is cleared at each rebuild.
        // The weak reference matters too: the window holds the modal, whose list holds this
        // button, so an owning one would form a cycle.
        b->onAct([weak, i, c, dir] {
          if (auto w = weak.lock()) w->step(i, c, dir);
        });
        modal->buttons->push_back(b);
        (dir < 0 ? ctl.minus : ctl.plus) = b;
      }
      row.controls.push_back(ctl);
    }
  }

  // The sets, reset and ok.
  setButtons.clear();
  double by = 94 * s;
  for (int n = 1; n <= 3; ++n) {
    BtnRef b = barButton(rows, 34, (-70 + 38 * (n - 1)) * s, by, "image/buildings/set" + std::to_string(n) + ".png", "");
    b->onAct([weak, n] {
      if (auto w = weak.lock()) w->chooseSet(n);
    });
    modal->buttons->push_back(b);
    setButtons.push_back(b);
  }
  reset = barButton(rows, 80, 80 * s, by, "image/button/refresh.png", get_txt("reset"));
  reset->onAct([weak] {
    if (auto w = weak.lock()) w->pressReset();
  });
  modal->buttons->push_back(reset);
  const std::string& skin = skins[static_cast<std::size_t>(shown)];
  // Decides the last button: a plain ok for an owned skin, or unlock with its price. Both lead to
  // pressOk.
  bool unlocked = skinUnlocked(profile, skin);
  ok = barButton(rows, 80, 170 * s, by, unlocked ? "image/button/ok.png" : "", get_txt(unlocked ? "ok" : "unlock"));
  if (!unlocked) {
    // The price: two diamonds, each over a dark outline.
    if (auto t = std::dynamic_pointer_cast<platform::Text>(ok->dtxt)) {
      t->x = -12 * s;
      fitTextFildByW(t, 44 * s, 12 * s);
    }
    auto bar = std::static_pointer_cast<platform::Group>(ok->obj);
    for (int d = 0; d < kSkinPrice; ++d) {
      auto g = add_glow(bar, "image/map/diamond.png", 1, Colour::grey(0));
      // The plain diamond over its outline, 12 units across.
      auto top = platform::newImage(g, "image/map/diamond.png");
      double side = top ? std::max(1.0, top->contentWidth()) : 1;
      g->setScale(12 * s / side);
      g->x = (20 + 13 * d) * s;
    }
  }
  ok->onAct([weak] {
    if (auto w = weak.lock()) w->pressOk();
  });
  modal->buttons->push_back(ok);
  // Comes last because it works on the set buttons made above.
  refresh();
}

// Repaints the set buttons, the shown figure and the card face from the profile, without touching
// the option rows.
void SkinWindow::refresh() {
  Table& profile = *save_obj();
  int set = skinSetInUse(profile, heroClass);
  for (std::size_t n = 0; n < setButtons.size(); ++n) {
    const BtnRef& b = setButtons[n];
    auto bar = std::static_pointer_cast<platform::Group>(b->obj);
    // The buttons are stored from 0 and the sets numbered from 1.
    bool inUse = static_cast<int>(n) + 1 == set;
    bar->alpha = inUse ? 1 : 0.7;
    for (int c = 0; c < bar->numChildren(); ++c) {
      platform::ObjRef child = bar->child(c);
      if (!child) continue;
      if (inUse) child->removeFillEffect();
      else child->setFillEffect("grayscale");
    }
  }
  const UnitViewRef& fig = figures[static_cast<std::size_t>(shown)];
  // Old colours come off first, because a set with nothing stored returns early below and must
  // leave the figure and card plain.
  fig->removeFilters();
  if (cardFace) cardFace->removeFillEffect();
  // What the set holds, brought into the ranges.
  std::vector<SkinPartColours> parts;
  std::vector<std::string> ids = skinFigureParts();
  ids.insert(ids.begin(), kSkinCardsPart);
  // Parts the set does not hold are left out, so they get no effect and save will pass over them.
  for (const std::string& id : ids)
    if (auto p = storedPartColours(profile, heroClass, set, id)) parts.push_back(*p);
  if (parts.empty()) return;
  TableRef filters = skinFilters(parts);
  fig->applyFilters(filters);
  if (cardFace)
    if (TableRef cards = filters->tbl(Key(kSkinCardsPart))) applyMultiList(cardFace, cards);
}

// Moves one effect of one part by a step, redraws its bar and number, and stores the result at
// once. The bounds check also covers the card row, which has two controls instead of three.
void SkinWindow::step(std::size_t r, std::size_t c, int dir) {
  if (r >= rowList.size() || c >= rowList[r].controls.size()) return;
  Row& row = rowList[r];
  if (!row.image) return;
  const SkinEffect& e = skinEffects()[c];
  // Stays empty for a part without the effect, leaving skinStep to choose the first value. The
  // neutral list is applied in that case so that the other parameters change nothing when this one
  // is set.
  std::optional<double> current;
  if (hasMulti(row.image)) {
    current = row.image->fillEffect()->get(paramName(e), e.start);
  } else {
    applyMultiList(row.image, nullptr);  // every node neutral
  }
  double v = skinStep(e, current, dir);
  row.image->setEffectParam(paramName(e), v);
  Control& ctl = row.controls[c];
  double frac = std::max(0.01, (v - e.lo) / (e.hi - e.lo));
  double s = scaleGraphics;
  if (ctl.fillBar && !ctl.fillBar->isRemoved()) ctl.fillBar->removeSelf();
  ctl.fillBar = add_bar("bar_xp2", kBarW * s * frac);
  ctl.fill->insert(ctl.fillBar);
  ctl.fillBar->x = kBarW * s * frac / 2;
  ctl.label->setText(shownValue(v));
  figures[static_cast<std::size_t>(shown)]->setAct("go");
  save();
}

// Gathers the values from the pictures, not from the labels, whose numbers are rounded. Untouched
// parts are skipped, yet the store call is made even with no parts, since it also carries the
// shown skin.
void SkinWindow::save() {
  std::vector<SkinPartColours> parts;
  for (const Row& row : rowList) {
    if (!hasMulti(row.image)) continue;
    SkinPartColours p;
    p.part = row.part;
    for (std::size_t c = 0; c < 3; ++c) {
      const SkinEffect& e = skinEffects()[c];
      // All three values are read even for the card row; a parameter missing from the effect
      // counts as neutral.
      p.values[c] = row.image->fillEffect()->get(paramName(e), multiNeutral(e.node, e.param));
    }
    parts.push_back(p);
  }
  Table& profile = *save_obj();
  storeSkinSet(profile, heroClass, skinSetInUse(profile, heroClass), skins[static_cast<std::size_t>(shown)], parts);
}

// Closes without calling save, which would write the colours still on the pictures back into the
// set just reset.
void SkinWindow::pressReset() {
  Table& profile = *save_obj();
  resetSkinSet(profile, heroClass, skinSetInUse(profile, heroClass));
  closeMe();
}

void SkinWindow::pressOk() {
  // Only a lack of diamonds stops here, with the window left open and nothing saved; any other
  // outcome goes on to save and close.
  if (payForSkin(*save_obj(), skins[static_cast<std::size_t>(shown)]) == SkinPayment::NotEnoughDiamonds) {
    show_msg(notEnoughDiamondsText());
    return;
  }
  save();
  closeMe();
}

void SkinWindow::chooseSet(int set) {
  // The profile must switch first, because refresh asks it which set is in use.
  chooseSkinSet(*save_obj(), heroClass, set);
  refresh();
}

void openSkinWindow(StartScreen& st, const ConstTableRef& hero) {
  if (!hero || !st.facemc || st.windowOpen()) return;
  double s = scaleGraphics, W = contentW, H = contentH;
  auto w = std::make_shared<SkinWindow>();
  // Has to precede the select at the end, whose option rows take their weak reference from here.
  holder() = {&st, w};
  w->screen = &st;
  w->scene = st.scene;
  w->heroClass = hero->str(k::class_);
  w->heroSkin = hero->str(k::scin);
  w->modal = openModal(0.85);
  w->wnd = w->modal->group;
  w->wnd->x = W / 2;
  w->wnd->y = H / 2;
  windowSlot(*st.facemc).wnd = w->wnd;
  std::weak_ptr<SkinWindow> weak = w;
  StartScreen* screen = &st;
  // The screen is held by plain pointer, so the handlers check that its scene still lives before
  // using it.
  auto alive = st.scene;
  // No Escape of its own: the start screen's (the panel clears, the window stays).
  w->modal->actEscape = [screen, alive] {
    if (!alive.expired()) screen->onBack();
  };
  w->modal->onClose = [screen, alive, weak] {
    if (alive.expired() || !screen->facemc) return;
    auto me = weak.lock();
    WindowSlot& slot = windowSlot(*screen->facemc);
    // Clears the slot only while it still shows this window, so another one placed there since is
    // kept.
    if (me && slot.open() == me->wnd) slot.wnd.reset();
  };
  // The gear of the start screen keeps working.
  if (st.gearBtn) w->modal->buttons->push_back(st.gearBtn);

  // cancel, 20 in from the top and right edges of the screen
  {
    auto img = picture(w->wnd, "image/button/cancel.png", 1, W / 2 - 20 * s, -H / 2 + 20 * s);
    if (img) img->setScale(28 * s / std::max(1.0, img->contentWidth()));  // 28 units across
    BtnRef b = newBtn(img);
    b->w = 28 * s;
    b->h = 28 * s;
    b->hint = get_txt("exit");
    addOverOutBrightness(b, img);
    b->onAct([weak] {
      if (auto me = weak.lock()) me->closeMe();
    });
    w->modal->buttons->push_back(b);
    w->close = b;
  }

  Table& profile = *save_obj();
  int set = skinSetInUse(profile, w->heroClass);
  std::string first = profile.str(Key(skinKey(w->heroClass, "val", set)));
  // A skin stored with the set in use wins over the hero's own.
  if (first.empty()) first = w->heroSkin;

  FrameRef frame = add_bg_title("bg_3", 500 * s, 220 * s, get_txt("customization"));
  w->wnd->insert(frame);
  frame->x = 0;  // centred on the window
  frame->y = 0;

  // The card preview: the hero's own skin on the class's card face.
  {
    double cs = 100 * s / 300;  // a card 100 units high
    picture(w->wnd, "image/cards_back.png", cs, kCardX * s, 0);
    picture(w->wnd, "image/sepia/" + w->heroSkin + ".jpg", cs, kCardX * s, -62 * cs);
    w->cardFace = picture(w->wnd, "image/cards_front_3.png", cs, kCardX * s, 0);
    picture(w->wnd, "image/heads/" + w->heroSkin + ".png", s / 2, kCardX * s, 67 * cs);
  }
  // Waits ten screen widths to the left until select moves it under a figure.
  w->marker = picture(w->wnd, "image/floor_test2.png", s, -10 * W, 0);

  // The two figures, at the card's place.
  std::string second = hero->str(Key("scin2"));
  if (second.empty()) second = "warrior";
  // Runs parallel to figures: the same index picks the figure and the skin that is stored or paid
  // for.
  w->skins = {first, second};
  pixelArtOn();
  for (int i = 0; i < 2; ++i) {
    // A list of its own for the status icons' hover targets (hidden here):
    // the window's list holds the figure's button, and a figure that held
    // that list would keep itself alive.
    UnitViewRef f = UnitView::create(w->skins[static_cast<std::size_t>(i)], 1, Table::make(), newBtnList());
    w->wnd->insert(f);
    f->x = kCardX * s;
    f->y = 40 * s;
    f->setScale(s);
    f->setAct("idle");
    f->setDir(10, 10);
    f->clearStatuses();
    BtnRef b = newBtn(f);
    // At least 20 units each way, so a small figure can still be tapped.
    b->w = std::max(f->contentWidth(), 20 * s);
    b->h = std::max(f->contentHeight(), 20 * s);
    b->onAct([weak, i] {
      if (auto me = weak.lock()) me->select(i);
    });
    w->modal->buttons->push_back(b);
    // The screen's list can outlast the window, so its entries hold the figure weakly; once it is
    // gone, displayed answers false and select passes over the entry.
    std::weak_ptr<UnitView> wf = f;
    st.units.push_back({[wf] {
                          auto v = wf.lock();
                          return v && v->onStage() && !v->isRemoved();
                        },
                        [wf] {
                          auto v = wf.lock();
                          return v && v->spritePlaying();
                        },
                        [wf] {
                          if (auto v = wf.lock()) v->setAct("idle");
                        }});
    f->isVisible = false;
    w->figures.push_back(f);
  }
  pixelArtOff();

  // The arrows between the figures.
  for (int dir : {-1, 1}) {
    auto img = picture(w->wnd, dir < 0 ? "image/button/back.png" : "image/button/next.png", s / 2,
                       (dir < 0 ? -210 : -150) * s, 62 * s);
    BtnRef b = newBtn(img);
    b->w = 24 * s;
    b->h = 24 * s;
    addOverOutBrightness(b, img);
    b->onAct([weak, dir] {
      auto me = weak.lock();
      if (!me) return;
      for (const UnitViewRef& f : me->figures) f->isVisible = false;
      int n = static_cast<int>(me->figures.size());
      // Wraps around both ends. Adding n handles the negative remainder: from 0 with dir -1 and
      // two figures, -1 + 2 gives 1, where select alone would clamp to 0.
      me->select(((me->shown + dir) % n + n) % n);
    });
    w->modal->buttons->push_back(b);
    (dir < 0 ? w->back : w->next) = b;
  }
  // Runs once the figures, marker and card face exist, as it places, shows and paints them.
  w->select(0);
}

void installSkinWindow() {
  // Assigning by key means a repeated call merely replaces the same action.
  startSlots().icons["customization"] = [](StartScreen& st, const ConstTableRef& hero) { openSkinWindow(st, hero); };
}

}  // namespace vm
