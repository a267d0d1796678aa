// Two calls every module may make without knowing who serves them:
// show_msg (a toast; the toast list serves it once it exists) and reportBug
// (the bug-report module serves it). Both always write a console line, so
// nothing is lost before their servers are set up or in headless tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vm {

void show_msg(std::string_view text);
void reportBug(std::string_view title, std::string_view details);

using TextSink = std::function<void(std::string_view)>;
using BugSink = std::function<void(std::string_view title, std::string_view details)>;
void setToastSink(TextSink sink);
void setBugSink(BugSink sink);

// What both pass on (toast, console line, bug report) goes through the
// filter first: the framework's hides the secrets (the cloud PIN and the
// databases' access tokens) it knows of. No filter: passed on as it is.
using SecretFilter = std::function<std::string(std::string_view)>;
void setSecretFilter(SecretFilter filter);

}  // namespace vm
