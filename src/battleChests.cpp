/*
 * Turns the loot of a finished battle into chests standing in the enemies' place, and pays out
 * what they hold when they are tapped. installBattleChests hooks the object into the scene: loot
 * comes in through lootHandler, which builds the chests and places them in a row; a tap runs open,
 * which calls the onOpen handler chosen when the chest was made. Cards and relics are drawn when
 * the chest is made, gold and potions only when it is opened. Cancelling a window runs closeMe, so
 * the chest can be opened again. On removal of the scene, teardown puts unopened card rewards back
 * into the run and then stops the animations.
 */
#include "src/battleChests.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "battle/layout.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/card_pick.h"
#include "core/deck.h"
#include "core/loot.h"
#include "core/question.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/run_reset.h"
#include "core/top_bar.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/rng.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "platform/files.h"
#include "platform/tween.h"
#include "src/screenBattle.h"

namespace vm {

namespace tw = platform::tween;

namespace {

// Sizes and offsets here are written in design units; this turns them into content units at the
// present scale.
double U(double design) { return design * scaleGraphics; }

// A null relic, a relic without a picture number and a missing picture file all end at
// item_100.png.
std::string relicPicture(const Table* robj) {
  const int scin = robj ? static_cast<int>(robj->num(k::scin, 100)) : 100;
  std::string p = "image/arts/item_" + std::to_string(scin) + ".png";
  if (!platform::fileExists(p, platform::Resource)) p = "image/arts/item_100.png";
  return p;
}

// Pixel-art mode is switched on just for this load and off again, so that images made later by
// others don't inherit it. Callers test the result, as a picture can fail to load.
platform::ImageRef pixelImage(const platform::GroupRef& parent, const std::string& path) {
  pixelArtOn();
  auto img = platform::newImage(parent, path);
  pixelArtOff();
  return img;
}

}  // namespace

BattleChests::BattleChests(BattleScene& scene) : s(scene) {}

int BattleChests::goldWithBonus(int roll, double moneyBonus) {
  if (moneyBonus == 0) return roll;
  return static_cast<int>(std::ceil(roll * (100 + moneyBonus) / 100 - 1e-9));
}

// The chest's origin in content coordinates. Chests live in gamemc while windows and flying
// pictures are placed in facemc, so the chest's own x and y can't be used there.
std::pair<double, double> BattleChests::screenOf(const ChestView& c) const {
  double x = 0, y = 0;
  if (c.g) c.g->localToContent(0, 0, x, y);
  return {x, y};
}

// ---- making the chests ------------------------------------------------------------------------

void BattleChests::lootHandler(const std::vector<battle::Chest>& loot) {
  Table& run = *login_obj();
  if (!run.has(k::emptychest)) run.set(k::emptychest, 0);
  for (const battle::Chest& e : loot) {
    if (e.kind == "card") {
      addCardReward(e.level, e.extra);
      continue;
    }
    // While emptychest is above zero, a loot entry other than a card uses up one of it and gets no
    // chest. With emptychest at 1 and the loot card, gold, relic, the card chest appears, the gold
    // is lost and the relic chest appears.
    if (double empty = run.num(k::emptychest); empty > 0) {
      run.set(k::emptychest, empty - 1);
      if (TopBar* bar = topBarOf(*s.facemc)) {
        bar->blinkRelicByAttr("emptychest", "");
        bar->refreshRelics(nullptr);
      }
      continue;
    }
    addLoot(e.level, e.kind, e.extra);
  }
  // Placed once after the loop, because the positions in the row depend on how many chests there
  // are.
  place();
}

// Builds the picture, the button and the closed state common to all kinds; addCardReward and
// addLoot then set onOpen and the contents.
ChestRef BattleChests::addChest(int lvl) {
  auto c = std::make_shared<ChestView>();
  c->level = lvl;
  c->g = platform::newGroup(s.gamemc);
  const std::string base = "image/chests/storage" + std::to_string(lvl);
  c->topOpen = pixelImage(c->g, base + "_top_.png");
  c->bot = pixelImage(c->g, base + "_bot.png");
  c->top = pixelImage(c->g, base + "_top.png");
  // Stands in for the size when the bottom picture is missing, so the button keeps an area to tap.
  double w = 36, h = 36;
  for (auto& img : {c->topOpen, c->bot, c->top})
    if (img) img->setScale(0.5);
  if (c->bot) {
    // The pictures are shown at half size and anchored at their centres, so a quarter of the
    // height is half of what is seen. A bottom 32 high sits at -8 and covers -16 to 0; a lid 24
    // high then sits at -8 - 8 - 6 + 2 = -20 and overlaps it by 2.
    c->bot->y = -c->bot->height() * 0.25;
    w = c->bot->width() * 0.5;
    h = c->bot->height() * 0.5;
  }
  if (c->top) c->top->y = (c->bot ? c->bot->y - c->bot->height() * 0.25 : 0) - c->top->height() * 0.25 + 2;
  if (c->topOpen) {
    c->topOpen->y = (c->bot ? c->bot->y - c->bot->height() * 0.25 : 0) - c->topOpen->height() * 0.25 + 2;
    c->topOpen->isVisible = false;
  }
  c->hint = get_txt("loot");
  c->btn = newBtn(c->g);
  c->btn->w = 1.5 * w * scaleGraphics;
  c->btn->h = 1.5 * h * scaleGraphics;
  c->btn->hint = c->hint;
  c->btn->disabledFn = [this] { return Value(gone_ || s.windowOpen()); };
  addOverOutBrightness(c->btn, c->g);
  // The chest holds its button, so a strong reference in the button's action would keep both alive
  // for good.
  std::weak_ptr<ChestView> weak = c;
  c->btn->onAct([this, weak] {
    if (auto me = weak.lock(); me && !gone_) open(*me);
  });
  s.buttons->push_back(c->btn);
  chests.push_back(c);
  return c;
}

// The cards are drawn here and not on opening, so closing and reopening shows the same offer, and
// leave() can store it unopened.
ChestRef BattleChests::addCardReward(int lvl, std::optional<int> rarity) {
  ChestRef c = addChest(lvl);
  c->kind = "card";
  c->card = true;
  c->rarity = rarity;
  Table& run = *login_obj();
  if (!run.has(k::cardsreward)) run.set(k::cardsreward, 3);
  c->list = getCardLoot(static_cast<int>(run.num(k::cardsreward, 3)), rarity);
  // An empty list replaces a null one, since the loop below, the pick window and leave() all use
  // the list.
  if (!c->list) {
    c->list = Table::make();
    c->list->readAsArray = true;
  }
  // Cards are marked in the save as soon as they are offered, whether or not one is picked. A
  // sandbox run leaves these marks alone.
  if (!run.flag(k::sandbox))
    for (const Value& v : c->list->items())
      if (const Table* card = v.tablePtr()) save_obj()->set(Key("card_" + get_name_id(card->str(k::tag))), 2);
  c->onOpen = [this](ChestView& me) {
    auto [sx, sy] = screenOf(me);
    // The window's callbacks keep this plain pointer, so the chest has to stay in the list for as
    // long as the window can call them.
    ChestView* self = &me;
    // The card joins the deck first; without a view only the flight is skipped.
    auto take = [this](const TableRef& card, const CardMcRef& view) {
      addCardObj(card);
      TopBar* bar = topBarOf(*s.facemc);
      if (bar) bar->bookRefresh();
      if (!view) return;
      // The picked card flies to the deck.
      double cx = 0, cy = 0;
      // Measured before the insert, since afterwards the view's x and y count from facemc and its
      // old place would be lost.
      view->localToContent(0, 0, cx, cy);
      s.facemc->insert(view);
      view->x = cx;
      view->y = cy;
      double tx = contentW / 2, ty = U(20);
      if (bar && bar->book) bar->book->localToContent(0, 0, tx, ty);
      // Whatever flies is also kept in tweened_, so that teardown can cancel its animation before
      // the scene goes.
      tweened_.push_back(view);
      tw::to(view, {{tw::Prop::X, tx}, {tw::Prop::Y, ty}, {tw::Prop::XScale, 0.5}, {tw::Prop::YScale, 0.5}},
             tw::Params(500, tw::Easing::OutQuad, [](platform::DisplayObject& o) { o.removeSelf(); }));
    };
    ShowPickResult r = showCardPick(s.facemc, s.buttons, sx, sy, me.list, 1, false, take, {});
    if (!r.window) return;  // taken at once, or nothing to pick from: the chest stays open
    if (login_obj()->flag(k::consume))
      r.window->addOption("consume", [this] {
        TopBar* bar = topBarOf(*s.facemc);
        handleEvent(k::consume, bar);
      });
    // Both ways out shut the chest again, which makes it tappable and lets leave() count it as
    // unopened.
    r.window->addOption("cancel", [this, self] { closeMe(*self); });
    r.window->onCloseExt = [this, self] { closeMe(*self); };
  };
  return c;
}

// Sorts the kinds into relic chests, whose relics are drawn now, and gold chests, which draw their
// sum on opening. A kind that is none of the relic names is treated as gold.
ChestRef BattleChests::addLoot(int lvl, const std::string& kind, std::optional<int> picks) {
  ChestRef c = addChest(lvl);
  c->kind = kind;
  c->extra = picks;
  Table& run = *login_obj();
  if (kind == "relic" || kind == "relics" || kind == "skull") {
    std::vector<std::string> list;
    if (kind == "skull") {
      list.push_back("Skull Green");
    } else {
      // A missing, zero or negative count still draws one relic.
      const int n = std::max(1, picks.value_or(1));
      for (int i = 0; i < n; ++i) {
        std::optional<std::string> tag = getRelicLoot(lvl, lvl == 4);
        // A relic that changes cards of a kind counts only when the deck has one.
        if (tag)
          if (ConstTableRef robj = findRelic(catalogue(), *tag)) {
            ConstTableRef quest = robj->tbl(k::quest);
            ConstTableRef change = quest ? quest->tbl(Key("change")) : nullptr;
            ConstTableRef filter = change ? change->tbl(k::filter) : nullptr;
            // The filter is a card field, a value and an optional flag that counts as true when it
            // isn't a boolean.
            if (filter && filter->size() >= 3 && filter->at(1).isString()) {
              const Key key(filter->at(1).asString());
              const Value& want = filter->at(2);
              const bool wanted = filter->at(3).isBool() ? filter->at(3).asBool() : true;
              bool any = false;
              if (ConstTableRef deck = std::as_const(run).tbl(k::deck))
                for (const Value& v : deck->items())
                  if (const Table* card = v.tablePtr()) {
                    const Value* f = card->find(key);
                    // With the flag true, a card fits when its field equals the value; with false,
                    // it fits when the field differs or is absent. One fitting card is enough to
                    // keep the relic, otherwise another is drawn.
                    const bool eq = f && *f == want;
                    any = any || eq == wanted;
                  }
              if (!any) tag = getRelicLoot(lvl, lvl == 4);
            }
          }
        // A failed draw costs only this relic; the loop goes on with the rest.
        if (!tag) {
          show_msg(get_txt("no new relics"));
          continue;
        }
        list.push_back(*tag);
      }
      const Value* ptype = s.mapPoint ? s.mapPoint->find(k::ptype) : nullptr;
      if (ptype && ptype->isString() && ptype->asString() == "treasure" && save_obj()->flag(k::act4) &&
          !ownsRelic("Skull Blue"))
        list.push_back("Skull Blue");
    }
    // A tag drawn twice stays once, at its later place.
    for (std::size_t i = 0; i < list.size(); ++i) {
      // For A, B, A the first A is dropped and the chest holds B, A.
      const bool later = std::find(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(), list[i]) != list.end();
      if (!later) c->relics.push_back(list[i]);
    }
    c->onOpen = [this](ChestView& me) {
      const Table& r = *login_obj();
      // The run's flags are read at opening, not when the chest is made. A single relic still gets
      // the window when healing or consuming is on offer instead; otherwise it just flies out.
      if (me.relics.size() > 1 || r.flag(k::relicstoheal) || r.flag(k::consume))
        relicChoice(me);
      else
        flyRelics(me);
    };
    return c;
  }
  const bool boss = kind == "boss";
  c->onOpen = [this, boss](ChestView& me) { payGold(me, boss); };
  return c;
}

// Uses the same row layout as the enemies, with no wished position for the chests. It runs again
// after a resize, so it must depend on nothing but the current areas.
void BattleChests::place() {
  if (chests.empty() || !s.battle) return;
  battle::FieldAreas a = s.areas();
  auto row = battle::placeRow(a.enemies, a, std::vector<std::optional<double>>(chests.size()));
  for (std::size_t i = 0; i < chests.size(); ++i) {
    chests[i]->g->x = row[i].first;
    chests[i]->g->y = row[i].second;
  }
}

// ---- opening --------------------------------------------------------------------------------------

void BattleChests::open(ChestView& c) {
  if (c.opened || gone_) return;
  if (c.top) c.top->isVisible = false;
  if (c.topOpen) c.topOpen->isVisible = true;
  // Set before onOpen runs, so that a handler which ends in closeMe has the last word on the
  // state.
  c.opened = true;
  c.hint.reset();
  c.btn->hint.reset();
  if (c.onOpen) c.onOpen(c);
}

// Undoes what open() changed. After teardown it does nothing, because a window closed at that
// point still calls it or its onClose.
void BattleChests::closeMe(ChestView& c) {
  if (gone_) return;
  if (c.top) c.top->isVisible = true;
  if (c.topOpen) c.topOpen->isVisible = false;
  c.opened = false;
  c.hint = get_txt("loot");
  c.btn->hint = c.hint;
}

void BattleChests::flyRelics(ChestView& c) {
  auto [cx, cy] = screenOf(c);
  const double n = static_cast<double>(c.relics.size());
  // The icons of one chest share this list, so taking one can fade out the others.
  auto mine = std::make_shared<std::vector<platform::GroupRef>>();
  for (std::size_t i = 0; i < c.relics.size(); ++i) {
    const std::string tag = c.relics[i];
    ConstTableRef robj = findRelic(catalogue(), tag);
    auto g = platform::newGroup(s.facemc);
    g->x = cx;
    g->y = cy;
    auto pic = pixelImage(g, relicPicture(robj.get()));
    if (pic) pic->setScale(scaleGraphics / 2);
    auto name = newOutlinedText(g, robj ? getRelicName(*robj) : tag, 0, U(20), mainFont(), U(12), Colour{1, 0.84f, 0.3f},
                                Colour::grey(0.05f), 1);
    auto rule = platform::newText(g, robj ? getRelicDesc(*robj).text : std::string(), 0, U(36), mainFont(), U(10),
                                  U(200), platform::TextAlign::Center);
    name->isVisible = false;
    rule->isVisible = false;
    mine->push_back(g);
    relicIcons.push_back(g);
    tweened_.push_back(g);
    // The icons spread evenly about the chest: one relic rises straight up, three stand at -54, 0
    // and 54 units.
    tw::to(g, {{tw::Prop::X, cx + (static_cast<double>(i) - (n - 1) / 2) * U(54)}, {tw::Prop::Y, cy - U(54)}},
           tw::Params(500, tw::Easing::OutQuad));
    auto btn = newBtn(g);
    btn->w = U(30);
    btn->h = U(30);
    if (build().options_mobile && robj) btn->hint = getRelicDesc(*robj).text;
    OutlinedText* np = name.get();
    platform::Text* rp = rule.get();
    btn->onOver = [np, rp] {
      np->isVisible = true;
      rp->isVisible = true;
    };
    btn->onOut = [np, rp] {
      np->isVisible = false;
      rp->isVisible = false;
    };
    std::weak_ptr<platform::Group> wg = g;
    auto taken = std::make_shared<bool>(false);
    btn->disabledFn = [this, taken] { return Value(gone_ || *taken || s.windowOpen()); };
    btn->onAct([this, tag, wg, mine, taken] {
      if (*taken || gone_) return;
      TopBar* bar = topBarOf(*s.facemc);
      addRelic(tag, bar);
      if (bar) bar->refreshRelics(nullptr);
      for (const platform::GroupRef& other : *mine) {
        if (other == wg.lock()) continue;
        tw::to(other, {{tw::Prop::Alpha, 0}}, tw::Params(500, tw::Easing::Linear, [](platform::DisplayObject& o) {
                 o.removeSelf();
               }));
      }
      *taken = true;
      if (auto me = wg.lock()) me->removeSelf();
      // Only this chest's icons leave relicIcons; those of other opened chests stay.
      relicIcons.erase(std::remove_if(relicIcons.begin(), relicIcons.end(),
                                      [&](const platform::GroupRef& r) {
                                        return std::find(mine->begin(), mine->end(), r) != mine->end();
                                      }),
                       relicIcons.end());
    });
    s.buttons->push_back(btn);
  }
}

// Lists the relics, and the heal or consume alternatives the run allows, as rows of which one can
// be taken. A tap on a row only selects it; OK gives the reward, and any other way of closing
// shuts the chest with its relics unchanged.
void BattleChests::relicChoice(ChestView& c) {
  Table& run = *login_obj();
  ModalRef w = openModal(0.7);
  relicWindow = w;
  struct Row {
    std::string pic, line1, line2;
    std::function<void()> give;
  };
  std::vector<Row> rows;
  for (const std::string& tag : c.relics) {
    ConstTableRef robj = findRelic(catalogue(), tag);
    std::string name = robj ? getRelicName(*robj) : tag;
    rows.push_back({relicPicture(robj.get()), name, robj ? getRelicDesc(*robj).text : std::string(), [this, tag] {
                      TopBar* bar = topBarOf(*s.facemc);
                      addRelic(tag, bar);
                      if (bar) bar->refreshRelics(nullptr);
                    }});
  }
  if (run.flag(k::relicstoheal)) {
    // Three tenths of the maximum, rounded up: 75 gives 22.5 and so 23. The small subtraction
    // guards whole results against floating-point excess.
    const int heal = static_cast<int>(std::ceil(run.num(k::hpmax) * 0.3 - 1e-9));
    std::string hint = get_txt("rest_sleep_hint");
    if (auto at = hint.find("VAL"); at != std::string::npos) hint.replace(at, 3, std::to_string(heal));
    rows.push_back({"image/button/heal.png", get_txt("rest_sleep"), hint, [this, heal] {
                      Table& r = *login_obj();
                      // The heal stops at the maximum.
                      r.set(k::hp, std::min(r.num(k::hp) + heal, r.num(k::hpmax)));
                      if (TopBar* bar = topBarOf(*s.facemc)) bar->hpRefresh();
                      s.refreshEnergy();
                    }});
  }
  if (run.flag(k::consume))
    rows.push_back({"image/button/consume.png", get_txt("consume"), getConsumeHint(), [this] {
                      handleEvent(k::consume, topBarOf(*s.facemc));
                    }});
  // Measure, then lay out.
  double wmax = U(120);
  std::vector<std::pair<platform::TextRef, platform::TextRef>> texts;
  auto panel = platform::newGroup(w->group);
  panel->x = contentW / 2;
  panel->y = contentH / 2;
  for (const Row& r : rows) {
    // The texts are made without a parent, because the panel's width must be known from the widest
    // one before anything is laid out. They move into their rows below.
    auto t1 = platform::newText(nullptr, r.line1, 0, 0, mainFont(), U(12), 0, platform::TextAlign::Left);
    auto t2 = platform::newText(nullptr, r.line2, 0, 0, mainFont(), U(10), 0, platform::TextAlign::Left);
    wmax = std::max(wmax, std::max(t1->width(), t2->width()));
    texts.emplace_back(t1, t2);
  }
  const double n = static_cast<double>(rows.size());
  // The pictures stand left of the texts, 28 units tall.
  const double content = wmax + U(34);
  const double pw = content + U(42), ph = U(40) * n + U(60);
  auto frame = add_bg_title("bg_3", pw, ph, get_txt("loot"));
  panel->insert(frame);
  frame->x = 0;
  frame->y = 0;
  auto hintTxt = platform::newText(panel, get_txt("pick_one_hint"), 0, -ph / 2 + U(20), mainFont(), U(10), 0,
                                   platform::TextAlign::Center);
  (void)hintTxt;
  // One highlight serves all rows: hidden until the first choice, then moved to the chosen row's
  // height.
  auto bar = platform::newRect(panel, 0, 0, content + U(36), U(36));
  bar->setFillColor(1, 1, 1);
  bar->alpha = 0.4;
  bar->isVisible = false;
  auto selected = std::make_shared<int>(-1);
  const double left = -content / 2 + U(34);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Centres the rows on the panel: two rows stand at -20 and 20 units, three at -40, 0 and 40.
    const double y = U(40) * (static_cast<double>(i) + 1 - n / 2 - 0.5);
    auto row = platform::newGroup(panel);
    row->y = y;
    auto pic = pixelImage(row, rows[i].pic);
    if (pic) {
      // The lower limit of 1 prevents a division by zero for a picture without height.
      pic->setScale(U(28) / std::max(1.0, pic->height()));
      pic->x = left - U(20);
    }
    auto [t1, t2] = texts[i];
    row->insert(t1);
    row->insert(t2);
    t1->anchorX = 0;
    t2->anchorX = 0;
    t1->x = left;
    t2->x = left;
    t1->y = -U(7);
    t2->y = U(8);
    t1->setFillColor(1, 0.84f, 0.3f);
    auto btn = newBtn(row);
    btn->w = content + U(36);
    btn->h = U(36);
    platform::Rect* bp = bar.get();
    const int idx = static_cast<int>(i);
    btn->onAct([bp, selected, idx, y] {
      *selected = idx;
      bp->isVisible = true;
      bp->y = y;
    });
    w->buttons->push_back(btn);
  }
  auto okG = platform::newGroup(panel);
  okG->x = -U(50);
  okG->y = ph / 2 - U(20);
  auto okImg = pixelImage(okG, "image/button/ok.png");
  if (okImg) okImg->setScale(U(30) / std::max(1.0, okImg->height()));
  auto ok = newBtn(okG);
  ok->w = ok->h = U(30);
  ok->hint = get_txt("ok");
  // -1 means that no row is chosen yet, and OK stays disabled until one is.
  ok->disabledFn = [selected] { return Value(*selected < 0); };
  addOverOutBrightness(ok, okG);
  auto cancelG = platform::newGroup(panel);
  cancelG->x = U(50);
  cancelG->y = ph / 2 - U(20);
  auto cancelImg = pixelImage(cancelG, "image/button/cancel.png");
  if (cancelImg) cancelImg->setScale(U(30) / std::max(1.0, cancelImg->height()));
  auto cancel = newBtn(cancelG);
  cancel->w = cancel->h = U(30);
  cancel->hint = get_txt("cancel");
  addOverOutBrightness(cancel, cancelG);
  ChestView* self = &c;
  auto given = std::make_shared<bool>(false);
  // The rows are local to this function, so their actions are copied into storage the OK button
  // can hold on to.
  auto gives = std::make_shared<std::vector<std::function<void()>>>();
  for (const Row& r : rows) gives->push_back(r.give);
  std::weak_ptr<ModalWindow> ww = w;
  ok->onAct([selected, gives, given, ww] {
    if (*selected < 0) return;
    // Closing the window ends this button: keep what is needed first.
    std::function<void()> give = (*gives)[static_cast<std::size_t>(*selected)];
    // The flag has to be true before close(): onClose reads it, and would otherwise shut the chest
    // again although its reward is being given.
    std::shared_ptr<bool> flag = given;
    ModalRef win = ww.lock();
    *flag = true;
    if (win) win->close();
    if (give) give();
  });
  cancel->onAct([ww] {
    if (auto win = ww.lock()) win->close();
  });
  w->buttons->push_back(ok);
  w->buttons->push_back(cancel);
  w->actEscape = [ww] {
    if (auto win = ww.lock()) win->close();
  };
  // OK, cancel and escape all end here. The stored window is cleared only if it is still this one,
  // and the chest is shut only if nothing was given and the scene still stands.
  w->onClose = [this, self, given, ww] {
    if (relicWindow == ww.lock()) relicWindow = nullptr;
    if (!*given && !gone_) closeMe(*self);
  };
}

void BattleChests::floating(ChestView& c, const std::string& text) {
  auto [x, y] = screenOf(c);
  s.gfxmc->addMiniTxt(x, y - U(30), text);
}

// The gold is added to the run at once; the coins are only a show, so leaving in mid-flight loses
// nothing.
void BattleChests::payGold(ChestView& c, bool boss) {
  Table& run = *login_obj();
  Rng& gen = runRng();
  int roll = boss ? static_cast<int>(gen.range(95, 105)) : static_cast<int>(gen.range(15, 20));
  bool potion = false;
  // A boss chest has no potion and skips this draw. The 5 comes off before the bonus: a roll of 18
  // with a potion and a bonus of 50 pays 13 * 1.5 = 19.5, rounded up to 20.
  if (!boss && gen.unit() < 0.3) {
    roll -= 5;
    potion = true;
  }
  const int gold = goldWithBonus(roll, run.num(k::money_bonus));
  run.set(k::money, run.num(k::money) + gold);
  // Being paid gold also heals by a fixed amount, whatever the sum, up to the maximum.
  if (double heals = run.num(k::money_heals); heals > 0) {
    run.set(k::hp, std::min(run.num(k::hp) + heals, run.num(k::hpmax)));
    if (TopBar* bar = topBarOf(*s.facemc)) bar->hpRefresh();
  }
  // The coins fly to the gold counter.
  auto [cx, cy] = screenOf(c);
  double tx = U(60), ty = U(20);
  if (TopBar* bar = topBarOf(*s.facemc); bar && bar->moneyico) bar->moneyico->localToContent(0, 0, tx, ty);
  const auto& curves = easings();
  std::weak_ptr<platform::Group> face = s.facemc;
  // One coin flies for each piece of gold; if the picture can't be made, the loop ends and only
  // the show is missing.
  for (int i = 0; i < gold; ++i) {
    auto coin = pixelImage(s.facemc, "image/money_.png");
    if (!coin) break;
    coin->setScale(scaleGraphics / 2);
    coin->x = cx;
    coin->y = cy;
    // The flight draws from presentationRng and not from the run's generator, so the number of
    // coins doesn't shift later rewards.
    const double t = static_cast<double>(presentationRng().range(1100, 1500));
    const auto ex = curves[static_cast<std::size_t>(presentationRng().upTo(static_cast<std::int64_t>(curves.size())) - 1)];
    const auto ey = curves[static_cast<std::size_t>(presentationRng().upTo(static_cast<std::int64_t>(curves.size())) - 1)];
    tweened_.push_back(coin);
    tw::to(coin, {{tw::Prop::X, tx}}, tw::Params(t, ex));
    // Both axes take the same time but follow their own curves, which bends the path; the coin can
    // therefore be removed when this one ends. The weak reference covers a coin that lands after
    // the scene's group is gone.
    tw::to(coin, {{tw::Prop::Y, ty}}, tw::Params(t, ey, [face](platform::DisplayObject& o) {
             o.removeSelf();
             if (auto f = face.lock())
               if (TopBar* bar = topBarOf(*f)) bar->moneyRefresh();
           }));
  }
  if (potion) payPotion(c);
}

void BattleChests::payPotion(ChestView& c) {
  Table& run = *login_obj();
  TableRef potions = run.tbl(k::potions);
  if (!potions) {
    potions = Table::make();
    potions->readAsArray = true;
    run.set(k::potions, potions);
  }
  if (run.flag(k::potionless)) {
    floating(c, get_txt("potionless"));
    return;
  }
  // This test and the one above come before the draw, so a refused potion takes nothing from the
  // run's generator.
  if (static_cast<double>(potions->size()) >= run.num(k::potions_max, 3)) {
    floating(c, get_txt("too_much_potions"));
    return;
  }
  const std::string tag = randomPotionTag(catalogue(), runRng());
  if (tag.empty()) return;
  // The potion is owned from here on; a missing picture only skips the flight.
  potions->push(tag);
  std::string pic = "image/potions/" + get_name_id(tag) + ".png";
  if (!platform::fileExists(pic, platform::Resource)) pic = "image/potions/_unknow.png";
  auto [cx, cy] = screenOf(c);
  auto img = pixelImage(s.facemc, pic);
  if (!img) return;
  img->setScale(scaleGraphics / 2);
  img->x = cx;
  img->y = cy;
  tweened_.push_back(img);
  std::weak_ptr<platform::Group> face = s.facemc;
  // The size already includes the new potion, so the first one flies to 150 + 24 = 174 units.
  tw::to(img, {{tw::Prop::X, U(150 + 24 * static_cast<double>(potions->size()))}, {tw::Prop::Y, topY}},
         tw::Params(500, tw::Easing::InQuad, [face](platform::DisplayObject& o) {
           o.removeSelf();
           if (auto f = face.lock())
             if (TopBar* bar = topBarOf(*f)) refreshPotions(*bar);
         }));
}

// ---- leaving ----------------------------------------------------------------------------------------

bool BattleChests::checkChests() {
  // True holds the player on the screen. At a boss, the first try marks the unopened chests with
  // "!?" and holds; the second gets through here. Elsewhere each try opens one unopened chest that
  // isn't a card chest and holds: with two gold chests, the third try leaves. Unopened card chests
  // don't hold, as leave() keeps them.
  if (warned) return false;
  const Value* ptype = s.mapPoint ? s.mapPoint->find(k::ptype) : nullptr;
  const bool boss = ptype && ptype->isString() && ptype->asString() == "boss";
  for (const ChestRef& c : chests) {
    if (c->opened) continue;
    if (boss) {
      floating(*c, "!?");
      warned = true;
    } else if (!c->card) {
      open(*c);
      return true;
    }
  }
  return warned;
}

// Stores card chests that were not opened in the run's eloot, with the very list that was drawn,
// so the offer isn't drawn anew. Other unopened chests are not stored.
void BattleChests::leave() {
  Table& run = *login_obj();
  for (const ChestRef& c : chests) {
    if (c->opened || !c->card) continue;
    TableRef loot = Table::make();
    loot->set(k::ltype, "card");
    if (c->rarity) loot->set(k::rarity, *c->rarity);
    loot->set(k::amount, 1);
    loot->set(k::list, c->list);
    TableRef eloot = run.tbl(k::eloot);
    if (!eloot) {
      eloot = Table::make();
      eloot->readAsArray = true;
      run.set(k::eloot, eloot);
    }
    eloot->push(loot);
  }
}

void BattleChests::teardown() {
  if (gone_) return;
  leave();
  // Set before the window closes, because its onClose would otherwise call closeMe on a scene
  // being removed. The check at the top makes a second call harmless to eloot, which would else
  // get the cards twice.
  gone_ = true;
  if (relicWindow) {
    // The local reference keeps the window alive through close(), while the member is already
    // cleared.
    ModalRef w = relicWindow;
    relicWindow = nullptr;
    w->close();
  }
  // Cancelled before the list is cleared, since the list may hold the last reference to an object.
  for (const platform::ObjRef& o : tweened_) tw::cancelAll(o.get());
  tweened_.clear();
  for (const ChestRef& c : chests) tw::cancelAll(c->g.get());
}

// ---- the seams --------------------------------------------------------------------------------------

void installBattleChests(BattleScene& s) {
  auto c = std::make_shared<BattleChests>(s);
  s.chestView = c;
  // The callbacks use a plain pointer; the scene's chestView is what keeps the object alive for
  // them.
  BattleChests* cp = c.get();
  s.chests = [cp](const std::vector<battle::Chest>& loot) { cp->lootHandler(loot); };
  s.chestsHoldLeave = [cp] { return cp->checkChests(); };
  if (auto sc = s.scene.lock()) {
    auto prevRemove = sc->removeAll;
    // The chests go first, while the scene's groups still exist, and then the handler that was
    // there before.
    sc->removeAll = [cp, prevRemove] {
      cp->teardown();
      if (prevRemove) prevRemove();
    };
    auto prevResize = sc->resize;
    // The other way round here: the scene resizes first, so that place() reads the new areas.
    sc->resize = [cp, prevResize] {
      if (prevResize) prevResize();
      cp->place();
    };
  }
  // A treasure point has its chests from the start, and the way on.
  if (s.battle && s.battle->ended && s.battle->outcome.verdict == battle::Verdict::None &&
      !s.battle->outcome.loot.empty()) {
    cp->lootHandler(s.battle->outcome.loot);
    BattleScene* sp = &s;
    const double lx = contentW - U(30), ly = contentH / 2;
    s.leaveBtn = s.addBtn(">>>", lx, ly, [sp, lx, ly] { sp->goNext(lx, ly); });
  }
}

// Null for a scene whose chestView isn't set; the scene keeps the ownership.
BattleChests* chestsOf(const BattleScene& scene) { return scene.chestView.get(); }

}  // namespace vm
