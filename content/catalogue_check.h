// The loader's check pass over a loaded catalogue. It reports, with the
// record's tag and key, a value outside a closed value set, a value of the
// wrong type and a reference to a tag the catalogue lacks; the faulty key is
// then taken out of the record, so play goes on with the record's default.
// Keys the pass does not know are carried along untouched.
//
// Later record forms (enemies, relics, run options) add their own checks
// with registerCatalogueCheck; the pass runs them after its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "card_keys.h"

namespace vm {

class CheckContext {
 public:
  explicit CheckContext(Catalogue& c) : cat(c) {}
  Catalogue& cat;
  std::vector<CheckIssue> issues;
  // A numeric key that is neither a record key nor a condition tag gives
  // no stacks: report it (on for cards, potions, condition and pet plays).
  bool reportUnknownStacks = true;

  void issue(CheckIssue::Kind kind, std::string_view file, std::string_view tag, std::string_view key,
             std::string message);

  // Checks an effect record (a card, potion, move, condition play, pet play
  // or any nested effect record) under the record's tag; path is the key
  // path of the record inside its top-level record ("" for the top). With
  // upgrade, the record is an `onUpgrade` and "null" may stand for any key.
  void checkEffect(Table& rec, std::string_view file, std::string_view tag, std::string_view path,
                   bool upgrade = false);
  // Checks one key of a record against a key table entry; false when the
  // key was faulty and taken out.
  bool checkKey(Table& rec, const KeySpec& spec, std::string_view file, std::string_view tag,
                std::string_view path);
  // Checks a record's keys against a key table (keys not in it are kept).
  void checkRecord(Table& rec, const std::vector<KeySpec>& table, std::string_view file, std::string_view tag,
                   std::string_view path);
  // A card tag the index lacks is reported as a missing tag.
  void requireCard(std::string_view cardTag, std::string_view file, std::string_view tag, std::string_view key);
};

using CatalogueCheck = std::function<void(CheckContext&)>;
void registerCatalogueCheck(std::string name, CatalogueCheck check);

// Runs the pass (the built-in checks, then the registered ones) and gives
// its findings; does not report them.
std::vector<CheckIssue> checkCatalogue(Catalogue& c);

// Reports each finding as a data error (console, bug report, toast in debug).
void reportIssues(const std::vector<CheckIssue>& issues);

}  // namespace vm
