/*
 * Runs the program on SDL: init opens a window or, headless, a software surface; frame turns
 * queued SDL events into the program's own, advances timers, tweens and callbacks and draws the
 * stage; shutdown takes it down again. The functions share one AppState without locks, so they
 * belong on one thread. Injected input joins real input in SDL's queue, and handleEvent updates
 * the pointer state before it dispatches. Captures and masks draw through renderAlone into a
 * texture of their own, then read the pixels back.
 */
#include "platform/app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>

#include "framework/callbacks.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/draw_internal.h"
#include "platform/effects.h"
#include "platform/errors.h"
#include "platform/events.h"
#include "platform/http.h"
#include "platform/text.h"
#include "platform/texture.h"
#include "platform/timer.h"
#include "platform/tween.h"

namespace vm::platform {

namespace {
// handleEvent multiplies by this and injectWheel divides by it, so an injected amount arrives
// unchanged.
constexpr double kWheelNotch = 40;

// The one slot for a function that sees key events before the listeners do. It is allocated once
// and never destroyed, so it stays usable while other statics are torn down at exit.
std::function<bool(Event&)>& keyCapture() {
  static auto* f = new std::function<bool(Event&)>;
  return *f;
}

struct AppState {
  bool inited = false;
  bool headless = false;
  bool quit = false;
  bool audioOpen = false;
  Config cfg;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* frameSurface = nullptr;  // headless frame
  // Content size in pixels. It starts from the config, then follows the renderer's output when
  // there is a window, or setWindowSize when headless.
  int w = 1280, h = 720;
  std::uint64_t frames = 0;
  // Clock time of the previous frame; it means nothing while `frames` is 0, and frame() then
  // reports a dt of 0.
  double lastFrameTime = 0;
  // Input state.
  bool primaryDown = false, secondaryDown = false, middleDown = false;
  double mouseX = 0, mouseY = 0;
  double touchStartX = 0, touchStartY = 0;
  // True from a left press until its release; only then do mouse moves become "moved" touches.
  bool touching = false;
  // Hooks and animators.
  CallbackList<std::function<void()>> hooks;
  // Each is called once a frame with the current time and stays as long as it returns true.
  std::vector<std::function<bool(double)>> animators;
  // One-shot callbacks, run after the animators and before drawing.
  std::vector<std::function<void()>> frameEnd;
  // Covers input up to the frame-end callbacks; it is already false while render draws.
  bool inFrame = false;
  bool fullscreen = false;
  bool triggerDown[2] = {false, false};  // the pad's triggers past half way
};
// Never destroyed: shutdown also runs from atexit and still needs this state then.
AppState& S() {
  static auto* s = new AppState;
  return *s;
}

// The keys the game names itself, both ways.
struct NamedKey {
  SDL_Keycode code;
  const char* name;
};
// Both directions scan this table, so a key added here works for real and injected input alike.
// Keypad Enter is handled in keyNameOf instead, and "enter" turns back into Return.
constexpr NamedKey kNamedKeys[] = {
    {SDLK_ESCAPE, "escape"}, {SDLK_AC_BACK, "back"}, {SDLK_SPACE, "space"}, {SDLK_RETURN, "enter"},
    {SDLK_BACKSPACE, "backspace"}, {SDLK_DELETE, "delete"}, {SDLK_TAB, "tab"}, {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"}, {SDLK_UP, "up"}, {SDLK_DOWN, "down"}, {SDLK_HOME, "home"}, {SDLK_END, "end"},
};

// Letters, digits and F1 to F12 are computed from their consecutive key codes, so SDLK_F5 gives
// "f" + (4 + 1) = "f5". Left and right modifiers share one name. The rest take SDL's own name in
// lower case, which is empty for a key SDL cannot name.
std::string keyNameOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('a' + (k - SDLK_a)));
  if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, static_cast<char>('0' + (k - SDLK_0)));
  if (k >= SDLK_F1 && k <= SDLK_F12) return "f" + std::to_string(k - SDLK_F1 + 1);
  for (const auto& nk : kNamedKeys)
    if (nk.code == k) return nk.name;
  switch (k) {
    case SDLK_KP_ENTER: return "enter";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return "shift";
    case SDLK_LCTRL:
    case SDLK_RCTRL: return "ctrl";
    case SDLK_LALT:
    case SDLK_RALT: return "alt";
    default: break;
  }
  const char* n = SDL_GetKeyName(k);
  std::string s = n ? n : "";
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The reverse of keyNameOf for letters, digits, function keys and the table. Other names go to
// SDL, which answers SDLK_UNKNOWN when it does not know one.
SDL_Keycode keycodeOf(const std::string& name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return SDLK_a + (name[0] - 'a');
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return SDLK_0 + (name[0] - '0');
  for (const auto& nk : kNamedKeys)
    if (name == nk.name) return nk.code;
  if (name.size() >= 2 && name[0] == 'f') {
    // atoi gives 0 when no digits follow, so a longer word that starts with f falls through to
    // SDL's lookup. "f12" gives SDLK_F1 + 11.
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) return SDLK_F1 + (n - 1);
  }
  return SDL_GetKeyFromName(name.c_str());
}

// Takes position and buttons from AppState, not from the SDL event, so handleEvent has to store
// them before it calls sendMouse. The modifiers are SDL's current ones.
void fillMouse(Event& e) {
  auto& s = S();
  e.x = s.mouseX;
  e.y = s.mouseY;
  e.isPrimaryButtonDown = s.primaryDown;
  e.isSecondaryButtonDown = s.secondaryDown;
  e.isMiddleButtonDown = s.middleDown;
  e.time = getTimer();
  SDL_Keymod km = SDL_GetModState();
  e.isShiftDown = (km & KMOD_SHIFT) != 0;
  e.isCtrlDown = (km & KMOD_CTRL) != 0;
  e.isAltDown = (km & KMOD_ALT) != 0;
}

// Sends a plain event stamped with the time now: system events name their
// type, text events carry their text.
void sendEvent(const char* name, const char* type = "", const char* text = "") {
  Event e;
  e.name = name;
  e.type = type;
  e.text = text;
  e.time = getTimer();
  events::dispatch(e);
}

void sendMouse(double scrollX = 0, double scrollY = 0) {
  Event e;
  e.name = "mouse";
  fillMouse(e);
  e.scrollX = scrollX;
  e.scrollY = scrollY;
  events::dispatch(e);
}

// Touch routing: see events.h.
bool routeTouch(const std::string& phase, double x, double y) {
  auto& s = S();
  Event e;
  e.name = "touch";
  e.phase = phase;
  e.x = x;
  e.y = y;
  e.xStart = s.touchStartX;
  e.yStart = s.touchStartY;
  e.time = getTimer();
  // While an object has the focus it alone gets the touches, wherever the pointer is. If it has
  // left the stage it gets one "cancelled", the focus is dropped and this touch goes to nobody
  // else.
  if (auto f = focus()) {
    if (!f->onStage()) {
      Event c = e;
      c.phase = "cancelled";
      f->dispatchTouch(c);
      setFocus(nullptr);
      return false;
    }
    return f->dispatchTouch(e);
  }
  // Without a focus, each hit object is asked and then its ancestors, until a listener returns
  // true. `asked` keeps a group with several hit children from getting the same touch once per
  // child.
  std::vector<ObjRef> hits = hitObjects(x, y);
  std::unordered_set<const DisplayObject*> asked;
  for (auto& leaf : hits) {
    ObjRef o = leaf;
    while (o) {
      // An object asked before had its ancestors walked then too, so the climb can stop here.
      if (!asked.insert(o.get()).second) break;
      if (o->hasTouchListeners() && o->onStage()) {
        if (o->dispatchTouch(e)) return true;
      }
      Group* p = o->parent();
      // The shared reference keeps the parent alive while its listeners run, even if one of them
      // removes it from the tree.
      o = p ? p->shared_from_this() : nullptr;
    }
  }
  return false;
}

// Pad buttons arrive as key events of their own names.
constexpr std::pair<SDL_GameControllerButton, const char*> kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, "buttonA"},
    {SDL_CONTROLLER_BUTTON_B, "buttonB"},
    {SDL_CONTROLLER_BUTTON_X, "buttonX"},
    {SDL_CONTROLLER_BUTTON_Y, "buttonY"},
    {SDL_CONTROLLER_BUTTON_BACK, "back"},
    {SDL_CONTROLLER_BUTTON_START, "buttonStart"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "leftShoulderButton1"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "rightShoulderButton1"},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "up"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "down"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "left"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "right"},
};
// Null for a button outside the table; handleEvent then sends nothing.
const char* padButtonName(int button) {
  for (const auto& [b, name] : kPadButtons)
    if (b == button) return name;
  return nullptr;
}
// Follows the path of keyboard keys, capture first and listeners second, but leaves the modifier
// flags at their defaults.
void sendPadKey(const char* name, bool down) {
  Event e;
  e.name = "key";
  e.phase = down ? "down" : "up";
  e.keyName = name;
  e.time = getTimer();
  bool handled = false;
  if (auto& cap = keyCapture(); cap) {
    // Called through a copy, since the function may replace or clear the capture while it runs.
    auto fn = cap;
    guard("key capture", [&] { handled = fn(e); });
    if (handled) return;
  }
  events::dispatch(e);
}

void handleEvent(const SDL_Event& ev) {
  auto& s = S();
  switch (ev.type) {
    case SDL_QUIT: {
      sendEvent("system", "applicationExit");
      s.quit = true;
      break;
    }
    case SDL_MOUSEMOTION: {
      // A motion event without a change of position still reaches mouse listeners but makes no
      // "moved" touch.
      bool same = s.mouseX == ev.motion.x && s.mouseY == ev.motion.y;
      s.mouseX = ev.motion.x;
      s.mouseY = ev.motion.y;
      sendMouse();
      if (s.touching && !same) routeTouch("moved", s.mouseX, s.mouseY);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = ev.type == SDL_MOUSEBUTTONDOWN;
      s.mouseX = ev.button.x;
      s.mouseY = ev.button.y;
      // The flags change before sendMouse, so the event already shows the new state. Listeners
      // that look for a press compare it with the previous event's.
      if (ev.button.button == SDL_BUTTON_LEFT) s.primaryDown = down;
      if (ev.button.button == SDL_BUTTON_RIGHT) s.secondaryDown = down;
      if (ev.button.button == SDL_BUTTON_MIDDLE) s.middleDown = down;
      sendMouse();
      if (ev.button.button == SDL_BUTTON_LEFT) {
        if (down) {
          s.touching = true;
          s.touchStartX = s.mouseX;
          s.touchStartY = s.mouseY;
          routeTouch("began", s.mouseX, s.mouseY);
        } else if (s.touching) {
          s.touching = false;
          routeTouch("ended", s.mouseX, s.mouseY);
          setFocus(nullptr);
        }
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      // SDL counts notches, positive away from the player; the game's
      // amounts are content units (kWheelNotch a notch), positive when the
      // wheel turns towards the player (the page goes down).
      double dy = ev.wheel.preciseY != 0 ? ev.wheel.preciseY : ev.wheel.y;
      double dx = ev.wheel.preciseX != 0 ? ev.wheel.preciseX : ev.wheel.x;
      sendMouse(dx * kWheelNotch, -dy * kWheelNotch);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // Pads are opened as they come; SDL closes them when they go.
      if (SDL_IsGameController(ev.cdevice.which)) SDL_GameControllerOpen(ev.cdevice.which);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (const char* name = padButtonName(ev.cbutton.button)) sendPadKey(name, ev.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // The triggers count as the second shoulder buttons, pressed past half way.
      int side = ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? 1 : -1;
      if (side < 0) break;
      // Axis values run up to 32767. Only crossing the threshold sends a key: 20000 then 25000
      // gives one "down", and a later 10000 gives the "up".
      bool down = ev.caxis.value > 16384;
      if (down != s.triggerDown[side]) {
        s.triggerDown[side] = down;
        sendPadKey(side == 0 ? "leftShoulderButton2" : "rightShoulderButton2", down);
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Event e;
      e.name = "key";
      e.phase = ev.type == SDL_KEYDOWN ? "down" : "up";
      e.keyName = keyNameOf(ev.key.keysym.sym);
      e.time = getTimer();
      e.isShiftDown = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
      e.isCtrlDown = (ev.key.keysym.mod & KMOD_CTRL) != 0;
      e.isAltDown = (ev.key.keysym.mod & KMOD_ALT) != 0;
      bool handled = false;
      if (auto& cap = keyCapture(); cap) {
        // Copied for the same reason as in sendPadKey. A captured key also skips the fullscreen
        // shortcuts below.
        auto fn = cap;
        guard("key capture", [&] { handled = fn(e); });
        if (handled) break;
      }
      handled = events::dispatch(e);
      // F11 and Alt+Enter toggle fullscreen unless the game took the key.
      if (!handled && e.phase == "down" && !s.headless &&
          (e.keyName == "f11" || (e.keyName == "enter" && e.isAltDown)))
        setFullscreen(!s.fullscreen);
      break;
    }
    case SDL_TEXTINPUT:
      sendEvent("textInput", "", ev.text.text);
      break;
    case SDL_TEXTEDITING:
      sendEvent("textEditing", "", ev.edit.text);
      break;
    case SDL_WINDOWEVENT: {
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int w = 0, h = 0;
        // The renderer's output is asked rather than the event's numbers, because drawing happens
        // in those pixels. An unchanged size sends no "resize".
        if (s.renderer) SDL_GetRendererOutputSize(s.renderer, &w, &h);
        if (w > 0 && h > 0 && (w != s.w || h != s.h)) {
          s.w = w;
          s.h = h;
          sendEvent("resize");
        }
      } else if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_RESTORED) {
        sendEvent("system", ev.window.event == SDL_WINDOWEVENT_MINIMIZED ? "applicationSuspend" : "applicationResume");
      }
      break;
    }
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      sendEvent("system", ev.type == SDL_APP_WILLENTERBACKGROUND ? "applicationSuspend" : "applicationResume");
      break;
    default:
      break;
  }
}

// Queued events are handled by the next poll in frame(), not at once. Before init and after
// shutdown they are dropped.
void push(SDL_Event& ev) {
  if (S().inited) SDL_PushEvent(&ev);
}
}  // namespace

// Bypasses SDL's queue and leaves the pointer state alone: the start position in the event is that
// of the last left press handled by handleEvent.
bool routeTouchAt(const std::string& phase, double x, double y) { return routeTouch(phase, x, y); }

// A call while already running changes nothing and returns true, so its config is ignored. Failing
// to get SDL, a window or a renderer returns false; fonts, pads and audio only print a message and
// the program goes on.
bool init(const Config& cfg) {
  auto& s = S();
  if (s.inited) return true;
  s.cfg = cfg;
  s.headless = cfg.headless || std::getenv("VELLMOOR_HEADLESS") != nullptr;
  if (s.headless) {
    // Both drivers set explicitly: unset, SDL picks a slower one or fails
    // to open audio.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Fingers arrive as mouse events and the mouse makes no finger events, so both take the single
  // path through the mouse cases of handleEvent and a tap is not counted twice.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  // Pads (consoles, and desktops with one plugged in); none headless.
  if (!s.headless && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "pads: %s\n", SDL_GetError());
  // Text input (and the IME) only while a text field has the focus.
  SDL_StopTextInput();
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  if (TTF_Init() != 0) std::fprintf(stderr, "TTF_Init: %s\n", TTF_GetError());
  s.w = cfg.width;
  s.h = cfg.height;
  if (s.headless) {
    s.frameSurface = SDL_CreateRGBSurfaceWithFormat(0, s.w, s.h, 32, SDL_PIXELFORMAT_ARGB8888);
    s.renderer = s.frameSurface ? SDL_CreateSoftwareRenderer(s.frameSurface) : nullptr;
    // Headless time advances by a fixed 16.67 ms a frame, however fast the frames are computed.
    clock::setFixedStep(1000.0 / 60.0);
  } else {
    Uint32 flags = SDL_WINDOW_SHOWN | (cfg.resizable ? SDL_WINDOW_RESIZABLE : 0);
    s.window = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.w, s.h, flags);
    if (!s.window) {
      std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
      SDL_Quit();
      return false;
    }
    s.renderer = SDL_CreateRenderer(s.window, -1,
                                    SDL_RENDERER_ACCELERATED | (cfg.vsync ? SDL_RENDERER_PRESENTVSYNC : 0) |
                                        SDL_RENDERER_TARGETTEXTURE);
    // The software renderer is the fallback when no accelerated one can be made.
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (s.renderer) SDL_GetRendererOutputSize(s.renderer, &s.w, &s.h);
  }
  if (!s.renderer) {
    std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
    if (s.window) SDL_DestroyWindow(s.window);
    if (s.frameSurface) SDL_FreeSurface(s.frameSurface);
    s.window = nullptr;
    s.frameSurface = nullptr;
    SDL_Quit();
    return false;
  }
  if (cfg.audio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
      // Headless, the dummy driver's thread sleeps one buffer at a time and
      // closing waits for it: a short buffer lets the program end at once.
      if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, s.headless ? 128 : 1024) == 0) {
        // shutdown closes the mixer only when this is set, so a failed open is not undone.
        s.audioOpen = true;
        Mix_AllocateChannels(32);
      } else {
        std::fprintf(stderr, "audio: %s\n", Mix_GetError());
      }
    }
  }
  s.inited = true;
  s.quit = false;
  // init and shutdown may alternate several times in one process, but the exit handler is
  // registered once; it returns at once if shutdown has already run.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { shutdown(); });
  }
  Event e;
  e.name = "system";
  e.type = "applicationStart";
  events::dispatch(e);
  return true;
}

bool initialized() { return S().inited; }
void setKeyCapture(std::function<bool(Event&)> fn) { keyCapture() = std::move(fn); }
bool isHeadless() { return S().headless; }
SDL_Renderer* renderer() { return S().renderer; }
bool audioOpen();
bool audioOpen() { return S().audioOpen; }

// Works from users down to resources: callbacks and display objects go first, then the caches and
// fonts they drew with, then the renderer, and the SDL libraries last. Does nothing unless init
// succeeded.
void shutdown() {
  auto& s = S();
  if (!s.inited) return;
  tween::cancelEverything();
  timer::cancelAll();
  s.hooks.clear();
  s.animators.clear();
  setFocus(nullptr);
  stage()->removeAllChildren();
  events::reset();
  clearEffectCache();
  stopPrefetch();
  clearTextureCache();
  closeFonts();
  if (s.audioOpen) {
    audio::stopAll();
    // Playback stops before the sounds are released, and they are released while the mixer is
    // still open.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    audio::releaseAll();
    Mix_CloseAudio();
    Mix_Quit();
    s.audioOpen = false;
  }
  SDL_Renderer* r = s.renderer;
  s.renderer = nullptr;  // textures still alive are freed with the renderer
  detail::forgetAllTextures();
  if (r) SDL_DestroyRenderer(r);
  if (s.window) SDL_DestroyWindow(s.window);
  if (s.frameSurface) SDL_FreeSurface(s.frameSurface);
  s.window = nullptr;
  s.frameSurface = nullptr;
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  s.inited = false;
}

int contentWidth() { return S().w; }
int contentHeight() { return S().h; }

// Draws the stage into the current target without presenting it, so readPixel and saveScreenshot
// can call it between frames. A hidden stage leaves just the cleared background.
void render() {
  auto& s = S();
  if (!s.renderer) return;
  detail::resetClip();
  detail::clearTarget(s.renderer, 255);
  auto st = stage();
  if (st->isVisible) st->draw(s.renderer, st->localTransform(), static_cast<float>(st->alpha));
}

// One step of the loop in a fixed order: input, clock, timers, tweens, network answers, hooks,
// "enterFrame", animators, frame-end callbacks, drawing. Changes made by any of these steps are
// therefore visible in the same frame.
void frame() {
  auto& s = S();
  if (!s.inited) return;
  s.inFrame = true;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) handleEvent(ev);
  double now = clock::beginFrame();
  double dt = s.frames == 0 ? 0 : now - s.lastFrameTime;
  s.lastFrameTime = now;
  ++s.frames;
  timer::update(now);
  tween::update(now);
  // Network answers come back on this thread, between frames' input and
  // the frame event.
  guard("http poll", [] { vm::http::poll(); });
  s.hooks.forEach([](HookId, const std::function<void()>& fn) { guard("frame hook", fn); });
  {
    Event e;
    e.name = "enterFrame";
    e.time = now;
    e.dt = dt;
    events::dispatch(e);
  }
  if (!s.animators.empty()) {
    // The list is moved out first, so addAnimator can be called from an animator without
    // disturbing the loop. Those newcomers are put behind the survivors and first run in the next
    // frame.
    auto list = std::move(s.animators);
    s.animators.clear();
    std::vector<std::function<bool(double)>> keep;
    for (auto& a : list) {
      // Starts as false, so an animator whose call does not complete is dropped.
      bool go = false;
      guard("animator", [&] { go = a(now); });
      if (go) keep.push_back(std::move(a));
    }
    for (auto& a : s.animators) keep.push_back(std::move(a));  // added meanwhile
    s.animators = std::move(keep);
  }
  // Callbacks queued by a callback run in the next round of the same frame, up to four rounds; the
  // rest wait for the next frame. One that queues itself again thus runs four times a frame
  // instead of hanging the loop.
  for (int round = 0; round < 4 && !s.frameEnd.empty(); ++round) {
    auto due = std::move(s.frameEnd);
    s.frameEnd.clear();
    for (auto& fn : due) guard("frame end", fn);
  }
  s.inFrame = false;
  render();
  if (!s.headless) SDL_RenderPresent(s.renderer);
}

// Zero or a negative maxFrames runs until quit or shutdown. A quit during a frame takes effect
// after that frame has been drawn.
void run(int maxFrames) {
  auto& s = S();
  // The display's rate; where the renderer cannot wait for it (no vsync),
  // the loop waits itself so that a frame never comes sooner.
  double budget = 1000.0 / 60;
  if (s.window) {
    SDL_DisplayMode dm;
    if (SDL_GetWindowDisplayMode(s.window, &dm) == 0 && dm.refresh_rate > 0) budget = 1000.0 / dm.refresh_rate;
  }
  int n = 0;
  while (!s.quit && s.inited) {
    Uint64 t0 = SDL_GetPerformanceCounter();
    frame();
    ++n;
    if (maxFrames > 0 && n >= maxFrames) break;
    if (!s.headless) {
      // The time includes any wait for vsync inside frame(), so with vsync there is little or
      // nothing left to sleep.
      double ms = static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1000.0 /
                  static_cast<double>(SDL_GetPerformanceFrequency());
      // Aims one millisecond short, as SDL_Delay may oversleep. At 60 Hz a frame that took 5 ms
      // sleeps 16.67 - 1 - 5, cut to 10 ms.
      if (ms < budget - 1) SDL_Delay(static_cast<Uint32>(budget - 1 - ms));
    }
  }
}

void quit() { S().quit = true; }
bool quitRequested() { return S().quit; }
std::uint64_t frameCount() { return S().frames; }

HookId addFrameHook(std::function<void()> fn) { return S().hooks.add(std::move(fn)); }

bool removeFrameHook(HookId id) { return S().hooks.remove(id); }
std::size_t frameHookCount() { return S().hooks.size(); }
std::size_t animatorCount() { return S().animators.size(); }

bool inFrame() { return S().inFrame; }
// An empty function is ignored. Queued outside a frame, the callback waits for the end of the next
// one.
void atFrameEnd(std::function<void()> fn) {
  if (fn) S().frameEnd.push_back(std::move(fn));
}

void addAnimator(std::function<bool(double)> fn) { S().animators.push_back(std::move(fn)); }

void injectMouseMove(double x, double y) {
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.x = static_cast<Sint32>(std::lround(x));
  ev.motion.y = static_cast<Sint32>(std::lround(y));
  push(ev);
}

// Carries its own position, so no move has to be injected first. `button` is SDL's number, such as
// SDL_BUTTON_LEFT.
void injectMouseButton(double x, double y, int button, bool down) {
  SDL_Event ev{};
  ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  ev.button.button = static_cast<Uint8>(button);
  ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = 1;
  ev.button.x = static_cast<Sint32>(std::lround(x));
  ev.button.y = static_cast<Sint32>(std::lround(y));
  push(ev);
}

// dy is in content units, positive for page down, hence the sign change. A dy of 10 gives a whole
// count of 0 and a precise -0.25, which handleEvent turns back into 10. The move comes first
// because the wheel case reports the stored position.
void injectWheel(double x, double y, double dy, double dx) {
  injectMouseMove(x, y);
  SDL_Event ev{};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.y = static_cast<Sint32>(std::lround(-dy / kWheelNotch));
  ev.wheel.x = static_cast<Sint32>(std::lround(dx / kWheelNotch));
  ev.wheel.preciseY = static_cast<float>(-dy / kWheelNotch);
  ev.wheel.preciseX = static_cast<float>(dx / kWheelNotch);
  ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  push(ev);
}

// The event's own modifier bits stay zero, so an injected key reports no shift, ctrl or alt.
void injectKey(const std::string& keyName, bool down) {
  SDL_Event ev{};
  ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = keycodeOf(keyName);
  ev.key.keysym.scancode = SDL_GetScancodeFromKey(ev.key.keysym.sym);
  push(ev);
}

// The two trigger names become axis moves to the far end or to 0, on either side of handleEvent's
// threshold. Other names are looked up in kPadButtons, and an unknown one pushes nothing.
void injectPadButton(const std::string& name, bool down) {
  SDL_Event ev{};
  if (name == "leftShoulderButton2" || name == "rightShoulderButton2") {
    ev.type = SDL_CONTROLLERAXISMOTION;
    ev.caxis.axis = name[0] == 'l' ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    ev.caxis.value = down ? 32767 : 0;
    push(ev);
    return;
  }
  for (const auto& [b, n] : kPadButtons)
    if (name == n) {
      ev.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
      ev.cbutton.button = static_cast<Uint8>(b);
      ev.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
      push(ev);
      return;
    }
}

void injectText(const std::string& utf8) {
  // SDL's text events carry at most 31 bytes; longer texts go in pieces
  // cut at character boundaries.
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Sixteen two-byte characters make 32 bytes: the first guess of 31 would split the last one,
    // so n steps back to 30 and the second piece carries 2.
    std::size_t n = std::min<std::size_t>(utf8.size() - i, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
    while (n > 0 && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) --n;
    // Reached only when no character boundary is found in the whole piece, as in malformed text;
    // without it the loop would never advance.
    if (n == 0) break;
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    std::memcpy(ev.text.text, utf8.data() + i, n);
    ev.text.text[n] = 0;
    push(ev);
    i += n;
  }
}

namespace {
// The caller frees the surface. Null means there was no renderer, no memory or no readable frame.
SDL_Surface* readFrame() {
  auto& s = S();
  if (!s.renderer) return nullptr;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, s.w, s.h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) return nullptr;
  if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out->pixels, out->pitch) != 0) {
    SDL_FreeSurface(out);
    return nullptr;
  }
  return out;
}
}  // namespace

// Coordinates outside the content, or a missing renderer, give a default Pixel.
Pixel readPixel(int x, int y) {
  auto& s = S();
  Pixel p;
  if (!s.renderer || x < 0 || y < 0 || x >= s.w || y >= s.h) return p;
  // With a window the back buffer is undefined after presenting, so the stage is drawn again. The
  // headless surface still holds the last frame.
  if (!s.headless) render();
  SDL_Rect rc{x, y, 1, 1};
  Uint8 buf[4] = {0, 0, 0, 0};
  SDL_RenderReadPixels(s.renderer, &rc, SDL_PIXELFORMAT_RGBA32, buf, 4);
  p.r = buf[0];
  p.g = buf[1];
  p.b = buf[2];
  p.a = buf[3];
  return p;
}

bool saveScreenshot(const std::string& path) {
  auto& s = S();
  if (!s.renderer) return false;
  // Headless, the last frame is still there and is saved as it was drawn, unless no frame has run
  // yet.
  if (!s.headless || s.frames == 0) render();
  SDL_Surface* f = readFrame();
  if (!f) return false;
  // The frame is opaque.
  auto* px = static_cast<Uint8*>(f->pixels);
  for (int y = 0; y < f->h; ++y)
    for (int x = 0; x < f->w; ++x) px[y * f->pitch + x * 4 + 3] = 255;
  bool ok = IMG_SavePNG(f, path.c_str()) == 0;
  SDL_FreeSurface(f);
  return ok;
}

// Draws obj alone into a target texture and reads it back with straight
// (not premultiplied) alpha. Used by capture and by image masks.
SDL_Surface* renderAlone(DisplayObject& obj, const Affine& m, int w, int h, float alpha);

// `m` is the full transform to draw with, so callers choose what of the object's own placement
// counts. The caller frees the result; null means an empty size, no renderer or a failed
// allocation.
SDL_Surface* renderAlone(DisplayObject& obj, const Affine& m, int w, int h, float alpha) {
  SDL_Renderer* r = renderer();
  if (!r || w <= 0 || h <= 0) return nullptr;
  // The previous target is put back afterwards, since a masked group may be drawn while another
  // renderAlone is under way.
  SDL_Texture* prev = SDL_GetRenderTarget(r);
  SDL_Texture* tgt = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!tgt) return nullptr;
  // Clip rectangles set for the surrounding drawing are in its coordinates and would cut into this
  // texture, so they are set aside and restored later.
  std::vector<SDL_Rect> clips = detail::takeClips();
  SDL_SetRenderTarget(r, tgt);
  detail::clearTarget(r, 0);
  obj.draw(r, m, alpha);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (s) SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch);
  SDL_SetRenderTarget(r, prev);
  detail::restoreClips(r, std::move(clips));
  SDL_DestroyTexture(tgt);
  if (s) {
    // Blending onto a clear target leaves colours weighted by coverage.
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Uint8* p = px + y * s->pitch + x * 4;
        // White at alpha 128 is stored as 128; 128 * 255 / 128 gives 255 again. Alpha 0 would
        // divide by zero and 255 needs no change. The min catches rounding that would run past a
        // byte.
        if (p[3] > 0 && p[3] < 255)
          for (int k = 0; k < 3; ++k) p[k] = static_cast<Uint8>(std::min(255, p[k] * 255 / p[3]));
      }
  }
  return s;
}

// The picture covers the object's local bounds, without its own position, scale or rotation but
// with its alpha. Bounds from -20 to 30.5 give ceil(50.5) = 51 pixels and a shift of 20, so the
// left edge lands on 0.
bool captureObject(const ObjRef& obj, const std::string& path) {
  if (!obj || !renderer()) return false;
  Bounds b = obj->localBounds();
  int w = static_cast<int>(std::ceil(b.width())), h = static_cast<int>(std::ceil(b.height()));
  if (w <= 0 || h <= 0) return false;
  Affine m;
  m.tx = -b.xMin;
  m.ty = -b.yMin;
  SDL_Surface* s = renderAlone(*obj, m, w, h, static_cast<float>(obj->alpha));
  if (!s) return false;
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

namespace {
// An SDL stream that appends what is written to a string.
struct StringSink {
  static Sint64 size(SDL_RWops*) { return -1; }
  static Sint64 seek(SDL_RWops*, Sint64, int) { return -1; }
  static size_t read(SDL_RWops*, void*, size_t, size_t) { return 0; }
  static size_t write(SDL_RWops* rw, const void* p, size_t size, size_t n) {
    auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
    out->append(static_cast<const char*>(p), size * n);
    // SDL expects the number of items written, not bytes; anything less would count as a failed
    // write.
    return n;
  }
  static int close(SDL_RWops* rw) {
    // The stream object came from SDL_AllocRW and is freed here. The string belongs to captureArea
    // and outlives it.
    SDL_FreeRW(rw);
    return 0;
  }
};
}  // namespace

// Unlike captureObject, this keeps the object's placement on the stage and cuts out the w x h area
// whose top left is (x, y). It draws at full alpha. The image is encoded in memory first, so a
// failed encoding writes no file.
bool captureArea(const ObjRef& obj, double x, double y, int w, int h, const std::string& name, Dir dir,
                 int quality) {
  if (!obj || !renderer() || w <= 0 || h <= 0) return false;
  Affine shift;
  shift.tx = -x;
  shift.ty = -y;
  Affine m = shift * obj->contentTransform();
  SDL_Surface* s = renderAlone(*obj, m, w, h, 1.0f);
  if (!s) return false;
  std::string bytes;
  SDL_RWops* rw = SDL_AllocRW();
  bool ok = rw != nullptr;
  if (ok) {
    rw->size = StringSink::size;
    rw->seek = StringSink::seek;
    rw->read = StringSink::read;
    rw->write = StringSink::write;
    rw->close = StringSink::close;
    rw->hidden.unknown.data1 = &bytes;
    // Only a lower-case ".jpg" with something before it selects JPEG; other names are written as
    // PNG, where quality has no effect.
    bool jpg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    // The 1 makes SDL_image close the stream, which frees it through StringSink::close, so `rw`
    // must not be used afterwards.
    ok = (jpg ? IMG_SaveJPG_RW(s, rw, 1, std::clamp(quality, 0, 100)) : IMG_SavePNG_RW(s, rw, 1)) == 0;
  }
  SDL_FreeSurface(s);
  return ok && !bytes.empty() && writeFile(name, bytes, dir);
}

void setFullscreen(bool on) {
  auto& s = S();
  if (!s.window) return;
  // The flag follows only a successful switch. The new content size arrives later as a window
  // event.
  if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) s.fullscreen = on;
}

bool isFullscreen() { return S().fullscreen; }

std::string windowMode() {
  auto& s = S();
  if (!s.window) return "headless";
  Uint32 f = SDL_GetWindowFlags(s.window);
  if (f & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return "fullscreen";
  if (f & SDL_WINDOW_MAXIMIZED) return "maximized";
  return "normal";
}

// With a window this only asks: contentWidth and contentHeight change when the size event is
// handled. Headless, the change and the "resize" happen at once.
void setWindowSize(int w, int h) {
  auto& s = S();
  if (s.window) {
    SDL_SetWindowSize(s.window, w, h);
    return;
  }
  if (!s.headless || w <= 0 || h <= 0 || !s.frameSurface) return;
  // Headless: the frame keeps its memory; the content shrinks within it.
  s.w = std::min(w, s.frameSurface->w);
  s.h = std::min(h, s.frameSurface->h);
  sendEvent("resize");
}

// Draws the group into a picture of its own, scales each pixel's alpha by the mask under it and
// puts the result on the current target. The work is done on the CPU, pixel by pixel, so its cost
// grows with the visible area of the mask.
void Group::drawMasked(SDL_Renderer* r, const Affine& m, float alpha) {
  TextureRef t = maskTex_;
  // The mask's position and scale are relative to the group, and its picture is centred on that
  // point, hence the corners at plus and minus half its size.
  Affine mm = m * Affine::make(maskX, maskY, maskScaleX, maskScaleY, 0);
  double hx = t->w / 2.0, hy = t->h / 2.0;
  double xs[4], ys[4];
  mm.apply(-hx, -hy, xs[0], ys[0]);
  mm.apply(hx, -hy, xs[1], ys[1]);
  mm.apply(hx, hy, xs[2], ys[2]);
  mm.apply(-hx, hy, xs[3], ys[3]);
  int outW = 0, outH = 0;
  if (SDL_Texture* cur = SDL_GetRenderTarget(r))
    SDL_QueryTexture(cur, nullptr, nullptr, &outW, &outH);
  else
    SDL_GetRendererOutputSize(r, &outW, &outH);
  // The box around the four transformed corners, cut to the target, bounds the work. Outside the
  // mask nothing shows, so an empty box ends the draw.
  int x0 = std::max(0, static_cast<int>(std::floor(*std::min_element(xs, xs + 4))));
  int y0 = std::max(0, static_cast<int>(std::floor(*std::min_element(ys, ys + 4))));
  int x1 = std::min(outW, static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))));
  int y1 = std::min(outH, static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))));
  if (x1 <= x0 || y1 <= y0) return;
  int W = x1 - x0, H = y1 - y0;
  Affine shift;
  shift.tx = -x0;
  shift.ty = -y0;
  maskTex_.reset();  // draw the children plainly
  // The shift moves the box's corner to 0, 0, so the picture holds only W x H pixels. The mask is
  // put back before the result is checked, so a failure does not lose it.
  SDL_Surface* s = renderAlone(*this, shift * m, W, H, alpha);
  maskTex_ = t;
  if (!s) return;
  // The mask's pixels, kept per mask picture.
  static auto* masks = new std::map<std::uint64_t, SDL_Surface*>;
  SDL_Surface*& ms = (*masks)[t->serial];
  if (!ms) {
    if (masks->size() > 64) {
      for (auto& [k, v] : *masks)
        if (v) SDL_FreeSurface(v);
      masks->clear();
      ms = (*masks)[t->serial];
    }
    ms = textureSurface(t);
  }
  if (!ms) {
    SDL_FreeSurface(s);
    return;
  }
  // Goes from target pixels back to the mask's own coordinates, so each output pixel finds its one
  // mask pixel under any rotation or scale.
  Affine inv = mm.inverse();
  auto* px = static_cast<Uint8*>(s->pixels);
  auto* mp = static_cast<const Uint8*>(ms->pixels);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Uint8* p = px + y * s->pitch + x * 4;
      if (p[3] == 0) continue;
      double lx, ly;
      // The half steps to the pixel's centre. Adding hx and hy then moves the origin from the
      // mask's centre to its top left.
      inv.apply(x0 + x + 0.5, y0 + y + 0.5, lx, ly);
      int u = static_cast<int>(std::floor(lx + hx)), v = static_cast<int>(std::floor(ly + hy));
      if (u < 0 || v < 0 || u >= ms->w || v >= ms->h) {
        p[3] = 0;
        continue;
      }
      const Uint8* q = mp + v * ms->pitch + u * 4;
      // Brightness times the mask's alpha: white keeps, black or clear hides. An opaque grey of
      // 128 gives about 0.502, so an alpha of 200 becomes 100.
      double keep = (0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2]) / 255.0 * (q[3] / 255.0);
      p[3] = static_cast<Uint8>(std::lround(p[3] * keep));
    }
  TextureRef out = textureFromSurface(s, Filter::Nearest, "mask");
  SDL_FreeSurface(s);
  if (!out) return;
  // Placed at the box's corner with no further transform, and at alpha 1 because the group's alpha
  // went in when it was drawn. The group's blend mode applies only here, to the finished picture.
  detail::drawTexture(r, out->tex, W, H, nullptr, x0, y0, W, H, Affine{}, Color{}, 1.0f, blendMode);
}

// Brings a running app back to its starting state without closing SDL, the window or the audio
// device.
void resetForTest() {
  auto& s = S();
  tween::cancelEverything();
  timer::cancelAll();
  s.hooks.clear();
  s.animators.clear();
  s.frameEnd.clear();
  setFocus(nullptr);
  keyCapture() = nullptr;
  stage()->removeAllChildren();
  auto st = stage();
  st->x = st->y = 0;
  st->xScale = st->yScale = 1;
  st->rotation = 0;
  st->alpha = 1;
  st->isVisible = true;
  events::reset();
  SDL_Event ev;
  // Events still queued are thrown away unhandled, so they cannot reach listeners added later.
  while (s.inited && SDL_PollEvent(&ev)) {
  }
  s.primaryDown = s.secondaryDown = s.middleDown = false;
  s.touching = false;
  s.mouseX = s.mouseY = 0;
  // Also makes the next frame report a dt of 0 again.
  s.frames = 0;
  s.quit = false;
  if (s.headless && s.frameSurface) {
    // Undoes a headless setWindowSize; the surface still has the size init gave it.
    s.w = s.frameSurface->w;
    s.h = s.frameSurface->h;
  }
  setDefaultFilter(Filter::Linear);
  clock::reset();
}

}  // namespace vm::platform
