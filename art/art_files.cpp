/*
 * Gives the art code its file and text helpers, mostly thin calls into the helper library and the
 * platform. Two have rules of their own: safeFileName, which vets a name before a path is built
 * from it, and parseDecimal, which accepts a whole string or nothing. No state is kept here
 * between calls.
 */
#include "art/art_files.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace vm::art {

std::string resourceRoot() { return vm::resourceDir(); }
std::string documentsDir() { return vm::documentsDir(); }

std::optional<std::string> readWholeFile(const std::string& fullPath) { return platform::readPath(fullPath); }

bool fileExists(const std::string& fullPath) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path come back as false rather than as
  // an exception.
  return fs::is_regular_file(fullPath, ec);
}

std::vector<std::string> splitText(std::string_view s, std::string_view sep) { return vm::string_split(s, sep); }

bool safeFileName(std::string_view name, std::string_view where) {
  // A ".." is refused even inside a name, so "a..b.png" fails too.
  bool ok = !name.empty() && name.find('/') == std::string_view::npos &&
            name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
            name.find('\0') == std::string_view::npos;
  if (!ok) log(std::string(where) + ": refused file name " + std::string(name));
  return ok;
}

std::optional<double> parseDecimal(std::string_view s) {
  std::size_t i = 0, n = s.size();
  auto space = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(s[k])) != 0; };
  while (i < n && space(i)) ++i;
  std::size_t start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // ".5" and "5." pass, while "-" and "." stop here.
  if (!digits) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t save = i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t ed = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++ed;
    // For "12e" the index goes back to the "e", which then counts as trailing text and makes the
    // result empty.
    if (!ed) i = save;
  }
  std::size_t end = i;
  while (i < n && space(i)) ++i;
  if (i != n) return std::nullopt;
  return std::strtod(std::string(s.substr(start, end - start)).c_str(), nullptr);
}

std::string nameId(std::string_view name) { return vm::get_name_id(name); }

}  // namespace vm::art
