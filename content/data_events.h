// Run options: the map events (`event_obj`) with their options, the
// action tables (`item_obj`) every option, relic quest, fight reward and
// wheel sector is written in, the Destiny event's handicaps, the custom run
// modifiers (`customs` of `vell`) and the Welcome event's run-start options.
// Applying a table to the run is the game core's; here are the lists, the
// order in which a table's keys are applied, and the choices the event
// screen, the Destiny event and the Welcome event make over these lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/catalogue.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

// The acts a run has (ascend runs go on past them; no event is made for those).
inline constexpr int kActs = 4;

ConstTableRef events();
ConstTableRef handicaps();
ConstTableRef customs();   // `customs` of `vell`
ConstTableRef startups();

// Every action key, in the order the interpreter applies them; `txt`,
// `hint` and `disabled` only shape the option's line and come first.
const std::vector<std::string>& actionKeyOrder();
// The keys an action table holds, in that order (keys outside the table
// of action keys are left out: nothing applies them).
std::vector<std::string> orderedActionKeys(const Table& item);
// Keys that end the handling of a table.
bool actionKeyEnds(std::string_view key, const Value& value);

// An event can be drawn in an act when its `lvl` is "any" or its `lvl` or
// `lvl2` (default: `lvl`) is the act.
bool eventInAct(const Table& event, int act);
// The event screen's draw: a random event, drawn again at most 100 times
// until one fits the act; else the last one drawn stands.
ConstTableRef drawEventForAct(const Catalogue& c, int act, Rng& r);

// The copy the next Destiny event offers after a handicap with
// `reAddHandicap` was picked: every number of the table and of its
// sub-records except a `times` raised by that step, the step itself kept.
TableRef reAddHandicap(const Table& handicap);

// The Welcome event's run-start options are drawn by the run start
// (core/run_start.h) with these two rules. mergeStartup merges a malus
// into a copy of a run-start option: keys the option lacks are set, keys
// both have add up (the size `lvl` too, so the sum is 0). startupsClash:
// a malus never pairs `transform` or `removecard` with a curse `card`,
// `hpmax` with `hpmax`, or `money` with `moneylose`.
TableRef mergeStartup(const Table& option, const Table& malus);
bool startupsClash(const Table& option, const Table& malus);

// The daily run's modifiers: one random modifier of each group 3, 4 and 5.
std::vector<ConstTableRef> dailyModifiers(const Catalogue& c, Rng& r);

// The text ids an option's phrases need for values that are neither a list
// nor a card tag: "event_<key>_<value>_txt".
std::vector<std::string> optionValueTextIds(const Catalogue& c, const Table& item);

// What an event option gives (gold, relics, potions, healing, cards that
// are no curse, card work ...) and what it asks in return (damage, gold,
// maximum hit points, a curse, a price, a chance whose failure costs, a
// fight, a card at random ...; a chance gives what it wins), and whether its text says what it does: an option that says it
// buys or pays asks gold, one that sells, trades, offers or gives takes
// something, one that steals pays nothing, and one that leaves does nothing
// else ("" when the text fits).
bool optionGains(const Catalogue& c, const Table& option);
bool optionAsks(const Catalogue& c, const Table& option);
std::string optionTextFault(const Catalogue& c, const Table& option);

// The check pass over the run options: the action tables' keys, values and
// references; and, for the events, every option's text says what it does
// and every gain has its price, its risk or the choice of it over another
// free gain of the same list.
void checkRunOptions(class CheckContext& cx);

}  // namespace vm
