// The Base64 codec (RFC 4648 alphabet, "=" padding, no line breaks), used
// for the unsent scores file "system.b64" and the cloud save.
//
// Decoding skips white space and every "=", and fails on any other
// character outside the alphabet with Base64Error "Invalid character '<c>'
// found."; callers that read outside data use tryUnb64 and handle nothing.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vm {

struct Base64Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string b64(std::string_view bytes);
// Throws Base64Error on a character outside the alphabet.
std::string unb64(std::string_view text);
// The same without throwing: nothing on bad input, the message in *error.
std::optional<std::string> tryUnb64(std::string_view text, std::string* error = nullptr);
// Every letter moved 13 places on in its alphabet, case kept.
std::string rotate13(std::string_view text);

}  // namespace vm
