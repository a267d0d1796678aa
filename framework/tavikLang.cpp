// The language manager's texts and the text ids; reading the language
// files is its files part (tavikLang_files.cpp).
#include "tavikLang.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "tavikHelper.h"
#include "tavikLang_internal.h"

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

// Returns a pointer into the map, so nothing is copied; an empty text still counts as found.
const std::string* lookup(const Language::TextMap& m, std::string_view id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

// Stays null until a manager is made, which the free get_txt checks so that it works without one.
std::unique_ptr<Language>& languageInstance() {
  static std::unique_ptr<Language> lang;
  return lang;
}

// ---- texts -----------------------------------------------------------------

const std::string* Language::find_txt(std::string_view id) const {
  if (const std::string* t = lookup(cur_, id)) return t;
  return lookup(en_, id);
}

std::string Language::get_txt(std::string_view id) const {
  // Until a language is applied the id comes back unchanged, even when the English table has a
  // text for it.
  if (current_id_.empty()) return std::string(id);
  const std::string* t = find_txt(id);
  return t ? *t : std::string(id);
}

// Unlike get_txt, this never falls back to the id, uses English only on request and does not
// depend on a language being applied.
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
  // Only stores the defaults; fontMain() and fontNumbers() keep their values here.
  fontName_ = std::move(font);
  fontNumbers_ = std::move(numberFont);
}

// A language added again keeps its place in the list and takes the new
// fonts (a second set-up does not grow the list or the flag row).
void Language::add_lang_xml(std::string id, std::string font, std::string numberFont) {
  if (auto it = langs_obj_.find(id); it != langs_obj_.end()) {
    langs_list_[it->second] = {std::move(id), std::move(font), std::move(numberFont)};
    return;
  }
  // The id is copied here because the next line still needs it as the key. langs_obj_ maps each id
  // to its index in langs_list_, so entries must not be reordered or erased without updating it.
  langs_list_.push_back({id, std::move(font), std::move(numberFont)});
  langs_obj_[std::move(id)] = langs_list_.size() - 1;
}

// The pointer aims into langs_list_, so adding another language can invalidate it.
const LangObj* Language::findLang(std::string_view id) const {
  auto it = langs_obj_.find(std::string(id));
  return it == langs_obj_.end() ? nullptr : &langs_list_[it->second];
}

// Wraps from the first language to the last. Adding the size before subtracting 1 keeps the
// unsigned index from underflowing: with 11 languages, i = 0 gives 10 % 11 = 10. Null when the
// current language is not in the list.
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

std::string Language::displayName(std::string_view id) {
  for (const auto& [k, name] : langNames())
    if (k == id) return std::string(name);
  return std::string(id);
}

// ---- the global manager and text functions ----------------------------------

const std::vector<std::string>& gameLanguages() {
  static const std::vector<std::string> ids = {"en", "fr", "es", "de", "ko", "jp",
                                               "pt", "pl", "ru", "zh_cn", "zh_tw"};
  return ids;
}

std::string preferredLanguage() {
  std::string code;
  // The first variable that is set and not empty decides alone; a language the game lacks there
  // does not lead on to the next variable.
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      code = v;
      break;
    }
  }
  // Cuts off further list entries, the encoding and the modifier: "pt_BR.UTF-8" becomes "pt_BR",
  // then "pt_br" below, and finally matches as "pt".
  code = code.substr(0, code.find_first_of(":.@"));
  for (char& c : code) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Chinese needs more than two letters to choose the script: "zh-Hant" has become "zh_hant" and
  // gives zh_tw, while a plain "zh" gives zh_cn.
  if (code.rfind("zh", 0) == 0) {
    bool traditional = code.find("tw") != std::string::npos || code.find("hk") != std::string::npos ||
                       code.find("hant") != std::string::npos;
    return traditional ? "zh_tw" : "zh_cn";
  }
  std::string two = code.substr(0, 2);
  // The system's code for Japanese is "ja", but the game's id is "jp", so the search below would
  // miss it.
  if (two == "ja") return "jp";
  for (const auto& id : gameLanguages())
    if (id == two) return two;
  return "en";
}

std::string get_txt(std::string_view id) {
  if (!languageInstance()) return std::string(id);
  return languageInstance()->get_txt(id);
}

// The length of the UTF-8 character starting at s[i], or 0 when the bytes
// there are not one well-formed multi-byte character.
static std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 never start a valid character. ASCII and
  // continuation bytes give 0 too, which sends them to the caller's single-byte handling.
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? (b < 0xF0 ? 3 : 0) : b >= 0xC2 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  auto b1 = static_cast<unsigned char>(s[i + 1]);
  // The second byte has a narrower range after these lead bytes: it rules out overlong forms
  // (0xE0, 0xF0), surrogates (0xED) and values above U+10FFFF (0xF4).
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
      (b == 0xF4 && b1 > 0x8F))
    return 0;
  return n;
}

std::string get_name_id(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    // Whole multi-byte characters are copied before the switch sees single bytes, so their inner
    // bytes are never dropped or changed. Accented capitals therefore keep their case.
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

// Without a text for the name, the id itself is split, so "Iron Will" becomes "iron_will" and is
// shown as "iron will". Underscores at either end vanish with the empty pieces string_split drops,
// while a double one inside gives two blanks.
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
