// The `lang` family: merges tools/texts/<lang>/*.tsv (id<TAB>text lines, one
// file per module) into data/lang_<lang>.xml, the texts as attributes of
// one root element, sorted by id. In a text, "\n" stands for a line break,
// "\t" for a tab and "\\" for a backslash. Lines that are empty or start
// with "#" are skipped. An id given twice keeps its first text (files are
// read in name order) and is reported.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit.h"

namespace fs = std::filesystem;

namespace {

const char* const kLanguages[] = {"en", "fr", "es", "de", "ko", "jp", "pt", "pl", "ru", "zh_cn", "zh_tw"};

bool validId(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == 'n' || n == 't' || n == '\\') {
        out += n == 'n' ? '\n' : n == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// An attribute value in double quotes: the markup characters as entities,
// control characters as numeric references, every other byte as it is.
std::string attrEscape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "&#%u;", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

void makeLanguage(const std::string& lang) {
  fs::path dir = fs::path(resgen::root()) / "tools" / "texts" / lang;
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".tsv") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::map<std::string, std::string> texts;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::size_t tab = line.find('\t');
      std::string id = line.substr(0, tab);
      std::string where = file.filename().string() + ":" + std::to_string(lineNo);
      if (tab == std::string::npos || !validId(id)) {
        std::fprintf(stderr, "resgen lang: %s/%s: skipped (no id<TAB>text)\n", lang.c_str(), where.c_str());
        continue;
      }
      std::string text = unescape(line.substr(tab + 1));
      if (!texts.emplace(id, text).second)
        std::fprintf(stderr, "resgen lang: %s/%s: %s given twice, first kept\n", lang.c_str(), where.c_str(),
                     id.c_str());
    }
  }
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lang";
  for (const auto& [id, text] : texts) out << "\n  " << id << "=\"" << attrEscape(text) << "\"";
  out << "\n/>\n";
  resgen::saveText(out.str(), "data/lang_" + lang + ".xml");
}

void makeLang() {
  for (const char* lang : kLanguages) makeLanguage(lang);
}

RESGEN_FAMILY("lang", makeLang);

}  // namespace
