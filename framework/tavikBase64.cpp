/*
 * Encodes bytes three at a time through a 24-bit word that is cut into four letters, and decodes
 * through a running bit buffer that gives up a byte whenever eight bits are waiting. The throwing
 * decoder wraps the non-throwing one, so both accept the same input. No state is kept between
 * calls.
 */
#include "tavikBase64.h"

#include <cstdint>

namespace vm {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string b64(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // Without the unsigned casts a byte above 127 would be sign-extended and overwrite the bits of
    // its neighbours.
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                      static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = in.size() - i;
  if (rest == 1) {
    // One byte fills two letters, the second with four zero bits at its end: "M" is 77, which
    // gives 19 and 16, so "TQ==".
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> tryUnb64(std::string_view text, std::string* error) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : text) {
    if (isSpace(c) || c == '=') continue;
    int v = valueOf(c);
    if (v < 0) {
      if (error) *error = std::string("Invalid character '") + static_cast<char>(c) + "' found.";
      return std::nullopt;
    }
    // At most 6 unread bits wait here, so 12 are in use at most and older ones may run off the
    // top. For "TW", 19 and 22 make 1238, and shifting out 4 bits leaves 77, "M".
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // Bits left over (fewer than 8) are the padding of the last group and
  // make no byte, with or without "=".
  return out;
}

std::string unb64(std::string_view text) {
  std::string error;
  auto out = tryUnb64(text, &error);
  if (!out) throw Base64Error(error);
  return *out;
}

std::string rotate13(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return out;
}

}  // namespace vm
