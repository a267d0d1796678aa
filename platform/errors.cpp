#include "errors.h"

#include <cstdio>
#include <exception>

#include "platform/events.h"

namespace vm::platform {
namespace {
ErrorHook& hook() {
  static ErrorHook h;
  return h;
}
}  // namespace

void setUnhandledErrorHook(ErrorHook h) { hook() = std::move(h); }

namespace {
// Listeners of "unhandledError" hear of every caught error; an error thrown
// by one of them goes to the hook only, never round again.
void tellListeners(const std::string& message) {
  static bool telling = false;
  if (telling) return;
  telling = true;
  Event e;
  e.name = "unhandledError";
  e.message = message;
  events::dispatch(e);
  telling = false;
}
}  // namespace

void unhandledError(const std::string& message) {
  bool reported = false;
  if (hook()) {
    try {
      hook()(message);
      reported = true;
    } catch (...) {
      // A failing hook must not take the game down with it.
    }
  }
  if (!reported) std::fprintf(stderr, "unhandled error: %s\n", message.c_str());
  tellListeners(message);
}

bool guard(const char* where, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    unhandledError(std::string(where) + ": " + e.what());
  } catch (...) {
    unhandledError(std::string(where) + ": unknown error");
  }
  return false;
}

}  // namespace vm::platform
