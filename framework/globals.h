// The game's global records, reachable from every folder: the profile
// `save_obj`, the current run `login_obj`, the user settings `settings`
// and the game's namespace table `vell` (shared run-time state such as
// `customs`, `cards_log` and the language listeners `langs`).
//
// They exist from the first call on, as empty tables; the game core's
// start-up gives them their defaults and loads their files (core/records.h).
// Screens read and change them in place. Each record keeps its identity for
// the whole program run: defaults, loading a file and the cloud load replace
// its contents (replaceContents), never the table itself, so a reference a
// screen kept stays the live record. Nested records are replaced with the
// contents, so keep references to those only for the length of a call.
#pragma once

#include <functional>

#include "value.h"

namespace vm {

const TableRef& save_obj();
const TableRef& login_obj();
const TableRef& settings();
const TableRef& vell();

// Makes target hold exactly what source holds (fields in their order, the
// list part and the JSON form of an empty table); target stays the same
// table. Nested tables are shared with source, not copied.
void replaceContents(Table& target, const Table& source);

// vell:addLangListener / vell:exeLangListeners: words added to the current
// language are lost at every change of language, so modules that add them
// register a listener; the start-up runs the listeners once after the menu
// is shown and the language pickers after every change.
void addLangListener(std::function<void()> fn);
void exeLangListeners();

}  // namespace vm
