/*
 * Gives a run its cheat and sandbox tools: deck buttons along the bottom and shortcut items near
 * the right edge, which open cards, relics, events and scenes through the game's own functions. A
 * tool opens either a card choice, handed to the face, or a list window drawn here, or it shows a
 * scene directly. The shared state is the control layer's window slot: while it holds a window,
 * the buttons are disabled and the list openers return at once. The callbacks keep bare pointers
 * to the tools and the face, so both must live as long as the buttons can be pressed.
 */
#include "src/mapSandbox.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_events.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/action_text.h"
#include "core/cloud.h"
#include "core/deck.h"
#include "core/main.h"
#include "core/question.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "framework/tavikXML.h"
#include "platform/events.h"
#include "platform/text.h"

namespace vm {

namespace {

const Colour kWhite{1, 1, 1};
const Colour kBlack{0, 0, 0};
const Colour kGold{237 / 255.f, 198 / 255.f, 80 / 255.f};

// The mark is set at creation, so a list that nothing is pushed to carries it as well.
TableRef newList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

// Keeps the vector's order. An empty vector gives an empty list, not null.
TableRef listOf(const std::vector<TableRef>& cards) {
  TableRef list = newList();
  for (const TableRef& c : cards) list->push(c);
  return list;
}

// A run copy of every catalogue card of a class, in catalogue order.
TableRef catalogueCardsOf(const std::string& cls) {
  // Entries that are no tables are skipped, and a missing catalogue gives an empty list, which
  // openPick answers with its toast. Copies are listed because the catalogue itself is read-only
  // here.
  std::vector<TableRef> out;
  if (ConstTableRef all = cards())
    for (const Value& v : all->items())
      if (const Table* c = v.tablePtr(); c && c->str(k::class_) == cls) out.push_back(copyCardForRun(*c));
  return listOf(out);
}

// The deck's own records (by identity) that pass a filter.
TableRef deckCards(bool upgradeableOnly) {
  std::vector<TableRef> out;
  if (TableRef deck = login_obj()->tbl(k::deck))
    for (const Value& v : deck->items()) {
      // The deck's own handle is needed rather than a copy, because upgrading and removing act on
      // the record that the window hands back.
      TableRef c = deck->writableRef(v);
      if (c && (!upgradeableOnly || canUpgrade(*c))) out.push_back(c);
    }
  return listOf(out);
}

// A map point made by hand for the show_ functions, marked `cheat` to tell it from a point of the
// map.
TableRef point(const std::string& ptype, int lvl) {
  TableRef p = Table::make();
  p->set(k::ptype, ptype);
  p->set(k::lvl, lvl);
  p->set(k::cheat, true);
  return p;
}

}  // namespace

// The same condition as the early return of addSandboxTools; change both together.
bool sandboxToolsShown(const Table& run) { return build().options_cheats || run.flag(k::sandbox); }

// Asks the slot and not the member `window`, so a window that something else put into the same
// slot blocks the tools too.
bool SandboxTools::windowOpen() const { return facemc && windowSlot(*facemc).open() != nullptr; }

// The member is emptied before close() runs, so a nested call finds no window and does not close
// it twice; the local reference keeps the window alive meanwhile. Without a window, only the grid
// and the cells are dropped.
void SandboxTools::closeWindow() {
  if (window) {
    ModalRef w = window;
    window = nullptr;
    w->close();
  }
  grid = nullptr;
  cells.clear();
}

// Opens a card choice from (sx, sy), or says there is nothing to choose.
void SandboxTools::openPick(CardPick pick, double sx, double sy) {
  // Both null and empty lists end here with a toast, so no window opens without cards. An open
  // window is not checked for; the deck buttons' disabledFn does that.
  if (!pick.list || pick.list->size() == 0) {
    face->toast(get_txt("nothing_to_pick_from"));
    return;
  }
  pick.sx = sx;
  pick.sy = sy;
  if (!face->openCardPick(std::move(pick))) log("sandbox: no card window here");
}

void SandboxTools::pickToAdd(const std::string& cls, double sx, double sy) {
  CardPick pick;
  pick.list = catalogueCardsOf(cls);
  // Only the face is captured, so the choice does not depend on this object, but the face must
  // outlive the window.
  QuestFace* f = face;
  // The catalogue's card enters the deck through the deck's rules (a new
  // copy, its unlock mark), not the copy the window showed.
  pick.onPick = [f](const TableRef& card, DeckCardView*) {
    if (card && addCard(card->str(k::tag))) f->deckSizeRefresh();
  };
  openPick(std::move(pick), sx, sy);
}

void SandboxTools::pickToUpgrade(double sx, double sy) {
  CardPick pick;
  // Just the cards that canUpgrade accepts are offered; with none in the deck, openPick shows its
  // toast instead.
  pick.list = deckCards(true);
  pick.upgradeable = true;
  pick.onPick = [](const TableRef& card, DeckCardView* view) {
    if (card) upgradeCard(card, view);
  };
  openPick(std::move(pick), sx, sy);
}

void SandboxTools::pickToRemove(double sx, double sy) {
  CardPick pick;
  pick.list = deckCards(false);
  QuestFace* f = face;
  // The very record picked goes, never an equal one.
  pick.onPick = [f](const TableRef& card, DeckCardView*) {
    // The size display is refreshed only when a card really left the deck.
    if (removeCardObj(card)) f->deckSizeRefresh();
  };
  openPick(std::move(pick), sx, sy);
}

namespace {

// The j-th cell (from 0) of a list window's grid: columns fill the width
// between two margins of `left`, rows start 50 units down.
platform::GroupRef gridCell(const platform::GroupRef& grid, int j, double left, double stepX, double stepY) {
  double s = scaleGraphics;
  // One column stands on the left margin itself, hence the + 1. With a content width of 480 units,
  // margin 20 and step 32: 440 / 32 = 13.75, floored to 13, gives 14 columns, so cell 14 starts
  // the second row. The content must be at least two margins wide, or the count can reach 0 and
  // the divisions below fail.
  int columns = static_cast<int>(std::floor((contentW - 2 * left) / stepX)) + 1;
  auto cell = platform::newGroup(grid);
  cell->x = left + (j % columns) * stepX;
  cell->y = 50 * s + (j / columns) * stepY;
  return cell;
}

// A window of the control layer's slot: a dark cover at 0.85 and a grid.
ModalRef openListWindow(SandboxTools& t, const std::string& title) {
  // Fills t.window, t.grid and the slot; the caller then adds its cells to the grid and its
  // buttons to the window.
  double s = scaleGraphics;
  ModalRef w = openModal(0.85);
  t.window = w;
  t.grid = platform::newGroup(w->group);
  t.cells.clear();
  newOutlinedText(w->group, title, contentW / 2, 22 * s, mainFont(), 12 * s, kWhite, kBlack);
  WindowSlot& slot = windowSlot(*t.facemc);
  slot.wnd = w->group;
  SandboxTools* self = &t;
  // Weak, because the window owns the callbacks that use it: a strong reference would be a cycle
  // that keeps it alive.
  std::weak_ptr<ModalWindow> weak = w;
  w->actEscape = [self, weak] {
    // Closes only while this is still the tools' current window, so a late key press on an old one
    // cannot close its successor.
    if (auto m = weak.lock(); m && self->window == m) self->closeWindow();
  };
  w->actRight = w->actEscape;
  platform::GroupRef layer = t.facemc;
  w->onClose = [layer, weak] {
    WindowSlot& sl = windowSlot(*layer);
    // The slot is emptied only if it still holds this window's group; a window placed there since
    // stays registered.
    if (auto m = weak.lock(); m && sl.open() == m->group) sl.wnd.reset();
  };
  // The wheel moves the grid.
  platform::GroupRef grid = t.grid;
  // Half the scale per wheel unit: a dy of 10 at scale 2 moves the grid up by 10 pixels.
  w->onScroll = [grid](double dy) { grid->y += -dy * scaleGraphics / 2; };
  return w;
}

}  // namespace

void SandboxTools::openRelicList() {
  if (windowOpen()) return;
  double s = scaleGraphics, H = contentH;
  ConstTableRef list = relics();
  std::string title = "relics: " + std::to_string(list ? list->size() : 0);
  // The run's tags are a table whose field names are the tags; the values are not shown. Two
  // fields "a" and "b" give ", tags: a, b".
  if (ConstTableRef tags = login_obj()->tbl(k::tags); tags && tags->fieldCount() > 0) {
    std::string joined;
    for (const auto& [key, v] : tags->fields()) joined += (joined.empty() ? "" : ", ") + key.str();
    title += ", tags: " + joined;
  }
  ModalRef w = openListWindow(*this, title);
  // Dragging on the dark cover moves the grid with the pointer.
  platform::GroupRef g = grid;
  // Held on the heap, so the position stored at one event is there for the next.
  auto lastY = std::make_shared<double>(0);
  w->cover->addTouchListener([g, lastY](platform::Event& e) {
    if (e.phase == "began") *lastY = e.y;
    else if (e.phase == "moved") {
      // Moves by the step since the last event: a press at 100 followed by moves to 130 and 145
      // shifts the grid by 30, then 15.
      g->y += e.y - *lastY;
      *lastY = e.y;
    }
    return true;
  });
  // Created after the grid, so the hint texts are drawn over the cells.
  auto info = platform::newGroup(w->group);
  int j = 0;
  SandboxTools* self = this;
  if (list)
    for (const Value& v : list->items()) {
      ConstTableRef relic = v.asTable();
      if (!relic) continue;
      // The index advances only for entries that are drawn, so a skipped one leaves no gap.
      auto cell = gridCell(grid, j++, 20 * s, 32 * s, 62 * s);
      // A relic without a `scin`, or with a nil one, uses picture 100. The same text later looks
      // up the art's entry.
      const Value* scin = relic->find(k::scin);
      std::string icon = scin && !scin->isNil() ? scin->toDisplay() : "100";
      if (auto pic = platform::newImage(cell, "image/arts/item_" + icon + ".png")) pic->setScale(s / 2);
      BtnRef b = newBtn(cell);
      b->w = 30 * s;
      b->h = 30 * s;
      std::string tag = relic->str(k::tag);
      // Weak, so the hover callbacks keep neither group alive and do nothing once one is gone.
      std::weak_ptr<platform::Group> weakInfo = info, weakCell = cell;
      b->onOver = [relic, icon, weakInfo, weakCell, s, H] {
        auto in = weakInfo.lock();
        auto c = weakCell.lock();
        if (!in || !c) return;
        // Cleared first, so one relic's texts replace another's even if no onOut came between.
        in->removeAllChildren();
        std::string name = getRelicName(*relic) + " (" + relic->get(k::rarity).toDisplay() + ")";
        if (TableRef art = get_xml_by_attr(arts_xml(), "type", icon))
          if (TableRef props = art->tbl(k::properties); props && props->has(k::tag))
            name += " / " + get_name(props->str(k::tag));
        if (relic->has(k::lbl)) name += " (" + relic->str(k::lbl) + ")";
        double cx = 0, cy = 0;
        // Asked at each hover, because the grid may have been scrolled since the cell was placed.
        c->localToContent(0, 0, cx, cy);
        // The texts lie 26 and 42 units below the cell, but no lower than 30 and 12 above the
        // bottom edge. With a height of 320 units, a cell at 100 gives 126 and 142; one at 300
        // gives 290 and 308.
        double y1 = std::min(cy + 26 * s, H - 30 * s), y2 = std::min(cy + 42 * s, H - 12 * s);
        auto t1 = platform::newText(in, name, cx, y1, mainFont(), 12 * s);
        t1->setFillColor(kGold.r, kGold.g, kGold.b);
        platform::newText(in, getRelicDesc(*relic).text, cx, y2, mainFont(), 10 * s);
        for (int i = 0; i < in->numChildren(); ++i) {
          // kept inside the screen
          auto o = in->children()[static_cast<std::size_t>(i)];
          double half = o->contentWidth() / 2;
          // The text is centred on x, so half its width is the least distance from either edge. A
          // text wider than the screen would turn the bounds around, which clamp does not allow;
          // max makes them equal and the text starts at the left edge.
          o->x = std::clamp<double>(o->x, half, std::max(half, contentW - half));
        }
      };
      b->onOut = [weakInfo] {
        if (auto in = weakInfo.lock()) in->removeAllChildren();
      };
      // Closing comes last: it drops the cells, this button among them, and no capture is read
      // after it.
      b->onAct([self, tag] {
        addRelic(tag, self->face);
        self->face->refreshRelics();
        self->closeWindow();
      });
      w->buttons->push_back(b);
      cells.push_back(b);
    }
}

void SandboxTools::openEventList() {
  if (windowOpen()) return;
  double s = scaleGraphics;
  ConstTableRef list = events();
  ModalRef w = openListWindow(*this, "events: " + std::to_string(list ? list->size() : 0));
  int j = 0;
  SandboxTools* self = this;
  if (list)
    for (const Value& v : list->items()) {
      ConstTableRef event = v.asTable();
      if (!event) continue;
      auto cell = gridCell(grid, j++, 80 * s, 120 * s, 60 * s);
      std::string tag = event->str(k::tag);
      OutlinedTextRef line =
          newOutlinedText(cell, tag + " (" + event->get(k::lvl).toDisplay() + ")", 0, 0, mainFont(), 10 * s, kWhite, kBlack);
      // Options are stacked 12 units apart below the title: four of them take 12 to 48 of the
      // 60-unit row.
      double oy = 12 * s;
      if (ConstTableRef options = event->tbl(k::actions))
        for (const Value& o : options->items())
          if (const Table* opt = o.tablePtr()) {
            newOutlinedText(cell, opt->str(k::txt), 0, oy, mainFont(), 8 * s, kWhite, kBlack);
            oy += 12 * s;
          }
      BtnRef b = newBtn(cell);
      b->w = 60 * s;
      b->h = 30 * s;
      std::weak_ptr<OutlinedText> weakLine = line;
      b->onOver = [weakLine] {
        if (auto l = weakLine.lock()) l->setTextColor(0.7f, 1, 0.7f);
      };
      b->onOut = [weakLine] {
        if (auto l = weakLine.lock()) l->setTextColor(1, 1, 1);
      };
      b->onAct([self, tag] {
        handleEvent(k::quest, self->face);
        // The level is taken off again below, so the point carries the event's tag but no level.
        TableRef p = point("quest", 0);
        p->remove(k::lvl);
        p->set(k::tag, tag);
        // Closed before the event is shown, so the list does not stay open over it. The point is a
        // local and outlasts the button's captures.
        self->closeWindow();
        show_event(p, nullptr);
      });
      w->buttons->push_back(b);
      cells.push_back(b);
    }
  // In debug builds, each opening of the list also writes the export.
  if (build().options_debug) saveFile("events.tvs", eventListExport(), Dir::Documents);
}

// Per event: a line with the tag and, if there is one, a tab and the message; then a line per
// option; then an empty line. An option "drink" with the phrases "a" and "b" becomes "drink", a
// tab and "a, b"; without phrases the tab still stands.
std::string eventListExport() {
  std::string out;
  const std::string nl = "\r\n";
  if (ConstTableRef list = events())
    for (const Value& v : list->items()) {
      const Table* event = v.tablePtr();
      if (!event) continue;
      out += event->str(k::tag);
      if (event->has(k::msg)) out += "\t" + event->str(k::msg);
      out += nl;
      if (ConstTableRef options = event->tbl(k::actions))
        for (const Value& o : options->items())
          if (const Table* opt = o.tablePtr()) {
            std::vector<std::string> phrases;
            handleOneAction(*opt, phrases);
            std::string joined;
            for (const std::string& p : phrases) joined += (joined.empty() ? "" : ", ") + p;
            out += opt->str(k::txt) + "\t" + joined + nl;
          }
      out += nl;
    }
  return out;
}

// Returns null when neither cheats nor sandbox apply. Otherwise the caller must keep the result,
// since nothing made here holds a strong reference to it.
SandboxToolsRef addSandboxTools(const platform::GroupRef& facemc, const BtnList& buttons, QuestFace& face) {
  const Table& run = *login_obj();
  bool cheats = build().options_cheats;
  bool sandbox = run.flag(k::sandbox);
  if (!cheats && !sandbox) return nullptr;
  auto t = std::make_shared<SandboxTools>();
  t->facemc = facemc;
  t->buttons = buttons;
  t->face = &face;
  // A bare pointer, because the tools own these buttons: a shared reference in their callbacks
  // would be a cycle.
  SandboxTools* self = t.get();
  double s = scaleGraphics, W = contentW, H = contentH;
  auto windowOpen = [self]() -> Value { return Value(self->windowOpen()); };

  // The deck tools along the bottom.
  auto addDeckBtn = [&](double x, double y, const std::string& glyph, const std::string& label,
                        std::function<void(double, double)> act) {
    auto g = platform::newGroup(facemc);
    g->x = x;
    g->y = y;
    if (auto pic = platform::newImage(g, "image/deck.png")) pic->setScale(s / 8);
    OutlinedTextRef text = newOutlinedText(g, glyph, 0, 0, mainFont(), 18 * s, kWhite, kBlack);
    BtnRef b = newBtn(g);
    b->w = 30 * s;
    b->h = 40 * s;
    b->hint = "cheat: " + label;
    std::weak_ptr<OutlinedText> weakText = text;
    b->onOver = [weakText] {
      if (auto tx = weakText.lock()) tx->setTextColor(0, 1, 0);
    };
    b->onOut = [weakText] {
      if (auto tx = weakText.lock()) tx->setTextColor(1, 1, 1);
    };
    b->disabledFn = windowOpen;
    // Passes the button's own position on, from which a card choice opens.
    b->onAct([act = std::move(act), x, y] { act(x, y); });
    buttons->push_back(b);
    t->deckTools.push_back(b);
    return b;
  };
  double y = H - 44 * s;
  std::string cls = run.str(k::class_);
  addDeckBtn(36 * s, y, "e", get_txt("events"), [self](double, double) { self->openEventList(); });
  addDeckBtn(72 * s, y, "r", get_txt("items"), [self](double, double) { self->openRelicList(); });
  addDeckBtn(144 * s, y, "\u29BF", "add: " + cls, [self, cls](double x, double yy) { self->pickToAdd(cls, x, yy); });
  addDeckBtn(180 * s, y, "\u29BE", "add: colorless", [self](double x, double yy) { self->pickToAdd("none", x, yy); });
  addDeckBtn(216 * s, y, "\u03A9", "add: negative",
             [self](double x, double yy) { self->pickToAdd("negative", x, yy); });
  addDeckBtn(252 * s, y, "\u272A", get_txt("upgrade"), [self](double x, double yy) { self->pickToUpgrade(x, yy); });
  addDeckBtn(288 * s, y, "\u267B", get_txt("remove"), [self](double x, double yy) { self->pickToRemove(x, yy); });
  // The admin's upload writes into the shared database: cheat builds only.
  if (save_obj()->flag(VM_KEY("druid_admin")) && cheats)
    addDeckBtn(360 * s, y, "\U0001F589", get_txt("sync"), [](double, double) { uploadTempCards("druid"); });

  // The shortcut items.
  t->cheatsmc = platform::newGroup(facemc);
  // One title serves as picture name, text key of the hint and entry in itemTitles, so a new item
  // needs both a picture and a text under it.
  auto addCheatItems = [&](double x, double yy, const std::string& title, std::function<void()> act) {
    auto g = platform::newGroup(t->cheatsmc);
    g->x = x;
    g->y = yy;
    g->setScale(s / 2);
    platform::ImageRef pic = platform::newImage(g, "image/map/" + title + ".png");
    BtnRef b = newBtn(g);
    b->w = 30 * s;
    b->h = 30 * s;
    b->hint = get_txt(title);
    addOverOutBrightness(b, g);
    std::weak_ptr<platform::Group> weakItems = t->cheatsmc;
    // Items are also disabled while their group is hidden or gone, so an unseen one cannot be
    // pressed.
    b->disabledFn = [self, weakItems]() -> Value {
      auto items = weakItems.lock();
      return Value(self->windowOpen() || !items || !items->isVisible);
    };
    b->onAct([pic, act = std::move(act)] {
      if (pic) transitionBlink(pic);
      act();
    });
    buttons->push_back(b);
    t->items.push_back(b);
    t->itemTitles.push_back(title);
  };
  // The sandbox flag wins: a sandbox run in a cheat build gets these two items, not the longer
  // row.
  if (sandbox) {
    addCheatItems(W - 60 * s, H - 28 * s, "forge", [] { show_forge(); });
    addCheatItems(W - 30 * s, H - 28 * s, "destiny", [] { show_destiny(); });
  } else {
    newOutlinedText(t->cheatsmc, "cheats", W - 10 * s, H - 88 * s, mainFont(), 12 * s, kWhite, kBlack)->anchorX = 1;
    addCheatItems(W - 30 * s, H - 28 * s, "boss", [] {
      TableRef p = point("boss", 3);
      TableRef party = Table::make();
      party->set(k::tag, "Voruvava Zor");
      party->set(k::lvl, 3);
      party->set(k::achievement, 8);
      // The empty list must be in place first, as the loop fetches it from the party to push the
      // names. The repeated name is meant to give two entries.
      party->set(k::units, listOf({}));
      for (const char* u : {"Cultist", "Cultist", "Voruvava Zor"}) party->tbl(k::units)->push(std::string(u));
      p->set(k::party, party);
      show_battle(p);
    });
    addCheatItems(W - 70 * s, H - 28 * s, "battle", [] { show_battle(point("battle", 3)); });
    addCheatItems(W - 100 * s, H - 28 * s, "forge", [] { show_forge(); });
    addCheatItems(W - 130 * s, H - 28 * s, "shop", [] { show_shop(); });
    addCheatItems(W - 160 * s, H - 28 * s, "rest", [] { show_rest(); });
    addCheatItems(W - 190 * s, H - 28 * s, "treasure", [] { show_battle(point("treasure", 1)); });
    addCheatItems(W - 220 * s, H - 28 * s, "elite", [] { show_battle(point("elite", 1)); });
    addCheatItems(W - 90 * s, H - 60 * s, "warp", [] {
      TableRef map = login_obj()->tbl(k::map);
      // Goes one level up: from map level 2 to 3. Without a map, or a level in it, 1 is assumed,
      // which leads to 2.
      map_rebuild(static_cast<int>(map ? map->num(k::lvl, 1) : 1) + 1);
      show_map();
    });
    addCheatItems(W - 60 * s, H - 60 * s, "end", [] {
      // Set before the end screen is shown and the run saved, so both find the run marked as dead.
      login_obj()->set(k::dead, true);
      show_end();
      saveGame();
    });
    addCheatItems(W - 30 * s, H - 60 * s, "destiny", [] { show_destiny(); });
  }
  return t;
}

}  // namespace vm
