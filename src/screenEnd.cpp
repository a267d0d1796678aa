/*
 * Builds the screen at the end of a run in a single pass: the score is computed once, listed in
 * the panel, kept as a login stat and, if the run is over and not yet submitted, sent. The
 * leaderboard shares the panel with the score lines and stays hidden until a bar button swaps the
 * two. Whether a player name is known decides how a due score is sent: by itself on arrival, or by
 * a button once a name exists. The callbacks reach the state through weak pointers, since the
 * scene owns it.
 */
#include "src/screenEnd.h"

#include <algorithm>
#include <optional>
#include <string>

#include "content/keys.h"
#include "core/question.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikAchievements.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/files.h"
#include "platform/text.h"
#include "src/injectScrGUI.h"

namespace vm {

namespace {

constexpr double kPanelW = 400, kPanelH = 222;
constexpr double kLineStep = 18;

// A picture over the whole screen, scaled to cover it, centred.
void coverPicture(const platform::GroupRef& parent, const std::string& path, double alpha) {
  // The larger of the two ratios is taken so that no edge stays bare. A 240 by 240 picture on a
  // 480 by 320 screen has ratios 2 and 1.33; scaled by 2 it is 480 high, and 80 units are cut off
  // above and below.
  auto bg = platform::newImage(parent, path);
  if (!bg) return;
  double sc = std::max(contentW / bg->width(), contentH / bg->height());
  bg->setScale(sc);
  bg->x = contentW / 2;
  bg->y = contentH / 2;
  bg->alpha = alpha;
}

// A bar button of the end screen: "black_bar3" 60 units wide with the text
// of the id, brighter under the pointer, off while a window is open.
BtnRef barButton(const platform::GroupRef& parent, const BtnList& buttons, const platform::GroupRef& facemc,
                 const std::string& id, double x, double y, std::function<void()> act) {
  double s = scaleGraphics;
  BarRef bar = add_bar("black_bar3", 60 * s);
  parent->insert(bar);
  bar->x = x;
  bar->y = y;
  auto label = platform::newText(bar, get_txt(id), 0, 0, mainFont(), 15 * s);
  fitTextFildByW(label, 52 * s);  // a long translation stays on its bar
  BtnRef b = newBtn(bar);
  b->w = 60 * s;
  b->h = std::max(bar->h, 20 * s);
  b->dtxt = label;
  addOverOutBrightness(b, bar);
  std::weak_ptr<platform::Group> face = facemc;
  // Evaluated from the live window slot rather than a stored flag, so the button works again as
  // soon as the window closes. If the layer is gone, no window counts as open.
  b->disabledFn = [face]() -> Value {
    auto f = face.lock();
    return Value(f && windowSlot(*f).open() != nullptr);
  };
  b->onAct(std::move(act));
  buttons->push_back(b);
  return b;
}

}  // namespace

// Gives null for a scene that keeps another type; the pointer is borrowed from the scene.
EndScreen* endScreenOf(const LocalGroup& scene) {
  auto* p = std::any_cast<std::shared_ptr<EndScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

LocalGroupRef newScreenEnd(const Value&) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "end";
  auto st = std::make_shared<EndScreen>();
  scene->data = st;
  double s = scaleGraphics, cx = contentW / 2, cy = contentH / 2;
  std::weak_ptr<LocalGroup> weakScene = scene;

  // ---- layout -------------------------------------------------------------------
  coverPicture(scene, "image/background/rallyScreen.jpg", 0.4);
  auto shade = platform::newRect(scene, cx, cy, contentW, contentH);
  shade->setFillColor(0, 0, 0);
  shade->alpha = 0.3;

  st->panel = add_bg_title("bg_3", kPanelW * s, kPanelH * s, get_txt("scores"));
  scene->insert(st->panel);
  st->panel->x = cx;
  st->panel->y = cy;
  double top = cy - st->panel->h / 2, bottom = cy + st->panel->h / 2;
  double left = cx - st->panel->w / 2, right = cx + st->panel->w / 2;

  auto& ach = itemAchievement();
  // Without an achievements object n is 0, so the loop below never touches `ach` and the strip
  // shrinks to its margin of 16 units.
  std::size_t n = ach ? ach->_list.size() : 0;
  st->strip = add_bg_title("bg_3", (static_cast<double>(n) * 26 + 16) * s, 36 * s, get_txt("achievements"));
  scene->insert(st->strip);
  st->strip->x = cx;
  st->strip->y = top - 30 * s;
  for (std::size_t i = 1; i <= n; ++i) {
    const AchObj& a = ach->_list[i - 1];
    std::string path = "image/achs/" + std::to_string(a.item_id) + ".png";
    if (!platform::fileExists(path, platform::Dir::Resource)) path = "image/achs/_noico.png";
    // The mode is on for this one image only and is switched off before the null check, so that a
    // failed image cannot leave it on for later pictures.
    pixelArtOn();
    auto icon = platform::newImage(scene, path);
    pixelArtOff();
    if (!icon) continue;
    icon->setScale(s / 2);
    // Centres the icons as a row: with four of them the offsets are -39, -13, 13 and 39 units from
    // the middle.
    icon->x = cx + (static_cast<double>(i) - static_cast<double>(n) / 2 - 0.5) * 26 * s;
    icon->y = st->strip->y + 2 * s;
    if (ach->unlocked(a.item_id)) {
      // This count is not just for show: submitNow passes it to makeScoreObj.
      ++st->achievementsUnlocked;
    } else {
      icon->setFillEffect("grayscale");
      icon->alpha = 0.25;
    }
    st->achievementIcons.push_back(icon);
  }

  // ---- the score ------------------------------------------------------------------
  st->score = scoreRun(build().options_cheats);
  struct Line {
    std::string left, right;
  };
  std::vector<Line> lines;
  for (const ScoreLine& l : st->score.lines)
    if (l.shown)
      lines.push_back({get_txt("stat_" + l.id) + " (" + formatNumber(l.count) + ")", formatNumber(l.points)});
  // The dashes set the total apart while there is room. Nine lines with dashes and total make 11
  // rows, and so do ten lines with the total alone: 198 units at a step of 18, inside the panel's
  // 222.
  if (lines.size() < 10) lines.push_back({"----------------------", "----------------------"});
  lines.push_back({get_txt("total"), formatNumber(st->score.total)});
  st->lines = vm::newGroup(platform::GroupRef(scene));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Spreads the rows evenly about the middle: for five rows the first is 36 units above it and
    // the last 36 below.
    double y = cy + (static_cast<double>(i) - (static_cast<double>(lines.size()) - 1) / 2) * kLineStep * s;
    auto l = platform::newText(st->lines, lines[i].left, cx - 120 * s, y, mainFont(), 14 * s);
    l->anchorX = 0;
    auto r = platform::newText(st->lines, lines[i].right, cx + 120 * s, y, mainFont(), 14 * s);
    r->anchorX = 1;
    st->leftTexts.push_back(l);
    st->rightTexts.push_back(r);
  }
  setLoginStat("scores", st->score.total);

  // ---- the leaderboard -----------------------------------------------------------
  DbPath path{"scores"};
  // A run with an ordinal date is ranked on that day's own board, daily/<day>/scores, instead of
  // the general one.
  if (Value day = login_obj()->get(k::_ordinaldate); !day.isNil()) path = DbPath{"daily", day.toDisplay(), "scores"};
  st->board = injectScores(st->panel, st->panel->w, st->panel->h, scene->buttons, path);
  st->board->scorestxts->isVisible = false;
  std::weak_ptr<EndScreen> weakSt = st;
  scene->onScroll = [weakSt](double d) {
    if (auto e = weakSt.lock(); e && e->board->scorestxts->isVisible) e->board->scroll(d);
  };
  // Swaps the score lines for the table; nothing on this screen swaps them back. False means that
  // the state is gone, and the callers must stop there, before they use the board.
  auto showTable = [weakSt] {
    auto e = weakSt.lock();
    if (!e) return false;
    e->lines->isVisible = false;
    e->board->scorestxts->isVisible = true;
    return true;
  };

  // The control layer: windows open on it, the buttons wait for them.
  st->facemc = vm::newGroup(platform::GroupRef(scene));
  // Read once for the layout: it decides on the "myOwn" button, the name field and the way of
  // submitting. The name can change while the screen is open, so the callbacks ask scorePlayerName
  // again.
  std::optional<std::string> name = scorePlayerName();
  st->top100 = barButton(scene, scene->buttons, st->facemc, "top100", left + 30 * s, bottom + 20 * s,
                         [weakSt, showTable] {
                           if (!showTable()) return;
                           weakSt.lock()->board->fetchScores("score");
                         });
  if (name) {
    st->myOwn = barButton(scene, scene->buttons, st->facemc, "myOwn", left + 30 * s, bottom + 50 * s,
                          [weakSt, showTable] {
                            if (!showTable()) return;
                            auto e = weakSt.lock();
                            auto who = scorePlayerName();
                            DbQuery q;
                            q.orderBy = "nick";
                            q.equalTo = Value(who.value_or(""));
                            q.limitToLast = 100;
                            e->board->dropJoined();
                            // (set before the query: an offline answer comes at once)
                            e->board->showOwnOnEmpty("myown");
                            e->board->fetchQuery(q, "score", std::nullopt, "myown");
                          });
  }
  bool dead = login_obj()->boolean(k::dead);
  // A finished run leads to the start screen, a living one back to the map. The close button,
  // Escape and actRight share this one way out.
  auto leave = [dead] {
    if (dead)
      show_start();
    else
      show_map();
  };
  st->close = barButton(scene, scene->buttons, st->facemc, "close", right - 30 * s, bottom + 20 * s, leave);
  scene->actEscape = leave;
  scene->actRight = leave;

  // ---- the name field ----------------------------------------------------------------
  if (save_obj()->has(k::customName) || !name || build().options_cheats) {
    // The field appears if a custom name was saved before, if no name is known or in a cheat
    // build; a name from elsewhere is otherwise not editable here.
    st->nameField = newNativeText(
        scene, cx, bottom + 20 * s, 80 * s, 20 * s,
        [weakScene](const std::string& text) {
          save_obj()->set(k::customName, text);
          if (auto sc = weakScene.lock(); sc && sc->refreshDebugInfo) sc->refreshDebugInfo();
        },
        true);
    st->nameField->maxsymbols = 12;
    st->nameField->nospaces = true;
    st->nameField->baned = {".", "/", "\\"};
    if (auto f = st->nameField->get()) {
      f->inputType = platform::TextField::InputType::NoEmoji;
      f->setText(name.value_or(""));
      f->setFontSize(12 * s);
    }
  }

  // ---- the submission ----------------------------------------------------------------
  auto submitNow = [weakSt] {
    // The record is built first, then the run is marked, then the record is sent. With the mark
    // saved before sending, opening this screen again finds nothing owed and cannot send the score
    // twice.
    auto e = weakSt.lock();
    if (!e) return;
    e->record = makeScoreObj(e->score, e->achievementsUnlocked);
    markRunScoreSubmitted();  // also saves the run and the profile
    submitScore(e->record);
  };
  // Only a dead run that was not yet submitted owes a score; for any other neither branch below
  // applies and nothing is sent.
  bool owed = dead && !runScoreSubmitted();
  if (owed && name) {
    scene->onArrival(submitNow);
  } else if (owed) {
    scene->onArrival([] {
      show_msg("global: player not defined");
      if (auto& a = itemAchievement()) a->refreshMyData(true);
    });
    st->submit = barButton(scene, scene->buttons, st->facemc, "submit", cx, bottom + 50 * s, [weakSt, submitNow] {
      auto e = weakSt.lock();
      // Without a name the tap does nothing and the button stays for another try once one is
      // entered. After a submission the flag stops a second one, and the button is removed.
      if (!e || !scorePlayerName() || runScoreSubmitted()) return;
      submitNow();
      if (e->submit && e->submit->obj) e->submit->obj->removeSelf();
      e->submit.reset();
    });
  }

  inject(scene, scene->buttons);
  return scene;
}

}  // namespace vm
