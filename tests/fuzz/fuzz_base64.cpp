// Base64: decoding any text gives bytes or an error, never a crash; any
// bytes come back from their encoding unchanged.
#include <cstdint>
#include <string>

#include "framework/tavikBase64.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string err;
  std::optional<std::string> decoded = vm::tryUnb64(bytes, &err);
  if (decoded) {
    std::optional<std::string> again = vm::tryUnb64(vm::b64(*decoded));
    if (!again || *again != *decoded) vmfuzz::fault("decoded bytes do not survive their encoding");
  }
  std::string encoded = vm::b64(bytes);
  std::optional<std::string> back = vm::tryUnb64(encoded, &err);
  if (!back || *back != bytes) vmfuzz::fault("bytes do not come back from their encoding: " + err);
  if (vm::rotate13(vm::rotate13(bytes)) != bytes) vmfuzz::fault("rotate13 twice is not the text");
  return 0;
}
