/*
 * Hands each console line to one replaceable sink, kept in a function-local static so that logging
 * works even while other statics are being built.
 */
#include "log.h"

#include <cstdio>
#include <string>

namespace vm {
namespace {
LogSink& sink() {
  static LogSink s = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  return s;
}
}  // namespace

void log(std::string_view line) {
  if (sink()) sink()(line);
}

LogSink setLogSink(LogSink s) {
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

}  // namespace vm
