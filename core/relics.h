// Relics of the run, the run bonuses they and the run options carry, and
// the run events relics answer outside battle.
//
//   addRelic("Ember Heart", face);   // owned, unlock mark, login bonuses,
//                                    // quest, cards; false when owned already
//   handleLoginObj(*bonus, face);    // {"money": 300, "colorblind": true}
//   handleEvent(k::rest, face);      // every owned relic answering "rest"
//
// `login_obj.relics` is the owned set (tag -> true); a lost relic has no
// entry. A bonus map's flags are written into the run, its numbers added
// to what the run holds (written when the run holds nothing or false).
// Relics answering events in battle are the battle's: this module only
// marks the run for them (`consume`).
//
// The run events fired outside battle: "cursed" (a curse joined the deck),
// "consume" (a reward consumed instead of taken), "quest" (a quest point
// entered), "rest" (arrival at a rest point), "sleep" (sleeping there) and
// "rest_<word>" (a rest relic's own option).
#pragma once

#include <string>
#include <string_view>

#include "core/run_face.h"
#include "framework/value.h"

namespace vm {

// The relic the run gains with a card that has `addRelic`.
inline constexpr std::string_view kStanceKeeper = "Stance Keeper";

bool ownsRelic(const Table& run, std::string_view tag);
bool ownsRelic(std::string_view tag);  // the global run

// Gains a catalogue relic. Outside sandbox runs the relic library's mark
// "item_<id>" becomes 2 (also for a relic owned already). An owned relic
// toasts "error:this relic already taken" and gives false; a tag without
// a catalogue relic toasts "cant_find:<tag>" and gives false. Otherwise:
// owned, a skull counts the run statistic "skulls", its `login` applies, a
// "consume" relic sets the run's `consume`, the relic it replaces
// (`relicupgrade`) leaves the set (what it gave stays), its quest runs and
// its `cards` join the deck. True when gained.
bool addRelic(std::string_view rid, RunFace* face = nullptr);

// Takes the relic out of the set; nothing it gave is undone. True when it
// was owned.
bool removeRelic(std::string_view rid, RunFace* face = nullptr);

// Applies a bonus map to the run. "hpmax" also raises `hp` and `hpmaxex`;
// "shop_remove_card" makes card removal cost 50 for good; "colorblind"
// rebuilds the card pool. With a control layer, hit points above the
// maximum come down to it and the top bar shows relics, gold and hit
// points again.
void handleLoginObj(const Table& obj, RunFace* face = nullptr);

// Fires a run event to the owned relics, in the order they were gained:
// each relic whose `condition.event` is `etype` applies its condition's
// `login`, then runs its condition's `quest`.
void handleEvent(const Key& etype, RunFace* face = nullptr);

// The record whose rule text is the combined effect of consuming: tag
// "Consume" and the `login` and `quest` maps of every owned relic
// answering "consume", merged (numbers add up, other values replace).
// The relic rule text of it is what the consume choice shows.
TableRef consumeHintRecord();

// Owned relics (entries whose value is true), hidden ones included.
int getRelicCount();

// The name a relic is shown by: the player's own name for it
// ("item_nick_<tag>" in the profile); else, with the setting `relicNames`
// on, the translated name of its art (the art table's element whose
// `type` is the relic's `scin`); else the translated name of its tag.
std::string getRelicName(const Table& robj);
// The same for a tag; a tag without a catalogue relic toasts
// "cant_find:<tag>" and is shown as "unknow(<tag>)".
std::string getRelicNameByRid(std::string_view rid);

// Drops from a run's relic set every tag the catalogue has no relic for
// (a run saved with a content pack that is gone), with a console line per
// tag; loading a run calls it. Returns how many went.
int dropUnknownRelics(Table& run);

}  // namespace vm
