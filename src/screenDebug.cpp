/*
 * Builds the scene in which a player describes a problem, uploads the current save with it and
 * reopens saves listed from the database. Upload, listing and deletion are asynchronous, and their
 * callbacks hold the screen weakly and check that it is still shown before touching its row. An
 * upload that gets past its checks, or a deletion, leads back to rebuildRow, which empties the row
 * and asks for the list again. A counter raised by each rebuild lets the row ignore answers to
 * older requests.
 */
#include "src/screenDebug.h"

#include <algorithm>
#include <array>

#include "content/keys.h"
#include "core/bug_report.h"
#include "core/main.h"
#include "core/packs.h"
#include "core/scenes.h"
#include "core/scores.h"
#include "framework/firebase.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "src/injectScrGUI.h"
#include "src/screenKit.h"
#include "src/screenStart.h"

namespace vm {

namespace {

constexpr const char* kFrame = "image/gui/frame_wood_2.png";
constexpr double kFramePixels = 36;  // the frame's size in design units
// Design units, multiplied by scaleGraphics at use. Items start at 60, 120, 180 and so on, so a
// frame of 36 leaves a gap of 24 before the next one.
constexpr double kRowY = 200, kItemStep = 60;
// Measured from the item's top: the seven lines of a save start at 30, 42 and so on down to 102.
constexpr double kLineTop = 30, kLineStep = 12, kLineSize = 10, kLineWidth = 60;

// The head of the hero of a class ("" when no hero has that class).
std::string headOf(const std::string& heroClass) {
  if (TableRef list = heroes())
    for (const Value& h : list->items())
      if (const Table* t = h.tablePtr(); t && t->str(k::class_) == heroClass)
        return "image/heads/" + t->str(k::scin) + ".png";
  return "";
}

// The wooden frame with a head inside, both in crisp pixels at the GUI
// scale, in a group at (x, y).
platform::GroupRef framedHead(const platform::GroupRef& parent, const std::string& head, double x, double y) {
  // The frame is made before the head because callers brighten child(0) as the frame. An empty
  // head leaves a bare frame that still works as a button.
  double s = scaleGraphics;
  auto g = platform::newGroup(parent);
  g->x = x;
  g->y = y;
  pixelArtOn();
  if (auto f = platform::newImage(g, kFrame)) f->setScale(s);
  if (!head.empty())
    if (auto h = platform::newImage(g, head)) h->setScale(s);
  pixelArtOff();
  return g;
}

// May return null, so each caller checks the result before making a request.
std::shared_ptr<Firebase> savesDb() {
  auto db = database("forge");
  if (!db) log("bug report: no address of the shared-cards database is set");
  return db;
}

}  // namespace

DebugScreen* debugScreenOf(const LocalGroup& scene) {
  // The pointer form of any_cast gives null instead of throwing when the scene's data holds
  // another type, so this can be asked of any scene.
  auto* p = std::any_cast<std::shared_ptr<DebugScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

// Null once the scene is destroyed or marked dead, even if a callback still holds the screen
// itself.
std::shared_ptr<DebugScreen> DebugScreen::shown() const {
  auto sc = scene.lock();
  return sc && !sc->dead ? self.lock() : nullptr;
}

void DebugScreen::upload() {
  auto f = field ? field->get() : nullptr;
  if (!f) return;
  UploadPlan plan = planSaveUpload(f->text(), chosenHero());
  // Here the prompt replaces the field's text; the other refusals leave what was typed and show
  // the plan's toast.
  if (plan.check == UploadCheck::Prompt) {
    f->setText(kProblemPrompt);
    return;
  }
  if (plan.check != UploadCheck::Ready) {
    show_msg(plan.toast);
    return;
  }
  auto db = savesDb();
  if (!db) {
    log("Network error!");
    show_msg(get_txt(kOnlineNeeded));
    rebuildRow();
    return;
  }
  // The upload's toasts come also after the screen has closed; the row
  // is only rebuilt while it is shown.
  uploadSave(*db, plan.record, [db, me = self](UploadOutcome o) {
    auto st = me.lock();
    if (st && st->shown() && o != UploadOutcome::NoKey) st->rebuildRow();
  });
}

void DebugScreen::rebuildRow() {
  if (!row) return;
  // Undoes any sideways drag, so a new list starts from its first item.
  row->x = 0;
  cleanGroup(row);
  items.clear();
  // Raised before the database check, so even a rebuild that ends in a message outdates the
  // requests before it. If request 4 answers after rebuild 5, its ask of 4 differs from listing
  // and the answer is dropped.
  int ask = ++listing;
  auto db = savesDb();
  if (!db) {
    showTrouble(kOnlineNeeded);
    return;
  }
  fetchSaves(
      *db,
      [db, me = self, ask](const std::optional<Value>& answer) {
        auto st = me.lock();
        // A later rebuild asked again: its answer fills the row.
        if (!st || !st->shown() || ask != st->listing || !answer) return;
        st->fillRow(*answer);
      },
      [me = self, ask] {
        auto st = me.lock();
        if (st && st->shown() && ask == st->listing) st->showTrouble(kOnlineSilent);
      });
}

void DebugScreen::showTrouble(const char* textId) {
  if (!row) return;
  double s = scaleGraphics;
  // The wrap width leaves a margin of 40 design units on both sides.
  platform::newText(row, get_txt(textId), 40 * s, 0, mainFont(), 12 * s, platform::contentWidth() - 80 * s);
}

void DebugScreen::fillRow(const Value& answer) {
  auto sc = scene.lock();
  if (!sc) return;
  double s = scaleGraphics;
  bool simulator = simulatorEnvironment();
  int i = 0;
  for (ListedSave& listed : listedSaves(answer, simulator, scorePlayerName())) {
    // Counted up before use, so the first save stands one step in, at 60 design units, not at the
    // row's edge.
    ++i;
    Item item;
    item.key = listed.key;
    item.record = listed.record;
    item.group = framedHead(row, headOf(listed.record->str(k::class_)), kItemStep * i * s, 0);
    std::array<std::string, 7> lines = savedLines(*listed.record);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      auto t = platform::newText(item.group, lines[n], 0, (kLineTop + kLineStep * static_cast<double>(n)) * s,
                                 mainFont(), kLineSize * s);
      fitTextFildByW(t, kLineWidth * s);
      item.lines.push_back(t);
    }
    BtnRef b = newBtn(item.group);
    // The press area is the size of the frame; the text lines below it don't widen it.
    b->w = b->h = kFramePixels * s;
    b->hint = savedHint(*listed.record);
    addOverOutBrightness(b, item.group->child(0));
    TableRef record = listed.record;
    // The button keeps its own reference to the record, since the loop's entry is gone by the time
    // of a press. The map opens only if the save did.
    b->onAct([record] {
      if (openListedSave(*record, simulatorEnvironment())) show_map();
    });
    sc->buttons->push_back(b);
    item.btn = b;
    // Needs the item's key, record and group, so it must come before the item is moved into the
    // list.
    if (simulator) item.minus = minusButton(*sc, item);
    items.push_back(std::move(item));
  }
}

// The developer's delete beside a listed save: the row goes, the upload
// is deleted, then the row is asked for again.
BtnRef DebugScreen::minusButton(LocalGroup& sc, const Item& item) {
  double s = scaleGraphics;
  auto m = platform::newGroup(item.group);
  m->x = 16 * s;
  m->y = -16 * s;
  if (auto img = platform::newImage(m, "image/gui/btnMinus.png")) {
    img->setScale(s / 3);
    // A red tint marks the saves whose record carries a problem.
    if (item.record->get(k::problem).truthy()) img->setFillColor(1, 0.35f, 0.35f);
  }
  BtnRef mb = newBtn(m);
  mb->w = mb->h = 20 * s;
  mb->hint = get_txt("remove");
  addOverOutBrightness(mb, m);
  // The key is copied because the item it came from is destroyed by items.clear() below, before
  // the key is used.
  mb->onAct([me = self, key = item.key] {
    auto st = me.lock();
    if (!st || !st->shown()) return;
    cleanGroup(st->row);
    st->items.clear();
    auto d = savesDb();
    if (!d) return;
    deleteUploadedSave(*d, key, [d, me] {
      if (auto again = me.lock(); again && again->shown()) again->rebuildRow();
    });
  });
  sc.buttons->push_back(mb);
  return mb;
}

LocalGroupRef newScreenDebug(const Value&) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "debug";
  auto st = std::make_shared<DebugScreen>();
  // The scene owns the screen through data, while the screen's links to the scene and to itself
  // are weak, so no ownership cycle keeps them alive. Both links must be set before rebuildRow,
  // whose callbacks rely on them.
  scene->data = st;
  st->scene = scene;
  st->self = st;
  double s = scaleGraphics, W = contentW;
  platform::GroupRef g = scene;

  coverPicture(g, "image/background/book.jpg", 0.4);

  st->instruction = platform::newText(
      g, "Write about your problem and then hit button on left to upload your save for debuggin", 70 * s, 45 * s,
      mainFont(), 12 * s);
  st->instruction->anchorX = 0;

  // The field keeps its text until the screen goes; what it deletes and
  // how long a problem may be are the upload's own rules.
  st->field = newNativeText(g, 70 * s + (W - 120 * s) / 2, 70 * s, W - 120 * s, 20 * s, [](const std::string&) {},
                            true);
  st->field->baned = problemBannedTexts();
  st->field->maxsymbols = kProblemMaxBytes;
  if (auto f = st->field->get()) f->setFontSize(12 * s);

  ConstTableRef hero = chosenHero();
  std::string head = hero ? "image/heads/" + hero->str(k::scin) + ".png" : "";
  auto up = framedHead(g, head, 40 * s, 60 * s);
  st->uploadBtn = newBtn(up);
  st->uploadBtn->w = st->uploadBtn->h = kFramePixels * s;
  st->uploadBtn->hint = get_txt("upload");
  addOverOutBrightness(st->uploadBtn, up->child(0));
  st->uploadBtn->onAct([me = std::weak_ptr<DebugScreen>(st)] {
    if (auto d = me.lock(); d && d->shown()) d->upload();
  });
  scene->buttons->push_back(st->uploadBtn);

  st->row = platform::newGroup(g);
  st->row->y = kRowY * s;

  // Shared by the corner button and the escape action, so both leave the same way.
  auto leave = [] { show_start(); };
  st->exitBtn = cornerExitButton(g, W - 20 * s, 20 * s, leave);
  scene->buttons->push_back(st->exitBtn);
  scene->actEscape = leave;
  scene->removeAll = [] {};

  // A drag moves the row sideways by the pointer's motion, without bounds.
  auto lastX = std::make_shared<std::optional<double>>();
  std::weak_ptr<platform::Group> row = st->row;
  // lastX is shared so that copies of the listener see one drag, and it is empty between drags, so
  // a move without a start does nothing. A touch begun at 300 and moved to 280 shifts the row by
  // -20. Returning false leaves the touch unclaimed.
  scene->addTouchListener([lastX, row](platform::Event& e) {
    auto r = row.lock();
    if (!r) return false;
    if (e.phase == "began") {
      *lastX = e.x;
    } else if (e.phase == "moved" && *lastX) {
      r->x += e.x - **lastX;
      *lastX = e.x;
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      lastX->reset();
    }
    return false;
  });

  inject(scene, scene->buttons);
  st->rebuildRow();
  return scene;
}

}  // namespace vm
