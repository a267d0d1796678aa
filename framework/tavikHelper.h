// The helper library: whole files in the game's three folders, list and
// table utilities with fixed draw orders (every draw from the generator the
// caller passes),
// the two clocks and the duration text, distances and hit tests, the string
// splitter, small number and flag conversions, and the helper namespace
// `tavik` with the battle's per-event flag tables.
//
// The display helpers (groups, bars, frames, outlined text) and the
// pixel-art switches live with the widgets. The folder and file operations
// are the helper's files part (library vm_files); everything else links
// without file access (library vm_base).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dir.h"
#include "rng.h"
#include "value.h"

namespace vm {

// ---- folders and files (vm_files) ------------------------------------------

// Dir (platform/dir.h): Resource, Documents, Temporary.

// The documents folder: set by --documents (setDocumentsDir), else
// $VELLMOOR_DOCUMENTS, else $XDG_DATA_HOME/vellmoor, else
// ~/.local/share/vellmoor. Created on the first save. (The same folders as
// the platform layer's platform/files.h.)
std::string documentsDir();
void setDocumentsDir(std::string dir);  // empty: back to the environment
// The game's own shipped files: $VELLMOOR_RESOURCES, else the folder the
// game was built from.
std::string resourceDir();
void setResourceDir(std::string dir);  // tests; empty: back to the environment
// A per-user folder under the system's temporary directory.
std::string temporaryDir();

// The full path of a file name in a folder; nothing when the name does not
// resolve there (empty, absolute, or climbing out with "..").
std::optional<std::string> pathFor(std::string_view name, Dir dir = Dir::Documents);

// The whole content; nothing for a name that does not resolve, a file that
// cannot be opened and an empty file alike.
std::optional<std::string> loadFile(std::string_view name, Dir dir = Dir::Documents);
// Creates or replaces the file with exactly these bytes through the
// platform's one writer (platform::writeFile: a temporary file in the same
// folder, fsync, rename). Logs "Saving(<name>): ok!" or "Saving(<name>):
// fail!" (then the system's reason); never throws. Returns whether it worked
// (callers may ignore it); the old file stays when it did not. A folder the
// game cannot write, a full disk or another failure of the disk also toasts
// "save_failed_readonly", "save_failed_full" or "save_failed", each kind
// once per launch. ownerOnly: readable by the player alone (secrets).
bool saveFile(std::string_view name, std::string_view text, Dir dir = Dir::Documents, bool ownerOnly = false);
// Tests: the save-failure toasts may show again.
void forgetSaveFailures();
// Deletes the file and logs the outcome; a missing file is no error.
bool removeFile(std::string_view name, Dir dir = Dir::Documents);

// ---- lists and keyed tables ------------------------------------------------
// A list is the list part 1..n of a Table; a keyed table is every key of it
// (list positions first, then the named fields in their stored order).
namespace table {

// In place: for n from the length down to 2, k = gen.upTo(n), swap n, k.
TableRef shuffle(const TableRef& list, Rng& gen);
// A uniform element of 1..n (one draw upTo(n)); nothing for an empty list.
Value random(const TableRef& list, Rng& gen);
// A uniform value among all values (one draw); nothing when empty.
Value randomByIndex(const TableRef& t, Rng& gen);
// A uniform entry as the list {key, value}; nothing when empty.
Value randomByIndexEx(const TableRef& t, Rng& gen);
// Up to 500 draws of random(); the first element whose field equals value.
Value randomByAttr(const TableRef& list, const Key& field, const Value& value, Rng& gen);
TableRef clone(const TableRef& list);        // positions 1..n, elements shared
TableRef cloneByAttr(const TableRef& t);     // every key, nested tables shared
TableRef cloneEx(const TableRef& list, const std::function<Value(const Value&)>& fn);
TableRef keys(const TableRef& t);            // numbers for positions, texts for fields
TableRef keysEx(const TableRef& t, const TableRef& exclude);
std::size_t length(const TableRef& t);       // number of keys
std::size_t count(const TableRef& list, const Value& value);
void purge(const TableRef& t);
// Permutes at random the entries whose field equals one of the values among
// the keys those entries occupy; nothing else changes.
void superrandomswap(const TableRef& t, const Key& field, const TableRef& values, Rng& gen);
// Adds d to every number, recursively, skipping the excluded key at every
// depth; logs "<add>", one line per change and "</add>".
void add(const TableRef& t, double d, std::string_view excluded = {});
// A new list of the entries that hold the field, sorted ascending by it
// (numbers by value, texts by bytes), then with force the others; every
// entry's `id` becomes its key.
TableRef resortEx(const TableRef& t, const Key& field, bool force = false);

}  // namespace table

// Adds n to the field, or sets it to n when the field holds no number.
void addVal(const TableRef& record, const Key& field, double n);

// ---- clocks and the duration text -----------------------------------------
// getTimer is the platform's frame clock (platform/clock.h): milliseconds
// since the game started, one fixed step a frame when headless.
using platform::getTimer;
std::int64_t getSeconds();  // wall-clock seconds since the epoch
// "01days_sc, 02hours_sc" style, with the texts of days_sc, hours_sc,
// minutes_sc and seconds_sc; simple: only the first unit.
std::string get_time_txt(double seconds, bool simple = false);

// ---- geometry ---------------------------------------------------------------
struct Point {
  double x = 0, y = 0;
};
struct Dist {
  double d, dx, dy;
};
double get_dd(Point a, Point b);
double get_dd_ex(double x1, double y1, double x2, double y2);
Dist distanceEx(double x1, double y1, double x2, double y2);
Dist distance(Point a, Point b);
Dist getDD(Point a, Point b);  // d is the squared distance
double getRD(Point a, Point b);
// Strictly inside the w x h box centred on the position; no position: false.
bool hit_test_rec(const std::optional<Point>& pos, double w, double h, double x, double y);
bool hit_test_rec_ex(double cx, double cy, double w, double h, double x, double y);
bool hit_test(const std::optional<Point>& pos, double dd, double x, double y);
double sign(double n);
double dAngleRadian(double a, double b);

// ---- strings and flags ------------------------------------------------------
// Splits on a literal separator, or on a character class written "[...]" or
// "[...]+" (a run of those characters). A leading empty piece and a trailing
// empty piece are dropped; empty pieces in between stay.
std::vector<std::string> string_split(std::string_view text, std::string_view sep);
// The first maxBytes bytes of a UTF-8 text, backed off to the start of a
// character, so that no character is cut in two.
std::string utf8Prefix(std::string_view text, std::size_t maxBytes);
bool numberToBoolean(const Value& v);
std::string booleanToSwitch(const Value& v);
int booleanToNumber(const Value& v);

// ---- the helper namespace ---------------------------------------------------
// `tavik` with `cashedItemsPerEvents` and `cashedConsPerEvents` (event name
// to flag), created on first use and kept for the whole process.
const TableRef& tavik();

}  // namespace vm
