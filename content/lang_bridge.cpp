/*
 * Registers a tag as the English text of the id derived from it; reading back takes that id, not
 * the tag.
 */
#include "lang_bridge.h"

#include "framework/tavikLang.h"

namespace vm {

std::string catalogueNameId(std::string_view tag) { return get_name_id(tag); }

void addCardEnglishName(std::string_view tag) { language().addEnWord(get_name_id(tag), tag); }

std::string registeredEnglishName(std::string_view nameId) {
  const auto& en = language().langObjEn();
  auto it = en.find(nameId);
  return it == en.end() ? std::string() : it->second;
}

}  // namespace vm
