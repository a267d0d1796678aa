/*
 * Builds one map event's window and turns its action records into tappable bars. The scene's data
 * owns the EventScreen, and the button closures hold it weakly. A tap passes the option's record
 * to handle_action together with the EventFace, through which the message, the options or one
 * option's text can be replaced while the action runs. The order of construction matters: the
 * window comes first, then the picture, then the message, because setText shrinks a picture it
 * finds in its way. The buttons list, the self pointer and facemc must be set before
 * handleActions, which copies them into its closures.
 */
#include "src/screenEvent.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/catalogue.h"
#include "battle/interpreter.h"
#include "content/keys.h"
#include "content/run_content.h"
#include "core/action_text.h"
#include "core/card_view.h"
#include "core/deck.h"
#include "core/map_visit.h"
#include "core/question.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/top_bar.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/rng.h"
#include "framework/value_json.h"
#include "core/scenes.h"
#include "platform/files.h"
#include "src/injectScrGUI.h"

namespace vm {

namespace {

// The distance between option rows before scaling. A wrapped option uses one and a half of these
// steps.
constexpr double kRowStep = 22;

// Starting at or past the end gives an empty string. With from = 1, the parts a, b, c give "b, c".
std::string joined(const std::vector<std::string>& parts, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : ", ") + parts[i];
  return out;
}

// The price of an option cannot be paid from the run.
bool priceUnpaid(const Table& record) {
  // A record without a price, or a price without a cost table, counts as payable.
  ConstTableRef price = record.tbl(k::price);
  ConstTableRef cost = price ? price->tbl(k::cost) : nullptr;
  if (!cost) return false;
  const Table& run = *login_obj();
  // The cost names one relic, which is looked up as a flag under that name in the run's relic
  // table. A run without such a table cannot pay.
  if (cost->has(k::relic)) {
    ConstTableRef relics = run.tbl(k::relics);
    if (!relics || !relics->flag(Key(cost->str(k::relic)))) return true;
  }
  // Holding exactly the price is enough: a cost of 50 passes with 50 gold and fails with 49.
  if (cost->has(k::money) && cost->num(k::money) > run.num(k::money)) return true;
  if (cost->has(k::card) && countCardsByTag(cost->str(k::card)) == 0) return true;
  return false;
}

// Null when the file does not exist, which lets the caller try another picture or go without one.
platform::ImageRef picture(const platform::GroupRef& parent, const std::string& path) {
  if (!platform::fileExists(path, platform::Dir::Resource)) return nullptr;
  return platform::newImage(parent, path);
}

}  // namespace

// ---- the face ----------------------------------------------------------------------------

EventFace::EventFace(platform::GroupRef layer, EventScreen& screen) : LayerQuestFace(std::move(layer)), screen_(screen) {}
// The bar is looked up again at each refresh and nothing happens when there is none. The other
// refresh methods work the same way.
void EventFace::refreshRelics() {
  if (TopBar* b = screen_.bar()) b->refreshRelics();
}
void EventFace::moneyRefresh() {
  if (TopBar* b = screen_.bar()) b->moneyRefresh();
}
void EventFace::hpRefresh() {
  if (TopBar* b = screen_.bar()) b->hpRefresh();
}
void EventFace::deckSizeRefresh() {
  if (TopBar* b = screen_.bar()) b->bookRefresh();
}
void EventFace::potionsRefresh() {
  if (TopBar* b = screen_.bar()) refreshPotions(*b);
}
bool EventFace::showMessage(const std::string& text) {
  screen_.setText(text);
  return true;
}
// This may run from inside an option's own tap handler, and it destroys that option's bar and
// text. The handler therefore keeps its own reference to the record.
bool EventFace::showOptions(const ConstTableRef& actions) {
  screen_.handleActions(actions);
  return true;
}
// The pointer leads into the screen's optional, so it is null until an option with a search has
// been laid out, and must not be kept beyond the screen.
EventSearch* EventFace::search() { return screen_.running ? &*screen_.running : nullptr; }
// The option is found by the address of its record, so the caller must pass the very table the
// option was built from; an equal copy matches nothing.
void EventFace::setOptionText(const Table& option, const std::string& text) {
  for (EventOption& o : screen_.options)
    if (o.record.get() == &option) {
      // The other phrases are built again from the record. The search already exists by now, so
      // this call does not start a new one.
      EventScreen::OptionText t = screen_.optionText(option);
      // The search phrase of the running search stands last.
      if (!t.phrases.empty() && option.has(k::search)) t.phrases.back() = text;
      screen_.setOptionLines(o, t, o.bar ? o.bar->w : 0);
      // This is the dimming rule of handleActions: an option opened by the cheat tools stays
      // bright unless its price is also unpaid.
      if (o.dimmed || (option.flag(k::disabled) && !o.opened)) {
        o.dtxt->alpha = 0.5;
        if (o.dtxt2) o.dtxt2->alpha = 0.5;
      }
    }
}

// ---- the screen ----------------------------------------------------------------------------

EventScreen* eventScreenOf(const LocalGroup& scene) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, so scenes with
  // other data are handled here.
  auto* p = std::any_cast<std::shared_ptr<EventScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

TopBar* EventScreen::bar() const { return facemc ? topBarOf(*facemc) : nullptr; }

// Replaces the message block and places it from the window's centre, so the window, W, H and
// gamemc must exist first.
void EventScreen::setText(const std::string& text) {
  double s = scaleGraphics;
  if (msgtxt && !msgtxt->isRemoved()) msgtxt->removeSelf();
  msgtxt = tavikText().newText(text, W - 20 * s, 12 * s, false, false);
  gamemc->insert(msgtxt);
  double top = window->y - H / 2;
  msgtxt->x = window->x - (W - 20 * s) / 2;
  // Half of a rounded line height is taken off the top inset. With s = 2 the inset is 20 and the
  // line height 30, so y ends at top + 5.
  msgtxt->y = top + 10 * s - std::floor(12 * s * 5 / 4) / 2;
  if (!ico) return;
  // The picture shrinks until the text clears it.
  double textBottom = top + 10 * s + msgtxt->h;
  double bottom = window->y + H / 2 - 10 * s;  // an avatar too, once it shrinks
  auto icoTop = [&] { return ico->y - ico->height() * ico->yScale / 2; };
  // Each pass takes 5% off the scale and keeps the left edge and the bottom inset in place. The
  // scale limit ends the loop when the text is too long to clear at all. A shorter message later
  // does not enlarge the picture again.
  while (textBottom > icoTop() && ico->xScale > 0.1) {
    double left = ico->x - ico->width() * ico->xScale / 2;
    ico->setScale(ico->xScale * 0.95);
    ico->x = left + ico->width() * ico->xScale / 2;
    ico->y = bottom - ico->height() * ico->yScale / 2;
  }
}

// Phrases are in a fixed order: the option's own effects, its random part, then the search.
// setOptionText relies on the search being last.
EventScreen::OptionText EventScreen::optionText(const Table& record) {
  OptionText t;
  t.caption = record.str(k::txt);
  handleOneAction(record, t.phrases);
  // A random part marked hidden stays out of the text. Otherwise its phrases get the chance in
  // front, such as "30%: ".
  if (ConstTableRef rnd = record.tbl(k::rnd); rnd && !rnd->flag(k::hidden))
    handleOneAction(*rnd, t.phrases, formatNumber(rnd->num(k::chance)) + "%: ");
  if (record.has(k::search)) {
    // The first option with a search sets the value and the loot for the whole screen. Later
    // options, and later option lists, show that running value instead of their own. The loot
    // table is copied so that entries can be added to or removed from it without changing the
    // event's table.
    if (!running) {
      running.emplace();
      running->value = record.num(k::search);
      ConstTableRef loots = event ? event->tbl(k::loots) : nullptr;
      running->loots = loots ? loots->shallowCopy() : Table::make();
    }
    t.phrases.push_back(battle::textWith("event_search_txt", "VAL", formatNumber(running->value)));
  }
  return t;
}

// Tries everything on one line first and splits only when that is wider than ow. Leaves the bar's
// size to the caller, which reads the returned value for it.
bool EventScreen::setOptionLines(EventOption& o, const OptionText& t, double ow) {
  if (!o.dtxt || !o.bar) return false;
  double s = scaleGraphics;
  // A second line from an earlier text must go first, or it would stay on screen when the new text
  // fits on one line.
  if (o.dtxt2) {
    o.dtxt2->removeSelf();
    o.dtxt2.reset();
  }
  o.dtxt->setText(t.phrases.empty() ? t.caption : t.caption + " " + joined(t.phrases) + ".");
  o.dtxt->y = o.bar->y - 1 * s;
  // Without phrases there is nothing to move to a second line, so a long caption stays on one.
  if (o.dtxt->getWidth() <= ow || t.phrases.empty()) return false;
  // Two lines: the caption, then the phrases (the first phrase moves up
  // when a line is still too wide).
  o.dtxt->setText(t.caption);
  // The y of 0 is provisional; placeLines sets both lines once their texts are final.
  o.dtxt2 = newOutlinedText(actionsmc, joined(t.phrases), o.bar->x, 0, mainFont(), 10 * s, Colour{},
                            Colour::grey(0), 1);
  // Needs two phrases, so that the second line still has text. "Pay" with a, b, c becomes "Pay a"
  // above "b, c".
  if ((o.dtxt->getWidth() > ow || o.dtxt2->getWidth() > ow) && t.phrases.size() >= 2) {
    o.dtxt->setText(t.caption + " " + t.phrases[0]);
    o.dtxt2->setText(joined(t.phrases, 1));
  }
  // The second line is a new object, so it takes over any dimming of the first.
  o.dtxt2->alpha = o.dtxt->alpha;
  placeLines(o);
  return true;
}

void EventScreen::placeLines(EventOption& o) {
  double s = scaleGraphics;
  if (!o.dtxt2) {
    o.dtxt->y = o.bar->y - 1 * s;
    return;
  }
  // The lines stand evenly around the bar's centre: with s = 2, 14 pixels above and below it.
  o.dtxt->y = o.bar->y - 7 * s;
  o.dtxt2->y = o.bar->y + 7 * s;
}

// Builds the whole list again from the given records. Null leaves the screen without options.
void EventScreen::handleActions(const ConstTableRef& actions) {
  double s = scaleGraphics;
  cleanGroup(actionsmc);
  actionsmc->y = 0;
  options.clear();
  if (!actions) return;
  const double ow = W - 188 * s;
  double row = 1;
  for (const Value& v : actions->items()) {
    ConstTableRef record = v.asTable();
    // An entry that is not a table is skipped and leaves no gap, since the row has not advanced
    // yet.
    if (!record) continue;
    EventOption o;
    o.record = record;
    o.bar = add_bar("bar_xp2", ow);
    actionsmc->insert(o.bar);
    o.bar->x = 0;
    o.bar->y = row * kRowStep * s;
    o.bar->yScale = 1.1;
    row += 1;
    OptionText t = optionText(*record);
    o.dtxt = newOutlinedText(actionsmc, "", o.bar->x, o.bar->y - 1 * s, mainFont(), 10 * s, Colour{},
                             Colour::grey(0), 1);
    // A wrapped option doubles its bar, moves it down and pushes later rows by half a step. With s
    // = 1 a wrapped first option sits at 27 instead of 22, and the next one at 55 instead of 44.
    // The lines are placed again because the bar has moved.
    if (setOptionLines(o, t, ow)) {
      o.bar->yScale = 1.1 * 2;
      o.bar->y += 5 * s;
      row += 0.5;
      placeLines(o);
    }
    auto setAlpha = [&o](double a) {
      o.dtxt->alpha = a;
      if (o.dtxt2) o.dtxt2->alpha = a;
    };
    // The price is tested when the list is built. A later change of gold, relics or deck shows
    // only after another handleActions call.
    if (priceUnpaid(*record)) {
      o.dimmed = true;
      setAlpha(0.5);
    }
    if (record->flag(k::disabled) && build().options_cheats) {
      // The cheat tools open it: red, and choosable.
      o.opened = true;
      o.dtxt->setTextColor(0.9f, 0.2f, 0.1f);
      if (o.dtxt2) o.dtxt2->setTextColor(0.9f, 0.2f, 0.1f);
    } else if (record->flag(k::disabled)) {
      setAlpha(0.5);
      o.bar->setFillColor(0.25f, 0.25f, 0.25f);
    }
    // The touch height follows the scaled bar but never falls below 20 units, so single rows stay
    // easy to hit.
    double barH = o.bar->h * o.bar->yScale;
    o.btn = newBtn(o.bar);
    o.btn->w = ow;
    o.btn->h = std::max(barH, 20 * s);
    if (record->has(k::hint)) o.btn->hint = record->str(k::hint);
    std::weak_ptr<platform::Group> face = facemc;
    std::weak_ptr<EventScreen> weakSelf = self;
    // Counts as disabled once the screen is gone, a scene change has begun or a window is open on
    // the control layer.
    o.btn->disabledFn = [face, weakSelf]() -> Value {
      auto f = face.lock();
      auto e = weakSelf.lock();
      return Value(!f || !e || e->closing || windowSlot(*f).open() != nullptr);
    };
    // Weak references, since the closures sit in the button that belongs to the same option and
    // may outlive the texts.
    std::weak_ptr<OutlinedText> t1 = o.dtxt, t2 = o.dtxt2;
    const bool opened = o.opened;
    auto tint = [t1, t2, record, opened](float r, float g, float b) {
      // Disabled options keep their colour, and so do opened ones, which stay red. Unpaid options
      // are left out by the alpha test below.
      if (record->flag(k::disabled) || opened) return;
      for (auto& w : {t1, t2})
        if (auto t = w.lock(); t && t->alpha >= 0.9) t->setTextColor(r, g, b);
    };
    o.btn->onOver = [tint] { tint(0.5f, 1, 0.5f); };
    o.btn->onOut = [tint] { tint(1, 1, 1); };
    std::weak_ptr<Bar> wbar = o.bar;
    o.btn->onAct([weakSelf, t1, record, wbar, opened] {
      auto self = weakSelf.lock();
      auto t = t1.lock();
      auto b = wbar.lock();
      // The first line's alpha doubles as the payable test: unpaid options are drawn at 0.5 and
      // fail the 0.9 limit. An option opened by the cheat tools is therefore still refused when
      // its price is unpaid.
      if (!self || !t || !b || self->closing || t->alpha < 0.9 || (record->flag(k::disabled) && !opened)) return;
      double x = 0, y = 0;
      // The bar's centre goes to content coordinates and then to those of facemc, the layer the
      // interpreter's face works on.
      b->localToContent(0, 0, x, y);
      double lx = x, ly = y;
      self->facemc->contentToLocal(x, y, lx, ly);
      // The option list may be replaced while the action runs: hold what it needs.
      ConstTableRef rec = record;
      handle_action(rec, lx, ly, self->face.get());
    });
    buttons->push_back(o.btn);
    options.push_back(std::move(o));
  }
  if (!options.empty()) {
    double top = options.front().bar->y - options.front().bar->h * options.front().bar->yScale / 2;
    double bottom = top;
    for (const EventOption& o : options) bottom = std::max(bottom, o.bar->y + o.bar->h * o.bar->yScale / 2);
    // Shifts the whole group so that the lowest bar edge ends 2 units above the window's bottom,
    // whatever the number of rows.
    actionsmc->y = window->y + H / 2 - 2 * s - bottom;
  }
}

LocalGroupRef newScreenEvent(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "event";
  auto st = std::make_shared<EventScreen>();
  scene->data = st;
  double s = scaleGraphics, cx = contentW / 2, cy = contentH / 2;

  ConstTableRef pt = prms.isTable() ? prms.asTable() : nullptr;
  ConstTableRef point = pt ? pt->tbl(k::map_point) : nullptr;
  st->event = pt ? pt->tbl(k::event_obj) : nullptr;
  // Without an event from the caller, one is chosen by the map's level (1 when there is no map)
  // and the point's tag if it has one. The choice uses the run's own generator.
  if (!st->event) {
    ConstTableRef map = std::as_const(*login_obj()).tbl(k::map);
    std::optional<std::string> tag;
    if (point && point->get(k::tag).isString()) tag = point->str(k::tag);
    st->event = chooseMapEvent(catalogue(), static_cast<int>(map ? map->num(k::lvl, 1) : 1), tag, runRng());
  }

  st->buttons = scene->buttons;
  st->self = st;
  st->gamemc = vm::newGroup(platform::GroupRef(scene));
  st->facemc = vm::newGroup(platform::GroupRef(scene));
  // The face keeps a reference to the screen that owns it, so it cannot outlive what it refers to.
  st->face = std::make_unique<EventFace>(st->facemc, *st);
  TopBar& bar = addTopBar(st->facemc, scene->buttons);
  std::weak_ptr<platform::Group> wface = st->facemc;
  // The position is read when asked for, so it follows the bar's current layout. Without a bar or
  // icon it is 0, 0.
  st->face->goldCounter = [wface]() -> std::pair<double, double> {
    auto f = wface.lock();
    TopBar* b = f ? topBarOf(*f) : nullptr;
    if (!b || !b->moneyico) return {0, 0};
    return {b->moneyico->x, b->moneyico->y};
  };
  st->face->deckButton = [wface]() -> std::pair<double, double> {
    auto f = wface.lock();
    TopBar* b = f ? topBarOf(*f) : nullptr;
    if (!b || !b->book) return {0, 0};
    return {b->book->x, b->book->y};
  };
  (void)bar;

  // The window and its title.
  const Table empty;
  // The empty table stands in for a missing event, so the reads below give defaults instead of
  // needing a null test each.
  const Table& ev = st->event ? *st->event : empty;
  std::string tag = ev.str(k::tag);
  std::string id = get_name_id(tag);
  st->title = get_txt_force(id).value_or(tag);
  st->W = contentW - 100 * s;
  st->H = contentH - 180 * s;
  st->window = add_bg_title("bg_3", st->W, st->H, st->title, 6);
  st->gamemc->insert(st->window);
  st->window->x = cx;
  st->window->y = cy;
  double left = cx - st->W / 2, bottom = cy + st->H / 2;

  // The picture.
  if (ev.get(k::avatar).isString()) {
    std::string name = ev.str(k::avatar);
    // The name comes from event data and becomes part of a file path, so it is checked first. A
    // refused or missing avatar leaves the window without a picture; there is no general one to
    // fall back on here.
    if (safePictureName(name)) st->ico = picture(st->gamemc, "image/avatars/" + name + ".png");
    st->icoBottomGap = 2 * s;
  } else {
    st->ico = safePictureName(id) ? picture(st->gamemc, "image/events/" + id + ".png") : nullptr;
    if (!st->ico) st->ico = picture(st->gamemc, "image/events/_event.png");
    st->icoBottomGap = 10 * s;
  }
  if (st->ico) {
    st->ico->setScale(s / 2);
    // The picture is drawn at scale s / 2, so a quarter of width times s is half its drawn width.
    // This puts its left edge 30 units inside the window.
    st->ico->x = left + 30 * s + st->ico->width() * s / 4;
    st->ico->y = bottom - st->icoBottomGap - st->ico->height() * s / 4;
  }

  // The message and the options.
  if (build().options_cheats) st->setText("Vo_Ov");
  // Must follow the picture's placement, since setText shrinks the picture to make room.
  if (ev.get(k::msg).isString()) st->setText(ev.str(k::msg));
  st->actionsmc = vm::newGroup(st->gamemc);
  st->actionsmc->x = cx + 64 * s;
  st->handleActions(ev.tbl(k::actions));

  // The cheat tools: another random event of any act, for the same point.
  if (build().options_cheats) {
    if (auto img = platform::newImage(st->facemc, "image/button/refresh.png")) {
      img->setScale(0.5);
      img->x = contentW - img->width() / 4;
      img->y = contentH - img->height() / 4;
      st->refresh = newBtn(img);
      st->refresh->w = img->width() / 2;
      st->refresh->h = img->height() / 2;
      addOverOutBrightness(st->refresh, img);
      TableRef samePoint = pt ? std::const_pointer_cast<Table>(point) : nullptr;
      st->refresh->onAct([samePoint] {
        ConstTableRef list = catalogueList(catalogue(), "events");
        if (!list || list->size() == 0) return;
        // Uses the presentation generator, so trying other events takes no draws from the run's
        // generator.
        auto i = static_cast<std::size_t>(presentationRng().upTo(static_cast<std::int64_t>(list->size())));
        ConstTableRef other = list->at(i).asTable();
        if (other) show_event(samePoint, std::const_pointer_cast<Table>(other));
      });
      scene->buttons->push_back(st->refresh);
    }
  }

  std::weak_ptr<EventScreen> weak = st;
  // Once set, this flag makes the options refuse taps. The pointer is weak because the scene owns
  // the state.
  scene->onCloseHandler = [weak] {
    if (auto e = weak.lock()) e->closing = true;
  };
  scene->actEscape = [weak] {
    if (auto e = weak.lock())
      if (TopBar* b = e->bar()) b->pause_switch();
  };
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace vm
