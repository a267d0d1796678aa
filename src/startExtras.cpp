/*
 * Adds the optional parts of the start screen: a card library, an item list and a class score
 * board behind the hero's icons, a column of option buttons with language flags, and some work
 * done on each build. installStartExtras hangs these functions in the shared start slots, and the
 * screen calls them from there. The pieces of the screen in use live in one static record, reached
 * through extrasFor, which starts afresh when another scene appears. A window is opened first and
 * filled, then letThrough makes the column usable above it. Before a window closes the column must
 * go back to the screen's own layer, so the close buttons call returnColumn or closeWindowOf
 * first.
 */
#include "src/startExtras.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/card_pick.h"
#include "core/card_view.h"
#include "core/deck.h"
#include "core/face_window.h"
#include "core/main.h"
#include "core/question.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/scenes.h"
#include "core/scores.h"
#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/modal.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLangPicker.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/tavikXML.h"
#include "framework/value_json.h"
#include "platform/files.h"
#include "platform/text.h"
#include "src/injectScores.h"
#include "src/screenKit.h"

namespace vm {

namespace {

const Colour kGold{237 / 255.f, 198 / 255.f, 80 / 255.f};
constexpr const char* kDebugModule = "src/screenDebug";
constexpr const char* kEditorModule = "src/screenEditor";

// The parts of the screen shown now (one start screen at a time).
struct Held {
  // Tells which screen the extras belong to. It is weak, so this static record does not keep a
  // finished scene alive.
  std::weak_ptr<LocalGroup> scene;
  StartExtras extras;
};
// A function-local static, so there is one record for the whole run and references into it stay
// valid; their contents are still reset when the scene changes.
Held& held() {
  static Held h;
  return h;
}

// Compares the held scene with the screen's own and clears the extras when they differ. An expired
// scene locks to null, so a new screen gets empty extras and never sees buttons of the one before.
// Callbacks therefore fetch the extras again through this function and check that their scene
// still lives.
StartExtras& extrasFor(StartScreen& st) {
  Held& h = held();
  auto mine = st.scene.lock();
  if (h.scene.lock() != mine) {
    h.scene = mine;
    h.extras = StartExtras();
  }
  return h.extras;
}

// The gear and the column's buttons work above every window.
std::vector<BtnRef> alwaysUsable(StartScreen& st) {
  std::vector<BtnRef> out;
  if (st.gearBtn) out.push_back(st.gearBtn);
  StartExtras& x = extrasFor(st);
  // closeColumn sets these to null, and a part of the column may be absent (plus and minus exist
  // in mobile builds), so null and removed buttons are passed over.
  for (const BtnRef& b : {x.music, x.sound, x.debug, x.hidden, x.editor, x.plus, x.minus})
    if (b && b->obj && !b->obj->isRemoved()) out.push_back(b);
  return out;
}

// The column and the flags lie above the window while one is open (and go
// back to the screen's layer before it closes, or they would go with it).
void placeColumn(StartScreen& st, const platform::GroupRef& layer) {
  // Inserting a group into another layer moves it there, so the same column and flags travel
  // between the screen and the window without being rebuilt. Parts or layers already removed are
  // left alone.
  StartExtras& x = extrasFor(st);
  for (const platform::GroupRef& g : {x.column, x.flags})
    if (g && !g->isRemoved() && layer && !layer->isRemoved()) layer->insert(g);
}
void returnColumn(StartScreen& st) { placeColumn(st, st.facemc); }

// Adds the column's buttons to the window's own list and lifts the column into its group. Buttons
// already in the list are not added twice, so it can run again for an open window, as
// toggleStartColumn does when the column is opened later.
void letThrough(StartScreen& st, const ModalRef& modal) {
  if (!modal) return;
  for (const BtnRef& b : alwaysUsable(st))
    if (std::find(modal->buttons->begin(), modal->buttons->end(), b) == modal->buttons->end())
      modal->buttons->push_back(b);
  placeColumn(st, modal->group);
}

// A window of the screen: the group of a window of the stack, held in the
// slot, with Escape going on to the screen (it clears the panel; the window
// stays).
ModalRef openWindow(StartScreen& st, double dim) {
  ModalRef modal = openModal(dim);
  windowSlot(*st.facemc).wnd = modal->group;
  // The closures below may outlive the screen. The plain pointer is therefore used only after the
  // weak scene pointer shows that the screen is still there.
  StartScreen* self = &st;
  std::weak_ptr<LocalGroup> alive = st.scene;
  std::weak_ptr<platform::Group> face = st.facemc;
  // A plain pointer names the window for releaseWindow without owning it; a shared one inside the
  // modal's own callback would keep the group alive.
  platform::DisplayObject* raw = modal->group.get();
  modal->actEscape = [self, alive] {
    if (!alive.expired()) self->onBack();
  };
  modal->onClose = [face, raw] {
    if (auto f = face.lock()) releaseWindow(*f, raw);
  };
  return modal;
}

// The button sits 20 scaled units in from the right and the top. It must be in the modal's own
// button list to work while the window is open; the extras keep it as the current close button.
BtnRef addCloseButton(StartScreen& st, const platform::GroupRef& parent, const ModalRef& modal,
                      std::function<void()> close) {
  double s = scaleGraphics;
  BtnRef b = cornerExitButton(parent, contentW - 20 * s, 20 * s, std::move(close));
  modal->buttons->push_back(b);
  extrasFor(st).closeBtn = b;
  return b;
}

// The column leaves the window before anything is closed, otherwise it would be removed together
// with the window's group. A window with a modal closes through it, so that its onClose frees the
// slot; one without is closed through the slot directly.
void closeWindowOf(StartScreen& st) {
  if (!st.facemc) return;
  platform::ObjRef w = windowSlot(*st.facemc).open();
  if (!w) return;
  returnColumn(st);
  if (ModalRef m = modalOf(*w)) m->close();
  else closeHeldWindow(*st.facemc);
}

ConstTableRef relicsList() { return catalogue().member("relics"); }

// ---- the card library ---------------------------------------------------------

void hideCard(CardMc& view) {
  // Replaces three hooks of the view instead of its texts, because a later update would write the
  // real texts again. The final update makes the hooks take effect at once.
  view.replaceTitle = [](CardMc& v) {
    if (v.ntxt && !v.ntxt->isRemoved()) v.ntxt->setText(get_txt("unknown"));
  };
  view.replaceUpdate = [](CardMc& v, const RuleUnit* enemy) {
    // The default update runs first and fills in the rule text and hints; clearing them afterwards
    // is what hides the card, so the order matters.
    v.defaultUpdate(enemy);
    v.extra_hints.clear();
    v.setRuleText("?????");
  };
  view.replaceExtraHints = [](CardMc&) {};
  view.update();
}

// ---- the item list --------------------------------------------------------------

platform::ImageRef relicIcon(const platform::GroupRef& parent, const Table& relic, double s) {
  // Builds the file name from the relic's scin. A missing value, or one that safePictureName
  // refuses, becomes 102, as it is about to be part of a path. The width is then scaled to 28
  // units: with s = 2, a picture 112 wide gets the scale 0.5. A width of zero is not divided by.
  std::string scin = relic.has(k::scin) ? relic.get(k::scin).toDisplay() : "102";
  if (!safePictureName(scin)) scin = "102";
  // Pixel art mode is switched on for this one load and off right after, so that pictures loaded
  // later are not affected.
  pixelArtOn();
  auto img = platform::newImage(parent, "image/arts/item_" + scin + ".png");
  pixelArtOff();
  // As wide as its place in the row.
  if (img && img->width() > 0) img->setScale(28 * s / img->width());
  return img;
}

// A relic not met: a black figure over a faint white outline.
void silhouette(const platform::GroupRef& g, const Table& relic, double s) {
  // Four copies shifted by one along the diagonals stick out around the figure and form the
  // outline. The shift is not multiplied by s.
  const double d[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& o : d)
    if (auto img = relicIcon(g, relic, s)) {
      img->setFillEffect("brightness");
      img->setEffectParam("intensity", 1);
      img->alpha = 0.5;
      img->x = o[0];
      img->y = o[1];
    }
  // Drawn after the four pale copies so that it covers their middle and leaves just the rim
  // visible.
  if (auto img = relicIcon(g, relic, s)) {
    img->setFillEffect("grayscale");
    img->setFillColor(0.02f, 0.02f, 0.02f);
  }
}

// Walks over pointers to the two fields, so that each text is removed and its field in the extras
// is emptied as well. Calling it with nothing shown does no harm.
void clearItemTexts(StartExtras& x) {
  for (platform::TextRef* t : {&x.itemName, &x.itemDesc}) {
    if (*t && !(*t)->isRemoved()) (*t)->removeSelf();
    *t = nullptr;
  }
}

// The name and the rule text under a relic, centred on it, kept on the screen.
void showItemTexts(StartExtras& x, const platform::GroupRef& content, double ix, double iy, const std::string& name,
                   const std::string& desc) {
  double s = scaleGraphics;
  // The former pair goes first, so at most one name and one description are on the list at a time.
  clearItemTexts(x);
  auto place = [&](const std::string& text, double dy, double size, Colour c) {
    auto t = platform::newText(content, text, ix, iy + dy, mainFont(), size);
    t->setFillColor(c.r, c.g, c.b);
    // Half the text's width sets how near its centre may come to an edge. With s = 1 and a screen
    // 480 wide, a text 120 wide under a relic at 20 is moved to 64. For a text 600 wide the upper
    // limit would be 176, below the lower one of 304; the max raises it to 304, as std::clamp
    // needs ordered limits, and the text then begins at the left edge.
    double half = t->width() / 2;
    t->x = std::clamp(ix, half + 4 * s, std::max(half + 4 * s, contentW - half - 4 * s));
    return t;
  };
  x.itemName = place(name, 26 * s, 12 * s, kGold);
  x.itemDesc = place(desc, 42 * s, 10 * s, Colour{1, 1, 1});
}

// ---- the options column ------------------------------------------------------------

BtnRef roundButton(StartScreen& st, const platform::GroupRef& parent, const std::string& picture, double x, double y,
                   const std::string& hint, std::function<void()> act) {
  // Makes a picture button and registers it with the scene's buttons. That list serves the bare
  // screen; for an open window letThrough must add the button to the modal too.
  double s = scaleGraphics;
  auto g = platform::newGroup(parent);
  g->x = x;
  g->y = y;
  g->setScale(s / 2);
  platform::newImage(g, picture);
  BtnRef b = newBtn(g);
  b->w = 40 * s;
  b->h = 40 * s;
  b->hint = hint;
  addOverOutBrightness(b, g);
  b->onAct(std::move(act));
  if (auto sc = st.scene.lock()) sc->buttons->push_back(b);
  return b;
}

// Swaps the picture inside the button's group, so the button, its place, its scale and its action
// stay as they are. A null button, or one whose object is not a group, is ignored.
void setPicture(const BtnRef& b, const std::string& picture) {
  auto g = b ? std::dynamic_pointer_cast<platform::Group>(b->obj) : nullptr;
  if (!g) return;
  g->removeAllChildren();
  platform::newImage(g, picture);
}

std::string musicPicture() {
  return tavikSoundsIns().getMusicBol() ? "image/gui/btn_music.png" : "image/gui/btn_music_off.png";
}
std::string soundPicture() {
  return tavikSoundsIns().getSoundBol() ? "image/gui/btn_sound.png" : "image/gui/btn_sound_off.png";
}

// Removes the column and the flags from whichever layer they are in, then empties the fields. The
// null column is what makes the next toggle open it again, and the null buttons are what
// alwaysUsable skips. The fields of an open window are not touched.
void closeColumn(StartExtras& x) {
  if (x.column && !x.column->isRemoved()) x.column->removeSelf();
  if (x.flags && !x.flags->isRemoved()) x.flags->removeSelf();
  if (listOpen()) closeList();
  x.column = x.flags = nullptr;
  x.music = x.sound = x.debug = x.hidden = x.editor = x.plus = x.minus = nullptr;
}

// The fade, then the screen of the module with the start screen's options.
void openScreen(const std::string& module, const Value& prms) {
  // The scene changes in the fade's callback, which may run after this function has returned, so
  // the module name and the options are captured by value.
  show_fade_gfx([module, prms] { director().changeScene(prms, module); });
}

// ---- the work of every build ------------------------------------------------------------

void resubmitOne(StartScreen&) { resubmitUnsentScore(); }

// Year, month and day as eight digits in local time, so a new day begins at local midnight. The
// buffer of 16 holds them with the closing zero.
std::string localDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

// The day's copy of a database's list, once a day, in the simulator only.
void backup(const std::shared_ptr<Firebase>& db, const DbPath& path, const DbQuery& q, const std::string& file) {
  // The day's file is itself the mark that the work is done. A failed request writes no file, so a
  // later build of the screen on the same day tries again.
  if (loadFile(file)) {
    log("backup today already done");
    return;
  }
  if (!db) {
    log("backup: no database address is set for " + file);
    return;
  }
  db->get(path, q, [file](const DbResult& r) {
    if (r.isError) {
      log("Network error! " + r.error);
      return;
    }
    saveFile(file, r.response);
  });
}

void dailyBackups(StartScreen&) {
  if (!simulatorEnvironment()) return;
  std::string d = localDate();
  // Ordered by score and cut to the last 800, which in Firebase's ascending order are the 800
  // highest. The date in the file names is what makes the copies daily.
  DbQuery best;
  best.orderBy = "score";
  best.limitToLast = 800;
  backup(leaderboardDb(), DbPath{"scores"}, best, "vlm-db." + d + ".json");
  backup(database("forge"), DbPath{"cards"}, DbQuery{}, "vlm-forge." + d + ".json");
}

}  // namespace

// ---- the rules of the names -----------------------------------------------------

bool metInProfile(const Table& profile, const std::string& kind, const std::string& tag) {
  // The unlocks table is keyed by kind and name id, such as "card_" or "item_" and then the id.
  // Only the value 2 counts as met; a missing entry reads as 0, and a profile without the table
  // has met nothing.
  ConstTableRef unlocks = profile.tbl(k::unlocks);
  return unlocks && unlocks->num(Key(kind + "_" + get_name_id(tag)), 0) == 2;
}

// A name given by the player replaces the whole first part. Otherwise the name of the relic's art,
// when one is found, goes before its own with a slash. The rarity and an optional label follow in
// brackets: the nickname "Bob" with rarity 2 and label A gives "Bob (2) (A)".
std::string itemListName(const Table& relic, const Table& profile) {
  std::string tag = relic.str(k::tag);
  std::string name;
  Value nick = profile.get(Key("item_nick_" + tag));
  if (nick.isString() && !nick.asString().empty()) {
    name = nick.asString();
  } else {
    // The art is looked up by the relic's scin as its type. If the scin, the art, its properties
    // or their tag is missing, the slash part is simply left out.
    if (const Value* scin = relic.find(k::scin); scin && !scin->isNil())
      if (TableRef art = get_xml_by_attr(arts_xml(), "type", scin->toDisplay()))
        if (TableRef props = art->tbl(k::properties); props && props->has(k::tag))
          name = get_name(props->str(k::tag)) + " / ";
    name += get_name(tag);
  }
  name += " (" + relic.get(k::rarity).toDisplay() + ")";
  if (relic.has(k::lbl)) name += " (" + relic.get(k::lbl).toDisplay() + ")";
  return name;
}

// Steps by 0.1 up to 2 and by 0.2 above it, rounding to tenths so that errors do not pile up.
// Before the clamp, 1.9 goes up to 2.0; 2.0 up gives 2.1, which is over 2 and steps again to 2.2;
// 2.2 down gives 2.1 and then 2.0.
double mobileScaleStep(double scale, int direction, double w, double h) {
  double step = direction < 0 ? -0.1 : 0.1;
  double v = std::round((scale + step) * 10) / 10;
  if (v > 2) v = std::round((v + step) * 10) / 10;
  return clampGuiScale(v, w, h);
}

// Unlike extrasFor it neither resets nor claims the record, but returns null when the record
// belongs to another screen. Expiry is tested first, because two expired scenes would both lock to
// null and look equal.
StartExtras* startExtrasOf(const StartScreen& st) {
  Held& h = held();
  if (h.scene.expired() || h.scene.lock() != st.scene.lock()) return nullptr;
  return &h.extras;
}

// ---- the windows ------------------------------------------------------------------

void showCardLibrary(StartScreen& st, const ConstTableRef& hero) {
  if (!hero || !st.facemc || st.windowOpen()) return;
  StartExtras& x = extrasFor(st);
  std::string cls = hero->str(k::class_);
  TableRef list = Table::make();
  list->readAsArray = true;
  for (const Value& v : cards()->items())
    // Copies: the views write the defaults a card view keeps (its level).
    if (const Table* c = v.tablePtr(); c && c->str(k::class_) == cls) list->push(c->deepCopy());
  // The cards fly out of the library icon.
  double sx = contentW / 2, sy = contentH / 2;
  // The second icon button serves as the starting point. Its content position less that of the
  // face layer gives coordinates inside that layer; without the button the cards start from the
  // middle of the screen.
  if (st.iconBtns.size() > 1 && st.iconBtns[1]->obj) {
    double cx = 0, cy = 0, fx = 0, fy = 0;
    st.iconBtns[1]->obj->localToContent(0, 0, cx, cy);
    st.facemc->localToContent(0, 0, fx, fy);
    sx = cx - fx;
    sy = cy - fy;
  }
  // A class without cards: the pick window's toast, and no window.
  auto sc = st.scene.lock();
  if (!sc) return;
  StartScreen* me = &st;
  std::weak_ptr<LocalGroup> live = st.scene;
  // Takes the column back before the pick window goes away. It is handed both to the pick callback
  // and to the close button, since either can end the window.
  auto before = [me, live] {
    if (!live.expired()) returnColumn(*me);
  };
  ShowPickResult r = showCardPick(st.facemc, sc->buttons, sx, sy, list, 1, false,
                                  [before](const TableRef&, const CardMcRef&) { before(); }, {}, false);
  PickMcRef pick = r.window;
  if (!pick) return;
  bool everyCard = build().options_cheats;
  // One overlay place for each card view; the same index i links the view, its button and its
  // overlay.
  x.overlays.assign(pick->views.size(), nullptr);
  for (std::size_t i = 0; i < pick->views.size() && i < pick->cardButtons.size(); ++i) {
    CardMcRef view = pick->views[i];
    // Without the cheats option a card not yet met is masked, and the loop moves on, so it gets no
    // upgraded form to look at.
    if (!everyCard && !metInProfile(*save_obj(), "card", view->card_obj->str(k::tag))) {
      hideCard(*view);
      continue;
    }
    // A met card: its upgraded form over it, and away again.
    std::weak_ptr<CardMc> wv = view;
    // The window holds the buttons, and the buttons hold these actions, so a shared pointer to the
    // window in here would keep it alive for good.
    std::weak_ptr<PickMc> wp = pick;
    std::weak_ptr<LocalGroup> alive = st.scene;
    StartScreen* self = &st;
    pick->cardButtons[i]->onAct([wv, wp, alive, self, i] {
      auto v = wv.lock();
      auto p = wp.lock();
      if (!v || !p || p->closed || alive.expired()) return;
      StartExtras& ex = extrasFor(*self);
      // The extras may have been cleared since the action was made, so the index is checked before
      // use.
      if (i >= ex.overlays.size()) return;
      platform::ObjRef& over = ex.overlays[i];
      // A second tap removes the upgraded form and empties its place; the next one builds it anew.
      if (over && !over->isRemoved()) {
        over->removeSelf();
        over = nullptr;
        return;
      }
      // The upgrade is applied to a deep copy, since it would otherwise change the card shown
      // underneath.
      TableRef copy = v->card_obj->deepCopy();
      upgradeCard(copy, nullptr);
      CardMcRef up = createCardMC(p->cards, copy, nullptr,
                                  v->card_obj->has(k::class_) ? std::optional<std::string>(v->card_obj->str(k::class_))
                                                              : std::nullopt);
      // Takes over the position and both levels of scale, the view's and its body's, so that the
      // upgraded card lies exactly over the plain one.
      up->x = v->x;
      up->y = v->y;
      up->xScale = v->xScale;
      up->yScale = v->yScale;
      up->body->setScale(v->body->xScale);
      over = up;
    });
  }
  std::weak_ptr<PickMc> wp = pick;
  addCloseButton(st, pick, pick->modal, [wp, before] {
    before();
    if (auto p = wp.lock(); p && !p->closed) p->closeMe();
  });
  letThrough(st, pick->modal);
}

void showItemList(StartScreen& st, const ConstTableRef& hero) {
  (void)hero;
  // The list is the same whichever hero is chosen. A second window is refused, because the
  // screen's slot holds one at a time.
  if (!st.facemc || st.windowOpen()) return;
  StartExtras& x = extrasFor(st);
  double s = scaleGraphics, W = contentW, H = contentH;
  ModalRef modal = openWindow(st, 0);
  platform::GroupRef w = modal->group;
  auto backdrop = platform::newRect(w, W / 2, H / 2, W, H + 20 * s);
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = 0.85;
  backdrop->isHitTestable = true;
  auto content = platform::newGroup(w);
  x.items = content;
  // These two lists are filled side by side in the loop below, so the same index gives a relic and
  // its button; both must be emptied together.
  x.relicBtns.clear();
  x.relics.clear();

  // Dragging on the backdrop and the wheel move the list, without bounds.
  auto drag = std::make_shared<std::optional<double>>();
  std::weak_ptr<platform::Group> wc = content;
  // Only a touch that begins on the backdrop sets the starting height, so a movement begun
  // elsewhere leaves the list still. Returning false lets the event go on to the window's
  // listener.
  backdrop->addTouchListener([drag](platform::Event& e) {
    if (e.phase == "began") *drag = e.y;
    return false;
  });
  w->addTouchListener([drag, wc](platform::Event& e) {
    auto c = wc.lock();
    if (!c) return false;
    // Moves the list by the change since the last event and then stores the new height: begun at
    // 100, a move to 130 shifts it by 30, and a following one to 125 by -5.
    if (e.phase == "moved" && *drag) {
      c->y += e.y - **drag;
      *drag = e.y;
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      drag->reset();
    }
    return false;
  });
  modal->onScroll = [wc, s](double dy) {
    if (auto c = wc.lock()) c->y += -dy * s / 2;
  };

  ConstTableRef relics = relicsList();
  platform::newText(content, "items: " + std::to_string(relics ? relics->size() : 0), W / 2, 12 * s, mainFont(),
                    12 * s);

  const Table& profile = *save_obj();
  bool mobile = build().options_mobile;
  double rowY = 90 * s;
  StartScreen* self = &st;
  std::weak_ptr<LocalGroup> alive = st.scene;
  // One section for each rarity from 0 to 6, with its title even when no relic falls into it. A
  // relic without a rarity reads as -1 and so appears in no section.
  for (int rarity = 0; rarity <= 6; ++rarity) {
    std::string id = "item_rarity" + std::to_string(rarity);
    auto title = platform::newText(content, get_txt(id) + ":", 20 * s, rowY - 30 * s, mainFont(), 12 * s);
    title->anchorX = 0;
    title->setFillColor(kGold.r, kGold.g, kGold.b);
    auto hint = platform::newText(content, get_txt(id + "_hint"), 20 * s + title->width() + 8 * s, rowY - 30 * s,
                                  mainFont(), 10 * s);
    hint->anchorX = 0;
    double ix = 20 * s, iy = rowY;
    if (relics)
      for (const Value& v : relics->items()) {
        const Table* relic = v.tablePtr();
        if (!relic || relic->integer(k::rarity, -1) != rarity) continue;
        // The wrap is tested before a relic is placed. With s = 1 and a width of 480, places run
        // from 20 in steps of 34; the thirteenth is at 428, and the next, 462, is past 460 and
        // starts a new row 62 lower.
        if (ix > W - 20 * s) {
          ix = 20 * s;
          iy += 62 * s;
        }
        bool met = metInProfile(profile, "item", relic->str(k::tag));
        auto g = platform::newGroup(content);
        g->x = ix;
        g->y = iy;
        if (met) relicIcon(g, *relic, s);
        else silhouette(g, *relic, s);
        BtnRef b = newBtn(g);
        b->w = 28 * s;
        b->h = 30 * s;
        ConstTableRef rec = v.asTable();
        std::string name = met ? itemListName(*relic, profile) : get_txt("unknown");
        std::string desc = met ? getRelicDesc(*relic).text : "?????";
        if (mobile && met) b->hint = desc;
        std::weak_ptr<platform::Group> wg = g;
        auto show = [self, alive, wc, wg, name, desc] {
          auto c = wc.lock();
          auto gg = wg.lock();
          if (alive.expired() || !c || !gg) return;
          showItemTexts(extrasFor(*self), c, gg->x, gg->y, name, desc);
        };
        b->onOver = show;
        b->onOut = [self, alive] {
          if (!alive.expired()) clearItemTexts(extrasFor(*self));
        };
        // Showing the texts first matters: the name field below takes its starting text from the
        // shown name. For a relic not met the action ends there, so it cannot be renamed.
        b->onAct([self, alive, wc, wg, rec, met, show, s] {
          show();
          auto c = wc.lock();
          auto gg = wg.lock();
          if (!met || alive.expired() || !c || !gg) return;
          StartExtras& ex = extrasFor(*self);
          double fy = gg->y + 26 * s;
          std::string tag = rec->str(k::tag);
          NativeTextRef field = newNativeText(c, gg->x, fy, 160 * s, 20 * s, [self, alive, tag, rec](const std::string& text) {
            // An empty entry changes nothing, so a nickname given earlier stays.
            if (text.empty()) return;
            save_obj()->set(Key("item_nick_" + tag), text);
            // A name is the profile's: no run file is written for it.
            saveAt(SaveMoment::Renamed);
            // The name is already stored by now, so it is kept even if the screen has gone; only
            // the shown text needs the living screen.
            if (alive.expired()) return;
            StartExtras& e2 = extrasFor(*self);
            if (e2.itemName && !e2.itemName->isRemoved()) e2.itemName->setText(itemListName(*rec, *save_obj()));
          }, false);
          if (auto f = field ? field->get() : nullptr) {
            f->setText(ex.itemName ? ex.itemName->text() : "");
            f->focus();
          }
        });
        modal->buttons->push_back(b);
        x.relicBtns.push_back(b);
        x.relics.push_back(rec);
        ix += 34 * s;
      }
    // Leaves one and a half rows below the section's last row, which makes room for the next title
    // 30 units above its icons. With s = 1, a first section of one row at 90 puts the next at 183.
    rowY = iy + 1.5 * 62 * s;
  }
  addCloseButton(st, w, modal, [self, alive] {
    if (!alive.expired()) closeWindowOf(*self);
  });
  letThrough(st, modal);
}

void showClassScores(StartScreen& st, const ConstTableRef& hero) {
  if (!hero || !st.facemc || st.windowOpen()) return;
  double s = scaleGraphics, W = contentW, H = contentH;
  ModalRef modal = openWindow(st, 0);
  platform::GroupRef w = modal->group;
  auto backdrop = platform::newRect(w, W / 2, H / 2, W, H + 20 * s);
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = 0.85;
  backdrop->isHitTestable = true;
  // The height comes to 14 * 14 + 26 = 222 scaled units.
  double pw = 400 * s, ph = (14 * 14 + 26) * s;
  FrameRef panel = add_bg_title("bg_3", pw, ph, get_txt("scores"));
  w->insert(panel);
  panel->x = W / 2;
  panel->y = H / 2;
  ScoresWindowRef board = injectScores(panel, pw, ph, modal->buttons, DbPath{"scores"});
  std::string cls = hero->str(k::class_);
  // Goes along with the merged answer, because the second query asks for the best scores of any
  // class.
  RecordFilter byClass{k::class_, Value(cls)};
  DbQuery ofClass;
  ofClass.orderBy = "class";
  ofClass.equalTo = Value(cls);
  ofClass.limitToLast = 300;
  DbQuery best;
  best.orderBy = "score";
  best.limitToLast = 300;
  // The two answers are joined by their database keys, so that an entry
  // that is both among the class's and among the best shows once; when
  // both are empty the device's own list shows.
  struct Join {
    // Must equal the number of requests sent with take below, for the board is filled when it
    // reaches zero.
    int waiting = 2;
    bool failed = false;
    TableRef merged = Table::make();
  };
  auto join = std::make_shared<Join>();
  std::weak_ptr<ScoresWindow> wb = board;
  auto take = [join, wb, byClass](const DbResult& r) {
    if (r.isError) {
      log("Network error! " + r.error);
      join->failed = true;
    } else if (const Table* t = r.data.tablePtr()) {
      // Setting by key overwrites, so a record found in both answers stays a single entry.
      for (const auto& [key, v] : t->fields()) join->merged->set(key, v);
      for (const Value& v : t->items()) join->merged->push(v);
    }
    // The first answer is only gathered. By the second the window may be closed, which the weak
    // board pointer shows.
    if (--join->waiting > 0) return;
    auto b = wb.lock();
    if (!b) return;
    // Entries from one answer are shown even if the other failed. The device's own list is used
    // only when both requests succeeded with nothing in them.
    if (!join->merged->empty()) b->handleScoresData(Value(join->merged), "score", byClass);
    else if (!join->failed) b->showOwn("score", byClass);
    // A failed answer and nothing else: the board keeps "loading".
  };
  if (board->rows) board->loadingTxt = platform::newText(board->rows, get_txt("loading"), 0, 50 * s, mainFont(), 14 * s);
  if (std::shared_ptr<Firebase> db = leaderboardDb()) {
    db->get(DbPath{"scores"}, ofClass, take);
    db->get(DbPath{"scores"}, best, take);
  } else {
    // Without a database no answer would ever come, so the own list is shown at once.
    board->showOwn("score", byClass);
  }
  modal->onScroll = [board](double dy) { board->scroll(dy); };
  extrasFor(st).board = board;
  StartScreen* self = &st;
  std::weak_ptr<LocalGroup> alive = st.scene;
  addCloseButton(st, w, modal, [self, alive] {
    if (!alive.expired()) closeWindowOf(*self);
  });
  letThrough(st, modal);
}

// Opens the column, or closes it if it is there. Each build reads the pictures and texts anew, so
// they match the present settings.
void toggleStartColumn(StartScreen& st) {
  auto sc = st.scene.lock();
  if (!sc || !st.facemc) return;
  StartExtras& x = extrasFor(st);
  if (x.column && !x.column->isRemoved()) {
    closeColumn(x);
    return;
  }
  double s = scaleGraphics, H = contentH;
  double gx = 34 * s, gy = H - 34 * s;
  x.column = platform::newGroup(st.facemc);
  StartScreen* self = &st;
  std::weak_ptr<LocalGroup> alive = st.scene;
  // Places count upwards from the lower left corner, 44 units apart. With s = 1 and a height of
  // 320, gy is 286, so place 1 is at 230 and place 5 at 54.
  auto y = [&](int order) { return gy - 12 * s - 44 * s * order; };

  x.music = roundButton(st, x.column, musicPicture(), gx, y(1), get_txt("music"), [self, alive] {
    if (alive.expired()) return;
    tavikSoundsIns().switchMusic();
    setPicture(extrasFor(*self).music, musicPicture());
  });
  x.sound = roundButton(st, x.column, soundPicture(), gx, y(2), get_txt("sound"), [self, alive] {
    if (alive.expired()) return;
    tavikSoundsIns().switchSound();
    setPicture(extrasFor(*self).sound, soundPicture());
  });
  // The debug screen is not opened until a hero is chosen; a message is shown instead.
  x.debug = roundButton(st, x.column, "image/gui/btn_high_off.png", gx, y(3), get_txt("debug"), [] {
    if (!chosenHero()) {
      show_msg("choose hero in start menu");
      return;
    }
    openScreen(kDebugModule, Value());
  });
  x.hidden = roundButton(st, x.column, "image/gui/btn_extratext.png", gx, y(4), get_txt("show_hidden_heroes"), [] {
    // Flips the flag in the profile first, then shows the start screen again so that it is built
    // with the new value.
    save_obj()->set(k::show_hidden_heroes, !save_obj()->flag(k::show_hidden_heroes));
    show_start();
  });
  x.editor = roundButton(st, x.column, "image/gui/btn_high_on.png", gx, y(5), get_txt("editor"),
                         [] { openScreen(kEditorModule, Value()); });

  if (build().options_mobile) {
    // Plus and minus share the sixth place, but not higher than 30 units from the top: with s = 1
    // and a height of 320 that place would be at 10, so they go to 30.
    double my = std::max(gy - 12 * s - 6 * 44 * s, 30 * s);
    auto rescale = [](int direction) {
      // The global scale is set before the start screen is shown again, as the layout here is
      // computed from it.
      scaleGraphics = mobileScaleStep(scaleGraphics, direction, contentW, contentH);
      show_msg(get_txt("scale") + ": " + formatNumber(std::round(scaleGraphics * 100)) + "%");
      show_start(true);
      tavikScale().saveScales();
    };
    x.plus = roundButton(st, x.column, "image/button/plus.png", 17 * s, my, get_txt("plus"), [rescale] { rescale(1); });
    x.minus =
        roundButton(st, x.column, "image/button/minus.png", 51 * s, my, get_txt("minus"), [rescale] { rescale(-1); });
  }

  // The language flags in a row at the height of the panel's buttons.
  language().act = [] {
    // The listeners of the language run before the screen is shown again, so the rebuilt texts
    // come after their work.
    exeLangListeners();
    show_start(true);
  };
  x.flags = showList(0, 0, 30 * s, 0, s);
  if (x.flags) {
    st.facemc->insert(x.flags);
    x.flags->x = contentW / 2 - x.flags->contentWidth() / 2 + 15 * s;
    x.flags->y = H - (24 + build().options_save_border_h) * s;
  }
  // The column was just built in the screen's layer; with a window open it has to be moved above
  // it and its buttons added to the window's.
  if (st.windowOpen()) letThrough(st, topModal());
}

// Compares cards and picture files in both directions, for the hero's class and for the cards of
// class "none", and returns the findings as lines between two marker lines.
std::vector<std::string> cardPictureCheck(const std::string& heroClass) {
  std::vector<std::string> out = {"<lost&found>"};
  for (const std::string& cls : {heroClass, std::string("none")}) {
    std::vector<std::string> ids;
    for (const Value& v : cards()->items())
      if (const Table* c = v.tablePtr(); c && c->str(k::class_) == cls) ids.push_back(get_name_id(c->str(k::tag)));
    std::string folder = "image/cards/" + cls;
    std::vector<std::string> files;
    for (const platform::DirEntry& e : platform::listDir(folder, Dir::Resource))
      if (!e.isDir) files.push_back(e.name);
    // A file counts as used when its name contains some card's id anywhere, so variants such as an
    // id with a suffix are not reported.
    for (const std::string& f : files)
      if (std::none_of(ids.begin(), ids.end(), [&](const std::string& id) { return f.find(id) != std::string::npos; }))
        out.push_back("file free: " + folder + "/" + f);
    // This direction is strict: the file must be named exactly as the id with .jpg.
    for (const std::string& id : ids)
      if (std::find(files.begin(), files.end(), id + ".jpg") == files.end()) out.push_back("missing img: " + id);
    // For the class "none" both rounds would read the same folder, so the second is skipped.
    if (cls == heroClass && cls == "none") break;
  }
  out.push_back("</lost&found>");
  return out;
}

namespace {
void checkPictures(StartScreen&, const ConstTableRef& hero) {
  if (!build().options_debug || !hero) return;
  for (const std::string& line : cardPictureCheck(hero->str(k::class_))) log(line);
}
}  // namespace

// Can be called more than once: the icon and column slots are overwritten, and the functions in
// the two lists are added only if they are not there yet.
void installStartExtras() {
  StartSlots& slots = startSlots();
  slots.icons["library"] = showCardLibrary;
  slots.icons["items"] = showItemList;
  slots.icons["scores"] = showClassScores;
  slots.optionsColumn = toggleStartColumn;
  for (void (*fn)(StartScreen&) : {&resubmitOne, &dailyBackups}) {
    // target gives a pointer only when the stored callable has exactly this function pointer type.
    // The functions must therefore be stored as plain pointers; wrapped in a lambda they would not
    // be recognised and would be added again.
    bool there = false;
    for (const auto& f : slots.onBuilt)
      if (auto* p = f.target<void (*)(StartScreen&)>(); p && *p == fn) there = true;
    if (!there) slots.onBuilt.push_back(fn);
  }
  // The same test for the picture check, whose signature also takes the hero.
  bool there = false;
  for (const auto& f : slots.onHeadTap)
    if (auto* p = f.target<void (*)(StartScreen&, const ConstTableRef&)>(); p && *p == &checkPictures) there = true;
  if (!there) slots.onHeadTap.push_back(&checkPictures);
}

}  // namespace vm
