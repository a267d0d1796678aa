// The loader's check pass over a loaded catalogue. It reports, with the
// record's tag and key, a value outside a closed value set, a value of the
// wrong type and a reference to a tag the catalogue lacks; the faulty key is
// then taken out of the record, so play goes on with the record's default.
// It also reports a key that the record form where it stands never reads (a
// card's hand key inside a relic's play, a move key on a condition's play,
// a key no form knows), a trigger name outside the trigger vocabulary and a
// number outside its range; such keys are carried along untouched.
//
// Later record forms (enemies, relics, run options) add their own checks
// with registerCatalogueCheck; the pass runs them after its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue.h"
#include "card_keys.h"

namespace vm {

// The check pass runs while the catalogue is being built and removes what
// it refuses, in nested records too: the records it walks are its to
// change, read-only views or not.
inline Table* inPass(const Value& v) { return const_cast<Table*>(v.tablePtr()); }
inline Table& inPass(const Table& t) { return const_cast<Table&>(t); }

// The record forms an effect record stands in, and so the key groups it
// reads (card_keys.h).
enum class RecordForm {
  Card,        // a card (also `onUpgrade` and the records of `addCardsObj`)
  Potion,      // a potion: a card record without cost, upgrade or hand keys
  Move,        // an enemy move: play, effect and move keys, its card type
  Played,      // a condition's, relic's or pet's play, and nested records played whole
  TypedPlay,   // as Played, with the card type it matches (`ifDraw`)
  PlayedOnce,  // `once` and `after`: effect keys, `harm` and `nulify`
  Applied,     // effect keys only (if-records, `onCount` of hand and pile actions)
};
// Whether a record of that form reads the key (a key of the card record).
bool formReads(RecordForm form, const KeySpec& spec);

class CheckContext {
 public:
  explicit CheckContext(Catalogue& c) : cat(c) {}
  Catalogue& cat;
  std::vector<CheckIssue> issues;
  // The event names the catalogue's records fire through `event` and
  // `eventAll` (gathered before the checks run): they are trigger names too.
  std::unordered_set<std::string> firedEvents;
  // Whether a name is in the trigger vocabulary of this catalogue; with
  // runEvents also the run events relics hear (and a rest relic's own).
  bool knowsTrigger(std::string_view name, bool runEvents = false) const;
  // A numeric key that is neither a record key nor a condition tag gives
  // no stacks: report it (on for cards, potions, condition and pet plays).
  bool reportUnknownStacks = true;
  // The pass over what content packs brought: only records of no module
  // file are checked (checks of lists packs never bring skip themselves).
  bool packsOnly = false;
  bool inScope(const Table* record) const { return !packsOnly || cat.originOf(record).empty(); }

  void issue(CheckIssue::Kind kind, std::string_view file, std::string_view tag, std::string_view key,
             std::string message);

  // Checks an effect record (a card, potion, move, condition play, pet play
  // or any nested effect record) of the given form under the record's tag;
  // path is the key path of the record inside its top-level record (""
  // for the top). With upgrade, the record is an `onUpgrade` and "null" may
  // stand for any key.
  void checkEffect(Table& rec, std::string_view file, std::string_view tag, std::string_view path,
                   RecordForm form = RecordForm::Played, bool upgrade = false);
  // A trigger name a record listens to: reported when it is outside the
  // vocabulary (runEvents: a relic's trigger, which may also name a run event).
  void checkTrigger(const Value& name, std::string_view file, std::string_view tag, std::string_view key,
                    bool runEvents = false);
  // A number outside [lo, hi] is reported.
  void checkRange(const Table& rec, std::string_view key, double lo, double hi, std::string_view file,
                  std::string_view tag, std::string_view path);
  // Checks one key of a record against a key table entry; false when the
  // key was faulty and taken out. A nested effect record under the key is
  // checked as a record of the form `nested`.
  bool checkKey(Table& rec, const KeySpec& spec, std::string_view file, std::string_view tag,
                std::string_view path, RecordForm nested = RecordForm::Played);
  // Checks a record's keys against a key table (keys not in it are kept;
  // with inert, they are reported as keys the record never reads).
  void checkRecord(Table& rec, const std::vector<KeySpec>& table, std::string_view file, std::string_view tag,
                   std::string_view path, bool inert = false);
  // A card tag the index lacks is reported as a missing tag.
  void requireCard(std::string_view cardTag, std::string_view file, std::string_view tag, std::string_view key);
};

using CatalogueCheck = std::function<void(CheckContext&)>;
void registerCatalogueCheck(std::string name, CatalogueCheck check);

// Runs the pass (the built-in checks, then the registered ones) and gives
// its findings; does not report them.
std::vector<CheckIssue> checkCatalogue(Catalogue& c);
// The same pass over the records content packs brought (cards, potions,
// conditions and relics of no module file), once the packs are loaded; the
// start-up reports its findings as data errors.
std::vector<CheckIssue> checkPackRecords(Catalogue& c);

// Reports each finding as a data error (console, bug report, toast in debug).
void reportIssues(const std::vector<CheckIssue>& issues);

}  // namespace vm
