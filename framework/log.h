// The console log. Every module writes its console lines through vm::log so
// that tests can watch them and the game can mirror them where it wants.
#pragma once

#include <functional>
#include <string_view>

namespace vm {

void log(std::string_view line);

using LogSink = std::function<void(std::string_view)>;
// Replaces the sink (standard output by default); returns the previous one.
LogSink setLogSink(LogSink sink);

}  // namespace vm
