/*
 * Moves the game from one screen to the next behind a darkening rectangle. An entry operation
 * fills an Entry, changeFor turns it into the work done at full darkness, and show_fade_gfx starts
 * the fade: fadeInFrame darkens, calls that work, and finishChange hands over to startFadeOut. The
 * changing flag is the shared lock, taken with an accepted request and released before the screen
 * clears again. Some entries prepare more than parameters: show_battle loads art and resets the
 * piles, show_destiny builds options from the run's handicaps.
 */
#include "core/scenes.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "art/ostrelArt.h"
#include "content/catalogue.h"
#include "content/data_enemies.h"
#include "content/data_events.h"
#include "content/keys.h"
#include "content/run_content.h"
#include "core/run_reset.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/tavikWidgets.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/errors.h"
#include "platform/texture.h"

namespace vm {

namespace {

bool& changing() {
  static bool c = false;
  return c;
}

// One request's rectangle with its own alpha and speed; a fade-out may
// still run while the next request fades in.
struct Fade {
  platform::RectRef rect;
  double alpha = 0;
  double speed = kFadeStartSpeed;
  platform::HookId hook = 0;
  std::function<void()> callback;
  std::function<bool()> extra;
};

// The hook's copy of the shared pointer keeps the Fade alive until the hook is removed. From alpha
// 1 the first frames give 0.9405 and 0.8840; multiplying alone would approach 0 without reaching
// it, so the subtraction ends the fade.
void startFadeOut(const std::shared_ptr<Fade>& f) {
  f->hook = platform::addFrameHook([f] {
    f->alpha = (f->alpha - 0.01) * 0.95;
    if (f->alpha <= 0) {
      f->rect->removeSelf();
      platform::removeFrameHook(f->hook);
      return;
    }
    f->rect->alpha = f->alpha;
  });
}

// After the change: the rectangle over the new scene, its debug caption
// and ambience, and the fade back.
void finishChange(const std::shared_ptr<Fade>& f, const LocalGroupRef& before) {
  if (!f->rect->isRemoved()) f->rect->toFront();
  LocalGroupRef scene = director().getCurrHandler();
  // An unchanged scene means no new one took over; it keeps the caption group it has instead of
  // getting a second one.
  if (scene && scene != before) installDebugInfo(scene);
  changing() = false;
  startFadeOut(f);
}

// Alpha after n frames is 0.02n + 0.005n(n-1)/2: 0.92 after 16, then 1.02 on the 17th, which is
// clamped to 1.
void fadeInFrame(const std::shared_ptr<Fade>& f) {
  f->alpha += f->speed;
  f->speed += kFadeSpeedRise;
  if (f->alpha < 1) {
    f->rect->alpha = f->alpha;
    return;
  }
  f->alpha = 1;
  f->rect->alpha = 1;
  // The hook stays registered while extra returns true, so the question is asked again every
  // frame; alpha is pushed past 1 and reset each time.
  if (f->extra && f->extra()) return;  // wait at full darkness
  platform::removeFrameHook(f->hook);
  // The old scene's buttons may have shown their hint again while the
  // screen darkened (the pointer still rests on them): it goes with them.
  removeHint();
  LocalGroupRef before = director().getCurrHandler();
  platform::guard("scene change", f->callback);
  // A change asked for inside the frame takes place at its end.
  if (director().changePending()) platform::atFrameEnd([f, before] { finishChange(f, before); });
  else finishChange(f, before);
}

struct Entry {
  std::string module;
  Value prms;
  std::string music;                  // started after the build ("" none)
  std::function<void()> ownArrival;   // the entry's own arrival work
  std::function<void()> before;       // runs at full darkness before the build
};

// The change an entry makes at full darkness.
std::function<void()> changeFor(Entry e, bool arrival) {
  // Order at full darkness: before, the build, the scene's arrival list, the entry's own arrival,
  // music. With arrival false both arrival steps are skipped, yet the music is still requested.
  return [e = std::move(e), arrival] {
    if (e.before) e.before();
    director().changeScene(e.prms, e.module, [arrival, own = e.ownArrival, music = e.music](const LocalGroupRef& scene) {
      if (arrival) {
        // A copy: arrival work may register more for a later arrival.
        auto work = scene->arrivalWork;
        for (auto& fn : work)
          if (fn) platform::guard("arrival", fn);
        if (own) own();
      }
      if (!music.empty()) music_play(music);
    });
  };
}

bool enter(Entry e, bool arrival = true) { return show_fade_gfx(changeFor(std::move(e), arrival)); }

Value optionsPrm(bool options) { return options ? Value(true) : Value(); }

std::string playerNameShown() {
  std::string custom = save_obj()->str(k::customName);
  if (!custom.empty()) return custom;
  if (playerName && !playerName->empty()) return *playerName;
  return save_obj()->str(k::playerName);
}

// The name is recorded before any test, so asked also lists sets that are unknown, already loaded
// or asked for twice.
void loadSet(const std::string& name, std::vector<std::string>& asked) {
  asked.push_back(name);
  auto& art = art::game_art();
  if (!art) return;
  art::SetObj* set = art->set(name);
  if (set && !set->image) art->loadDataByObj(set);
}

// The scenes that the resize path can build again, by scene name.
using Reenter = std::function<void(bool arrival)>;
const std::vector<std::pair<std::string, Reenter>>& reenterable();

// Shared by show_rest and the rebuild table; the count sits in the arrival work, so a rebuild with
// arrival false does not count another rest.
Entry restEntry() {
  return {"src/screenRest", Value(), "", [] { addLoginStat("rests"); }, {}};
}

}  // namespace

bool changingscene() { return changing(); }
void forgetSceneChange() { changing() = false; }

// A refused request is not queued; its callback is simply dropped. The close handler runs at the
// request, before the screen starts to darken, not at full darkness.
bool show_fade_gfx(std::function<void()> callback, std::function<bool()> extra) {
  if (changing()) return false;
  if (!platform::initialized()) {
    log("scene change: no display, nothing shown");
    return false;
  }
  auto f = std::make_shared<Fade>();
  f->callback = std::move(callback);
  f->extra = std::move(extra);
  f->rect = platform::newRect(platform::stage(), contentW / 2, contentH / 2, contentW, contentH);
  f->rect->setFillColor(kFadeGrey, kFadeGrey, kFadeGrey);
  f->rect->alpha = 0;
  removeHint();
  // The flag is set before the close handler runs, so a change requested by that handler is
  // dropped rather than started alongside this one.
  changing() = true;
  if (LocalGroupRef cur = director().getCurrHandler(); cur && cur->onCloseHandler)
    platform::guard("onCloseHandler", cur->onCloseHandler);
  // The hook starts with the next frame, also when asked from inside one.
  f->hook = platform::addFrameHook([f] { fadeInFrame(f); });
  return true;
}

// A battle in act 2 gives battle/act2/ as the first line, with act 0 when the run has no map. Only
// the first character of optionsBuild follows the version, and a scale of 1.5 reads 150%.
std::vector<std::string> debugCaptionLines(const LocalGroup& scene) {
  std::string name = scene.name.value_or("undefined");
  std::string first = name + "/";
  if (name == "battle" || name == "map") {
    TableRef map = login_obj()->tbl(k::map);
    first += "act" + formatNumber(map ? map->num(k::lvl) : 0) + "/";
  }
  if (name == "lobby" && vell()->has(k::lobbyStatus) && save_obj()->has(k::customName))
    first += "status:" + vell()->get(k::lobbyStatus).toDisplay() + "/";
  if (name == "end" || name == "lobby") {
    std::string player = playerNameShown();
    if (!player.empty()) first += player + "/";
  }
  const BuildFlags& b = build();
  std::string second = "v" + b.optionsVersion + (b.optionsBuild.empty() ? "" : b.optionsBuild.substr(0, 1));
  std::string third = formatNumber(std::round(scaleGraphics * 100)) + "%";
  return {first, second, third};
}

void installDebugInfo(const LocalGroupRef& scene) {
  platform::GroupRef caption = vm::newGroup(platform::GroupRef(scene));
  // The scene stores this closure, so a strong reference back to the scene would keep it alive
  // forever.
  std::weak_ptr<LocalGroup> weak = scene;
  scene->refreshDebugInfo = [weak, caption] {
    auto s = weak.lock();
    if (!s) return;
    cleanGroup(caption);
    // Ahead of the flag test because the ambience does not depend on the flags, while the caption
    // needs both.
    tavikSoundsIns().ambient_play("amb_" + s->name.value_or("undefined"));
    if (!(build().options_debug && build().options_cheats)) return;
    auto lines = debugCaptionLines(*s);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto t = newOutlinedText(caption, lines[i], 0, (6 + 10 * static_cast<double>(i)) * scaleGraphics,
                               mainFont(), 8 * scaleGraphics, Colour{}, Colour::grey(0));
      t->setAttr([](platform::Text& tx) { tx.anchorX = 0; });
    }
  };
  scene->refreshDebugInfo();
}

void show_menu(bool options) { enter({"src/screenMenu", optionsPrm(options), "music_menu1", {}, {}}); }
void show_start(bool options) { enter({"src/screenStart", optionsPrm(options), "music_menu1", {}, {}}); }
void show_map() { enter({"src/screenMap", Value(), "music_menu2", {}, {}}); }

// Walks the squad, then the enemies its moves summon; what a summoned enemy summons in turn is not
// followed. The lookups receive the run's generator, so keep their number and order for replays.
std::vector<std::string> preloadBattleArt(const TableRef& map_point) {
  std::vector<std::string> asked;
  TableRef party = map_point ? map_point->tbl(k::party) : nullptr;
  TableRef units = party ? party->tbl(k::units) : nullptr;
  if (units) {
    for (const Value& u : units->items()) {
      ConstTableRef enemy = u.isString() ? getEnemyObjByTag(u.asString(), runRng()) : nullptr;
      if (!enemy) continue;
      loadSet(enemy->str(k::scin), asked);
      ConstTableRef moves = enemy->tbl(k::cards);
      if (!moves) continue;
      for (const Value& m : moves->items()) {
        ConstTableRef summon = m.isTable() ? m.asTable()->tbl(k::summon) : nullptr;
        ConstTableRef list = summon ? summon->tbl(k::list) : nullptr;
        if (!list) continue;
        for (const Value& s : list->items()) {
          ConstTableRef summoned = s.isString() ? getEnemyObjByTag(s.asString(), runRng()) : nullptr;
          if (summoned) loadSet(summoned->str(k::scin), asked);
        }
      }
    }
  }
  loadSet("warrior", asked);
  for (const auto& [k, v] : pets()->fields())
    if (const Table* pet = v.tablePtr()) loadSet(pet->str(k::scin), asked);
  return asked;
}

// The filter switch surrounds the art loading: on here, before the sets are requested, off again
// at full darkness before the scene is built.
void show_battle(const TableRef& map_point) {
  platform::Filter filterBefore = platform::defaultFilter();
  pixelArtOn();
  preloadBattleArt(map_point);
  TableRef prms = Table::make();
  prms->set(k::map_point, map_point);
  Entry e{"src/screenBattle", Value(prms), "", {}, {}};
  // Waits for full darkness, so the old scene keeps the previous piles until it is covered, and a
  // dropped request leaves the run's game table as it was.
  e.before = [] {
    pixelArtOff();
    auto pile = [] {
      TableRef t = Table::make();
      t->readAsArray = true;
      return t;
    };
    TableRef game = Table::make();
    for (const Key& p : {k::deck, k::draw, k::hand, k::trash}) game->set(p, pile());
    game->set(k::turn, 1);
    login_obj()->set(k::game, game);
  };
  bool taken = show_fade_gfx(changeFor(std::move(e), true), [] {
    auto& art = art::game_art();
    return art && art->loading_bol();
  });
  // A dropped request leaves the filtering as it found it.
  if (!taken) platform::setDefaultFilter(filterBefore);
  // Started at the request rather than through the Entry's music. The track comes from
  // presentationRng, so picking it takes no number from the run's generator.
  music_play("music_game" + std::to_string(presentationRng().range(1, 5)));
}

void show_event(const TableRef& map_point, const TableRef& event_obj) {
  TableRef prms = Table::make();
  prms->set(k::map_point, map_point);
  prms->set(k::event_obj, event_obj);
  enter({"src/screenEvent", Value(prms), "", {}, {}});
}

TableRef destinyOptions(Table& run, const Catalogue& c) {
  TableRef list = run.tbl(k::handicaps);
  // Deep copies keep the run's changes to its records, such as removing reAddHandicap, out of the
  // catalogue.
  if (!list) {
    list = Table::make();
    list->readAsArray = true;
    for (const Value& h : catalogueList(c, "handicaps")->items())
      if (const Table* t = h.tablePtr()) list->push(t->deepCopy());
    run.set(k::handicaps, list);
  }
  TableRef options = Table::make();
  options->readAsArray = true;
  std::size_t n = list->size();  // records added in this pass wait for the next event
  // Three cases: an unpicked record is offered, a picked one with a numeric reAddHandicap yields a
  // successor, and a picked one without it is passed over.
  for (std::size_t i = 1; i <= n; ++i) {
    TableRef record = list->writableRef(list->at(i));
    if (!record) continue;
    if (!record->boolean(k::_picked)) {
      TableRef option = record->shallowCopy();
      option->set(k::_tracking, record);
      options->push(option);
    } else if (record->get(k::reAddHandicap).isNumber()) {
      TableRef again = reAddHandicap(*record);
      // Removed only after the successor is made, since that call works from the step; without the
      // removal the record would yield another successor at the next event.
      record->remove(k::reAddHandicap);
      list->push(again);
    }
  }
  // Shuffling first makes the cut random: of seven options the three at the front go. Numbers are
  // given last, so the labels follow the final order.
  table::shuffle(options, runRng());
  while (options->size() > 4) options->removeAt(1);
  for (std::size_t i = 1; i <= options->size(); ++i)
    options->writable(options->at(i))->set(k::txt, "[" + std::to_string(i) + "]");
  return options;
}

void show_destiny() {
  TableRef event = Table::make();
  event->set(k::tag, "Destiny");
  event->set(k::avatar, "maid");
  event->set(k::actions, destinyOptions(*login_obj(), catalogue()));
  show_event(nullptr, event);
}

void show_rest() { enter(restEntry()); }
void show_shop() { enter({"src/screenShop", Value(), "", {}, {}}); }
void show_forge() { enter({"src/screenForge", Value(), "", {}, {}}); }
void show_mini(const std::string& gtype) {
  TableRef prms = Table::make();
  prms->set(k::gtype, gtype);
  enter({"src/screenMini", Value(prms), "", {}, {}});
}
void show_skulls(const Value& winsByClass, const Value& callback) {
  TableRef prms = Table::make();
  prms->set(k::winsByClass, winsByClass);
  prms->set(k::callback, callback);
  enter({"src/screenSkulls", Value(prms), "", {}, {}});
}
void show_end() { enter({"src/screenEnd", Value(), "", {}, {}}); }
void show_lobby() { enter({"src/screenLobby", Value(), "", {}, {}}); }
void show_more() { enter({"moreRarezIdoda/ScreenMore", Value(), "", {}, {}}); }
void moregames_callback() { show_menu(); }

namespace {
const std::vector<std::pair<std::string, Reenter>>& reenterable() {
  static const std::vector<std::pair<std::string, Reenter>> table = {
      {"start", [](bool a) { enter({"src/screenStart", Value(), "music_menu1", {}, {}}, a); }},
      {"menu", [](bool a) { enter({"src/screenMenu", Value(), "music_menu1", {}, {}}, a); }},
      {"end", [](bool a) { enter({"src/screenEnd", Value(), "", {}, {}}, a); }},
      {"rest", [](bool a) { enter(restEntry(), a); }},
      {"more", [](bool a) { enter({"moreRarezIdoda/ScreenMore", Value(), "", {}, {}}, a); }},
      {"map", [](bool a) { enter({"src/screenMap", Value(), "music_menu2", {}, {}}, a); }},
  };
  return table;
}
}  // namespace

// True says only that the name has an entry in the table; whether the fade accepted the request is
// not reported.
bool reenterScene(const std::string& sceneName) {
  for (const auto& [name, fn] : reenterable())
    if (name == sceneName) {
      fn(false);
      return true;
    }
  return false;
}

}  // namespace vm
