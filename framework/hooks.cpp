/*
 * Passes messages and bug reports through one filter, logs them, then hands them to a sink if one
 * is set.
 */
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
SecretFilter& secretFilter() {
  // A function static, because another file sets the filter during static initialization, when a
  // plain global here might not be constructed yet.
  static SecretFilter f;
  return f;
}
std::string filtered(std::string_view text) { return secretFilter() ? secretFilter()(text) : std::string(text); }
}  // namespace

void show_msg(std::string_view raw) {
  const std::string text = filtered(raw);
  log(std::string("show_msg: ").append(text));
  // The sink gets a view of a local string, valid only during the call.
  if (toastSink()) toastSink()(text);
}

void reportBug(std::string_view rawTitle, std::string_view rawDetails) {
  const std::string title = filtered(rawTitle), details = filtered(rawDetails);
  log(std::string("reportBug: ").append(title).append(": ").append(details));
  if (bugSink()) bugSink()(title, details);
}

void setSecretFilter(SecretFilter filter) { secretFilter() = std::move(filter); }

void setToastSink(TextSink sink) { toastSink() = std::move(sink); }
void setBugSink(BugSink sink) { bugSink() = std::move(sink); }

}  // namespace vm
