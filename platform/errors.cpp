#include "errors.h"

#include <cstdio>
#include <exception>

namespace vm::platform {
namespace {
ErrorHook& hook() {
  static ErrorHook h;
  return h;
}
}  // namespace

void setUnhandledErrorHook(ErrorHook h) { hook() = std::move(h); }

void unhandledError(const std::string& message) {
  if (hook()) {
    try {
      hook()(message);
      return;
    } catch (...) {
      // A failing hook must not take the game down with it.
    }
  }
  std::fprintf(stderr, "unhandled error: %s\n", message.c_str());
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
