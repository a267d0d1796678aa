// The catalogue's one use of the translation tables: a card's English
// display name is its tag, set as the English text of the tag's name id.
#pragma once

#include <string>
#include <string_view>

namespace vm {

// The text id of a tag (lower case, blanks and "-" to "_", some marks dropped).
std::string catalogueNameId(std::string_view tag);
// Sets the English text of the tag's name id to the tag.
void addCardEnglishName(std::string_view tag);
// The English name registered for a name id ("" when none); for tests.
std::string registeredEnglishName(std::string_view nameId);

}  // namespace vm
