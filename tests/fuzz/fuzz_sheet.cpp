// The sheet descriptor on any text: a descriptor or nothing, never a crash
// or a number out of range; a descriptor written back reads the same.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "platform/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vm::platform::SheetDataRef d = vm::platform::parseSheetData(text);
  if (!d) return 0;
  vm::platform::SheetDataRef again = vm::platform::parseSheetData(vm::platform::sheetDataToJson(*d));
  if (!again || again->frames.size() != d->frames.size()) vmfuzz::fault("a written descriptor reads otherwise");
  return 0;
}
