// Small file and text helpers of the art library over the helper library,
// and the check that keeps a file name made from data inside its folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::art {

// The resource root and the documents folder (the helper library's).
std::string resourceRoot();
std::string documentsDir();

// The whole file at a full path, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& fullPath);
bool fileExists(const std::string& fullPath);

// The game's string split (vm::string_split).
std::vector<std::string> splitText(std::string_view s, std::string_view sep);

// True when name is a plain file name: not empty, no "/" or "\", no "..",
// no NUL. Otherwise logs "<where>: refused file name <name>" and says false.
bool safeFileName(std::string_view name, std::string_view where);

// A decimal number with optional surrounding white space ("12", " -3.5 ").
std::optional<double> parseDecimal(std::string_view s);

// The text id of a name (vm::get_name_id).
std::string nameId(std::string_view name);

}  // namespace vm::art
