// What an action table (an event option, a run-start option, a handicap, a
// custom modifier, a wheel sector, a relic quest, found loot) will do, as a
// list of short translated phrases, one per effect, in a fixed order: the
// event screen joins them after the option's label, the wheel after its
// sector word, the relic text into a quest's description, the search into
// the toast of the loot it found. Amounts that depend on the run (healing,
// gold lost, a share of the maximum hit points) are read from the run
// record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/value.h"

namespace vm {

// Appends the phrases of `item` to `arr`; `prefix` goes in front of the
// first phrase this call appends, when it appends any. Amounts are read
// from `run` (nothing: the current run).
void handleOneAction(const Table& item, std::vector<std::string>& arr, std::string_view prefix = {},
                     const Table* run = nullptr);

// An option's line as the event screen and the wheel show it: `first` (the
// option's label, or "[<sector>]"), a blank, the phrases joined by ", " and
// a full stop; `first` alone when there are no phrases. A chance record
// that is not hidden adds its phrases behind "<chance>%: ", a search option
// the search phrase with `search` (nothing: the option's own value).
std::string actionLine(const std::string& first, const Table& item, const Value& search = {},
                       const Table* run = nullptr);

}  // namespace vm
