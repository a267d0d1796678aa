#include "art/art_files.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/log.h"

namespace fs = std::filesystem;

namespace vm::art {

std::string resourceRoot() {
  if (const char* r = std::getenv("VELLMOOR_RESOURCES"); r && *r) return r;
#ifdef VM_RESOURCE_DIR
  return VM_RESOURCE_DIR;
#else
  return ".";
#endif
}

std::string documentsDir() {
  if (const char* d = std::getenv("VELLMOOR_DOCUMENTS"); d && *d) return d;
  return ".";
}

std::optional<std::string> readWholeFile(const std::string& fullPath) {
  std::ifstream in(fullPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& fullPath) {
  std::error_code ec;
  return fs::is_regular_file(fullPath, ec);
}

bool writeFileAtomic(const std::string& fullPath, std::string_view bytes) {
  std::string tmp = fullPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, fullPath, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

std::vector<std::string> splitText(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    if (!s.empty()) out.emplace_back(s);
    return out;
  }
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    std::size_t at = s.find(sep, pos);
    if (at == std::string_view::npos) break;
    if (!(first && at == 0)) out.emplace_back(s.substr(pos, at - pos));
    first = false;
    pos = at + sep.size();
  }
  if (pos < s.size()) out.emplace_back(s.substr(pos));
  return out;
}

bool safeFileName(std::string_view name, std::string_view where) {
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
  if (!digits) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t save = i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t ed = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++ed;
    if (!ed) i = save;
  }
  std::size_t end = i;
  while (i < n && space(i)) ++i;
  if (i != n) return std::nullopt;
  return std::strtod(std::string(s.substr(start, end - start)).c_str(), nullptr);
}

std::string nameId(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '`' || c == 0x92 || c == '\'' || c == '#' || c == '/') continue;
    if (c == ' ' || c == '-') {
      out.push_back('_');
      continue;
    }
    out.push_back(c < 128 ? static_cast<char>(std::tolower(c)) : ch);
  }
  return out;
}

}  // namespace vm::art
