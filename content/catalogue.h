// The content catalogue: the game's own cards, potions, conditions, pets,
// enemies, relics and run options, read once at start-up from the module
// files content/json/<module>.json in the fixed load order, checked, indexed
// and afterwards only read.
//
// Each module file is one JSON object whose members are the lists and maps
// the module fills: a JSON array member ("cards", "potions", "events",
// "enemies", ...) is appended to the catalogue's list of that name; a JSON
// object member ("conditions", "pets", "useObjs") is assigned into the map
// of that name entry by entry, so a later writer of a key replaces the whole
// entry. A file may hold only some members; missing files are skipped.
//
// Special members:
//   "useObjs" (data_cards): the shared `useObj` records by name. A card may
//     write "onUse": "onUseDiscardOne" (also `onDraw`, and `onUse` inside
//     `onKill`/`onRetain`); the loader puts the shared record itself there.
//   "pets" (data_cards_mech): each entry's `tag` is set to its key and a
//     hidden counter condition "summoned_<tag>" is registered.
//   "upgradePatches" (data_conditions): [{"guard": tag, "cards": [{"tag": t,
//     "onUpgrade": {...}}, ...]}]: when the card index holds the guard tag,
//     each listed card (found through the index) gets that `onUpgrade`.
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/value.h"

namespace vm {

class ConditionIndex;

// The module names in load order; module m is read from <dir>/<m>.json.
const std::vector<std::string>& catalogueLoadOrder();

// One finding of the check pass. Every finding is a data error.
struct CheckIssue {
  enum class Kind {
    BadFile,         // the file is no JSON object, or a member has the wrong form
    UnknownValue,    // a value outside a closed value set
    WrongType,       // a value of the wrong type
    MissingTag,      // a reference to a tag the catalogue does not hold
    InertKey,        // a key the record form where it stands never reads
    UnknownTrigger,  // a trigger name outside the trigger vocabulary
    OutOfRange,      // a number outside its range (an act beyond the acts ...)
    MoveName,        // an enemy move whose name says what it does not do
    IdleMove,        // an enemy move that does nothing, of an enemy neither sleeping nor charging
    EliteCurve,      // elite squads no stronger than the act before or than their act's normal squads
    FreeGain,        // an event option that gains something without a price, a risk or a choice
    OptionText,      // an option text that does not match what the option does
    WeakShopRelic,   // a shop-tier relic no better than a relic of a lower tier
  };
  Kind kind = Kind::WrongType;
  std::string file;  // module file ("data_cards.json"), when known
  std::string tag;   // the record's tag (or its key in a map)
  std::string key;   // the key path inside the record ("onUse.action")
  std::string message;
  // "<file>: <tag>: <key>: <message>"
  std::string text() const;
  // The kind's short name ("inert key", "elite curve" ...).
  static const char* kindName(Kind kind);
  static CheckIssue make(Kind kind, std::string_view file, std::string_view tag, std::string_view key,
                         std::string message);
};

class Catalogue {
 public:
  Catalogue();

  // The lists and maps the game reads.
  TableRef cards;            // card records in load order
  TableRef potions;          // potion records in load order
  TableRef conditions;       // tag -> con_obj
  TableRef pets;             // tag -> petobj
  TableRef useObjs;          // name -> shared useObj
  TableRef cards_indexes;    // tag -> the card record itself (later record wins)
  TableRef potions_indexes;  // tag -> potion record (empty until fillPotionIndex)

  // Any member by name ("events", "enemies", "parties", "relics", ...):
  // a list or a map; an empty list when no module brought it.
  TableRef member(std::string_view name);
  const std::unordered_map<std::string, TableRef>& members() const { return members_; }

  // The files read, in order, and the check pass's findings.
  std::vector<std::string> loadedFiles;
  std::vector<CheckIssue> issues;
  // The module file a top-level record came from ("" when unknown).
  std::string originOf(const Table* record) const;

  // The condition-key index of `conditions` as the map is now: made on the
  // first call after a change of the map and then only read (safe from
  // several threads). Nothing when there is no map.
  const ConditionIndex* conditionIndex() const;

  // ---- lookups -------------------------------------------------------------
  // Quiet: nothing for an unknown tag.
  ConstTableRef findCard(std::string_view tag) const;
  ConstTableRef findCondition(std::string_view tag) const;
  // Nothing and a data-error report for an unknown tag (never a crash).
  ConstTableRef findPotion(std::string_view tag) const;
  ConstTableRef findPet(std::string_view tag) const;
  // A run copy (copyCardForRun) of the indexed card of a tag, or nothing
  // with a data-error report.
  TableRef cardFromTag(std::string_view tag) const;

  // ---- read-only records -----------------------------------------------------
  // Once loaded, every list, map and record of the catalogue is read-only
  // (Table::freeze): a write to one is reported. The writers below are the
  // named ways to change it later; each writes inside a Table::SharedWrite
  // and leaves what it added read-only too. Start-up code that changes the
  // catalogue after loading does the same and calls freeze() when done.
  void freeze();

  // ---- later writers (start-up, content packs, the forge) ------------------
  // Walks `potions` in order into `potions_indexes` (the later record of a
  // tag wins). The start-up calls it after the content packs.
  void fillPotionIndex();
  // A potion brewed in the forge joins the index under its tag.
  void addPotionToIndex(const TableRef& potion);
  // A content pack's conditions (tag -> record): each entry replaces the
  // catalogue's entry of that tag whole; other entries stay.
  void mergeConditions(const Table& packConditions);
  // A content pack's cards, one after the other: when the index holds the
  // card's tag, every record of that tag is removed from `cards` (so a later
  // card of a tag also replaces an earlier pack card); the card is appended
  // (a cost above 9 stored as 9, as for the modules' cards), indexed and its
  // tag registered as its English name. Records without a tag are skipped.
  // Returns the number of cards taken (library vm_content_load).
  int addPackCards(const Table& packCards);
  // After the content packs: each condition whose `play` has `dmg` gets
  // `strX` 0 and `dtype` DTYPE_DIRECT where absent; with `armor`, `dexX` 0.
  // The entry and its play are replaced by changed copies, so a record
  // shared with anything else is never changed in place.
  void normaliseConditionPlays();

 private:
  friend class CatalogueLoader;
  std::unordered_map<std::string, TableRef> members_;
  // The module file of each record the loader read; a record no longer
  // alive (replaced by a pack, say) has none, whatever now lives at its
  // address.
  struct Origin {
    std::weak_ptr<const Table> record;
    std::string file;
  };
  std::unordered_map<const Table*, Origin> origin_;
  void setOrigin(const ConstTableRef& record, std::string file);
  struct ConditionIndexCache;
  std::shared_ptr<ConditionIndexCache> conditionIndexCache_;
};

struct CatalogueLoadOptions {
  // The folder of the module files; empty: <resources>/content/json.
  std::string dir;
  // Report findings (console line always, bug report, toast in debug builds).
  bool report = true;
};

// Where the loader takes its module files from. read: the text of a module
// file by its name ("data_cards.json"), nothing when it is missing.
// cardName: called with the tag of every indexed card outside debug builds
// (the game registers the tag as the card's English name); may be empty.
struct CatalogueSource {
  std::function<std::optional<std::string>(const std::string& file)> read;
  std::function<void(std::string_view tag)> cardName;
};

// Reads the module files in load order into a new catalogue, builds the
// card index, names the cards, applies the upgrade patches, resolves shared
// useObj names and runs the check pass. Needs no file access.
Catalogue loadCatalogueFrom(const CatalogueSource& source, bool report = true);

// The same from the module files of options.dir, registering English names
// with the language manager (library vm_content_load, as are
// catalogueJsonDir and loadGameCatalogue).
Catalogue loadCatalogue(const CatalogueLoadOptions& options = {});

// The folder the game reads its module files from.
std::string catalogueJsonDir();

// The game's catalogue (empty until installed).
Catalogue& catalogue();
// Loads the game's catalogue from catalogueJsonDir(), installs it, fills
// the potion index and normalises the condition plays. After the content packs the start-up calls, in this
// order, addPackCards / mergeConditions per pack, fillPotionIndex and
// normaliseConditionPlays.
void loadGameCatalogue();  // vm_content_load
void installCatalogue(Catalogue c);

// Shorthands over the game's catalogue.
inline ConstTableRef cards() { return catalogue().cards; }
inline ConstTableRef cards_indexes() { return catalogue().cards_indexes; }
inline ConstTableRef conditions() { return catalogue().conditions; }
inline ConstTableRef potions() { return catalogue().potions; }
inline ConstTableRef potions_indexes() { return catalogue().potions_indexes; }
inline ConstTableRef pets() { return catalogue().pets; }

// Reports a data error: a console line always, a bug report, and a toast in
// a debug build.
void reportDataError(std::string_view title, std::string_view details);

}  // namespace vm
