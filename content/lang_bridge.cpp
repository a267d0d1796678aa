#include "lang_bridge.h"

#include <unordered_map>

namespace vm {

namespace {
std::unordered_map<std::string, std::string>& englishNames() {
  static std::unordered_map<std::string, std::string> m;
  return m;
}
}  // namespace

std::string catalogueNameId(std::string_view tag) {
  std::string s;
  for (char c : tag) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '`' || u == 0x92 || c == '\'' || c == '#') continue;
    s.push_back(c);
  }
  for (char& c : s)
    if (c == ' ' || c == '-') c = '_';
  std::string out;
  for (char c : s)
    if (c != '/') out.push_back(c);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void addCardEnglishName(std::string_view tag) {
  englishNames()[catalogueNameId(tag)] = std::string(tag);
}

std::string registeredEnglishName(std::string_view nameId) {
  auto it = englishNames().find(std::string(nameId));
  return it == englishNames().end() ? std::string() : it->second;
}

}  // namespace vm
