/*
 * Checks base64 encoding and decoding against fixed pairs and generated bytes, the letter
 * rotation, and the error for a character outside the alphabet, which the non-throwing and the
 * throwing decoder must word alike.
 */
#include "framework/tavikBase64.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/rng.h"

using namespace vm;

TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {std::string("\0\xFF\x10", 3), "AP8Q"},
      {"[{\"score\":1200}]", "W3sic2NvcmUiOjEyMDB9XQ=="},
  };
  for (auto& c : cases) {
    EXPECT_EQ(b64(c.in), c.out) << c.out;
    EXPECT_EQ(unb64(c.out), c.in) << c.out;  // the pad bits make no extra byte
  }
}

TEST(Base64, DecodingSkipsBlanksAndRoundTripsAnyBytes) {
  EXPECT_EQ(unb64("W3sic2Nv\r\ncmUiOjEy\n MDB9XQ==\t"), "[{\"score\":1200}]");
  EXPECT_EQ(unb64("TQ"), "M");  // without its padding too
  EXPECT_EQ(unb64("TWE"), "Ma");
  // The fixed seed repeats the same bytes on every run. Lengths 0 to 69 cover all three remainders
  // modulo 3, so each padding form is met.
  Rng gen(7);
  for (int len = 0; len < 70; ++len) {
    std::string bytes;
    for (int i = 0; i < len; ++i) bytes += static_cast<char>(gen.range(0, 255));
    ASSERT_EQ(unb64(b64(bytes)), bytes) << len;
  }
}

TEST(Base64, BadCharactersFailWithTheirName) {
  // The last pair is one two-byte character; the message names its first byte only.
  for (auto [text, c] : {std::pair{"TW.u", '.'}, {"*", '*'}, {"TWFu-", '-'}, {"\xC3\xA9", '\xC3'}}) {
    std::string err;
    EXPECT_FALSE(tryUnb64(text, &err));
    EXPECT_EQ(err, std::string("Invalid character '") + c + "' found.");
    try {
      unb64(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Base64Error& e) {
      EXPECT_EQ(std::string(e.what()), err);
    }
  }
}

TEST(Base64, Rotate13) {
  EXPECT_EQ(rotate13("Hello, World! xyz ABC 123"), "Uryyb, Jbeyq! klm NOP 123");
  EXPECT_EQ(rotate13(rotate13("Vellmoor")), "Vellmoor");
}
