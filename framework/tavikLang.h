// Texts by id in the game's languages, with English as the fallback.
//
//   vm::get_txt("cloud_synced")     the current language's text, else the
//                                   English one, else the id itself
//   vm::get_txt_force(id, english)  the text only when it exists
//   vm::get_name_id("Iron Will")    "iron_will": the text id of a name (also
//                                   names picture files)
//   vm::get_name("Iron Will")       the name's text with "_" shown as " "
//
// The language manager vm::language() holds the English table (the file
// "data/lang_en.xml", read once) and the current table (the applied
// language's file, its extra rows "data/lang_<id>1.tsv".."5.tsv" and the
// words added since). The choice is saved in "lang.settings".
// The flag picker that switches languages on screen comes with the widgets.
//
// Reading files (the manager's construction, setLanguage, loadSettings,
// saveSettings, language(), resetLanguage(), setupLanguages and the free
// get_txt_force) is the files part (library vm_files); the free get_txt,
// get_name_id and get_name need no files (vm_base): without a manager
// get_txt gives the id itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vm {

struct LangObj {
  std::string id;
  std::string fontName;     // empty: the default text font
  std::string fontNumbers;  // empty: the default number font
};

class Language {
 public:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using TextMap = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

  // Reads "data/lang_en.xml" into the English table; no language is applied.
  Language();

  // ---- texts --------------------------------------------------------------
  // The text without copying: current table, else English; null when
  // neither has the id. Valid until the next change of language.
  const std::string* find_txt(std::string_view id) const;
  std::string get_txt(std::string_view id) const;
  std::optional<std::string> get_txt_force(std::string_view id, bool english = false) const;
  bool get_bol(std::string_view id) const;  // the current table has the id
  void addEnWord(std::string_view id, std::string_view text);   // replaces
  void addCurWord(std::string_view id, std::string_view text);  // only when missing

  // ---- languages ----------------------------------------------------------
  void setDefLangFiles(std::string font, std::string numberFont);
  void add_lang_xml(std::string id, std::string font = {}, std::string numberFont = {});
  const std::vector<LangObj>& getList() const { return langs_list_; }
  const LangObj* findLang(std::string_view id) const;
  const LangObj* getPrevLangId() const;
  const LangObj* getNextLangId() const;
  // Applies a registered language ("zh" means zh_cn); others are logged and
  // ignored.
  void setLanguage(std::string_view id);
  // The saved language, else defaultId when registered, else English.
  void loadSettings(std::string_view defaultId);
  void saveSettings() const;

  const std::string& current_id() const { return current_id_; }  // empty until applied
  const std::string& fontMain() const { return fontMain_; }
  const std::string& fontNumbers() const { return fontNumbersCur_; }
  const TextMap& langObj() const { return cur_; }
  const TextMap& langObjEn() const { return en_; }

  // Called after every applied language (the hint bar drops its text so
  // the next hint uses the new font).
  void addApplyHook(std::function<void()> fn) { applyHooks_.push_back(std::move(fn)); }
  // Called after a language was picked in the flag picker (screens set it).
  std::function<void()> act;

  // English display names of language ids; the id itself when it has none.
  static std::string displayName(std::string_view id);

 private:
  TextMap readLanguageFile(const std::string& id) const;
  void addExtraRows(const std::string& id);
  void writeReports() const;

  TextMap en_, cur_;
  std::string current_id_;
  std::vector<LangObj> langs_list_;
  std::unordered_map<std::string, std::size_t> langs_obj_;
  std::string fontName_, fontNumbers_, fontMain_, fontNumbersCur_;
  std::vector<std::function<void()>> applyHooks_;
};

// The manager (the global `language`), made on first use.
Language& language();
// Drops the manager and makes a fresh one (tests; the start-up once).
Language& resetLanguage();
// The start-up's registration: the eleven languages in picker order, then
// the saved or the preferred language.
void setupLanguages(std::string_view preferredId, std::string_view font = {});
// The eleven language ids in picker order.
const std::vector<std::string>& gameLanguages();
// The system's preferred language as one of our ids ("fr", "jp", "zh_cn"...),
// from LANGUAGE, LC_ALL, LC_MESSAGES or LANG; "en" when unknown.
std::string preferredLanguage();

std::string get_txt(std::string_view id);
std::optional<std::string> get_txt_force(std::string_view id, bool english = false);
// Backticks, stray 0x92 bytes, apostrophes and "#" removed, blanks and "-"
// to "_", "/" removed, ASCII capitals to small letters. A 0x92 byte that is
// part of a UTF-8 character stays.
std::string get_name_id(std::string_view name);
std::string get_name(std::string_view name);

}  // namespace vm
