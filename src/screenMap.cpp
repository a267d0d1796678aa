/*
 * Builds the map scene of a run and handles what the player does on it. newScreenMap reads the
 * run's map table, fills a shared MapScreen that the scene keeps in its data, and lays out the row
 * of bars, the parchment, the points with their links and the ring around the current point.
 * Saves, new cards, the review question and the loot tutorial wait for the arrival callback, in a
 * fixed order. A tap on a point goes to movePoint, which settles the point's type and opens its
 * screen; a tap on undecided loot goes to handleLoot, which ends by showing the map anew.
 * Callbacks hold the screen weakly and do nothing once it is gone.
 */
#include "src/screenMap.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "art/ostrelArt.h"
#include "content/catalogue.h"
#include "battle/interpreter.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/card_pick.h"
#include "core/card_view.h"
#include "core/cloud.h"
#include "core/deck.h"
#include "core/loot.h"
#include "core/main_quest.h"
#include "core/map_visit.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/scrTutorial.h"
#include "core/stats.h"
#include "core/top_bar.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/rng.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/mapSandbox.h"

namespace vm {

namespace {

namespace tw = platform::tween;

// Up to this many undecided entries get an icon each; from four on, one icon stands for all and
// carries their number.
constexpr std::size_t kShowLootMax = 3;

// False as well when the face group is gone, so a caller needs no check of its own.
bool windowOpen(const std::weak_ptr<platform::Group>& face) {
  auto f = face.lock();
  return f && windowSlot(*f).open() != nullptr;
}

// The state is looked up at each call, not when the button is made. The weak reference keeps a
// button that lives under this group from holding the group alive.
std::function<Value()> offWhileWindow(const platform::GroupRef& facemc) {
  std::weak_ptr<platform::Group> face = facemc;
  return [face]() -> Value { return Value(windowOpen(face)); };
}

// Null when the picture can't be made; callers test the result before they use it.
platform::ImageRef scaledImage(const platform::GroupRef& parent, const std::string& path, double sc, double x = 0,
                               double y = 0) {
  auto img = platform::newImage(parent, path);
  if (!img) return nullptr;
  img->setScale(sc);
  img->x = x;
  img->y = y;
  return img;
}

std::string typeText(const std::string& ptype) { return get_txt(ptype); }

// A hidden point gives away nothing but "unknown", except in a cheats build, which adds the type.
// That test comes first, so a hidden boss isn't named through its party.
std::string pointHint(const Table& p) {
  const std::string type = p.str(k::ptype);
  ConstTableRef party = p.tbl(k::party);
  if (p.flag(k::hidden)) {
    std::string h = get_txt("unknown");
    if (build().options_cheats) h += " (" + typeText(type) + ")";
    return h;
  }
  if (party && party->has(k::tag)) {
    // A boss squad is named to everyone; battle and elite squads are named only with cheats on,
    // otherwise the plain type text is shown.
    if (type == "boss" || ((type == "battle" || type == "elite") && build().options_cheats)) {
      // A squad without a text of its own is named by its tag, as it stands.
      const std::string tag = party->str(k::tag);
      return get_txt_force(get_name_id(tag), true).value_or(tag);
    }
  }
  return typeText(type);
}

// The rules' generator for the hidden points' fate; the screen's own for looks.
Rng& looks() { return presentationRng(); }

// Draws from the presentation generator, so looks take no numbers from the run generator that
// movePoint hands to the rules.
double randomIn(double lo, double hi) { return lo + (hi - lo) * looks().unit(); }

}  // namespace

// ---- the state ---------------------------------------------------------------------

MapScreen* mapScreenOf(const LocalGroup& scene) {
  // The pointer form of any_cast gives null instead of throwing when the scene holds other data,
  // so this may be asked of any scene.
  auto* p = std::any_cast<std::shared_ptr<MapScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

TopBar* MapScreen::bar() const { return facemc ? topBarOf(*facemc) : nullptr; }

// Map units become positions in the map layer, whose x origin is the middle of the map: with width
// 1000 and scale 2, x 750 gives (750 - 500) * 2 / 2 = 250. The width must be set before anything
// is placed. Only x is centred; y is just scaled.
double MapScreen::pointX(double x) const { return (x - width / 2) * scaleGraphics / 2; }
double MapScreen::pointY(double y) const { return y * scaleGraphics / 2; }

// The row grows from right to left, and nextBarX is the right edge of the next bar. At scale 1
// with nextBarX 400, a bar 60 wide is centred at 370 and leaves 336 for the next, a gap of 4. The
// order of the calls is therefore the order on the screen.
BarRef MapScreen::addBar(double w) {
  double s = scaleGraphics;
  double x = nextBarX - w / 2;
  add_chains_pair(facemc, "gui/chain4", x, -4 * s, std::max(2.0, w - 14 * s), topY + 4 * s);
  BarRef b = add_bar("black_bar3", w);
  facemc->insert(b);
  b->x = x;
  b->y = topY;
  nextBarX = x - w / 2 - 4 * s;
  bars.push_back(b);
  return b;
}

// The flag is kept beside the colouring because fillLootMC reads it too and tints icons it makes
// afterwards.
void MapScreen::highlightLoot() {
  lootHighlighted = true;
  for (auto& l : loot)
    if (l->picture) l->picture->setFillColor(1, 0, 0);
}

// One instance for the whole program, handed out for writing; reviewAddress reads it at each call,
// so ids filled in later still count.
StoreIds& storeIds() {
  static StoreIds ids;
  return ids;
}

// A Steam build is decided first and never falls through to the Apple addresses. Without an id for
// the build there is no address, and askForReview then stops before it touches the settings.
std::optional<std::string> reviewAddress() {
  const BuildFlags& b = build();
  const StoreIds& ids = storeIds();
  if (b.options_steam) {
    if (ids.steam.empty()) return std::nullopt;
    return "https://store.steampowered.com/recommended/recommendgame/" + ids.steam;
  }
  if (b.optionsBuild == "ios" && !ids.apple.empty())
    return "https://apps.apple.com/app/id" + ids.apple + "?mt=8&action=write-review";
  if (b.optionsBuild == "mac" && !ids.apple.empty())
    return "https://apps.apple.com/app/id" + ids.apple + "?mt=12&action=write-review";
  return std::nullopt;
}

namespace {

using MapRef = std::shared_ptr<MapScreen>;
using WeakMap = std::weak_ptr<MapScreen>;

// ---- the bars of the row ----------------------------------------------------------

void addCaption(MapScreen& st, const Table& map) {
  // A map with a tag that has a text of its own is captioned by it; an empty tag or one without
  // text falls back to the act text with the map's level.
  double s = scaleGraphics;
  std::string id = map.str(k::tag);
  std::string text;
  if (auto own = id.empty() ? std::nullopt : get_txt_force(id)) text = *own;
  else text = battle::textWith("actX", "VAL", formatNumber(map.num(k::lvl)));
  double tw = 0, th = 0;
  platform::measureText(text, mainFont(), 14 * s, tw, th);
  // The text is measured first because the bar's width depends on it, and the bar's place in the
  // row depends on that width.
  BarRef b = st.addBar(tw + 8 * s + 4 * s);
  st.caption = newOutlinedText(st.facemc, text, b->x, b->y, mainFont(), 14 * s, Colour{}, Colour::grey(0));
}

void addSkullBar(MapScreen& st, const LocalGroupRef& scene) {
  Table& run = *login_obj();
  if (giftGreenSkull(run)) show_msg("Green Skull - on the house");
  double s = scaleGraphics;
  st.skullBar = st.addBar(60 * s);
  TableRef relics = run.tbl(k::relics);
  const auto& tags = skullRelics();
  for (std::size_t i = 0; i < tags.size(); ++i) {
    auto img = scaledImage(st.facemc, "image/map/skull" + std::to_string(i + 1) + ".png", s / 2,
                           st.skullBar->x + (static_cast<double>(i) - 1) * 18 * s, st.skullBar->y);
    if (!img) continue;
    // A skull relic the run doesn't own stays visible but grey; a run without a relic table shows
    // them all grey.
    if (!(relics && relics->flag(Key(tags[i])))) img->setFillEffect("grayscale");
    st.skulls.push_back(img);
  }
  BtnRef b = newBtn(st.skullBar);
  b->w = 60 * s;
  b->h = 24 * s;
  addOverOutBrightness(b, st.skullBar);
  b->onAct([] { show_skulls(Value(), Value()); });
  scene->buttons->push_back(b);
  st.skullBtn = b;
}

void handleLoot(const MapRef& st, const std::shared_ptr<LootIcon>& icon);

// Makes the loot bar and its icons, or nothing when there is no undecided loot, so that the row
// keeps no empty place. Run it after tidyUndecidedLoot, as it counts the entries as they stand.
void fillLootMC(const MapRef& st, const LocalGroupRef& scene) {
  TableRef eloot = login_obj()->tbl(k::eloot);
  std::size_t n = eloot ? eloot->size() : 0;
  if (n == 0) return;
  double s = scaleGraphics;
  // The bar is sized by icons drawn, not by entries: at scale 1, three entries give 16 * 3 + 4 =
  // 52, while five give one slot and 20.
  std::size_t k = n <= kShowLootMax ? n : 1;
  st->lootBar = st->addBar(16 * static_cast<double>(k) * s + 4 * s);
  std::size_t drawn = n <= kShowLootMax ? n : 1;
  WeakMap weak = st;
  for (std::size_t i = 1; i <= drawn; ++i) {
    // The icon keeps the entry itself, since handleLoot later writes the offered cards and the
    // dead mark into it.
    TableRef entry = eloot->writableRef(eloot->at(i));
    if (!entry) continue;
    auto icon = std::make_shared<LootIcon>();
    icon->entry = entry;
    // Centres the icons on the bar: for three entries the factors are -1, 0 and 1, for two -0.5
    // and 0.5. The single icon of a larger pile stays in the middle.
    double off = drawn == n ? (static_cast<double>(i) - static_cast<double>(n) / 2 - 0.5) * 16 * s : 0;
    icon->mc = vm::newGroup(st->facemc);
    icon->mc->x = st->lootBar->x + off;
    icon->mc->y = st->lootBar->y;
    auto glow = vm::newGroup(icon->mc);
    glow->xScale = s / 5;
    glow->yScale = s / 3;
    for (double speed : {randomIn(50, 60), -randomIn(20, 30)})
      if (auto g = platform::newImage(glow, "image/glow_3.png")) anirotation(g, speed);
    icon->picture = scaledImage(icon->mc, "image/card_hide.png", s / 18);
    if (st->lootHighlighted && icon->picture) icon->picture->setFillColor(1, 0, 0);
    icon->btn = newBtn(icon->mc);
    icon->btn->w = icon->btn->h = 24 * s;
    icon->btn->hint = get_txt("undecidedloot");
    addOverOutBrightness(icon->btn, icon->picture);
    std::weak_ptr<LootIcon> wi = icon;
    std::weak_ptr<platform::Group> face = st->facemc;
    // Off while its loot is being handled or a window is open, so one entry can't open two pick
    // windows.
    icon->btn->disabledFn = [wi, face]() -> Value {
      auto l = wi.lock();
      return Value(!l || l->used || windowOpen(face));
    };
    icon->btn->onAct([weak, wi] {
      auto m = weak.lock();
      auto l = wi.lock();
      if (m && l) handleLoot(m, l);
    });
    scene->buttons->push_back(icon->btn);
    // The name that the second step of lootTutorial points at. With several icons the last one
    // drawn keeps it.
    links()["eloot"] = icon->btn;
    st->loot.push_back(icon);
  }
  if (n > kShowLootMax && !st->loot.empty())
    st->lootCount = newOutlinedText(st->loot.front()->mc, std::to_string(n), 0, 0, mainFont(), 10 * s, Colour{},
                                    Colour::grey(0));
}

// A picked card's view flies to the deck button and goes.
void flyToDeck(const MapScreen& st, const CardMcRef& view) {
  // Without a view, a top bar or a deck button there is nowhere to fly, and the view is left where
  // it is.
  TopBar* b = st.bar();
  if (!view || !b || !b->book) return;
  double cx = 0, cy = 0;
  // The position is read while the view still sits in its old parent, then turned into face
  // coordinates; done after the insert, it would be measured in the new parent and the card would
  // jump.
  view->localToContent(0, 0, cx, cy);
  double lx = 0, ly = 0;
  st.facemc->contentToLocal(cx, cy, lx, ly);
  st.facemc->insert(view);
  view->x = lx;
  view->y = ly;
  double bx = b->book->x, by = b->book->y;
  tw::to(view, {{tw::Prop::X, bx}, {tw::Prop::Y, by}, {tw::Prop::XScale, 0.5}, {tw::Prop::YScale, 0.5}},
         tw::Params(500, tw::Easing::OutQuad, [](platform::DisplayObject& o) { o.removeSelf(); }));
}

void handleLoot(const MapRef& st, const std::shared_ptr<LootIcon>& icon) {
  // Set before the window opens, which turns the icon's button off; the window's cancel option
  // clears it again.
  icon->used = true;
  Table& run = *login_obj();
  TableRef entry = icon->entry;
  // The cards are rolled once and stored in the entry. Opening the same loot again after a cancel
  // offers the same list, so cancelling is no way to a new roll.
  if (!entry->tbl(k::list)) {
    std::optional<int> rarity;
    if (entry->get(k::rarity).isNumber()) rarity = static_cast<int>(entry->num(k::rarity));
    std::optional<std::string> cls;
    if (entry->get(k::class_).isString()) cls = entry->str(k::class_);
    TableRef list = getCardLoot(static_cast<int>(run.num(k::cardsreward, 3)), rarity, cls);
    if (!list) return;  // the pool is empty: its toasts and the map again
    entry->set(k::list, list);
  }
  // An entry without a numeric amount lets the player pick one card.
  int amount = entry->get(k::amount).isNumber() ? static_cast<int>(entry->num(k::amount)) : 1;
  double sx = -contentW / 2, sy = std::min(-contentH / 2, 60 * scaleGraphics);
  WeakMap weak = st;
  // The entry is held strongly and the screen weakly: the card is added and the loot spent even if
  // the screen has gone, and only the deck refresh and the flight are left out. The entry is
  // marked dead before show_map, so the new map finds it spent.
  auto pick = [weak, entry](const TableRef& card, const CardMcRef& view) {
    entry->set(k::dead, true);
    addCardObj(card);
    auto m = weak.lock();
    if (m) {
      if (TopBar* b = m->bar()) b->bookRefresh();
      flyToDeck(*m, view);
    }
    show_map();
  };
  ShowPickResult r = showCardPick(st->facemc, {}, sx, sy, entry->tbl(k::list),
                                  PickAmount(amount), false, pick);
  if (!r.window) return;
  // Giving up the cards for the consume event is offered only to a run with that flag. It spends
  // the entry just as a pick does.
  if (run.flag(k::consume))
    r.window->addOption(get_txt("consume"), [weak, entry] {
      entry->set(k::dead, true);
      auto m = weak.lock();
      handleEvent(k::consume, m ? m->bar() : nullptr);
      show_map();
    });
  std::weak_ptr<LootIcon> wi = icon;
  // Only the icon is released; the entry isn't marked dead, so the loot stays undecided.
  r.window->addOption(get_txt("cancel"), [wi] {
    if (auto l = wi.lock()) l->used = false;
  });
}

// ---- the points ----------------------------------------------------------------------

void movePoint(const MapRef& st, std::size_t index);

// Makes one view per point and then the links between them. The links need a second pass, because
// a point may lead to one that comes later in the list.
void drawPoints(const MapRef& st, const LocalGroupRef& scene, Table& map) {
  double s = scaleGraphics;
  TableRef points = map.tbl(k::points);
  if (!points) return;
  st->pointsmc = vm::newGroup(st->mapmc);
  WeakMap weak = st;
  for (std::size_t i = 1; i <= points->size(); ++i) {
    MapPointView v;
    v.point = points->writableRef(points->at(i));
    if (!v.point) {
      // An empty view keeps the place, so that point i, counted from 1, is always st->points[i -
      // 1]. The links, the ring and the playable points rely on this.
      st->points.push_back(v);
      continue;
    }
    const Table& p = *v.point;
    v.mc = vm::newGroup(st->pointsmc);
    v.mc->x = st->pointX(p.num(k::x));
    v.mc->y = st->pointY(p.num(k::y));
    if (p.flag(k::skull))
      for (double speed : {50.0, -20.0})
        if (auto g = scaledImage(v.mc, "image/glow_3.png", s / 2)) anirotation(g, speed);
    std::string pic = p.flag(k::hidden) ? "image/map/hidden.png" : "image/map/" + p.str(k::ptype) + ".png";
    v.icon = scaledImage(v.mc, pic, s / 2);
    // A dead point gets a dark icon and no button. The missing button is also what later keeps it
    // from being marked playable.
    if (p.flag(k::dead)) {
      if (v.icon) {
        v.icon->setFillEffect("grayscale");
        v.icon->setFillColor(0.25f, 0.25f, 0.25f);
      }
    } else {
      v.btn = newBtn(v.mc);
      v.btn->w = v.btn->h = 30 * s;
      v.btn->hint = pointHint(p);
      v.btn->body = v.icon;
      addOverOutBrightness(v.btn, v.icon);
      v.btn->disabledFn = offWhileWindow(st->facemc);
      // Captures the index rather than the view, as the views are still being added to the vector
      // and may move in memory.
      v.btn->onAct([weak, i] {
        if (auto m = weak.lock()) movePoint(m, i);
      });
      scene->buttons->push_back(v.btn);
    }
    st->points.push_back(std::move(v));
  }
  // The links: the middle 40 % of each segment.
  for (std::size_t i = 1; i <= points->size(); ++i) {
    ConstTableRef p = points->at(i).asTable();
    if (!p) continue;
    for (const Key& next : {k::nxt1, k::nxt2}) {
      // Index 0 means that no point has this id, as for a point with fewer than two ways on;
      // nothing is drawn then.
      std::size_t j = pointIndexById(map, p->get(next));
      if (!j) continue;
      st->points[j - 1].linked = true;
      double x0 = st->pointX(p->num(k::x)), y0 = st->pointY(p->num(k::y));
      ConstTableRef q = points->at(j).asTable();
      double x1 = st->pointX(q->num(k::x)), y1 = st->pointY(q->num(k::y));
      auto line = platform::newLine(st->lines, x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.3, x0 + (x1 - x0) * 0.7,
                                    y0 + (y1 - y0) * 0.7);
      line->strokeWidth = 4 * s;
      line->setStrokeColor(30.0f / 255, 30.0f / 255, 30.0f / 255);
      line->alpha = 0.5;
    }
  }
}

// Hides the ring when the map has no current point or that point has no view. A hidden ring also
// keeps startAutoScroll from running.
void placeRing(MapScreen& st, const Table& map) {
  std::size_t cur = pointIndexById(map, map.get(k::point));
  if (!cur || !st.points[cur - 1].mc) {
    st.ring->isVisible = false;
    return;
  }
  st.ring->isVisible = true;
  st.ring->x = st.points[cur - 1].mc->x;
  st.ring->y = st.points[cur - 1].mc->y;
}

// Takes a tap on a point, with the index counted from 1. The checks run from cheap to binding:
// nothing in the run changes until the point is known to be alive, in reach and past the loot
// warning.
void movePoint(const MapRef& st, std::size_t index) {
  if (st->moving || changingscene()) return;  // a move or a scene change runs already
  MapPointView& v = st->points[index - 1];
  if (!v.point || v.point->flag(k::dead)) return;
  if (v.icon) transitionBlink(v.icon);
  // A point out of reach answers with a toast. In a cheats build that same tap opens it, so a
  // second tap goes in.
  if (!v.playable) {
    show_msg(get_txt("too_far"));
    if (build().options_cheats) v.playable = true;
    return;
  }
  Table& run = *login_obj();
  TableRef eloot = run.tbl(k::eloot);
  // Undecided loot holds the player back once, at a point with xi 1 or at a boss. The warning is
  // remembered in the point's view, so the next tap on that point passes, while a newly built map
  // warns again.
  if (eloot && eloot->size() > 0 && !v.warning && (v.point->num(k::xi) == 1 || v.point->str(k::ptype) == "boss")) {
    show_msg(get_txt("warning_loot"));
    v.warning = true;
    st->highlightLoot();
    return;
  }
  Table& point = *v.point;
  // Both fields are kept so that a refused entry can put them back: the type must be resolved
  // before the module is known, and only the module tells whether a screen exists.
  Value ptypeBefore = point.get(k::ptype), hiddenBefore = point.get(k::hidden);
  std::string type = resolvePointType(run, point, runRng());
  std::string module = pointModule(type, run);
  if (!director().hasScreen(module)) {
    // Not in this build yet: the point stays as it was.
    point.set(k::ptype, ptypeBefore);
    point.set(k::hidden, hiddenBefore);
    show_msg(get_txt("point_closed"));
    log("map: no screen \"" + module + "\" for a " + type + " point");
    return;
  }
  // Set only once the entry is certain. Set any earlier, one of the returns above would leave the
  // map deaf to further taps.
  st->moving = true;
  TableRef map = run.tbl(k::map);
  enterPoint(*map, point);
  // The ring follows the map's current point, so it is placed after enterPoint.
  placeRing(*st, *map);
  if (type == "rest") show_rest();
  else if (type == "forge") run.flag(k::forgerest) ? show_rest() : show_forge();
  else if (type == "quest") {
    handleEvent(k::quest, st->bar());
    show_event(v.point, nullptr);
  } else if (type == "shop") show_shop();
  else show_battle(v.point);
}

// ---- the arrival's prompts --------------------------------------------------------------

void flyInNewCards(const MapRef& st) {
  // Shows the cards gained since the log was last emptied: each appears in the middle, scatters a
  // little, then flies to the deck button. The views are listed in st->flying, which the arrival's
  // later prompts check.
  TableRef log = cardsLog();
  if (!log || log->size() == 0) return;
  double s = scaleGraphics, cx = contentW / 2, cy = contentH / 2;
  TopBar* b = st->bar();
  double bx = b && b->book ? b->book->x.value() : 0, by = b && b->book ? b->book->y.value() : 0;
  std::size_t n = log->size();
  static const tw::Easing backs[] = {tw::Easing::InBack, tw::Easing::OutBack, tw::Easing::InOutBack,
                                     tw::Easing::OutInBack};
  for (std::size_t i = 1; i <= n; ++i) {
    ConstTableRef e = log->at(i).asTable();
    TableRef card = e ? log->writableRef(log->at(i))->tbl(k::obj) : nullptr;
    if (!card) continue;
    double r = static_cast<double>(n - i);
    CardMcRef view = createCardMC(st->newcardsmc, card);
    if (!view) continue;
    if (view->body) view->body->setScale(cardScaleMax());
    view->x = cx;
    view->y = cy;
    view->alpha = 0;
    double dx = static_cast<double>(looks().range(-200, 200)) * s;
    double dy = static_cast<double>(looks().range(-60, 60)) * s;
    tw::to(view, {{tw::Prop::Alpha, 1}, {tw::Prop::X, cx + dx}, {tw::Prop::Y, cy + dy}},
           tw::Params(850, tw::Easing::OutQuart));
    // Later cards leave first, one every 200 ms. With three cards the first waits 850 + 400 + 500
    // = 1750 ms and the third 1350, which is 500 ms after the scatter has ended.
    double delay = 850 + 200 * r + 500, end = s / 18;
    auto ease = [] { return backs[looks().upTo(4) - 1]; };
    // X and Y run as separate tweens with easings drawn separately, so the path can bend instead
    // of being a straight line. Both last 900 ms after the same delay and so end together.
    tw::to(view, {{tw::Prop::X, bx}, {tw::Prop::XScale, end}, {tw::Prop::YScale, end}},
           tw::Params(900, ease(), {}, delay));
    tw::to(view, {{tw::Prop::Y, by}, {tw::Prop::XScale, end}, {tw::Prop::YScale, end}},
           tw::Params(900, ease(), {}, delay));
    // At the deck the card leaves the list of cards in flight.
    std::weak_ptr<MapScreen> weak = st;
    tw::to(view, {{tw::Prop::XScale, end}, {tw::Prop::YScale, end}},
           tw::Params(900, ease(),
                      [weak](platform::DisplayObject& o) {
                        if (auto m = weak.lock())
                          std::erase_if(m->flying, [&o](const std::shared_ptr<CardMc>& c) { return c.get() == &o; });
                        if (!o.isRemoved()) o.removeSelf();
                      },
                      delay));
    st->flying.push_back(view);
  }
  log->mutableItems().clear();  // every entry, forced ones too
}

void askForReview(const MapRef& st) {
  std::optional<std::string> address = reviewAddress();
  if (!address) {
    log("dont have a review link");
    return;
  }
  Table& set = *settings();
  bool due = reviewDue(set);
  // Saved before the answer is looked at, so that anything reviewDue changes in the settings is
  // kept even when no question is shown.
  saveSettings();
  if (!due) return;
  std::vector<std::string> lines = {battle::textWith("enjoing_gname", "NAME", build().moregamesName),
                                    get_txt("enjoing_review")};
  // All three answers end here: yes and no store kReviewNever, "later" stores kReviewLater.
  // Closing the game with the question open stores neither.
  auto answered = [](double counter) {
    settings()->set(k::reviewrequest, counter);
    saveSettings();
  };
  std::string url = *address;
  st->review = show_wnd_question(
      st->facemc, lines,
      [url, answered] {
        platform::sys::openUrl(url);
        answered(kReviewNever);  // answered: not asked again on every visit
      },
      [answered] { answered(kReviewNever); });
  if (st->review) st->review->addOption("later", [answered] { answered(kReviewLater); });
}

void lootTutorial(const MapRef& st, const LocalGroupRef& scene) {
  TableRef eloot = login_obj()->tbl(k::eloot);
  if (!eloot || eloot->size() == 0) return;
  // The tutorial gives way to an open window, such as the review question, and to cards still in
  // flight. It isn't marked as seen then, so a later arrival can show it.
  if (windowSlot(*st->facemc).open() || !st->flying.empty()) return;
  Tutorials& q = tutorials();
  // A tutorial already queued is left alone, and one marked as seen isn't repeated.
  if (!q.list.empty() || tutorialMarked("undecidedloot_1")) return;
  TutorialStep first, second;
  first.title = second.title = "undecidedloot";
  second.high = "eloot";
  q.push(first);
  q.push(second);
  q.restep();
  q.setScene(scene);
  q.step();
}

// Slides the map to the left until the ring is at least 200 scaled units from the right edge. A
// ring already within that limit ends the hook on its first frame.
void startAutoScroll(const MapRef& st, const LocalGroupRef& scene) {
  if (!st->ring->isVisible) return;
  WeakMap weak = st;
  std::weak_ptr<LocalGroup> ws = scene;
  // The hook must remove itself, but its id is known only once addFrameHook has returned; the
  // shared value lets the callback read it later.
  auto id = std::make_shared<std::uint64_t>(0);
  *id = platform::addFrameHook([weak, ws, id] {
    auto m = weak.lock();
    auto sc = ws.lock();
    if (!m || !sc || sc->isRemoved() || !m->ring || m->ring->isRemoved()) {
      platform::removeFrameHook(*id);
      return;
    }
    double x = 0, y = 0;
    m->ring->localToContent(0, 0, x, y);
    double edge = contentW - 200 * scaleGraphics;
    // Under a pixel left: the quarter steps would only creep on for ever.
    if (x - edge >= 1) {
      // Each frame covers a quarter of the remaining way, which slows the map towards the end: 100
      // pixels too far gives a step of 25, then 18.75, and so on until less than one is left.
      m->mapmc->x -= (x - edge) / 4;
    } else {
      // Rounds down so that the map comes to rest on a whole pixel.
      m->mapmc->x = std::floor(m->mapmc->x);
      platform::removeFrameHook(*id);
      m->scrollHook = 0;
    }
  });
  st->scrollHook = *id;
}

// Takes relics that the catalogue doesn't know out of the run, with a toast for each. The loop
// goes over the returned tags, not over the relic table it removes from.
void removeUnknownRelics() {
  Table& run = *login_obj();
  TableRef relics = run.tbl(k::relics);
  if (!relics) return;
  for (const std::string& tag : unknownRelics(run, catalogue())) {
    relics->remove(Key(tag));
    show_msg("(error) relic was changes and removed for current run:" + tag);
  }
}

// Loads the picture of the hero's look ahead of its use. It does nothing without art, without a
// look, or when the picture is there already; the load runs between pixelArtOn and pixelArtOff, so
// both must stay around it.
void preloadHeroArt() {
  auto& art = art::game_art();
  std::string scin = login_obj()->str(k::scin);
  if (!art || scin.empty()) return;
  art::SetObj* set = art->set(scin);
  if (!set || set->image) return;
  pixelArtOn();
  art->loadDataByObj(set);
  pixelArtOff();
}

}  // namespace

// Builds the scene from the current run. The order matters: the map's size comes before any
// placing, the top bar before the row beside it, the layers from back to front, and the points
// before the ring and the playable marks.
LocalGroupRef newScreenMap(const Value&) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "map";
  auto st = std::make_shared<MapScreen>();
  scene->data = st;
  double s = scaleGraphics;
  Table& run = *login_obj();
  TableRef map = run.tbl(k::map);
  // A run without a map gets an empty one, so the code below has a table to read. It has no points
  // and so ends in the rebuild further down.
  if (!map) {
    map = Table::make();
    run.set(k::map, map);
  }
  st->width = map->num(k::width);
  st->height = map->num(k::height, 500);

  // 1. Background, layers, the top bar.
  if (auto bg = platform::newImage(scene, "image/background/book.jpg")) {
    // The larger of the two ratios covers the whole screen and lets the other side overhang: a
    // 1000 x 500 picture on 800 x 600 gets max(0.8, 1.2) = 1.2.
    bg->setScale(std::max(contentW / bg->width(), contentH / bg->height()));
    bg->x = contentW / 2;
    bg->y = contentH / 2;
    bg->alpha = 0.4;
  }
  st->gamemc = vm::newGroup(platform::GroupRef(scene));
  st->facemc = vm::newGroup(platform::GroupRef(scene));
  TopBar& bar = addTopBar(st->facemc, scene->buttons);
  // The row of bars starts 46 scaled units from the right edge. This must be set before the first
  // addBar call.
  st->nextBarX = contentW - 46 * s;
  // The sandbox's deck tools and shortcut items, on the control layer.
  if (sandboxToolsShown(run)) {
    auto face = std::make_shared<LayerQuestFace>(st->facemc);
    st->sandboxFace = face;
    st->sandbox = addSandboxTools(st->facemc, scene->buttons, *face);
  }

  // 3. The map layer, its parchment and the line group.
  st->mapmc = vm::newGroup(st->gamemc);
  st->mapmc->y = contentH / 2;
  // Half the width of the map button made below: width 1700 at scale 1 gives 500 for a button 1000
  // wide.
  st->mapmc->x = (st->width + 300) * s / 4;
  if (auto mid = platform::newImage(st->mapmc, "image/map/papirus_m.png")) {
    // The middle piece is stretched to the map's width, and the two ends are then set against its
    // sides. The lower bound keeps the width positive for a narrow or empty map.
    double mw = std::max(2.0, st->width * s / 2 - 100 * s);
    mid->xScale = mw / mid->width();
    mid->yScale = s / 2;
    mid->x = 0;
    mid->y = 20 * s;
    if (auto l = scaledImage(st->mapmc, "image/map/papirus_l.png", s / 2))
      l->x = -mw / 2 - l->width() * s / 4, l->y = 20 * s;
    if (auto r = scaledImage(st->mapmc, "image/map/papirus_r.png", s / 2))
      r->x = mw / 2 + r->width() * s / 4, r->y = 20 * s;
  }
  // Made after the parchment and before the points, so that the links lie between the two.
  st->lines = vm::newGroup(st->mapmc);

  // 4. The run score (not in a sandbox run), 5. the act caption.
  if (!run.flag(k::sandbox)) bar.showScores();
  addCaption(*st, *map);
  // 6. The skull bar.
  if (save_obj()->flag(k::act4)) addSkullBar(*st, scene);
  // 7. The undecided loot.
  tidyUndecidedLoot(run);
  fillLootMC(st, scene);

  // 8. The map layer's button, the wheel, the ring, the points, the links,
  // the playable points and the recovery.
  st->mapBtn = newBtn(st->mapmc);
  st->mapBtn->w = (st->width + 300) * s / 2;
  st->mapBtn->h = (st->height + 40) * s / 2;
  st->mapBtn->dragable = true;
  st->mapBtn->lockedY = true;
  st->mapBtn->disabledFn = offWhileWindow(st->facemc);
  st->mapBtn->act = [](std::optional<PointerPos>) { return false; };
  scene->buttons->push_back(st->mapBtn);
  WeakMap weak = st;
  scene->onScroll = [weak](double delta) {
    auto m = weak.lock();
    if (!m || windowOpen(m->facemc)) return;
    m->mapmc->x += delta * scaleGraphics / 4;
  };
  st->ring = platform::newRoundedRect(st->mapmc, 0, 0, 40 * s, 40 * s, 20 * s);
  st->ring->setFillColor(1, 1, 1, 0);
  st->ring->setStrokeColor(1, 1, 1, 0.5f);
  st->ring->strokeWidth = 4 * s;
  drawPoints(st, scene, *map);
  // The ring goes above the parchment and the links, then the points go above the ring, so that it
  // frames an icon without covering it.
  st->ring->toFront();
  if (st->pointsmc) st->pointsmc->toFront();
  placeRing(*st, *map);
  // These are indices counted from 1, like those of the points, hence the i - 1.
  std::vector<std::size_t> open = playablePoints(*map);
  for (std::size_t i : open) {
    MapPointView& v = st->points[i - 1];
    if (!v.mc || !v.btn) continue;  // a dead point stays closed
    v.playable = true;
    transitionBeat(v.mc, 200, true);
  }
  // Also true when there are no points at all. The run is then given a new map one level up, for
  // example level 3 after level 2, instead of leaving the player with nowhere to go.
  if (std::none_of(st->points.begin(), st->points.end(), [](const MapPointView& v) { return v.playable; })) {
    show_msg("Map beated. Why you even here? Plz restart the Game.");
    map_rebuild(static_cast<int>(map->num(k::lvl)) + 1);
  }

  st->newcardsmc = vm::newGroup(st->facemc);

  // The arrival's work, in its order: marks, saves, statistics, prompts.
  std::weak_ptr<LocalGroup> ws = scene;
  // Runs on arrival rather than while the scene is built. The unlock marks come before the save so
  // that it holds them, and the new cards come before the prompts, which check whether any are
  // flying.
  scene->onArrival([weak, ws] {
    auto m = weak.lock();
    auto sc = ws.lock();
    if (!m || !sc) return;
    Table& r = *login_obj();
    markRunUnlocks(r);
    saveAt(SaveMoment::MapArrival);
    // Only with automatic saving on and a name and PIN that pass the checks.
    autoSaveCloud();
    TableRef deck = r.tbl(k::deck);
    setLoginStat("decksize", deck ? static_cast<double>(deck->size()) : 0);
    flyInNewCards(m);
    if (m->flying.empty()) askForReview(m);
    lootTutorial(m, sc);
    removeUnknownRelics();
  });

  // 15. The auto-scroll, 16. Escape and the pointer layer, 18. the hero's art.
  startAutoScroll(st, scene);
  // Escape switches the pause of the top bar; it doesn't leave the map by itself.
  scene->actEscape = [weak] {
    if (auto m = weak.lock())
      if (TopBar* b = m->bar()) b->pause_switch();
  };
  inject(scene, scene->buttons);
  preloadHeroArt();
  return scene;
}

}  // namespace vm
