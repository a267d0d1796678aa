/*
 * Shows a Workbench as a scene whose strip, previews, rows and picker each have a display group
 * and a button list of their own. The bench holds the truth: a tap changes it first, and only then
 * are the parts that depend on the change built anew from it. Each builder withdraws its old
 * buttons from the scene, empties its group and fills both again, so the pointers handed out for a
 * part last only until its next build. newScreenEditor must therefore have the bench, the groups
 * and the scene's `data` in place before it calls the first builder.
 */
#include "src/screenEditor.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/rule_text.h"
#include "core/scenes.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "framework/value_json.h"
#include "platform/files.h"
#include "platform/system.h"
#include "src/injectScrGUI.h"
#include "src/screenKit.h"

namespace vm {

namespace {

constexpr double kCardPreviewScale = 1.5;  // times the card body's own scale
constexpr double kFrameScale = 0.95;       // of half scale
constexpr int kNoRelicIcon = 102;
constexpr double kRowStep = 14;     // from one row to the next
constexpr double kRowWrap = 12;     // a row's next line
constexpr double kPickerLeft = 400; // the picker's left edge; rows stay left of it
constexpr double kRowsRight = kPickerLeft - 6;

double S() { return scaleGraphics; }

// A picture in a group of its own at (x, y), drawn at half size.
platform::GroupRef picture(const platform::GroupRef& parent, const std::string& path, double x, double y) {
  // The image sits at the group's origin and the group carries place and scale, so scaling does
  // not shift the picture. The group is returned even if the image could not be made;
  // pictureButton then falls back on its least size.
  auto g = platform::newGroup(parent);
  g->x = x;
  g->y = y;
  g->setScale(S() / 2);
  platform::newImage(g, path);
  return g;
}

// The button covers the group's measured content, but at least 10 by 10 units, so a tiny or empty
// picture can still be hit. It is not yet in the scene's button list; the caller has to put it
// there.
BtnRef pictureButton(const platform::GroupRef& g, const std::optional<std::string>& hint) {
  BtnRef b = newBtn(g);
  b->w = std::max(g->contentWidth(), 10 * S());
  b->h = std::max(g->contentHeight(), 10 * S());
  b->hint = hint;
  addOverOutBrightness(b, g);
  return b;
}

// A text whose left edge is at x (its centre is the button's position).
platform::TextRef leftText(const platform::GroupRef& parent, const std::string& text, double x, double y, double size) {
  // The width is known only once the text exists, so it is created first and then moved right by
  // half its width: with x = 20 and a width of 30 the centre goes to 35 and the text spans 20 to
  // 50.
  auto t = platform::newText(parent, text, x, y, mainFont(), size);
  t->x = x + t->width() / 2;
  return t;
}

// A text button: green under the pointer, white or red (current) otherwise.
BtnRef textButton(const platform::TextRef& t, bool current, const std::optional<std::string>& hint) {
  // `current` is copied into the callback, so leaving the text brings back the colour chosen when
  // it was built.
  if (current) t->setFillColor(1, 0, 0);
  BtnRef b = newBtn(t);
  b->w = std::max(t->width(), 4 * S());
  b->h = t->height();
  b->hint = hint;
  std::weak_ptr<platform::Text> weak = t;
  b->onOver = [weak] {
    if (auto x = weak.lock()) x->setFillColor(0, 1, 0);
  };
  b->onOut = [weak, current] {
    if (auto x = weak.lock()) {
      if (current)
        x->setFillColor(1, 0, 0);
      else
        x->setFillColor(1, 1, 1);
    }
  };
  return b;
}

// The icon of a relic record: "image/arts/item_<scin>.png" for a whole
// number that has a picture, else the stand-in.
std::string relicIcon(const Table& relic) {
  // The bound of 1e9 also turns away infinity, which equals its own floor; NaN already fails the
  // comparison with its floor. A scin of 7.5, or a whole number without a file, ends at
  // item_102.png.
  Value scin = relic.get(k::scin);
  if (scin.isNumber() && scin.asNumber() == std::floor(scin.asNumber()) && std::abs(scin.asNumber()) < 1e9) {
    std::string path = "image/arts/item_" + formatNumber(scin.asNumber()) + ".png";
    if (platform::fileExists(path, platform::Dir::Resource)) return path;
  }
  return "image/arts/item_" + std::to_string(kNoRelicIcon) + ".png";
}

std::string cardTypeIcon(const Table& card) {
  // A type outside attack to curse gives an empty path, which the strip takes as "draw no icon"
  // and leaves just the card back.
  int t = cardType(card);
  if (t < CTYPE_ATTACK || t > CTYPE_CURSE) return "";
  return "image/cards_ctype" + std::to_string(t) + ".png";
}

}  // namespace

// The pointer form of any_cast gives null instead of throwing when the scene keeps another type.
// The result is borrowed: the scene owns the state.
EditorScreen* editorScreenOf(const LocalGroup& scene) {
  auto* p = std::any_cast<std::shared_ptr<EditorScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

// The pointer goes into `rows`, so the next buildRows makes it invalid.
const EditorScreen::Row* EditorScreen::row(const std::string& attr) const {
  for (const Row& r : rows)
    if (r.attr == attr) return &r;
  return nullptr;
}

// A tapped entry loses its text but stays in `entries` until the picker is rebuilt, hence the
// check for removed texts: such an entry counts as absent.
const EditorScreen::Entry* EditorScreen::entry(const std::string& attr) const {
  for (const Entry& e : entries)
    if (e.attr == attr && e.txt && !e.txt->isRemoved()) return &e;
  return nullptr;
}

// The button goes into two lists: the scene's, which makes it live, and the part's own, which lets
// drop find it again.
void EditorScreen::add(std::vector<BtnRef>& mine, const BtnRef& b) {
  mine.push_back(b);
  if (auto sc = scene.lock()) sc->buttons->push_back(b);
}

// Takes out of the scene's list just the buttons this part added, compared by identity, so the
// other parts' and the fixed buttons stay. If the scene is gone, only the part's own list is
// emptied.
void EditorScreen::drop(std::vector<BtnRef>& mine) {
  if (auto sc = scene.lock()) {
    auto& all = *sc->buttons;
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const BtnRef& b) { return std::find(mine.begin(), mine.end(), b) != mine.end(); }),
              all.end());
  }
  mine.clear();
}

// ---- the strip ------------------------------------------------------------------------

void EditorScreen::buildStrip() {
  drop(stripBtns_);
  cleanGroup(strip);
  items.clear();
  auto sc = scene.lock();
  if (!sc) return;
  std::weak_ptr<EditorScreen> weak = std::any_cast<std::shared_ptr<EditorScreen>>(sc->data);
  double s = S();
  std::size_t pos = 0;
  // `pos` runs on across the three kinds, so every item, record or plus, takes the next place 34
  // units further right.
  auto place = [&](StripItem item) {
    double x = (20 + 34 * static_cast<double>(pos++)) * s;
    platform::GroupRef g;
    std::optional<std::string> hint;
    if (item.record) {
      // OwnRef counts from 0 and the table list from 1, so index 0 reads element 1.
      Value held = bench.own.list(item.record->kind)->at(item.record->index + 1);
      TableRef rec = held.asTable();
      hint = rec->str(k::tag);
      switch (item.record->kind) {
        case OwnKind::Card: {
          g = platform::newGroup(strip);
          g->x = x;
          g->y = 26 * s;
          g->setScale(s / 2);
          if (auto back = platform::newImage(g, "image/card_hide.png")) back->setScale(0.25);
          if (std::string icon = cardTypeIcon(*rec); !icon.empty()) platform::newImage(g, icon);
          break;
        }
        case OwnKind::Potion: g = picture(strip, "image/potions/_unknow.png", x, 26 * s); break;
        case OwnKind::Relic: g = picture(strip, relicIcon(*rec), x, 26 * s); break;
      }
    } else {
      g = picture(strip, "image/button/plus.png", x, 26 * s);
    }
    item.btn = pictureButton(g, hint);
    if (item.record) {
      OwnRef ref = *item.record;
      item.btn->onAct([weak, ref] {
        auto self = weak.lock();
        if (!self) return;
        std::size_t rowsBefore = self->bench.rows.size();
        if (!self->bench.show(ref)) return;
        self->buildPreviews();
        self->buildRows();
        // A relic brings its event row, which then leaves the picker.
        if (self->bench.rows.size() != rowsBefore) self->buildPicker();
      });
    } else {
      OwnKind kind = item.plusOf;
      // The rebuild drops the very button being handled, so it comes last, after the captured kind
      // has been used.
      item.btn->onAct([weak, kind] {
        auto self = weak.lock();
        if (!self) return;
        self->bench.addRecord(kind);
        self->buildStrip();
      });
    }
    add(stripBtns_, item.btn);
    items.push_back(std::move(item));
  };
  // With two cards, no potion and one relic the places are: cards at 20 and 54, their plus at 88,
  // the potions' plus at 122, the relic at 156 and its plus at 190. A null list is treated like an
  // empty one and still gets its plus.
  for (OwnKind kind : {OwnKind::Card, OwnKind::Potion, OwnKind::Relic}) {
    const TableRef& l = bench.own.list(kind);
    for (std::size_t i = 0; l && i < l->size(); ++i) place({nullptr, OwnRef{kind, i}, kind});
    place({nullptr, std::nullopt, kind});
  }
}

// ---- the previews ---------------------------------------------------------------------

void EditorScreen::buildPreviews() {
  // The view pointers are cleared before the early return, so with no record shown they are null
  // rather than left over from the last one.
  drop(previewBtns_);
  cleanGroup(previews);
  baseView = upView = nullptr;
  baseBtn = upBtn = nullptr;
  frame = nullptr;
  nameTxt = ruleTxt = nullptr;
  auto sc = scene.lock();
  TableRef rec = bench.shownRecord();
  if (!sc || !rec) return;
  std::weak_ptr<EditorScreen> weak = std::any_cast<std::shared_ptr<EditorScreen>>(sc->data);
  double s = S();

  if (bench.shown->kind != OwnKind::Card) {
    nameTxt = platform::newText(previews, get_name(rec->str(k::tag)), 130 * s, 80 * s, mainFont(), 16 * s);
    std::string rule;
    if (bench.shown->kind == OwnKind::Potion) {
      rule = getCardDesc(*rec);
    } else {
      rule = getRelicDesc(*rec).text;
    }
    ruleTxt = platform::newText(previews, rule, 130 * s, 100 * s, mainFont(), 14 * s, 220 * s,
                                platform::TextAlign::Center);
    // Anchored at its top, the rule text grows downwards from y = 100 however many lines it wraps
    // to, and stays clear of the name above.
    ruleTxt->anchorY = 0;
    return;
  }

  // upgradeCard changes the table it is given, so it works on a clone and not on the record being
  // edited. The clone is made anew on each build, which carries every edit of the base into the
  // upgraded view.
  TableRef up = table::cloneByAttr(rec);
  upgradeCard(*up);
  auto make = [&](const TableRef& card, double x, EditMark mark, CardMcRef& view, BtnRef& btn) {
    platform::ImageRef glow;
    // The glow is made before the card view so that it lies behind it. Until a view has been
    // tapped markChosen is false and `frame` stays null.
    if (bench.markChosen && bench.mark == mark) {
      glow = platform::newImage(previews, "image/cards_front_2.png");
      if (glow) {
        glow->setScale(kFrameScale * s / 2);
        glow->x = x;
        glow->y = 120 * s;
        glow->setFillEffect("brightness");
        glow->setEffectParam("intensity", 2);
        glow->alpha = 0.25;
        frame = glow;
      }
    }
    view = createCardMC(previews, card);
    view->x = x;
    view->y = 120 * s;
    // The factor multiplies the scale the body already has instead of replacing it. This comes
    // before the button is made, whose size is measured from the enlarged view.
    view->body->setScale(view->body->xScale * kCardPreviewScale);
    btn = newBtn(view);
    btn->w = view->contentWidth();
    btn->h = view->contentHeight();
    addOverOutBrightness(btn, view->body);
    btn->onAct([weak, mark] {
      auto self = weak.lock();
      if (!self) return;
      self->bench.setMark(mark);
      self->buildPreviews();
    });
    add(previewBtns_, btn);
  };
  make(rec, 70 * s, EditMark::Base, baseView, baseBtn);
  make(up, 190 * s, EditMark::Upgraded, upView, upBtn);
}

// ---- the rows ------------------------------------------------------------------------

void EditorScreen::buildRows() {
  // Rows start at y = 190, below the previews, and `y` is carried from row to row, so a row that
  // wraps pushes down the ones after it.
  drop(rowBtns_);
  cleanGroup(rowsmc);
  rows.clear();
  auto sc = scene.lock();
  if (!sc || !bench.shownRecord()) return;
  std::weak_ptr<EditorScreen> weak = std::any_cast<std::shared_ptr<EditorScreen>>(sc->data);
  double s = S();
  double y = 190 * s;
  for (const std::string& attr : bench.shownRows()) {
    Row r;
    r.attr = attr;
    r.label = leftText(rowsmc, attr + ":", 6 * s, y, 12 * s);
    if (!isBasicRow(attr)) {
      r.labelBtn = textButton(r.label, false, std::nullopt);
      // If the bench refuses, nothing is redrawn. Otherwise the row disappears, the picker can
      // offer the attribute again and the previews are drawn from the changed record.
      r.labelBtn->onAct([weak, attr] {
        auto self = weak.lock();
        if (!self || !self->bench.removeRow(attr)) return;
        self->buildRows();
        self->buildPicker();
        self->buildPreviews();
      });
      add(rowBtns_, r.labelBtn);
    }
    // `start` lies just right of the label; wrapped lines return to it, so values line up under
    // values and not under the label.
    double start = 6 * s + r.label->width() + 2 * s, x = start;
    for (RowValue& v : bench.rowValues(attr)) {
      Cell c;
      // The width has to be measured before the wrap is decided. At scale 1 the limit is 394: a
      // text of width 20 at x = 380 would end at 400 and moves down. The first value of a line
      // never moves, however wide, since another line would give it no more room.
      c.txt = leftText(rowsmc, v.label, x, y, 10 * s);
      // A long row goes on under itself rather than under the picker.
      if (x > start && x + c.txt->width() > kRowsRight * s) {
        x = start;
        y += kRowWrap * s;
        c.txt->x = x + c.txt->width() / 2;
        c.txt->y = y;
      }
      x += c.txt->width() + 2 * s;
      c.btn = textButton(c.txt, v.current, v.hinted ? std::optional<std::string>(v.text) : std::nullopt);
      // `v` is moved into the cell further down, so the callback needs its own copy of the text.
      std::string text = v.text;
      c.btn->onAct([weak, attr, text] {
        auto self = weak.lock();
        if (!self || !self->bench.tapValue(attr, text)) return;
        self->buildPreviews();
      });
      add(rowBtns_, c.btn);
      c.value = std::move(v);
      r.cells.push_back(std::move(c));
    }
    rows.push_back(std::move(r));
    y += kRowStep * s;
  }
}

// ---- the picker ----------------------------------------------------------------------

void EditorScreen::buildPicker() {
  // Each list is laid from the right edge leftwards, with `x` as the right edge of the next entry.
  drop(pickerBtns_);
  cleanGroup(picker);
  entries.clear();
  auto sc = scene.lock();
  if (!sc) return;
  std::weak_ptr<EditorScreen> weak = std::any_cast<std::shared_ptr<EditorScreen>>(sc->data);
  double s = S(), W = contentW;
  double x = W - 2 * s, y = 40 * s;
  auto lists = bench.pickerLists();
  for (std::size_t i = 0; i < kPickerLists; ++i) {
    // A list switched off is skipped before `y` advances, so the lists after it move up and leave
    // no gap.
    if (!bench.switches[i]) continue;
    for (const std::string& attr : lists[i]) {
      Entry e;
      e.attr = attr;
      e.list = i;
      // Created at x only to be measured; its final centre is set below. At scale 1 an entry of
      // width 20 with x = 410 would reach 390, left of 400, and so opens a new line. The first
      // entry of a line stays, even if it is too wide.
      e.txt = platform::newText(picker, attr, x, y, mainFont(), 10 * s);
      // An entry that would reach left of the picker's edge starts a new
      // line, so the lists never run over the rows.
      if (x < W - 2 * s && x - e.txt->width() < kPickerLeft * s) {
        x = W - 2 * s;
        y += 12 * s;
        e.txt->y = y;
      }
      e.txt->x = x - e.txt->width() / 2;
      x -= e.txt->width() + 2 * s;
      e.btn = textButton(e.txt, false, std::nullopt);
      std::weak_ptr<platform::Text> txt = e.txt;
      e.btn->onAct([weak, attr, txt] {
        auto self = weak.lock();
        if (!self || !self->bench.addRow(attr)) return;
        self->buildRows();
        // Only this entry goes; the others keep their places.
        if (auto t = txt.lock()) t->removeSelf();
      });
      add(pickerBtns_, e.btn);
      entries.push_back(std::move(e));
    }
    x = W - 2 * s;
    y += 20 * s;
  }
  // The old scroll offset may be too far for the new lists, for instance after one was switched
  // off; scrolling by 0 clamps it again.
  pickerBottom = y;
  scrollPicker(0);
}

void EditorScreen::scrollPicker(double dy) {
  if (!picker) return;
  // The lists may run below the screen; the wheel brings them up, no
  // further than their last line.
  double lowest = std::min(0.0, contentH - pickerBottom);
  // With contentH 320 and pickerBottom 400 the offset stays between -80 and 0. If the lists fit,
  // `lowest` is 0 and they cannot move; the min above also keeps the lower bound from exceeding
  // the upper, which std::clamp requires.
  picker->y = std::clamp(picker->y - dy * S() / 2, lowest, 0.0);
}

// ---- the screen ----------------------------------------------------------------------

LocalGroupRef newScreenEditor(const Value&) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "editor";
  auto ed = std::make_shared<EditorScreen>();
  // The scene owns the state and the state points back weakly, so neither keeps the other alive in
  // a circle. The builders cast `data` by value, which throws on another type, so it has to be set
  // before they run.
  scene->data = ed;
  ed->scene = scene;
  double s = S(), W = contentW, H = contentH;

  coverPicture(scene, "image/background/book.jpg", 0.4);
  ed->bench = openWorkbench(catalogue());
  ed->previews = platform::newGroup(scene);
  ed->rowsmc = platform::newGroup(scene);
  ed->picker = platform::newGroup(scene);
  ed->strip = platform::newGroup(scene);
  ed->face = platform::newGroup(scene);

  // The state holds these buttons, and they hold their callbacks; a strong pointer captured there
  // would keep the state alive for good.
  std::weak_ptr<EditorScreen> weak = ed;
  for (std::size_t i = 0; i < kPickerLists; ++i) {
    auto g = picture(ed->face, "image/ico_hero_lvls/Frame0" + std::to_string(i + 1) + ".png",
                     W - (140 - 20 * static_cast<double>(i)) * s, 20 * s);
    BtnRef b = pictureButton(g, pickerHints()[i]);
    std::weak_ptr<platform::Group> pic = g;
    b->onAct([weak, i, pic] {
      auto self = weak.lock();
      if (!self) return;
      // Flips the switch in the bench and keeps the new value for the dimming; the picker then
      // reads the same flag.
      bool on = self->bench.switches[i] = !self->bench.switches[i];
      if (auto p = pic.lock()) p->alpha = on ? 1 : 0.5;
      self->buildPicker();
    });
    ed->switches[i] = b;
    scene->buttons->push_back(b);
  }

  ed->exitBtn = cornerExitButton(ed->face, W - 20 * s, 20 * s, [] { show_start(); });
  scene->buttons->push_back(ed->exitBtn);
  ed->saveBtn = pictureButton(picture(ed->face, "image/gui/btn_save.png", 24 * s, H - 24 * s), get_txt("save"));
  ed->saveBtn->onAct([weak] {
    auto self = weak.lock();
    if (!self) return;
    // A failed write shows the writer's own toast, never "saves at".
    if (self->bench.save()) show_msg("saves at " + documentsDir());
  });
  scene->buttons->push_back(ed->saveBtn);
  ed->openBtn = pictureButton(picture(ed->face, "image/gui/voice_off.png", 74 * s, H - 24 * s), get_txt("open"));
  ed->openBtn->onAct([] {
    if (!platform::sys::openFolder(documentsDir())) log("editor: the documents folder could not be opened");
  });
  scene->buttons->push_back(ed->openBtn);

  ed->buildStrip();
  ed->buildPreviews();
  ed->buildRows();
  ed->buildPicker();

  scene->onScroll = [weak](double dy) {
    if (auto self = weak.lock()) self->scrollPicker(dy);
  };
  scene->actEscape = [] { show_start(); };
  scene->removeAll = [] {};
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace vm
