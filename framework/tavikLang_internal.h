// Shared by the two halves of the language manager: the manager, once made.
#pragma once

#include <memory>

#include "tavikLang.h"

namespace vm {

std::unique_ptr<Language>& languageInstance();

}  // namespace vm
