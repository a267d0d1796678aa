// The language manager's files part: the language files of the resources,
// their extra rows, the saved choice "lang.settings" and the translators'
// reports, and the global manager that reads English when it is made.
#include "tavikLang.h"

#include <algorithm>
#include <memory>

#include "buildflags.h"
#include "hooks.h"
#include "log.h"
#include "tavikHelper.h"
#include "tavikLang_internal.h"
#include "tavikXML.h"
#include "value_json.h"

namespace vm {

namespace {

// Returns a pointer into the map, or null when the id is absent; it must not be kept across a
// change of the map.
const std::string* lookup(const Language::TextMap& m, std::string_view id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Takes the lines by value to sort its own copy. Sorting keeps the report's order independent of
// the map's iteration order.
std::string joinSorted(std::vector<std::string> lines, std::string_view sep) {
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

}  // namespace

Language::Language() { en_ = readLanguageFile("en"); }

// Returns an empty map both for a missing file and for one that does not parse, so callers need no
// error path; only the parse failure is also sent to reportBug.
Language::TextMap Language::readLanguageFile(const std::string& id) const {
  TextMap out;
  std::string file = "data/lang_" + id + ".xml";
  TableRef root;
  try {
    root = xml().loadFile(file, Dir::Resource);
  } catch (const XmlError& e) {
    log("language: " + file + " does not parse: " + e.what());
    reportBug("language file does not parse", file + ": " + e.what());
    return out;
  }
  if (!root) {
    log("language: " + file + " is missing; its texts fall back to English");
    return out;
  }
  if (TableRef props = root->tbl("properties")) {
    out.reserve(props->fieldCount());
    for (const auto& [k, v] : props->fields()) out.emplace(k.str(), v.asString());
  }
  return out;
}

// An unsupported id returns before anything changes: texts, fonts and the saved choice stay, and
// no hook runs. A plain "zh" is accepted as "zh_cn" when that one is registered.
void Language::setLanguage(std::string_view wanted) {
  std::string id(wanted);
  if (!findLang(id)) {
    if (id == "zh" && findLang("zh_cn")) {
      id = "zh_cn";
    } else {
      log(id + " is not supported.");
      return;
    }
  }
  const LangObj& obj = *findLang(id);
  // The language's own font wins over the manager's default. If both are empty, the font in use
  // stays.
  std::string font = !obj.fontName.empty() ? obj.fontName : fontName_;
  if (!font.empty() && font != fontMain_) {
    fontMain_ = font;
    log("language: text font " + font);
  }
  std::string numbers = !obj.fontNumbers.empty() ? obj.fontNumbers : fontNumbers_;
  if (!numbers.empty()) fontNumbersCur_ = numbers;

  // The whole map is replaced, so no row of the previous language survives. current_id_ must be
  // set before saveSettings, which writes it, and the extra rows must be in before writeReports,
  // or they would be listed as missing. The hooks come last and see the finished state.
  cur_ = readLanguageFile(id);
  current_id_ = id;
  saveSettings();
  addExtraRows(id);
  if (build().options_debug && id != "en") writeReports();
  for (auto& hook : applyHooks_)
    if (hook) hook();
}

// Tries the numbers 1 to 5 and skips absent files, so gaps in the numbering are allowed. Rows only
// fill ids that cur_ lacks: the XML text wins over the extra files, and a lower number wins over a
// higher one.
void Language::addExtraRows(const std::string& id) {
  for (int n = 1; n <= 5; ++n) {
    std::string file = "data/lang_" + id + std::to_string(n) + ".tsv";
    auto text = loadFile(file, Dir::Resource);
    if (!text) continue;
    int added = 0;
    std::size_t pos = 0;
    const std::string& s = *text;
    while (pos < s.size()) {
      // Any run of CR and LF ends a line, which covers both line-end styles and drops blank lines.
      std::size_t end = s.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = s.size();
      std::string_view line(s.data() + pos, end - pos);
      pos = s.find_first_not_of("\r\n", end);
      if (pos == std::string::npos) pos = s.size();
      std::vector<std::string_view> fields;
      std::size_t f = 0;
      // Takes the first two non-empty fields. Since empty ones are skipped, "KEY", two tabs,
      // "Text", a tab and "note" gives KEY and Text.
      while (f < line.size() && fields.size() < 2) {
        std::size_t tab = line.find('\t', f);
        if (tab == std::string_view::npos) tab = line.size();
        if (tab > f) fields.push_back(line.substr(f, tab - f));
        f = tab + 1;
      }
      if (fields.size() < 2) continue;
      if (cur_.find(fields[0]) == cur_.end()) {
        // The fields are views into the file's text, which is freed after this pass, so the map
        // needs its own strings.
        cur_.emplace(std::string(fields[0]), std::string(fields[1]));
        ++added;
      }
    }
    log("language: " + file + ": " + std::to_string(added) + " rows added");
  }
}

// The languages must be registered before this call, because both the saved and the default id are
// checked with findLang. "zh" is let through since setLanguage maps it. Without a usable id the
// choice falls to "en".
void Language::loadSettings(std::string_view defaultId) {
  std::string saved;
  if (auto text = loadFile("lang.settings")) {
    auto v = parseJson(*text);
    Value id = v ? v->get("current_id") : Value();
    if (id.isString() && (findLang(id.asString()) || id.asString() == "zh")) {
      saved = id.asString();
    } else {
      log("language: lang.settings holds no usable language; using the default");
    }
  }
  if (saved.empty()) saved = findLang(defaultId) ? std::string(defaultId) : std::string("en");
  setLanguage(saved);
}

void Language::saveSettings() const {
  TableRef t = Table::make();
  t->set("current_id", current_id_);
  saveFile("lang.settings", dumpJson(Value(t)));
}

// Compares the loaded texts with English. Ids with a non-empty English text and no translation go
// to the "un" file; translated ids go to the "full" file with both texts. An id that English lacks
// appears in neither.
void Language::writeReports() const {
  const std::string& id = current_id_;
  std::vector<std::string> missing, full;
  for (const auto& [k, text] : en_) {
    const std::string* tr = lookup(cur_, k);
    if (!tr && !text.empty()) missing.push_back(k + "\t" + text);
    if (tr) full.push_back(k + "\t" + text + "\t" + *tr);
  }
  bool named = displayName(id) != id;  // a language with an English name
  if (named) full.push_back("SYSTEM\t" + upper("English") + "\t" + upper(displayName(id)));
  saveFile("lang_un_" + id + "_en.txt", joinSorted(missing, "\r"));
  saveFile("lang_full_" + id + ".txt", joinSorted(full, "\r\n"));
  // These two languages get a further list, with the Russian text beside the English one. A row
  // needs a non-empty Russian text, an English entry and no translation yet.
  if (id == "jp" || id == "pl") {
    TextMap ru = readLanguageFile("ru");
    std::vector<std::string> lines;
    for (const auto& [k, text] : ru) {
      const std::string* e = lookup(en_, k);
      if (!text.empty() && !lookup(cur_, k) && e) lines.push_back(k + "\t" + *e + "\t" + text);
    }
    saveFile("lang_un_" + id + "_ru.txt", joinSorted(lines, "\r"));
  }
}

// The manager is made on the first call, which is when the English file is read.
Language& language() {
  if (!languageInstance()) languageInstance() = std::make_unique<Language>();
  return *languageInstance();
}

// The old manager is destroyed here, so references taken earlier from language() must not be used
// afterwards.
Language& resetLanguage() {
  languageInstance() = std::make_unique<Language>();
  return *languageInstance();
}

// The default font and the languages are set up first, because loadSettings applies a language at
// once and accepts registered ids only. An empty font argument becomes "main".
void setupLanguages(std::string_view preferredId, std::string_view font) {
  Language& lang = language();
  lang.setDefLangFiles(font.empty() ? std::string("main") : std::string(font), {});
  // Korean, Japanese and Chinese texts take the CJK font (WenQuanYi Micro
  // Hei); the others the main font (Noto Sans, Latin and Cyrillic).
  for (const auto& id : gameLanguages()) {
    bool cjk = id == "ko" || id == "jp" || id == "zh_cn" || id == "zh_tw";
    lang.add_lang_xml(id, cjk ? "cjk" : "");
  }
  lang.loadSettings(preferredId);
}

std::optional<std::string> get_txt_force(std::string_view id, bool english) {
  return language().get_txt_force(id, english);
}

}  // namespace vm
