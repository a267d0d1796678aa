// The global event dispatcher and the event record.
//
// Event names the platform sends:
//   "enterFrame"     every frame (time = getTimer() at the frame, dt in ms)
//   "key"            keyName ("escape", "back", "space", "a".."z", "0".."9",
//                    "enter", "backspace", "delete", "left", "right", "up",
//                    "down", "home", "end", "tab", "f1".."f12"; a pad's
//                    "buttonA", "buttonB", "buttonX", "buttonY", "back",
//                    "buttonStart", "leftShoulderButton1/2",
//                    "rightShoulderButton1/2" and its cross as the arrows),
//                    phase "down" or "up"; a listener returning true handles it
//   "mouse"          every mouse move, press, release and wheel turn: x, y,
//                    isPrimaryButtonDown, isSecondaryButtonDown, scrollX/Y
//                    (content units, 40 a wheel notch; scrollY > 0 when the
//                    wheel turns towards the player)
//   "resize"         the window changed size (contentWidth()/Height() tell)
//   "system"         type "applicationStart", "applicationSuspend",
//                    "applicationResume", "applicationExit"
//   "unhandledError" message = the error text (see errors.h)
// Listeners run inside the error boundary (guard). Adding or removing
// listeners while an event is being dispatched is safe: a listener removed
// during dispatch is not called any more, one added during dispatch gets the
// next event, not this one.
//
// Touches are routed to display objects, not through this dispatcher: on a
// press ("began"), the objects under the point are asked from the top down;
// each leaf and then its parent groups up to the stage get the event (a group
// is asked once per event, even when several of its children are hit); the
// first listener that returns true stops it. Moves ("moved") and releases
// ("ended") are routed the same way at their own point, or only to the
// focused object when setFocus() holds one. An object removed while it has
// the focus gets "cancelled" first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vm::platform {

class DisplayObject;
using ListenerId = std::uint64_t;

struct Event {
  std::string name;   // "touch", "enterFrame", "key", "mouse", ...
  std::string phase;  // touch: began/moved/ended/cancelled; key: down/up
  double x = 0, y = 0;            // content position (touch, mouse)
  double xStart = 0, yStart = 0;  // touch: where it began
  double time = 0;                // getTimer() when sent
  double dt = 0;                  // enterFrame: ms since the previous frame
  std::string keyName;
  bool isShiftDown = false, isCtrlDown = false, isAltDown = false;
  bool isPrimaryButtonDown = false, isSecondaryButtonDown = false, isMiddleButtonDown = false;
  double scrollX = 0, scrollY = 0;
  std::string type;     // system events
  std::string message;  // unhandledError
  std::string text;     // text input
  // The object whose listener is being called (touch).
  std::shared_ptr<DisplayObject> target;
};

using Listener = std::function<bool(Event&)>;

namespace events {

// Registers fn for the event name. key names the function for the "same
// function registered twice" question (dedupe); null = always distinct.
ListenerId add(const std::string& name, Listener fn, const void* key = nullptr);
bool remove(const std::string& name, ListenerId id);
bool remove(ListenerId id);
// Every listener of the name (in order of registration) and all names in use.
std::vector<ListenerId> list(const std::string& name);
std::vector<std::string> names();
const void* keyOf(ListenerId id);
std::size_t count();  // all listeners of all names
void removeAll(const std::string& name);
// Keeps one registration per key for every name (listeners without a key
// are all kept).
void dedupe();
// Sends e to every listener of e.name; true when one of them returned true.
bool dispatch(Event& e);
// Drops every listener (tests).
void reset();

}  // namespace events

// Touch focus: every touch phase goes to this object alone (null clears).
void setFocus(const std::shared_ptr<DisplayObject>& obj);
std::shared_ptr<DisplayObject> focus();

}  // namespace vm::platform
