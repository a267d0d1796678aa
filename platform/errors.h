// The error boundary: every listener, timer, tween and HTTP callback runs
// inside guard(), which catches what it throws and hands the message to the
// one unhandled-error hook (the bug reporter sets it). The game goes on.
#pragma once

#include <functional>
#include <string>

namespace vm::platform {

using ErrorHook = std::function<void(const std::string& message)>;
void setUnhandledErrorHook(ErrorHook hook);

// Passes a caught error to the hook (or the console when none is set).
void unhandledError(const std::string& message);

// Runs fn; an exception it throws goes to unhandledError. Returns false then.
bool guard(const char* where, const std::function<void()>& fn);

}  // namespace vm::platform
