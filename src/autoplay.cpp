/*
 * Plays the game unattended: a frame hook calls step(), which first plays out queued input, then
 * waits for the scene to settle and asks a player function for the next input. An open modal
 * window is answered before the scene under it. feed() turns the answer into mouse and key events
 * queued for the following frames, so one input is done before the next is asked for. Player
 * functions sit in tables shared by the whole process, and a scene without one ends the run. The
 * first result given to finish() stands.
 */
#include "src/autoplay.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "battle/simulator.h"
#include "battle/turn_flow.h"
#include "content/keys.h"
#include "core/map_visit.h"
#include "core/question.h"
#include "core/records.h"
#include "core/scenes.h"
#include "framework/log.h"
#include "framework/tavikScale.h"
#include "src/autoplayPoints.h"
#include "src/battleHand.h"
#include "src/screenBattle.h"
#include "src/screenEvent.h"
#include "src/screenMap.h"
#include "src/screenMenu.h"
#include "src/screenStart.h"
#include "units/objWarrior.h"

namespace vm {

namespace {

// Built at the first call, so players may be registered during static initialization in whatever
// order.
std::map<std::string, ScenePlayer>& scenePlayers() {
  static std::map<std::string, ScenePlayer> players;
  return players;
}

std::vector<ModalPlayer>& modalPlayers() {
  static std::vector<ModalPlayer> players;
  return players;
}

// A question window of the modal stack: its OK.
std::shared_ptr<MsgMc> questionIn(const platform::Group& g) {
  for (const platform::ObjRef& o : g.children()) {
    if (auto q = std::dynamic_pointer_cast<MsgMc>(o)) return q;
    if (auto child = std::dynamic_pointer_cast<platform::Group>(o))
      if (auto q = questionIn(*child)) return q;
  }
  return nullptr;
}

std::optional<AutoInput> answerWindow(ModalWindow& w, Autoplay& ap) {
  if (w.group)
    if (auto q = questionIn(*w.group); q && q->ok && q->ok->isEnabled()) return tapOn(q->ok, "ok");
  // The enabled buttons in turn, one more each time: a window that takes a
  // choice and then its OK (the chests' relic choice) gets both.
  std::vector<BtnRef> open;
  for (const BtnRef& b : *w.buttons)
    if (b && b->obj && !b->obj->isRemoved() && b->isEnabled()) open.push_back(b);
  if (!open.empty()) {
    // The window's address is part of the key, so windows open during one scene visit count their
    // taps apart. With three buttons open, the taps go to 0, 1, 2 and then 0 again.
    double& taps = ap.visit["window taps " + std::to_string(reinterpret_cast<std::uintptr_t>(&w))];
    const BtnRef& b = open[static_cast<std::size_t>(taps++) % open.size()];
    return tapOn(b, "window");
  }
  // Buttons not enabled yet (cards still flying in): wait a while, since
  // Escape in a pick goes on to the screen (the shop would leave).
  if (!w.buttons->empty() && ap.visit["window wait"]++ < 600) return std::nullopt;
  // Reached at once by a window without buttons, otherwise after 600 waiting asks. The reset gives
  // the window another full wait before a second Escape.
  ap.visit["window wait"] = 0;
  return pressKey("escape", "close the window");
}

}  // namespace

std::optional<AutoInput> tapAt(double x, double y, std::string what) {
  AutoInput in;
  in.kind = AutoInput::Kind::Tap;
  in.x0 = in.x1 = x;
  in.y0 = in.y1 = y;
  in.what = std::move(what);
  return in;
}

// Gives nothing for a button that cannot be pressed now, which makes step() ask again next frame.
// The tap lands on the object's local origin.
std::optional<AutoInput> tapOn(const BtnRef& b, std::string what) {
  if (!b || !b->obj || b->obj->isRemoved() || !b->isEnabled()) return std::nullopt;
  double x = 0, y = 0;
  b->obj->localToContent(0, 0, x, y);
  return tapAt(x, y, std::move(what));
}

std::optional<AutoInput> dragFrom(double x0, double y0, double x1, double y1, std::string what) {
  AutoInput in;
  in.kind = AutoInput::Kind::Drag;
  in.x0 = x0;
  in.y0 = y0;
  in.x1 = x1;
  in.y1 = y1;
  in.what = std::move(what);
  return in;
}

std::optional<AutoInput> pressKey(const std::string& key, std::string what) {
  AutoInput in;
  in.kind = AutoInput::Kind::Key;
  in.key = key;
  in.what = std::move(what);
  return in;
}

// A second player for the same scene replaces the first, whereas modal players add up and are
// asked in order of registration.
void addScenePlayer(const std::string& sceneName, ScenePlayer player) { scenePlayers()[sceneName] = std::move(player); }

void addModalPlayer(ModalPlayer player) { modalPlayers().push_back(std::move(player)); }

Autoplay::Autoplay(std::uint64_t seed, std::function<void(const std::string&)> out)
    : seed_(seed), gen_(seed), out_(std::move(out)) {
  // The hook captures this, so the object must stay at its address until the destructor removes
  // the hook.
  hook_ = platform::addFrameHook([this] { step(); });
}

Autoplay::~Autoplay() {
  if (hook_) platform::removeFrameHook(hook_);
}

void Autoplay::print(const std::string& line) const {
  if (out_) out_(line);
}

void Autoplay::finish(std::string result, bool reachedEnd) {
  // Later calls change nothing, so the reason given first is the one kept and printed.
  if (finished_) return;
  finished_ = true;
  reachedEnd_ = reachedEnd;
  result_ = std::move(result);
  print("result: " + result_);
}

void Autoplay::feed(const AutoInput& in) {
  using Kind = AutoInput::Kind;
  const double x0 = in.x0, y0 = in.y0, x1 = in.x1, y1 = in.y1;
  switch (in.kind) {
    case Kind::Tap:
      // Press and release are queued apart because step() runs one entry per frame: the game sees
      // the button held from one frame to the next.
      pending_.push_back([x0, y0] {
        platform::injectMouseMove(x0, y0);
        platform::injectMouseButton(x0, y0, 1, true);
      });
      pending_.push_back([x0, y0] {
        platform::injectMouseMove(x0, y0);
        platform::injectMouseButton(x0, y0, 1, false);
      });
      break;
    case Kind::Drag: {
      pending_.push_back([x0, y0] {
        platform::injectMouseMove(x0, y0);
        platform::injectMouseButton(x0, y0, 1, true);
      });
      // Fewer than 1 step counts as 1. From x 100 to 200 in 4 steps the moves go to 125, 150, 175
      // and 200, so the pointer is on the target before the release.
      int n = std::max(1, in.steps);
      for (int i = 1; i <= n; ++i) {
        double x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * i / n;
        pending_.push_back([x, y] { platform::injectMouseMove(x, y); });
      }
      pending_.push_back([x1, y1] { platform::injectMouseButton(x1, y1, 1, false); });
      break;
    }
    case Kind::Key: {
      std::string key = in.key;
      pending_.push_back([key] {
        platform::injectKey(key, true);
        platform::injectKey(key, false);
      });
      break;
    }
  }
}

void Autoplay::step() {
  ++frames_;
  if (finished_) return;
  // Queued input goes first, one entry per frame. The frame limit is tested only with the queue
  // empty, so it cannot part a press from its release.
  if (!pending_.empty()) {
    auto next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    next();
    calm_ = 0;
    return;
  }
  if (frames_ > kFrameLimit) {
    finish("stopped: frame limit");
    return;
  }
  LocalGroupRef scene = director().getCurrHandler();
  if (!scene || changingscene() || director().changePending()) {
    calm_ = 0;
    return;
  }
  const std::string name = scene->name.value_or("");
  // Compares the scene object, not its name, so a new scene of the same name counts as another
  // visit. The visit is recorded before the stop test: stopAtVisit 2 stops at the second entry.
  if (scene != scene_.lock()) {
    scene_ = scene;
    visited_.push_back(name);
    print("scene: " + name);
    if (!stopAt.empty() && name == stopAt && std::count(visited_.begin(), visited_.end(), name) >= stopAtVisit) {
      finish("stopped on reaching the scene \"" + name + "\"", name == "end");
      return;
    }
    visit.clear();
    inputsOnScene_ = 0;
    framesOnScene_ = 0;
    calm_ = 0;
  }
  ++framesOnScene_;
  // Input and scene changes reset the count. Once it reaches kCalmFrames, a player is asked every
  // frame until it gives an input.
  if (++calm_ < kCalmFrames) return;

  std::optional<AutoInput> in;
  // Modal players are tried in turn until one answers or ends the run; answerWindow() handles the
  // windows they leave alone.
  if (ModalRef w = topModal()) {
    for (const ModalPlayer& p : modalPlayers()) {
      in = p(*w, *this);
      if (in || finished_) break;
    }
    if (!in && !finished_) in = answerWindow(*w, *this);
  } else {
    auto it = scenePlayers().find(name);
    if (it == scenePlayers().end() || !it->second) {
      finish("stopped: no player for the scene \"" + name + "\"");
      return;
    }
    in = it->second(*scene, *this);
  }
  if (finished_) return;
  if (!in) {
    // Measures the whole visit, less the frames spent on queued input or a scene change, not the
    // time since the last input.
    if (framesOnScene_ > 200'000) finish("stopped: the scene \"" + name + "\" stands still");
    return;
  }
  // Ends a visit that keeps producing inputs without leaving the scene, such as taps that have no
  // effect.
  if (++inputsOnScene_ > kStallInputs) {
    finish("stopped: the scene \"" + name + "\" asked for " + std::to_string(kStallInputs) + " inputs");
    return;
  }
  log("autoplay: " + name + ": " + in->what);
  feed(*in);
}

void installAutoplayPlayers() {
  addScenePlayer("menu", [](LocalGroup& scene, Autoplay&) -> std::optional<AutoInput> {
    MenuScreen* m = menuScreenOf(scene);
    return m ? tapOn(m->play, "play") : std::nullopt;
  });
  addScenePlayer("start", [](LocalGroup& scene, Autoplay& ap) -> std::optional<AutoInput> {
    StartScreen* st = startScreenOf(scene);
    if (!st || st->heads.empty()) {
      ap.finish("stopped: no hero to choose");
      return std::nullopt;
    }
    if (st->panelEmpty()) {
      // The first unlocked hero, else the first one (a diamond unlocks it).
      std::size_t pick = 0;
      for (std::size_t i = 0; i < st->heads.size(); ++i)
        if (st->heads[i].unlocked) {
          pick = i;
          break;
        }
      return tapOn(st->heads[pick].btn, "hero " + st->heads[pick].hero->str(VM_KEY("tag")));
    }
    // Both ways into a run show the Welcome event on the event screen.
    if (!director().hasScreen("src/screenEvent")) {
      ap.finish("stopped: no event screen to show the Welcome event");
      return std::nullopt;
    }
    if (st->unlockBtn) {
      // The note lets unlock be tapped once per visit: if the button is still there at the next
      // ask, the run ends instead of tapping for ever.
      if (!st->unlockBtn->isEnabled() || ap.visit["unlock"]++ > 0) {
        ap.finish("stopped: the hero cannot be unlocked");
        return std::nullopt;
      }
      return tapOn(st->unlockBtn, "unlock");
    }
    // A new run every time (Restart asks first: the window's OK).
    return tapOn(st->startBtn, "start");
  });
  // The map: a playable point whose screen the game has, battles and
  // events first (a point without its screen would only toast).
  addScenePlayer("map", [](LocalGroup& scene, Autoplay& ap) -> std::optional<AutoInput> {
    MapScreen* m = mapScreenOf(scene);
    if (!m || m->moving || !m->flying.empty()) return std::nullopt;
    const MapPointView* best = nullptr;
    int bestRank = 99;
    std::string closed;
    for (const MapPointView& v : m->points) {
      if (!v.playable || !v.btn || !v.btn->isEnabled()) continue;
      std::string type = v.point->str(k::ptype);
      if (!director().hasScreen(pointModule(type, *login_obj()))) {
        closed += (closed.empty() ? "" : ", ") + type;
        continue;
      }
      int rank = type == "battle" ? 0 : type == "quest" ? 1 : type == "treasure" ? 2 : 3;
      // The lowest rank wins. A tie replaces the present best on a draw below 0.5, so with even
      // draws three equal points end up with chances of 1/4, 1/4 and 1/2. Only a tie uses up a
      // draw.
      if (rank < bestRank || (rank == bestRank && ap.gen().unit() < 0.5)) best = &v, bestRank = rank;
    }
    if (!best) {
      ap.finish("stopped: no point of the map can be entered" +
                (closed.empty() ? std::string() : " (the game has no screen yet for: " + closed + ")"));
      return std::nullopt;
    }
    return tapOn(best->btn, "point " + best->point->str(k::ptype));
  });
  // An event: a random option that can be taken.
  addScenePlayer("event", [](LocalGroup& scene, Autoplay& ap) -> std::optional<AutoInput> {
    EventScreen* e = eventScreenOf(scene);
    if (!e || e->closing) return std::nullopt;
    std::vector<const EventOption*> open;
    for (const EventOption& o : e->options)
      if (o.btn && o.btn->isEnabled() && !o.dimmed) open.push_back(&o);
    if (open.empty()) return std::nullopt;
    // With 3 options a draw of 0.5 gives 1.5, cut to index 1; the modulo would keep a draw of 1 in
    // range.
    const EventOption* o = open[static_cast<std::size_t>(ap.gen().unit() * static_cast<double>(open.size())) % open.size()];
    return tapOn(o->btn, "option " + o->record->str(k::txt));
  });
  // A battle: the greedy policy's card dragged from the hand onto its
  // target, the end-turn button when it plays nothing, the leave button
  // once the battle is over (its chests open on the way).
  addScenePlayer("battle", [](LocalGroup& scene, Autoplay& ap) -> std::optional<AutoInput> {
    BattleScene* bs = battleSceneOf(scene);
    if (!bs || !bs->battle || bs->cover) return std::nullopt;
    battle::Battle& b = *bs->battle;
    if (b.ended) return bs->leaveBtn && bs->leaveBtn->obj->isVisible ? tapOn(bs->leaveBtn, "leave") : std::nullopt;
    if (!battle::awaitingPlayer(b)) return std::nullopt;
    std::optional<battle::Move> mv = battle::choosePlay(b, battle::Policy::Greedy, ap.gen());
    if (!mv) return tapOn(bs->turnBtn, "end turn");
    HandCard* hc = bs->handView ? bs->handView->viewOf(mv->card) : nullptr;
    // When the card's view cannot be dragged yet, the move is dropped and chosen afresh at the
    // next ask.
    if (!hc || !hc->active || hc->disable || !hc->btn || !hc->btn->obj) return std::nullopt;
    // The default drop point, for a move without a target unit or whose unit has no view:
    // mid-width, a third of the way down.
    double x0 = 0, y0 = 0, tx = contentW / 2, ty = contentH / 3;
    hc->btn->obj->localToContent(0, 0, x0, y0);
    // A target's centre, the point the hand measures a drop against.
    if (mv->target != battle::kNoUnit && bs->viewOf(mv->target)) std::tie(tx, ty) = bs->handView->unitCentre(mv->target);
    return dragFrom(x0, y0, tx, ty, "play a card");
  });
  installPointPlayers();
  addScenePlayer("end", [](LocalGroup&, Autoplay& ap) -> std::optional<AutoInput> {
    // How the run ended: the act it reached, the hero standing or fallen,
    // the battles (treasures too) won on the way.
    const Table& run = *login_obj();
    ConstTableRef map = run.tbl(k::map);
    const bool fell = run.num(k::hp) <= 0;
    // A fallen hero's last battle was not won: 5 battle visits and a fall make 4. The max below
    // covers a fall with no battle visited, which would give -1.
    long battles = std::count(ap.visited().begin(), ap.visited().end(), std::string("battle")) - (fell ? 1 : 0);
    ap.finish("the end screen (" + std::string(fell ? "the hero fell" : "the hero stands") + " in act " +
                  std::to_string(map ? static_cast<int>(map->num(k::lvl, 1)) : 1) + " after " +
                  std::to_string(std::max(0L, battles)) + " battles and treasures won, " +
                  std::to_string(ap.frames()) + " frames)",
              true);
    return std::nullopt;
  });
}

}  // namespace vm
