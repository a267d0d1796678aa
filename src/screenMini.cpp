/*
 * Builds and runs a scene with one of two games: a wheel to spin and claim, or a board of
 * face-down cards to pair up. The scene's data owns the Mini object, which holds the scene only
 * weakly. A frame hook steps the wheel's rules object and copies its state to the picture; the
 * card board moves on by taps and by the tween callbacks that follow them. Both games share
 * exitAction, the work behind the ">>>" button, so build sets up the button and a default action
 * before the chosen game replaces it.
 */
#include "src/screenMini.h"

#include <cmath>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/action_text.h"
#include "core/deck.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/pointScreens.h"

namespace vm {

namespace {

using platform::tween::Easing;
using platform::tween::Params;
using platform::tween::Prop;

const Colour kGold{1, 0.8f, 0};
const Colour kPink{1, 0.8f, 1};

// Must already be owned by a shared_ptr when build runs, because the callbacks take their weak
// pointers from it. Tweens and frames can outlast the screen, so their callbacks lock that pointer
// and check alive() before they touch the game.
struct Mini : PointScreen<Mini> {
  platform::GroupRef gamemc, facemc;
  PointFaceRef face;
  MiniScene state;
  BarButton exit;
  std::function<void()> exitAction;  // runs once, then is cleared
  // Zero means that no hook is registered, which lets stopHook be called more than once.
  platform::HookId hook = 0;


  void addExit() {
    exit = addBarButton(facemc, facemc, scene.lock()->buttons, get_txt(">>>"), contentW - 30 * U(), contentH / 2, 52,
                        15, guarded([](Mini& self) {
                          // The action is moved out and the member cleared before the call, so a
                          // second tap finds nothing to run.
                          auto act = std::move(self.exitAction);
                          self.exitAction = nullptr;
                          if (act) act();
                        }));
    state.exit = exit.btn;
  }

  // ---- the wheel ---------------------------------------------------------------------
  platform::GroupRef wheel;
  double wheelX = 0, wheelY = 0, R = 0;
  OutlinedTextRef counter;
  std::unique_ptr<WheelClock> clock;

  // A square of side 2r with corner radius r comes out as a circle.
  static platform::RectRef disc(const platform::GroupRef& g, double r) {
    auto d = platform::newRoundedRect(g, 0, 0, 2 * r, 2 * r, r);
    d->setFillColor(0.3f, 0.4f, 0.5f);
    d->strokeWidth = 4 * U();
    d->setStrokeColor(1, 0.8f, 0);
    return d;
  }

  void buildWheel(const TableRef& list) {
    state.wheelGame = true;
    state.sectors = wheelSectors(*login_obj(), list, runRng());
    int n = static_cast<int>(state.sectors->size());
    state.wheel = std::make_shared<Wheel>(n);
    R = 120 * U();
    wheelX = contentW / 2;
    wheelY = contentH / 2 + 20 * U();
    // The discs are round: they stand still under the turning part (the
    // separators and labels), which costs a turned picture of the whole
    // wheel less a frame.
    auto base = platform::newGroup(gamemc);
    base->x = wheelX;
    base->y = wheelY;
    disc(base, R);
    wheel = platform::newGroup(base);
    double a = state.wheel->sectorAngle();
    // Separator i lies i sector widths round, its label half a width further. With eight sectors
    // of 45 degrees, i = 1 puts the line at 45 and the label at 67.5; i = 8 puts them at 360 and
    // 382.5, which is 22.5 again.
    for (int i = 1; i <= n; ++i) {
      double sep = i * a * M_PI / 180;
      auto line = platform::newLine(wheel, 0, 0, R * std::cos(sep), R * std::sin(sep));
      line->strokeWidth = 3 * U();
      line->setStrokeColor(1, 0.8f, 0, 1);
      line->alpha = 0.5;
      double mid = i * a + a / 2, rad = mid * M_PI / 180;
      std::string txt = state.sectors->at(static_cast<std::size_t>(i)).asTable()->str(k::txt);
      auto label = newOutlinedText(wheel, txt, R / 2 * std::cos(rad), R / 2 * std::sin(rad), mainFont(), 12 * U(),
                                   kGold, Colour::grey(0), 1);
      label->rotation = mid;
      // Labels count from 0 but the sector table from 1, so label 0 belongs to sector 1; stop adds
      // the one back.
      state.labels.push_back(label);
    }
    // Added after the turning group, so the hub covers the inner ends of the separators.
    disc(base, 10 * U());
    wheel->rotation = state.wheel->rotation();

    // The pointer stands to the right of the wheel, 10 units off the rim: with U() at 1 it is 130
    // from the centre.
    state.pointerX = wheelX + R + 10 * U();
    state.pointerY = wheelY;
    auto pointer = platform::newPolygon(facemc, state.pointerX, state.pointerY,
                                        {{-10 * U(), 0}, {20 * U(), -20 * U()}, {20 * U(), 20 * U()}});
    pointer->setFillColor(0.3f, 0.4f, 0.5f);
    pointer->strokeWidth = 6 * U();
    pointer->setStrokeColor(1, 0.8f, 0);
    // The polygon is placed by its box's centre: move it so its tip is at
    // the pointer's position.
    pointer->x = state.pointerX + 15 * U();

    // The button sits on the still base, not on the turning group, and takes taps within the
    // radius R.
    auto b = newBtn(base);
    b->r = R;
    b->onAct(guarded([](Mini& self) { self.tapWheel(); }));
    scene.lock()->buttons->push_back(b);
    state.wheelButton = b;
    counter = newOutlinedText(facemc, "000", contentW / 2, contentH - 10 * U(), mainFont(), 12 * U(), Colour{},
                              Colour::grey(0));
    // There is nothing to claim yet; stop shows the button again.
    exit.group->isVisible = false;

    clock = std::make_unique<WheelClock>(platform::getTimer());
    std::weak_ptr<Mini> weak = shared_from_this();
    // The hook's id is known only once addFrameHook has returned, yet the lambda needs it to
    // remove itself, so the two share it through a pointer.
    auto id = std::make_shared<platform::HookId>(0);
    *id = platform::addFrameHook([weak, id] {
      auto self = weak.lock();
      if (self) self->wheelFrame();
      else platform::removeFrameHook(*id);
    });
    hook = *id;
  }

  void tapWheel() {
    if (!state.wheel->stopped()) state.wheel->tap();
  }

  void stopHook() {
    if (hook) platform::removeFrameHook(hook);
    hook = 0;
  }

  // Advances the rules first and then copies rotation, speed and nearest sector to the picture.
  // The hook goes when the wheel stops or the screen is no longer alive.
  void wheelFrame() {
    if (!alive()) {
      stopHook();
      return;
    }
    Wheel& w = *state.wheel;
    // Asked before the turning check, so the clock is also read on frames where the wheel stands
    // still.
    int steps = clock->due(platform::getTimer());
    if (!w.turning()) return;
    bool stopped = false;
    // One frame may owe several steps. The loop ends at the step that stops the wheel, so steps
    // left over are dropped.
    for (int i = 0; i < steps && !stopped; ++i) stopped = w.step();
    wheel->rotation = w.rotation();
    // Shows tenths of the speed as a whole number: 3.27 reads "32".
    counter->setText(std::to_string(static_cast<int>(std::floor(w.speed() * 10))));
    int nearest = w.sectorUnderPointer();
    for (std::size_t i = 0; i < state.labels.size(); ++i) {
      auto l = std::static_pointer_cast<OutlinedText>(state.labels[i]);
      Colour c = static_cast<int>(i) == nearest ? kPink : kGold;
      l->setTextColor(c.r, c.g, c.b);
    }
    state.lit = nearest;
    if (stopped) stop(nearest);
  }

  // Takes the sector's index from 0. It ends the frame updates and replaces the default exit
  // action with the claim, so from here ">>>" pays out instead of just showing the map.
  void stop(int sector) {
    stopHook();
    counter->setText("");
    exit.group->isVisible = true;
    ConstTableRef s = state.sectors->at(static_cast<std::size_t>(sector + 1)).asTable();
    addHint(actionLine("[" + get_txt(s->str(k::txt)) + "]", *s));
    double lx = 0, ly = 0;
    // Taken now, with the wheel at rest, in content coordinates; the claim turns them into
    // facemc's own.
    state.labels[static_cast<std::size_t>(sector)]->localToContent(0, 0, lx, ly);
    // Mini stores this closure, so a strong pointer in it would keep Mini alive for good.
    exitAction = [weak = weak_from_this(), s, lx, ly] {
      auto self = weak.lock();
      if (!self || !self->alive() || self->state.claimed) return;
      self->state.claimed = true;
      removeHint();
      double fx = 0, fy = 0;
      self->facemc->contentToLocal(lx, ly, fx, fy);
      handle_action(s, fx, fy, self->face.get());
    };
  }

  // ---- the memory game --------------------------------------------------------------
  platform::GroupRef downs, ups;
  OutlinedTextRef flips;
  // views, hidden and state.cardButtons share one index from 0; the card with index i is entry i +
  // 1 of state.cards.
  std::vector<PointCard> views;
  std::vector<platform::ObjRef> hidden;  // the face-down pictures

  void buildMemory(const TableRef& list) {
    state.cards = memoryCards(*login_obj(), list, runRng());
    std::size_t n = state.cards->size();
    state.board = std::make_shared<MemoryBoard>(n);
    // Shrinks the cards until one fits a third of the height left after 75 units. With U() at 1
    // and a height of 320 the limit is 81, so k falls to 0.9 and a card takes about 52 by 74.
    double k = 2;
    while (82 * k * U() > std::floor((contentH - 75 * U()) / 3) && k > 0.1) k -= 0.1;
    double cw = 58 * k * U(), ch = 82 * k * U();
    downs = platform::newGroup(gamemc);
    ups = platform::newGroup(gamemc);
    double rows = std::ceil(static_cast<double>(n) / 4);
    for (std::size_t i = 0; i < n; ++i) {
      double x = contentW / 2 + (static_cast<double>(i % 4) - 1.5) * cw;
      double y = contentH / 2 + 76 * U() + (static_cast<double>(i / 4) - rows / 2) * ch;
      auto pic = platform::newImage(downs, "image/card_hide.png");
      platform::ObjRef obj = pic;
      if (pic) {
        // The smaller ratio keeps the picture inside its cell in both directions, and 0.95 leaves
        // a gap between neighbours.
        pic->setScale(std::min(cw / pic->width(), ch / pic->height()) * 0.95);
      } else {
        auto r = platform::newRoundedRect(downs, 0, 0, cw * 0.9, ch * 0.9, 6 * U());
        r->setFillColor(0.3f, 0.2f, 0.35f);
        obj = r;
      }
      obj->x = x;
      obj->y = y;
      hidden.push_back(obj);
      PointCard view = addPointCard(ups, state.cards->writableRef(state.cards->at(i + 1)), std::nullopt, 0.55 * k * U());
      view.view->x = x;
      view.view->y = y;
      // The face is laid over its back from the start and stays hidden until flip shows it.
      view.view->isVisible = false;
      views.push_back(view);
      auto b = newBtn(obj);
      b->w = cw;
      b->h = ch;
      addOverOutBrightness(b);
      std::weak_ptr<Mini> weak = shared_from_this();
      b->disabledFn = [weak]() -> Value {
        auto self = weak.lock();
        return !self || self->state.animations > 0;
      };
      b->onAct(guarded([i](Mini& self) { self.flip(i); }));
      scene.lock()->buttons->push_back(b);
      state.cardButtons.push_back(b);
    }
    flips = newOutlinedText(facemc, std::to_string(state.board->flipsLeft()), contentW / 2, contentH - 10 * U(),
                            mainFont(), 12 * U(), Colour{}, Colour::grey(0));
    exitAction = [] { show_map(); };
  }

  // Counts the animations that block the board. Each +1 needs its -1, or no card can be turned
  // again.
  void animating(int d) { state.animations += d; }

  // The animation count is checked first, so a tap during an animation never reaches the board's
  // rules. A flip that the board refuses changes nothing on screen.
  void flip(std::size_t i) {
    if (state.animations > 0 || !state.board->flip(i)) return;
    flips->setText(std::to_string(state.board->flipsLeft()));
    auto v = views[i].view;
    v->toFront();
    v->isVisible = true;
    v->alpha = 0;
    animating(1);
    platform::tween::to(v, {{Prop::Alpha, 1}}, Params(600, Easing::OutQuad, [weak = weak_from_this(), i](auto&) {
                          auto self = weak.lock();
                          if (!self || !self->alive()) return;
                          // Released before settle, which may at once take the lock again for a
                          // pair or a mismatch.
                          self->animating(-1);
                          self->settle(i);
                        }));
  }

  // Runs once the card is fully shown. Any other outcome, such as the first card of a pair, leaves
  // the card face up.
  void settle(std::size_t i) {
    MemoryBoard::Outcome o = state.board->settle(i, *state.cards);
    if (o.kind == MemoryBoard::Outcome::Kind::Pair) pair(i, o.other);
    else if (o.kind == MemoryBoard::Outcome::Kind::Mismatch) mismatch(i, o.other);
  }

  // Both cards meet 40 units above their midpoint; one vanishes there and the other flies on to
  // the deck button, so the player sees a single card won. With U() at 1, cards at (100, 200) and
  // (200, 200) meet at (150, 160).
  void pair(std::size_t i, std::size_t j) {
    removeMe(hidden[i]);
    removeMe(hidden[j]);
    auto a = views[i].view, b = views[j].view;
    double ax = 0, ay = 0, bx = 0, by = 0;
    a->localToContent(0, 0, ax, ay);
    b->localToContent(0, 0, bx, by);
    // Changing the parent changes what x and y refer to, so both places were read beforehand and
    // are set again after the insert.
    for (auto& [v, x, y] : {std::tuple{a, ax, ay}, std::tuple{b, bx, by}}) {
      facemc->insert(v);
      v->x = x;
      v->y = y;
    }
    double mx = (ax + bx) / 2, my = (ay + by) / 2 - 40 * U();
    animating(1);
    auto [dx, dy] = face->deckButtonPos();
    platform::tween::to(a, {{Prop::X, mx}, {Prop::Y, my}},
                        Params(500, Easing::OutQuad, [weak = weak_from_this(), a, dx, dy](auto&) {
                          auto self = weak.lock();
                          if (!self || !self->alive()) return;
                          // The board is free again once the cards meet; the 300 ms wait and the
                          // flight to the deck do not block play.
                          self->animating(-1);
                          Params fly(500, Easing::InQuad, [](platform::DisplayObject& o) {
                            if (!o.isRemoved()) o.removeSelf();
                          });
                          fly.delay = 300;
                          platform::tween::to(a, {{Prop::X, dx}, {Prop::Y, dy}, {Prop::XScale, 1.0 / 3},
                                                  {Prop::YScale, 1.0 / 3}},
                                              fly);
                        }));
    platform::tween::to(b, {{Prop::X, mx}, {Prop::Y, my}}, Params(500, Easing::OutQuad, [](platform::DisplayObject& o) {
                          if (!o.isRemoved()) o.removeSelf();
                        }));
    // The card joins the deck at once rather than when the flight ends, so leaving early does not
    // lose it. Only card i is added, not its twin.
    addCardObj(state.cards->writableRef(state.cards->at(i + 1)));
    face->bookRefresh();
  }

  void mismatch(std::size_t i, std::size_t j) {
    // The two cards stay shown for 900 ms, then fade; no other card turns
    // meanwhile, so at most two lie face up.
    animating(1);
    for (std::size_t c : {i, j}) {
      // One lock covers both fades, and the callback of j releases it. The board turns a card down
      // only after its fade, so the rules follow the picture.
      Params fade(400, Easing::OutQuad, [weak = weak_from_this(), c, last = c == j](platform::DisplayObject& o) {
        o.isVisible = false;
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        self->state.board->turnDown(c);
        if (last) self->animating(-1);
      });
      fade.delay = 900;
      platform::tween::to(views[c].view, {{Prop::Alpha, 0}}, fade);
    }
  }

  void build(const LocalGroupRef& sc, const std::string& gtype) {
    scene = sc;
    coverBackground(sc, "image/background/tavern.jpg", 0.4);
    gamemc = platform::newGroup(sc);
    facemc = platform::newGroup(sc);
    face = std::make_shared<PointFace>(facemc, sc->buttons);
    addExit();
    exitAction = [] { show_map(); };
    TableRef list = miniCardList(catalogue(), runRng());
    if (gtype == "wheel") buildWheel(list);
    else buildMemory(list);
  }
};

// Without a parameter table gtype stays empty, which selects the memory game.
LocalGroupRef buildMini(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "mini";
  std::string gtype;
  if (const Table* p = prms.tablePtr()) gtype = p->str(k::gtype);
  auto mini = std::make_shared<Mini>();
  mini->build(scene, gtype);
  scene->data = mini;
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace

// Gives null when the scene's data is not a Mini. The pointer is into that data, so it must not be
// kept longer than the scene.
MiniScene* miniScene(const LocalGroup& scene) {
  auto mini = std::any_cast<std::shared_ptr<Mini>>(&scene.data);
  return mini && *mini ? &(*mini)->state : nullptr;
}

void registerMiniScreen() {
  director().registerScreen("src/screenMini", [](const Value& prms) { return buildMini(prms); });
}

}  // namespace vm
