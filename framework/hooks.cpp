#include "hooks.h"

#include <string>

#include "log.h"

namespace vm {
namespace {
TextSink& toastSink() {
  static TextSink s;
  return s;
}
BugSink& bugSink() {
  static BugSink s;
  return s;
}
}  // namespace

void show_msg(std::string_view text) {
  log(std::string("show_msg: ").append(text));
  if (toastSink()) toastSink()(text);
}

void reportBug(std::string_view title, std::string_view details) {
  log(std::string("reportBug: ").append(title).append(": ").append(details));
  if (bugSink()) bugSink()(title, details);
}

void setToastSink(TextSink sink) { toastSink() = std::move(sink); }
void setBugSink(BugSink sink) { bugSink() = std::move(sink); }

}  // namespace vm
