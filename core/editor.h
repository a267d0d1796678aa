// The editor's rules: the player's own cards, potions and relics made out
// of attribute values that already occur in the catalogue. The screen
// (src/screenEditor) shows a Workbench and hands it the player's taps.
//
//   Workbench w = openWorkbench(catalogue());   // gathers, writes "_prms.txt",
//                                               // reads the three own files
//   w.show({OwnKind::Potion, 0});
//   w.tapValue("dmg", "20");                    // stored as the number 20
//   w.addRow("exhaust");  w.tapValue("exhaust", "false");
//   w.save();                                   // "__mycards.json" ...
//
// Parameter catalogue: attribute -> the set of its value texts, gathered
// from the cards (and their `onUpgrade`), the enemies' moves, the pets'
// passive and active plays, the plays (and events) of conditions and of
// relic conditions. A value text is the JSON text of a record or a list,
// else the value's plain text ("2", "true", "enemy"). Sets are ordered by
// byte order, which is the order the rows and the reference file use.
//
// The reference file "_prms.txt" (CR LF, no line end after the last line):
// "[stats]", "[values - values already on other cards]" with one entry per
// attribute that is no condition, then "[conditions]" (conditions with
// `expire`) and "[powers]" (without), each condition with its record in
// brace text.
//
// The own files hold one JSON array each; a missing or empty file, or one
// that is no JSON array, gives the defaults; entries that are no records
// are left out.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/value.h"

namespace vm {

class Catalogue;

// ---- the parameter catalogue ------------------------------------------------------
using ParamCatalogue = std::map<std::string, std::set<std::string>>;

// The value text of a value: JSON text of a table, "true"/"false", the
// number's exact form, the text itself; "" for nothing and functions.
std::string paramValueText(const Value& v);
// Adds every key of the record except `tag` and `onUpgrade`.
void addParamRecord(ParamCatalogue& params, const Table& record);
// Every effect record of the catalogue, in the order above.
ParamCatalogue gatherParams(Catalogue& c);
// The "range" values that point at allies ("ally", "owner", "party"): the
// reference file lists them, the rows never offer them.
void dropAllyRanges(ParamCatalogue& params);

// ---- the reference file -------------------------------------------------------------
// Brace text of a record or a list: "{" items joined by "," "}": list
// elements first, then key=value (a key that is no plain name as [key]);
// texts quoted ('...' when they hold a double quote and no single quote,
// else "..." with \" ), line feeds as \n; numbers and flags as they are.
std::string braceText(const Value& v);
// The whole reference file's text (texts from the language manager).
std::string prmsText(const ParamCatalogue& params, const Table& conditions);
inline constexpr const char* kPrmsFile = "_prms.txt";

// ---- the own records ----------------------------------------------------------------
inline constexpr const char* kMyCardsFile = "__mycards.json";
inline constexpr const char* kMyPotionsFile = "__mypotions.json";
inline constexpr const char* kMyRelicsFile = "__myrelics.json";

enum class OwnKind { Card, Potion, Relic };

struct OwnRecords {
  TableRef mycards, mypotions, myitems;  // lists of records
  TableRef& list(OwnKind kind);
  const TableRef& list(OwnKind kind) const;
};

// The defaults: "New Attack", "New Skill", "New Power"; "Potion1 "; "Relic 1".
TableRef defaultOwnCards();
TableRef defaultOwnPotions();
TableRef defaultOwnRelics();
// The records the strip's "+" buttons append: a "New Attack", "Potion <n>",
// "Relic <n>" (n: the number of own potions or relics plus one).
TableRef newOwnCard();
TableRef newOwnPotion(std::size_t n);
TableRef newOwnRelic(std::size_t n);

// One list from its file's text (nothing: the file is missing).
TableRef ownListFromText(const std::optional<std::string>& text, OwnKind kind);
// The three lists from the documents folder.
OwnRecords loadOwnRecords();
// Writes the three files; false when one could not be written.
bool saveOwnRecords(const OwnRecords& own);

// ---- rows, values and the picker ---------------------------------------------------
// The value a tapped value text stands for: a number, a flag for "true" and
// "false", the decoded JSON of a text that begins with "{" or "[" (the text
// itself when it does not decode), any other text unchanged.
Value valueOfText(std::string_view text);

// The five rows every record starts with (never removed).
const std::vector<std::string>& basicRows();
bool isBasicRow(std::string_view attr);

// One value of a row as shown: its label ("t3", "a1", "2" for records,
// lists and every event value; else the text), the full text as its hint
// when the label differs, and the red mark of the shown record's own value.
struct RowValue {
  std::string text, label;
  bool hinted = false;
  bool current = false;
};

enum class EditMark { Base, Upgraded };

struct OwnRef {
  OwnKind kind = OwnKind::Card;
  std::size_t index = 0;  // position in its list, from 0
  bool operator==(const OwnRef&) const = default;
};

// The four picker lists, in switch order.
inline constexpr std::size_t kPickerLists = 4;
// The hints of the four switches.
const std::array<std::string, kPickerLists>& pickerHints();

// One opening of the editor: the catalogue's values, the own records, the
// rows and the picker's switches. Edits live here until save().
class Workbench {
 public:
  ParamCatalogue params;
  OwnRecords own;
  std::vector<std::string> rows = basicRows();  // every record's rows, in order
  std::optional<OwnRef> shown;                  // the record on screen
  EditMark mark = EditMark::Base;
  bool markChosen = false;                      // a preview was tapped: its frame shows
  std::array<bool, kPickerLists> switches{true, true, true, true};
  // The conditions, for the picker lists.
  ConstTableRef conditions;

  // The shown record (null when none, or when its place is gone).
  TableRef shownRecord() const;
  // Shows a record (a relic adds the "event" row for good); false when the
  // place holds no record.
  bool show(OwnRef ref);
  // The rows of the shown record: potions and relics skip "ctype" and "energy".
  std::vector<std::string> shownRows() const;
  // The sorted values of a row with their labels and marks.
  std::vector<RowValue> rowValues(const std::string& attr) const;
  // Where a value of the row goes: the card (or its `onUpgrade` under the
  // upgraded mark), the potion, a relic's `condition` ("event") or its
  // `condition.play`; null when missing.
  TableRef editTarget(const std::string& attr) const;
  // Stores the value of the text under the row's attribute; false when
  // there is no edit target.
  bool tapValue(const std::string& attr, std::string_view text);
  // The label of an added row: the key leaves the edit target (a relic's
  // always from `condition.play`) and the row leaves the list. Basic rows
  // stay (false).
  bool removeRow(const std::string& attr);
  // A picker entry: the attribute gets a row (false when it has one).
  bool addRow(const std::string& attr);
  // The picker's lists: attributes without a row, sorted; the switch does
  // not matter here.
  std::array<std::vector<std::string>, kPickerLists> pickerLists() const;
  void setMark(EditMark m);
  // The strip's "+": appends a record to the list of that kind.
  void addRecord(OwnKind kind);
  // Writes the three files.
  bool save() const;
};

// Gathers the catalogue, writes "_prms.txt", drops the ally ranges, reads
// the own files and shows the first own card.
Workbench openWorkbench(Catalogue& c);

}  // namespace vm
