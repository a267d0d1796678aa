// Scene switching with the fade, and the entry operation of every screen.
//
// Every change of scene goes through show_fade_gfx: a dark grey rectangle
// over the stage fades in (alpha += speed, speed from 0.02 rising by 0.005 a
// frame: full darkness on the 17th frame after the request), the change
// runs at full darkness (waiting there while `extra` says so), the new scene
// gets its debug caption and ambience (refreshDebugInfo), and the rectangle
// fades out (alpha = (alpha - 0.01) * 0.95: 36 frames). While a change runs
// up to the build, further requests are dropped; one may start during the
// fade-out.
//
//   vm::show_map();                       // src/screenMap, music "music_menu2"
//   vm::show_battle(point);               // art preloaded, piles reset
//   vm::show_fade_gfx([] { vm::director().changeScene("src/screenEditor"); });
//
// The entry operations build the scene, run its arrival work (the scene's
// onArrival list, then the entry's own: a rest is counted when the rest
// scene is built) and start its music. A rebuild for a new screen size
// (reenterScene) builds the same screen again and runs no arrival work.
// A screen module that does not exist yet leaves a console line and the
// scene as it was (the scene switcher's rule).
#pragma once

#include <functional>
#include <string>

#include "framework/director.h"
#include "framework/value.h"

namespace vm {

class Catalogue;

// Set from an accepted request until the new scene is built.
bool changingscene();

// Forgets a change in progress, whose frame hooks a stage reset dropped
// (tests).
void forgetSceneChange();

// Requests a change; false when it was dropped (another change runs).
bool show_fade_gfx(std::function<void()> callback, std::function<bool()> extra = {});

// The fade's numbers.
inline constexpr double kFadeStartSpeed = 0.02;
inline constexpr double kFadeSpeedRise = 0.005;
inline constexpr float kFadeGrey = 0.1f;

// Gives a scene its debug caption group and refreshDebugInfo, and calls it
// once: the ambience "amb_<name>" (every other one stops), and with the
// debug and cheat flags the three caption lines.
void installDebugInfo(const LocalGroupRef& scene);
// The caption lines refreshDebugInfo shows for a scene.
std::vector<std::string> debugCaptionLines(const LocalGroup& scene);

// ---- the entry operations -----------------------------------------------------
void show_menu(bool options = false);
void show_start(bool options = false);
void show_map();
void show_battle(const TableRef& map_point);
void show_event(const TableRef& map_point, const TableRef& event_obj);
void show_destiny();
void show_rest();
void show_shop();
void show_forge();
void show_mini(const std::string& gtype);
void show_skulls(const Value& winsByClass, const Value& callback);
void show_end();
void show_lobby();
void show_more();
void moregames_callback();

// Builds the current scene's screen again through the fade, without
// parameters and without arrival work: true for the screens that can be
// rebuilt ("start", "menu", "end", "rest", "more", "map").
bool reenterScene(const std::string& sceneName);

// The Destiny event's options for the run: the run's copy of the handicaps
// (made from the catalogue's on the first Destiny event of a run), picked
// ones that come back raised by their `reAddHandicap` step, at most four
// in random order, numbered "[1]" .. "[4]" in `txt`. Each option is a copy
// of its record with `_tracking` = the record.
TableRef destinyOptions(Table& run, const Catalogue& c);

// The battle's art: the skins of the squad's enemies and of the enemies
// their moves summon, "warrior" and the pets' skins (each set loaded when
// its image is not yet); the names of the sets asked for.
std::vector<std::string> preloadBattleArt(const TableRef& map_point);

}  // namespace vm
