/*
 * Draws a leaderboard in a given panel and fills it from the online database or the local runs
 * file. Both sources end in handleScoresData, which collects and sorts the records into list;
 * refresh then clears the rows and calls drawRow for each record. Header taps fetch a new ranking,
 * while taps on a row's cells only filter the list already held. Callbacks hold the window weakly,
 * so the caller must keep the returned reference for as long as the window is to work.
 */
#include "src/injectScores.h"

#include <algorithm>
#include <utility>

#include "content/keys.h"
#include "core/packs.h"
#include "core/scores.h"
#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "framework/value_json.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vm {

namespace {

constexpr double kHeaderY = 18;   // below the panel's top edge
constexpr double kRowStep = 16;
constexpr double kTextSize = 12;
// Counted in bytes, so letters outside ASCII use up the limit sooner.
constexpr std::size_t kNameBytes = 12;
const Colour kOwnName{0.5f, 1.0f, 0.5f};

// The checked reads of a remote record.
std::optional<std::string> textOf(const Table& rec, const Key& key) {
  Value v = rec.get(key);
  if (!v.isString()) return std::nullopt;
  return v.asString();
}
// A missing or mistyped value leaves the cell empty, so it cannot be taken for a real 0.
std::string cellNumber(const Table& rec, const Key& key) {
  Value v = rec.get(key);
  return v.isNumber() ? formatNumber(v.asNumber()) : "";
}
// A record without the number sorts as 0, below every positive value, and still gets its row.
double sortValue(const Table& rec, const Key& key) {
  Value v = rec.get(key);
  return v.isNumber() ? v.asNumber() : 0;
}

// The head picture of the hero of a tag, or nothing.
std::optional<std::string> headPicture(const std::string& tag) {
  // The tag from the record is only compared; the path is made from the found hero's own scin. The
  // first hero with the tag decides, even when it has no picture.
  for (const Value& h : heroes()->items()) {
    const Table* hero = h.tablePtr();
    if (!hero || hero->str(k::tag) != tag) continue;
    std::string scin = hero->str(k::scin);
    if (!safeBuildId(scin)) return std::nullopt;
    std::string path = "image/heads/" + scin + ".png";
    if (platform::fileExists(path, platform::Dir::Resource)) return path;
    return std::nullopt;
  }
  return std::nullopt;
}

// x is in units from the panel's centre. Anchor 0 starts the text at x, 0.5 centres it and 1 ends
// it there: ranks end at -180 and names start at -170, so the gap of 10 holds for any number of
// digits.
platform::TextRef cellText(const platform::GroupRef& parent, const std::string& text, double x, double anchor,
                           const std::string& font = mainFont()) {
  double s = scaleGraphics;
  auto t = platform::newText(parent, text, x * s, 0, font, kTextSize * s);
  t->anchorX = anchor;
  return t;
}

// Null when the picture cannot be made; the rows then show text in its place.
platform::ImageRef cellPicture(const platform::GroupRef& parent, const std::string& path, double x,
                               double share = 0.5) {
  auto img = platform::newImage(parent, path);
  if (!img) return nullptr;
  img->x = x * scaleGraphics;
  img->setScale(share * scaleGraphics);
  return img;
}

}  // namespace

std::string scoreNameShown(const std::string& name) {
  // Twelve bytes pass unchanged; the thirteen of "abcdefghijklm" become "abcdefghijkl...".
  if (name.size() <= kNameBytes) return name;
  return utf8Prefix(name, kNameBytes) + "...";
}

// Build ids from remote records end up in file paths. With 1 to 24 letters, digits, underscores or
// hyphens there can be no dot or slash, so an id stays a single name inside its folder.
bool safeBuildId(const std::string& build) {
  if (build.empty() || build.size() > 24) return false;
  for (char c : build)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

ScoresWindowRef injectScores(const platform::GroupRef& panel, double w, double h, const BtnList& buttons,
                             DbPath path) {
  auto win = std::make_shared<ScoresWindow>();
  double s = scaleGraphics;
  win->panel_ = panel;
  win->buttons_ = buttons ? buttons : newBtnList();
  win->path_ = std::move(path);
  win->player_ = scorePlayerName();

  win->scorestxts = vm::newGroup(panel);
  win->scorestxts->y = -h / 2 + kHeaderY * s;
  // The rows hang in a clip band that starts under the header row and is
  // 22 units shorter than the panel; the band stays while the rows move.
  win->bandTop = kHeaderY * s / 2 + 1 * s;
  // At a scale of 1 and a height of 200 the band runs from 10 to 188, counted from the header row
  // and not from the panel's edge.
  win->bandBottom = win->bandTop + h - 22 * s;
  win->clip_ = vm::newGroup(win->scorestxts);
  win->clip_->setMaskRect(-w / 2, win->bandTop, w / 2, win->bandBottom);
  win->rows = vm::newGroup(win->clip_);

  // The header row.
  std::weak_ptr<ScoresWindow> weak = win;
  auto header = vm::newGroup(win->scorestxts);
  auto star = cellText(header, "\xe2\x98\x86", -180, 1, "cjk");  // the main font has no star
  win->starBtn = win->cellButton(star, 20, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->starBtn->disabled = true;  // once for the life of the window
    self->fetchScores("score");
  });
  cellText(header, "name", -170, 0);
  cellText(header, "build", -60, 0.5);
  cellText(header, "hero", -20, 0.5);
  // Without the picture there is no button, so hpBtn stays null; cardsBtn follows the same rule.
  if (auto hp = cellPicture(header, "image/hp.png", 10))
    win->hpBtn = win->cellButton(hp, 20, [weak] {
      if (auto self = weak.lock()) self->fetchScores("hpmax");
    });
  if (auto cards = cellPicture(header, "image/cards_book.png", 40))
    win->cardsBtn = win->cellButton(cards, 20, [weak] {
      if (auto self = weak.lock()) self->fetchScores("cards");
    });
  cellPicture(header, "image/relics0.png", 70);
  cellText(header, "floors", 100, 0.5);
  cellText(header, "kills", 140, 0.5);
  cellText(header, "score", 180, 0.5);

  // Dragging on the panel scrolls the rows on phones and tablets.
  if (build().options_mobile) {
    // Shared, so that the last position lasts from one touch event to the next. It is empty
    // between drags, and a move that had no beginning is ignored.
    auto lastY = std::make_shared<std::optional<double>>();
    panel->addTouchListener([weak, lastY](platform::Event& e) {
      auto self = weak.lock();
      if (!self || !self->rows) return false;
      if (e.phase == "began") *lastY = e.y;
      else if (e.phase == "moved" && *lastY) {
        // Moves by the distance since the last event: from 100 to 90 the rows go up by 10.
        self->rows->y += e.y - **lastY;
        *lastY = e.y;
      } else if (e.phase == "ended" || e.phase == "cancelled") {
        lastY->reset();
      }
      return false;
    });
  }
  return win;
}

BtnRef ScoresWindow::cellButton(const platform::ObjRef& obj, double w, std::function<void()> act) {
  BtnRef b = newBtn(obj);
  b->w = w * scaleGraphics;
  b->h = 20 * scaleGraphics;
  addOverOutBrightness(b);
  b->onAct(std::move(act));
  // A row scrolled out of the band takes no taps.
  std::weak_ptr<platform::DisplayObject> weakObj = obj;
  std::weak_ptr<ScoresWindow> weak = weak_from_this();
  // Asked at the time of the tap, since scrolling changes the answer. It also says disabled once
  // the object or the window is gone.
  b->disabledFn = [weakObj, weak]() -> Value {
    auto o = weakObj.lock();
    auto self = weak.lock();
    if (!o || !self) return true;
    // Only cells of rows hang two levels under the rows group; header cells fail this test and are
    // not bound to the band.
    if (o->parent() && self->rows && o->parent()->parent() == self->rows.get()) {
      double cx = 0, cy = 0, lx = 0, ly = 0;
      o->localToContent(0, 0, cx, cy);
      // The band's limits are in the clip group's coordinates, so the cell's position is taken
      // through content coordinates into that group before it is compared.
      self->clip_->contentToLocal(cx, cy, lx, ly);
      if (ly < self->bandTop || ly > self->bandBottom) return true;
    }
    return false;
  };
  buttons_->push_back(b);
  return b;
}

// Makes the next reply start a new list, even one that carries the same join key.
void ScoresWindow::dropJoined() { joined.reset(); }

void ScoresWindow::handleScoresText(const std::string& response, const std::string& prm,
                                    const std::optional<RecordFilter>& sort,
                                    const std::optional<std::string>& joinKey) {
  // Text that does not parse becomes an empty value, and handleScoresData then returns with list
  // and rows as they were.
  auto v = parseJson(response);
  handleScoresData(v ? *v : Value(), prm, sort, joinKey);
}

void ScoresWindow::handleScoresData(const Value& decoded, const std::string& prm,
                                    const std::optional<RecordFilter>& sort,
                                    const std::optional<std::string>& joinKey) {
  const Table* reply = decoded.tablePtr();
  if (!reply) return;
  std::vector<TableRef> collected;
  auto take = [&](const Value& member, const Value& key) {
    const Table* rec = member.tablePtr();
    if (!rec) return;
    // Records that fail the filter are left out of the list altogether, unlike the column filter
    // of refresh, which only hides them.
    if (sort && rec->get(sort->attr) != sort->val) return;
    // A copy, so that writing the uid does not change the record inside the reply.
    TableRef copy = rec->shallowCopy();
    copy->set(k::uid, key);
    collected.push_back(std::move(copy));
  };
  // Records may come as an array or under names; the uid is the index from 1 or the name.
  for (std::size_t i = 1; i <= reply->size(); ++i) take(reply->at(i), Value(static_cast<double>(i)));
  for (const auto& [key, member] : reply->fields()) take(member, Value(key.str()));

  // The list grows only when this reply and the one before it carry the same key. Two answers
  // under one key are merged, while a reply with another key or none starts afresh.
  if (!(joinKey && list && joined == joinKey)) {
    list = Table::make();
    list->readAsArray = true;
  }
  for (auto& rec : collected) list->push(Value(rec));
  joined = joinKey;

  Key sortKey(prm);
  std::vector<Value>& items = list->mutableItems();
  // The whole list is sorted again, highest first, because merged replies have to interleave.
  // Equal values keep the order they came in. The items are tables pushed above, so the pointers
  // can be followed.
  std::stable_sort(items.begin(), items.end(), [&sortKey](const Value& a, const Value& b) {
    return sortValue(*a.tablePtr(), sortKey) > sortValue(*b.tablePtr(), sortKey);
  });
  // Called without a column, which also drops a filter set on the earlier rows.
  refresh();
}

void ScoresWindow::showOwn(const std::string& prm, const std::optional<RecordFilter>& sort) {
  auto text = loadFile(kLocalScoresFile);
  // Without the file nothing changes, so a loading or trouble text stays. With it the local runs
  // replace the list, as no join key is passed.
  if (!text) return;
  handleScoresText(*text, prm, sort);
}

void ScoresWindow::showOwnOnEmpty(const std::string& joinKey) {
  std::weak_ptr<ScoresWindow> weak = weak_from_this();
  // Kept inside the window itself, hence the weak reference. A second call for the same key
  // replaces the first.
  emptyCallbacks[joinKey] = [weak](const std::string& prm, const std::optional<RecordFilter>& sort) {
    if (auto self = weak.lock()) self->showOwn(prm, sort);
  };
}

void ScoresWindow::showLoading() {
  if (!rows) return;
  cleanGroup(rows);
  shown.clear();
  double s = scaleGraphics;
  // A child of rows, so the next refresh clears it with everything else.
  loadingTxt = platform::newText(rows, get_txt("loading"), 0, 50 * s, mainFont(), 14 * s);
}

void ScoresWindow::showTrouble(const char* textId) {
  // refresh resets loadingTxt when it draws, so a late failure does not write over rows that
  // another query has already brought.
  if (!rows || rows->isRemoved() || !loadingTxt || loadingTxt->isRemoved()) return;
  double s = scaleGraphics;
  loadingTxt->removeSelf();
  loadingTxt = platform::newText(rows, get_txt(textId), 0, 50 * s, mainFont(), 12 * s, 360 * s, platform::TextAlign::Center);
}

void ScoresWindow::fetchQuery(const DbQuery& query, const std::string& prm, const std::optional<RecordFilter>& sort,
                              const std::optional<std::string>& joinKey) {
  // Counted before the request, because without a database answered runs at once, inside this
  // call, and counts down again.
  if (joinKey) ++waiting[*joinKey];
  showLoading();
  std::weak_ptr<ScoresWindow> weak = weak_from_this();
  auto answered = [weak, prm, sort, joinKey](const DbResult& r) {
    auto self = weak.lock();
    if (!self) return;
    if (r.isError) {
      // Status 0 with the same error text as noLeaderboardDb means that no database is set up;
      // every other failure counts as a silent server.
      log("Network error!");
      // In place of `loading`: what is missing (the local runs may follow).
      self->showTrouble(r.status == 0 && r.error == noLeaderboardDb().error ? kOnlineNeeded : kOnlineSilent);
    } else {
      self->handleScoresData(r.data, prm, sort, joinKey);
    }
    if (!joinKey) return;
    // Failures count as answers too. With two queries under one key, the first empty answer leaves
    // 1 and nothing happens; the second leaves 0 and, if the list is still empty, calls the key's
    // callback.
    int left = --self->waiting[*joinKey];
    bool empty = !self->list || self->list->size() == 0;
    auto cb = self->emptyCallbacks.find(*joinKey);
    if (left < 1 && empty && cb != self->emptyCallbacks.end() && cb->second) cb->second(prm, sort);
  };
  std::shared_ptr<Firebase> db = leaderboardDb();
  if (!db) {
    answered(noLeaderboardDb());
    return;
  }
  db->get(path_, query, std::move(answered));
}

void ScoresWindow::fetchScores(const std::string& prm) {
  DbQuery q;
  q.orderBy = prm;
  // The database orders upward, so the last 100 are the highest; handleScoresData turns them
  // round.
  q.limitToLast = 100;
  fetchQuery(q, prm);
}

void ScoresWindow::refresh(std::optional<ScoreColumn> column, const std::string& value) {
  // A tap in the column that is already filtered takes the filter off, whatever value was tapped.
  // No column at all clears it too.
  if (column && attr == column) {
    attr.reset();
    val.clear();
  } else {
    attr = column;
    val = column ? value : "";
  }
  if (!rows || rows->isRemoved()) return;
  // Back to the top, with ranks starting from 1, since a shorter list could otherwise lie outside
  // the band.
  rows->y = 0;
  counter_ = 1;
  cleanGroup(rows);
  shown.clear();
  loadingTxt.reset();
  if (!list) return;
  for (const Value& v : list->items())
    if (v.isTable()) drawRow(const_cast<Value&>(v).asTable());
}

void ScoresWindow::drawRow(const TableRef& rec) {
  auto name = textOf(*rec, k::nick);
  // Records skipped here or by the filters below return before the counter moves, so they leave no
  // gap and the rows of a filtered list are numbered from 1.
  if (!name || name->empty()) return;
  auto build = textOf(*rec, k::build).value_or("");
  auto hero = textOf(*rec, k::tag).value_or("");
  if (attr == ScoreColumn::Name && *name != val) return;
  if (attr == ScoreColumn::Build && build != val) return;
  if (attr == ScoreColumn::Hero && hero != val) return;

  double s = scaleGraphics;
  auto row = vm::newGroup(rows);
  // Rank 1 stands 16 units below the group's origin and rank 2 at 32, which keeps the first row
  // clear of the header.
  row->y = counter_ * kRowStep * s;
  Row r;
  r.rank = counter_;
  r.record = rec;
  r.name = scoreNameShown(*name);
  // Compared with the full name, because the shortened one could match another player's.
  r.own = player_ && *player_ == *name;
  ++counter_;

  cellText(row, std::to_string(r.rank), -180, 1);
  auto nameTxt = cellText(row, r.name, -170, 0, "main");
  if (r.own) nameTxt->setFillColor(kOwnName.r, kOwnName.g, kOwnName.b);
  std::weak_ptr<ScoresWindow> weak = weak_from_this();
  // Each callback owns its copy of the value. It gets the full name, not the shortened one, since
  // drawRow compares with the record's text.
  auto filterBy = [weak](ScoreColumn c, std::string v) {
    return [weak, c, v = std::move(v)] {
      if (auto self = weak.lock()) self->refresh(c, v);
    };
  };
  // The name's button is as wide as its text, centred on it.
  auto nameHit = vm::newGroup(row);
  nameHit->x = -170 * s + nameTxt->width() / 2;
  // The width is divided by the scale because cellButton multiplies it again.
  r.nameBtn = cellButton(nameHit, nameTxt->width() / s, filterBy(ScoreColumn::Name, *name));
  r.nameBtn->body = nameTxt;
  addOverOutBrightness(r.nameBtn, nameTxt);

  platform::ImageRef icon;
  if (safeBuildId(build)) {
    std::string path = "gfx/builds/" + build + ".png";
    if (platform::fileExists(path, platform::Dir::Resource)) icon = cellPicture(row, path, -60, 1.0 / 3);
  }
  if (icon)
    r.buildBtn = cellButton(icon, 20, filterBy(ScoreColumn::Build, build));
  else
    cellText(row, build, -60, 0.5);

  platform::ImageRef head;
  if (auto pic = headPicture(hero)) {
    // Switched on for the head picture alone and off right after, so the pictures made next are
    // not affected.
    pixelArtOn();
    head = cellPicture(row, *pic, -20);
    pixelArtOff();
  }
  if (head)
    r.heroBtn = cellButton(head, 20, filterBy(ScoreColumn::Hero, hero));
  else
    cellText(row, hero, -20, 0.5);

  cellText(row, cellNumber(*rec, k::hpmax), 10, 0.5);
  cellText(row, cellNumber(*rec, k::cards), 40, 0.5);
  cellText(row, cellNumber(*rec, k::items), 70, 0.5);
  cellText(row, cellNumber(*rec, k::floors), 100, 0.5);
  cellText(row, cellNumber(*rec, k::kills), 140, 0.5);
  cellText(row, cellNumber(*rec, k::score), 180, 0.5);
  shown.push_back(std::move(r));
}

// A positive d moves the rows up by half its value in units: 10 at a scale of 1 gives 5.
void ScoresWindow::scroll(double d) {
  if (rows && !rows->isRemoved()) rows->y += -d * scaleGraphics / 2;
}

}  // namespace vm
