// The application: SDL start-up, the window (or the headless frame), the
// frame loop and input.
//
// A frame, in order: SDL events are read and turned into touch, mouse, key,
// text, resize and system events; the clock advances (a fixed step when
// headless); due timers fire; tweens advance; the HTTP client is polled
// (its callbacks run then); the per-frame hooks run; "enterFrame" is sent; sprites and emitters
// advance; what was put off to the end of the frame runs (atFrameEnd); the
// stage is drawn and shown.
//
// Headless (Config::headless, the --headless option and every test): SDL's
// dummy video and audio drivers, the software renderer drawing into a
// memory frame of the configured size, a fixed step of 1000/60 ms per frame
// and no waiting.
//
//   vm::platform::Config cfg;  cfg.headless = true;
//   vm::platform::init(cfg);
//   ... build the stage ...
//   vm::platform::run(10);                 // ten frames
//   vm::platform::saveScreenshot("/tmp/a.png");
//   vm::platform::shutdown();
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/display.h"

struct SDL_Renderer;

namespace vm::platform {

struct Config {
  bool headless = false;
  int width = 1280, height = 720;
  std::string title = "Vellmoor";
  bool resizable = true;
  bool vsync = true;
  bool audio = true;
};

// Starts SDL and opens the window; once per program (a second call only
// returns true). False when SDL cannot start.
bool init(const Config& cfg);
bool initialized();
bool isHeadless();
void shutdown();

SDL_Renderer* renderer();

// Runs one frame.
void frame();
// Runs frames until quit() (maxFrames > 0: at most that many).
void run(int maxFrames = 0);
void quit();
bool quitRequested();
std::uint64_t frameCount();

// Per-frame hooks, run before "enterFrame".
using HookId = std::uint64_t;
HookId addFrameHook(std::function<void()> fn);
bool removeFrameHook(HookId id);
// How many frame hooks and animators are registered (tests of teardown).
std::size_t frameHookCount();
std::size_t animatorCount();

// True while frame() runs its input, timers, tweens, answers, hooks, frame
// event and animators (not while it draws).
bool inFrame();
// Runs fn once at the end of the frame now running, after its callbacks and
// before the drawing; outside a frame, at the end of the next one. What
// these calls ask for in turn runs in the same frame (a few rounds at most,
// the rest at the next frame).
void atFrameEnd(std::function<void()> fn);

// Things that advance with the frame (sprites, emitters): called with the
// frame's time after "enterFrame"; the callback returns false to end.
void addAnimator(std::function<bool(double now)> fn);
// An animator of one display object: fn(obj, now) each frame while obj
// lives and stays on its parent; fn returns false to end.
template <class T, class Fn>
void addObjectAnimator(T& obj, Fn fn) {
  std::weak_ptr<DisplayObject> weak = obj.shared_from_this();
  addAnimator([weak, fn = std::move(fn)](double now) {
    auto o = weak.lock();
    if (!o || o->isRemoved()) return false;
    return fn(static_cast<T&>(*o), now);
  });
}

// Input as SDL would deliver it; the test kit uses these, and they run
// through the same translation as real SDL events (at the next frame).
void injectMouseMove(double x, double y);
void injectMouseButton(double x, double y, int button, bool down);  // 1 left, 3 right
void injectWheel(double x, double y, double dy, double dx = 0);  // content units (40 a notch)
void injectKey(const std::string& keyName, bool down);
// A pad button by its key name ("buttonA", "buttonB", "buttonX", "buttonY",
// "back", "buttonStart", "leftShoulderButton1", "rightShoulderButton1",
// the triggers "leftShoulderButton2" and "rightShoulderButton2", the pad's
// "up", "down", "left", "right"): pads send key events of these names.
void injectPadButton(const std::string& name, bool down);
void injectText(const std::string& utf8);

// Routes one touch phase ("began", "moved", "ended") at a content point the
// way the frame loop routes a press, move or release (benchmarks, tools);
// true when a listener handled it.
bool routeTouchAt(const std::string& phase, double x, double y);

// The stage drawn into the frame now (without showing it).
void render();
// Reads a pixel of the last drawn frame (0..255 per channel).
struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
Pixel readPixel(int x, int y);
// The whole last frame, or one object drawn alone at its natural size
// (scale 1, no rotation, its own alpha), to a PNG file.
bool saveScreenshot(const std::string& path);
bool captureObject(const ObjRef& obj, const std::string& path);
// The part of the screen (x, y, w, h in content units) that obj covers,
// drawn alone as the stage would draw it, to a picture file in a folder:
// JPEG of the quality given (0..100) when the name ends in ".jpg", else PNG.
// Written through the one file writer (temporary file, then rename).
bool captureArea(const ObjRef& obj, double x, double y, int w, int h, const std::string& name, Dir dir,
                 int quality = 90);

// The window.
void setFullscreen(bool on);
bool isFullscreen();
// "fullscreen", "maximized", "normal", or "headless".
std::string windowMode();
void setWindowSize(int w, int h);

// Drops everything on the stage, every listener, timer, tween, hook and the
// touch focus, and puts the clock back to 0 (tests).
void resetForTest();

// While set, key events go to fn first and are not sent to the key
// listeners when it returns true (the focused text field uses it).
void setKeyCapture(std::function<bool(Event&)> fn);

}  // namespace vm::platform
