/*
 * Runs the forge, where a card is destroyed for hammers, cards are merged into a new one or boiled
 * into a potion, or forged cards are browsed. One Forge object, owned by the scene's data, holds a
 * work area that each mode clears before filling it. Picking a card for a slot rebuilds the option
 * list; each pick, toggle and rename then goes through redraw, which makes the result and its
 * price anew. Building checks that result, asks the player, and checks again on confirmation
 * before anything is spent. Callbacks hold the object weakly, because pick windows and text fields
 * can answer late.
 */
#include "src/screenForge.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/question.h"
#include "core/rule_text.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikText.h"
#include "framework/value_json.h"
#include "src/injectScrGUI.h"
#include "src/pointScreens.h"

namespace vm {

namespace {

// Replaces the first "VAL" only; a text without one comes back unchanged.
std::string withVal(std::string text, const std::string& val) {
  if (auto at = text.find("VAL"); at != std::string::npos) text.replace(at, 3, val);
  return text;
}

std::string shortage(const char* what) { return withVal(get_txt("not_enought_val"), get_txt(what)); }

// The player name shown on forged cards: the name typed by the player
// (even an empty one), else the game service's, else the last one stored.
std::string authorName() {
  const TableRef& profile = save_obj();
  if (profile->has(k::customName)) return profile->str(k::customName);
  if (playerName) return *playerName;
  return profile->str(k::playerName);
}

std::string valueText(const ForgeOption& o) {
  // A numeric card type is shown by its translated name, looked up under a key such as "ctype_2".
  // Tables are written out as JSON, and other values in their display form.
  if (o.key == k::ctype && o.value.isNumber()) return get_txt("ctype_" + formatNumber(o.value.asNumber()));
  if (o.value.isTable()) return dumpJson(o.value);
  return o.value.toDisplay();
}

// The scene owns this object and it refers back to the scene weakly, so the two do not keep each
// other alive. The state member is the part handed out by forgeScene.
struct Forge : PointScreen<Forge> {
  platform::GroupRef gamemc, facemc, work;
  PointFaceRef face;
  ForgeScene state;
  double thisScale = 1, margin = 0;
  // These buttons are also in the scene's list. Keeping them apart lets clearWork take out the
  // work area's buttons and leave the bottom row in place.
  std::vector<BtnRef> workButtons;  // the buttons of the work area
  BarButton exit;
  // Set by the first tap on the exit button and kept for the rest of the visit, so the next tap
  // leaves.
  bool exitAsked = false;
  BarButton destroyBtn;

  // The merge view's parts.
  platform::GroupRef list, previewGroup;
  platform::ObjRef renameHint;
  OutlinedTextRef countLine;
  platform::GroupRef buildGroup;
  platform::TextRef priceText;
  std::vector<SwitcherRef> switches;
  // The list's resting y, restored whenever the rows are rebuilt.
  double listBase = 0;

  // Registers a button in both lists, so it may be called only while the scene is alive.
  void addButton(const BtnRef& b) {
    workButtons.push_back(b);
    scene.lock()->buttons->push_back(b);
  }
  // True while a window is open on the control layer; the buttons use it to refuse taps behind
  // one. The layer is held weakly, and a layer that is gone counts as having no window.
  std::function<bool()> windowTest() const {
    std::weak_ptr<platform::Group> f = facemc;
    return [f] {
      auto face = f.lock();
      return face && windowOpen(*face);
    };
  }

  // Empties the work area and leaves a fresh group in its place. Resetting the work and the result
  // also disarms callbacks that test them, such as a name field that answers after the mode has
  // changed. The browser's visit state, the forged cards and the hammer count are kept.
  void clearWork() {
    // The buttons leave the scene's list before their group is removed, so the list keeps no
    // button of a removed object.
    if (auto sc = scene.lock())
      for (const BtnRef& b : workButtons) std::erase(*sc->buttons, b);
    workButtons.clear();
    removeMe(work);
    work = platform::newGroup(facemc);
    state.work.reset();
    state.slots.clear();
    state.rows.clear();
    state.preview.reset();
    state.buildButton.reset();
    state.result.reset();
    switches.clear();
  }

  void refreshHammers() {
    if (state.hammerCount) state.hammerCount->setText(std::to_string(hammers()));
  }

  // ---- destroy ----------------------------------------------------------------------
  void destroy() {
    clearWork();
    auto [bx, by] = face->deckButtonPos();
    // Offers the whole deck, in a window that opens from the deck button. The card is not
    // destroyed here: the pick leads to a question first.
    PointPick p = pickCards(*face, bx, by, login_obj()->tbl(k::deck), false,
                            [weak = weak_from_this()](const TableRef& card, DeckCardView*) {
                              auto self = weak.lock();
                              if (self && self->alive()) self->askDestroy(card);
                            });
    // The cancel entry can be added only when a window did open and takes options.
    if (p.open && p.addOption) p.addOption(get_txt("cancel"), {});
  }

  void askDestroy(const TableRef& card) {
    // The price depends on the card's rarity and is shown with a plus sign, since the hammers are
    // gained and not paid.
    int price = getHammersPrice(static_cast<int>(card->integer(k::rarity)));
    std::vector<std::string> lines = {get_txt("confirm"), get_txt("destroy") + ": " + card->str(k::tag),
                                      "+%y%" + std::to_string(price) + "%y% " + get_txt("hammers")};
    show_wnd_question(facemc, lines, guarded([card](Forge& self) {
                        // A negative result means the card was not destroyed, so the count, the
                        // deck button and the destroy button stay as they were.
                        if (forgeDestroy(card) < 0) return;
                        self.refreshHammers();
                        self.face->bookRefresh();
                        self.state.destroyed = true;
                        // Hiding the button limits the player to one destroyed card per visit.
                        self.destroyBtn.group->isVisible = false;
                      }),
                      [] {});
  }

  // ---- the merge and boil view ---------------------------------------------------------
  void openWork(ForgeKind kind) {
    // Comes first because everything below is added to the new work group. Each opening starts a
    // new ForgeWork, so sources and options chosen earlier are gone.
    clearWork();
    state.work = std::make_shared<ForgeWork>(kind, login_obj()->str(k::class_), authorName());
    double cx = contentW / 2, cy = contentH / 2;

    auto strip = platform::newRect(work, cx, cy, 180 * thisScale, contentH);
    strip->setFillColor(0, 0, 0);
    strip->alpha = 0.15;
    list = platform::newGroup(work);
    list->x = cx;
    list->y = cy;
    listBase = cy;
    setScrollable(list);
    // Dragging on the strip moves the list.
    auto drag = std::make_shared<double>(0);
    // The offset is shared between calls because the start and the moves of a drag arrive as
    // separate events. Each move adds only the change since the last one: from 300 to 320 and then
    // 315, the list goes down 20 and up 5.
    strip->addTouchListener([weak = weak_from_this(), drag](platform::Event& e) {
      auto self = weak.lock();
      if (!self || !self->alive() || inputTrapped()) return false;
      if (e.phase == "began") *drag = e.y;
      if (e.phase == "moved") {
        self->list->y += e.y - *drag;
        *drag = e.y;
      }
      // False leaves the touch to other listeners, so the buttons of the rows over the strip still
      // get their taps.
      return false;
    });

    for (int i = 1; i <= state.work->slots(); ++i) {
      auto g = platform::newGroup(work);
      // Slots run from the centre to the left, and the margin shrinks with the number. With a
      // scale of 2 and a margin of 30, slot 1 is 320 left of the centre and slot 2 is 550. The
      // preview mirrors slot 1 on the right.
      g->x = cx - 130 * thisScale * i - margin * (3 - i);
      g->y = cy;
      g->setScale(thisScale / 2);
      auto hide = platform::newImage(g, "image/card_hide.png");
      // Brings the card back to a width of 100 units whatever the image's size: 200 pixels at U()
      // = 2 give a scale of 1. The lower bound of 1 prevents a division by zero.
      if (hide) hide->setScale(U() * 100 / std::max(1.0, hide->width()));
      auto b = newBtn(g);
      b->w = 100 * U() * thisScale / 2;
      b->h = 150 * U() * thisScale / 2;
      b->disabledFn = [t = windowTest()]() -> Value { return t(); };
      addOverOutBrightness(b);
      // Slot numbers start at 1, while state.slots starts at 0; tapSlot and picked subtract one.
      b->onAct(guarded([i](Forge& self) { self.tapSlot(i); }));
      addButton(b);
      state.slots.push_back(b);
    }

    previewGroup = platform::newGroup(work);
    previewGroup->x = cx + 130 * thisScale + 2 * margin;
    previewGroup->y = cy;
    // Half the drawn card height: 150 units at half of thisScale, halved again. The hint goes
    // above the card by this much, the count and the build button below.
    double half = 150 * U() * thisScale / 4;
    auto hint = newOutlinedText(work, get_txt("forge_hint_rename"), previewGroup->x, cy - half - 14 * U(), mainFont(),
                                11 * U(), Colour{}, Colour::grey(0));
    renameHint = hint;
    countLine = newOutlinedText(work, "", previewGroup->x, cy + half + 12 * U(), mainFont(), 11 * U(), Colour{},
                                Colour::grey(0));
    buildGroup = platform::newGroup(work);
    buildGroup->x = previewGroup->x;
    buildGroup->y = cy + half + 34 * U();
    auto bar = add_bar("black_bar3", 70 * U());
    buildGroup->insert(bar);
    auto hammer = platform::newImage(buildGroup, "image/hammers.png");
    if (hammer) {
      hammer->setScale(U() / 2);
      hammer->x = -35 * U() + hammer->contentWidth() / 2 + 2 * U();
    }
    priceText = platform::newText(buildGroup, "", 31 * U(), 0, mainFont(), 14 * U());
    // Anchored at the right edge, so a longer price grows towards the hammer and not out of the
    // bar.
    priceText->anchorX = 1;
    auto bb = newBtn(buildGroup);
    bb->w = 70 * U();
    bb->h = 20 * U();
    addOverOutBrightness(bb, bar);
    bb->disabledFn = [t = windowTest()]() -> Value { return t(); };
    bb->onAct(guarded([](Forge& self) { self.tapBuild(); }));
    addButton(bb);
    state.buildButton = bb;
    // Hidden until redraw has a result to describe.
    for (auto o : {renameHint, platform::ObjRef(countLine), platform::ObjRef(buildGroup)}) o->isVisible = false;

    auto pb = newBtn(previewGroup);
    pb->w = 80 * U();
    pb->h = 120 * U();
    // Renaming needs a result, so the preview takes no taps before a source has been picked.
    pb->disabledFn = [weak = weak_from_this(), t = windowTest()]() -> Value {
      auto self = weak.lock();
      return !self || t() || !self->state.result;
    };
    pb->onAct(guarded([](Forge& self) { self.rename(); }));
    addButton(pb);
    state.preview = pb;
  }

  void tapSlot(int slot) {
    ForgeWork& w = *state.work;
    // The work decides which deck cards suit this slot. When none does, the player gets a message
    // instead of an empty window.
    TableRef choices = w.slotChoices(slot, *login_obj()->tbl(k::deck));
    if (choices->size() == 0) {
      show_msg(shortage("cards"));
      return;
    }
    double sx = 0, sy = 0;
    state.slots[static_cast<std::size_t>(slot - 1)]->obj->localToContent(0, 0, sx, sy);
    PointPick p = pickCards(*face, sx, sy, choices, false, [weak = weak_from_this(), slot](const TableRef& card, DeckCardView*) {
      auto self = weak.lock();
      if (self && self->alive()) self->picked(slot, card);
    });
    if (p.open && p.addOption) p.addOption(get_txt("cancel"), {});
  }

  void picked(int slot, const TableRef& card) {
    // A refused card changes nothing. After an accepted one the option list must be rebuilt before
    // redraw, since the options depend on the sources.
    if (!state.work->setSource(slot, card)) return;
    // The button's object is the group made in openWork. Only its contents are replaced, so the
    // button, its size and its place in the lists stay valid.
    auto g = std::static_pointer_cast<platform::Group>(state.slots[static_cast<std::size_t>(slot - 1)]->obj);
    cleanGroup(g);
    PointCard view = addPointCard(g, card, std::nullopt, U());
    (void)view;
    rebuildList();
    redraw();
  }

  void rebuildList() {
    // Row buttons leave both lists before the groups they stand on are cleared. The slot, preview
    // and build buttons are kept.
    for (const BtnRef& b : state.rows) {
      std::erase(workButtons, b);
      if (auto sc = scene.lock()) std::erase(*sc->buttons, b);
    }
    state.rows.clear();
    switches.clear();
    cleanGroup(list);
    // A new list starts centred again, even if the old one had been dragged away.
    list->y = listBase;
    const auto& opts = state.work->options();
    double n = static_cast<double>(opts.size());
    for (std::size_t i = 0; i < opts.size(); ++i) {
      const ForgeOption& o = opts[i];
      auto row = platform::newGroup(list);
      // Centres the rows around the list's origin, 16 units apart: three rows stand at -16, 0 and
      // 16, four at -24, -8, 8 and 24.
      row->y = (static_cast<double>(i) - (n - 1) / 2) * 16 * U();
      std::weak_ptr<Forge> weak = shared_from_this();
      SwitcherRef sw;
      // A forced option gets a fixed mark instead of a switcher.
      if (o.forced) {
        auto mark = platform::newImage(row, "image/gui/ready2.png");
        if (mark) {
          mark->setScale(U() / 2);
          mark->x = -40 * U();
        }
      } else {
        // The switcher reads its state from the work by index and stores none itself. The index
        // stays right because picking another source rebuilds all rows.
        sw = addSmallSwitcher(row, "image/gui/ready1", "image/gui/ready0", -40 * U(), 0, [weak, i] {
          auto self = weak.lock();
          return self && self->state.work && self->state.work->chosen(i);
        });
        switches.push_back(sw);
      }
      // One ring of outline: a list of many rows stays cheap to draw.
      auto label = newOutlinedText(row, get_txt(o.key.str()) + ": " + valueText(o), -30 * U(), 0, mainFont(), 12 * U(),
                                   Colour{}, Colour::grey(0), 1);
      // Anchoring on the left lines the labels up beside their marks, whatever their length.
      label->setAttr([](platform::Text& t) { t.anchorX = 0; });
      label->x = -30 * U();
      auto b = newBtn(row);
      b->w = 130 * thisScale;
      b->h = 14 * U();
      if (auto h = get_txt_force(o.key.str() + "_hint", true)) b->hint = *h;
      addOverOutBrightness(b);
      b->disabledFn = [t = windowTest()]() -> Value { return t(); };
      // All switchers are refreshed after a toggle, not just this one, so the marks agree with the
      // work even if the toggle affects other options.
      b->onAct(guarded([i](Forge& self) {
        if (!self.state.work) return;
        self.state.work->toggle(i);
        for (auto& s : self.switches) s->refresh();
        self.redraw();
      }));
      addButton(b);
      state.rows.push_back(b);
    }
  }

  // Makes the result again from the current sources, options and name, then draws it. It needs a
  // work that can already give a result, so it runs after a successful pick. Building later uses
  // this stored result and not a new one.
  void redraw() {
    ForgeWork& w = *state.work;
    state.result = w.result(runRng());
    cleanGroup(previewGroup);
    auto body = platform::newGroup(previewGroup);
    body->setScale(thisScale / 2);
    if (w.kind() == ForgeKind::Card) {
      PointCard view = addPointCard(body, state.result, std::nullopt, U());
      (void)view;
      // The upgraded card is shown beside the plain one and is made on a copy. A shallow copy
      // still shares nested tables, so onUpgrade is copied deeply to keep upgradeCard from
      // changing the result itself.
      TableRef up = state.result->shallowCopy();
      if (ConstTableRef u = state.result->tbl(k::onUpgrade)) up->set(k::onUpgrade, u->deepCopy());
      upgradeCard(*up);
      PointCard upView = addPointCard(body, up, std::nullopt, U());
      // Cards are 100 units wide, so this leaves a gap of 5 between the two.
      upView.view->x = 105 * U();
    } else {
      drawPotion(body, *state.result);
    }
    countLine->setText(get_txt("prms") + ": " + std::to_string(w.counted()));
    // The price is worked out from the result just made, so it follows every toggle.
    priceText->setText(std::to_string(w.price(*state.result)));
    for (auto o : {renameHint, platform::ObjRef(countLine), platform::ObjRef(buildGroup)}) o->isVisible = true;
  }

  // A boiled potion drawn as a card: back, picture, face, rarity and type
  // marks, name and rule text.
  void drawPotion(const platform::GroupRef& parent, const Table& rec) {
    // The pictures are all placed at the group's origin and stack in the order listed, from the
    // back to the type mark.
    auto g = platform::newGroup(parent);
    g->setScale(U() / 2);
    for (const char* path : {"image/cards_back.png", "image/cards/none/panacea.jpg", "image/cards_front_2.png",
                             "image/cards_rarity_1.png", "image/cards_ctype6.png"})
      platform::newImage(g, path);
    auto name = newOutlinedText(g, get_name(rec.str(k::tag)), 0, -118, mainFont(), 26, Colour{}, Colour::grey(0));
    (void)name;
    auto text = tavikText().newText(getCardDesc(rec), 148, 18, false, true);
    g->insert(text);
    // Half of the 148 text width to the left, which centres the rule text on the card.
    text->x = -74;
    text->y = 40;
  }

  void rename() {
    if (!state.work || !state.result) return;
    double x = 0, y = 0;
    previewGroup->localToContent(0, 0, x, y);
    double fx = 0, fy = 0;
    // The field belongs to facemc, so the preview's centre is converted to that layer, slightly
    // raised to sit over the card's name.
    facemc->contentToLocal(x, y - 2 * U(), fx, fy);
    std::weak_ptr<Forge> weak = shared_from_this();
    renameField = newNativeText(facemc, fx, fy, 80 * U(), 13 * U(), [weak](const std::string& text) {
      auto self = weak.lock();
      if (self && self->alive()) self->named(cleanForgeName(text));
    }, false);
    // The limit comes from kForgeNameBytes. The banned characters have a meaning in file paths.
    renameField->maxsymbols = kForgeNameBytes;
    renameField->baned = {".", "/", "\\"};
    if (auto f = renameField->get()) {
      f->setText(state.work->name());
      f->focus();
    }
  }
  NativeTextRef renameField;

  void named(const std::string& text) {
    // An empty or unchanged name does nothing, so confirming the field without typing costs no
    // redraw and no name check.
    if (!state.work || text.empty() || text == state.work->name()) return;
    if (forgeNameTaken(text, *state.forged)) {
      show_msg("this name already taken");
      return;
    }
    // The name must be set before redraw, which makes the result with it. The optional checkName
    // hook comes last, when the screen is already up to date.
    state.work->setName(text);
    registerForgeName(text);
    redraw();
    if (forgeShared().checkName) forgeShared().checkName(text);
  }

  void tapBuild() {
    if (!state.work || !state.result) return;
    ForgeWork& w = *state.work;
    // Everything that can stop the build is tested before the question is asked, and each refusal
    // has its own message.
    switch (forgeBuildCheck(w, *state.result, *state.forged)) {
      case ForgeRefusal::NameTaken: show_msg("this name already taken"); return;
      case ForgeRefusal::TooFewHammers: show_msg(shortage("hammers")); return;
      case ForgeRefusal::NoCards: show_msg(shortage("cards")); return;
      case ForgeRefusal::BeltFull: show_msg(get_txt("too_much_potions")); return;
      case ForgeRefusal::None: break;
    }
    std::vector<std::string> lines = {get_txt("confirm")};
    // Names each source card, since all of them are lost with the build.
    for (const ConstTableRef& s : w.sources()) lines.push_back(get_txt("destroy") + ": " + s->str(k::tag));
    bool boil = w.kind() == ForgeKind::Potion;
    lines.push_back(get_txt(boil ? "boil" : "build") + ": " + w.name());
    lines.push_back("");
    lines.push_back(get_txt("cost") + ": %y%" + std::to_string(w.price(*state.result)) + "%y% " + get_txt("hammers"));
    show_wnd_question(facemc, lines, guarded([](Forge& self) { self.buildNow(); }), [] {});
  }

  void buildNow() {
    ForgeWork& w = *state.work;
    // A reference of its own keeps the record alive for the share hook, which runs after show_map
    // has started the scene change.
    TableRef result = state.result;
    // Checked again because the answer comes later than the question. If the build is no longer
    // possible, nothing is spent and the screen stays.
    if (forgeBuildCheck(w, *result, *state.forged) != ForgeRefusal::None) return;
    // A potion is not a forged card, so it is neither saved in that list nor shared.
    if (w.kind() == ForgeKind::Potion) {
      forgeBoil(w, result);
      show_map();
      return;
    }
    // The merge comes before the save because it is given the forged list that is then written.
    // Sharing is optional and waits until the result is stored.
    forgeMerge(w, result, *state.forged);
    saveForgedCards(state.forged);
    show_map();
    if (forgeShared().share) forgeShared().share(result);
  }

  void browse() {
    clearWork();
    // With no browser installed the work area just stays empty.
    if (!forgeBrowser()) return;
    ForgeBrowse b;
    b.work = work;
    b.face = face.get();
    // Points into the state, which clearWork leaves alone, so a second opening in the same visit
    // finds what the first one left. The ForgeBrowse itself is local to this call: a browser must
    // copy what it needs later.
    b.visit = &state.browser;
    b.addButton = [weak = weak_from_this()](const BtnRef& btn) {
      if (auto self = weak.lock()) self->addButton(btn);
    };
    forgeBrowser()(b);
  }

  void tapExit() {
    // The first tap only turns the button's text into a question; the second one leaves.
    if (!exitAsked) {
      exitAsked = true;
      exit.setText(get_txt("question_exit"), 66 * U());
      return;
    }
    show_map();
  }

  void build(const LocalGroupRef& sc) {
    // Set first, because addButton and the guarded callbacks reach the scene through it.
    scene = sc;
    coverBackground(sc, "image/background/blacksmith.jpg", 0.4);
    gamemc = platform::newGroup(sc);
    facemc = platform::newGroup(sc);
    face = std::make_shared<PointFace>(facemc, sc->buttons);
    hammers();
    state.forged = loadForgedCards();

    // The hammer bar after the top bar's own.
    auto bar = face->addChainedBar(52 * U());
    auto pic = platform::newImage(bar, "image/hammers.png");
    if (pic) {
      pic->setScale(U() / 4);
      pic->x = -26 * U() + pic->contentWidth() / 2 + 2 * U();
    }
    state.hammerCount = platform::newText(bar, "", 24 * U(), 0, mainFont(), 12 * U());
    state.hammerCount->anchorX = 1;
    refreshHammers();

    // Shrinks in steps of 0.01 until five columns of 130 fit the width less 20 units and a height
    // of 180 fits less 80. For 1280 by 720 with U() = 2 it goes from 4 down to about 1.90, where
    // five columns take 1235 of the 1240 pixels.
    thisScale = 2 * U();
    while (thisScale > 0.1 &&
           ((contentW - 20 * U()) / 5 < 130 * thisScale || contentH - 80 * U() < 180 * thisScale))
      thisScale -= 0.01;
    // The width left beside the five columns; in the same example 1280 - 1235 - 20 = 25. The limit
    // below would allow 43, so 25 stays.
    margin = std::max(0.0, contentW - 5 * 130 * thisScale - 10 * U());
    // The slots and the preview must stay inside the window.
    margin = std::min(margin, std::max(0.0, (contentW / 2 - 130 * thisScale * 2 - 30 * U()) / 2));
    work = platform::newGroup(facemc);

    double y = contentH - 30 * U();
    // dx is the distance from the right edge in units. The calls are 80 apart with bars 70 wide,
    // which leaves gaps of 10. Longer translations are fitted into 66.
    auto row = [&](const char* id, const char* hint, double dx, std::function<void()> act) {
      BarButton b = addBarButton(facemc, facemc, sc->buttons, get_txt(id), contentW - dx * U(), y, 70, 15, std::move(act));
      fitTextFildByW(b.text, 66 * U(), 15 * U());
      if (hint) b.btn->hint = get_txt(hint);
      return b;
    };
    destroyBtn = row("destroy", "forge_destroy_hint", 380, guarded([](Forge& self) { self.destroy(); }));
    state.destroy = destroyBtn.btn;
    // A sandbox run cannot destroy cards, so the button is made and then hidden.
    if (login_obj()->boolean(k::sandbox)) destroyBtn.group->isVisible = false;
    state.boiler = row("boiler", "forge_boiler_hint", 300, guarded([](Forge& self) { self.openWork(ForgeKind::Potion); })).btn;
    state.merge = row("merge", "forge_merge_hint", 220, guarded([](Forge& self) { self.openWork(ForgeKind::Card); })).btn;
    state.build = row("build", "forge_build_hint", 140, guarded([](Forge& self) { self.browse(); })).btn;
    // The whole bar is kept, not just its button, because tapExit changes its text.
    exit = row(">>>", nullptr, 60, guarded([](Forge& self) { self.tapExit(); }));
    state.exit = exit.btn;
  }
};

// The Forge must already be in a shared pointer when build runs, since its callbacks are made from
// weak references to itself. Escape goes to the map at once, without the question the exit button
// asks.
LocalGroupRef buildForge() {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "forge";
  auto forge = std::make_shared<Forge>();
  forge->build(scene);
  scene->data = forge;
  scene->actEscape = [] { show_map(); };
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace

// Empty until a browser is assigned through the returned reference. The local static is created on
// first use, so it can be set from start-up code in any order.
std::function<void(ForgeBrowse&)>& forgeBrowser() {
  static std::function<void(ForgeBrowse&)> browser;
  return browser;
}

// Null for a scene that holds other data. The Forge type is private to this file, so callers see
// only its state part.
ForgeScene* forgeScene(const LocalGroup& scene) {
  auto f = std::any_cast<std::shared_ptr<Forge>>(&scene.data);
  return f && *f ? &(*f)->state : nullptr;
}

void registerForgeScreen() {
  // The scene's parameters are ignored: the forge reads the current run and profile instead.
  director().registerScreen("src/screenForge", [](const Value&) { return buildForge(); });
}

}  // namespace vm
