/*
 * Turns a list of card records into a choice, either at once or through a modal window with a grid
 * of cards. showCardPick filters the list, settles a random, total or forced choice without a
 * window, and otherwise fills a PickMc and hands it to PickBuilder::build, which reads those
 * fields and so has to run after them. Taps on cards then reach the callback directly, through a
 * selection and its confirm option, or through the upgrade question. The closed flag is shared by
 * the ways out, so a window ends once. Handlers hold windows and layers weakly and check them at
 * each use. installCardPickWindow puts the same function behind the action interpreter's picks.
 */
#include "core/card_pick.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/keys.h"
#include "core/main_quest.h"
#include "core/run_reset.h"
#include "core/top_bar.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikButton.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/events.h"
#include "platform/tween.h"

namespace vm {

namespace {

double S() { return scaleGraphics; }

// Runs fn on the next frame (the frame after this one).
void nextFrame(std::function<void()> fn) {
  // The listener has to know its own id to remove itself, but add returns the id only after the
  // lambda is built, so both share this cell.
  auto id = std::make_shared<platform::ListenerId>(0);
  *id = platform::events::add("enterFrame", [id, fn = std::move(fn)](platform::Event&) {
    // Removed before fn runs, so it is a single shot whatever fn does.
    platform::events::remove("enterFrame", *id);
    fn();
    return false;
  });
}

// The class handed to createCardMC with a record; a missing or non-string class gives nothing
// rather than an error.
std::optional<std::string> classArg(const Table& rec) {
  const Value* c = rec.find(k::class_);
  if (c && c->isString()) return c->asString();
  return std::nullopt;
}

// An upgraded shallow copy of a record (what a preview shows).
TableRef upgradedCopy(const TableRef& rec) {
  TableRef copy = rec->shallowCopy();
  upgradeCard(*copy);
  return copy;
}

// The record of the upgrade filter: `lvl` below 2 or `unlimited`, and not
// of class "negative"; a record without `lvl` gets 1 written (not a
// read-only one).
bool offeredForUpgrade(const TableRef& rec) {
  if (!rec->find(k::lvl) && !rec->frozen()) rec->set(k::lvl, 1);
  // A read-only record without `lvl` counts as level 1. So levels 0 and 1 pass, level 2 passes
  // only with `unlimited`, and the class test can still refuse either.
  double lvl = rec->find(k::lvl) ? rec->num(k::lvl) : 1;
  bool levelOk = lvl < 2 || rec->flag(k::unlimited);
  return levelOk && rec->str(k::class_) != "negative";
}

}  // namespace

// Builds the window and its upgrade question from outside the class; PickMc names it a friend
// because it sets the private layout and drag fields and calls the private callback.
struct PickBuilder {
  static void build(const PickMcRef& pick, const platform::GroupRef& facemc, double sx, double sy,
                    const std::vector<TableRef>& list, bool upgradeable);
  static void confirmUpgrade(const PickMcRef& pick, const TableRef& record, const CardMcRef& view);
};

// ---- the window's operations --------------------------------------------------------

void PickMc::closeMe() {
  // The flag is set before the caller's handler runs, so a handler that closes the window again
  // returns here instead of recursing.
  if (closed) return;
  closed = true;
  if (onClose) {
    // Called through a copy, so a handler that replaces onClose does not destroy the function that
    // is running.
    auto fn = onClose;
    fn();
  }
  // The layer may be gone already; then there is no slot to release and the rest of the clean-up
  // still runs.
  if (auto face = face_.lock()) releaseWindow(*face, this);
  for (const CardMcRef& v : views) v->hideExtraHints();
  removeHint("pick");
  dismiss();
}

// With force the count must match exactly; without it any number up to amount will do, none
// included. For amount 2, a selection of 1 is enough only when not forced.
bool PickMc::confirmEnabled() const {
  int n = static_cast<int>(selection.size());
  return force ? n == amount : n <= amount;
}

// Shows for example "1/3". The counter is white when the count is optional, otherwise green on an
// exact match and red for too few or too many. Without a counter, as in a single pick, it does
// nothing.
void PickMc::refreshAmount() {
  if (!amounttxt) return;
  int n = static_cast<int>(selection.size());
  amounttxt->setText(std::to_string(n) + "/" + std::to_string(amount));
  if (!force)
    amounttxt->setTextColor(1, 1, 1);
  else if (n == amount)
    amounttxt->setTextColor(0.125f, 1, 0.25f);
  else
    amounttxt->setTextColor(1, 0.25f, 0.125f);
}

// Draws the marks anew from the selection instead of tracking them one by one, then brings the
// confirm button and the counter in line. It must run after each change of selection, or these
// show the old state.
void PickMc::refreshSelected() {
  if (!marks) return;
  marks->removeAllChildren();
  for (const auto& [rec, view] : selection) {
    if (!view || view->isRemoved()) continue;
    auto m = platform::newImage(marks, "image/cards_front_2.png");
    if (!m) continue;
    m->x = view->x;
    m->y = view->y;
    // Follows the view's own scales: a landed view at 2 with its body at 0.5 and a _scale of 1
    // gives 2 * 0.5 * 1 / 2 * 1.05 = 0.525.
    m->setScale(view->xScale * view->body->xScale * view->_scale / 2 * 1.05);
    m->setFillEffect("brightness");
    m->setEffectParam("intensity", 2);
  }
  if (confirm_btn) setDisabled(confirm_btn, !confirmEnabled());
  refreshAmount();
}

void PickMc::addHint(const std::string& text) { vm::addHint(text, std::string("pick")); }

BtnRef PickMc::addOption(const std::string& txt, std::function<void()> act) {
  double s = S();
  auto g = platform::newGroup(std::static_pointer_cast<platform::Group>(shared_from_this()));
  BarRef bar = add_bar("black_bar", 92 * s);
  g->insert(bar);
  auto label = platform::newText(g, txt, 0, 0, mainFont(), 18 * s, 0, platform::TextAlign::Center);
  fitTextFildByW(label, 86 * s);
  auto b = newBtn(g);
  b->w = 100 * s;
  b->h = 20 * s;
  b->dtxt = label;
  b->body = bar;
  addOverOutBrightness(b, bar);
  std::weak_ptr<PickMc> weak = std::static_pointer_cast<PickMc>(shared_from_this());
  // The closed test keeps a second tap from running act again. act runs before closeMe, so it
  // still finds the window open and its selection intact.
  b->onAct([weak, act = std::move(act)] {
    auto w = weak.lock();
    if (!w || w->closed) return;
    if (act) act();
    w->closeMe();
  });
  options.push_back(b);
  if (modal) modal->buttons->push_back(b);
  // The whole row again, centred, fading in.
  double count = static_cast<double>(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto& o = options[i]->obj;
    // Centres the row with 100 units per option: two options lie at -50 and +50 units from the
    // middle, three at -100, 0 and +100.
    o->x = contentW / 2 + (static_cast<double>(i + 1) - count / 2 - 0.5) * 100 * s;
    o->y = contentH - 60 * s;
    // An earlier call may still be fading this option in; its tween is stopped before the alpha
    // starts again from 0.
    platform::tween::cancelAll(o.get());
    o->alpha = 0;
    platform::tween::Params p(400, platform::tween::Easing::InQuad);
    // Waits longer for longer lists, as the cards take longer to land: with 10 records the fade
    // starts after 700 ms.
    p.delay = 300 + 40 * static_cast<double>(listLength);
    platform::tween::to(o, {{platform::tween::Prop::Alpha, 1}}, p);
  }
  return b;
}

// Keeps the grid's offset between 0 (the first row in place) and areaBottom - gridBottom_. With an
// area ending at 500 and a grid ending at 800, y stays within -300 and 0.
void PickMc::scrollBy(double dy) {
  if (!scrollable || !cards || !isVisible || closed) return;
  double y = cards->y + dy;
  y = std::min(y, 0.0);
  // The last row stops at the band of the options.
  y = std::max(y, std::min(0.0, areaBottom - gridBottom_));
  cards->y = y;
}

// A panel already removed from the display counts as none, even if the slot still refers to it.
// The card buttons ask this to stay disabled while the question is open.
platform::GroupRef confirmationOf(const platform::Group& facemc) {
  auto c = windowSlot(facemc).cnfr_mc.lock();
  if (!c || c->isRemoved()) return nullptr;
  return std::dynamic_pointer_cast<platform::Group>(c);
}

// ---- the window -------------------------------------------------------------------------

void PickBuilder::build(const PickMcRef& pick, const platform::GroupRef& facemc, double sx, double sy,
                        const std::vector<TableRef>& list, bool upgradeable) {
  double s = S();
  std::weak_ptr<PickMc> weak = pick;
  pick->modal->group->insert(pick);
  // The window lies where the layer lies, so its coordinates are the layer's.
  double ox = 0, oy = 0;
  // The layer's origin in content coordinates. Content positions such as the top bar's edge need
  // ox and oy subtracted before they can be compared with the window's own.
  facemc->localToContent(0, 0, ox, oy);
  pick->x = ox;
  pick->y = oy;

  pick->dark = platform::newRect(pick, contentW / 2, contentH / 2, contentW, contentH + 20 * s);
  pick->dark->setFillColor(0, 0, 0);
  pick->dark->alpha = 0.4;
  pick->dark->isHitTestable = true;
  // Dragging on the background scrolls the grid.
  pick->dark->addTouchListener([weak](platform::Event& e) {
    auto w = weak.lock();
    if (w && e.phase == "began") {
      w->dragArmed_ = true;
      w->dragY_ = e.y;
    }
    return false;
  });
  // A drag is armed only by the background but followed here on the whole window. dragY_ moves
  // along with each event, so scrollBy gets the step since the last one and not the whole
  // distance.
  pick->addTouchListener([weak](platform::Event& e) {
    auto w = weak.lock();
    if (!w) return false;
    if (e.phase == "moved" && w->dragArmed_) {
      w->scrollBy(e.y - w->dragY_);
      w->dragY_ = e.y;
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      w->dragArmed_ = false;
    }
    return false;
  });

  LocalGroup* scene = sceneOf(*facemc);
  std::weak_ptr<LocalGroup> weakScene;
  if (scene) weakScene = std::static_pointer_cast<LocalGroup>(scene->shared_from_this());
  // Decides by callback_, which showCardPick has to set before the build.
  if (!pick->callback_) {
    pick->modal->actEscape = [weak] {
      if (auto w = weak.lock()) w->closeMe();
    };
    pick->modal->actRight = pick->modal->actEscape;
  } else {
    // The screen's own keys go on working (the pause switch).
    pick->modal->actEscape = [weakScene] {
      if (auto sc = weakScene.lock(); sc && !sc->dead && sc->actEscape) sc->actEscape();
    };
    pick->modal->actRight = [weakScene] {
      if (auto sc = weakScene.lock(); sc && !sc->dead && sc->actRight) sc->actRight();
    };
  }
  // Only the sign of the wheel's movement counts; each event moves the grid by 20 units.
  pick->modal->onScroll = [weak](double dy) {
    if (auto w = weak.lock()) w->scrollBy(dy > 0 ? -20 * S() : 20 * S());
  };

  // The grid keeps below the in-run top bar and above the band of the
  // options row and the counter (the row at 60 units above the bottom, its
  // bars 20 units high, the counter 20 units lower).
  const double margin = 4 * s;
  double barBottom = topBarBottom();
  // The bar's edge is turned into window coordinates; without a bar the area starts at 0.
  pick->areaTop = barBottom > 0 ? barBottom - oy + margin : 0;
  // At scale 1 and a content height of 480 the area ends at 480 - 60 - 10 - 4 = 406. The max keeps
  // it from ending above its own top on a very low screen.
  pick->areaBottom = std::max(pick->areaTop, contentH - 60 * s - 10 * s - margin);
  // A card and its selection mark reach 79 units from its centre; the
  // extra row spacing (the forge's author lines) lies below the card.
  const double half = 79 * s;
  // With the plain spacing of 160 units nothing is added; a cardDY of 30 at scale 1 gives 79 + 30
  // = 109.
  const double below = half + std::max(0.0, pick->rowSpacing_ - 160 * s);
  // The first row's centre is at least 100 units down, and lower if the bar needs it: an area
  // starting at 40 gives 119 at scale 1.
  const double firstY = std::max(100 * s, pick->areaTop + half);

  pick->clip = platform::newGroup(pick);
  pick->cards = platform::newGroup(pick->clip);
  pick->marks = platform::newGroup(pick->cards);
  // At scale 1 a width of 480 gives floor(430 / 120) = 3 columns. The clamp keeps short lists
  // centred and leaves at least one column, which the divisions below rely on.
  int columns = static_cast<int>(std::floor((contentW - 50 * s) / (120 * s)));
  columns = std::clamp(columns, 1, std::max(1, static_cast<int>(list.size())));
  int n = 0;
  for (const TableRef& rec : list) {
    // Skipped before n is raised, so a card without an upgrade leaves no gap in the grid.
    if (upgradeable && !rec->find(k::onUpgrade)) continue;
    ++n;
    CardMcRef v = createCardMC(pick->cards, rec, nullptr, classArg(*rec));
    v->x = sx;
    v->y = sy;
    v->body->setScale(0.5);
    // With 3 columns, cards 1, 2 and 3 lie at -120, 0 and +120 units from the middle, all shifted
    // 10 units left; card 4 starts the next row in the first column.
    double tx = contentW / 2 + 120 * s * ((n - 1) % columns - columns / 2.0 + 0.5) - 10 * s;
    double ty = firstY + std::floor((n - 1) / static_cast<double>(columns)) * pick->rowSpacing_;
    // Shared by the tween's end and the button's disabledFn: a card takes no pointer until it has
    // landed.
    auto flying = std::make_shared<bool>(true);
    // Each card flies 50 ms longer than the one before (450, 500, 550), so they land one after
    // another.
    platform::tween::Params p(400 + 50.0 * n, platform::tween::Easing::Linear,
                              [flying](platform::DisplayObject&) { *flying = false; });
    platform::tween::to(v, {{platform::tween::Prop::X, tx}, {platform::tween::Prop::Y, ty},
                            {platform::tween::Prop::XScale, 2}, {platform::tween::Prop::YScale, 2}},
                        p);
    auto b = newBtn(v);
    b->w = 100 * s;
    b->h = 150 * s;
    std::weak_ptr<platform::Group> weakFace = facemc;
    std::weak_ptr<CardMc> wv = v;
    // A card scrolled out of the area (its centre under the top bar or the
    // band) takes no pointer.
    b->disabledFn = [flying, weakFace, weak, wv]() -> Value {
      auto f = weakFace.lock();
      if (*flying || (f && confirmationOf(*f))) return true;
      auto w = weak.lock();
      auto view = wv.lock();
      return w && view && w->scrollable && !w->inArea(view->y + w->cards->y);
    };
    b->onOver = [weak, wv] {
      auto w = weak.lock();
      auto view = wv.lock();
      if (!w || !view) return;
      if (view->ntxt) view->ntxt->setTextColor(1, 0.5f, 0.5f);
      if (w->upgradeable) {
        if (w->preview && !w->preview->isRemoved()) w->preview->removeSelf();
        // The preview is a view of an upgraded copy, so hovering leaves the offered record as it
        // is. It is placed in cards, at the hovered view's position and scales, and therefore
        // scrolls with the grid.
        w->preview = createCardMC(w->cards, upgradedCopy(view->card_obj), nullptr, classArg(*view->card_obj));
        w->preview->x = view->x;
        w->preview->y = view->y;
        w->preview->xScale = view->xScale;
        w->preview->yScale = view->yScale;
        w->preview->body->setScale(view->body->xScale);
      }
      view->showExtraHints();
    };
    b->onOut = [weak, wv] {
      auto w = weak.lock();
      auto view = wv.lock();
      if (!w || !view) return;
      view->update();
      if (w->preview && !w->preview->isRemoved()) w->preview->removeSelf();
      w->preview = nullptr;
      view->hideExtraHints();
    };
    // The pointer comes in content coordinates, hence the window's y is subtracted before the area
    // test. A call without a position skips that test.
    b->act = [weak, wv, rec](std::optional<PointerPos> at) {
      auto w = weak.lock();
      auto view = wv.lock();
      if (!w || w->closed || !view) return false;
      // A tap on the part of a card that the area cuts off is no tap on it.
      if (at && w->scrollable && !w->inArea(at->y - w->y)) return false;
      // The confirm button's presence marks a multi-select: a tap then only toggles the card.
      // Otherwise an upgrade pick of one card asks first, and the remaining cases run the
      // callback, if there is one, and close the window.
      if (w->confirm_btn) {
        // Taps may select more than amount; the limit lies in confirmEnabled, which blocks the
        // confirm option until the player deselects some.
        auto& sel = w->selection;
        auto it = std::find_if(sel.begin(), sel.end(), [&](const auto& e) { return e.first == rec; });
        if (it != sel.end())
          sel.erase(it);
        else
          sel.emplace_back(rec, view);
        w->refreshSelected();
      } else if (w->callback_ && w->amount == 1 && w->upgradeable) {
        PickBuilder::confirmUpgrade(w, rec, view);
      } else {
        if (w->callback_) w->callback_(rec, view);
        w->closeMe();
      }
      return false;
    };
    pick->views.push_back(v);
    pick->cardButtons.push_back(b);
    pick->modal->buttons->push_back(b);
  }
  // Rounds up: 7 cards in 3 columns make (7 + 2) / 3 = 3 rows.
  int rows = n ? (n + columns - 1) / columns : 0;
  // The last row's centre plus the reach below it; an empty grid gives 0 and so does not scroll.
  pick->gridBottom_ = rows ? firstY + (rows - 1) * pick->rowSpacing_ + below : 0;
  // Rows that do not fit the area scroll within it, cut at its edges.
  pick->scrollable = pick->gridBottom_ > pick->areaBottom + 0.5;
  // The mask sits on clip, which stays still while cards moves inside it. Its sides are the
  // content's edges in window coordinates.
  if (pick->scrollable) pick->clip->setMaskRect(-ox, pick->areaTop, contentW - ox, pick->areaBottom);

  if (pick->amount > 1) {
    std::weak_ptr<PickMc> w2 = pick;
    pick->confirm_btn = pick->addOption(get_txt("confirm"), [w2] {
      auto w = w2.lock();
      if (!w) return;
      // Works on a copy, so a callback that changes the selection does not disturb the loop. The
      // window closes afterwards, through addOption's handler.
      auto chosen = w->selection;
      for (const auto& [rec, view] : chosen)
        if (w->callback_) w->callback_(rec, view);
    });
    // The confirm option acts only when the count fits.
    auto act = pick->confirm_btn->act;
    // Wraps the act that addOption installed. Returning before it is what keeps the window open on
    // a wrong count, since that act also closes the window.
    pick->confirm_btn->act = [w2, act](std::optional<PointerPos> p) {
      auto w = w2.lock();
      if (!w || !w->confirmEnabled()) return false;
      return act(p);
    };
    pick->amounttxt =
        newOutlinedText(pick, "", contentW / 2, contentH - 40 * s, mainFont(), 12 * s, Colour{1, 1, 1}, Colour::grey(0), 1);
    // Sets the starting state, for example "0/3" with confirm disabled when forced; it needs both
    // the button and the counter to exist.
    pick->refreshSelected();
  }
  holdWindow(*facemc, pick);
}

// Asks before a single upgrade is taken, showing the card and its upgraded copy side by side. The
// pick window is hidden, not closed, so that cancelling can bring it back with its grid unchanged.
void PickBuilder::confirmUpgrade(const PickMcRef& pick, const TableRef& record, const CardMcRef& view) {
  auto facemc = pick->face_.lock();
  if (!facemc) return;
  double s = S();
  pick->isVisible = false;
  for (const CardMcRef& v : pick->views) v->hideExtraHints();
  TableRef copy = upgradedCopy(record);

  auto conf = std::make_shared<FaceWindow>();
  conf->modal = openModal(0.7);
  conf->modal->group->insert(conf);
  double pw = std::min(300 * s, contentW - 100 * s), ph = 190 * s;
  FrameRef panel = add_bg_title("bg_3", pw, ph, get_txt("question_upgrade"));
  conf->insert(panel);
  panel->x = contentW / 2;
  panel->y = contentH / 2;
  // From here confirmationOf finds the panel; finish clears the slot again.
  windowSlot(*facemc).cnfr_mc = conf;

  // Places a card left (-1) or right (+1) of the middle with a gap of 10 units. The body shrinks
  // by 1 percent at a time until the card is lower than ph - 40 units, which is 150 here; the
  // floor of 0.05 ends the loop in any case.
  auto place = [&](const TableRef& rec, double side) {
    CardMcRef v = createCardMC(panel, rec, nullptr, classArg(*rec));
    v->body->setScale(0.5 * s);
    while (v->contentHeight() >= ph - 40 * s && v->body->xScale > 0.05) v->body->setScale(v->body->xScale * 0.99);
    v->x = side * (10 * s + v->contentWidth() / 2);
    v->y = -10 * s;
    return v;
  };
  place(record, -1);
  place(copy, 1);
  newOutlinedText(panel, ">>>", 0, -10 * s, mainFont(), 10 * s, Colour{1, 1, 1}, Colour::grey(0), 1);

  std::weak_ptr<PickMc> weak = pick;
  std::weak_ptr<FaceWindow> weakConf = conf;
  std::weak_ptr<platform::Group> weakFace = facemc;
  // Both answers go through this. It holds the panel weakly, because the panel's own buttons keep
  // this function and would otherwise keep the panel alive.
  auto finish = [weakConf, weakFace] {
    if (auto c = weakConf.lock()) c->dismiss();
    if (auto f = weakFace.lock()) windowSlot(*f).cnfr_mc.reset();
  };
  auto cancel = [weak, finish] {
    finish();
    // The grid comes back a frame later, not within the input event that cancelled, and only if
    // the window was not closed in between.
    nextFrame([weak] {
      if (auto w = weak.lock(); w && !w->closed) w->isVisible = true;
    });
  };
  auto button = [&](const std::string& image, const std::string& hint, double bx, std::function<void()> fn) {
    auto b = TavikButton::make(conf, conf->modal->buttons);
    b->addBG(image);
    b->group->setScale(30 * s / 88);
    b->adjust();
    b->btn->w = 30 * s;
    b->btn->h = 30 * s;
    b->addHint(hint);
    b->group->x = contentW / 2 + bx;
    b->group->y = contentH / 2 + ph / 2 - 20 * s;
    b->addCallback([fn = std::move(fn)](Btn&) { fn(); });
    return b;
  };
  // The panel goes first, then the callback gets the original record, not the upgraded copy: the
  // upgrade itself is the caller's work. The pick window stays hidden until closeMe ends it.
  button("image/button/ok.png", get_txt("ok"), -50 * s, [weak, record, view, finish, weakFace] {
    auto w = weak.lock();
    finish();
    if (!w || w->closed) return;
    if (w->callback_) w->callback_(record, view);
    w->closeMe();
  });
  button("image/button/cancel.png", get_txt("cancel"), 50 * s, cancel);
  conf->modal->actEscape = cancel;
}

// ---- resolution ---------------------------------------------------------------------------

ShowPickResult showCardPick(const platform::GroupRef& facemc, const BtnList& buttons, double sx, double sy,
                            const TableRef& list, PickAmount amount, bool upgradeable, PickCallback callback,
                            std::function<void()> onClose, std::optional<bool> force, const PickPrms& prms) {
  (void)buttons;  // the window has its own list while it is open
  // The empty result: no choice made and no window. Neither the callback nor onClose has run when
  // it is returned.
  ShowPickResult none;
  if (!facemc || facemc->isRemoved()) return none;
  bool forced = force.value_or(true);
  if (!list) {
    log("showCardPick: no list");
    return none;
  }
  double rowSpacing = 160 * S() + prms.cardDY.value_or(0);
  std::vector<TableRef> records;
  // Entries that are not tables are skipped. The const_cast yields references to the list's own
  // records, so what a callback changes is changed in the list.
  for (const Value& v : list->items())
    if (v.isTable()) records.push_back(const_cast<Value&>(v).asTable());
  // Takes from the end: 10 records with a limit of 3 give the 10th, 9th and 8th. A limit of 10 or
  // more leaves the list and its order alone.
  if (prms.limit && *prms.limit < records.size()) {
    std::vector<TableRef> top(records.rbegin(), records.rbegin() + static_cast<long>(*prms.limit));
    records = std::move(top);
  }
  // Filters after the limit, so fewer records than the limit may remain.
  if (upgradeable) {
    std::vector<TableRef> kept;
    for (const TableRef& r : records)
      if (offeredForUpgrade(r)) kept.push_back(r);
    records = std::move(kept);
  }
  if (records.empty()) {
    show_msg(get_txt("nothing_to_pick_from"));
    return none;
  }
  // upTo is used as a draw from 1 to the size, and the -1 makes it an index; the empty list was
  // turned away above. Choices without a window pass a null view, which callbacks have to accept.
  if (amount.kind == PickAmount::Kind::Rnd) {
    if (!callback) return none;
    callback(records[static_cast<std::size_t>(runRng().upTo(static_cast<std::int64_t>(records.size())) - 1)], nullptr);
    return {true, nullptr};
  }
  if (amount.kind == PickAmount::Kind::All) {
    if (!callback) return none;
    for (const TableRef& r : records) callback(r, nullptr);
    return {true, nullptr};
  }
  int count = std::max(1, amount.count);
  // With a forced count there is nothing to choose when the list is no longer than it: 2 records
  // for a count of 3 are both taken. A window could never reach that count, and its confirm would
  // stay disabled.
  if (callback && static_cast<int>(records.size()) <= count && forced) {
    for (const TableRef& r : records) callback(r, nullptr);
    return {true, nullptr};
  }

  auto pick = std::make_shared<PickMc>();
  pick->modal = openModal(0);
  pick->face_ = facemc;
  pick->callback_ = std::move(callback);
  pick->onClose = std::move(onClose);
  pick->amount = count;
  pick->force = forced;
  pick->upgradeable = upgradeable;
  pick->rowSpacing_ = rowSpacing;
  pick->listLength = records.size();
  // The scene's own end closes the window with it. The window then leaves
  // the modal's group: the window holds the modal, and the two would keep
  // each other (and every card view) alive.
  std::weak_ptr<PickMc> weak = pick;
  // Runs when the modal is closed from outside. It leaves out the caller's onClose, and after
  // closeMe it does nothing, as closed is already set.
  pick->modal->onClose = [weak] {
    if (auto w = weak.lock(); w && !w->closed) {
      w->closed = true;
      if (auto f = w->face_.lock()) releaseWindow(*f, w.get());
      if (w->modal && w->modal->group) w->modal->group->removeAllChildren();
    }
  };
  PickBuilder::build(pick, facemc, sx, sy, records, upgradeable);
  return {false, pick};
}

// ---- the action interpreter's picks ---------------------------------------------------------

void installCardPickWindow() {
  cardPickWindow() = [](const platform::GroupRef& layer, CardPick pick) {
    // Shared by the copies of closed below, so whichever end comes first uses up the handler for
    // all of them.
    auto once = std::make_shared<std::function<void()>>(std::move(pick.onClose));
    auto closed = [once] {
      // Moved out and cleared before the call, so an end triggered from inside the handler finds
      // nothing left to run.
      auto fn = std::move(*once);
      *once = nullptr;
      if (fn) fn();
    };
    auto onPick = std::move(pick.onPick);
    ShowPickResult r = showCardPick(
        layer, {}, pick.sx, pick.sy, pick.list, pick.amount, pick.upgradeable,
        [onPick](const TableRef& card, const CardMcRef& view) {
          if (onPick) onPick(card, view.get());
        },
        closed);
    if (r.window) {
      // closeMe runs onClose, while an end from outside runs onCloseExt; giving both the same
      // function covers either way.
      r.window->onCloseExt = closed;
      if (!pick.hint.empty()) r.window->addHint(pick.hint);
      return true;
    }
    // showCardPick does not run onClose for a choice made without a window, so it is done here,
    // after the picks.
    if (r.resolved) {
      closed();
      return true;
    }
    // Nothing was chosen or shown, for instance with an empty list; the caller learns it from the
    // false, and the pick's onClose has not run.
    return false;
  };
}

}  // namespace vm
