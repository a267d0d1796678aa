// Small file and text helpers of the art library: where resources and the
// documents folder are, whole-file reading, the game's string split, and the
// check that keeps a file name made from data inside its folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::art {

// The resource root (VELLMOOR_RESOURCES, else the build's resource folder).
std::string resourceRoot();
// The documents folder (VELLMOOR_DOCUMENTS, else the current folder).
std::string documentsDir();

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& fullPath);
bool fileExists(const std::string& fullPath);
// Writes through a temporary file in the same folder and a rename.
bool writeFileAtomic(const std::string& fullPath, std::string_view bytes);

// The game's string split with a literal separator: an empty first piece is
// dropped, empty middle pieces are kept, a trailing separator adds nothing.
std::vector<std::string> splitText(std::string_view s, std::string_view sep);

// True when name is a plain file name: not empty, no "/" or "\", no "..",
// no NUL. Otherwise logs "<where>: refused file name <name>" and says false.
bool safeFileName(std::string_view name, std::string_view where);

// A decimal number with optional surrounding white space ("12", " -3.5 ").
std::optional<double> parseDecimal(std::string_view s);

// The text id of a name: backticks, byte 0x92, apostrophes and "#" removed,
// blanks and "-" turned into "_", "/" removed, ASCII letters lower-cased.
std::string nameId(std::string_view name);

}  // namespace vm::art
