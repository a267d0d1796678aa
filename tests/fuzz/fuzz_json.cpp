// The JSON reader on any bytes, and the round trip of what it reads: the
// written form reads back to the same record, every number exactly, and
// writing it again gives the same text.
#include <cstdint>
#include <string>

#include "framework/value_json.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vm::JsonError err;
  std::optional<vm::Value> v = vm::parseJson(text, &err);
  if (!v) return 0;
  std::string once = vm::dumpJson(*v);
  std::optional<vm::Value> back = vm::parseJson(once, &err);
  if (!back) vmfuzz::fault("the written form does not read back: " + err.message);
  std::string twice = vm::dumpJson(*back);
  if (twice != once) vmfuzz::fault("writing again gives another text");
  // Texts change on the first write only where they were not UTF-8; the
  // second reading must equal the first.
  std::optional<vm::Value> again = vm::parseJson(twice);
  if (!again || !vmfuzz::sameRecord(*back, *again)) vmfuzz::fault("the round trip changes the record");
  if (!vmfuzz::sameRecord(*v, *back) && once.find("\xEF\xBF\xBD") == std::string::npos)
    vmfuzz::fault("a record of valid text does not come back unchanged");
  vm::dumpJson(*v, 2);  // the pretty form too
  return 0;
}
