// Content packs and the preparation of the catalogue.
//
// The pack list "stuff/_mods_list.json" (a JSON array of {pack, author})
// names the packs, read in that order; a pack's files, all optional:
//   "stuff/hero_<pack>.json"        one hero record, appended to `heroes`
//   "stuff/conditions_<pack>.json"  tag -> condition, each replacing its tag
//   "stuff/cards_<pack>_<n>.json"   n = 1.. up to the first missing (at most
//                                   9): cards, each replacing every card of
//                                   its tag (in `cards` and the index)
//   "stuff/relics_<pack>.json"      relics, each replacing every relic of its tag
//   "stuff/potions_<pack>.json"     potions, appended (never replacing)
// A file that does not decode to the expected JSON value is skipped, and so
// is a card, relic or potion without a tag. Each pack leaves one line in
// log_texts. Pack names are reduced to safe file-name characters first.
//
// prepareCatalogue runs once in the start-up chunk: the packs, the potion
// index, the catalogue's debug exports (debug builds only), then the
// defaults of condition plays and relic quests. The map events get their
// messages later, from the art-loaded hook (giveEventsTheirMessages).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/catalogue.h"
#include "framework/value.h"

namespace vm {

// The playable heroes (`hero_obj`): only content packs bring them.
TableRef heroes();
// One line per loaded pack, in load order.
std::vector<std::string>& log_texts();

// Reads a resource file by name ("stuff/hero_mech.json"); nothing when the
// file is missing or empty. The default reads the game's resource folder.
using PackReader = std::function<std::optional<std::string>(const std::string& name)>;
PackReader resourcePackReader();

struct PackCounts {
  int cards = 0, heroes = 0, relics = 0, conditions = 0;
};
// Loads one pack into the catalogue and the hero list; returns its counts.
PackCounts loadPack(Catalogue& c, const std::string& pack, const PackReader& read);
// Loads every pack of the list (nothing when the list is missing or does
// not decode), appending to log_texts.
void loadContentPacks(Catalogue& c, const PackReader& read);

// The text of a pack's line: loaded mod "<pack>" by <author>, cards: ...
std::string packLogLine(const std::string& pack, const std::string& author, const PackCounts& n);

// A relic quest without `proceed` gets `proceed` false.
void normaliseRelicQuests(Catalogue& c);

// The catalogue as loaded, as pretty JSON files in the documents folder:
// "cards_<class>_<ctype>.json" for the six classes and three card types,
// "cards_none_1.json", "cards_any_1.json", "conditions_kerro.json",
// "relics_kerro.json" and "events_red.json". The file names.
std::vector<std::string> writeCatalogueExports(const Catalogue& c);

// The start-up's catalogue work after the catalogue modules (see above).
void prepareCatalogue(Catalogue& c, const PackReader& read);

// Events without `msg` get the message of "data/lang_events_msg_en.tsv"
// (lines "tag<TAB>English message"; lines starting with "[" are skipped),
// in the language current at that moment.
void giveEventsTheirMessages(Catalogue& c, const PackReader& read);

// A name made of data reduced to letters, digits, "_" and "-" (any other
// byte becomes "_"), at most 64 bytes; "_" for an empty name.
std::string safeFileStem(std::string_view name);

}  // namespace vm
