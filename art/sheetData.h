// Sheet descriptors: the generated data that cuts a packed texture into
// frames ("<name>.json" beside "<name>.png", the platform's descriptor
// format). The art library reads each descriptor once and shares it.
#pragma once

#include <string>

#include "platform/sheet.h"

namespace vm::art {

using SheetData = platform::SheetData;
using SheetDataRef = platform::SheetDataRef;

// The descriptor "<name>.json" in the resources (name like
// "image/units/warrior"), read once per resource folder and shared; nothing
// when missing or malformed.
SheetDataRef sheetDataFor(const std::string& name);
// Forgets every descriptor read so far (tests that swap the resource folder).
void clearSheetDataCache();

}  // namespace vm::art
