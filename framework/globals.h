// The game's global records, reachable from every folder: the profile
// `save_obj`, the current run `login_obj`, the user settings `settings`
// and the game's namespace table `vell` (shared run-time state such as
// `customs`, `cards_log` and the language listeners `langs`).
//
// They exist from the first call on, as empty tables; the game core's
// start-up gives them their defaults and loads their files (core/records.h).
// Screens read and change them in place; only loading replaces them whole,
// so keep the reference, not a copy, only for the length of a call.
#pragma once

#include <functional>

#include "value.h"

namespace vm {

TableRef& save_obj();
TableRef& login_obj();
TableRef& settings();
const TableRef& vell();

// vell:addLangListener / vell:exeLangListeners: words added to the current
// language are lost at every change of language, so modules that add them
// register a listener; the start-up runs the listeners once after the menu
// is shown and the language pickers after every change.
void addLangListener(std::function<void()> fn);
void exeLangListeners();

}  // namespace vm
