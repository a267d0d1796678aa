#include "tavikLang.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "buildflags.h"
#include "hooks.h"
#include "log.h"
#include "tavikHelper.h"
#include "tavikXML.h"
#include "value_json.h"

namespace vm {

namespace {

const std::vector<std::pair<std::string_view, std::string_view>>& langNames() {
  static const std::vector<std::pair<std::string_view, std::string_view>> names = {
      {"en", "English"},  {"pt", "Portuguese"}, {"br", "Brazilian"},
      {"fr", "French"},   {"de", "German"},     {"es", "Spanish"},
      {"it", "Italian"},  {"tr", "Turkish"},    {"ru", "Russian"},
      {"jp", "Japanese"}, {"ko", "Korean"},     {"da", "Danish"},
      {"zh_tw", "Chinese-Traditional"},         {"zh_cn", "Chinese-Simplified"},
  };
  return names;
}

const std::string* lookup(const Language::TextMap& m, std::string_view id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string joinSorted(std::vector<std::string> lines, std::string_view sep) {
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

std::unique_ptr<Language>& instance() {
  static std::unique_ptr<Language> lang;
  return lang;
}

}  // namespace

Language::Language() { en_ = readLanguageFile("en"); }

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

// ---- texts -----------------------------------------------------------------

const std::string* Language::find_txt(std::string_view id) const {
  if (const std::string* t = lookup(cur_, id)) return t;
  return lookup(en_, id);
}

std::string Language::get_txt(std::string_view id) const {
  if (current_id_.empty()) return std::string(id);
  const std::string* t = find_txt(id);
  return t ? *t : std::string(id);
}

std::optional<std::string> Language::get_txt_force(std::string_view id, bool english) const {
  if (const std::string* t = lookup(cur_, id)) return *t;
  if (english)
    if (const std::string* t = lookup(en_, id)) return *t;
  return std::nullopt;
}

bool Language::get_bol(std::string_view id) const { return lookup(cur_, id) != nullptr; }

void Language::addEnWord(std::string_view id, std::string_view text) {
  auto it = en_.find(id);
  if (it != en_.end()) it->second = std::string(text);
  else en_.emplace(std::string(id), std::string(text));
}

void Language::addCurWord(std::string_view id, std::string_view text) {
  if (cur_.find(id) == cur_.end()) cur_.emplace(std::string(id), std::string(text));
}

// ---- languages -------------------------------------------------------------

void Language::setDefLangFiles(std::string font, std::string numberFont) {
  fontName_ = std::move(font);
  fontNumbers_ = std::move(numberFont);
}

void Language::add_lang_xml(std::string id, std::string font, std::string numberFont) {
  langs_list_.push_back({id, std::move(font), std::move(numberFont)});
  langs_obj_[std::move(id)] = langs_list_.size() - 1;
}

const LangObj* Language::findLang(std::string_view id) const {
  auto it = langs_obj_.find(std::string(id));
  return it == langs_obj_.end() ? nullptr : &langs_list_[it->second];
}

const LangObj* Language::getPrevLangId() const {
  for (std::size_t i = 0; i < langs_list_.size(); ++i)
    if (langs_list_[i].id == current_id_) return &langs_list_[(i + langs_list_.size() - 1) % langs_list_.size()];
  return nullptr;
}

const LangObj* Language::getNextLangId() const {
  for (std::size_t i = 0; i < langs_list_.size(); ++i)
    if (langs_list_[i].id == current_id_) return &langs_list_[(i + 1) % langs_list_.size()];
  return nullptr;
}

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
  std::string font = !obj.fontName.empty() ? obj.fontName : fontName_;
  if (!font.empty() && font != fontMain_) {
    fontMain_ = font;
    log("language: text font " + font);
  }
  std::string numbers = !obj.fontNumbers.empty() ? obj.fontNumbers : fontNumbers_;
  if (!numbers.empty()) fontNumbersCur_ = numbers;

  cur_ = readLanguageFile(id);
  current_id_ = id;
  saveSettings();
  addExtraRows(id);
  if (build().options_debug && id != "en") writeReports();
  for (auto& hook : applyHooks_)
    if (hook) hook();
}

void Language::addExtraRows(const std::string& id) {
  for (int n = 1; n <= 5; ++n) {
    std::string file = "data/lang_" + id + std::to_string(n) + ".tsv";
    auto text = loadFile(file, Dir::Resource);
    if (!text) continue;
    int added = 0;
    std::size_t pos = 0;
    const std::string& s = *text;
    while (pos < s.size()) {
      std::size_t end = s.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = s.size();
      std::string_view line(s.data() + pos, end - pos);
      pos = s.find_first_not_of("\r\n", end);
      if (pos == std::string::npos) pos = s.size();
      std::vector<std::string_view> fields;
      std::size_t f = 0;
      while (f < line.size() && fields.size() < 2) {
        std::size_t tab = line.find('\t', f);
        if (tab == std::string_view::npos) tab = line.size();
        if (tab > f) fields.push_back(line.substr(f, tab - f));
        f = tab + 1;
      }
      if (fields.size() < 2) continue;
      if (cur_.find(fields[0]) == cur_.end()) {
        cur_.emplace(std::string(fields[0]), std::string(fields[1]));
        ++added;
      }
    }
    log("language: " + file + ": " + std::to_string(added) + " rows added");
  }
}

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

std::string Language::displayName(std::string_view id) {
  for (const auto& [k, name] : langNames())
    if (k == id) return std::string(name);
  return std::string(id);
}

void Language::writeReports() const {
  const std::string& id = current_id_;
  std::vector<std::string> missing, full;
  for (const auto& [k, text] : en_) {
    const std::string* tr = lookup(cur_, k);
    if (!tr && !text.empty()) missing.push_back(k + "\t" + text);
    if (tr) full.push_back(k + "\t" + text + "\t" + *tr);
  }
  bool named = false;
  for (const auto& [k, name] : langNames()) named = named || k == id;
  if (named) full.push_back("SYSTEM\t" + upper("English") + "\t" + upper(displayName(id)));
  saveFile("lang_un_" + id + "_en.txt", joinSorted(missing, "\r"));
  saveFile("lang_full_" + id + ".txt", joinSorted(full, "\r\n"));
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

// ---- the global manager and text functions ----------------------------------

Language& language() {
  if (!instance()) instance() = std::make_unique<Language>();
  return *instance();
}

Language& resetLanguage() {
  instance() = std::make_unique<Language>();
  return *instance();
}

const std::vector<std::string>& gameLanguages() {
  static const std::vector<std::string> ids = {"en", "fr", "es", "de", "ko", "jp",
                                               "pt", "pl", "ru", "zh_cn", "zh_tw"};
  return ids;
}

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

std::string preferredLanguage() {
  std::string code;
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      code = v;
      break;
    }
  }
  code = code.substr(0, code.find_first_of(":.@"));
  for (char& c : code) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (code.rfind("zh", 0) == 0) {
    bool traditional = code.find("tw") != std::string::npos || code.find("hk") != std::string::npos ||
                       code.find("hant") != std::string::npos;
    return traditional ? "zh_tw" : "zh_cn";
  }
  std::string two = code.substr(0, 2);
  if (two == "ja") return "jp";
  for (const auto& id : gameLanguages())
    if (id == two) return two;
  return "en";
}

std::string get_txt(std::string_view id) {
  if (!instance()) return std::string(id);
  return instance()->get_txt(id);
}

std::optional<std::string> get_txt_force(std::string_view id, bool english) {
  return language().get_txt_force(id, english);
}

// The length of the UTF-8 character starting at s[i], or 0 when the bytes
// there are not one well-formed multi-byte character.
static std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? (b < 0xF0 ? 3 : 0) : b >= 0xC2 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  auto b1 = static_cast<unsigned char>(s[i + 1]);
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
      (b == 0xF4 && b1 > 0x8F))
    return 0;
  return n;
}

std::string get_name_id(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (std::size_t n = utf8Length(name, i)) {
      out.append(name.substr(i, n));
      i += n;
      continue;
    }
    char c = name[i++];
    switch (c) {
      case '`': case '\'': case '#': case '/': break;
      case ' ': case '-': out += '_'; break;
      default:
        if (static_cast<unsigned char>(c) == 0x92) break;  // a stray typographic apostrophe
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

std::string get_name(std::string_view name) {
  std::string t = get_txt(get_name_id(name));
  std::string out;
  auto pieces = string_split(t, "_");
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ' ';
    out += pieces[i];
  }
  return out;
}

}  // namespace vm
